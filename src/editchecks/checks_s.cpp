// The checks of the S series and of the cost reporting period.

#include "core/rounding.h"
#include "core/working_state.h"
#include "editchecks/edit_check_run.h"

#include <QRegularExpression>

namespace brevane {

void CheckSp1Entries(EditCheckRun& run) {
    const WorkingState& s = ws();
    // A null date sorts before any valid one, so a report with no ending date is reported here
    // too.
    if (s.FiscalYearEnd < QDate(2005, 3, 31))
        run.nonFatal(QStringLiteral("1005S"), QStringLiteral("Worksheet S Part 1: the cost report ending date ") +
                                                  s.FiscalYearEnd.toString(QStringLiteral("MM/dd/yyyy")) +
                                                  QStringLiteral(" must be on or after 3/31/05."));
    // Two digits, a hyphen and four digits, exactly (a line break after them included: "$"
    // would let one pass).
    static const QRegularExpression providerNumber(QStringLiteral("\\A[0-9]{2}-[0-9]{4}\\z"));
    if (!providerNumber.match(s.ProviderNumber).hasMatch())
        run.nonFatal(QStringLiteral("1010S"), QStringLiteral("Worksheet S Part 1: the provider or component number on "
                                                             "line 2 does not contain 6 alphanumeric characters"));

    // Stands after the two tests above because they need no Sp1 table; moved to the top, it would
    // silence them when Sp1 is absent.
    if (!run.has(QStringLiteral("Sp1"))) return;
    const auto rows = run.d.query(QStringLiteral("SELECT LineNum, Col_1, Col_2, Col_3, Col_4, Col_5 FROM Sp1 "
                                                 "WHERE LineNum < 1.03 OR LineNum = 2 ORDER BY LineNum"));
    for (const auto& r : rows) {
        const auto line = exactLineKey(r[0].toDouble());
        if (!line) continue;
        const auto blank = [&r](int i) { return IsBlank(r[i]); };
        if (*line == 100 && blank(1)) {
            run.nonFatal(QStringLiteral("1020S"), QStringLiteral("Worksheet S Part 1: Line 1, Provider Name is required"));
        } else if (*line == 101 && blank(1) && blank(2)) {
            run.nonFatal(QStringLiteral("1020S"),
                         QStringLiteral("Worksheet S Part 1: Line 1.01, Address or PO Box is required"));
        } else if (*line == 102 && (blank(1) || blank(2) || blank(3))) {
            run.nonFatal(QStringLiteral("1020S"),
                         QStringLiteral("Worksheet S Part 1: Line 1.02, City, State and Zip are required"));
        } else if (*line == 200 && (blank(1) || blank(2) || blank(3) || blank(5))) {
            // Column 4 may stay blank; the other four are required.
            run.nonFatal(QStringLiteral("1025S"),
                         QStringLiteral("Worksheet S Part 1: Line 2, Provider number, type of control, type of "
                                        "provider, and certification date are required"));
        }
    }
}

void CheckSp4Negatives(EditCheckRun& run) {
    if (!run.has(QStringLiteral("Sp4"))) return;
    QStringList items;
    for (int c = 1; c <= 10; ++c) {
        // A column name cannot be bound as a query parameter, so it is put into the text, built
        // from the loop counter alone. Items therefore come out grouped by column, then by line.
        // An empty cell is NULL, which is never below 0 in SQL.
        const QString column = QStringLiteral("Col_%1").arg(c);
        for (const auto& r : run.d.query(
                 QStringLiteral("SELECT LineNum, %1 FROM Sp4 WHERE %1 < 0 ORDER BY LineNum").arg(column)))
            items << CellItem(r[0], c, r[1]);
    }
    if (!items.isEmpty())
        run.nonFatal(QStringLiteral("1030S"), QStringLiteral("Worksheet S Part 4: ") + items.join(QStringLiteral(", ")) +
                                                  QStringLiteral(" can not be less than zero"));
}

void CheckSp3AmountDue(EditCheckRun& run) {
    if (!run.has(QStringLiteral("Sp3"))) return;
    const auto row = run.d.queryOne(QStringLiteral("SELECT Title18 FROM Sp3 WHERE LineNum = 6"));
    // An amount not yet entered is not a zero: only a stored value that comes to 0 cents is
    // reported.
    if (!row || (*row)[0].isNull() || Cents((*row)[0]) != 0) return;
    run.potential(QStringLiteral("2005S"),
                  QStringLiteral("Worksheet Sp3: The amount due the provider or program should not equal zero."));
}

void CheckPeriodLength(EditCheckRun& run) {
    // The first day is not counted: 1 January to 31 December 2007 gives 364. An invalid date gives
    // 0 and an end before the start a negative number, both outside the range below and so
    // reported.
    const qint64 days = ws().FiscalYearStart.daysTo(ws().FiscalYearEnd);
    if (days >= 27 && days <= 459) return;
    run.potential(QStringLiteral("2020S"), QStringLiteral("The length of the cost reporting period (") +
                                               QString::number(days) +
                                               QStringLiteral(") should be greater than 27 days and less than 459 "
                                                              "days."));
}

void CheckSp1TypeOfControl(EditCheckRun& run) {
    if (!run.has(QStringLiteral("Sp1"))) return;
    const auto row = run.d.queryOne(QStringLiteral("SELECT Col_2 FROM Sp1 WHERE LineNum = 2"));
    if (!row || IsBlank((*row)[0])) return;
    // Text that is no number is no type of control either.
    const auto n = (*row)[0].asNumber();
    // With text, n is empty and the test fails, so it is reported like 0 or 13.
    if (n && *n > 0 && *n <= 12) return;
    run.potential(QStringLiteral("2045S"),
                  QStringLiteral("Worksheet Sp1: Line 2, Column 2 must have a value of 1 through 12."));
}

void CheckSp1Malpractice(EditCheckRun& run) {
    if (!run.has(QStringLiteral("Sp1"))) return;
    // One answered line settles it. Blank and zero both count as unanswered, and if neither row
    // exists the loop runs no pass and the finding is raised.
    for (const auto& r : run.d.query(QStringLiteral("SELECT LineNum, Col_1 FROM Sp1 WHERE LineNum IN (3.01, 3.03)")))
        if (!IsBlank(r[1]) && !IsZero(r[1])) return;
    run.potential(QStringLiteral("2050S"), QStringLiteral("Worksheet Sp1: A response is required for at least one of "
                                                          "the questions on lines 3.01 or 3.03."));
}

}  // namespace brevane
