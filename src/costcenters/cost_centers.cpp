/*
 * Defines the cost-center tables, fills them with the standard lines and supplies the number
 * arithmetic that the other cost-center code shares. MAKE_CostCenters creates CostCenters and
 * DeletedCCs from one schema and writes the defaults out of two constant tables, one for general
 * service lines with labels and statistic codes, one for the rest. A cost center is a whole line
 * or a component in steps of 0.01, and CCGroup holds the same number in hundredths.
 */
#include "costcenters/cost_centers.h"

#include "core/catalogue.h"
#include "core/helpers.h"
#include "core/identity.h"
#include "core/line_key.h"
#include "core/line_text.h"
#include "core/registry.h"
#include "core/rounding.h"
#include "core/working_state.h"

#include <cmath>

namespace brevane {

using db::FieldSpec;
using db::Value;

namespace {

// A null label pointer is stored as NULL, not as an empty string; text() makes the difference.
struct GeneralService {
    int line;
    const char* name;
    int statCode;
    const char* stat1;
    const char* stat2;
    const char* col1;
    const char* col2;
    const char* col3;
};

const GeneralService kGeneralService[] = {
    {1, "Cap Rel Costs-Bldg & Fixt", 1, "(Square", "Feet)", "Cap Rel", "Bldgs &", "Fixtures"},
    {2, "Cap Rel Costs-Mvble Equip", 1, "(Square", "Feet)", "Cap Rel", "Movable", "Equipment"},
    {3, "Employee Benefits", 3, "(Gross", "Salaries)", "Employee", "Benefits", nullptr},
    {4, "Administrative & General", 3, "(Accum", "Cost)", "Adminis-", "trative &", "General"},
    {5, "Maintenance & Repairs", 1, "(Square", "Feet)", "Main-", "tenance &", "Repairs"},
    {6, "Operation of Plant", 1, "(Square", "Feet)", "Operation", "of Plant", nullptr},
    {7, "Laundry & Linen Service", 3, "(Pounds of", "Laundry)", "Laundry", "& Linen", "Services"},
    {8, "Housekeeping", 3, "(Hours of", "Service)", "House-", "keeping", nullptr},
    {9, "Cafeteria", 3, "(Meals", "Served)", "Cafeteria", nullptr, nullptr},
    {10, "Central Services & Supply", 3, "(Costed", "Requstns)", "Central", "Services &", "Supply"},
    {11, "Medical Records & Library", 3, "(Time", "Spent)", "Medical", "Records &", "Library"},
    {12, "Pro Ed & Training(Apprvd)", 3, "(Assigned", "Time)", "Prof.Educ.", "& Training", nullptr},
    {13, "Other General Service Cost Centers", 3, nullptr, nullptr, nullptr, nullptr, nullptr},
    {14, "Other General Service Cost Centers", 3, nullptr, nullptr, nullptr, nullptr, nullptr},
};

struct OtherLine {
    int line;
    const char* name;
};

// The names of lines 27, 38, 43 and 60 end in one blank, as the form prints them.
const OtherLine kOtherLines[] = {
    {15, "Skilled Nursing Care"}, {16, "Physical Therapy"}, {17, "Speech Pathology"},
    {18, "Occupational Therapy"}, {19, "Respiratory Therapy"}, {20, "Medical Social Services"},
    {21, "Psychological Services"}, {22, "Prosthetic and Orthotic Devices"}, {23, "Drugs and Biologicals"},
    {24, "Medical Supplies Charged to Patients"}, {25, "DME-Sold"}, {26, "DME-Rented"}, {27, "Other CORF "},
    {29, "Drugs & Biologicals"}, {30, "Occupational Therapy"}, {31, "Psychiatric/Psychological Services"},
    {32, "Individual Therapy"}, {33, "Group Therapy"}, {34, "Individualized Activity Therapies"},
    {35, "Family Counseling"}, {36, "Diagnostic Services"}, {37, "Patient Training & Education"},
    {38, "Other CMHC "}, {40, "Physical Therapy"}, {41, "Speech Therapy"}, {42, "Occupational Therapy"},
    {43, "Other Other Providers "}, {45, "Sheltered Workshops"}, {46, "Recreational Programs"},
    {47, "Resident Day Camps"}, {48, "Pre-school Programs"}, {49, "Diagnostic Clinics"},
    {50, "Home Employment Programs"}, {51, "Equipment Loan Service"}, {52, "Physicians' Private Offices"},
    {53, "Fund Raising"}, {54, "Coffee Shops & Canteen"}, {55, "Research"}, {56, "Investment Property"},
    {57, "Advertising"}, {58, "Franchise Fees & Other Assessments"}, {59, "Pro Ed & Training(Not Apprvd)"},
    {60, "Other Non-Reimbursable "}, {61, "Meals & Transportation"}, {62, "Activity Therapies"},
    {63, "Psychosocial Programs"}, {64, "Vocational Training"},
};

// The bounds are tested in rising order, so each one only needs its upper end: 14 gives "G", 15
// gives "I" and 34 gives "O".
const char* typeOfLine(int line) {
    if (line <= 14) return "G";
    if (line <= 20) return "I";
    if (line <= 33) return "A";
    if (line <= 36) return "O";
    if (line <= 43) return "R";
    return "N";
}

Value text(const char* s) { return s ? Value(QString::fromUtf8(s)) : Value(); }

// CostCenters and DeletedCCs share these fields, which lets a deleted row be copied across and
// back without conversion.
db::TableSchema costCenterSchema(const QString& name) {
    db::TableSchema t;
    t.name = name;
    t.fields = {FieldSpec::currency("LineNum"),        FieldSpec::currency("CCNum"),
                FieldSpec::text("CCName", 40, true),   FieldSpec::integer("CCGroup"),
                FieldSpec::text("CCType", 1, true),    FieldSpec::text("LineType", 1, true),
                FieldSpec::integer("MaxLines"),        FieldSpec::text("ColLabel1", 16, true),
                FieldSpec::text("ColLabel2", 16, true), FieldSpec::text("ColLabel3", 16, true),
                FieldSpec::text("StatLabel1", 16, true), FieldSpec::text("StatLabel2", 16, true),
                FieldSpec::integer("StatCode")};
    return t;
}

}  // namespace

// Repeated steps of 0.01 drift in binary floating point. Rounding both sides to two decimals is
// what makes == between line numbers dependable.
double CCRound(double n) { return RoundHalfAway(n, 2); }

double WholeLineOf(double ccNum) { return std::floor(CCRound(ccNum)); }

// An SQL assignment for rows that move down by 0.01. At LineNum 4.03 a CCGroup of 403 becomes 402,
// while any other value is left alone because it does not mirror the line. In an UPDATE the right
// side reads LineNum as it was before the move.
QString CodeFollowingLineDown() {
    return QStringLiteral("CCGroup = CASE WHEN CCGroup = %1 THEN CCGroup - 1 ELSE CCGroup END")
        .arg(SqlRoundHalfAway(QStringLiteral("LineNum * 100"), 0));
}

bool InsertDefaultCostCenter(const QString& table, int line) {
    auto& d = ws().db();
    const QString sql = QStringLiteral(
                            "INSERT INTO %1 (LineNum, CCNum, CCName, CCGroup, CCType, LineType, MaxLines, ColLabel1, "
                            "ColLabel2, ColLabel3, StatLabel1, StatLabel2, StatCode) "
                            "VALUES (?, ?, ?, ?, ?, 'S', ?, ?, ?, ?, ?, ?, ?)")
                            .arg(db::quoteIdent(table));
    for (const auto& g : kGeneralService)
        if (g.line == line) {
            d.exec(sql, {line, line, text(g.name), line * 100, "G", 100, text(g.col1), text(g.col2), text(g.col3),
                         text(g.stat1), text(g.stat2), g.statCode});
            return true;
        }
    for (const auto& o : kOtherLines)
        if (o.line == line) {
            d.exec(sql, {line, line, text(o.name), line * 100, typeOfLine(line), Value(), Value(), Value(), Value(),
                         Value(), Value(), Value()});
            return true;
        }
    return false;
}

db::TableSchema SchemaOfCostCenters() { return costCenterSchema(QStringLiteral("CostCenters")); }

namespace {

// The constant exists for its initialiser, which gives the catalogue the fields of DeletedCCs at
// program start.
const bool registered = WorksheetCatalogue::instance().setFields(QStringLiteral("DeletedCCs"), [] {
    return costCenterSchema(QStringLiteral("DeletedCCs"));
});

}  // namespace

void MAKE_CostCenters() {
    auto& d = ws().db();
    db::Transaction tx(d);
    d.createTable(costCenterSchema(QStringLiteral("CostCenters")));
    // The result is ignored on purpose: numbers without a default simply leave a gap in the list.
    for (int line = 1; line <= 64; ++line) InsertDefaultCostCenter(QStringLiteral("CostCenters"), line);
    d.createTable(costCenterSchema(QStringLiteral("DeletedCCs")));
    EditWorksheets(QStringLiteral("CostCenters"), QStringLiteral("Make"), 999);
    EditWorksheets(QStringLiteral("DeletedCCs"), QStringLiteral("Make"), 999);
    UpdateMasterCCCounts();
    tx.commit();
}

bool CostCenterExists(const db::Value& ccNum) {
    return ws().db()
               .scalar(QStringLiteral("SELECT Count(*) AS Cnt FROM CostCenters WHERE ") + SqlSameLineNumber("CCNum", "?"),
                       {ccNum})
               .toInt() >= 1;
}

int GetCCGroup(double ccNum) { return static_cast<int>(lineKey(ccNum)); }

// Pads on the left to exactly six characters; a longer text would lose its beginning.
QString FormatCCNum(double ccNum) { return (QString(6, QLatin1Char(' ')) + LinePrintText(lineKey(ccNum))).right(6); }

double GetLastComponent(double x, bool lineEnd) {
    const double whole = std::floor(CCRound(x));
    // With lineEnd the answer is the highest number the line could have, 4.99 for 4.02, whether or
    // not such a row exists.
    if (lineEnd) return CCRound(whole + 0.99);
    const auto rows = ws().db().query(
        QStringLiteral("SELECT CCNum FROM CostCenters WHERE CCNum > ? AND CCNum <= ? ORDER BY CCNum"),
        {CCRound(x), CCRound(whole + 0.99)});
    // The run starts from x without checking that x is in the table, so x itself comes back when
    // nothing follows it directly.
    double v = CCRound(x);
    for (const auto& r : rows) {
        const double n = CCRound(r[0].toDouble());
        // The first gap ends the run: from 4.01 with rows 4.02, 4.03 and 4.05, v reaches 4.03 and
        // stops, since 4.05 is not 4.04. This relies on the query's ascending order.
        if (n != CCRound(v + 0.01)) break;
        v = n;
    }
    return v;
}

}  // namespace brevane
