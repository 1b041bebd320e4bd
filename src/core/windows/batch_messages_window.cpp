/*
 * Builds and fills the message grid window and sizes it to its rows. QtMessageWindow::show creates
 * the window when there is none, and fill loads the rows and calls openLargeEnough, which needs
 * the layout of placeControls to measure what the rows take. Later resizes run placeControls
 * again, so the message column and the row heights follow the window's width. Design sizes are in
 * twips and pass through twips() before they reach a widget.
 */
#include "core/windows/batch_messages_window.h"

#include "core/windows/loaded_windows.h"
#include "core/working_state.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTableWidget>

#include <algorithm>

namespace brevane {

namespace {
// In twips; at 96 dots per inch the two columns become 40 and 53 pixels wide.
constexpr int kLevelWidth = 600;
constexpr int kFormWidth = 800;
}  // namespace

frmBatchMsgs::frmBatchMsgs(QWidget* parent)
    : QDialog(parent), tbTitle_(new QLineEdit(this)), flxGrid_(new QTableWidget(this)), cmdClose_(new QPushButton(this)) {
    setObjectName(QStringLiteral("frmBatchMsgs"));
    setWindowTitle(QStringLiteral("View Messages"));
    setWindowIcon(QApplication::windowIcon());
    setModal(false);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 128));
    setPalette(pal);

    tbTitle_->setObjectName(QStringLiteral("tbTitle"));
    tbTitle_->setReadOnly(true);
    tbTitle_->setFrame(false);
    tbTitle_->setAlignment(Qt::AlignCenter);
    QFont bold = tbTitle_->font();
    bold.setBold(true);
    tbTitle_->setFont(bold);
    tbTitle_->setStyleSheet(QStringLiteral("QLineEdit { background: rgb(0,0,128); color: white; }"));
    tbTitle_->setFocusPolicy(Qt::NoFocus);

    flxGrid_->setObjectName(QStringLiteral("flxGrid"));
    flxGrid_->setColumnCount(3);
    flxGrid_->setHorizontalHeaderLabels({QStringLiteral("Level"), QStringLiteral("Form"), QStringLiteral("Message")});
    flxGrid_->horizontalHeaderItem(0)->setTextAlignment(Qt::AlignCenter);
    flxGrid_->horizontalHeaderItem(1)->setTextAlignment(Qt::AlignCenter);
    flxGrid_->horizontalHeaderItem(2)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    flxGrid_->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: blue; color: white; }"));
    flxGrid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    flxGrid_->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Hidden, yet its sections still hold the row heights that openLargeEnough adds up.
    flxGrid_->verticalHeader()->setVisible(false);
    flxGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    flxGrid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    flxGrid_->setWordWrap(true);

    cmdClose_->setObjectName(QStringLiteral("cmdClose"));
    cmdClose_->setText(QStringLiteral("&Close"));
    QFont bf = cmdClose_->font();
    bf.setBold(true);
    cmdClose_->setFont(bf);
    // A push button in a dialog is auto-default unless told otherwise, and Enter would then press
    // it. Here Enter closes the window only if DebugMode was on when the window was built.
    cmdClose_->setAutoDefault(false);
    cmdClose_->setDefault(ws().DebugMode);
    connect(cmdClose_, &QPushButton::clicked, this, &QDialog::close);

    setMinimumSize(twips(2000), twips(3000));
    resize(twips(8265), twips(4530));
    // These two widths must stand before placeControls runs, because messageColumnWidth subtracts
    // them from the grid's width.
    flxGrid_->setColumnWidth(0, twips(kLevelWidth));
    flxGrid_->setColumnWidth(1, twips(kFormWidth));
    placeControls();
}

// Rounds to the nearest pixel: at 96 dots per inch 8265 gives 551 and 4530 gives 302. Heights use
// the horizontal resolution too.
int frmBatchMsgs::twips(int t) const { return qRound(t * logicalDpiX() / 1440.0); }

// Replaces whatever the grid held, so an open window can be filled again. The rows must exist
// before setItem puts anything in them; the grid then owns the items and deletes them when they
// are cleared.
void frmBatchMsgs::fill(const ProcessLogView& view) {
    tbTitle_->setText(view.title);
    flxGrid_->clearContents();
    flxGrid_->setRowCount(static_cast<int>(view.rows.size()));
    int row = 0;
    for (const auto& r : view.rows) {
        auto* level = new QTableWidgetItem(r.level);
        level->setTextAlignment(Qt::AlignCenter);
        auto* form = new QTableWidgetItem(r.form);
        form->setTextAlignment(Qt::AlignCenter);
        flxGrid_->setItem(row, 0, level);
        flxGrid_->setItem(row, 1, form);
        flxGrid_->setItem(row, 2, new QTableWidgetItem(r.message));
        ++row;
    }
    if (row > 0) flxGrid_->setCurrentCell(0, 0);
    openLargeEnough();
}

void frmBatchMsgs::openLargeEnough() {
    // Wide enough for the longest message on one line and tall enough for every row, as far as
    // the screen allows, and never below the designed size; a message wider than that wraps
    // onto as many lines as it needs.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, width(), height());
    const QFontMetrics fm(flxGrid_->font());
    int widest = 0;
    for (int r = 0; r < flxGrid_->rowCount(); ++r)
        if (const QTableWidgetItem* item = flxGrid_->item(r, 2))
            widest = std::max(widest, fm.horizontalAdvance(item->text()) + 2 * fm.averageCharWidth());
    // All of the window's width that is not message column: borders, the other two columns and the
    // scroll bar. If that is 131 pixels and the widest message needs 700, the window asks for 831.
    const int besideMessage = width() - messageColumnWidth();
    // The upper bound is raised to the designed width because std::clamp needs its bounds in
    // order: on a screen 500 pixels wide, nine tenths is 450, less than 551.
    const int w = std::clamp(besideMessage + widest, twips(8265), std::max(area.width() * 9 / 10, twips(8265)));
    resize(w, height());
    // The rows take their heights at the new width (a window not yet shown has no resize event).
    placeControls();
    int rows = flxGrid_->horizontalHeader()->height() + 2 * flxGrid_->frameWidth();
    for (int r = 0; r < flxGrid_->rowCount(); ++r) rows += flxGrid_->rowHeight(r);
    // 1700 is the height placeControls keeps back from the grid, so the two numbers must change
    // together.
    const int h = std::clamp(rows + twips(1700), twips(4530), std::max(area.height() * 8 / 10, twips(4530)));
    resize(w, h);
}

int frmBatchMsgs::messageColumnWidth() const {
    // What the grid leaves the message column beside the level and form columns and a
    // vertical scroll bar, so that no row needs a horizontal one.
    const int scrollBar = flxGrid_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, flxGrid_);
    // The floor keeps the column usable when the other columns take up the whole grid.
    return std::max(flxGrid_->width() - 2 * flxGrid_->frameWidth() - flxGrid_->columnWidth(0) -
                        flxGrid_->columnWidth(1) - scrollBar,
                    twips(200));
}

void frmBatchMsgs::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    placeControls();
}

void frmBatchMsgs::placeControls() {
    const int w = width();
    const int h = height();
    // The grid ends 1200 above the window's bottom edge and the button starts at 900, which leaves
    // 300 between them. The lower bound of 1 keeps the size positive in a very small window.
    flxGrid_->setGeometry(twips(100), twips(500), std::max(w - twips(300), 1), std::max(h - twips(1700), 1));
    // The width comes before the row heights, since the wrapping they are measured from depends on
    // it.
    flxGrid_->setColumnWidth(2, messageColumnWidth());
    // Each row as tall as its wrapped message, so that none is cut short.
    flxGrid_->resizeRowsToContents();
    tbTitle_->setGeometry(0, twips(100), w, twips(300));
    cmdClose_->setGeometry(w - twips(1875), h - twips(900), twips(1575), twips(375));
}

void QtMessageWindow::show(const ProcessLogView& view) {
    // window_ is a QPointer and turns null by itself once a closed window is destroyed, so the
    // next call builds a new one; a window still open is refilled.
    if (!window_) {
        // The main window's own, kept above it; without one (a test), the active window's.
        QWidget* owner = ProgramMainWindow();
        window_ = new frmBatchMsgs(owner ? owner : QApplication::activeWindow());
        window_->setAttribute(Qt::WA_DeleteOnClose);
    }
    // Filled before it is shown, so that a new window appears at its final size.
    window_->fill(view);
    ShowActive(window_);
}

void QtMessageWindow::close() {
    if (window_) window_->close();
}

}  // namespace brevane
