#include "worksheets/a8/windows/a8_windows.h"

namespace brevane::a8 {

namespace {

const QString kWhole = QStringLiteral("#,##0;(#,##0)");
const QString kThree = QStringLiteral("#,##0.000;(#,##0.000)");

// Every A-8-4 window: the amounts 1300 twips wide.
PartWindowConfig a84(int amountColumns, int headerLines) {
    PartWindowConfig c;
    c.amountColumns = amountColumns;
    c.headerLines = headerLines;
    c.editAmountWidth = c.viewAmountWidth = 1300;
    c.editFormat = kWhole;
    c.decimals = [](double) { return 0; };
    return c;
}

const bool registered = [] {
    PartWindowConfig p1 = a84(8, 4);
    p1.editLines = QStringLiteral("LineNum NOT IN (2, 9)");
    // Lines 1 to 6 hold one amount under "Amount"; lines 7 to 9 one per staff category.
    p1.headers = {{{QString()}, {QStringLiteral("Amount")}},
                  {{"1", "2", "3", "4", "5", "6", "7", "8"},
                   {QStringLiteral("Registered Supervisors"), QStringLiteral("Certified Supervisors"),
                    QStringLiteral("Nonregistered Noncertified Supervisors"), QStringLiteral("Registered Therapists"),
                    QStringLiteral("Certified Therapists"), QStringLiteral("Nonregistered Noncertified Therapists"),
                    QStringLiteral("Aides"), QStringLiteral("Trainees")}}};
    p1.headerFor = [](double line) { return line < 7 ? 0 : 1; };
    p1.takesEntry = [](double line, int amount) { return line >= 7 || amount == 1; };
    p1.decimals = [](double line) { return line == 6 || line == 8 ? 3 : 0; };
    // Each line shows its own kind of number: the rate and the AHSEA with three decimals.
    p1.format = [](double line) { return line == 6 || line > 7 ? kThree : kWhole; };
    RegisterPartWindows(QStringLiteral("A84p1"), p1, true);

    PartWindowConfig amount = a84(1, 2);
    amount.headers = {{{"1"}, {QStringLiteral("Amount")}}};
    RegisterPartWindows(QStringLiteral("A84p2"), amount, false);
    RegisterPartWindows(QStringLiteral("A84p3"), amount, false);

    PartWindowConfig p4 = a84(6, 3);
    p4.editLines = QStringLiteral("LineNum IN (29, 33)");
    p4.headers = {{{"1", "2", "3", "4", "5", "6"},
                   {QStringLiteral("Registered Therapists"), QStringLiteral("Certified Therapists"),
                    QStringLiteral("Other Therapists"), QStringLiteral("Aides"), QStringLiteral("Trainees"),
                    QStringLiteral("Total")}}};
    // The overtime hours of the five categories, and the work year in the total of line 33.
    p4.takesEntry = [](double line, int amount) { return line == 29 ? amount <= 5 : amount == 6; };
    RegisterPartWindows(QStringLiteral("A84p4"), p4, true);

    PartWindowConfig p5 = a84(1, 2);
    p5.viewHeaderLines = 3;
    p5.editLines = QStringLiteral("LineNum IN (42, 43, 45)");
    p5.headers = {{{QString()}, {QStringLiteral("Amount")}}};
    p5.takesEntry = [](double, int) { return true; };
    RegisterPartWindows(QStringLiteral("A84p5"), p5, true);
    return true;
}();

}  // namespace

}  // namespace brevane::a8
