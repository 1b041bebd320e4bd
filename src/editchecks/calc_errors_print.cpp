#include "editchecks/calc_errors_print.h"

#include "core/ports.h"
#include "core/print/print_engine.h"
#include "core/working_state.h"
#include "editchecks/error_table.h"

#include <QLocale>

namespace brevane {

int FindWrapBreak(const QString& text, int width) {
    if (text.size() <= width) return 0;
    const qsizetype blank = text.lastIndexOf(QLatin1Char(' '), width - 1);
    return blank < 0 ? width : static_cast<int>(blank) + 1;
}

namespace {

// The header's items stand at a column that centres them; a column below 1 counts as 1.
int column(int c) { return std::max(c, 1); }

// The header and the findings, into the print file f.
void writeFindings(int f) {
    const WorkingState& s = ws();
    const QDateTime now = services().clock->now();
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QString dateLine = us.toString(now.date(), QStringLiteral("MMMM d, yyyy")) + QStringLiteral("    ") +
                             us.toString(now.time(), QStringLiteral("hh:mm AP"));
    const QString provider = s.ProviderNumber + QLatin1Char(' ') + s.ProviderName;

    PrintLine(f, TabLine().at(32, QStringLiteral("Error Report For")).text());
    PrintLine(f, TabLine().at(column(36 - static_cast<int>(s.ProviderName.size()) / 2), provider).text());
    PrintLine(f, TabLine().at(column(40 - static_cast<int>(s.CrfPath.size()) / 2), s.CrfPath).text());
    PrintLine(f, TabLine().at(column(40 - static_cast<int>(dateLine.size()) / 2), dateLine).text());
    PrintLine(f);
    PrintLine(f, TabLine().at(1, QStringLiteral("Level")).at(18, QStringLiteral("Code")).at(24, QStringLiteral("Description"))
                     .text());

    for (const Finding& finding : ReadFindings()) {
        QString rest = finding.message;
        int b = FindWrapBreak(rest, kCalcErrorsWrapWidth);
        PrintLine(f, TabLine().at(1, finding.level).at(18, finding.code).at(24, b == 0 ? rest : rest.left(b)).text());
        while (b != 0) {
            rest = rest.mid(b);
            b = FindWrapBreak(rest, kCalcErrorsWrapWidth);
            PrintLine(f, TabLine().at(24, b == 0 ? rest : rest.left(b)).text());
        }
    }
}

}  // namespace

int PrintCalcErrors() {
    SetPortraitLayout();
    // The file takes its name once its pages have gone to the printer: one the printer or the PDF
    // failed (which PrintFile tells) leaves an earlier one as it was.
    PrintFileMade made = MakePrintFile(PrintFilePath(QStringLiteral("CalcErrors")), writeFindings);
    int orientation = 0;
    const int printed = PrintFile(made, orientation);
    if (PrintKeepsItsFile(printed)) made.name();
    return printed;
}

}  // namespace brevane
