// The checks of worksheets C, D and G.

#include "editchecks/edit_check_run.h"
#include "core/rounding.h"
#include "worksheets/settlement/worksheet_c.h"

namespace brevane {

// Compares amounts stored on worksheets C, D, G and Sp4 with one another and hands each
// disagreement to the run as a finding, either nonfatal or potential. The checks share no state
// but the run: each reads its rows afresh, changes none of them and stays silent when a worksheet
// it needs is absent. Sums and totals are compared through Cents, so binary fractions do not count
// as differences. Missing amounts mostly end a check without a finding, since nothing can be
// judged from them; the charges in CheckGRevenue are the exception and count as zero.
void CheckCColumns(EditCheckRun& run) {
    if (!run.has(QStringLiteral("C"))) return;
    // The CMHC rows and their TOTAL row 39; a row without a total is not judged.
    const auto rows = run.d.query(QStringLiteral("SELECT CCNum, Total_1, Title18_1, Other_1, Total_2, Title18_2, Other_2 "
                                                 "FROM C WHERE CCNum >= 29 AND CCNum < 40 ORDER BY CCNum"));
    for (int part = 1; part <= 2; ++part) {
        // Index of the part's total in the row: part 1 reads r[1] against r[2] + r[3], part 2
        // reads r[4] against r[5] + r[6]. Reordering the SELECT breaks this.
        const int first = part == 1 ? 1 : 4;
        QStringList items;
        for (const auto& r : rows) {
            if (r[first].isNull()) continue;
            if (Cents(r[first]) != Cents(r[first + 1].toDouble() + r[first + 2].toDouble()))
                items << QStringLiteral("Line: ") + NumberText(r[0]);
        }
        if (items.isEmpty()) continue;
        // The arg call binds to the last literal alone, so the joined line numbers are never
        // searched for markers. For part 2 the text names columns 3.02, 4.02 and 1.02.
        run.nonFatal(QStringLiteral("1000C"), QStringLiteral("Worksheet C: ") + items.join(QStringLiteral(", ")) +
                                                  QStringLiteral(" the sum of columns 3.0%1 and 4.0%1 must equal column "
                                                                 "1.0%1 of the corresponding line")
                                                      .arg(part));
    }
}

void CheckCComponentsFiled(EditCheckRun& run) {
    if (!run.has(QStringLiteral("C"))) return;
    // The calculation carries a CMHC component's cost on its whole line, which the ECR file
    // reports; what the preparer typed on a component's own row has no line in the file, while
    // the filed TOTAL line 39 counts it.
    QStringList fields{QStringLiteral("CCNum")};
    // CEntriesOf gets the row in this order: CCNum at index 0, then the fields as CEnteredCells
    // lists them.
    for (const auto& c : CEnteredCells()) fields << QLatin1String(c.field);
    const auto rows = run.d.query(QStringLiteral("SELECT %1 FROM C WHERE CCNum > 29 AND CCNum < 39 ORDER BY CCNum")
                                      .arg(fields.join(QStringLiteral(", "))));
    for (const auto& r : rows) {
        const double n = r[0].toDouble();
        if (!exactLineKey(n) || !CarriedOnItsLine(n)) continue;
        const QStringList entries = CEntriesOf(r);
        if (entries.isEmpty()) continue;
        const QString component = NumberText(r[0]), line = QString::number(lineKey(n) / 100);
        run.nonFatal(QString(), QStringLiteral("Worksheet C: line %1 is a component of line %2, and the ECR file has no "
                                               "line for a component, so what is typed on it would not be filed while "
                                               "the TOTAL line 39 counts it: %3.  Type these amounts on line %2 "
                                               "instead, adding them to its own, or delete cost center %1 in the Cost "
                                               "Centers Worksheet, merging it into cost center %2; then calculate "
                                               "again.")
                                    .arg(component, line, entries.join(QStringLiteral(", "))));
    }
}

// Visits are read first: without a count above zero there is nothing to hold worksheet D to, and D
// is not even looked for.
void CheckDAgainstSp4(EditCheckRun& run) {
    if (!run.has(QStringLiteral("Sp4"))) return;
    const auto visits = run.d.queryOne(QStringLiteral("SELECT Col_1 FROM Sp4 WHERE LineNum = 28"));
    if (!visits || (*visits)[0].isNull() || (*visits)[0].toDouble() <= 0) return;
    if (!run.has(QStringLiteral("D"))) return;
    const auto costs = run.d.queryOne(QStringLiteral("SELECT Col_1, Col_101 FROM D WHERE LineNum = 12"));
    // A column left empty leaves the sum unknown: nothing is said.
    if (!costs || (*costs)[0].isNull() || (*costs)[1].isNull()) return;
    // The two columns are judged by their sum, so 500 and -500 give 0 and are reported, as is a
    // negative sum.
    if (Cents((*costs)[0].toDouble() + (*costs)[1].toDouble()) > 0) return;
    run.nonFatal(QStringLiteral("1000D"),
                 QStringLiteral("Worksheet D: If CMHC visits (Worksheet S, Part IV, Line 27) are greater than zero, then "
                                "Medicare CMHC costs (sum of columns 1 and subscripts, line 12) must be greater than "
                                "zero"));
}

void CheckGNetIncome(EditCheckRun& run) {
    if (!run.has(QStringLiteral("G"))) return;
    const auto row = run.d.queryOne(QStringLiteral("SELECT Col_1 FROM G WHERE LineNum = 32"));
    if (!row || Cents((*row)[0]) != 0) return;
    run.potential(QStringLiteral("2005G"), QStringLiteral("Worksheet G: Net income or loss, line 32 should not equal zero."));
}

void CheckGRevenue(EditCheckRun& run) {
    if (!run.has(QStringLiteral("C")) || !run.has(QStringLiteral("G"))) return;
    const auto charges = run.d.queryOne(QStringLiteral("SELECT Total_2 FROM C WHERE CCNum = 39"));
    const auto revenue = run.d.queryOne(QStringLiteral("SELECT Col_1 FROM G WHERE LineNum = 1"));
    if (!revenue || (*revenue)[0].isNull()) return;
    // Absent charges stand as 0, so they pass against any revenue of zero or more; a revenue of
    // -10 would still be reported, with 0 printed as the charges.
    const db::Value chargesValue = charges && !(*charges)[0].isNull() ? (*charges)[0] : db::Value(0);
    if (Cents(chargesValue) <= Cents((*revenue)[0])) return;
    run.potential(QStringLiteral("2050G"),
                  QStringLiteral("Worksheet G: Total patient revenue (line 1, column 2 (") + NumberText((*revenue)[0]) +
                      QStringLiteral(")) should be equal to or greater than Medicare Part B CMHC charges (Worksheet C, "
                                     "column 1, sum of lines 29.02 through 38.02 (") +
                      NumberText(chargesValue) + QStringLiteral("))."));
}

}  // namespace brevane
