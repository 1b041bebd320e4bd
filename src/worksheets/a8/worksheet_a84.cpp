#include "worksheets/a8/worksheet_a84.h"

#include "core/catalogue.h"
#include "core/print/print_engine.h"
#include "core/registry.h"
#include "worksheets/a8/a8_kernels.h"
#include "worksheets/a8/a8_print.h"

namespace brevane {

using namespace a8;

namespace {

// The registration at the end of the file uses these names during static initialisation. Within
// one source file that runs from top to bottom, so they must stay above that block, or it would
// register items under strings not yet built.
const QString kP1 = QStringLiteral("A84p1"), kP2 = QStringLiteral("A84p2"), kP3 = QStringLiteral("A84p3"),
              kP4 = QStringLiteral("A84p4"), kP5 = QStringLiteral("A84p5");

}  // namespace

// ---------------------------------------------------------------- tables

namespace {

// Each part's table as it is made: its fields, default lines and fills.
PartTable partA84p1() {
    return {kP1,
            db::FieldType::Integer,
            8,
            {{1, "Total number of weeks worked"},
             {2, "Line 1 multiplied by 15 hours"},
             {3, "Registered Therapist"},
             {4, "Certified Therapist"},
             {5, "Nonregistered, Noncertified Therapist"},
             {6, "Standard travel expense rate"},
             {7, "Total hours worked"},
             {8, "A H S E A"},
             {9, "Standard Travel Allowance"}},
            {{{1}, {}}, {{1, 2, 3, 4, 5, 6}, {7, 8, 9}}, {{7, 8}, {7, 8}}},
            {}};
}

PartTable partA84p2() {
    return SingleAmountPart(kP2, {{10, "Supervisory Registered Therapist"},
                                  {11, "Supervisory Certified Therapist"},
                                  {12, "Supervisory Nonregistered, Noncertified Therapist"},
                                  {13, "Registered Therapists"},
                                  {14, "Certified Therapists"},
                                  {15, "Nonregistered, Noncertified Therapists"},
                                  {16, "Subtotal Allowance Amount"},
                                  {17, "Aides"},
                                  {18, "Trainees"},
                                  {19, "Total Allowance Amount"},
                                  {20, "Weighted average rate excluding ..."},
                                  {21, "Weighted allowance excluding ..."},
                                  {22, "Total Salary Equivalency"}});
}

PartTable partA84p3() {
    return SingleAmountPart(kP3, {{23, "Registered Therapists"},
                                  {24, "Certified Therapists"},
                                  {25, "Nonregistered, Noncertified Therapists"},
                                  {26, "Subtotal"},
                                  {27, "Standard Travel Expense"},
                                  {28, "Total Standard Travel Allowance and ..."}});
}

PartTable partA84p4() {
    return {kP4,
            db::FieldType::Integer,
            6,
            {{29, "Overtime hours worked during cost ..."},
             {30, "Overtime rate"},
             {31, "Total overtime"},
             {32, "Percentage of overtime hours by category"},
             {33, "Allocation of provider's standard ..."},
             {34, "A H S E A"},
             {35, "Overtime cost limitation"},
             {36, "Maximum overtime cost"},
             {37, "Portion of overtime already included ..."},
             {38, "Overtime allowance"}},
            {{{1, 2, 3, 4, 5}, {}},
             {{6}, {29, 33, 38}},
             {{6}, {32}, Value(100)},
             {{6}, {33}, Value(2080)}},
            {}};
}

PartTable partA84p5() {
    return SingleAmountPart(kP5, {{39, "Salary equivalency amount"},
                                  {40, "Travel allowance and expense"},
                                  {41, "Overtime allowance"},
                                  {42, "Equipment cost"},
                                  {43, "Supplies"},
                                  {44, "Total allowance"},
                                  {45, "Total cost of outside supplier services"},
                                  {46, "Excess over limitation"}});
}

}  // namespace

// The table is made from the same part function that the catalogue asks for the fields, so a line
// or column changed there changes both together.
void MAKE_A84p1() { MakePartTable(partA84p1()); }
void MAKE_A84p2() { MakePartTable(partA84p2()); }
void MAKE_A84p3() { MakePartTable(partA84p3()); }
void MAKE_A84p4() { MakePartTable(partA84p4()); }
void MAKE_A84p5() { MakePartTable(partA84p5()); }

// ---------------------------------------------------------------- calculations

void CALC_A84p1() {
    GeneralInfoParams p;
    p.item = kP1;
    p.ahseaLine = 8;
    p.allowanceLine = 9;
    // Each supervisor travels at the therapist rate of the same credential.
    p.allowance = {{1, 4}, {2, 5}, {3, 6}, {4, 4}, {5, 5}, {6, 6}};
    CalcGeneralInfo(p);
}

void CALC_A84p2() {
    SalaryEquivalencyParams p;
    p.form = Form::A84;
    p.item = kP2;
    p.partOne = kP1;
    p.hoursLine = 7;
    p.ahseaLine = 8;
    using enum SalaryEquivalencyParams::Role;
    for (int k = 1; k <= 6; ++k) p.categories.push_back({9.0 + k, k, 0, Core});
    p.categories.push_back({17, 7, 0, Other});  // aides
    p.categories.push_back({18, 8, 0, Other});  // trainees
    p.subtotalLine = 16;
    p.totalLine = 19;
    p.rateLine = 20;
    p.allowanceLine = 21;
    p.resultLine = 22;
    CalcSalaryEquivalency(p);
}

void CALC_A84p3() {
    TravelParams p;
    p.form = Form::A84;
    p.item = kP3;
    p.partOne = kP1;
    p.allowances = {{23, 3, 4}, {24, 4, 5}, {25, 5, 6}};
    p.rateLine = 6;
    p.allowanceLine = 9;
    p.subtotalLine = 26;
    p.expenseLine = 27;
    p.totalLine = 28;
    CalcTravel(p);
}

void CALC_A84p4() {
    OvertimeParams p;
    p.form = Form::A84;
    p.item = kP4;
    p.partOne = kP1;
    p.ahseaLine = 8;
    p.firstAhseaColumn = 4;  // the therapists, aides and trainees; not the supervisors
    p.categories = 5;
    p.totalColumn = 6;
    p.hoursLine = 29;
    // Overtime rates are whole dollars on this worksheet, while the A-8-5 overtime part asks the
    // same kernel for two decimals.
    p.rateDecimals = 0;
    CalcOvertime(p);
}

// Runs last, since it picks up the stored results of Parts II, III and IV.
void CALC_A84p5() {
    LimitationParams p;
    p.form = Form::A84;
    p.item = kP5;
    p.sources = {{kP2, 22, 1, 39}, {kP3, 28, 1, 40}, {kP4, 38, 6, 41}};
    p.entryLines = {42, 43, 45};
    p.firstLine = 39;
    p.totalLine = 44;
    p.costLine = 45;
    p.excessLine = 46;
    CalcLimitation(p);
}

// ---------------------------------------------------------------- print

namespace {

QString dashes(int n, char c = '-') { return QString(n, QLatin1Char(c)); }

// The width stands before the pattern here but after it in Rows, so the arguments are passed on in
// a different order.
RowLayout rows(double from, double to, int labelWidth, int amountColumn, std::vector<int> columns, int width,
               const QString& pattern, QStringList before = {}, QStringList after = {}) {
    return Around(Rows(from, to, labelWidth, amountColumn, std::move(columns), pattern, width), std::move(before),
                  std::move(after));
}

// A one-amount row of Parts II, III and V: the label in 62, the amount in columns 70 to 82.
RowLayout one(double from, double to, QStringList before = {}, QStringList after = {}) {
    return rows(from, to, 62, 0, {1}, 13, QStringLiteral("#,##0"), std::move(before), std::move(after));
}

QStringList heading(const QString& title) { return {title, QString(), QStringLiteral("CMS"), QStringLiteral(" #")}; }

const PrintLayout& layout() {
    // Built on the first print and kept until the program ends, so it must hold nothing that
    // depends on the provider or the report being printed.
    static const PrintLayout l = [] {
        const QString whole = QStringLiteral("#,##0"), three = QStringLiteral("#,##0.000");
        PrintLayout p;
        p.fileBase = QStringLiteral("A84");
        p.worksheetName = QStringLiteral("A-8-4");
        p.title = {QStringLiteral("Reasonable Cost Determination for"), QStringLiteral("Respiratory Therapy Services"),
                   QStringLiteral("Furnished by Outside Suppliers"), QString(),
                   QStringLiteral("Complete this worksheet for services provided prior to April 10, 1998"), QString()};

        const std::vector<int> eight{1, 2, 3, 4, 5, 6, 7, 8};
        // The group titles are sized to the amount columns, each 12 wide: 11 dashes, 13 characters
        // of title and 12 dashes make 36, or three columns. The column numbers step by 12 too,
        // from 50 to 134, so a new width means moving the positions in this heading.
        const QStringList staffHeading = {
            QString(),
            PrintAt(41, dashes(11) + " Supervisors " + dashes(12) + " " + dashes(11) + " Therapists " + dashes(12)),
            TabLine().at(68, "Nonregis.").at(104, "Nonregis.").text(),
            TabLine()
                .at(6, "DESCRIPTION")
                .at(43, "Registered")
                .at(56, "Certified")
                .at(69, "Noncert.")
                .at(79, "Registered")
                .at(92, "Certified")
                .at(105, "Noncert.")
                .at(120, "Aides")
                .at(129, "Trainees")
                .text(),
            TabLine().at(50, "1").at(62, "2").at(74, "3").at(86, "4").at(98, "5").at(110, "6").at(122, "7").at(134, "8").text()};
        PartLayout p1;
        p1.table = kP1;
        p1.heading = heading(QStringLiteral("PART I - GENERAL INFORMATION"));
        p1.headingOnEveryPage = true;
        p1.rows = {rows(2, 2, 60, 70, {1}, 13, whole, {},
                        {PrintAt(6, "NUMBER OF UNDUPLICATED DAYS ON WHICH THE FOLLOWING CATEGORY,"),
                         PrintAt(6, "AS APPROPRIATE, HAS THE HIGHEST AHSEA 0N THE PROVIDER SITE:")}),
                   rows(1, 5, 60, 70, {1}, 13, whole),
                   rows(6, 6, 60, 70, {1}, 13, three),
                   rows(7, 7, 33, 0, eight, 12, whole, staffHeading),
                   rows(0, 1e9, 33, 0, eight, 12, three)};

        // Both lengths end in column 82 under the last digit of the amount: 13 from column 70 and
        // 12 from column 71.
        const QString rule13 = PrintAt(70, dashes(13)), double13 = PrintAt(70, dashes(13, '='));
        const QString rule12 = PrintAt(71, dashes(12)), double12 = PrintAt(71, dashes(12, '='));
        PartLayout p2;
        p2.table = kP2;
        p2.heading = heading(QStringLiteral("PART II - SALARY EQUIVALENCY COMPUTATION"));
        p2.rows = {one(16, 16, {rule13}),
                   one(19, 19, {rule13},
                       {double13, PrintAt(6, "IF THE SUM ...."),
                        PrintAt(6, "If the sum of columns 1-6, line 7, is greater than line 2,"),
                        PrintAt(6, "make no entries on lines 20 and 21 and enter on line 22"),
                        PrintAt(6, "the amount from line 19.  Otherwise complete lines 20-22.")}),
                   one(22, 22, {rule13}, {double13}),
                   one(0, 1e9)};

        PartLayout p3;
        p3.table = kP3;
        p3.heading = heading(QStringLiteral("PART III - STANDARD TRAVEL ALLOWANCE AND STANDARD TRAVEL EXPENSE COMPUTATION"));
        p3.blankLinesAfter = 0;
        p3.rows = {one(25, 25, {}, {rule12}), one(27, 27, {}, {rule12}), one(28, 28, {}, {double12}), one(0, 1e9)};

        const std::vector<int> six{1, 2, 3, 4, 5, 6};
        PartLayout p4;
        p4.table = kP4;
        p4.newPage = true;
        p4.heading = {QStringLiteral("PART IV - OVERTIME COMPUTATION"),
                      PrintAt(60, dashes(10) + " Therapists " + dashes(10)),
                      PrintAt(90, "Nonregis."),
                      TabLine()
                          .at(63, "Registered")
                          .at(77, "Certified")
                          .at(91, "Noncert.")
                          .at(107, "Aides")
                          .at(117, "Trainees")
                          .at(133, "Total")
                          .text(),
                      TabLine().at(69, "1").at(82, "2").at(95, "3").at(108, "4").at(121, "5").at(134, "6").text(),
                      QStringLiteral("CMS"),
                      QStringLiteral(" #")};
        // Six runs of 12 dashes joined by a space give one rule for each 13-wide column: 61 to 72,
        // 74 to 85 and so on.
        const QString sixRules = PrintAt(61, QStringList(6, dashes(12)).join(QLatin1Char(' ')));
        p4.rows = {rows(30, 30, 52, 0, six, 13, QStringLiteral("###0.000")),
                   rows(31, 31, 52, 0, six, 13, whole, {sixRules}),
                   rows(32, 32, 52, 0, six, 13, whole, {PrintAt(6, "CALCULATION OF LIMITATION")}),
                   rows(34, 34, 52, 0, six, 13, QStringLiteral("###0.000"), {PrintAt(6, "DETERMINATION OF OVERTIME ALLOWANCE")}),
                   rows(0, 1e9, 52, 0, six, 13, whole)};

        PartLayout p5;
        p5.table = kP5;
        p5.heading = heading(QStringLiteral("PART V - COMPUTATION OF RESPIRATORY THERAPY LIMITATION AND EXCESS COST "
                                            "ADJUSTMENT"));
        p5.blankLinesAfter = 0;
        p5.rows = {rows(43, 43, 62, 70, {1}, 13, whole, {}, {rule12}), rows(45, 45, 62, 70, {1}, 13, whole, {}, {rule12}),
                   rows(46, 46, 62, 70, {1}, 13, whole, {}, {double12}), rows(0, 1e9, 62, 70, {1}, 13, whole)};

        p.parts = {p1, p2, p3, p4, p5};
        return p;
    }();
    return l;
}

}  // namespace

void PRINT_A84(int fileNumber) { PrintA8(layout(), fileNumber); }

namespace {
// Initialising this constant does the registration, so no other code in the file has to call it.
const bool registered = [] {
    auto& c = WorksheetCatalogue::instance();
    const struct {
        const QString* item;
        PartTable (*table)();
        void (*make)();
        void (*calc)();
    } parts[] = {{&kP1, partA84p1, MAKE_A84p1, CALC_A84p1}, {&kP2, partA84p2, MAKE_A84p2, CALC_A84p2},
                 {&kP3, partA84p3, MAKE_A84p3, CALC_A84p3}, {&kP4, partA84p4, MAKE_A84p4, CALC_A84p4},
                 {&kP5, partA84p5, MAKE_A84p5, CALC_A84p5}};
    for (const auto& p : parts) {
        c.setMake(*p.item, p.make);
        // The function pointer is captured by value because the parts array is gone once this
        // initialiser returns, while the catalogue keeps the lambda.
        c.setFields(*p.item, [table = p.table] { return PartSchema(table()); });
        c.setCalc(*p.item, p.calc);
        // The five items share one print routine, so printing any part prints the whole worksheet.
        c.setPrint(*p.item, PRINT_A84, QStringLiteral("A84"));
    }
    return true;
}();
}  // namespace

}  // namespace brevane
