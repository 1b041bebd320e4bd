#include "worksheets/a8/windows/a8_windows.h"

namespace brevane::a8 {

namespace {

const AmountHeader kAmount{{QString()}, {QStringLiteral("Amount")}};

// Parts II to IV: one amount, shown only.
PartWindowConfig amountOnly() {
    PartWindowConfig c;
    c.headers = {kAmount};
    return c;
}

const bool registered = [] {
    PartWindowConfig p1;
    p1.amountColumns = 4;
    // Lines 2 and 11 are calculated; lines 5, 6 and 12 to 13.01 are kept but never shown.
    p1.editLines = QStringLiteral("LineNum IN (1, 3, 4, 7, 8, 9, 10)");
    p1.viewLines = QStringLiteral("LineNum NOT IN (5, 6, 12, 12.01, 13, 13.01)");
    p1.editFormat = QStringLiteral("#,##0.000;(#,##0.000)");
    p1.headers = {{{"1", "2", "3", "4"},
                   {QStringLiteral("Supervisors"), QStringLiteral("Therapists"), QStringLiteral("Assistants"),
                    QStringLiteral("Aides")}}};
    // The lines above 8 take a value per staff category; the others one value in column 1.
    p1.takesEntry = [](double line, int amount) { return line >= 9 || amount == 1; };
    p1.decimals = [](double line) {
        if (line == 9) return 0;
        if (line == 8 || line == 10) return 3;
        return 2;
    };
    RegisterPartWindows(QStringLiteral("A83p1"), p1, true);

    for (const char* item : {"A83p2", "A83p3", "A83p4"}) RegisterPartWindows(QString::fromLatin1(item), amountOnly(), false);

    PartWindowConfig p5;
    p5.amountColumns = 4;
    p5.editLines = QStringLiteral("LineNum IN (39, 43)");
    p5.editFormat = QStringLiteral("#,##0.00;(#,##0.00)");
    p5.viewDescriptionWidth = 3600;
    p5.headers = {{{"1", "2", "3", "4"},
                   {QStringLiteral("Therapists"), QStringLiteral("Assistants"), QStringLiteral("Aides"),
                    QStringLiteral("Total")}}};
    // The hours of the three categories, and the work year in the total column of line 43.
    p5.takesEntry = [](double line, int amount) { return line == 39 ? amount <= 3 : amount == 4; };
    p5.decimals = [](double) { return 2; };
    RegisterPartWindows(QStringLiteral("A83p5"), p5, true);

    PartWindowConfig p6 = amountOnly();
    p6.editLines = QStringLiteral("LineNum IN (53, 54, 56)");
    p6.editFormat = QStringLiteral("#,##0.000;(#,##0.000)");
    p6.takesEntry = [](double, int) { return true; };
    p6.decimals = [](double) { return 3; };
    RegisterPartWindows(QStringLiteral("A83p6"), p6, true);
    return true;
}();

}  // namespace

}  // namespace brevane::a8
