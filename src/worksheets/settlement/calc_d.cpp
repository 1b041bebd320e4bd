#include "worksheets/settlement/W_D.h"

#include "core/catalogue.h"
#include "core/helpers.h"
#include "core/line_key.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/rounding.h"
#include "core/working_state.h"
#include "worksheets/settlement/settlement_common.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace brevane {

using settlement::Cell;
using settlement::cellOf;
using settlement::nz;
using settlement::valueOf;

namespace {

double round0(double v) { return RoundHalfAway(v, 0); }

// Worksheet D held in memory for one run: found by line number, written back where changed.
class DSheet {
public:
    explicit DSheet(db::Database& d) {
        for (const auto& q : d.query(QStringLiteral("SELECT rowid, LineNum, Col_1, Col_101 FROM D ORDER BY LineNum"))) {
            if (q[1].isNull()) continue;
            Line l{q[0].toInt(), cellOf(q[2]), cellOf(q[3])};
            lines_.emplace(lineKey(q[1].toDouble()), l);
        }
        read_ = lines_;
    }
    bool has(double line) const { return lines_.count(lineKey(line)) > 0; }
    // An amount as the steps read it: an absent line or a Null cell counts as 0.
    double col1(double line) const { return has(line) ? nz(lines_.at(lineKey(line)).c1) : 0.0; }
    double col101(double line) const { return has(line) ? nz(lines_.at(lineKey(line)).c101) : 0.0; }
    void set1(double line, Cell v) {
        if (auto it = lines_.find(lineKey(line)); it != lines_.end()) it->second.c1 = v;
    }
    void set101(double line, Cell v) {
        if (auto it = lines_.find(lineKey(line)); it != lines_.end()) it->second.c101 = v;
    }
    template <class F> void forEach(F f) {
        for (auto& [k, l] : lines_) f(k, l.c1, l.c101);
    }
    void write(db::Database& d) const {
        for (const auto& [k, l] : lines_) {
            const Line& was = read_.at(k);
            if (l.c1 == was.c1 && l.c101 == was.c101) continue;
            d.exec(QStringLiteral("UPDATE D SET Col_1 = ?, Col_101 = ? WHERE rowid = ?"),
                   {valueOf(l.c1), valueOf(l.c101), l.rowid});
        }
    }

private:
    struct Line {
        std::int64_t rowid;
        Cell c1, c101;
    };
    std::map<std::int64_t, Line> lines_, read_;
};

enum class Corridor { None, Y2000_2001, Y2002, Y2003 };

// The transitional corridor payment of one column from its payment-to-cost ratio; each
// product is rounded to whole dollars before anything is taken from it.
double corridorPayment(Corridor period, double ratio, double cost, double payments) {
    if (ratio >= 1) return 0;
    switch (period) {
    case Corridor::Y2000_2001:
        if (ratio >= 0.9) return round0(0.8 * (cost - payments));
        if (ratio >= 0.8) return round0(0.71 * cost) - round0(0.7 * payments);
        if (ratio >= 0.7) return round0(0.63 * cost) - round0(0.6 * payments);
        return round0(0.21 * cost);
    case Corridor::Y2002:
        if (ratio >= 0.9) return round0(0.7 * (cost - payments));
        if (ratio >= 0.8) return round0(0.61 * cost) - round0(0.6 * payments);
        return round0(0.13 * cost);
    case Corridor::Y2003:
        if (ratio >= 0.9) return round0(0.6 * (cost - payments));
        return round0(0.06 * cost);
    case Corridor::None:
        break;
    }
    return 0;
}

// The corridor period of a column: column 1 by the fiscal year's start, column 1.01 by the
// first 1 January within the year.
Corridor corridorPeriod(const QDate& from, const QDate& end) {
    if (from <= QDate(2001, 12, 31) && end >= QDate(2000, 8, 1)) return Corridor::Y2000_2001;
    if (from <= QDate(2002, 12, 31) && end >= QDate(2002, 1, 1)) return Corridor::Y2002;
    if (from <= QDate(2003, 12, 31) && end >= QDate(2003, 1, 1)) return Corridor::Y2003;
    return Corridor::None;
}

// The lines whose column 1 the preparer enters (line 1.01 also, outside the 2000 split),
// line 18.5 included: the intermediary's tentative settlement is kept by every calculation.
// The headings 13, 14, 20 and 23 hold no amount.
const double kKeptLines[] = {2, 4, 9, 11, 11.01, 16, 16.5, 18.5, 22, 22.1, 24, 25, 13, 14, 20, 23};

const bool registered = WorksheetCatalogue::instance().setCalc(QStringLiteral("D"), CALC_D);

}  // namespace

void CALC_D() {
    auto& d = ws().db();
    const int type = ws().ProviderType;
    const QDate start = ws().FiscalYearStart, end = ws().FiscalYearEnd;

    if (!start.isValid() || !end.isValid() || end <= start) {
        LogMessage(QStringLiteral("CALC_D: The fiscal year of this report (%1 to %2) does not end after it starts, "
                                  "so worksheet D was not calculated.  Correct the fiscal year and calculate again.")
                       .arg(start.toString(QStringLiteral("MM/dd/yyyy")), end.toString(QStringLiteral("MM/dd/yyyy"))),
                   mb::Critical, QStringLiteral("Error: Worksheet D Fiscal Year"));
        return;
    }
    db::Transaction tx(d);
    if (type < 1 || type > 5)
        LogMessage(QStringLiteral("CALC_D: No provider type is chosen on worksheet S Part I, so worksheet D takes no "
                                  "cost from worksheet C."),
                   mb::Exclamation, QStringLiteral("Warning: Worksheet D No Provider Type"));

    const bool split2000 = SplitPeriod2000(), splitYearEnd = SplitPeriodYearEnd();
    const bool split = split2000 || splitYearEnd;

    DSheet D(d);
    std::set<std::int64_t> kept;
    for (double l : kKeptLines) kept.insert(lineKey(l));
    if (!split2000) kept.insert(lineKey(1.01));
    D.forEach([&](std::int64_t k, Cell& c1, Cell& c101) {
        if (!kept.count(k)) c1 = 0.0;
        if (!split) c101.reset();
        if (type == 4 && k > lineKey(1) && k < lineKey(2)) {
            c1.reset();
            c101 = 0.0;
        }
    });
    // Column 1.01 is written in a split year only.
    auto write101 = [&](double line, Cell v) {
        if (split) D.set101(line, v);
    };

    // The cost of the provider's services from the TOTAL row of C.
    double cost1 = 0, cost101 = 0, cmhcCharges = 0;
    const int totalLine = type >= 1 && type <= 3 ? 44 : type == 4 ? 28 : type == 5 ? 39 : 0;
    if (const auto c = d.queryOne(QStringLiteral("SELECT Title18_2, Charges, Costs, Reduction, Net FROM C "
                                                 "WHERE CCNum = ?"),
                                  {totalLine})) {
        const double t18 = (*c)[0].toDouble(), charges = (*c)[1].toDouble(), costs = (*c)[2].toDouble(),
                     reduction = (*c)[3].toDouble(), net = (*c)[4].toDouble();
        if (type <= 3) {
            cost1 = net;
        } else if (type == 4) {
            cost1 = costs - reduction;
        } else {
            if (start < QDate(2004, 1, 1)) {
                if (split) {
                    cost1 = net;
                    cost101 = costs;
                } else {
                    cost1 = costs;
                }
            }
            cmhcCharges = t18 - charges;
        }
    }
    double interim = 0;
    if (d.tableExists(QStringLiteral("S1")))
        interim = d.scalar(QStringLiteral("SELECT Amount FROM S1 WHERE LineNum = 4 ORDER BY rowid LIMIT 1")).toDouble();
    const double pre1998Corf = 0;  // no worksheet supplies it

    // Line 1 and the CMHC transitional corridor, lines 1.01 to 1.05.
    if (!D.has(1)) {
        LogMessage(QStringLiteral("CALC_D: No record found with LineNum=1."), mb::OkOnly, QString());
    } else {
        D.set1(1, cost1);
        write101(1, cost101);
    }
    double pay1 = 0, pay101 = 0, corridor1 = 0, corridor101 = 0;
    if (type != 4) {
        if (split2000) D.set1(1.01, Cell());
        pay1 = D.col1(1.01);
        pay101 = D.col101(1.01);
        if (split2000) {
            D.set1(1.02, Cell());
        } else {
            D.set1(1.02, 1.0);
            if (splitYearEnd) D.set101(1.02, 1.0);
        }
        // Lines 1.03 to 1.05: a year split at 1 August 2000 shows them in column 1.01 only, any other
        // year in column 1, and in column 1.01 too when it is split at the year's end.
        auto corridorLine = [&](double line, Cell v1, Cell v101) {
            if (split2000) {
                D.set1(line, Cell());
                D.set101(line, v101);
            } else {
                D.set1(line, v1);
                if (splitYearEnd) D.set101(line, v101);
            }
        };
        corridorLine(1.03, cost1, cost101);
        // The ratios decide the corridor band whether or not line 1.04 shows them.
        const double r1 = cost1 == 0 ? 0 : RoundHalfAway(pay1 / cost1, 4);
        const double r101 = cost101 == 0 ? 0 : RoundHalfAway(pay101 / cost101, 4);
        corridorLine(1.04, r1, r101);
        QDate boundary(start.year() + 1, 1, 1);
        if (boundary > end) boundary = QDate(start.year(), 1, 1);
        corridor1 = corridorPayment(corridorPeriod(start, end), r1, cost1, pay1);
        corridor101 = corridorPayment(corridorPeriod(boundary, end), r101, cost101, pay101);
        corridorLine(1.05, corridor1, corridor101);
    }
    if (!D.has(1.1)) {
        LogMessage(QStringLiteral("CALC_D: No record found with LineNum=1.1."), mb::OkOnly, QString());
    } else if (type == 4 && start >= QDate(1998, 1, 1)) {
        D.set1(1.1, 0.0);
    } else if (end > QDate(2000, 8, 1) && !split) {
        D.set1(1.1, Cell());
    } else {
        D.set1(1.1, pre1998Corf);
    }

    // Lines 2 to 5.
    const bool cmhcFrom2000 = type == 5 && start >= QDate(2000, 8, 1);
    const double a2 = D.col1(2), b2 = D.col101(2);
    const double base = type == 5 ? (start < QDate(2000, 8, 1) ? cost1 : corridor1 + pay1) : cost1 + pre1998Corf;
    const double a3 = base - a2, b3 = round0(corridor101 + pay101) - b2;
    D.set1(3, a3);
    write101(3, b3);
    const double a5 = a3 - D.col1(4), b5 = b3 - D.col101(4);
    D.set1(5, a5);
    write101(5, b5);

    // Part II, the lesser of reasonable cost or customary charges, for the fiscal years whose
    // worksheet takes its charges: without them a provider's whole cost would count as excess.
    double line29 = 0;
    const bool partII = start < (type == 4 ? QDate(1998, 1, 1) : QDate(2000, 1, 1)) && !cmhcFrom2000;
    if (partII) {
        D.set1(21, cost1);
        D.set1(21.1, pre1998Corf);
        double l22 = D.col1(22);
        if (type == 5) {
            D.set1(22, cmhcCharges);
            l22 = cmhcCharges;
        }
        const double l221 = D.col1(22.1), l24 = D.col1(24), l25 = D.col1(25);
        // The 1e-8 added before each half-even rounding of lines 26, 27 and 27.1 makes an exact
        // half of a non-negative ratio or amount round upward (1234.5 gives 1235, not 1234),
        // as these lines' rule has it; line 8 rounds without it, its exact half going to the
        // even neighbour.
        const double ratio = l25 == 0 ? 1.0 : std::min(1.0, RoundHalfEven(l24 / l25 + 1e-8, 6));
        D.set1(26, ratio);
        const double l27 = RoundHalfEven(ratio * l22 + 1e-8, 0);
        D.set1(27, l27);
        D.set1(27.1, RoundHalfEven(ratio * l221 + 1e-8, 0));
        if (l27 > cost1) D.set1(28, l27 - cost1);
        if (cost1 > l27 && D.has(29)) {
            line29 = cost1 - l27;
            D.set1(29, line29);
        }
    }

    // Lines 6 to 19.
    D.set1(6, line29);
    const double a7 = a5 - line29, b7 = b5;
    D.set1(7, a7);
    write101(7, b7);
    const double a8 = cmhcFrom2000 ? 0 : RoundHalfEven(a7 * 0.8, 0);
    D.set1(8, a8);
    D.set101(8, Cell());
    const double a10 = a7 - D.col1(9), b10 = b7 - D.col101(9);
    D.set1(10, a10);
    write101(10, b10);
    const double a11 = D.col1(11), b11 = D.col101(11);
    double line1102 = 0;
    if (D.has(11.02)) {
        const double p = start >= QDate(2014, 10, 1)   ? 0.65
                         : start >= QDate(2013, 10, 1) ? 0.76
                         : start >= QDate(2012, 10, 1) ? 0.88
                                                       : 0.0;
        line1102 = round0(a11 * p);
        D.set1(11.02, line1102);
    }
    double a12 = std::min(a8, a10) + a11;
    const double b12 = std::min(b7, b10) + b11;
    if (type != 5) {
        D.set1(12, a12);
    } else if (D.has(12)) {
        a12 = start >= QDate(2012, 10, 1) ? a10 + line1102 : std::min(a7, a10) + a11;
        D.set1(12, a12);
        D.set101(12, b12);
    }
    const double a15 = a12 + b12;
    D.set1(15, a15);
    D.set101(15, Cell());
    const double a17 = a15 - D.col1(16) - D.col1(16.5);
    double sequestration = 0;
    if (end >= QDate(2013, 4, 1)) {
        const QDate from = std::max(start, QDate(2013, 4, 1));
        const double covered = static_cast<double>(from.daysTo(end) + 1), days = static_cast<double>(start.daysTo(end) + 1);
        const double rate = RoundHalfAway(0.02 * covered / days, 4);
        sequestration = std::max(round0(a17 * rate), 0.0);
    }
    D.set1(17, a17);
    D.set1(17.01, sequestration);
    D.set1(18, interim);
    D.set1(19, a17 - sequestration - interim);

    D.write(d);
    tx.commit();
}

}  // namespace brevane
