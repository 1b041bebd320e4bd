/*
 * Shows the findings of table Error in a grid, with a note under it and a strip of three buttons
 * at the bottom. SetGrd is the centre: it reads the findings, derives from them the flags for the
 * note and the Build ECR button, fills the grid and then has layoutForm place everything. The
 * constructor and reload both end in SetGrd, while a resize repeats the layout alone from the
 * flags and findings already held. Build ECR and Print ask WindowCommandMayStart before they
 * begin.
 */
#include "editchecks/windows/view_error_window.h"

#include "core/command_door.h"
#include "core/failure_text.h"
#include "core/logs.h"
#include "core/long_operation.h"
#include "core/ports.h"
#include "core/print/print_engine.h"
#include "core/window_layout.h"
#include "core/windows/form_widgets.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/twips.h"
#include "core/working_state.h"
#include "editchecks/calc_errors_print.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>

namespace brevane {

namespace {

// These sizes are in twips and pass through the twips helpers before they reach a widget, which
// counts in pixels.
constexpr double kFormWidth = 7860;
constexpr double kFormHeight = 4290;
constexpr double kMinimumWidth = 6810;
constexpr double kStripHeight = 420;
constexpr double kLevelWidth = 1400;
constexpr double kCodeWidth = 700;
constexpr double kMessageMinimum = 2700;

}  // namespace

QString EditCheckWarningsNote() {
    return QStringLiteral("Note: This cost report contains Warnings and/or Potential Errors.  If you can correct them then "
                          "do so.");
}

QString EditCheckNonFatalNote() {
    return QStringLiteral("NOTE: This cost report contains Non-Fatal Errors.  These errors must be corrected before you "
                          "can buld an Electronic File.");
}

frmViewError::frmViewError(MainCommand buildEcr, QWidget* parent)
    : QWidget(parent, OwnedWindowFlags(Qt::Window)), buildEcr_(std::move(buildEcr)) {
    setObjectName(QStringLiteral("frmViewError"));
    setWindowTitle(QStringLiteral("Edit Check Results"));
    setAttribute(Qt::WA_DeleteOnClose);
    noteWindowLoaded(this);
    // The new window is not shown yet, so the active window is another one, or null when the
    // program has no focus; the default icon then stays.
    if (QWidget* main = QApplication::activeWindow()) setWindowIcon(main->windowIcon());

    grd_ = new QTableWidget(this);
    grd_->setObjectName(QStringLiteral("grd"));
    grd_->setColumnCount(3);
    grd_->setHorizontalHeaderLabels({QStringLiteral("Level"), QStringLiteral("Code"), QStringLiteral("Message")});
    grd_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grd_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grd_->setWordWrap(true);
    grd_->verticalHeader()->setVisible(false);
    grd_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Puts a row dragged too low back to the minimum height. setRowHeight emits this signal again,
    // but with a size that passes the test, so the handler does not go on calling itself.
    connect(grd_->verticalHeader(), &QHeaderView::sectionResized, this, [this](int row, int, int size) {
        if (size < twipsToPixelsAtLeast(kMinimumRowHeight)) grd_->setRowHeight(row, twipsToPixelsAtLeast(kMinimumRowHeight));
    });

    lblNonFatal_ = boldLabel(EditCheckWarningsNote(), "lblNonFatal", this);
    lblNonFatal_->setAlignment(Qt::AlignCenter);
    lblNonFatal_->setWordWrap(true);
    lblNonFatal_->hide();

    picButtons_ = new QWidget(this);
    picButtons_->setObjectName(QStringLiteral("picButtons"));
    cmdBuildECR_ = boldButton(QStringLiteral("&Build ECR"), "cmdBuildECR", picButtons_);
    cmdBuildECR_->setAutoDefault(false);
    cmdPrint_ = boldButton(QStringLiteral("&Print"), "cmdPrint", picButtons_);
    cmdPrint_->setAutoDefault(false);
    cmdClose_ = boldButton(QStringLiteral("&Close"), "cmdClose", picButtons_);
    cmdClose_->setAutoDefault(false);
    cmdClose_->setDefault(true);
    connect(cmdClose_, &QPushButton::clicked, this, &QWidget::close);
    connect(cmdPrint_, &QPushButton::clicked, this, [this] { print(); });
    connect(cmdBuildECR_, &QPushButton::clicked, this, [this] {
        // The main window's state can have changed since the last activation, so the button is
        // brought up to date and tested again at the click. An empty run function is caught here
        // too, as calling one would throw.
        updateBuildButton();
        if (!cmdBuildECR_->isEnabled() || !buildEcr_.run || !WindowCommandMayStart(this, kBuildEcrEntry)) return;
        // The command may close this window, which deletes it (WA_DeleteOnClose). The guarded
        // pointer then turns null and close() is not called on a destroyed object.
        QPointer<frmViewError> self(this);
        buildEcr_.run();
        if (self) close();
    });

    setMinimumSize(twipsToPixelsAtLeast(kMinimumWidth), twipsToPixelsAtLeast(kMinimumFormHeight));
    resize(twipsToPixels(kFormWidth), twipsToPixels(kFormHeight));
    // The level and the code stand on one line, whatever the size of the screen's font.
    const QFontMetrics fm(grd_->font());
    // The wider of the fixed width and the measured text wins, with 12 pixels added for the cell's
    // margins. A large screen font thus widens the column instead of wrapping the level.
    grd_->setColumnWidth(0, std::max(twipsToPixels(kLevelWidth), fm.horizontalAdvance(QLatin1String(kNonFatalError)) + 12));
    grd_->setColumnWidth(1, std::max(twipsToPixels(kCodeWidth), fm.horizontalAdvance(QStringLiteral("2050GW")) + 12));
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Comes last because it uses the widgets, the window size and the widths of the first two
    // columns, from which the message column's width is worked out.
    SetGrd();
}

void frmViewError::SetGrd() {
    findings_ = ReadFindings();
    nonFatal_ = SeverityOf(findings_) == NonFatalErrorFound;
    // The flags and the longest length are reset first, as a reload runs on the same object and
    // would otherwise keep the values of the earlier findings.
    noteShown_ = false;
    longestMessage_ = 0;
    for (const auto& f : findings_) {
        longestMessage_ = std::max(longestMessage_, static_cast<int>(f.message.size()));
        // A level of two or more characters brings up the note; which text it carries depends on
        // nonFatal_ alone.
        if (f.level.size() > 1) noteShown_ = true;
    }
    // Each load says what this run found: a note or button of an earlier run never stays.
    if (nonFatal_) {
        lblNonFatal_->setText(EditCheckNonFatalNote());
        lblNonFatal_->setStyleSheet(QStringLiteral("color: rgb(192, 0, 0);"));
    } else {
        lblNonFatal_->setText(EditCheckWarningsNote());
        lblNonFatal_->setStyleSheet(QStringLiteral("color: rgb(128, 0, 0);"));
    }
    lblNonFatal_->setVisible(noteShown_);

    grd_->clearContents();
    grd_->setRowCount(static_cast<int>(findings_.size()));
    int row = 0;
    for (const auto& f : findings_) {
        grd_->setItem(row, 0, new QTableWidgetItem(f.level));
        grd_->setItem(row, 1, new QTableWidgetItem(f.code));
        grd_->setItem(row, 2, new QTableWidgetItem(f.message));
        ++row;
    }
    // Needs nonFatal_ from above, just as layoutForm needs noteShown_, longestMessage_ and the new
    // row count; both calls therefore stand at the end.
    updateBuildButton();
    layoutForm();
}

void frmViewError::reload() {
    // The height the user chose is kept; just the width goes back. A maximised or minimised window
    // has its size from that state and is left alone.
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized))) resize(twipsToPixels(kFormWidth), height());
    SetGrd();
}

void frmViewError::updateBuildButton() {
    // In debug mode the button follows the main window's command alone, as that command does
    // not look at the findings there either.
    cmdBuildECR_->setEnabled((!nonFatal_ || ws().DebugMode) && buildEcr_.enabled && buildEcr_.enabled());
}

bool frmViewError::event(QEvent* e) {
    // The findings do not change by activation, but the main window's answer may have, so the
    // button is asked for again without reading the table.
    if (e->type() == QEvent::WindowActivate) updateBuildButton();
    return QWidget::event(e);
}

void frmViewError::closeEvent(QCloseEvent* e) {
    // Counterpart of noteWindowLoaded in the constructor.
    noteWindowUnloaded(this);
    e->accept();
}

void frmViewError::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layoutForm();
}

void frmViewError::layoutForm() {
    if (isMinimized()) return;
    const double inner = pixelsToTwips(width());
    const double innerHeight = pixelsToTwips(height());
    // noteShown_ is used and not the label's isVisible(), which is false until the window itself
    // is shown. heightForWidth gives -1 when a label has no such height, and the size hint then
    // stands in.
    const double noteHeight = noteShown_ ? pixelsToTwips(lblNonFatal_->heightForWidth(width()) > 0
                                                             ? lblNonFatal_->heightForWidth(width())
                                                             : lblNonFatal_->sizeHint().height())
                                         : 0;
    // The 160 twips are the space round the note: 20 above it and 140 below. At a height of 4290
    // without a note the grid gets 4290 - 420 - 160 = 3710.
    const double gridHeight = std::max(innerHeight - kStripHeight - 160 - noteHeight, 0.0);
    grd_->setGeometry(0, 0, width(), twipsToPixels(gridHeight));
    lblNonFatal_->setGeometry(0, twipsToPixels(gridHeight + 20), width(), twipsToPixels(noteHeight));

    const double messageLeft = pixelsToTwips(grd_->columnWidth(0) + grd_->columnWidth(1));
    // With columns of 1400 and 700 in a width of 7860, the message gets 7860 - 2100 - 265 = 5495
    // twips. When the first two columns are dragged wide the minimum applies, and the grid can
    // scroll sideways.
    const double messageWidth = std::max(inner - messageLeft - 265, kMessageMinimum);
    grd_->setColumnWidth(2, twipsToPixels(messageWidth));
    // One height for every row: enough lines for the longest message at about 90 twips a
    // character, and never less than the screen's font needs for the message that wraps most.
    const double perLine = std::max(whole(messageWidth / 90), 1.0);
    // At 5495 twips about 61 characters fit a line, so a longest message of 200 gives floor(200 /
    // 61) + 1 = 4 lines. An empty list gives 1.
    const double lines = std::floor(longestMessage_ / perLine) + 1;
    int rowHeight = twipsToPixelsAtLeast(kMinimumRowHeight * lines);
    const QFontMetrics fm(grd_->font());
    // The width is the column's less 8 pixels for margins, at least 1. The large height just
    // leaves room for the wrapped text to be measured in full.
    const QRect room(0, 0, std::max(twipsToPixels(messageWidth) - 8, 1), 100000);
    for (const auto& f : findings_)
        rowHeight = std::max(rowHeight, fm.boundingRect(room, Qt::TextWordWrap, f.message).height() + 6);
    for (int r = 0; r < grd_->rowCount(); ++r) grd_->setRowHeight(r, rowHeight);

    const int stripHeight = twipsToPixels(kStripHeight);
    picButtons_->setGeometry(0, height() - stripHeight, width(), stripHeight);
    // Three equal buttons share the width less four gaps of 120. At 7860 each is 2460 wide, they
    // start at 120, 2700 and 5280, and the last ends at 7740.
    const double w = (inner - 480) / 3;
    const int top = twipsToPixels(40);
    const int buttonHeight = std::max(stripHeight - 2 * top, 1);
    cmdBuildECR_->setGeometry(twipsToPixels(120), top, twipsToPixels(w), buttonHeight);
    cmdPrint_->setGeometry(twipsToPixels(w + 240), top, twipsToPixels(w), buttonHeight);
    cmdClose_->setGeometry(twipsToPixels(2 * w + 360), top, twipsToPixels(w), buttonHeight);
}

void frmViewError::print() {
    // A print like a worksheet's: it follows the menus' print rule.
    if (!WindowCommandMayStart(this, kPrintWorksheetsEntry)) return;
    // The print lets the window paint, so the window is disabled to keep clicks from starting a
    // second print or closing it meanwhile. Override cursors stack: each way out below must
    // restore exactly one and enable the window again.
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // A print yields to paint the windows: it holds them as every long operation does.
        const LongOperation printing;
        PrintCalcErrors();
    } catch (const PrintFileError& e) {
        // Restored before the message, so that it does not appear under a wait cursor. The
        // LongOperation has already been destroyed when a handler runs.
        QApplication::restoreOverrideCursor();
        setEnabled(true);
        services().ui->messageBox(QStringLiteral("The edit check results could not be printed: ") + e.message(),
                                  mb::Critical, QStringLiteral("Printing Error"));
        return;
    } catch (...) {
        QApplication::restoreOverrideCursor();
        setEnabled(true);
        ReportFailure(std::current_exception());
        return;
    }
    QApplication::restoreOverrideCursor();
    setEnabled(true);
}

}  // namespace brevane
