#pragma once

#include "core/db/file_format.h"
#include "core/db/value.h"

#include <QString>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace brevane::db {

class Database;

// The pages of the file a connection reads, to be read straight from the file through the engine's
// handle of it: the road of the readers that save a measured part of a command by reading records
// themselves (docs/file-layer.md). None where they are not what the connection reads, in the layout
// and encoding the program writes (a change of the connection's own unfinished, a "-wal", a text
// encoding other than UTF-8, a database in memory): the engine reads then. For a caller within
// one read of the file (OneRead), so that no program writes the file meanwhile.
struct ConnectionPages {
    PageLayout layout;
    PageReader read;
};
std::optional<ConnectionPages> PagesOfConnection(Database& d);

// Whether those readers read the pages at all: on, but for the size benchmark, which times each
// against the engine doing the same work.
void SetRecordsReadFromPages(bool on);
bool RecordsFromPages();

// One cell of a wide row in the room of a number, so that many rows of a wide table are held
// in little memory: a stored number (whole or real), or a NaN, which the engine never gives
// back as a number (it reads a stored one as Null), marking Null or the place of another value
// (a text) among the row's others.
class NumberCell {
public:
    static NumberCell number(double n) { return std::isnan(n) ? null() : NumberCell(n); }
    static NumberCell null() { return NumberCell(std::bit_cast<double>(kMark)); }
    static NumberCell other(size_t place) { return NumberCell(std::bit_cast<double>(kMark | (place + 1))); }
    bool isNumber() const { return !std::isnan(value_); }
    double value() const { return value_; }
    // Of a cell that holds no number: -1 for Null, else its place among the others.
    qsizetype otherPlace() const {
        return static_cast<qsizetype>(std::bit_cast<std::uint64_t>(value_) & 0xffffffffu) - 1;
    }

private:
    static constexpr std::uint64_t kMark = 0x7ff8'0000'0000'0000u;  // a quiet NaN
    explicit NumberCell(double v) : value_(v) {}
    double value_;
};

// The cells of one row of a wide table, from a given field to its last.
struct NumberCells {
    std::vector<NumberCell> cells;
    // The values that are no number, as the engine gives them (a text; a blob as its bytes read
    // as UTF-8).
    std::vector<Value> others;
};

// Where ReadNumberCells read the cells from.
enum class CellsReadFrom { Pages, Engine };

// Reads the cells of rows of a table by their rowids (as the engine reads "rowid": the values of
// a field that takes that name, where one does), from the field at first (counted from 0) to the
// table's last, batch after batch (a page's rows of a print). A wide table's row is read
// at the cost of its bytes: straight from its record on the pages of the file, found by its rowid
// in the table's tree, where PagesOfConnection gives them; by the engine otherwise, and wherever
// the pages are not as the file format lays out a table of such fields. Each batch is read within
// one read of the file (the caller's transaction, or one of its own, OneRead), in which no program
// commits a change to it; another program may commit one between two batches that the caller
// reads outside a transaction of its own.
class NumberCellsReader {
public:
    using EachRow = std::function<void(size_t place, const NumberCells& row)>;
    NumberCellsReader(Database& d, const QString& table, int first);
    // Hands each the row of each of the rowids (which may come in any order) with its place
    // among them, the row valid during the call alone; a rowid that no row has is not handed.
    // Where the pages fail partway, the engine hands every row again: the last handing of a
    // row counts.
    CellsReadFrom read(std::span<const std::int64_t> rowids, const EachRow& each);

private:
    // What the schema says of the table, worked out again only when the schema changed: the
    // first page of its tree, its fields, and whether its records hold them one for one (no field
    // the engine works out: a rowid named as a field, a generated one) and its rows are found by
    // their rowids (no field is named "rowid", which the caller's rowids and the engine's
    // reading would then be values of).
    struct Shape {
        std::int64_t schemaVersion = -1;
        std::int64_t root = 0;
        int fields = 0;
        bool recordsHoldFields = false;
    };
    bool readFromPages(std::span<const std::int64_t> rowids, const EachRow& each);
    void readByEngine(std::span<const std::int64_t> rowids, const EachRow& each);

    Database& d_;
    QString table_;
    int first_;
    Shape shape_;
    NumberCells row_;  // the row being handed, its room kept for the next
};

}  // namespace brevane::db
