#include "worksheets/a31_a82/worksheet_a82.h"

#include "core/catalogue.h"
#include "core/helpers.h"
#include "core/logs.h"
#include "core/long_operation.h"
#include "core/ports.h"
#include "core/print/print_engine.h"
#include "core/print/print_target.h"
#include "core/registry.h"
#include "core/rounding.h"
#include "core/working_state.h"
#include "core/line_text.h"
#include "worksheets/a31_a82/amount_text.h"

namespace brevane {

using db::FieldSpec;
using db::Value;

namespace {

// The fields of A-8-2 as it is made. Their order is part of the format: the import copies rows
// field by field in it.
db::TableSchema schemaOfA82() {
    // MAKE_A82 creates the table from this schema and the catalogue gets the same function, so
    // both work from one field list.
    db::TableSchema t;
    t.name = QStringLiteral("A82");
    // "A_Line#" and "5Pct_Raw_RCE" are not plain SQL names, so the statements below have to put
    // them in double quotes.
    t.fields = {FieldSpec::integer("LineNum"),      FieldSpec::currency("A_Line#"), FieldSpec::text("CC_Phys_ID", 40),
                FieldSpec::dbl("Remuneration"),     FieldSpec::dbl("Prof_Comp"),    FieldSpec::dbl("Prov_Comp"),
                FieldSpec::dbl("RCE_Amount"),       FieldSpec::dbl("Comp_Hours"),   FieldSpec::dbl("Raw_RCE_Limit"),
                FieldSpec::dbl("5Pct_Raw_RCE"),     FieldSpec::dbl("Cont_Educ"),    FieldSpec::dbl("Prov_Share_CE"),
                FieldSpec::dbl("Malprac_Ins"),      FieldSpec::dbl("Prov_Share_MI"), FieldSpec::dbl("Adj_RCE_Limit"),
                FieldSpec::dbl("RCE_Disallow"),     FieldSpec::dbl("Adjustment")};
    return t;
}

}  // namespace

void MAKE_A82() {
    auto& d = ws().db();
    db::Transaction tx(d);
    d.createTable(schemaOfA82());

    d.exec(QStringLiteral("INSERT INTO A82 (LineNum, CC_Phys_ID, Adjustment) VALUES (?, ?, ?)"), {101, "TOTAL", 0});
    // No WHERE is needed, because the row just inserted is the only one in the new table.
    d.exec(QStringLiteral("UPDATE A82 SET \"A_Line#\" = 0, Remuneration = 0, Prof_Comp = 0, Prov_Comp = 0, "
                          "Comp_Hours = 0, Raw_RCE_Limit = 0, \"5Pct_Raw_RCE\" = 0, Cont_Educ = 0, "
                          "Prov_Share_CE = 0, Malprac_Ins = 0, Prov_Share_MI = 0, Adj_RCE_Limit = 0, "
                          "RCE_Disallow = 0, Adjustment = 0"));
    d.createIndex(QStringLiteral("A82"), {QStringLiteral("ndxA82"), {QStringLiteral("LineNum")}, true, false});

    EditWorksheets(QStringLiteral("A82"), QStringLiteral("Make"), 0);
    tx.commit();
}

namespace {

// An amount that may be Null: Null in, Null out.
struct Num {
    // The flag, not the amount, decides whether a Num tests true: a known 0 is true, and only an
    // unknown amount is false.
    bool known = false;
    double v = 0;
    Num() = default;
    Num(double d) : known(true), v(d) {}
    explicit operator bool() const { return known; }
    // An unknown amount reads as 0 here, so test the Num before taking its value, or a Null turns
    // into a zero.
    double operator*() const { return v; }
};

Num num(const Value& v) { return v.isNull() ? Num() : Num(v.toDouble()); }
Value val(const Num& n) { return n ? Value(*n) : Value(); }
Num whole(const Num& n) { return n ? Num(RoundHalfAway(*n, 0)) : Num(); }
// The first when it is strictly less than the second, else the second.
Num lesser(const Num& a, const Num& b) {
    // Either side unknown makes the answer unknown; the known one is not taken instead.
    if (!a || !b) return {};
    return *a < *b ? a : b;
}

// The order of this list sets both the order of the sums and that of the assignments in CALC_A82.
// A field added here is totalled without further change; RCE_Amount is left out on purpose.
const char* const kSummed[] = {"Remuneration", "Prof_Comp",     "Prov_Comp",    "Comp_Hours",    "Raw_RCE_Limit",
                               "5Pct_Raw_RCE", "Cont_Educ",     "Prov_Share_CE", "Malprac_Ins",  "Prov_Share_MI",
                               "Adj_RCE_Limit", "RCE_Disallow", "Adjustment"};

}  // namespace

// Works line by line from the entered amounts to the adjustment, stores each line by rowid, and
// only then sums the table, so the totals include the results of this run.
void CALC_A82() {
    auto& d = ws().db();
    db::Transaction tx(d);
    int errors = 0;

    // The results below are read by position, r[0] to r[7], so a change to this column list must
    // be carried into the reads.
    const db::Rows lines = d.query(QStringLiteral(
        "SELECT rowid, \"A_Line#\", Remuneration, Prov_Comp, RCE_Amount, Comp_Hours, Cont_Educ, "
        "Malprac_Ins FROM A82 WHERE LineNum < 101 ORDER BY LineNum"));
    for (const auto& r : lines) {
        const Value aLine = r[1];
        // A Null line number equals nothing in SQL, so it is reported as not found too.
        if (!d.queryOne(QStringLiteral("SELECT 1 FROM A WHERE CCNum = ?"), {aLine})) {
            ++errors;
            LogMessage(QStringLiteral("The cost center number [") + NumberText(aLine.toDouble()) +
                           QStringLiteral("] was not found in Worksheet A."),
                       mb::Critical, QStringLiteral("Error: A_Line# Not Found In Worksheet A"));
        }
        // Prof_Comp is not read: no formula here uses it, and it only takes part in the totals.
        const Num remuneration = num(r[2]), provComp = num(r[3]), rceAmount = num(r[4]), hours = num(r[5]),
                  contEduc = num(r[6]), malpractice = num(r[7]);

        // The hours worked, at the RCE amount of a 2080-hour year.
        const Num rawLimit = (hours && rceAmount) ? whole(*hours * *rceAmount / 2080.0) : Num();
        // Taken from the limit after its rounding. With 1040 hours at an RCE amount of 150000 the
        // limit is 75000 and this is 3750.
        const Num fivePct = rawLimit ? whole(*rawLimit * 0.05) : Num();
        // The provider component's shares of the physician's education and malpractice costs.
        // Without a positive remuneration there is nothing to share, so the shares are 0.
        Num shareCE, shareMI;
        // The test keeps a zero out of the divisions below. An unknown remuneration enters neither
        // branch and leaves both shares Null.
        if (remuneration && *remuneration > 0) {
            // Continuing the example, a remuneration of 100000 with a provider component of 90000,
            // education of 2000 and malpractice of 5000 gives shares of 1800 and 4500.
            shareCE = (provComp && contEduc) ? whole(*provComp * *contEduc / *remuneration) : Num();
            shareMI = (provComp && malpractice) ? whole(*provComp * *malpractice / *remuneration) : Num();
        } else if (remuneration) {
            // A known 0 rather than Null lets the adjusted limit still be worked out.
            shareCE = 0.0;
            shareMI = 0.0;
        }
        // Education raises the limit by no more than 5% of it: of 3750 and 1800 the example takes
        // 1800.
        const Num educationPart = lesser(fivePct, shareCE);
        // 75000 + 4500 + 1800 makes 81300 in the example. The parts are already whole, so the sum
        // is not rounded again.
        const Num adjLimit = (rawLimit && shareMI && educationPart) ? Num(*rawLimit + *shareMI + *educationPart) : Num();
        // The part of the provider component above the limit: 90000 - 81300 = 8700.
        Num disallow = (provComp && adjLimit) ? Num(*provComp - *adjLimit) : Num();
        // A component below its limit has nothing disallowed; 60000 against 81300 would otherwise
        // give -21300.
        if (disallow && *disallow < 0) disallow = 0.0;
        // The provider component counts only up to the adjusted limit, 81300 in the example, which
        // leaves an adjustment of 100000 - 81300 = 18700.
        const Num allowed = lesser(provComp, adjLimit);
        const Num adjustment = (remuneration && allowed) ? Num(*remuneration - *allowed) : Num();

        // Unknown results are written as Null, so a figure from an earlier calculation does not
        // survive when an input has since been emptied.
        d.exec(QStringLiteral("UPDATE A82 SET Raw_RCE_Limit = ?, \"5Pct_Raw_RCE\" = ?, Prov_Share_CE = ?, "
                              "Prov_Share_MI = ?, Adj_RCE_Limit = ?, RCE_Disallow = ?, Adjustment = ? WHERE rowid = ?"),
               {val(rawLimit), val(fivePct), val(shareCE), val(shareMI), val(adjLimit), val(disallow), val(adjustment),
                r[0]});
    }

    // The TOTAL line: a sum with nothing to add is 0, as the line was made, so that worksheet
    // A-3 and the print never meet a blank total. Its RCE amount has no total.
    QStringList sums, sets;
    // Both lists grow in the same pass, which keeps the n-th sum matched to the n-th placeholder
    // of the UPDATE. SUM passes over Null amounts, so a line with an unknown result adds nothing
    // to that column.
    for (const char* f : kSummed) {
        const QString field = db::quoteIdent(QString::fromLatin1(f));
        sums << QStringLiteral("COALESCE(SUM(%1), 0)").arg(field);
        sets << field + QStringLiteral(" = ?");
    }
    // An aggregate without GROUP BY returns one row even when no physician line exists, so it is
    // the TOTAL line that decides the test below.
    const auto totals =
        d.queryOne(QStringLiteral("SELECT %1 FROM A82 WHERE LineNum < 101").arg(sums.join(QStringLiteral(", "))));
    const auto totalLine = d.queryOne(QStringLiteral("SELECT rowid FROM A82 WHERE LineNum = 101"));
    if (totals && totalLine) {
        // The rowid goes last because its placeholder, in the WHERE clause, follows those of the
        // sums.
        db::Params params = totals->values();
        params.push_back((*totalLine)[0]);
        d.exec(QStringLiteral("UPDATE A82 SET %1 WHERE rowid = ?").arg(sets.join(QStringLiteral(", "))), params);
    } else {
        // The physician lines keep their new results: the error is counted and the commit below
        // still takes place.
        ++errors;
        LogMessage(QStringLiteral("CALC_A82: No record found with LineNum = 101."), mb::Critical,
                   QStringLiteral("Error: No TOTAL Line In Worksheet A82"));
    }

    EditWorksheets(QStringLiteral("A82"), QStringLiteral("Calc"), errors);
    tx.commit();
}

namespace {

const QString kTitle = QStringLiteral("Provider-Based Physicians Adjustments");

void printLines(int f, const QStringList& lines) {
    for (const QString& l : lines) PrintLine(f, l);
}

// Five lines, a number the line counting in printA82Pages relies on. From column 3 on, the column
// numbers stand 13 apart, the width amounts() gives each figure.
QStringList headingsOne() {
    return {TabLine().at(102, "Physician/").at(133, "5% of").text(),
            TabLine().at(16, "Cost Center /").at(55, "Total").at(65, "Profess-").at(104, "Provider")
                .at(115, "Unadjusted").at(128, "Unadjusted").text(),
            TabLine().at(6, "Wkst A").at(16, "Physician").at(52, "Remuner-").at(68, "ional").at(78, "Provider")
                .at(96, "RCE").at(103, "Component").at(122, "RCE").at(135, "RCE").text(),
            TabLine().at(6, "line no").at(16, "Identifier").at(55, "ation").at(64, "Component").at(77, "Component")
                .at(93, "Amount").at(107, "Hours").at(120, "Limit").at(133, "Limit").text(),
            TabLine().at(9, "1").at(20, "2").at(56, "3").at(69, "4").at(82, "5").at(95, "6").at(108, "7")
                .at(121, "8").at(134, "9").text()};
}

// Also five lines, with the same column positions for the numbers as block 1.
QStringList headingsTwo() {
    return {TabLine().at(53, "Cost of").at(65, "Provider").at(77, "Physician").at(91, "Provider").text(),
            TabLine().at(16, "Cost Center /").at(49, "Memberships").at(64, "Component").at(79, "Cost of")
                .at(90, "Component").at(104, "Adjusted").at(122, "RCE").text(),
            TabLine().at(6, "Wkst A").at(16, "Physician").at(48, "& Continuing").at(65, "Share of")
                .at(75, "Malpractice").at(91, "Share of").at(109, "RCE").at(121, "Dis-").text(),
            TabLine().at(6, "line no").at(16, "Identifier").at(51, "Education").at(67, "Col 12").at(77, "Insurance")
                .at(93, "Col 14").at(107, "Limit").at(116, "allowance").at(128, "Adjustment").text(),
            TabLine().at(9, "10").at(20, "11").at(56, "12").at(69, "13").at(82, "14").at(95, "15").at(108, "16")
                .at(121, "17").at(134, "18").text()};
}

// Seven groups of twelve characters, one blank apart; in block 1 the RCE amount's group is
// left blank, since that amount has no total.
QString rule(QChar c, bool skipFourth) {
    // Twelve characters and the blank make 13, the width of one amount. Index 3 is RCE_Amount, the
    // fourth field in block 1's list.
    QStringList groups;
    for (int i = 0; i < 7; ++i) groups << (skipFourth && i == 3 ? QString(12, QLatin1Char(' ')) : QString(12, c));
    return TabLine().at(48, groups.join(QLatin1Char(' '))).text();
}

// The start of a line: the physician line's number, A line and identifier, or "TOTAL".
TabLine lineStart(const db::Row& r, bool total) {
    // The identifier's 31 characters from column 16 end at column 47, where amounts() begins.
    if (total) return TabLine().at(8, QStringLiteral("TOTAL"));
    return TabLine()
        .add(FormatLineNumber(r["LineNum"], 6))
        .at(8, FormatLineNumber(r["A_Line#"], 5))
        .at(16, LeftAlignText(r["CC_Phys_ID"], 31));
}

QString amounts(TabLine line, const db::Row& r, const std::vector<const char*>& fields) {
    // Brings the short "TOTAL" start and a full physician start to the same column before the
    // first amount.
    line.at(47, QString());
    for (const char* f : fields) line.add(RightAlignText(PrintAmountText(r[f]), 13));
    return line.text();
}

// A-8-2's pages, into the print file f.
void printA82Pages(int f) {
    auto& s = ws();
    // Starting far above a page's line count makes the first row print the page header and
    // headings.
    int lineCounter = 999, pageCounter = 0;
    const db::Rows rows = s.db().query(QStringLiteral("SELECT * FROM A82 ORDER BY LineNum"));
    auto isTotal = [](const db::Row& r) { return r["LineNum"].toDouble() > 74.1; };

    // Block 1: columns 1 to 9. A table that lost every line still prints its headings.
    auto headBlockOne = [&] {
        PrintPageHeader(f, QStringLiteral("A-8-2"), pageCounter, lineCounter);
        PrintCentered(f, kTitle);
        PrintLine(f);
        printLines(f, headingsOne());
        // The title, the blank line and the five heading lines.
        lineCounter += 7;
    };
    if (rows.empty()) headBlockOne();
    for (const auto& r : rows) {
        // Tested before the rule is printed, so the rule and the TOTAL line below it stay on one
        // page.
        if (lineCounter > s.LinesPerPage) headBlockOne();
        const bool total = isTotal(r);
        if (total) {
            PrintLine(f, rule(QLatin1Char('-'), true));
            ++lineCounter;
        }
        PrintLine(f, amounts(lineStart(r, total), r,
                             {"Remuneration", "Prof_Comp", "Prov_Comp", "RCE_Amount", "Comp_Hours", "Raw_RCE_Limit",
                              "5Pct_Raw_RCE"}));
        ++lineCounter;
        YieldToWindows();
    }
    PrintLine(f, rule(QLatin1Char('='), true));
    PrintLine(f);
    PrintLine(f);
    PrintLine(f);
    // The closing rule and three blank lines. Block 2 then goes on down the same page if there is
    // room.
    lineCounter += 4;

    // Block 2: columns 10 to 18, headed on its first line and on every new page.
    bool first = true;
    for (const auto& r : rows) {
        bool newPage = false;
        if (lineCounter > s.LinesPerPage) {
            PrintPageHeader(f, QStringLiteral("A-8-2"), pageCounter, lineCounter);
            PrintCentered(f, kTitle);
            PrintLine(f);
            // Only the title and the blank line; the headings are counted where they are printed,
            // below.
            lineCounter += 2;
            newPage = true;
        }
        // One test for both cases, so a block that starts on a new page gets its headings once.
        if (first || newPage) {
            printLines(f, headingsTwo());
            lineCounter += 5;
        }
        first = false;
        const bool total = isTotal(r);
        if (total) {
            PrintLine(f, rule(QLatin1Char('-'), false));
            ++lineCounter;
        }
        PrintLine(f, amounts(lineStart(r, total), r,
                             {"Cont_Educ", "Prov_Share_CE", "Malprac_Ins", "Prov_Share_MI", "Adj_RCE_Limit",
                              "RCE_Disallow", "Adjustment"}));
        ++lineCounter;
        YieldToWindows();
    }
    // Not added to the line count, since nothing is printed after it.
    PrintLine(f, rule(QLatin1Char('='), false));
}

}  // namespace

void PRINT_A82(int fileNumber) {
    // Set before RunPrint, which is given the page routine to run.
    SetPortraitLayout();
    RunPrint(fileNumber, QStringLiteral("A82"), printA82Pages);
}

namespace {
// The constant exists so that these calls run at program start. The chain stops at the first call
// that returns false, leaving the later ones unregistered.
const bool registered = WorksheetCatalogue::instance().setMake(QStringLiteral("A82"), MAKE_A82) &&
                        WorksheetCatalogue::instance().setFields(QStringLiteral("A82"), schemaOfA82) &&
                        WorksheetCatalogue::instance().setCalc(QStringLiteral("A82"), CALC_A82) &&
                        WorksheetCatalogue::instance().setPrint(QStringLiteral("A82"), PRINT_A82);
}

}  // namespace brevane
