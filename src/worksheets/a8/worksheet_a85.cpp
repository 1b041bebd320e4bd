#include "worksheets/a8/worksheet_a85.h"

#include "core/catalogue.h"
#include "core/ports.h"
#include "core/print/print_engine.h"
#include "core/registry.h"
#include "core/rounding.h"
#include "worksheets/a8/a8_kernels.h"
#include "worksheets/a8/a8_print.h"

#include <algorithm>
#include <map>
#include <optional>

namespace brevane {

using namespace a8;

namespace {

// Both the check in itemOf and the registration loop read this string. The loop runs during static
// initialisation, so the constant must stay above it in the file.
const QString kLetters = QStringLiteral("OPRS");

// "A85p4O"; the letter is checked, since it names the tables.
QString itemOf(int part, const QString& letter) {
    // The length test is needed because contains looks for a substring: "PR" is found in "OPRS",
    // and so is an empty string. The match is case-sensitive, so "o" is refused.
    if (letter.size() != 1 || !kLetters.contains(letter))
        throw db::DbError(QStringLiteral("'%1' is not a therapy letter of worksheet A-8-5 (O, P, R or S).").arg(letter));
    return QStringLiteral("A85p%1%2").arg(part).arg(letter);
}

// Parts I, II and V name a missing line as "LineNum=2." ; the others as "LineNum = 24".
MissingTexts tight() {
    // The texts are only set here and passed on; CalcGeneralInfo, CalcSalaryEquivalency and
    // CalcOvertime receive them through their parameters.
    MissingTexts t;
    t.equals = QStringLiteral("=");
    t.fullStop = true;
    return t;
}

// The SNF-based home health agencies are the components 37.01 to 37.99 of cost-center line
// 37: each gives a sub-line with its own two decimals under every line listed, at the
// offset from 37 given, labelled as given (the cost center's name is not kept).
std::function<void(db::Database&, const QString&)> snfSubLines(std::vector<std::pair<double, QString>> lines) {
    // The returned function reads CostCenters when it runs, not when the part is described, so the
    // sub-lines reflect the components present at that moment. A component added later has none
    // until the lines are inserted again. The list is moved into the lambda, as it must outlive
    // this call.
    return [lines = std::move(lines)](db::Database& d, const QString& table) {
        const QString sql = QStringLiteral("INSERT INTO %1 (LineNum, LineLabel) SELECT LineNum + ?, ? FROM CostCenters "
                                           "WHERE LineNum > 37 AND LineNum < 38 ORDER BY LineNum")
                                .arg(db::quoteIdent(table));
        // One statement for each listed line, and each inserts a row for every component found.
        for (const auto& [offset, label] : lines) d.exec(sql, {offset, label});
    };
}

const QString kSnf = QStringLiteral("SNF-based H.H.A.");

// "CALC_A85p4O: No A85p1O record found with Int(LineNum) = 5": a search that is not one line.
void noRecord(PartCalc& c, const QString& item, const QString& other, const QString& condition) {
    // An empty name for the other table means that the search was in the item's own table, and the
    // name is then left out of the message.
    c.log(QStringLiteral("CALC_") + item + QStringLiteral(": No ") + (other.isEmpty() ? QString() : other + QLatin1Char(' ')) +
          QStringLiteral("record found with ") + condition);
}

// Writes column 1 of an own line, or logs it as missing.
void put(PartCalc& c, double line, double amount) {
    if (c.found(line)) c.own().set(line, {{1, amount}});
}

// The preparer's choice is kept in the label text itself, so rewriting the label of a line from 33
// to 35 or 44 to 46 can switch its amount on or off at the next calculation.
bool marked(const PartRows& rows, double line) { return rows.label(line).startsWith(QLatin1Char('*')); }

// Whole dollars, with halves going away from zero: 907.50 becomes 908 and -907.50 becomes -908.
double r0(double v) { return RoundHalfAway(v, 0); }

}  // namespace

// An unknown letter gives an empty word where itemOf would throw, so this is no check of the
// letter.
QString A85TherapyWord(const QString& letter) {
    if (letter == QLatin1String("O")) return QStringLiteral("Occupational");
    if (letter == QLatin1String("P")) return QStringLiteral("Physical");
    if (letter == QLatin1String("R")) return QStringLiteral("Respiratory");
    if (letter == QLatin1String("S")) return QStringLiteral("Speech");
    return {};
}

// ---------------------------------------------------------------- tables

namespace {

// Each part's table as it is made: its fields, default lines and fills.
PartTable partA85p1x(const QString& letter) {
    // The letter is checked before anything else is put together, so a wrong one throws here and
    // no table is described.
    const QString item = itemOf(1, letter);
    return {item,
            db::FieldType::Currency,
            5,
            {{1, "Total number of weeks worked"},
             {2, "Line 1 multiplied by 15 hours per week"},
             {3, "# unduplicated days supervisor or therapist on provider site"},
             {4, "# days therapy assistant on site but not supervisor or therapist"},
             {5, "# offsite HHA visits - supervisors or therapists"},
             {6, "# offsite HHA visits - therapy assistant visits with no supervisor or therapist"},
             {7, "Standard travel expense rate"},
             {8, "Optional travel expense rate per mile"},
             {9, "Total hours worked"},
             {10, "A H S E A"},
             {11, "Standard travel allowance"},
             {12, "Number of travel hours - provider on site"},
             {12.01, "Number of travel hours - provider off site"},
             {13, "Number of miles driven - provider on site"},
             {13.01, "Number of miles driven - provider off site"}},
            {{{1}, {}}, {{2, 3}, {9, 10, 11, 12, 12.01, 13, 13.01}}, {{4, 5}, {9, 10}}},
            snfSubLines({{-32, kSnf}, {-31, kSnf}})};
}

PartTable partA85p2x(const QString& letter) {
    const QString item = itemOf(2, letter);
    return SingleAmountPart(item, {{14, "Supervisors"},
                                   {15, "Therapists"},
                                   {16, "Assistants"},
                                   {17, "Subtotal Allowance Amount"},
                                   {18, "Aides"},
                                   {19, "Trainees"},
                                   {20, "Total Allowance Amount"},
                                   {21, "Weighted average rate excluding aides"},
                                   {22, "Weighted allowance excluding aides"},
                                   {23, "Total Salary Equivalency"}});
}

PartTable partA85p3x(const QString& letter) {
    const QString item = itemOf(3, letter);
    return SingleAmountPart(item, {{24, "Supervisor and Therapists"},
                                   {25, "Assistants"},
                                   {26, "Subtotal"},
                                   {27, "Standard Travel Expenses"},
                                   {28, "Total Standard Travel Allowance and Standard Travel Expense ..."},
                                   {29, "Supervisor and Therapists"},
                                   {30, "Assistants"},
                                   {31, "Subtotal"},
                                   {32, "Optional Travel Expense"},
                                   {33, "Standard Travel Allowance and Standard Travel Expense"},
                                   {34, "Optional Travel Allowance and Standard Travel Expense"},
                                   {35, "Optional Travel Allowance and Optional Travel Expense"}});
}

PartTable partA85p4x(const QString& letter) {
    const QString item = itemOf(4, letter);
    const QString snf = QStringLiteral("SNF-based HHA - ");
    return {item,
            db::FieldType::Currency,
            1,
            {{36, "Therapists"},
             {37, "Assistants"},
             {38, "Subtotal"},
             {39, "Standard Travel Expenses"},
             {40, "Therapists"},
             {41, "Assistants"},
             {42, "Subtotal"},
             {43, "Optional Travel Expenses"},
             {44, "Standard Travel Allowance and Standard Travel Expense"},
             {45, "Optional Travel Allowance and Standard Travel Expense"},
             {46, "Optional Travel Allowance and Optional Travel Expense"}},
            {{{1}, {}}},
            // The sub-lines of line 44 are made marked: their amounts are carried until
            // the preparer chooses a line.
            snfSubLines({{-1, snf + QStringLiteral("Therapists")},
                         {1, snf + QStringLiteral("Subtotal")},
                         {2, snf + QStringLiteral("Std. Travel Exp.")},
                         {7, QStringLiteral("*SNF-based HHA - STA and STE")},
                         {8, snf + QStringLiteral("OTA and STE")},
                         {0, snf + QStringLiteral("Assistants")}})};
}

PartTable partA85p5x(const QString& letter) {
    const QString item = itemOf(5, letter);
    return {item,
            db::FieldType::Integer,
            5,
            {{47, "Overtime hours worked during reporting period"},
             {48, "Overtime rate"},
             {49, "Total overtime"},
             {50, "Percentage of overtime hours by category"},
             {51, "Allocation of provider's standard workyear for one FTE"},
             {52, "Adjusted hourly salary equivalency amount"},
             {53, "Overtime cost limitation"},
             {54, "Maximum overtime cost"},
             {55, "Portion of overtime already included in hourly computation at AHSEA"},
             {56, "Overtime allowance"}},
            {{{1, 2, 3, 4}, {}},
             {{5}, {47, 56}},
             {{5}, {50}, Value(100.0)},
             {{5}, {51}, Value(2080)}},
            {}};
}

PartTable partA85p6x(const QString& letter) {
    const QString item = itemOf(6, letter);
    return {item,
            db::FieldType::Currency,
            1,
            {{57, "Salary equivalency amount"},
             {58, "Travel allowance and expense - provider site"},
             {59, "Travel allowance and expense - HHA services"},
             {60, "Overtime allowance"},
             {61, "Equipment cost"},
             {62, "Supplies"},
             {63, "Total allowance"},
             {64, "Total cost of outside supplier services"},
             {65, "Excess over limitation"}},
            {{{1}, {}}},
            snfSubLines({{22, kSnf}})};
}

}  // namespace

// The part function runs before MakePartTable, so a wrong letter throws before any table is
// touched.
void MAKE_A85p1x(const QString& letter) { MakePartTable(partA85p1x(letter)); }
void MAKE_A85p2x(const QString& letter) { MakePartTable(partA85p2x(letter)); }
void MAKE_A85p3x(const QString& letter) { MakePartTable(partA85p3x(letter)); }
void MAKE_A85p4x(const QString& letter) { MakePartTable(partA85p4x(letter)); }
void MAKE_A85p5x(const QString& letter) { MakePartTable(partA85p5x(letter)); }
void MAKE_A85p6x(const QString& letter) { MakePartTable(partA85p6x(letter)); }

// ---------------------------------------------------------------- calculations

void CALC_A85p1x(const QString& letter) {
    // The lines of the AHSEA and the allowance are not set here, unlike in A-8-4, so the defaults
    // of GeneralInfoParams decide them; a change of those defaults reaches this worksheet.
    GeneralInfoParams p;
    p.item = itemOf(1, letter);
    // Supervisors travel at the therapists' rate: column 1 of line 10 is not used.
    p.allowance = {{1, 2}, {2, 2}, {3, 3}};
    // The allowance is kept to cents, and Parts III and IV then multiply it by days or visits.
    // With 33.25 in column 2, 120 days come to 3,990.
    p.decimals = 2;
    p.texts = tight();
    CalcGeneralInfo(p);
}

void CALC_A85p2x(const QString& letter) {
    SalaryEquivalencyParams p;
    p.form = Form::A85;
    p.item = itemOf(2, letter);
    p.partOne = itemOf(1, letter);
    p.hoursLine = 9;
    p.ahseaLine = 10;
    // Respiratory therapy leaves the assistants out and counts the trainees with the aides;
    // the other therapies leave the trainees out. Both are still worked out and shown.
    using enum SalaryEquivalencyParams::Role;
    if (letter == QLatin1String("R"))
        p.categories = {{14, 1, 0, Core}, {15, 2, 0, Core}, {16, 3, 0, Shown}, {18, 4, 0, Other}, {19, 5, 0, Other}};
    else
        p.categories = {{14, 1, 0, Core}, {15, 2, 0, Core}, {16, 3, 0, Core}, {18, 4, 0, Other}, {19, 5, 0, Shown}};
    p.subtotalLine = 17;
    p.totalLine = 20;
    p.rateLine = 21;
    p.allowanceLine = 22;
    p.resultLine = 23;
    p.rateDecimals = 2;
    p.allowanceDecimals = 2;
    // Weeks worked with no hours to weigh them: the preparer is told, for every letter.
    p.zeroHoursText = QStringLiteral("The number of hours in Worksheet %1, row 9, columns 1, 2 and 3 sum up to zero "
                                     "hours.  Please enter hours in either column 1, 2 or 3 or set the number of weeks "
                                     "worked on row 1 to zero.")
                          .arg(p.partOne);
    // The title names the table with a plain x for the letter, while the text above has the actual
    // item name put in.
    p.zeroHoursTitle = QStringLiteral("Table A85p1x Data Entry Error");
    p.texts = tight();
    CalcSalaryEquivalency(p);
}

// Works out the provider-site travel from Part I. Each product is rounded to whole dollars before
// it is added, so the printed lines add up to the printed subtotals. If the tables cannot be
// opened for the calculation, it returns without writing.
void CALC_A85p3x(const QString& letter) {
    const QString item = itemOf(3, letter), partOne = itemOf(1, letter);
    PartCalc c(item, {partOne});
    if (!c.ok()) return;
    const auto& one = c.rows(partOne);
    for (double line : {3, 4, 7, 8, 10, 11, 12, 13}) c.found(partOne, line);
    const bool r = letter == QLatin1String("R");
    auto in = [&](double line, int column = 1) { return one.number(line, column); };

    const double l24 = r0(in(3) * in(11, 2));
    // Respiratory therapy counts no assistants. For the others, 45 days at 21.13 are 950.85,
    // written as 951.
    const double l25 = r ? 0 : r0(in(4) * in(11, 3));
    const double l26 = l24 + l25;
    // The days are added before the product is rounded: 120 and 45 days at 5.50 give 907.50,
    // written as 908. Rounding 660 and 247.50 apart could differ in other cases, so keep the
    // single product.
    const double l27 = r ? r0(in(3) * in(7)) : r0((in(3) + in(4)) * in(7));
    const double l28 = l26 + l27;
    // The supervisors' hours in column 1 are paid at the therapists' rate in column 2, in line
    // with the allowances of Part I.
    const double l29 = r0((in(12, 1) + in(12, 2)) * in(10, 2));
    const double l30 = r0(in(12, 3) * in(10, 3));
    const double l31 = r ? l29 : l29 + l30;
    const double l32 = r0((in(13, 1) + in(13, 2) + (r ? 0 : in(13, 3))) * in(8));
    for (const auto& [line, amount] : std::vector<std::pair<double, double>>{
             {24, l24}, {25, l25}, {26, l26}, {27, l27}, {28, l28}, {29, l29}, {30, l30}, {31, l31}, {32, l32}})
        put(c, line, amount);
    // Only the chosen combination (its label begins with "*") carries its amount.
    put(c, 33, marked(c.own(), 33) ? l28 : 0);
    put(c, 34, marked(c.own(), 34) ? l27 + l31 : 0);
    put(c, 35, marked(c.own(), 35) ? l32 + l31 : 0);
    c.finish();
}

// Works out travel outside the provider site from Part I. Standard travel is worked out row by
// row, for the whole line and for each agency's sub-line; optional travel is worked out once. The
// groups build on each other, so their order matters.
void CALC_A85p4x(const QString& letter) {
    const QString item = itemOf(4, letter), partOne = itemOf(1, letter);
    PartCalc c(item, {partOne});
    if (!c.ok()) return;
    auto& own = c.own();
    const auto& one = c.rows(partOne);
    // Column 1 is cleared first, so that a line which is not written below does not keep an amount
    // from an earlier run.
    own.fill({1}, 0.0);
    const bool r = letter.toUpper() == QLatin1String("R");
    if (r)
        c.log(QStringLiteral("CALC_%1: Invalid Therapy [Respiratory] For %1.").arg(item), 0, {}, false);

    // A group is a line with its SNF-based sub-lines, as many as the cost centers gave.
    auto partOneGroup = [&](int whole) {
        std::vector<double> v;
        for (double line : one.group(whole)) v.push_back(one.number(line, 1));
        if (v.empty()) noRecord(c, item, partOne, QStringLiteral("Int(LineNum) = %1").arg(whole));
        return v;
    };
    const std::vector<double> v5 = partOneGroup(5), v6 = partOneGroup(6);
    // As in Part III, these calls are made for the log of missing lines, and their results are not
    // used.
    for (double line : {7.0, 8.0, 10.0, 11.0, 12.01, 13.01}) c.found(partOne, line);
    auto in = [&](double line, int column = 1) { return one.number(line, column); };
    // A position past the end counts as 0, so a group with fewer rows than another can still be
    // added to it.
    auto at = [](const std::vector<double>& v, size_t k) { return k < v.size() ? v[k] : 0.0; };

    // Ten rows are the whole line and nine sub-lines; an eleventh is a tenth agency. The test is
    // repeated on this part's own groups as they are worked out.
    bool many = v5.size() > 10 || v6.size() > 10;
    // Works out each row of a group from its index and writes it (marked rows only where asked).
    auto group = [&](int whole, const std::function<double(size_t)>& amount, bool onlyMarked = false) {
        // The amounts are returned as well as written, in the order of the rows, so that a later
        // group can use them by position.
        std::vector<double> out;
        const std::vector<double> lines = own.group(whole);
        if (lines.empty()) noRecord(c, item, QString(), QStringLiteral("Int(LineNum) = %1").arg(whole));
        many = many || lines.size() > 10;
        for (size_t k = 0; k < lines.size(); ++k) {
            // For an unmarked row the amount function is not called at all, and the row gets 0.
            const double v = !onlyMarked || marked(own, lines[k]) ? amount(k) : 0;
            own.set(lines[k], {{1, v}});
            out.push_back(v);
        }
        return out;
    };
    // Visits times allowance, rounded for each row: 12 therapist visits at 33.25 give 399.
    const auto g36 = group(36, [&](size_t k) { return r0(at(v5, k) * in(11, 2)); });
    const auto g37 = group(37, [&](size_t k) { return r0(at(v6, k) * in(11, 3)); });
    const auto g38 = group(38, [&](size_t k) { return at(g37, k) + at(g36, k); });
    const auto g39 = group(39, [&](size_t k) { return r0((at(v6, k) + at(v5, k)) * in(7)); });
    // Respiratory therapy has no optional travel.
    const double l40 = r ? 0 : r0((in(12.01, 1) + in(12.01, 2)) * in(10, 2));
    // The assistants' offsite hours are paid at their own rate in column 3, while supervisors and
    // therapists share the rate in column 2.
    const double l41 = r ? 0 : r0(in(12.01, 3) * in(10, 3));
    const double l42 = l40 + l41;
    const double l43 = r ? 0 : r0((in(13.01, 1) + in(13.01, 2) + in(13.01, 3)) * in(8));
    put(c, 40, l40);
    put(c, 41, l41);
    put(c, 42, l42);
    put(c, 43, l43);
    group(44, [&](size_t k) { return at(g39, k) + at(g38, k); }, true);
    group(45, [&](size_t k) { return l42 + at(g39, k); }, true);
    // The optional method has neither visits nor sub-lines behind it, so this is a single line and
    // not a group.
    put(c, 46, marked(own, 46) ? l43 + l42 : 0);

    if (many)
        c.log(QStringLiteral("CALC_%1: Cost-center line 37 has more than nine SNF-based H.H.A. components; the form has "
                             "room for nine, and every one of them was calculated.")
                  .arg(item),
              mb::Exclamation, QStringLiteral("Warning: Worksheet %1").arg(item), false);
    int wholeMarked = 0;
    for (double line : {44, 45, 46}) wholeMarked += own.has(line) && marked(own, line) ? 1 : 0;
    if (wholeMarked > 1)
        c.log(QStringLiteral("CALC_%1: More than one of lines 44, 45 and 46 is chosen; Part VI adds the amounts of all "
                             "of them.")
                  .arg(item),
              mb::Exclamation, QStringLiteral("Warning: Worksheet %1").arg(item), false);
    c.finish();
}

void CALC_A85p5x(const QString& letter) {
    OvertimeParams p;
    p.form = Form::A85;
    p.item = itemOf(5, letter);
    p.partOne = itemOf(1, letter);
    p.ahseaLine = 10;
    p.firstAhseaColumn = 2;
    p.categories = 4;
    p.totalColumn = 5;
    p.hoursLine = 47;
    p.rateDecimals = 2;
    // The totals of lines 49 and 50 are cleared too, so that none from an earlier run stands
    // beside a notice.
    p.clearedTotals = {0, 2, 3, 9};
    // The %1 is left open on purpose: the sum is known only once the shares have been worked out.
    // In the notice text below, the item name is put in at once.
    p.shareCheckText = QStringLiteral("You have some invalid data.  The amounts on line 50 [columns 1 through 4] must "
                                      "sum to 1.00.  Presently, the sum of those values is %1.  Select OK to continue.");
    p.shareCheckTitle = QStringLiteral("Error: Line 50's columns 1 through 4 Do Not Sum To 100.00");
    // Respiratory therapy counts the trainees in place of the assistants.
    p.shownCategories = letter == QLatin1String("R") ? std::vector<int>{1, 3, 4} : std::vector<int>{1, 2, 3};
    p.noticeText = QStringLiteral("Per Federal Regulations, because the amount in column five on line 47 is either "
                                  "greater than or equal to 2,080 -- or equal to zero -- the remainder of Worksheet %1 "
                                  "is not applicable.")
                       .arg(p.item);
    p.noticeTitle = QStringLiteral("Notice: Special Condition Encountered");
    p.texts = tight();
    CalcOvertime(p);
}

void CALC_A85p6x(const QString& letter) {
    const QString item = itemOf(6, letter), p2 = itemOf(2, letter), p3 = itemOf(3, letter), p4 = itemOf(4, letter),
                  p5 = itemOf(5, letter);
    PartCalc c(item, {p2, p3, p4, p5});
    if (!c.ok()) return;
    auto& own = c.own();
    // Entry lines left empty count as 0.
    own.fill({1}, 0.0, [&](double line) { return own.value(line, 1).has_value(); });

    // A missing source line is logged and counts as 0, so the remaining lines are still worked
    // out.
    const double salary = c.found(p2, 23) ? c.rows(p2).number(23, 1) : 0;
    std::optional<double> travel;
    for (double line : c.rows(p3).lines())
        if (lineKey(line) >= 3300 && lineKey(line) <= 3500)
            travel = std::max(travel.value_or(c.rows(p3).number(line, 1)), c.rows(p3).number(line, 1));
    if (!travel) noRecord(c, item, p3, QStringLiteral("LineNum Between 33 And 35."));
    // Column 5 is the total over the staff categories in Part V.
    const double overtime = c.found(p5, 56) ? c.rows(p5).number(56, 5) : 0;
    put(c, 57, salary);
    put(c, 58, travel.value_or(0));

    if (own.has(59)) {
        // Each SNF-based agency's sub-line takes that agency's Part IV rows (44.nn, 45.nn);
        // line 59 takes the whole lines and any agency without a sub-line here, so that the
        // total counts every amount once.
        std::map<long long, double> into{{lineKey(59), 0.0}};
        // Each sub-line starts at 0, so an agency without any Part IV amount is still written, as
        // 0, and loses what an earlier run left there.
        for (double line : own.group(59)) into[lineKey(line)] = 0;
        bool any = false;
        const auto& four = c.rows(p4);
        for (int whole : {44, 45, 46})
            for (double line : four.group(whole)) {
                any = true;
                const long long target = lineKey(59) + lineKey(line) % 100;
                (into.count(target) ? into[target] : into[lineKey(59)]) += four.number(line, 1);
            }
        if (!any) noRecord(c, item, p4, QStringLiteral("LineNum Between 44 And 46."));
        for (const auto& [key, amount] : into) own.set(lineOfKey(key), {{1, amount}});
    } else {
        noRecord(c, item, QString(), QStringLiteral("Int(LineNum) = 59"));
    }
    put(c, 60, overtime);

    double total = 0;
    for (double line : own.lines())
        if (lineKey(line) >= lineKey(57) && lineKey(line) <= lineKey(62)) total += own.number(line, 1);
    put(c, 63, total);
    const double cost = own.number(64, 1);
    // The excess does not go below 0: a cost of 50,000 against a total of 42,000 gives 8,000, and
    // a cost of 40,000 gives 0.
    put(c, 65, cost > total ? cost - total : 0.0);
    c.finish();
}

// ---------------------------------------------------------------- print

namespace {

QString rule(int length, QChar c) { return PrintAt(93, QString(length, c)); }
// Under the five amounts of Part V.
QString fiveRules(QChar c) {
    // Each pass adds a space and 12 characters, 13 in all, to match the amount columns; starting
    // from column 54, the rules stand in 55 to 66, 68 to 79 and so on.
    QString s;
    for (int i = 0; i < 5; ++i) s += QLatin1Char(' ') + QString(12, c);
    return PrintAt(54, s);
}

RowLayout rows(double from, double to, int labelWidth, int amountColumn, const QString& pattern,
               std::vector<int> columns = {1}) {
    return Rows(from, to, labelWidth, amountColumn, std::move(columns), pattern);
}
// Leaving out the second number, or giving 0, means the single line named first. The catch-all
// passes 1e9, so its starting 0 is taken as it stands.
RowLayout amount(double from, double to = 0) { return rows(from, to == 0 ? from : to, 79, 90, QStringLiteral("#,##0")); }
RowLayout after(RowLayout r, QStringList lines) { return Around(std::move(r), {}, std::move(lines)); }

const QString kWhole = QStringLiteral("#,##0"), kCents = QStringLiteral("#,##0.00");

// Builds the whole layout for one letter; apart from the table names and the therapy word, the
// four letters print alike.
PrintLayout layoutFor(const QString& letter) {
    const QString word = A85TherapyWord(letter);
    PrintLayout p;
    p.fileBase = QStringLiteral("A85px") + letter;
    p.worksheetName = QStringLiteral("A-85 Part I ") + word + QStringLiteral(" Therapy");
    p.title = {QStringLiteral("Reasonable Cost Determination"), QStringLiteral("for Therapy Services Furnished by Outside"),
               QStringLiteral("Suppliers on or after April 10, 1998"), QString()};
    const char* numerals[] = {"I", "II", "III", "IV", "V", "VI"};
    // Fills in what the six parts have in common. Parts number from 1 and the numerals from 0,
    // hence n - 1. The columns line is the fourth heading line, which Part V picks up again by its
    // index.
    auto part = [&](int n, const QString& title, const QString& columnsLine, std::vector<RowLayout> r) {
        PartLayout x;
        x.table = itemOf(n, letter);
        x.pageName = QStringLiteral("A-85 Part %1 ").arg(QLatin1String(numerals[n - 1])) + word + QStringLiteral(" Therapy");
        x.heading = {title, QString(), QStringLiteral("CMS"), columnsLine};
        x.rows = std::move(r);
        return x;
    };
    const QString description = TabLine().at(3, "#").at(8, "DESCRIPTION").at(100, "AMOUNT").text();
    const QString staff = TabLine().at(56, "Supervisors").at(70, "Therapists").at(83, "Assistants").at(101, "Aides")
                              .at(111, "Trainees").text();
    const QString numbers = TabLine().at(64, "1").at(77, "2").at(90, "3").at(103, "4").at(116, "5").text();
    const std::vector<int> five{1, 2, 3, 4, 5};

    PartLayout p1 = part(1, QStringLiteral("PART I - GENERAL INFORMATION"), description,
                         {rows(1, 6.99, 79, 90, kWhole), rows(7, 7, 79, 93, kCents),
                          after(rows(8, 8, 79, 93, kCents), {QString(), staff, numbers, QString()}),
                          rows(9, 11.99, 46, 54, kCents, five), rows(12, 13.99, 43, 51, kWhole, five)});
    p1.headingOnEveryPage = true;

    PartLayout p2 = part(
        2, QStringLiteral("PART II - SALARY EQUIVALENCY COMPUTATION"), description,
        {after(amount(16), {rule(13, '-')}), after(amount(19), {rule(13, '-')}),
         after(amount(20),
               {rule(13, '='), QString(),
                PrintAt(6, "If the sum of columns 1 and 2 for respiratory therapy or columns 1-3 for physical therapy, "
                      "speech pathology or"),
                PrintAt(6, "occupational therapy, line 9, is greater than line 2, make no entries on lines 21 and 22 and "
                      "enter on line 23"),
                PrintAt(6, "the amount from line 20.  Otherwise complete lines 21-23."), QString()}),
         rows(21, 21, 79, 93, kCents), after(amount(22), {rule(13, '-')}), after(amount(23), {rule(13, '=')}),
         amount(0, 1e9)});
    p2.blankLinesAfter = 1;

    const QString optional = PrintAt(6, "OPTIONAL TRAVEL ALLOWANCE AND OPTIONAL TRAVEL EXPENSE");
    PartLayout p3 = part(3,
                         QStringLiteral("PART III - STANDARD AND OPTIONAL TRAVEL EXPENSE COMPUTATION - PROVIDER SITE"),
                         TabLine().at(3, "#").at(6, "STANDARD TRAVEL ALLOWANCE").at(97, "AMOUNT").text(),
                         {after(amount(25), {rule(10, '-')}), after(amount(27), {rule(10, '-')}),
                          after(amount(28), {rule(10, '='), optional}), after(amount(30), {rule(10, '-')}),
                          after(amount(31), {QString()}), amount(0, 1e9)});
    p3.headingCounts = 8;
    p3.blankLinesAfter = 0;

    PartLayout p4 = part(4,
                         QStringLiteral("PART IV - STANDARD AND OPTIONAL TRAVEL ALLOWANCE AND TRAVEL EXPENSE "
                                        "COMPUTATION - SERVICES OUTSIDE PROVIDER SITE"),
                         TabLine().at(3, "#").at(6, "STANDARD TRAVEL EXPENSE").at(97, "AMOUNT").text(),
                         {after(amount(37), {rule(10, '-')}), after(amount(39), {optional}),
                          after(amount(41), {rule(10, '-')}),
                          after(amount(43), {PrintAt(6, "TOTAL TRAVEL ALLOWANCE AND TRAVEL EXPENSE -- OFFSITE SERVICES:"),
                                             PrintAt(6, "COMPLETE ONE OF THE FOLLOWING THREE LINES 44, 45 OR 46 AS "
                                                   "APPROPRIATE")}),
                          amount(0, 1e9)});
    p4.headingCounts = 8;
    p4.newPage = true;

    PartLayout p5 = part(5, QStringLiteral("PART V - OVERTIME COMPUTATION"),
                         TabLine().at(3, "#").at(64, "1").at(77, "2").at(90, "3").at(103, "4").at(116, "5").text(),
                         {after(rows(48, 48, 46, 54, kCents, five), {fiveRules('-')}),
                          after(rows(49, 49, 43, 51, kWhole, five), {QString()}),
                          after(rows(50, 50, 46, 54, QStringLiteral("0.000000"), five), {QString()}),
                          rows(51, 52, 46, 54, kCents, five), after(rows(55, 55, 43, 51, kWhole, five), {fiveRules('-')}),
                          after(rows(56, 56, 43, 51, kWhole, five), {fiveRules('=')}),
                          rows(0, 1e9, 43, 51, kWhole, five)});
    // Replaces the common heading to make room for the staff names above the column numbers. The
    // new list is built from the old title and columns line before it is assigned, so reading
    // p5.heading here is in order.
    p5.heading = {p5.heading[0], QString(),
                  TabLine().add("CMS").at(57, "Therapists").at(70, "Assistants").at(88, "Aides").at(98, "Trainees")
                      .at(114, "Total").text(),
                  p5.heading[3], QString()};
    p5.headingCounts = 8;

    PartLayout p6 = part(6, QStringLiteral("PART VI - COMPUTATION OF THERAPY LIMITATION AND EXCESS COST ADJUSTMENT"),
                         TabLine().at(3, "#").at(97, "AMOUNT").text(),
                         {after(amount(62), {rule(10, '-')}), after(amount(64), {rule(10, '-')}),
                          after(amount(65), {rule(10, '=')}), amount(0, 1e9)});
    p6.blankLinesAfter = 0;

    p.parts = {p1, p2, p3, p4, p5, p6};
    return p;
}

}  // namespace

void PRINT_A85px(const QString& letter, int fileNumber) {
    // Called only for its check: a wrong letter throws here, before a layout is built for it or
    // kept in the map.
    itemOf(1, letter);
    // Layouts are kept by letter, so each is built at its first print and used again afterwards.
    // They must not hold anything that changes from one report to the next.
    static std::map<QString, PrintLayout> layouts;
    auto it = layouts.find(letter);
    if (it == layouts.end()) it = layouts.emplace(letter, layoutFor(letter)).first;
    PrintA8(it->second, fileNumber);
}

namespace {
const bool registered = [] {
    auto& c = WorksheetCatalogue::instance();
    using Routine = void (*)(const QString&);
    const struct {
        PartTable (*table)(const QString&);
        Routine make;
        Routine calc;
    } parts[] = {{partA85p1x, MAKE_A85p1x, CALC_A85p1x}, {partA85p2x, MAKE_A85p2x, CALC_A85p2x},
                 {partA85p3x, MAKE_A85p3x, CALC_A85p3x}, {partA85p4x, MAKE_A85p4x, CALC_A85p4x},
                 {partA85p5x, MAKE_A85p5x, CALC_A85p5x}, {partA85p6x, MAKE_A85p6x, CALC_A85p6x}};
    for (const QChar l : kLetters) {
        const QString letter(l);
        for (int n = 1; n <= 6; ++n) {
            const QString item = itemOf(n, letter);
            const auto [table, make, calc] = parts[n - 1];
            // The catalogue calls these without a letter, so each lambda keeps its own copy of the
            // letter and of the function pointer; both are locals of the loop and gone after the
            // pass.
            c.setMake(item, [make, letter] { make(letter); });
            c.setFields(item, [table, letter] { return PartSchema(table(letter)); });
            c.setCalc(item, [calc, letter] { calc(letter); });
            // The six parts of a letter share one routine and one print name, so printing any of
            // them prints the whole worksheet for that therapy.
            c.setPrint(item, [letter](int f) { PRINT_A85px(letter, f); }, QStringLiteral("A85px") + letter);
        }
    }
    return true;
}();
}  // namespace

}  // namespace brevane
