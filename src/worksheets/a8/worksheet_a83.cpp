#include "worksheets/a8/worksheet_a83.h"

#include "core/catalogue.h"
#include "core/print/print_engine.h"
#include "core/registry.h"
#include "worksheets/a8/a8_kernels.h"
#include "worksheets/a8/a8_print.h"

namespace brevane {

using namespace a8;

namespace {

// Each name serves as both table name and catalogue item. They must stay above the registration at
// the end, because objects in one source file are initialised in order of definition and that code
// reads them.
const QString kP1 = QStringLiteral("A83p1"), kP2 = QStringLiteral("A83p2"), kP3 = QStringLiteral("A83p3"),
              kP4 = QStringLiteral("A83p4"), kP5 = QStringLiteral("A83p5"), kP6 = QStringLiteral("A83p6");

}  // namespace

// ---------------------------------------------------------------- tables

namespace {

// Each part's table as it is made: its fields, default lines and fills.
PartTable partA83p1() {
    return {kP1,
            db::FieldType::Double,
            4,
            {{1, "Total number of weeks worked"},
             {2, "Line 1 multiplied by 15 hours per week"},
             {3, "# days supervisor or therapist on site"},
             {4, "# days therapy assistant on site"},
             {5, "# supervisor or therapist offsite visits"},
             {6, "# therapy assistant offsite visits"},
             {7, "Standard travel expense rate"},
             {8, "Optional travel expense rate"},
             {9, "Total hours worked"},
             {10, "AHSEA"},
             {11, "Standard travel allowance"},
             {12, "Number of travel hours - Provider site"},
             {12.01, "Number of travel hours - Provider offsite"},
             {13, "Number of mile driven - Provider site"},
             {13.01, "Number of mile driven - Provider offsite"}},
            {{{1}, {1, 2, 3, 4, 7, 8, 9, 10, 11}},
             {{2, 3}, {9, 10, 11, 12, 12.01, 13, 13.01}},
             {{4}, {9, 10}}},
            {}};
}

// Numbering runs on from part to part: 14 to 22 here, 23 to 27 in Part III, 28 to 38 in Part IV,
// 39 to 48 in Part V and 49 to 57 in Part VI. Renumbering a line means changing the calculation
// parameters and the print rows that name it.
PartTable partA83p2() {
    return SingleAmountPart(kP2, {{14, "Supervisors"},
                                  {15, "Therapists"},
                                  {16, "Assistants"},
                                  {17, "Subtotal Allowance Amount"},
                                  {18, "Aides"},
                                  {19, "Total Allowance Amount"},
                                  {20, "Weighted average rate excluding aides"},
                                  {21, "Weighted allowance excluding aides"},
                                  {22, "Total Salary Equivalency"}});
}

PartTable partA83p3() {
    return SingleAmountPart(kP3, {{23, "Therapists"},
                                  {24, "Assistants"},
                                  {25, "Subtotal"},
                                  {26, "Standard Travel Expenses"},
                                  {27, "Total Standard Travel Allowance and ..."}});
}

PartTable partA83p4() {
    return SingleAmountPart(kP4, {{28, "Therapists"},
                                  {29, "Assistants"},
                                  {30, "Subtotal"},
                                  {31, "Standard Travel Expenses"},
                                  {32, "Therapists"},
                                  {33, "Assistants"},
                                  {34, "Subtotal"},
                                  {35, "Optional Travel Expenses"},
                                  {36, "Standard Travel Allowance and Standard ..."},
                                  {37, "Optional Travel Allowance and Standard ..."},
                                  {38, "Optional Travel Allowance and Optional ..."}});
}

PartTable partA83p5() {
    return {kP5,
            db::FieldType::Integer,
            4,
            {{39, "Overtime hours worked during ..."},
             {40, "Overtime rate"},
             {41, "Total overtime"},
             {42, "Percentage of overtime hours by category"},
             {43, "Allocation of provider's standard ..."},
             {44, "Adjusted hourly salary equivalency amount"},
             {45, "Overtime cost limitation"},
             {46, "Maximum overtime cost"},
             {47, "Portion of overtime already included ..."},
             {48, "Overtime allowance"}},
            {{{1, 2, 3}, {}}, {{4}, {39, 42, 43, 48}}, {{4}, {43}, Value(2080)}},
            {}};
}

PartTable partA83p6() {
    return SingleAmountPart(kP6, {{49, "Salary equivalency amount"},
                                  {50, "Travel allowance and expense - provider"},
                                  {51, "Travel allowance and expense - offsite"},
                                  {52, "Overtime allowance"},
                                  {53, "Equipment cost"},
                                  {54, "Supplies"},
                                  {55, "Total allowance"},
                                  {56, "Total cost of outside supplier services"},
                                  {57, "Excess over limitation"}});
}

}  // namespace

// The MAKE functions take no arguments so that the catalogue can hold them as plain pointers. Each
// uses the same part function that the registration uses for the field list, so table and schema
// cannot drift apart.
void MAKE_A83p1() { MakePartTable(partA83p1()); }
void MAKE_A83p2() { MakePartTable(partA83p2()); }
void MAKE_A83p3() { MakePartTable(partA83p3()); }
void MAKE_A83p4() { MakePartTable(partA83p4()); }
void MAKE_A83p5() { MakePartTable(partA83p5()); }
void MAKE_A83p6() { MakePartTable(partA83p6()); }

// ---------------------------------------------------------------- calculations

void CALC_A83p1() {
    GeneralInfoParams p;
    p.item = kP1;
    p.ahseaLine = 10;
    p.allowanceLine = 11;
    // Supervisors travel at the therapists' rate: column 1 of line 10 is not used.
    p.allowance = {{1, 2}, {2, 2}, {3, 3}};
    p.decimals = 3;
    p.texts.nameOwnTable = true;
    p.texts.fullStop = true;
    CalcGeneralInfo(p);
}

void CALC_A83p2() {
    SalaryEquivalencyParams p;
    p.form = Form::A83;
    p.item = kP2;
    p.partOne = kP1;
    p.hoursLine = 9;
    p.ahseaLine = 10;
    using enum SalaryEquivalencyParams::Role;
    p.categories = {{14, 1, 0, Core}, {15, 2, 0, Core}, {16, 3, 0, Core}, {18, 4, -1, Other}};
    p.subtotalLine = 17;
    p.totalLine = 19;
    p.rateLine = 20;
    p.allowanceLine = 21;
    p.resultLine = 22;
    p.rateDecimals = 2;
    p.allowanceDecimals = 0;
    p.texts.fullStopLines = {14, 15, 16};
    CalcSalaryEquivalency(p);
}

void CALC_A83p3() {
    TravelParams p;
    p.form = Form::A83;
    p.item = kP3;
    p.partOne = kP1;
    p.allowances = {{23, 3, 2}, {24, 4, 3}};
    p.rateLine = 7;
    p.allowanceLine = 11;
    p.subtotalLine = 25;
    p.expenseLine = 26;
    p.totalLine = 27;
    CalcTravel(p);
}

// No line or column parameters are passed here, unlike the other parts, and Part VI lists no
// source from this part.
void CALC_A83p4() { EditWorksheets(kP4, QStringLiteral("Calc"), 0); }

void CALC_A83p5() {
    OvertimeParams p;
    p.form = Form::A83;
    p.item = kP5;
    p.partOne = kP1;
    p.ahseaLine = 10;
    p.firstAhseaColumn = 2;
    p.categories = 3;
    p.totalColumn = 4;
    p.hoursLine = 39;
    p.rateDecimals = 3;
    p.noticeText = QStringLiteral("Per Federal Regulations, because the amount in column four on line 39 is either "
                                  "greater than or equal to 2,080 -- or equal to zero -- the remainder of Worksheet "
                                  "A83p5 is not applicable.");
    p.noticeTitle = QStringLiteral("Notice: Special Condition Encountered");
    CalcOvertime(p);
}

void CALC_A83p6() {
    LimitationParams p;
    p.form = Form::A83;
    p.item = kP6;
    // Line 51, the off-site travel, has no source: Part IV is never worked.
    p.sources = {{kP2, 22, 1, 49}, {kP3, 27, 1, 50}, {kP5, 48, 4, 52}};
    p.entryLines = {53, 54, 56};
    p.firstLine = 49;
    p.totalLine = 55;
    p.costLine = 56;
    p.excessLine = 57;
    CalcLimitation(p);
}

// ---------------------------------------------------------------- print

namespace {

QString rule(QChar c) { return PrintAt(91, QString(12, c)); }
// Three groups under the categories; the total column gets none.
QString overtimeRule(QChar c) {
    const QString g(12, c);
    // The groups start at positions 65, 78 and 91, each 12 wide with one space between. The 12
    // trailing spaces fill the total column at 104.
    return PrintAt(65, g + QLatin1Char(' ') + g + QLatin1Char(' ') + g + QLatin1Char(' ') + QString(12, QLatin1Char(' ')));
}

RowLayout one(double from, double to, const QString& pattern = QStringLiteral("#,##0")) {
    return Rows(from, to, 82, 0, {1}, pattern);
}

// The label is narrower than in one(), 47 against 82, to leave room for four amounts.
RowLayout four(double from, double to, const QString& pattern, int labelWidth = 47) {
    return Rows(from, to, labelWidth, 64, {1, 2, 3, 4}, pattern);
}

RowLayout with(RowLayout r, QStringList before, QStringList after = {}) {
    return Around(std::move(r), std::move(before), std::move(after));
}

// The last two heading lines default to the plain line-number caption. Parts that need column
// titles or a subheading replace them, as Parts III, IV and V do.
QStringList heading(const QString& title, const QString& third = QStringLiteral("CMS"),
                    const QString& fourth = QStringLiteral(" #")) {
    return {title, QString(), third, fourth};
}

const PrintLayout& layout() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and later prints reuse it.
    static const PrintLayout l = [] {
        PrintLayout p;
        p.fileBase = QStringLiteral("A83");
        p.worksheetName = QStringLiteral("A-8-3");
        p.title = {QStringLiteral("Reasonable Cost Determination for Physical"),
                   QStringLiteral("Therapy Services Furnished by Outside Suppliers"), QString(),
                   QStringLiteral("Complete this worksheet for services provided prior to April 10, 1998"), QString()};

        PartLayout p1;
        p1.table = kP1;
        p1.heading = heading(QStringLiteral("PART I - GENERAL INFORMATION"));
        p1.headingOnEveryPage = true;
        p1.rows = {one(1, 6.99),
                   one(7, 8.99, QStringLiteral("#,##0.000")),
                   with(four(9, 9, QStringLiteral("#,##0")),
                        {QString(),
                         TabLine().at(66, "Supervisors").at(80, "Therapists").at(93, "Assistants").at(111, "Aides").text(),
                         TabLine().at(73, "1").at(86, "2").at(99, "3").at(112, "4").text()}),
                   four(10, 11, QStringLiteral("#,##0.000")),
                   four(0, 1e9, QStringLiteral("#,##0"))};

        // The part headings of Parts II to VI also head a continued page while the page has no
        // more than the page header and the title block.
        auto part = [](const QString& table, QStringList head, std::vector<RowLayout> rows) {
            PartLayout x;
            x.table = table;
            x.heading = std::move(head);
            x.headingWhileCounterAtMost = 15;
            x.rows = std::move(rows);
            return x;
        };
        PartLayout p2 = part(kP2, heading(QStringLiteral("PART II - SALARY EQUIVALENCY COMPUTATION")),
                             {with(one(19, 19), {rule('-')}, {rule('=')}),
                              with(one(20, 20, QStringLiteral("#,##0.00")),
                                   {QString(),
                                    PrintAt(6, "If the sum of columns 1-3, line 9,is greater than line 2, make no entries "
                                          "on lines 20 and 21 and enter on"),
                                    PrintAt(6, "line 22 the amount from line 19.  Otherwise complete lines 20-22.")}),
                              with(one(22, 22), {rule('-')}, {rule('=')}),
                              one(0, 1e9)});
        PartLayout p3 = part(kP3,
                             heading(QStringLiteral("PART III - STANDARD TRAVEL ALLOWANCE AND STANDARD TRAVEL EXPENSE "
                                                    "COMPUTATION - PROVIDER SITE"),
                                     QStringLiteral("CMS"),
                                     TabLine().add(" #").at(6, "STANDARD TRAVEL ALLOWANCE").text()),
                             {with(one(25, 25), {rule('-')}), with(one(27, 27), {rule('-')}, {rule('=')}), one(0, 1e9)});
        PartLayout p4 = part(kP4,
                             heading(QStringLiteral("PART IV - STANDARD TRAVEL ALLOWANCE AND STANDARD TRAVEL EXPENSE "
                                                    "COMPUTATION - SERVICES OUTSIDE PROVIDER SITE"),
                                     QStringLiteral("CMS"), TabLine().add(" #").at(6, "STANDARD TRAVEL EXPENSE").text()),
                             {with(one(30, 30), {rule('-')}),
                              with(one(32, 32), {PrintAt(6, "OPTIONAL TRAVEL ALLOWANCE AND OPTIONAL TRAVEL EXPENSE")}),
                              with(one(34, 34), {rule('-')}),
                              with(one(36, 36),
                                   {QString(),
                                    PrintAt(6, "TOTAL TRAVEL ALLOWANCE AND TRAVEL EXPENSE -- OFFSITE SERVICES; COMPLETE ONE "
                                          "OF THE FOLLOWING "),
                                    PrintAt(6, "THREE LINES 36, 37 OR 38 AS APPROPRIATE")}),
                              one(0, 1e9)});
        PartLayout p5 = part(
            kP5,
            heading(QStringLiteral("PART V - OVERTIME COMPUTATION"),
                    TabLine().add("CMS").at(67, "Therapists").at(80, "Assistants").at(98, "Aides").at(110, "Total").text(),
                    TabLine().add(" #").at(73, "1").at(86, "2").at(99, "3").at(112, "4").text()),
            {four(39, 39, QStringLiteral("#,##0.00"), 45), four(43, 43, QStringLiteral("#,##0.00"), 45),
             four(40, 40, QStringLiteral("#,##0.000"), 45),
             with(four(44, 44, QStringLiteral("#,##0.000"), 45), {PrintAt(6, "DETERMINATION OF OVERTIME ALLOWANCE")}),
             with(four(42, 42, QStringLiteral("0.000000"), 45), {PrintAt(6, "CALCULATION OF LIMIT")}),
             with(four(41, 41, QStringLiteral("#,##0"), 45), {overtimeRule('-')}, {overtimeRule('=')}),
             with(four(48, 48, QStringLiteral("#,##0"), 45), {overtimeRule('-')}),
             four(0, 1e9, QStringLiteral("#,##0"), 45)});
        PartLayout p6 = part(kP6,
                             heading(QStringLiteral("PART VI - COMPUTATION OF THERAPY LIMITATION AND EXCESS COST "
                                                    "ADJUSTMENT")),
                             {with(one(55, 55), {rule('-')}), with(one(57, 57), {rule('-')}, {rule('=')}), one(0, 1e9)});
        // Nothing follows the last part, so it needs no blank lines after it.
        p6.blankLinesAfter = 0;
        p.parts = {p1, p2, p3, p4, p5, p6};
        return p;
    }();
    return l;
}

}  // namespace

// Prints the worksheet as a whole; the catalogue gives this same function to all six parts.
void PRINT_A83(int fileNumber) { PrintA8(layout(), fileNumber); }

namespace {
// The constant exists only so that its initialiser runs at program start and fills the catalogue.
const bool registered = [] {
    auto& c = WorksheetCatalogue::instance();
    // One row per part keeps its name, table, make and calculation functions together. A further
    // part needs a row here and a place in the print layout.
    const struct {
        const QString* item;
        PartTable (*table)();
        void (*make)();
        void (*calc)();
    } parts[] = {{&kP1, partA83p1, MAKE_A83p1, CALC_A83p1}, {&kP2, partA83p2, MAKE_A83p2, CALC_A83p2},
                 {&kP3, partA83p3, MAKE_A83p3, CALC_A83p3}, {&kP4, partA83p4, MAKE_A83p4, CALC_A83p4},
                 {&kP5, partA83p5, MAKE_A83p5, CALC_A83p5}, {&kP6, partA83p6, MAKE_A83p6, CALC_A83p6}};
    for (const auto& p : parts) {
        c.setMake(*p.item, p.make);
        // Captures the function pointer by value, since the array is gone once this initialiser
        // returns. The schema is built from the table each time the callback is called.
        c.setFields(*p.item, [table = p.table] { return PartSchema(table()); });
        c.setCalc(*p.item, p.calc);
        c.setPrint(*p.item, PRINT_A83, QStringLiteral("A83"));
    }
    return true;
}();
}  // namespace

}  // namespace brevane
