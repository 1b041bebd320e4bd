#pragma once

#include "core/db/value.h"
#include "core/window_layout.h"
#include "core/windows/report_window.h"
#include "core/windows/window_catalogue.h"
#include "core/windows/worksheet_spec.h"

#include <QWidget>

#include <functional>

class QPushButton;
class QToolButton;

namespace brevane {

class WorksheetGrid;
class WorksheetTableModel;

// What a key typed on a cell that takes no entry says.
inline const QString kLockedCell = QStringLiteral("The cell you are attempting to input or modify does not accept changes.");

// What the worksheet windows call outside themselves. The shell sets recalculate to the
// whole-report calculation (which reloads every open window), which passes the command door as
// Calculate Entire CRF does; until then Recalculate only commits the pending row and, in an edit
// window, opens the view window.
struct WorksheetWindowHooks {
    static inline std::function<void()> recalculate;
};

// The part of the pattern common to edit and view windows: the caption that names the
// kind and item ("Edit Worksheet A1"), the grid `grd` over the worksheet's table, the
// button strip `picButtons` with the Previous and Next picture buttons, FormSetup and
// SetGrd, and the layout on resize. A window is closed by deleting it (it is made afresh
// the next time it is opened).
class WorksheetWindow : public QWidget, public ReportWindow {
    Q_OBJECT
public:
    WorksheetWindow(WindowKind kind, const QString& item, WorksheetWindowSpec spec, QWidget* parent = nullptr);
    ~WorksheetWindow() override;

    WindowKind kind() const { return kind_; }
    const QString& item() const { return item_; }
    const WorksheetWindowSpec& spec() const { return spec_; }
    WorksheetGrid* grd() const { return grd_; }
    WorksheetTableModel* model() const { return model_; }
    QWidget* picButtons() const { return picButtons_; }
    QToolButton* cmdPrevious() const { return cmdPrevious_; }
    QToolButton* cmdNext() const { return cmdNext_; }
    QPushButton* cmdRecalculate() const { return cmdRecalculate_; }
    QPushButton* cmdClose() const { return cmdClose_; }

    // Sets the caption, loads the grid, works out the Next and Previous tool tips and
    // disables the buttons the worksheet does not use.
    virtual void FormSetup();
    // Reloads the grid from the open report file: the entry being typed is taken and the
    // pending row written first (no message of the row), then
    // the rows, column widths, locks, formats, header lines, split and wrapped captions.
    // False (the window keeps what it shows) when the row cannot be written or the table
    // cannot be read; the reason goes to lastError().
    Q_INVOKABLE virtual bool SetGrd();
    const QString& lastError() const { return lastError_; }
    // A reload asked from outside the window (opening it again, the reload after a save or
    // a calculation). By default SetGrd; a window that shows more than its grid, or that
    // reloads only at a moment of its own, says so here.
    virtual bool reloadRequested() { return SetGrd(); }
    // Another window of the report wrote these fields of the row of that rowid in the table: the
    // window shows the table as it holds it now. Where the grid shows that table and the fields
    // neither choose nor order its rows, the row alone is read again (an entry costs the same
    // whether or not the window is open); otherwise, or when it cannot be read, the window is
    // reloaded as from outside.
    virtual void rowWritten(const QString& table, qint64 rowid, const QStringList& fields);

    // Wraps the caption of one column for its current width.
    void setWrappedColumnCaption(int column);
    // The sum of the visible column widths over the panes, with 42 for each pane beyond
    // the first (twips): what the window must be wide enough to show.
    double visibleColumnsWidth() const;

protected:
    // Runs in SetGrd after the pending row is written and before the rows are read again:
    // a worksheet that tidies its table before showing it does so here.
    virtual void beforeReload() {}
    // The layout of the window for its current size (the resize handler).
    virtual void layoutForm() = 0;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    // Disables the window and shows the hourglass while an action runs; reports a failure. The
    // action works on the window's own report only (refused, and said, on another).
    void runBusy(const std::function<void()>& action);
    // The door before each of the window's commands (WindowCommandMayStart): menuEntry names
    // the menu entry that starts the same command (kCalculateEntry for Recalculate), empty for
    // one that works inside the window. False: the command does not start.
    bool mayStart(const QString& menuEntry = QString());
    // The Open menu entry of this window's kind (Edit > Open, View > Open A View).
    const QString& openEntry() const;
    // The grid's gate before a command of the window (Open View, Recalculate, Add, Delete, Next,
    // Previous) and before it closes: the entry being typed is taken and its row written, and
    // what the window held to tell from when it was left is told. False (the command stops,
    // the window stays open) when the entry or the row was refused.
    bool CommitGridEdit();
    // Says a failure; nothing for an empty text (a refusal the check itself told).
    void reportFailure(const QString& what);
    // Says why SetGrd failed: a file another program holds under the title every command gives it.
    void tellReloadFailure();
    // Places the strip's buttons from a layout result (twips) and sizes the grid.
    void applyLayout(const FormLayout& layout, const std::vector<QWidget*>& stripButtons);
    FormMetrics metrics() const;
    // Keeps the window from being made smaller than its layout allows.
    void updateMinimumSize();
    QPushButton* addStripButton(const QString& objectName, const QString& text);

    WindowKind kind_;
    QString item_;
    WorksheetWindowSpec spec_;
    WorksheetGrid* grd_ = nullptr;
    WorksheetTableModel* model_ = nullptr;
    QWidget* picButtons_ = nullptr;
    QToolButton* cmdPrevious_ = nullptr;
    QToolButton* cmdNext_ = nullptr;
    QPushButton* cmdRecalculate_ = nullptr;
    QPushButton* cmdClose_ = nullptr;
    QString lastError_;
    bool lastErrorHeld_ = false;  // lastError_ says another program holds the file
    bool laying_ = false;
};

// An edit window: the grid takes entries, checked before a cell is taken and written row
// by row; Add, Delete, Open View, Recalculate and Close between Previous and Next.
// Worksheets with special behaviour subclass it and override the hooks below.
class EditWorksheetWindow : public WorksheetWindow {
    Q_OBJECT
public:
    EditWorksheetWindow(const QString& item, WorksheetWindowSpec spec, QWidget* parent = nullptr);

    QPushButton* cmdAdd() const { return cmdAdd_; }
    QPushButton* cmdDelete() const { return cmdDelete_; }
    QPushButton* cmdOpenView() const { return cmdOpenView_; }

    void FormSetup() override;
    // The Open View action: write the pending row, open or reload the view window.
    void openView();
    void recalculate();

protected:
    // Line insertion and deletion of worksheets with user lines.
    virtual void addLine() {}
    virtual void deleteLine() {}
    // A changed cell is about to be taken: true lets it through (the value may be changed).
    // By default numeric columns are checked with AcceptNumericEntry.
    virtual bool beforeCellUpdate(int row, int column, db::Value& value);
    // An entry was taken into the row (before the row is written).
    virtual void afterCellUpdate(int /*row*/, int /*column*/) {}
    // A key was typed on a cell that takes no entry: by default the window says so.
    virtual void lockedCellTyped(int row, int column);
    // A changed row was written (-1: lines were added or deleted): by default the open view
    // window of the worksheet shows it (rowWritten), or reloads for -1.
    virtual void afterRowSaved(int row);
    // Close rules of the worksheet beyond the pending row; false keeps the window open.
    virtual bool canClose() { return true; }

    void layoutForm() override;
    void closeEvent(QCloseEvent* e) override;

    QPushButton* cmdAdd_ = nullptr;
    QPushButton* cmdDelete_ = nullptr;
    QPushButton* cmdOpenView_ = nullptr;
};

// A view window: the grid shows the worksheet and takes no entries; Recalculate, Print,
// Open Edit and Close between Previous and Next.
class ViewWorksheetWindow : public WorksheetWindow {
    Q_OBJECT
public:
    ViewWorksheetWindow(const QString& item, WorksheetWindowSpec spec, QWidget* parent = nullptr);

    QPushButton* cmdPrint() const { return cmdPrint_; }
    QPushButton* cmdOpenEdit() const { return cmdOpenEdit_; }

    void FormSetup() override;
    void openEdit();
    void recalculate();
    // Prints the worksheet through its print routine in the catalogue, file number 0.
    void print();

protected:
    void layoutForm() override;

    QPushButton* cmdPrint_ = nullptr;
    QPushButton* cmdOpenEdit_ = nullptr;
};

}  // namespace brevane
