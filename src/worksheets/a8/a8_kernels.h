#pragma once

// The calculations the A-8 worksheets share. Each worksheet computes the same things (weeks
// and half the AHSEA, the salary equivalency, the travel allowance, the overtime, the
// limitation and its excess) with its own lines, columns, roundings and small rules; each
// kernel takes them from a parameter record, one per worksheet (and per therapy letter).
// A rounding of -1 decimals means the value is kept as computed.

#include "core/rounding.h"
#include "worksheets/a8/a8_parts.h"

#include <QString>

#include <vector>

namespace brevane::a8 {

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
struct SalaryEquivalencyParams {
    QString item;                    // "A83p2"
    QString partOne;                 // "A83p1"
    double minimumLine = 2;
    double hoursLine = 0;
    double ahseaLine = 0;
    struct Category {
        double line;       // where its allowance goes
        int column;        // its column in Part I's hours and AHSEA lines
        int decimals;      // rounding of its allowance
        bool core;         // in the subtotal, the hours H and the weighted rate
        bool inTotal = true;  // a category that is not core adds to the total (else it is only shown)
    };
    std::vector<Category> categories;  // in line order
    double subtotalLine = 0, totalLine = 0, rateLine = 0, allowanceLine = 0, resultLine = 0;
    int rateDecimals = -1;
    int allowanceDecimals = -1;
    bool strictlyBelow = false;       // weighted only when H < M (else H <= M)
    bool minimumReadFirst = false;    // Part I's minimum line is read before the hours
    // The others' allowances are worked out before the subtotal line is written.
    bool subtotalAfterOthers = false;
    // A missing hours line skips the AHSEA line and every allowance (they stay 0).
    bool chainedInputs = false;
    // The subtotal, total, rate and weighted allowance count as 0 later on when their own
    // line is missing (they are what the table holds), and the unweighted branch leaves the
    // rate lines as cleared instead of writing 0 to them.
    bool storedTotals = false;
    // Set: weighting with no core hours is a data-entry error, logged (critical, counted) with
    // this text and title, and the rate, weighted allowance and result lines hold 0; unset,
    // the rate is 0.
    QString zeroHoursText, zeroHoursTitle;
    MissingTexts texts;
};
void CalcSalaryEquivalency(const SalaryEquivalencyParams& p);

// Provider-site travel: per category, the days on site x the standard travel allowance of
// Part I (whole dollars), their subtotal, the travel expense (all days x the expense rate,
// whole dollars) and the total.
struct TravelParams {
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
    // The subtotal adds only the allowances stored (a missing line adds nothing); else it
    // adds every allowance computed.
    bool subtotalOfStored = false;
    MissingTexts texts;
};
void CalcTravel(const TravelParams& p);

// Overtime. Ten lines from the hours line on: hours (entered, with their total), rate,
// total overtime, percentage of the hours, allocation of the work year (entered in the total
// column), AHSEA, limitation, maximum, portion already included, allowance (with its total).
// Applies only when the total hours are above 0 and below 2,080 (a constant: not the work
// year entered).
struct OvertimeParams {
    QString item;
    QString partOne;
    double ahseaLine = 0;          // Part I line of the AHSEA
    int firstAhseaColumn = 0;      // Part I column of category 1's AHSEA
    int categories = 0;            // Col_1 .. Col_n
    int totalColumn = 0;
    double hoursLine = 0;          // the following nine lines are numbered on from it
    int rateDecimals = 0;
    bool percent = false;          // percentages in percent (2 decimals) or as a fraction (6)
    bool clampAllowance = false;   // an allowance below 0 becomes 0
    // A line missing from the table gives 0 for its values in the lines after it; else they
    // are computed and used all the same.
    bool missingLineZeroes = false;
    // Lines (counted from the hours line, 0 = the hours line) whose total column the
    // calculation clears first.
    std::vector<int> clearedTotals{0, 3, 9};
    // The total overtime line carries the sum of the categories in its total column.
    bool overtimeTotal = false;
    // Set: the percentage line's total is the sum of the shares over the scale (1 when they
    // add up), and a sum more than 0.001 away from 1 is logged (critical, counted) with this
    // text, %1 standing for the sum; unset, the total is all hours over all hours.
    QString shareCheckText, shareCheckTitle;
    // The categories (from 1) whose AHSEA the AHSEA line shows and whose allowances make the
    // allowance total; empty: every category. The limitation and the portion included use
    // every category's AHSEA whatever the line shows.
    std::vector<int> shownCategories;
    // Not applicable: logged as a notice (not counted) when the text is set; else the
    // allowance line is set to 0 silently.
    QString noticeText, noticeTitle;
    MissingTexts texts;
};
void CalcOvertime(const OvertimeParams& p);

// Limitation and excess: the results of the other parts, the entered equipment, supplies and
// cost; the total allowance (the amounts of the lines from the first to the one before the
// total, as the table holds them) and the excess of the cost over it (never below 0).
struct LimitationParams {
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
    // A missing total line makes the total 0 for the excess (else the sum stands).
    bool totalZeroWhenMissing = false;
    // A missing cost line leaves no excess, whatever the total (else it counts as 0).
    bool noExcessWithoutCost = false;
    MissingTexts texts;
};
void CalcLimitation(const LimitationParams& p);

// RoundHalfAway, or the value itself for -1 decimals.
double rounded(double v, int decimals);

}  // namespace brevane::a8
