/*
 * Runs the modal dialog that links a source cost center's statistics to recipient cost centers.
 * Choosing a source loads its recipients from the report file into the check list and the list
 * beside it; each check or uncheck is then written to the file at once, so there is nothing to
 * save or cancel at the end. Because code also sets the check marks, filling_ tells such changes
 * from the user's. Closing the dialog applies the links and reloads the B-1 windows.
 */
#include "worksheets/b/windows/stat_links_window.h"

#include "core/command_door.h"
#include "core/failure_text.h"
#include "core/line_key.h"
#include "core/line_text.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/windows/dispatcher.h"
#include "core/windows/form_widgets.h"
#include "core/windows/modal_windows.h"
#include "core/windows/twips.h"
#include "worksheets/b/b_editor_rules.h"
#include "worksheets/b/calc_b1.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScopedValueRollback>
#include <QStyle>

#include <algorithm>

namespace brevane {

namespace {

const QString kInvalidRecipient = QStringLiteral("Error: Invalid Recipient Cost Center Selected");

// The item role that holds the cost-center number as a double, so that no number has to be read
// back out of the displayed text.
constexpr int kNumber = Qt::UserRole;

double numberOf(const QListWidgetItem* item) { return item->data(kNumber).toDouble(); }

// Drops the answer, so it suits only messages with a single button; the question with a choice in
// writeCheck calls LogMessage itself.
void warn(const QString& text, int buttons, const QString& title) {
    services().ui->beep();
    LogMessage(text, buttons, title);
}

QLabel* centredLabel(QWidget* parent, const QString& text, double left, double top, double width, double height) {
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignCenter);
    placeTwips(l, left, top, width, height);
    return l;
}

}  // namespace

// The lists are filled before their signals are connected; otherwise each new item and check mark
// would be taken for a user's action and reach the file. An exception from the reads here leaves
// the constructor, and ShowStatLinksDialog reports it.
frmStatLinks::frmStatLinks(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmStatLinks"));
    setWindowTitle(QStringLiteral("Allocation Statistics Links"));
    // CustomizeWindowHint switches off the default title bar hints, so the title and the close
    // button have to be asked for by name.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    setFont(referenceFont());

    lblSourceCC_ = centredLabel(this, QStringLiteral("Source Cost Center"), 3480, 480, 1812, 252);
    lblSourceCC_->setObjectName(QStringLiteral("lblSourceCC"));
    cboSourceCC_ = new QComboBox(this);
    cboSourceCC_->setObjectName(QStringLiteral("cboSourceCC"));
    placeTwips(cboSourceCC_, 2520, 720, 3852, 288 + 60);
    cboSourceCC_->setStyleSheet(QStringLiteral("QComboBox { background-color: cyan; }"));
    lblCostCenters_ = centredLabel(this, QStringLiteral("Overhead Cost Centers"), 600, 1320, 3612, 252);
    lblCostCenters_->setObjectName(QStringLiteral("lblCostCenters"));
    lstOverheadCCs_ = new QListWidget(this);
    lstOverheadCCs_->setObjectName(QStringLiteral("lstOverheadCCs"));
    lstOverheadCCs_->setStyleSheet(QStringLiteral("QListWidget { color: blue; }"));
    lblSelectedCCs_ = centredLabel(this, QStringLiteral("Selected Recipient Cost Centers"), 4560, 1320, 3612, 252);
    lblSelectedCCs_->setObjectName(QStringLiteral("lblSelectedCCs"));
    lstRecipientCCs_ = new QListWidget(this);
    lstRecipientCCs_->setObjectName(QStringLiteral("lstRecipientCCs"));
    lstRecipientCCs_->setStyleSheet(QStringLiteral("QListWidget { background-color: yellow; }"));
    // This list only mirrors the checks on the left, so it takes neither selection nor focus.
    lstRecipientCCs_->setSelectionMode(QAbstractItemView::NoSelection);
    lstRecipientCCs_->setFocusPolicy(Qt::NoFocus);
    cmdClearAll_ = new QPushButton(QStringLiteral("Clear All"), this);
    cmdClearAll_->setObjectName(QStringLiteral("cmdClearAll"));
    // A dialog's buttons are auto-default unless told otherwise, and Enter with the focus here
    // would then clear the links. As it is, Enter goes to Close, the default button.
    cmdClearAll_->setAutoDefault(false);
    picButtons_ = new QWidget(this);
    picButtons_->setObjectName(QStringLiteral("picButtons"));
    cmdClose_ = new QPushButton(QStringLiteral("&Close"), picButtons_);
    cmdClose_->setObjectName(QStringLiteral("cmdClose"));
    cmdClose_->setDefault(true);

    // The dialog's own commands wait only for a long command to end.
    connect(cmdClearAll_, &QPushButton::clicked, this, [this] {
        if (WindowCommandMayStart(this)) clearAll();
    });
    connect(cmdClose_, &QPushButton::clicked, this, [this] {
        if (CommandMayStart()) accept();
    });

    // Load: the lists, the salaries source chosen, its links shown.
    cboSourceCC_->addItem(QStringLiteral("0 - Salaries From Worksheet A"), 0.0);
    for (const LinkableCostCenter& c : LinkableCostCenters()) {
        const double n = c.number;
        // The same text goes into the combo box and both lists, and writeCheck finds a recipient's
        // row by it. The number at its start keeps two cost centers of the same name apart.
        CostCenter cc{n, LineMessageText(lineKey(n)) + QStringLiteral(" - ") + c.name, c.accumulated};
        cboSourceCC_->addItem(cc.text, n);
        auto* item = new QListWidgetItem(cc.text, lstOverheadCCs_);
        item->setData(kNumber, n);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
        costCenters_.push_back(cc);
    }
    connect(cboSourceCC_, &QComboBox::currentIndexChanged, this, [this] { sourceChosen(); });
    connect(lstOverheadCCs_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { checkChanged(item); });
    {
        const QScopedValueRollback<bool> filling(filling_, true);
        cboSourceCC_->setCurrentIndex(0);
    }
    // Called directly, because setting index 0 on a box that already stands there sends no signal.
    showLinks();

    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    layOut(screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768));
    // Comes after layOut, since the centring needs the final width and height.
    if (screen) move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void frmStatLinks::layOut(const QRect& area) {
    // The two lists side by side, each as wide as its longest cost center and as tall as a dozen
    // rows, as far as the screen allows (never fewer than ten rows); the controls above and
    // below keep their places around them.
    constexpr int kRows = 12, kLeastRows = 10;
    const int margin = twipsToPixels(600), gap = twipsToPixels(4560 - 600 - 3612);
    const int frame = 2 * lstOverheadCCs_->frameWidth();
    const int bar = lstOverheadCCs_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, lstOverheadCCs_);
    const int widest = lstOverheadCCs_->sizeHintForColumn(0);
    // The window manager's frame, as it frames the window the dialog opens over.
    const QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
    // Equal geometries mean the window has no measured frame yet, and a guess of 10 by 30 pixels
    // is used.
    const QSize outside = over && over->frameGeometry() != over->geometry()
                              ? over->frameGeometry().size() - over->size()
                              : QSize(10, 30);
    const int roomForEach = (area.width() - 2 * margin - gap - outside.width()) / 2;
    // The least width wins over the screen. If the longest text needs 420 pixels and 350 are free
    // for each list, the list gets 350; if only 200 are free, it still gets 3612 twips, about 240
    // pixels at 15 twips to the pixel.
    const int listWidth = std::max(twipsToPixels(3612), std::min(widest + frame + bar + 4, roomForEach));
    const int rowHeight = std::max(lstOverheadCCs_->sizeHintForRow(0), fontMetrics().height());
    const int listTop = twipsToPixels(1560);
    // Below the lists come a gap of 510 twips, the Clear All button of 300, a gap of 300 and the
    // Close bar of 420. At 15 twips to the pixel, with rows of 20 and a frame of 2, twelve rows
    // need 104 + 240 + 2 + 102 = 448 pixels.
    auto heightFor = [&](int rows) {
        return listTop + rows * rowHeight + frame + twipsToPixels(510 + 300 + 300 + 420);
    };
    int rows = kRows;
    while (rows > kLeastRows && heightFor(rows) + outside.height() > area.height()) --rows;
    const int listHeight = rows * rowHeight + frame;
    const int w = 2 * margin + 2 * listWidth + gap;

    const int rightLeft = margin + listWidth + gap;
    lstOverheadCCs_->setGeometry(margin, listTop, listWidth, listHeight);
    lstRecipientCCs_->setGeometry(rightLeft, listTop, listWidth, listHeight);
    lblCostCenters_->setGeometry(margin, twipsToPixels(1320), listWidth, twipsToPixels(252));
    lblSelectedCCs_->setGeometry(rightLeft, twipsToPixels(1320), listWidth, twipsToPixels(252));
    // Only the horizontal place changes; the constructor set these two for a fixed width, and the
    // window may now be wider.
    for (QWidget* c : {static_cast<QWidget*>(lblSourceCC_), static_cast<QWidget*>(cboSourceCC_)})
        c->move((w - c->width()) / 2, c->y());
    const int clearTop = listTop + listHeight + twipsToPixels(510);
    cmdClearAll_->setGeometry(margin + (listWidth - twipsToPixels(1812)) / 2, clearTop, twipsToPixels(1812),
                              twipsToPixels(300));
    setFixedSize(w, heightFor(rows));
    // Called here as well as from resizeEvent, because Qt holds back the resize event of a window
    // that is not shown yet.
    placeClose();
}

double frmStatLinks::source() const { return cboSourceCC_->currentData().toDouble(); }

// Compares line keys rather than doubles, so tiny differences in the stored numbers do not matter.
// Returns null for a number not in the list. The pointer stays good because costCenters_ grows
// only in the constructor.
const frmStatLinks::CostCenter* frmStatLinks::costCenter(double number) const {
    for (const auto& cc : costCenters_)
        if (lineKey(cc.number) == lineKey(number)) return &cc;
    return nullptr;
}

// Setting a check mark sends itemChanged, and without filling_ each one would be written back as a
// change. The marks are cleared before the read, so a failed read leaves nothing checked. A
// recipient that is not among the overhead cost centers is shown in neither list.
void frmStatLinks::showLinks() {
    // A read that fails leaves the checks taken again.
    const QScopedValueRollback<bool> filling(filling_, true);
    lstRecipientCCs_->clear();
    for (int i = 0; i < lstOverheadCCs_->count(); ++i) lstOverheadCCs_->item(i)->setCheckState(Qt::Unchecked);
    for (const double recipient : StatLinkRecipients(source()))
        for (int i = 0; i < lstOverheadCCs_->count(); ++i) {
            QListWidgetItem* item = lstOverheadCCs_->item(i);
            if (lineKey(numberOf(item)) != lineKey(recipient)) continue;
            item->setCheckState(Qt::Checked);
            lstRecipientCCs_->addItem(item->text());
        }
}

// An accumulated-cost source draws a warning but is still accepted. The focus then moves to the
// check list, where the recipients are chosen.
void frmStatLinks::sourceChosen() {
    const double s = source();
    if (const CostCenter* cc = costCenter(s); cc && cc->accumulated)
        warn(QStringLiteral("You have selected an Accumulated Cost type Source Cost Center [") + LineMessageText(lineKey(s)) +
                 QStringLiteral("].  This is only appropriate in rare circumstances.  Select OK to continue."),
             mb::Exclamation | mb::OkOnly, QStringLiteral("Warning: Accumulated Cost type Source Cost Center Selected"));
    if (filling_) return;
    RunReportingFailure([this] { showLinks(); });
    lstOverheadCCs_->setFocus();
}

// Called after the mark has changed, so a refusal has to take it back. That sends itemChanged
// again and enters this method a second time, as an uncheck. The file is changed before the
// right-hand list, so if the write throws, that list has not run ahead of it.
void frmStatLinks::writeCheck(QListWidgetItem* item) {
    const double r = numberOf(item), s = source();
    if (item->checkState() != Qt::Checked) {
        const auto found = lstRecipientCCs_->findItems(item->text(), Qt::MatchExactly);
        // Without a row on the right there is no link to remove. The second call that follows a
        // refused check ends here.
        if (found.isEmpty()) return;
        RemoveStatLink(s, r);
        // Deleting the item also takes it out of its list widget.
        delete found.first();
        return;
    }
    const CostCenter* cc = costCenter(r);
    if (cc && cc->accumulated) {
        warn(QStringLiteral("You attempted to select a Recipient Cost Center [") + LineMessageText(lineKey(r)) +
                 QStringLiteral("] which is invalid because it currently is an Accumulated Cost type Overhead Cost "
                                "Center.  Your selection is being discarded.  Select OK to continue."),
             mb::Critical | mb::OkOnly, kInvalidRecipient);
        item->setCheckState(Qt::Unchecked);
        return;
    }
    // Equal keys are refused too, so a cost center cannot feed itself. Source 5.00 with recipient
    // 3.00 gives 500 >= 300 and is turned down; the salaries source has key 0 and passes for any
    // positive number.
    if (lineKey(s) >= lineKey(r)) {
        warn(QStringLiteral("You attempted to select a Recipient Cost Center [") + LineMessageText(lineKey(r)) +
                 QStringLiteral("] which is not 'below' the current Source Cost Center [") + LineMessageText(lineKey(s)) +
                 QStringLiteral("].  A valid Recipient Cost Center may be any Cost Center 'below' the Source Cost "
                                "Center which is not also a Recipient Cost Center of another Source Cost Center.  "
                                "[Here, 'below' means a Cost Center having a larger Cost Center number and, on "
                                "Worksheet B1, being located to the right of.]  Your selection is being discarded.  "
                                "Select OK to continue."),
             mb::Critical | mb::OkOnly, kInvalidRecipient);
        item->setCheckState(Qt::Unchecked);
        return;
    }
    const auto other = StatLinkSourceOf(r);
    // Tests whether there is a source at all, not its number, since 0 is a real source: the
    // salaries.
    if (other) {
        const double o = *other;
        services().ui->beep();
        const int answer = LogMessage(
            QStringLiteral("You attempted to select a Recipient Cost Center [") + LineMessageText(lineKey(r)) +
                QStringLiteral("] that is already a Recipient of another Source Cost Center [") + LineMessageText(lineKey(o)) +
                QStringLiteral("].  A valid Recipient Cost Center may only be a recipient of one Source Cost Center.  "
                               "Select Cancel to leave this Recipient Cost Center unchanged.  Or, select OK to change "
                               "its Source Cost Center [to ") +
                LineMessageText(lineKey(s)) + QStringLiteral("]."),
            mb::Critical | mb::OkCancel | mb::DefaultButton2, QStringLiteral("Error: Duplicate Recipient Cost Center Selected"));
        if (answer == mb::Cancel) {
            item->setCheckState(Qt::Unchecked);
            return;
        }
    }
    // The earlier source, if there is one, goes along so that the call knows which link is being
    // replaced. The new recipient is added at the end of the right-hand list and takes its stored
    // place at the next showLinks.
    AddStatLink(s, r, other);
    lstRecipientCCs_->addItem(item->text());
}

void frmStatLinks::checkChanged(QListWidgetItem* item) {
    if (filling_) return;
    // A check or uncheck the file does not take is said, and the lists show again what the file
    // holds.
    if (!RunReportingFailure([&] { writeCheck(item); })) showLinksAsStored();
}

// Clears the links of the chosen source only; those of other sources stay. The outcome of the
// removal is not tested, because the lists are read again either way.
void frmStatLinks::clearAll() {
    // Every link of the source goes in one change, also those whose recipients are no longer
    // general-service cost centers; the lists then show what the file holds.
    RunReportingFailure([this] { RemoveStatLinksOf(source()); });
    showLinksAsStored();
}

// Catches what showLinks throws, so that a second failure neither shows another message nor
// escapes into Qt's event handling.
void frmStatLinks::showLinksAsStored() {
    try {
        showLinks();
    } catch (const std::exception&) {
        // The failure that led here has been said; the lists keep what they show.
    }
}

// The Close button, Escape and the title bar's close button all end here, so the links are applied
// whichever way the dialog is left. shut_ is set before the work starts, so that a second call
// does not repeat it. The links come before the reloads, which show their results, and the dialog
// closes even if applying them failed.
void frmStatLinks::done(int result) {
    if (!shut_) {
        shut_ = true;
        RunReportingFailure([] { ApplyStatLinks(); });
        // Both windows of B-1 show the links' columns and their headings anew.
        ReloadWindow(FindWorksheetForm(QStringLiteral("Edit"), QStringLiteral("B1")));
        ReloadWindow(FindWorksheetForm(QStringLiteral("View"), QStringLiteral("B1")));
    }
    QDialog::done(result);
}

void frmStatLinks::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    placeClose();
}

// Works from the current window size. The bar is 420 twips high and the button 300, which leaves
// 60 above and below; at the sides 255 stay free.
void frmStatLinks::placeClose() {
    const int bar = twipsToPixels(420);
    picButtons_->setGeometry(0, height() - bar, width(), bar);
    cmdClose_->setGeometry(twipsToPixels(255), (bar - twipsToPixels(300)) / 2, width() - twipsToPixels(510),
                           twipsToPixels(300));
}

// Returns only after the dialog has closed. By then done has applied the links and reloaded the
// windows, so the caller has nothing left to refresh.
void ShowStatLinksDialog(QWidget* parent) {
    // The dialog reads the lists as it opens; each of its own actions reports its failures.
    RunReportingFailure([parent] {
        frmStatLinks dialog(parent);
        RunModal(dialog);
    });
}

}  // namespace brevane
