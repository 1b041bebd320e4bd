// The windows of worksheet A-8-5: one class per part, a window per therapy letter. Part I's
// edit window refuses travel rates at or above their caps; Part IV's view window lets the
// preparer choose which of lines 44, 45 and 46 the worksheet uses.

#include "worksheets/a8/windows/a85_windows.h"

#include "core/command_door.h"
#include "core/failure_text.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/windows/cell_list.h"
#include "core/windows/dispatcher.h"
#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_model.h"
#include "worksheets/a8/a85_editor_rules.h"
#include "worksheets/a8/a8_parts.h"

#include <QAction>

namespace brevane::a8 {

namespace {

const AmountHeader kAmount{{QString()}, {QStringLiteral("Amount")}};

PartWindowConfig base(int amountColumns, const QString& format) {
    PartWindowConfig c;
    c.amountColumns = amountColumns;
    c.viewHeaderLines = 3;
    c.editDescriptionWidth = c.viewDescriptionWidth = 3600;
    // Two-decimal line numbers (5.01, 44.02), the staff categories' captions and wrapped
    // descriptions must be readable whole in the sans font this platform draws with.
    c.editAmountWidth = c.viewAmountWidth = 1200;
    c.lineNumberWidth = 750;
    c.viewDescriptionWraps = true;
    c.editFormat = format;
    c.headers = {kAmount};
    return c;
}

PartWindowConfig partOne() {
    PartWindowConfig c = base(5, QStringLiteral("#,##0.00;(#,##0.00)"));
    c.editLines = QStringLiteral("LineNum NOT IN (2, 11)");
    c.headers = {{{}, {QStringLiteral("Amount")}},
                 {{"1", "2", "3", "4", "5"},
                  {QStringLiteral("Supervisors"), QStringLiteral("Therapists"), QStringLiteral("Assistants"),
                   QStringLiteral("Aides"), QStringLiteral("Trainees")}}};
    // Lines 1 to 8 and their sub-lines hold one amount; the lines from 9 on one per category.
    c.headerFor = [](double line) {
        const long long whole = lineKey(line) / 100;
        return whole >= 1 && whole <= 8 ? 0 : 1;
    };
    c.takesEntry = [](double line, int amount) {
        if (lineKey(line) >= lineKey(9) && lineKey(line) < lineKey(11)) return true;
        if (lineKey(line) >= lineKey(11)) return amount <= 3;
        return amount == 1;
    };
    // The rates, hours and AHSEA take cents; the weeks, days, visits and miles are whole.
    c.decimals = [](double line) { return lineKey(line) >= lineKey(7) && lineKey(line) < lineKey(12) ? 2 : 0; };
    return c;
}

PartWindowConfig partFive() {
    PartWindowConfig c = base(5, QStringLiteral("#,##0.00;(#,##0.00)"));
    c.editLines = QStringLiteral("LineNum IN (47, 51)");
    c.headerLines = 3;
    c.headers = {{{"1", "2", "3", "4", "5"},
                  {QStringLiteral("Therapists"), QStringLiteral("Assistants"), QStringLiteral("Aides"),
                   QStringLiteral("Trainees"), QStringLiteral("Total")}}};
    // The overtime hours of all four categories (the trainees count for respiratory therapy,
    // and the calculation works them out for every letter); the work year in the total.
    c.takesEntry = [](double line, int amount) {
        if (lineKey(line) == lineKey(47)) return amount <= 4;
        return lineKey(line) == lineKey(51) && amount == 5;
    };
    c.decimals = [](double line) { return lineKey(line) == lineKey(51) ? 2 : 0; };
    return c;
}

PartWindowConfig partSix() {
    PartWindowConfig c = base(1, QStringLiteral("#,##0;(#,##0)"));
    c.editLines = QStringLiteral("LineNum IN (61, 62, 64)");
    c.takesEntry = [](double, int) { return true; };
    c.decimals = [](double) { return 0; };
    return c;
}

QString capText(double line, const db::Value& value) {
    const QString v = QString::number(value.toDouble(), 'g', 15);
    if (lineKey(line) == lineKey(7))
        return QStringLiteral("You're attempting to enter invalid data ['") + v +
               QStringLiteral("'].  The cell you're attempting to input or modify only accepts values less than $10.00.  "
                              "Your entry or modification is being discarded.");
    return QStringLiteral("You're attempting to enter invalid data ['") + v +
           QStringLiteral("'].  The cell you're attempting to input or modify only accepts values less than $1.00.  "
                          "Your entry or modification is being discarded.  Select OK to continue.");
}

}  // namespace

// ---------------------------------------------------------------- Part I edit

frmEditA85p1x::frmEditA85p1x(const QString& item) : PartEditWindow(item, partOne()) {}

bool frmEditA85p1x::beforeCellUpdate(int row, int column, db::Value& value) {
    if (!PartEditWindow::beforeCellUpdate(row, column, value)) return false;
    if (column != 2) return true;
    // The standard rate is per day, below $10.00; the optional rate per mile, below $1.00.
    const double line = model_->value(row, 0).toDouble();
    double cap = 0;
    if (lineKey(line) == lineKey(7)) cap = 10;
    else if (lineKey(line) == lineKey(8)) cap = 1;
    if (cap == 0 || value.toDouble() < cap) return true;
    services().ui->beep();
    LogMessage(capText(line, value), mb::Critical, QStringLiteral("Error: Invalid Numeric Entry"));
    return false;
}

// ---------------------------------------------------------------- Part IV view

frmViewA85p4x::frmViewA85p4x(const QString& item) : PartViewWindow(item, partFourConfig()) {
    buttonList_ = new QMenu(this);
    buttonList_->setObjectName(QStringLiteral("ButtonList"));
    for (int n : {44, 45, 46}) {
        QAction* a = buttonList_->addAction(QStringLiteral("Utilize line %1 [of 44, 45 and 46]").arg(n));
        a->setObjectName(QStringLiteral("button%1").arg(n));
        connect(a, &QAction::triggered, this, [this, n] { RunReportingFailure([this, n] { chooseLine(n); }); });
    }
    // The Description cell of lines 44 to 46 and their sub-lines offers the choice.
    grd_->setCellButtonRule([this](int row, int column) {
        if (column != 1 || row < 0 || row >= model_->rowCount()) return false;
        const long long key = lineKey(model_->value(row, 0).toDouble());
        return key >= lineKey(44) && key < lineKey(47);
    });
    connect(grd_, &WorksheetGrid::cellButtonClicked, this,
            [this] { PopupAtCell(buttonList_, grd_->mainView(), grd_->mainView()->currentIndex()); });
}

PartWindowConfig frmViewA85p4x::partFourConfig() {
    PartWindowConfig c = base(1, QString());
    c.viewDescriptionWidth = 4200;
    return c;
}

bool frmViewA85p4x::chooseLine(int n) {
    // The chosen line alone is marked: its SNF-based sub-lines are left unmarked, since each
    // marked row of line 45 carries line 42's allowance again.
    const QString title = QStringLiteral("Utilize Line %1").arg(n);
    // The choice calculates the whole report: it passes the door as Calculate Entire CRF does.
    if (!mayStart(kCalculateEntry)) return false;
    if (!A85LineExists(item_, n)) {
        services().ui->messageBox(QStringLiteral("Line %1 is not in worksheet %2, so the choice of line was not changed.  "
                                                 "Rebuild the worksheet to have it again.")
                                      .arg(n)
                                      .arg(item_),
                                  mb::Critical, title);
        return false;
    }
    if (A85MarkedLabelTooLong(item_, n)) {
        services().ui->messageBox(QStringLiteral("The description of line %1 is too long to be marked as the line used "
                                                 "(128 characters at most), so the choice of line was not changed.")
                                      .arg(n),
                                  mb::Critical, title);
        return false;
    }
    if (services().ui->messageBox(QStringLiteral("Worksheet %1 will use line %2 [of 44, 45 and 46]: the mark \"*\" moves "
                                                 "to line %2 from every other line, the SNF-based H.H.A. lines "
                                                 "included, and the whole report is calculated again.  Do you want "
                                                 "to continue?")
                                      .arg(item_)
                                      .arg(n),
                                  mb::YesNo | mb::Question, title) != mb::Yes)
        return false;

    bool done = false;
    runBusy([&] {
        MarkA85LineUsed(item_, n);
        done = true;
        if (WorksheetWindowHooks::recalculate) WorksheetWindowHooks::recalculate();
        else SetGrd();
    });
    return done;
}

// ---------------------------------------------------------------- registration

namespace {

const bool registered = [] {
    auto& c = WindowCatalogue::instance();
    c.setEditFamily(QStringLiteral("A85p1"), QStringLiteral("frmEditA85p1x"),
                    [](const QString& item) { return new frmEditA85p1x(item); });
    c.setViewFamily(QStringLiteral("A85p1"), QStringLiteral("frmViewA85p1x"),
                    [](const QString& item) { return MakePartWindow(WindowKind::View, item, partOne()); });
    for (const char* part : {"A85p2", "A85p3"}) {
        const QString prefix = QString::fromLatin1(part);
        c.setViewFamily(prefix, QStringLiteral("frmView") + prefix + QLatin1Char('x'),
                        [](const QString& item) { return MakePartWindow(WindowKind::View, item, base(1, QString())); });
    }
    c.setViewFamily(QStringLiteral("A85p4"), QStringLiteral("frmViewA85p4x"),
                    [](const QString& item) { return new frmViewA85p4x(item); });
    const std::pair<const char*, PartWindowConfig (*)()> entries[] = {{"A85p5", partFive}, {"A85p6", partSix}};
    for (const auto& [part, config] : entries) {
        const QString prefix = QString::fromLatin1(part);
        const auto make = config;
        c.setEditFamily(prefix, QStringLiteral("frmEdit") + prefix + QLatin1Char('x'),
                        [make](const QString& item) { return MakePartWindow(WindowKind::Edit, item, make()); });
        c.setViewFamily(prefix, QStringLiteral("frmView") + prefix + QLatin1Char('x'),
                        [make](const QString& item) { return MakePartWindow(WindowKind::View, item, make()); });
    }
    return true;
}();

}  // namespace

}  // namespace brevane::a8
