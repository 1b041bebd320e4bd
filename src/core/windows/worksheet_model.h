#pragma once

#include "core/db/database.h"
#include "core/windows/worksheet_spec.h"

#include <QAbstractTableModel>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace brevane {

// The rows of a worksheet window's query, bound to its table by rowid. Null shows blank,
// numbers by their column's format. Entries collect in the current row and are written to
// the table together when the user leaves the row (commitPendingRow); a row the database
// refuses stays pending with the entries as typed.
//
// A reload reads the whole table when it is small. A large one (the allocation worksheets
// of a long cost-center list: thousands of rows of a thousand columns and more) is read a
// block of rows at a time as the grid asks for them, by rowid, and only the blocks used last
// are kept; a row with entries, or deleted, is kept whole until the next reload. While the
// report file is in the middle of a write (a calculation that yields to the window system)
// no block is read: a row not read yet shows blank until the write is over.
class WorksheetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // How much is read and kept: a table of up to wholeTableCells cells is read whole; a
    // larger one in blocks of blockRows rows, keeping as many blocks as keptCells cells
    // hold (at least four). Tests set them lower to read a small table block by block.
    struct ReadLimits {
        qsizetype wholeTableCells = 250000;
        int blockRows = 32;
        qsizetype keptCells = 400000;
    };
    static ReadLimits& readLimits();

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
    // Why a row was not written: its entries broke a rule of the table, or a cause outside them
    // that no typing can mend (a full disk, another program's change, the file gone), or another
    // program holds the file.
    enum class Refusal { Entries, Outside, HeldFile };
    // Writes the pending row. True when there was none or it was written; false with the
    // database's reason when it was refused (the row stays pending), and why in cause.
    // An entry whose check could not read the file when it was typed (another program held it)
    // is checked first: when the check refuses it now, it has said so, the entry is discarded
    // (refusedColumn names its cell), the rest of the row stays pending and error is empty.
    bool commitPendingRow(QString* error = nullptr, Refusal* cause = nullptr);
    // The column of the entry the last commitPendingRow discarded on its check; -1 when none.
    int refusedColumn() const { return refusedColumn_; }
    // Forgets the pending row's entries and shows the row as it is stored (as it was read
    // before its first entry when the file cannot be read now): the row is no longer pending.
    void revertPendingRow();
    // The entries the pending row holds, as the window shows them: "line 33.00, column
    // 'Salaries 1': 24000"; empty when none is pending.
    QString pendingEntriesText() const;
    // A column as the preparer finds it on the screen, for every sentence that names one: by the
    // heading the grid shows above it ("column 'Salaries 1'"), or, where it shows none, by its
    // place among the columns shown ("the 3rd column from the left").
    QString columnName(int column) const;
    // How many entries the pending row holds not yet written.
    int pendingEntryCount() const;
    // Called by a check that writes its entry into the report file itself (a name carried into
    // the worksheets as it is taken): the entry it accepts is stored, not one that the row has
    // still to write or that dropping the row's entries takes back.
    void entryStoredByCheck() { storedByCheck_ = true; }
    // The line a row shows in the first column the window shows ("33.00").
    QString lineText(int row) const;
    // True when the entry fits the cell's field; otherwise says so in the words of every length
    // refusal (the entry is discarded). Every entry is checked so after the window's own check;
    // a check that acts on the entry at once asks first.
    bool fitsItsField(int column, const db::Value& v) const;
    // Deletes the row's record from the table (throws db::DbError); the model shows it until
    // the next reload.
    void deleteStoredRow(int row);
    // The fields of the row written last that took entries.
    const QStringList& lastWrittenFields() const { return writtenFields_; }
    // After another window wrote these fields of the row of that rowid: shows the row as the
    // table holds it now, reading that row alone (when its block is read at all yet). False when
    // only a reload shows the rows truly: another table, a field that chooses or orders the rows,
    // a row the model does not show, a row with entries or a deletion held, a row gone. Throws
    // db::DbError when the row cannot be read.
    bool refreshWrittenRow(const QString& table, qint64 rowid, const QStringList& fields);

    // Runs before an entry reaches the row; may change the value or refuse it (false).
    // Unset, numeric columns are checked with AcceptNumericEntry.
    std::function<bool(int row, int column, db::Value& value)> beforeCellUpdate;
    // Runs after an entry was taken into the row (the row itself is not yet written).
    std::function<void(int row, int column)> afterCellUpdate;
    // Runs when the pending row is written, in the same transaction just before the row: what
    // a window keeps with the row's entries reaches the file with them or not at all.
    std::function<void(int row)> beforeRowWrite;
    // Drops the hooks above and the rules of the window's spec (locks, decimals, formats by
    // row): the window that gave them is being taken down.
    void dropWindowRules();

signals:
    void rowSaved(int row);

private:
    // Rows of the table as stored, read together.
    struct Block {
        std::vector<std::vector<db::Value>> rows;
        quint64 used = 0;
    };
    // A row kept whole until the next reload: one with entries not yet written, or one whose
    // record was deleted.
    struct HeldRow {
        std::vector<db::Value> values;
        std::vector<db::Value> stored;  // as read before the first entry, with what checks stored since
        std::set<int> changed;
        // Entries taken as typed because their check could not read the file: checked again
        // before the row is written.
        std::set<int> unchecked;
        bool deleted = false;
    };
    QString fieldList() const;
    QString selectSql(bool oneRow) const;
    std::vector<db::Value> readValues(const db::Row& r) const;
    // The row as stored, read with its block when it is not at hand; blank when it cannot be
    // read now. A reference stays valid while fewer blocks than are kept are read after it.
    const std::vector<db::Value>& storedRow(int row) const;
    void readBlock(size_t block) const;
    // The rows of the block that begins at first, read by rowid (throws db::DbError).
    std::unique_ptr<Block> readRows(db::Database& d, const QString& sql, const std::vector<qint64>& rowids, size_t first,
                                    size_t blockRows) const;
    HeldRow& holdRow(int row);
    // The window's check of an entry, then its field's length; may change the value. Throws
    // when the check could not be made (the file could not be read). stored: the check wrote
    // the entry into the file itself.
    bool checkEntry(int row, int column, db::Value& v, bool* stored);
    // Checks the pending row's entries taken unchecked; false when one of them cannot be
    // checked yet (error and cause say why) or was refused (refusedColumn_).
    bool checkUncheckedEntries(QString* error, Refusal* cause);
    // A column's heading as the window shows it, on one line: its words, then its number.
    QString columnHeading(int column) const;
    // Ends the hold of a row that is not deleted, keeping its values as the stored ones.
    void releaseRow(int row);

    QString table_;
    WorksheetWindowSpec spec_;
    bool editable_ = false;
    std::vector<bool> numeric_;
    std::vector<bool> date_;  // Date fields, shown as dates rather than as their stored text
    std::vector<bool> lineNumber_;  // line and cost-center numbers, shown with their two decimals
    std::vector<int> textWidth_;  // the characters a Text field holds; 0 for other fields
    std::vector<qint64> rowids_;
    int blockRows_ = 1;       // every row when the table was read whole
    size_t blocksKept_ = 1;
    QString blockSql_;
    mutable std::vector<std::unique_ptr<Block>> blocks_;
    mutable std::vector<size_t> loaded_;  // the blocks at hand
    mutable quint64 uses_ = 0;
    mutable std::vector<db::Value> blank_;
    mutable bool readFailureShown_ = false;
    std::map<int, HeldRow> held_;
    std::vector<QString> captions_;
    int pendingRow_ = -1;
    int refusedColumn_ = -1;
    QStringList writtenFields_;
    bool committing_ = false;
    bool storedByCheck_ = false;
};

}  // namespace brevane
