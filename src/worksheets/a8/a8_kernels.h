#pragma once

// The calculations the A-8 worksheets share. Each worksheet computes the same things (weeks
// and half the AHSEA, the salary equivalency, the travel allowance, the overtime, the
// limitation and its excess) with its own lines, columns and roundings; each kernel takes them
// from a parameter record, one per worksheet (and per therapy letter), with the worksheet's
// form for the few rules in which the worksheets differ. A rounding of -1 decimals means the
// value is kept as computed.

#include "core/rounding.h"
#include "worksheets/a8/a8_parts.h"

#include <QString>

#include <vector>

namespace brevane::a8 {

// The worksheets on this framework. Each kernel below says where one of them works its own way.
enum class Form { A83, A84, A85 };

// Part I: line 2 = 15 hours a week for the weeks of line 1; the standard travel allowance
// line = half of AHSEA columns. A Null operand gives a Null result.
struct GeneralInfoParams {
    QString item;                    // "A83p1"
    double weeksLine = 1;
    double hoursLine = 2;
    double ahseaLine = 10;
    double allowanceLine = 11;
    // (column written on the allowance line, AHSEA column it takes half of)
    std::vector<std::pair<int, int>> allowance;
    int decimals = -1;
    MissingTexts texts;
};
void CalcGeneralInfo(const GeneralInfoParams& p);

// Salary equivalency: an allowance per staff category (hours x AHSEA of Part I); the core
// categories' subtotal; the total with the others; and, when the core hours H do not pass
// the minimum hours M of Part I, the minimum at the core's weighted average rate plus the
// others' allowances as the result.
//
// How the forms differ:
// - A-8-3 works from what its table holds: when Part I lacks the hours or the AHSEA line no
//   allowance is worked out (they stay 0), and without the hours line the AHSEA line is not
//   looked for; a subtotal, total, rate or weighted allowance whose own line is missing
//   counts as 0 after it; and unweighted, the rate lines stay as cleared. It works out the
//   allowances below the subtotal line (the aides) before it writes the subtotal, and reads
//   the minimum after the totals.
// - A-8-4 and A-8-5 read the minimum first and count every amount as computed.
// - A-8-3 and A-8-4 weight when H is at or below M. A-8-5 weights only when H is below M, and
//   weighting with no core hours is a data-entry error, logged (critical, counted) with
//   zeroHoursText, that leaves the rate, weighted allowance and result lines at 0.
struct SalaryEquivalencyParams {
    Form form = Form::A84;
    QString item;                    // "A83p2"
    QString partOne;                 // "A83p1"
    double minimumLine = 2;
    double hoursLine = 0;
    double ahseaLine = 0;
    // What a category's allowance counts in.
    enum class Role {
        Core,   // the subtotal, the hours H and the weighted rate
        Other,  // the total, beside the core categories
        Shown,  // nothing: it is worked out and shown
    };
    struct Category {
        double line;       // where its allowance goes
        int column;        // its column in Part I's hours and AHSEA lines
        int decimals;      // rounding of its allowance
        Role role;
    };
    std::vector<Category> categories;  // in line order
    double subtotalLine = 0, totalLine = 0, rateLine = 0, allowanceLine = 0, resultLine = 0;
    int rateDecimals = -1;
    int allowanceDecimals = -1;
    QString zeroHoursText, zeroHoursTitle;  // A-8-5
    MissingTexts texts;
};
void CalcSalaryEquivalency(const SalaryEquivalencyParams& p);

// Provider-site travel: per category, the days on site x the standard travel allowance of
// Part I (whole dollars), their subtotal, the travel expense (all days x the expense rate,
// whole dollars) and the total. A-8-4's subtotal adds only the allowances stored (a missing
// line adds nothing); A-8-3's adds every allowance computed.
struct TravelParams {
    Form form = Form::A84;
    QString item;
    QString partOne;
    struct Allowance {
        double line;        // where it goes
        double daysLine;    // Part I line holding the days (Col_1)
        int allowanceColumn;  // its column on Part I's allowance line
    };
    std::vector<Allowance> allowances;
    double rateLine = 0;        // Part I: the standard travel expense rate (Col_1)
    double allowanceLine = 0;   // Part I: the standard travel allowance line
    double subtotalLine = 0, expenseLine = 0, totalLine = 0;
    MissingTexts texts;
};
void CalcTravel(const TravelParams& p);

// Overtime. Ten lines from the hours line on: hours (entered, with their total), rate,
// total overtime, percentage of the hours, allocation of the work year (entered in the total
// column), AHSEA, limitation, maximum, portion already included, allowance (with its total).
// Applies only when the total hours are above 0 and below 2,080 (a constant: not the work
// year entered).
//
// How the forms differ:
// - A-8-3 shows the percentages as fractions (6 decimals); A-8-4 and A-8-5 in percent (2).
// - Where overtime does not apply, A-8-3 and A-8-5 log noticeText as a notice (not counted);
//   A-8-4 sets the allowance line to 0 and says nothing.
// - In A-8-4 a line missing from the table gives 0 for its values in the lines after it; in
//   the others they are computed and used all the same.
// - A-8-5 carries the sum of the categories in the total column of the total overtime line;
//   its percentage line's total is the sum of the shares over the scale, a sum more than
//   0.001 away from 1 logged (critical, counted) with shareCheckText, %1 standing for the
//   sum (the others' total is all hours over all hours); and an allowance below 0 becomes 0.
struct OvertimeParams {
    Form form = Form::A84;
    QString item;
    QString partOne;
    double ahseaLine = 0;          // Part I line of the AHSEA
    int firstAhseaColumn = 0;      // Part I column of category 1's AHSEA
    int categories = 0;            // Col_1 .. Col_n
    int totalColumn = 0;
    double hoursLine = 0;          // the following nine lines are numbered on from it
    int rateDecimals = 0;
    // Lines (counted from the hours line, 0 = the hours line) whose total column the
    // calculation clears first.
    std::vector<int> clearedTotals{0, 3, 9};
    QString shareCheckText, shareCheckTitle;  // A-8-5
    // The categories (from 1) whose AHSEA the AHSEA line shows and whose allowances make the
    // allowance total; empty: every category. The limitation and the portion included use
    // every category's AHSEA whatever the line shows.
    std::vector<int> shownCategories;
    QString noticeText, noticeTitle;  // A-8-3 and A-8-5
    MissingTexts texts;
};
void CalcOvertime(const OvertimeParams& p);

// Limitation and excess: the results of the other parts, the entered equipment, supplies and
// cost; the total allowance (the amounts of the lines from the first to the one before the
// total, as the table holds them) and the excess of the cost over it (never below 0). In
// A-8-4 a missing total line makes the total 0 for the excess, and a missing cost line leaves
// no excess whatever the total; in A-8-3 the sum stands and a missing cost counts as 0.
struct LimitationParams {
    Form form = Form::A84;
    QString item;
    struct Source {
        QString table;
        double line;
        int column;
        double into;
    };
    std::vector<Source> sources;
    std::vector<double> entryLines;
    double firstLine = 0, totalLine = 0, costLine = 0, excessLine = 0;
    MissingTexts texts;
};
void CalcLimitation(const LimitationParams& p);

// RoundHalfAway, or the value itself for -1 decimals.
double rounded(double v, int decimals);

}  // namespace brevane::a8
