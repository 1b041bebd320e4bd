/*
 * Shows the report's header lines in a small fixed-size window and decides, for each way of
 * leaving it, whether the typed text is kept. The constructor loads the rows into a model, copies
 * them aside and only then lets the grid edit them. Update and the title bar's close both go
 * through commitPending, and a refused row stops the closing. Cancel and Escape instead drop the
 * entry, restore the copied rows and set a flag that tells closeEvent to write nothing. All of
 * them end in closeEvent, which has the last word on whether the window goes.
 */
#include "shell/windows/header_lines_window.h"

#include "core/command_door.h"
#include "core/failure_text.h"
#include "core/identity.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/windows/form_widgets.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/twips.h"
#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_model.h"
#include "core/working_state.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

namespace brevane {

namespace {

// Becomes null by itself when the window is deleted, so showHeaderLines can test it without any
// clearing on close.
QPointer<frmHeaderLines> openWindow;

constexpr double kUpdateLeft = 240;  // twips
constexpr double kButtonGap = 400;
constexpr double kButtonStripHeight = 420;
constexpr double kButtonHeight = 360;

WorksheetWindowSpec headerLinesSpec() {
    WorksheetWindowSpec s;
    s.table = QStringLiteral("HeaderLines");
    s.orderBy = QStringLiteral("LineNum");
    s.headerLines = 1;
    s.navigation = false;
    s.recalculate = false;
    s.print = false;
    ColumnSpec text = column(QStringLiteral("LineText"), QStringLiteral("LineText"), 5000);
    text.entry = ColumnSpec::Entry::Text;
    // The order counts: the constructor reads the number as column 0 and the text as column 1, and
    // puts the cursor in column 1.
    s.columns = {column(QStringLiteral("LineNum"), QStringLiteral("Line #"), 600).lock(), text};
    return s;
}

}  // namespace

frmHeaderLines::frmHeaderLines(QWidget* parent)
    : QWidget(parent, OwnedWindowFlags(Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                                       Qt::WindowCloseButtonHint)) {
    setObjectName(QStringLiteral("frmHeaderLines"));
    setWindowTitle(QStringLiteral("Header Lines"));
    setFixedSize(twipsToPixels(5940), twipsToPixels(2760));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    model_ = new WorksheetTableModel(this);
    model_->configure(QStringLiteral("HeaderLines"), headerLinesSpec(), true);
    grd_ = new WorksheetGrid(this);
    grd_->setModel(model_);
    grd_->setFixedHeight(twipsToPixels(1215));
    layout->addWidget(grd_);
    model_->reload();
    // Copied straight after the load, before anything can be typed; pressCancel hands exactly
    // these pairs to RestoreHeaderLines.
    for (int r = 0; r < model_->rowCount(); ++r) asOpened_.push_back({model_->value(r, 0), model_->value(r, 1)});
    for (int c = 0; c < model_->columnCount(); ++c)
        model_->setColumnCaption(c, model_->spec().columns[static_cast<size_t>(c)].caption);
    grd_->applyColumns();
    grd_->setHeaderLines(1);
    // The three lines fill the grid's height; "Line #" already numbers them.
    QTableView* view = grd_->mainView();
    view->verticalHeader()->hide();
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // What is left for rows once the column header and the frame's top and bottom edges are taken
    // off. The division by 3 drops any remainder, so the rows never add up to more than this
    // height: 62 pixels would give three rows of 20.
    const int rowsHeight = grd_->height() - view->horizontalHeader()->height() - 2 * view->frameWidth();
    if (rowsHeight > 0) grd_->setRowHeight(pixelsToTwips(rowsHeight / 3));
    // The preparer types the lines: the window opens on line 1's text, not on its locked number.
    if (model_->rowCount() > 0) grd_->setCurrentCell(0, 1);

    lblHeaderLines_ = new QLabel(QStringLiteral("In the grid above are three Header Lines which are user-specifiable.  "
                                                "You may change each of them to any text string up to 60 characters "
                                                "in length."),
                                 this);
    lblHeaderLines_->setObjectName(QStringLiteral("lblHeaderLines"));
    lblHeaderLines_->setAlignment(Qt::AlignCenter);
    lblHeaderLines_->setWordWrap(true);
    QFont lf = lblHeaderLines_->font();
    lf.setBold(true);
    lblHeaderLines_->setFont(lf);
    layout->addWidget(lblHeaderLines_, 1);

    picButtons_ = new QWidget(this);
    picButtons_->setObjectName(QStringLiteral("picButtons"));
    picButtons_->setFixedHeight(twipsToPixels(kButtonStripHeight));
    layout->addWidget(picButtons_);
    cmdUpdate_ = boldButton(QStringLiteral("Update"), "cmdUpdate", picButtons_);
    cmdCancel_ = boldButton(QStringLiteral("&Cancel"), "cmdCancel", picButtons_);
    cmdCancel_->setDefault(true);
    // Centres the buttons in the strip: (420 - 360) / 2 leaves 30 twips above and below. The
    // widths of 2000 set next are provisional, since layoutButtons replaces them but keeps this
    // top and height.
    const int top = twipsToPixels((kButtonStripHeight - kButtonHeight) / 2);
    cmdUpdate_->setGeometry(twipsToPixels(kUpdateLeft), top, twipsToPixels(2000), twipsToPixels(kButtonHeight));
    cmdCancel_->setGeometry(twipsToPixels(kUpdateLeft + 2000 + kButtonGap), top, twipsToPixels(2000),
                            twipsToPixels(kButtonHeight));
    // Update and Cancel work inside the window: they wait only for a long command to end. Cancel
    // closes a window of a report no longer open; Update says that it writes nothing there.
    connect(cmdUpdate_, &QPushButton::clicked, this, [this] {
        if (CommandMayStart()) RunReportingFailure([this] { pressUpdate(); });
    });
    connect(cmdCancel_, &QPushButton::clicked, this, [this] {
        if (CommandMayStart()) RunReportingFailure([this] { pressCancel(); });
    });
    // A plain QWidget does not close on Escape as a QDialog does, so the key needs its own
    // shortcut.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        if (CommandMayStart()) RunReportingFailure([this] { pressCancel(); });
    });

    layoutButtons();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

frmHeaderLines* frmHeaderLines::showHeaderLines(const QIcon& icon) {
    if (!openWindow) {
        openWindow = new frmHeaderLines;
        // Closing deletes the window, so the next call builds a new one with freshly read lines
        // and a new copy for Cancel. A close that closeEvent ignores deletes nothing.
        openWindow->setAttribute(Qt::WA_DeleteOnClose);
        openWindow->setWindowIcon(icon);
    }
    ShowActive(openWindow);
    return openWindow;
}

bool frmHeaderLines::commitPending() { return grd_->takeEntry(EntryEnd::WriteRow); }

void frmHeaderLines::pressUpdate() {
    if (!commitPending()) return;
    LogMessage(QStringLiteral("Header Lines have been updated."), mb::Exclamation,
               QStringLiteral("Header Lines Updated"));
    // Passes through closeEvent, which calls commitPending again because cancelled_ is still
    // false.
    close();
}

void frmHeaderLines::pressCancel() {
    // Cancel takes back everything typed since the window opened: the line being typed and
    // the lines already written when the preparer left them. The lines are put back only into
    // the report they were read from; in any other the window only closes.
    grd_->takeBackEntry();
    if (onItsReport()) {
        try {
            RestoreHeaderLines(asOpened_);
            model_->reload();
        } catch (const db::DbError& e) {
            TellFailure(e, QStringLiteral("Brevane 2088"));
            return;
        }
    }
    // Set only once the restore has succeeded. After a failed restore the window stays open with
    // the flag false, so a later close still goes through commitPending.
    cancelled_ = true;
    close();
}

void frmHeaderLines::closeEvent(QCloseEvent* event) {
    // A line still being typed is written, not dropped; one the database refuses keeps the
    // window open with the text as typed.
    bool closes = cancelled_;
    // If commitPending throws, the assignment never happens and closes stays false, so a reported
    // failure also keeps the window open.
    if (!closes) RunReportingFailure([&] { closes = commitPending(); });
    if (!closes) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void frmHeaderLines::layoutButtons() {
    if (isMinimized()) return;
    // Shares the width so that the right margin equals the left. At 5940 twips each button gets
    // 5940 / 2 - 200 - 240 = 2530; Cancel starts at 240 + 2530 + 400 = 3170 and ends at 5700, 240
    // short of the edge.
    const double width = pixelsToTwips(this->width()) / 2 - 200 - kUpdateLeft;
    if (width <= 0) return;
    const QRect u = cmdUpdate_->geometry();
    cmdUpdate_->setGeometry(twipsToPixels(kUpdateLeft), u.y(), twipsToPixels(width), u.height());
    cmdCancel_->setGeometry(twipsToPixels(kUpdateLeft + width + kButtonGap), u.y(), twipsToPixels(width),
                            u.height());
}

// Qt holds back the resize event of a hidden widget until it is shown, so the buttons
// layoutButtons uses without a null check already exist by then.
void frmHeaderLines::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutButtons();
}

}  // namespace brevane
