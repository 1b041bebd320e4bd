/*
 * Prints table Sp4 as landscape pages with ten value columns. PRINT_Sp4 hands printSp4Pages to
 * RunPrint; that routine writes the page header and column headings, then the rows in line order,
 * adding captions, rules and a blank line at certain line numbers. A running count of printed
 * lines decides where a new page starts, so whatever the row loop prints must also be counted.
 */
#include "core/line_key.h"
#include "core/print/print_engine.h"
#include "core/print/print_target.h"
#include "core/registry.h"
#include "core/working_state.h"
#include "worksheets/s/worksheet_s_part4.h"

#include <QStringList>

namespace brevane {

namespace {

// Value column n starts at 37 + (n - 1) * 10, ten being width plus gap: column 4 at 67, column 10
// at 127. The heading texts in printHeading are spaced by hand to the same step, so a change here
// needs one there.
constexpr int kFirstValueColumn = 37;
constexpr int kValueWidth = 6;
constexpr int kGap = 4;
// Must equal the number of PrintLine calls in printHeading, or pages break at the wrong row.
constexpr int kHeadingLines = 7;

void printHeading(int f, const QString& lastLineLabel) {
    PrintLine(f, TabLine()
                     .at(20, QStringLiteral("PART IV - Outpatient Rehabilitation Provider Cost Report Statistical Data"))
                     .text());
    PrintLine(f);
    PrintLine(f, TabLine().at(1, QStringLiteral("      REIMBURSABLE COST CENTERS")).text());
    PrintLine(f, TabLine()
                     .at(35, QStringLiteral("--------- Visits -----------  -------- Patients ---------- "
                                            "------------ FTE on Payroll -----------"))
                     .text());
    PrintLine(f, TabLine()
                     .at(35, QStringLiteral("Medicare     Other                                             Staff      "
                                            "Phy-    Social"))
                     .text());
    PrintLine(f, TabLine()
                     .at(1, QStringLiteral("CMS"))
                     .at(35, QStringLiteral("Patients  Patients     Total  Medicare     Other     Total Therapists  "
                                            "sicians   Workers    Others"))
                     .text());
    PrintLine(f, TabLine()
                     .at(1, lastLineLabel)
                     .at(35, QStringLiteral("      1         2         3         4         5         6         7   "
                                            "      8         9        10"))
                     .text());
}

// A rule under the value columns; the patient columns 4 to 6, which line 28 does not
// total, stay blank.
QString rule(QChar c) {
    // A blank part keeps its full six characters, so the rule of column 7 still starts at 97,
    // above or below its figures.
    QStringList parts;
    for (int col = 1; col <= 10; ++col)
        parts << QString(kValueWidth, (col >= 4 && col <= 6) ? QChar(QLatin1Char(' ')) : c);
    return TabLine().at(kFirstValueColumn, parts.join(QString(kGap, QLatin1Char(' ')))).text();
}

// S Part IV's pages, into the print file f.
void printSp4Pages(int f) {
    const QString worksheet = QStringLiteral("S");
    const QString providerLabel = QStringLiteral("Provider");

    int lines = 0;
    int pageLength = 0;
    QString suffix;
    PrintPageHeaderSp4(f, lines, worksheet, suffix, pageLength, providerLabel);
    suffix = QStringLiteral(", continued");
    printHeading(f, QStringLiteral(" #   CORF"));
    lines += kHeadingLines;

    const auto rows = ws().db().query(QStringLiteral("SELECT * FROM Sp4 ORDER BY LineNum"));
    if (rows.empty()) {
        PrintLine(f);
        PrintLine(f, TabLine().at(10, QStringLiteral("Worksheet has no records.")).text());
    }
    size_t i = 0;
    if (!rows.empty() && rows[0]["LineNum"].toDouble() == 0) i = 1;
    for (; i < rows.size(); ++i) {
        const auto& row = rows[i];
        const long long n = lineKey(row["LineNum"]);
        if (n == 1400) {
            PrintLine(f, TabLine().at(6, QStringLiteral("CMHC")).text());
            ++lines;
        } else if (n == 2400) {
            PrintLine(f, TabLine().at(6, QStringLiteral("OTHER PROVIDERS")).text());
            ++lines;
        } else if (n == 2800) {
            PrintLine(f, rule(QLatin1Char('-')));
            ++lines;
        } else if (n == 2900) {
            PrintLine(f);
            ++lines;
        }

        TabLine line;
        line.at(1, FormatLineNumber(row["LineNum"], 6)).at(8, LeftAlignText(row["Description"], 28));
        for (int col = 1; col <= 10; ++col) {
            const db::Value v = row[QStringLiteral("Col_%1").arg(col)];
            // Counts print as they stand, FTEs with two decimals; a figure too wide for its
            // field fills it with "*" rather than losing its leading digits.
            const QString text = FormatPrintNumber(v, col <= 6 ? QString() : QStringLiteral("0.00"));
            line.at(kFirstValueColumn + (col - 1) * (kValueWidth + kGap), RightAlignText(text, kValueWidth));
        }
        PrintLine(f, line.text());
        if (n == 2800) {
            PrintLine(f, rule(QLatin1Char('=')));
            ++lines;
        }
        ++lines;

        // Tested only after a whole row, so a caption or rule stays on the page of its line, and
        // only when another row follows, so no page holds headings alone.
        if (i + 1 < rows.size() && lines > pageLength + 2) {
            PrintPageHeaderSp4(f, lines, worksheet, suffix, pageLength, providerLabel);
            printHeading(f, QStringLiteral(" #"));
            lines += kHeadingLines;
        }
    }
}

}  // namespace

void PRINT_Sp4(int fileNumber) {
    // The "Prnt" record is written only when RunPrint reports success.
    if (RunPrint(fileNumber, QStringLiteral("Sp4"), printSp4Pages, kLandscape))
        EditWorksheets(QStringLiteral("Sp4"), QStringLiteral("Prnt"), 0);
}

}  // namespace brevane
