// The checks of worksheets A-3, A-3-1 and A-8-2.

#include "editchecks/edit_check_run.h"
#include "core/rounding.h"

#include <cmath>

namespace brevane {

void CheckA3LineEntries(EditCheckRun& run) {
    if (!run.has(QStringLiteral("A3"))) return;
    const auto rows =
        run.d.query(QStringLiteral("SELECT LineNum, Description, Basis, Amount, CCNum FROM A3 ORDER BY LineNum"));
    for (const auto& r : rows) {
        const double lineNum = r[0].toDouble();
        const int whole = static_cast<int>(std::floor(lineNum));
        if (!((whole >= 1 && whole <= 4) || (whole >= 8 && whole <= 12) || whole == 18 || whole == 19)) continue;
        // A number without an exact key becomes -1, which lies outside the key ranges below.
        const long long line = exactLineKey(lineNum).value_or(-1);
        const bool description = !IsBlank(r[1]), basis = !IsBlank(r[2]), amount = !IsZero(r[3]), cc = !IsZero(r[4]);
        const bool preparerLine = line >= 1800 && line < 2000;
        const QString lineText = SignColumnNumber(r[0]);
        const QString allColumns =
            QStringLiteral("Worksheet A-3: if any of coumns 0, 1, 2 and 4 has an entry, then all columns 0, 1, 2, and 4 "
                           "must have entries in line ") +
            lineText;
        // Amount and cost center must be both present or both absent. The preparer's lines are
        // left to the stricter rule below, which covers this case too.
        if (amount != cc && !preparerLine)
            run.nonFatal(QStringLiteral("1040A"),
                         QStringLiteral("Worksheet A-3: the Amount or Cost Center Number field is not specified in line ") +
                             lineText);
        if (line == 200 || (line >= 800 && line <= 1200)) {
            if (!((basis && amount && cc) || (!basis && !amount && !cc))) run.nonFatal(QStringLiteral("1040A"), allColumns);
        } else if (preparerLine) {
            if (!((description && basis && amount && cc) || (!description && !basis && !amount && !cc)))
                run.nonFatal(QStringLiteral("1040A"), allColumns);
        }
    }
}

// The answer in Part A decides what Parts B and C may hold: Yes asks for entries, No forbids them.
// A part whose table is absent is not checked.
void CheckA31(EditCheckRun& run) {
    if (!run.has(QStringLiteral("A31pA"))) return;
    const auto answer = run.d.queryOne(QStringLiteral("SELECT Answer FROM A31pA ORDER BY rowid"));
    // Only the first letter counts, in either case. A missing row or a Null answer is taken as No.
    const bool yes = answer && !(*answer)[0].isNull() && (*answer)[0].toString().left(1).toUpper() == QLatin1String("Y");

    if (run.has(QStringLiteral("A31pB"))) {
        const auto totals = run.d.queryOne(QStringLiteral("SELECT Col_4, Col_5 FROM A31pB WHERE SeqNum = 999"));
        // Without a total row the amounts are 0, which is a finding under Yes and none under No.
        const long long amount = totals ? Cents((*totals)[0]) : 0, allowable = totals ? Cents((*totals)[1]) : 0;
        // The sum is taken before it is rounded to the cent, as any sum the checks compare.
        const long long sum = totals ? Cents((*totals)[0].toDouble() + (*totals)[1].toDouble()) : 0;
        if (!yes && (amount != 0 || allowable != 0))
            run.nonFatal(QStringLiteral("1045A"),
                         QStringLiteral("Worksheet A-3-1 Part B should not be completed when the answer to Part A is No"));
        if (yes && sum == 0)
            run.nonFatal(QStringLiteral("1045A"),
                         QStringLiteral("Worksheet A-3-1 Part B: the total of the Amount column and the Amount "
                                        "Allowable column must be greater than zero when the answer to Part A is Yes"));
    }

    if (!run.has(QStringLiteral("A31pC"))) return;
    const auto rows =
        run.d.query(QStringLiteral("SELECT SeqNum, Symbol, Col_3, Col_4, Col_5 FROM A31pC ORDER BY SeqNum, rowid"));
    // Under No an empty Part C is right, and the loop below then has nothing to report.
    if (yes && rows.empty())
        run.nonFatal(QStringLiteral("1045A"),
                     QStringLiteral("Worksheet A-3-1 Part C:  Must be completed when the answer to Part A is Yes"));
    for (const auto& r : rows) {
        if (!yes) {
            // A line counts as completed by text in Col_4 or a number in Col_3 or Col_5; the
            // symbol alone does not count. The small tolerance keeps floating-point residue from
            // passing for an entry.
            const bool completed = !r[3].toString().trimmed().isEmpty() || std::fabs(r[2].toDouble()) > 0.000001 ||
                                   std::fabs(r[4].toDouble()) > 0.000001;
            if (completed)
                run.nonFatal(QStringLiteral("1045A"), QStringLiteral("Worksheet A-3-1 Part C, Line ") + NumberText(r[0]) +
                                                          QStringLiteral(", should not be completed when the answer to "
                                                                         "Part A is No."));
        } else {
            // Compared by character code: an empty symbol and the lower-case letters are wrong.
            const QString symbol = r[1].toString().trimmed();
            if (r[1].isNull() || symbol < QLatin1String("A") || symbol > QLatin1String("G"))
                run.nonFatal(QStringLiteral("1045A"), QStringLiteral("Worksheet A-3-1 Part C: the Symbol column in line ") +
                                                          NumberText(r[0]) +
                                                          QStringLiteral(" does not contain a letter from 'A' to 'G'"));
        }
    }
}

// Compares the amounts of each line below 101 in whole cents, so that binary fractions cannot tip
// a comparison. With remuneration 100.00 and components 60.00 and 50.00, 11000 exceeds 10000 and
// the line is reported.
void CheckA82Columns(EditCheckRun& run) {
    if (!run.has(QStringLiteral("A82"))) return;
    const auto rows = run.d.query(QStringLiteral("SELECT LineNum, Remuneration, Prof_Comp, Prov_Comp, RCE_Amount, "
                                                 "Comp_Hours FROM A82 WHERE LineNum < 101 ORDER BY LineNum"));
    for (const auto& r : rows) {
        const long long remuneration = Cents(r[1]), compensation = Cents(r[2].toDouble() + r[3].toDouble());
        const long long provider = Cents(r[3]), rce = Cents(r[4]);
        // Hours are no amount: any hours above 0 count.
        const double hours = r[5].toDouble();
        // Either rule alone is enough, and a line that breaks both still gets one finding. The
        // second applies only when Prov_Comp is above zero: it then needs both an RCE amount and
        // hours.
        if (compensation > remuneration || (provider > 0 && (rce <= 0 || hours <= 0)))
            run.nonFatal(QStringLiteral("1050A"),
                         QStringLiteral("Worksheet A-8-2: column 3 must be equal to or greater than the sum of columns 4 "
                                        "and 5.  If column 5 is greater than zero, column 6 and column 7 must each be "
                                        "greaer than zero."));
    }
}

}  // namespace brevane
