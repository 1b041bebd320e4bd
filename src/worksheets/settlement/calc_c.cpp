#include "worksheets/settlement/worksheet_c.h"

#include "core/catalogue.h"
#include "core/db/cell.h"
#include "core/helpers.h"
#include "core/line_key.h"
#include "core/line_text.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/registry.h"
#include "core/rounding.h"
#include "core/working_state.h"
#include "core/worksheet_rows.h"

#include <array>
#include <map>
#include <cmath>
#include <span>

namespace brevane {

using db::Cell;
using db::cellOf;
using db::nz;

namespace {

// The amount fields of C, in table order.
enum Field { Total_1, Total_2, Ratio, Title18_1, Title18_2, Other_1, Other_2, Charges, Costs, Reduction, Net, kFields };
const std::array<const char*, kFields> kFieldNames = {"Total_1",   "Total_2", "Ratio",   "Title18_1",
                                                      "Title18_2", "Other_1", "Other_2", "Charges",
                                                      "Costs",     "Reduction", "Net"};

// A row's cells, by field.
using CRow = std::span<Cell>;

// Products and roundings of cells: Null when an operand is Null, as the fields give it.
Cell mul(const Cell& a, const Cell& b) { return a && b ? Cell(*a * *b) : Cell(); }
Cell round0(const Cell& a) { return a ? Cell(RoundHalfAway(*a, 0)) : Cell(); }

// The ratio of cost to charges, the two shares, the period's costs and the CMHC net.
void ApportionCRow(CRow r) {
    // Without charges the ratio is 0: a ratio left from an earlier calculation would turn
    // the period's charges into costs that no longer have a basis.
    if (nz(r[Total_2]) == 0)
        r[Ratio] = 0.0;
    else
        r[Ratio] = r[Total_1] ? Cell(RoundHalfAway(*r[Total_1] / *r[Total_2], 6)) : Cell();
    r[Costs] = round0(mul(r[Charges], r[Ratio]));
    r[Title18_1] = round0(mul(r[Title18_2], r[Ratio]));
    r[Other_1] = round0(mul(r[Other_2], r[Ratio]));
    if (r[Title18_1] && r[Other_1] && r[Total_1] && std::fabs(*r[Title18_1] + *r[Other_1] - *r[Total_1]) > 0.001) {
        // The rounding difference goes to the larger share; equal shares give it to Other.
        if (*r[Title18_1] > *r[Other_1])
            r[Title18_1] = *r[Total_1] - *r[Other_1];
        else
            r[Other_1] = *r[Total_1] - *r[Title18_1];
    }
    r[Net] = r[Title18_1] ? Cell(RoundHalfAway(*r[Title18_1] - nz(r[Costs]), 0)) : Cell();
}

void ZeroCRow(CRow r) {
    for (auto& c : r) c = 0.0;
}

// The reduction of a tenth of the period's costs, and the net cost after it.
void reduceCRow(CRow r, bool withReduction) {
    if (withReduction) r[Reduction] = round0(r[Costs] ? Cell(*r[Costs] / 10) : Cell());
    if (nz(r[Charges]) == 0)
        r[Net] = 0.0;
    else
        r[Net] = r[Title18_1] ? Cell(RoundHalfAway(*r[Title18_1] - nz(r[Reduction]), 0)) : Cell();
}

void checkCRow(double ccNum, CRow r) {
    const QString line = LineMessageText(lineKey(ccNum));
    if (nz(r[Title18_1]) + nz(r[Other_1]) != nz(r[Total_1]))
        LogMessage(QStringLiteral("CALC_C: Line: %1 Total 1.01 (%2) does not equal the sum of Title XVIII 3.01 (%3) "
                                  "and Other 4.01 (%4)")
                       .arg(line, NumberText(nz(r[Total_1])), NumberText(nz(r[Title18_1])), NumberText(nz(r[Other_1]))),
                   mb::OkOnly, QString());
    if (nz(r[Title18_2]) + nz(r[Other_2]) != nz(r[Total_2]))
        LogMessage(QStringLiteral("CALC_C: Line: %1 Total 1.02 (%2) does not equal the sum of Title XVIII 3.02 (%3) "
                                  "and Other 4.02 (%4)")
                       .arg(line, NumberText(nz(r[Total_2])), NumberText(nz(r[Title18_2])), NumberText(nz(r[Other_2]))),
                   mb::OkOnly, QString());
}

const bool registered = WorksheetCatalogue::instance().setCalc(QStringLiteral("C"), CALC_C);

}  // namespace

void CALC_C() {
    auto& d = ws().db();
    db::Transaction tx(d);
    const int type = ws().ProviderType;
    int missing = 0;

    // Each cost center takes its total cost from worksheet B.
    d.exec(QStringLiteral("UPDATE C SET Total_1 = B.Total FROM B WHERE C.CCNum = B.CCNum AND B.CCNum < 44"));

    QStringList fields;
    for (const char* f : kFieldNames) fields << QLatin1String(f);
    WorksheetRows rows(d, {.table = QStringLiteral("C"),
                           .lineField = QStringLiteral("CCNum"),
                           .amounts = fields,
                           .order = QStringLiteral("CCNum")});

    // A whole CMHC line carries its own cost and the cost of all its components in B, so that
    // the line's ratio apportions it and the group's TOTAL counts it once. A row that a file
    // holds for such a component takes no cost of its own.
    std::map<std::int64_t, Cell> rolled;  // by whole line; Null while only Null costs were met
    for (const auto& g : d.query(QStringLiteral("SELECT Int(LineNum), Total FROM B WHERE LineNum >= 29 AND LineNum < 39"))) {
        Cell& sum = rolled[lineKey(g[0].toDouble())];
        if (const Cell t = cellOf(g[1])) sum = nz(sum) + *t;
    }
    for (int r = 0; r < rows.rowCount(); ++r) {
        if (CarriedOnItsLine(rows.line(r)))
            rows.cells(r)[Total_1] = 0.0;
        else if (const auto it = rolled.find(lineKey(rows.line(r))); it != rolled.end())
            rows.cells(r)[Total_1] = it->second;
    }

    const bool cmhc2004 = ws().FiscalYearStart >= QDate(2004, 1, 1);
    for (int i = 0; i < rows.rowCount(); ++i) {
        const CRow r = rows.cells(i);
        const double n = rows.line(i);
        if (type == 4) {
            if (n < 28) {
                ApportionCRow(r);
                reduceCRow(r, true);
            } else {
                ZeroCRow(r);
            }
        } else if (type == 5) {
            if (CarriedOnItsLine(n)) {
                // Its cost is apportioned on its whole line; what was typed on it stays.
                r[Ratio] = r[Title18_1] = r[Other_1] = r[Costs] = r[Net] = 0.0;
                if (cmhc2004) r[Charges] = 0.0;
            } else if (n >= 29 && n < 39) {
                ApportionCRow(r);
                if (cmhc2004) r[Charges] = r[Costs] = r[Net] = 0.0;
            } else {
                ZeroCRow(r);
            }
        } else if (type >= 1 && type <= 3) {
            if (n >= 40 && n < 44) {
                ApportionCRow(r);
                reduceCRow(r, n < 43);
            } else {
                ZeroCRow(r);
            }
        }
        checkCRow(n, r);
    }
    rows.write(d);

    int total = 0;
    QString group;
    if (type == 4) {
        total = 28;
        group = QStringLiteral("CCNum < 28");
    } else if (type == 5) {
        total = 39;
        group = QStringLiteral("Int(CCNum) BETWEEN 29 AND 38.99");
    } else if (type >= 1 && type <= 3) {
        total = 44;
        group = QStringLiteral("Int(CCNum) BETWEEN 40 AND 43.99");
    } else {
        LogMessage(QStringLiteral("CALC_C: No provider type is chosen on worksheet S Part I, so no group of "
                                  "worksheet C was apportioned."),
                   mb::Exclamation, QStringLiteral("Warning: Worksheet C No Provider Type"));
    }
    if (total != 0) {
        if (!d.queryOne(QStringLiteral("SELECT CCNum FROM C WHERE CCNum = ?"), {total})) {
            ++missing;
            LogMessage(QStringLiteral("CALC_C: No record found with CCNum=%1.").arg(total), mb::OkOnly, QString());
        } else {
            // The CMHC group has no reduction: its TOTAL row keeps the one it has.
            d.exec(QStringLiteral("UPDATE C SET Total_1 = s.a1, Total_2 = s.a2, Title18_1 = s.a3, Title18_2 = s.a4, "
                                  "Other_1 = s.a5, Other_2 = s.a6, Charges = s.a7, Costs = s.a8, %1Net = s.a10 "
                                  "FROM (SELECT SUM(Total_1) AS a1, SUM(Total_2) AS a2, SUM(Title18_1) AS a3, "
                                  "SUM(Title18_2) AS a4, SUM(Other_1) AS a5, SUM(Other_2) AS a6, SUM(Charges) AS a7, "
                                  "SUM(Costs) AS a8, SUM(Reduction) AS a9, SUM(Net) AS a10 FROM C WHERE %2) AS s "
                                  "WHERE C.CCNum = ?")
                       .arg(total == 39 ? QString() : QStringLiteral("Reduction = s.a9, "), group),
                   {total});
        }
    }
    d.exec(QStringLiteral("UPDATE C SET Reduction = NULL WHERE CCNum >= 29 AND CCNum < 40"));
    d.exec(QStringLiteral("UPDATE C SET Ratio = NULL WHERE CCNum IN (28, 39, 44)"));

    EditWorksheets(QStringLiteral("C"), QStringLiteral("Calc"), missing);
    tx.commit();
}

}  // namespace brevane
