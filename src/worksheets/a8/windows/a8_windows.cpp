/*
 * Turns one PartWindowConfig into a working edit or view window. specOf translates the
 * configuration into the grid's columns and per-cell rules before the base window is built, and
 * PartWindow then swaps the amount captions as the current line changes. The index in shown_ links
 * these steps: showHeaderOf compares against it, setHeader updates it and SetGrd resets it around
 * a reload. RegisterPartWindows stores factories in the catalogue, so a window is built only when
 * its factory runs.
 */
#include "worksheets/a8/windows/a8_windows.h"

#include "core/command_door.h"
#include "core/windows/dispatcher.h"
#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_model.h"

#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>

namespace brevane::a8 {

namespace {

// Grid columns 0 and 1 are the line number and description, so amounts start at index 2. Col_3,
// for example, is grid column 4, and takesEntry receives 4 - 1 = 3 for it.
WorksheetWindowSpec specOf(WindowKind kind, const PartWindowConfig& cfg) {
    const bool edit = kind == WindowKind::Edit;
    WorksheetWindowSpec s;
    s.orderBy = QStringLiteral("LineNum");
    s.where = edit ? cfg.editLines : cfg.viewLines;
    s.headerLines = !edit && cfg.viewHeaderLines > 0 ? cfg.viewHeaderLines : cfg.headerLines;
    s.columns.push_back(column(QStringLiteral("LineNum"), QStringLiteral("Line #"), cfg.lineNumberWidth).lock());
    auto description = column(QStringLiteral("LineLabel"), QStringLiteral("Description"),
                              edit ? cfg.editDescriptionWidth : cfg.viewDescriptionWidth)
                           .lock();
    if (edit || cfg.viewDescriptionWraps) description.wrapText();
    s.columns.push_back(description);
    for (int c = 1; c <= cfg.amountColumns; ++c) {
        auto a = column(QStringLiteral("Col_%1").arg(c), QString(), edit ? cfg.editAmountWidth : cfg.viewAmountWidth);
        if (edit) a.fmt(cfg.editFormat);
        else a.lock();
        s.columns.push_back(a);
    }
    if (edit) {
        // These callbacks copy cfg because they live on in the spec after this function's
        // reference has gone. Without a takesEntry function every cell is locked.
        s.cellLocked = [cfg](int, int column, const std::vector<db::Value>& v) {
            return column < 2 || !cfg.takesEntry || !cfg.takesEntry(v[0].toDouble(), column - 1);
        };
        s.decimalsFor = [cfg](int, int, const std::vector<db::Value>& v) {
            return cfg.decimals ? cfg.decimals(v[0].toDouble()) : 0;
        };
        if (cfg.format)
            s.formatFor = [cfg](int, int column, const std::vector<db::Value>& v) {
                return column < 2 ? QString() : cfg.format(v[0].toDouble());
            };
    }
    return s;
}

}  // namespace

// ---------------------------------------------------------------- shared by both kinds

template <class Base>
PartWindow<Base>::PartWindow(const QString& item, const PartWindowConfig& cfg, WindowKind kind)
    : Base(item, specOf(kind, cfg)), cfg_(cfg) {
    setHeader(0);
    QObject::connect(this->grd_->mainView()->selectionModel(), &QItemSelectionModel::currentChanged, this,
                     [this](const QModelIndex& current) { showHeaderOf(current.row()); });
}

template <class Base>
bool PartWindow<Base>::SetGrd() {
    if (cfg_.headers.size() < 2) return Base::SetGrd();
    // The reload widens a column whose heading has a word wider than the column: it is shown
    // every header's words, so that no header switched to later shows a word cut.
    for (int a = 0; a < cfg_.amountColumns; ++a) {
        // QStringList::value gives an empty string past the end, so a header with fewer captions
        // than amount columns is allowed.
        QStringList words;
        for (const auto& h : cfg_.headers) words << h.captions.value(a) << h.subtitles.value(a);
        this->spec_.columns[static_cast<size_t>(a + 2)].caption = words.join(QLatin1Char(' '));
    }
    const bool ok = Base::SetGrd();
    const int shown = shown_;
    // setHeader puts the real captions back over the joined words. Clearing shown_ again
    // afterwards gets showHeaderOf past its same-header check, so the grid receives them too.
    shown_ = -1;
    setHeader(shown);
    shown_ = -1;
    showHeaderOf(this->grd_->currentRow());
    return ok;
}

template <class Base>
void PartWindow<Base>::showHeaderOf(int row) {
    // Without a headerFor function the first header stays. A row outside the model counts as row
    // 0.
    if (!cfg_.headerFor || this->model_->rowCount() == 0) return;
    if (row < 0 || row >= this->model_->rowCount()) row = 0;
    const int h = cfg_.headerFor(this->model_->value(row, 0).toDouble());
    if (h == shown_) return;
    setHeader(h);
    // setHeader changes only the spec; the grid has to be given each amount caption separately.
    for (int c = 2; c < this->model_->columnCount(); ++c) this->setWrappedColumnCaption(c);
}

template <class Base>
void PartWindow<Base>::setHeader(int h) {
    // An index outside the headers leaves the present captions and shown_ as they are.
    if (h < 0 || h >= static_cast<int>(cfg_.headers.size())) return;
    shown_ = h;
    const AmountHeader& head = cfg_.headers[static_cast<size_t>(h)];
    for (int a = 0; a < cfg_.amountColumns; ++a) {
        auto& c = this->spec_.columns[static_cast<size_t>(a + 2)];
        c.subtitle = head.subtitles.value(a);
        c.caption = head.captions.value(a);
    }
}

// The template's members are defined in this source file, so each base class needs its
// instantiation here to link.
template class PartWindow<EditWorksheetWindow>;
template class PartWindow<ViewWorksheetWindow>;

// ---------------------------------------------------------------- edit

PartEditWindow::PartEditWindow(const QString& item, const PartWindowConfig& cfg)
    : PartWindow(item, cfg, WindowKind::Edit) {
    // Open View and Recalculate go on only once the pending row is written: a row the
    // database refuses is reported and nothing is calculated from what the file holds.
    QObject::disconnect(cmdOpenView_, &QPushButton::clicked, this, nullptr);
    QObject::disconnect(cmdRecalculate_, &QPushButton::clicked, this, nullptr);
    // Connected after the disconnects above, which would otherwise remove these handlers as well.
    connect(cmdOpenView_, &QPushButton::clicked, this, [this] { afterSave(false); });
    connect(cmdRecalculate_, &QPushButton::clicked, this, [this] { afterSave(true); });
}

void PartEditWindow::FormSetup() {
    PartWindow::FormSetup();
    cmdAdd_->setEnabled(false);
    cmdDelete_->setEnabled(false);
    // Column 2 is the first amount; the two before it are locked.
    if (model_->rowCount() > 0) grd_->setCurrentCell(0, 2);
}

void PartEditWindow::afterSave(bool calculate) {
    // The permission check comes first, so a refused start leaves the pending row unwritten.
    if (!mayStart(calculate ? kCalculateEntry : kViewOpenEntry) || !CommitGridEdit()) return;
    runBusy([this, calculate] {
        if (calculate && WorksheetWindowHooks::recalculate) WorksheetWindowHooks::recalculate();
        OpenWorksheetForm(QStringLiteral("view"), item_);
    });
}

QWidget* MakePartWindow(WindowKind kind, const QString& item, const PartWindowConfig& config) {
    if (kind == WindowKind::Edit) return new PartEditWindow(item, config);
    return new PartViewWindow(item, config);
}

void RegisterPartWindows(const QString& item, const PartWindowConfig& config, bool hasEdit) {
    auto& c = WindowCatalogue::instance();
    if (hasEdit)
        c.setEdit(item, QStringLiteral("frmEdit") + item,
                  [config](const QString& i) { return MakePartWindow(WindowKind::Edit, i, config); });
    // The factory holds its own copy of the configuration, so the caller's may go out of scope.
    c.setView(item, QStringLiteral("frmView") + item,
              [config](const QString& i) { return MakePartWindow(WindowKind::View, i, config); });
}

}  // namespace brevane::a8
