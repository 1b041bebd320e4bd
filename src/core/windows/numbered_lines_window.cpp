/*
 * Keeps a worksheet's numbered lines in step with its Add and Delete buttons. Add has the derived
 * window insert a line under the next number; Delete removes one stored row and moves the later
 * numbers down. Both then reload the grid, find the row to make current by its number in column 0,
 * and set the buttons again. The buttons also follow each move of the current cell.
 */
#include "core/windows/numbered_lines_window.h"

#include "core/line_key.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/renumber.h"
#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_model.h"
#include "core/working_state.h"

#include <QItemSelectionModel>

#include <algorithm>
#include <QPushButton>
#include <QTableView>

namespace brevane {

using db::Value;

NumberedLinesEditWindow::NumberedLinesEditWindow(const QString& item, WorksheetWindowSpec spec, Lines lines,
                                                 QWidget* parent)
    : EditWorksheetWindow(item, std::move(spec), parent), lines_(std::move(lines)) {
    connect(grd_->mainView()->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { updateAddDelete(); });
}

void NumberedLinesEditWindow::FormSetup() {
    EditWorksheetWindow::FormSetup();
    // Opening counts as the first move of the current cell, so that Add is offered on a
    // worksheet without lines.
    updateAddDelete();
}

int NumberedLinesEditWindow::lineCount() { return model_->rowCount(); }

void NumberedLinesEditWindow::updateAddDelete() {
    // Both go off first, so that a count the database refuses leaves neither on offer.
    cmdAdd_->setEnabled(false);
    cmdDelete_->setEnabled(false);
    int n = 0;
    try {
        n = lineCount();
    } catch (const db::DbError&) {
        return;
    }
    cmdAdd_->setEnabled(n < lines_.limit);
    cmdDelete_->setEnabled(n > 0);
}

void NumberedLinesEditWindow::refuse(const QString& text, const QString& title) {
    services().ui->beep();
    services().ui->messageBox(text, mb::Critical, title);
}

void NumberedLinesEditWindow::addLine() {
    // Taken before the insert, since by default it is the line count plus one.
    const int number = nextNumber();
    insertLine(number);
    if (!SetGrd()) tellReloadFailure();
    for (int r = model_->rowCount() - 1; r >= 0; --r)
        if (model_->value(r, 0).toDouble() == number) {
            grd_->setCurrentCell(r, lines_.addColumn);
            break;
        }
    updateAddDelete();
}

void NumberedLinesEditWindow::deleteLine() {
    QItemSelectionModel* sel = grd_->mainView()->selectionModel();
    QModelIndexList rows = sel->selectedRows();
    // Without a whole row highlighted, the current row is highlighted and taken instead.
    if (rows.isEmpty() && grd_->currentRow() >= 0) {
        grd_->mainView()->selectRow(grd_->currentRow());
        rows = sel->selectedRows();
    }
    if (rows.isEmpty()) return refuse(kNoneSelected, QStringLiteral("Error: No line Selected to Delete"));
    if (rows.size() > 1) return refuse(kManySelected, QStringLiteral("Error: More Than One line Selected to Delete"));

    const int row = rows.first().row();
    // Read before the row goes, as the gap and the search after the reload both need it.
    const Value number = model_->value(row, 0);
    {
        db::Transaction tx(ws().db());
        model_->deleteStoredRow(row);
        // Only after the delete is the number free for the next line to take.
        closeGap(number);
        tx.commit();
    }
    if (!SetGrd()) tellReloadFailure();
    // The line that took the deleted number, or the new last line.
    for (int r = model_->rowCount() - 1; r >= 0; --r)
        if (model_->value(r, 0).toDouble() <= number.toDouble()) {
            // At least column 1, which keeps the current cell off the number column.
            grd_->setCurrentCell(r, std::max(grd_->currentColumn(), 1));
            break;
        }
    afterRowSaved(-1);
    updateAddDelete();
}

void NumberedLinesEditWindow::closeGap(const Value& number) {
    ShiftNumbers(ws().db(), NumberedRun(model_->table(), lines_.field).above(number.toDouble()).below(lines_.below),
                 -1);
}

void NumberedLinesEditWindow::shiftLines(double after, double below, int hundredths) {
    ShiftNumbers(ws().db(), NumberedRun(model_->table(), lines_.field).above(after).below(below),
                 lineOfKey(hundredths));
}

bool NumberedLinesEditWindow::canClose() {
    if (model_->rowCount() == 0) return true;
    // With no current row (-1) the first is checked; the return above keeps the upper bound from
    // falling below 0.
    const int row = std::clamp(grd_->currentRow(), 0, model_->rowCount() - 1);
    Value v = model_->value(row, 1);
    if (beforeCellUpdate(row, 1, v)) return true;
    grd_->setFocus();
    return false;
}

}  // namespace brevane
