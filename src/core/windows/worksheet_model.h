#pragma once

#include "core/db/database.h"
#include "core/windows/worksheet_spec.h"

#include <QAbstractTableModel>

#include <functional>
#include <set>
#include <vector>

namespace brevane {

// The rows of a worksheet window's query, bound to its table by rowid. Null shows blank,
// numbers by their column's format. Entries collect in the current row and are written to
// the table together when the user leaves the row (commitPendingRow); a row the database
// refuses stays pending with the entries as typed.
class WorksheetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit WorksheetTableModel(QObject* parent = nullptr);

    // Binds the model to a table and its columns; editable for edit windows.
    void configure(const QString& table, const WorksheetWindowSpec& spec, bool editable);
    // Reads the rows again from the open report file (throws db::DbError). Pending entries
    // are discarded: the caller commits them first.
    void reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    const db::Value& value(int row, int column) const;
    const std::vector<db::Value>& rowValues(int row) const;
    qint64 rowId(int row) const;
    const QString& table() const { return table_; }
    const WorksheetWindowSpec& spec() const { return spec_; }
    bool isLocked(int row, int column) const;
    int decimals(int row, int column) const;
    bool isNumericColumn(int column) const;

    // The caption text shown in a column's header (lines joined by carriage returns).
    void setColumnCaption(int column, const QString& text);
    QString columnCaption(int column) const;

    bool hasPendingRow() const { return pendingRow_ >= 0; }
    int pendingRow() const { return pendingRow_; }
    // Writes the pending row. True when there was none or it was written; false with the
    // database's reason when it was refused (the row stays pending).
    bool commitPendingRow(QString* error = nullptr);
    // Forgets the pending row's entries and shows the row as it is stored.
    void revertPendingRow();
    // Deletes the row's record from the table (throws db::DbError); the model shows it until
    // the next reload.
    void deleteStoredRow(int row);

    // Runs before an entry reaches the row; may change the value or refuse it (false).
    // Unset, numeric columns are checked with AcceptNumericEntry.
    std::function<bool(int row, int column, db::Value& value)> beforeCellUpdate;
    // Runs after an entry was taken into the row (the row itself is not yet written).
    std::function<void(int row, int column)> afterCellUpdate;
    // Runs when the pending row is written, in the same transaction just before the row: what
    // a window keeps with the row's entries reaches the file with them or not at all.
    std::function<void(int row)> beforeRowWrite;

signals:
    void rowSaved(int row);

private:
    struct RowData {
        qint64 rowid = 0;
        std::vector<db::Value> values;
        std::set<int> changed;
    };
    QString selectSql(bool oneRow) const;
    std::vector<db::Value> readValues(const db::Row& r) const;

    QString table_;
    WorksheetWindowSpec spec_;
    bool editable_ = false;
    std::vector<bool> numeric_;
    std::vector<bool> date_;  // Date fields, shown as dates rather than as their stored text
    std::vector<RowData> rows_;
    std::vector<QString> captions_;
    int pendingRow_ = -1;
    bool committing_ = false;
};

}  // namespace brevane
