#include "worksheets/a8/a8_kernels.h"

#include "core/helpers.h"
#include "core/ports.h"
#include "core/rounding.h"

#include <cmath>

namespace brevane::a8 {

using db::Cell;

// Any negative count of decimals, not just -1, leaves the value alone.
double rounded(double v, int decimals) { return decimals < 0 ? v : RoundHalfAway(v, decimals); }

namespace {

std::vector<QString> partOneOnly(const QString& partOne) { return {partOne}; }

}  // namespace

// ---------------------------------------------------------------- Part I

void CalcGeneralInfo(const GeneralInfoParams& p) {
    PartCalc c(p.item, {}, p.texts);
    if (!c.ok()) return;
    auto& own = c.own();
    // Clears the cells this part writes, and only those; the entered weeks and AHSEA amounts stay.
    std::vector<std::pair<int, Cell>> zeros;
    for (const auto& [to, from] : p.allowance) zeros.emplace_back(to, 0.0);
    own.set(p.hoursLine, {{1, 0.0}});
    own.set(p.allowanceLine, zeros);

    if (c.found(p.hoursLine) && c.found(p.weeksLine)) {
        // Ten weeks give 150 hours. Unknown weeks replace the 0 just written with Null.
        const Cell weeks = own.value(p.weeksLine, 1);
        own.set(p.hoursLine, {{1, weeks ? Cell(15 * *weeks) : Cell()}});
    }
    if (c.found(p.allowanceLine) && c.found(p.ahseaLine)) {
        std::vector<std::pair<int, Cell>> cells;
        for (const auto& [to, from] : p.allowance) {
            // An AHSEA of 61.25 gives 30.625, kept as it is with -1 decimals and stored as 30.63
            // with 2.
            const Cell a = own.value(p.ahseaLine, from);
            cells.emplace_back(to, a ? Cell(rounded(0.5 * *a, p.decimals)) : Cell());
        }
        own.set(p.allowanceLine, cells);
    }
    c.finish();
}

// ---------------------------------------------------------------- salary equivalency

void CalcSalaryEquivalency(const SalaryEquivalencyParams& p) {
    PartCalc c(p.item, partOneOnly(p.partOne), p.texts);
    if (!c.ok()) return;
    auto& own = c.own();
    auto& one = c.rows(p.partOne);
    // Lines that a branch below does not write keep this 0.
    own.fill({1}, 0.0);

    using Role = SalaryEquivalencyParams::Role;
    // A-8-3 works from what its table holds (the header says how).
    const bool asStored = p.form == Form::A83;

    double minimum = 0;
    // A lambda because the forms call it at different points, which changes when a missing minimum
    // line is named. Without that line the minimum stays 0.
    auto readMinimum = [&] {
        if (c.found(p.partOne, p.minimumLine)) minimum = one.number(p.minimumLine, 1);
    };
    if (!asStored) readMinimum();

    bool inputs = true;
    if (asStored) {
        inputs = c.found(p.partOne, p.hoursLine) && c.found(p.partOne, p.ahseaLine);
    } else {
        // The answers are not used; the calls are made so that missing lines are reported, while
        // the calculation goes on.
        c.found(p.partOne, p.hoursLine);
        c.found(p.partOne, p.ahseaLine);
    }

    // Only what is stored adds up: a missing allowance line adds nothing.
    double hours = 0, subtotal = 0, others = 0;
    for (const auto& k : p.categories)
        if (k.role == Role::Core) hours += one.number(p.hoursLine, k.column);
    // The allowances are written in line order (a line a category leaves out of the subtotal
    // still comes before it when it stands above it), so that missing lines are named in order.
    auto allowances = [&](bool beforeSubtotal) {
        if (!inputs) return;
        for (const auto& k : p.categories) {
            // For A-8-3 this is always true, so the first pass does all categories and the second
            // does none.
            const bool above = asStored || lineKey(k.line) < lineKey(p.subtotalLine);
            if (above != beforeSubtotal || !c.found(k.line)) continue;
            // The rounded amount is what is stored and what is added, so the subtotal agrees with
            // the lines shown.
            const double v = rounded(one.number(p.hoursLine, k.column) * one.number(p.ahseaLine, k.column), k.decimals);
            own.set(k.line, {{1, v}});
            if (k.role == Role::Core) subtotal += v;
            else if (k.role == Role::Other) others += v;
        }
    };
    allowances(true);
    // Has to stand between the two passes: the first completes the core categories above it, and
    // the second handles lines that come after it.
    const bool subtotalStored = c.found(p.subtotalLine);
    if (subtotalStored) own.set(p.subtotalLine, {{1, subtotal}});
    allowances(false);
    if (asStored && !subtotalStored) subtotal = 0;
    double total = subtotal + others;
    const bool totalStored = c.found(p.totalLine);
    if (totalStored) own.set(p.totalLine, {{1, total}});
    if (asStored && !totalStored) total = 0;

    if (asStored) readMinimum();

    // At exactly the minimum, say 780 hours against 780, A-8-3 and A-8-4 weight and A-8-5 does
    // not.
    const bool weighted = p.form == Form::A85 ? hours < minimum : hours <= minimum;
    if (!weighted) {
        if (!asStored) {
            if (c.found(p.rateLine)) own.set(p.rateLine, {{1, 0}});
            if (c.found(p.allowanceLine)) own.set(p.allowanceLine, {{1, 0}});
        }
        if (c.found(p.resultLine)) own.set(p.resultLine, {{1, total}});
    } else if (p.form == Form::A85 && std::abs(hours) <= 0.000001) {
        // The small tolerance treats hours that are zero but for floating-point residue as zero,
        // before they can be divided by.
        c.log(p.zeroHoursText, mb::Critical, p.zeroHoursTitle);
        for (double line : {p.rateLine, p.allowanceLine, p.resultLine})
            if (c.found(line)) own.set(line, {{1, 0}});
    } else {
        // With 500 core hours, a subtotal of 25000 and a minimum of 780, the rate is 50 and the
        // allowance 39000; other allowances of 1000 make the result 40000. In A-8-3 and A-8-4 zero
        // hours can reach this point, and the test then gives a rate of 0 instead of a division by
        // zero.
        double rate = hours != 0 ? rounded(subtotal / hours, p.rateDecimals) : 0;
        if (c.found(p.rateLine)) own.set(p.rateLine, {{1, rate}});
        else if (asStored) rate = 0;
        double allowance = rounded(minimum * rate, p.allowanceDecimals);
        if (c.found(p.allowanceLine)) own.set(p.allowanceLine, {{1, allowance}});
        else if (asStored) allowance = 0;
        if (c.found(p.resultLine)) own.set(p.resultLine, {{1, others + allowance}});
    }
    c.finish();
}

// ---------------------------------------------------------------- travel

void CalcTravel(const TravelParams& p) {
    PartCalc c(p.item, partOneOnly(p.partOne), p.texts);
    if (!c.ok()) return;
    auto& own = c.own();
    auto& one = c.rows(p.partOne);
    own.fill({1}, 0.0);

    // Days from all categories are gathered here for the travel expense; the allowances below use
    // each category's own days.
    double allDays = 0;
    for (const auto& a : p.allowances)
        if (c.found(p.partOne, a.daysLine)) allDays += one.number(a.daysLine, 1);
    const double rate = c.found(p.partOne, p.rateLine) ? one.number(p.rateLine, 1) : 0;
    // Asked once, before the loop, so a missing allowance line is not looked up again for each
    // category.
    const bool haveAllowance = c.found(p.partOne, p.allowanceLine);

    double subtotal = 0;
    for (const auto& a : p.allowances) {
        // 40 days at 30.25 give 1210. Each product is rounded before it is added.
        const double v =
            haveAllowance ? RoundHalfAway(one.number(a.daysLine, 1) * one.number(p.allowanceLine, a.allowanceColumn), 0) : 0;
        if (c.found(a.line)) {
            own.set(a.line, {{1, v}});
            subtotal += v;
        } else if (p.form != Form::A84) {
            subtotal += v;  // A-8-4 adds only the allowances stored
        }
    }
    if (c.found(p.subtotalLine)) own.set(p.subtotalLine, {{1, subtotal}});
    // Rounded once on the combined days, not per category.
    const double expense = RoundHalfAway(allDays * rate, 0);
    if (c.found(p.expenseLine)) own.set(p.expenseLine, {{1, expense}});
    if (c.found(p.totalLine)) own.set(p.totalLine, {{1, expense + subtotal}});
    c.finish();
}

// ---------------------------------------------------------------- overtime

void CalcOvertime(const OvertimeParams& p) {
    PartCalc c(p.item, partOneOnly(p.partOne), p.texts);
    if (!c.ok()) return;
    auto& own = c.own();
    auto& one = c.rows(p.partOne);
    const int n = p.categories, total = p.totalColumn;
    const double h0 = p.hoursLine;
    const double rateLine = h0 + 1, overtimeLine = h0 + 2, percentLine = h0 + 3, allocationLine = h0 + 4,
                 ahseaLine = h0 + 5, limitLine = h0 + 6, maximumLine = h0 + 7, includedLine = h0 + 8,
                 allowanceLine = h0 + 9;

    std::vector<int> categories;
    for (int k = 1; k <= n; ++k) categories.push_back(k);
    // The predicate picks the lines to leave alone, here the entered hours.
    own.fill(categories, 0.0, [&](double line) { return lineKey(line) == lineKey(h0); });
    // Here it spares every total not listed in clearedTotals. Offset 4 must stay off that list,
    // because the work year entered there is read below.
    own.fill({total}, 0.0, [&](double line) {
        for (int offset : p.clearedTotals)
            if (lineKey(line) == lineKey(h0 + offset)) return false;
        return true;
    });
    // Index 0 is unused, so that k serves both as category and as column number. An empty list
    // shows all categories, and numbers outside 1 to n are ignored.
    std::vector<bool> shown(n + 1, p.shownCategories.empty());
    for (int k : p.shownCategories)
        if (k >= 1 && k <= n) shown[k] = true;

    std::vector<double> ahsea(n + 1, 0.0), hours(n + 1, 0.0);
    if (c.found(p.partOne, p.ahseaLine))
        for (int k = 1; k <= n; ++k) ahsea[k] = one.number(p.ahseaLine, p.firstAhseaColumn + k - 1);
    double allHours = 0;
    if (c.found(h0)) {
        for (int k = 1; k <= n; ++k) allHours += hours[k] = own.number(h0, k);
        own.set(h0, {{total, allHours}});
    }

    // Leaving here also keeps zero hours out of the divisions by allHours below. At 2080 exactly,
    // overtime no longer applies.
    if (allHours == 0 || allHours >= 2080) {
        if (p.form != Form::A84) c.log(p.noticeText, mb::Information, p.noticeTitle, false);
        else own.set(allowanceLine, [&] {
            std::vector<std::pair<int, Cell>> z;
            for (int k = 1; k <= total; ++k) z.emplace_back(k, 0.0);
            return z;
        }());
        c.finish();
        return;
    }

    // In A-8-4 a missing line's values count as 0 from here on.
    const bool missingLineZeroes = p.form == Form::A84;
    // Writes a line's categories (and its total, when given), or empties the values of a
    // missing line where they count as 0.
    auto put = [&](double line, std::vector<double>& v, std::optional<double> lineTotal = {}) {
        // The vector comes in by reference: emptying it changes what the later steps calculate
        // with, so each put() must come before the next use of its values.
        if (c.found(line)) {
            std::vector<std::pair<int, Cell>> cells;
            for (int k = 1; k <= n; ++k) cells.emplace_back(k, v[k]);
            if (lineTotal) cells.emplace_back(total, *lineTotal);
            own.set(line, cells);
            return;
        }
        if (missingLineZeroes) std::fill(v.begin(), v.end(), 0.0);
    };
    std::vector<double> rate(n + 1), overtime(n + 1), share(n + 1), allocation(n + 1), basis(n + 1), limit(n + 1),
        maximum(n + 1), included(n + 1), allowance(n + 1);
    const bool percent = p.form != Form::A83;
    const double scale = percent ? 100 : 1;
    const int shareDecimals = percent ? 2 : 6;

    // One category runs through the steps below as an example: 100 of 400 hours at an AHSEA of 40
    // gives a rate of 60 and overtime of 6000.
    for (int k = 1; k <= n; ++k) rate[k] = RoundHalfAway(1.5 * ahsea[k], p.rateDecimals);
    put(rateLine, rate);
    double overtimeSum = 0;
    for (int k = 1; k <= n; ++k) overtimeSum += overtime[k] = RoundHalfAway(rate[k] * hours[k], 0);
    put(overtimeLine, overtime, p.form == Form::A85 ? std::optional<double>(overtimeSum) : std::nullopt);
    // 100 of 400 hours is 25 in percent, or 0.25 as the A-8-3 fraction.
    for (int k = 1; k <= n; ++k) share[k] = RoundHalfAway(hours[k] / allHours * scale, shareDecimals);
    if (p.form != Form::A85) {
        // Comes to exactly 100 or 1, whereas three rounded shares of 33.33 would add up to 99.99.
        put(percentLine, share, RoundHalfAway(allHours / allHours * scale, shareDecimals));
    } else {
        double fraction = 0;
        for (int k = 1; k <= n; ++k) fraction += share[k] / scale;
        if (std::abs(fraction - 1) > 0.001)
            c.log(p.shareCheckText.arg(QString::number(RoundHalfAway(fraction, 6), 'g', 15)), mb::Critical,
                  p.shareCheckTitle);
        put(percentLine, share, fraction);
    }
    // Only tests that the line is there; put() below asks found() for the same line.
    const double workYear = own.has(allocationLine) ? own.number(allocationLine, total) : 0;
    // Dividing by the scale turns a percentage back into a fraction: 25 percent of a 2080-hour
    // work year is 520 hours.
    for (int k = 1; k <= n; ++k) allocation[k] = RoundHalfAway(share[k] * workYear / scale, 2);
    put(allocationLine, allocation);
    // First holds what the line shows, with 0 for categories not shown; after the write it goes
    // back to the full AHSEA for the steps that follow.
    for (int k = 1; k <= n; ++k) basis[k] = shown[k] ? ahsea[k] : 0;
    put(ahseaLine, basis);
    // A line that could not be written counts as 0 only where missing lines do; the AHSEA
    // itself is what Part I holds.
    if (!missingLineZeroes || own.has(ahseaLine))
        for (int k = 1; k <= n; ++k) basis[k] = ahsea[k];
    for (int k = 1; k <= n; ++k) limit[k] = RoundHalfAway(basis[k] * allocation[k], 0);
    put(limitLine, limit);
    // The limit is 40 x 520 = 20800, so the overtime of 6000 stands as the maximum.
    for (int k = 1; k <= n; ++k) maximum[k] = overtime[k] < limit[k] ? overtime[k] : limit[k];
    put(maximumLine, maximum);
    for (int k = 1; k <= n; ++k) included[k] = RoundHalfAway(basis[k] * hours[k], 0);
    put(includedLine, included);
    double sum = 0;
    for (int k = 1; k <= n; ++k) {
        // 6000 less the 4000 already included (40 x 100) leaves 2000. A negative difference stays
        // negative in A-8-3 and A-8-4.
        allowance[k] = maximum[k] - included[k];
        if (p.form == Form::A85 && allowance[k] < 0) allowance[k] = 0;
        // Categories not shown still get their own allowance written but are left out of the
        // total.
        if (shown[k]) sum += allowance[k];
    }
    put(allowanceLine, allowance, sum);
    c.finish();
}

// ---------------------------------------------------------------- limitation

void CalcLimitation(const LimitationParams& p) {
    std::vector<QString> reads;
    for (const auto& s : p.sources) reads.push_back(s.table);
    PartCalc c(p.item, reads, p.texts);
    if (!c.ok()) return;
    auto& own = c.own();
    // The entered lines are spared, as they are inputs to the sum and the comparison below.
    own.fill({1}, 0.0, [&](double line) {
        for (double e : p.entryLines)
            if (lineKey(e) == lineKey(line)) return true;
        return false;
    });

    // A source whose line is missing gives 0, keeping the values in step with the sources by
    // index.
    std::vector<double> values;
    for (const auto& s : p.sources)
        values.push_back(c.found(s.table, s.line) ? c.rows(s.table).number(s.line, s.column) : 0);
    for (size_t i = 0; i < p.sources.size(); ++i)
        if (c.found(p.sources[i].into)) own.set(p.sources[i].into, {{1, values[i]}});

    double sum = 0;
    // Adds whatever the table holds in the range, entered lines included, so the source amounts
    // must already be written. The total line itself is outside the range.
    for (double line : own.lines())
        if (lineKey(line) >= lineKey(p.firstLine) && lineKey(line) < lineKey(p.totalLine)) sum += own.number(line, 1);
    // In A-8-4 a missing total or cost line leaves nothing to compare.
    const bool missingLineZeroes = p.form == Form::A84;
    if (c.found(p.totalLine)) own.set(p.totalLine, {{1, sum}});
    else if (missingLineZeroes) sum = 0;

    const double cost = own.number(p.costLine, 1);
    const bool noCost = missingLineZeroes && !own.has(p.costLine);
    // A cost of 50000 against a total of 42000 gives 8000; a cost at or below the total gives 0.
    if (c.found(p.excessLine)) own.set(p.excessLine, {{1, !noCost && cost > sum ? cost - sum : 0.0}});
    c.finish();
}

}  // namespace brevane::a8
