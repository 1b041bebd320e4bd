#pragma once

#include "core/db/database.h"
#include "core/logs.h"
#include "import/cost_center_mapping.h"

#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace brevane {

// Copying one worksheet from another report file (the import file) into the open one.
//
// The import file is untrusted: it may be old, damaged or made by hand. Its values are only
// ever bound as parameters; the names of tables and fields in SQL text are this file's own
// (the item codes of the dispatch table and the fields of the freshly made table), so a
// field of the other file is copied only when this file's table has a field of that name.
// Each worksheet is copied as one whole: its table is dropped, its registry row killed, the
// table made again and filled in one transaction, and any failure (a table missing from the
// other file, a layout that is not this worksheet's, a value the field refuses) leaves the
// worksheet as it was, with a message in the "Import" log that names the row refused.
// Nothing of the other file is left behind without a word: a row that is not copied (its cost
// center not mapped, no place for it here, a line the worksheet's index refuses, a worksheet
// the import does not copy) gets a line in the log naming its worksheet, line, cost center and
// the amounts it holds.

// How a worksheet is copied.
enum class ImportCopy {
    Merge,        // remade, then the other file's rows merged in by their key fields
    MergeA3,      // as Merge, each line's cost center translated through the mapping
    MergeSPart1,  // as Merge, but this file's identity cells stay this file's
    A,            // this file's row of each mapped cost center filled from the other file
    A82,          // the TOTAL line, and one new line per line whose cost center is mapped
    B1,           // rows and statistic columns moved through the mapping
    C,            // the TOTAL rows, and the rows of mapped cost centers
    DropOnly,     // B: dropped and killed, made again by the next calculation
    Nothing,      // A-1, A-3-1 part B: left as they are, their rows named in the log
};

struct ImportDispatchEntry {
    const char* item;
    ImportCopy copy;
};

// Every worksheet the import knows, with its copy. A worksheet joins the import with one entry
// here; the make routine comes from the worksheet catalogue.
const std::vector<ImportDispatchEntry>& ImportDispatchTable();

// What a copy works with. yield runs after every row copied, so that the windows stay painted.
struct ImportContext {
    db::Database& from;
    const CostCenterMapping& mapping;
    std::function<void()> yield;
};

// What a run left out of the other file, each named in the "Import" log.
struct ImportTally {
    int rowsLeftOut = 0;               // rows holding an amount that were not copied
    int worksheetsLeftAsTheyWere = 0;  // worksheets of which nothing was copied
    // The run stopped before its end (a failure, or a file another program held), and has said
    // so and what it kept: it did not finish.
    bool stopped = false;
    // Of those, another program held a file and stopped the run.
    bool stoppedByHeldFile = false;
    bool anyLeftOut() const { return rowsLeftOut > 0 || worksheetsLeftAsTheyWere > 0; }
    ImportTally& operator+=(const ImportTally& o) {
        rowsLeftOut += o.rowsLeftOut;
        worksheetsLeftAsTheyWere += o.worksheetsLeftAsTheyWere;
        return *this;
    }
};

// Another program held the report once a worksheet was gone through: as what the program keeps
// of a worksheet written was read again (the worksheet is imported), or as the messages of a
// worksheet the import copies nothing of went to the log. The run stops there as at any held
// file. unlogged holds the worksheet's messages that did not reach the log, in their order, so
// that they can still be shown with it.
class HeldAfterWorksheetWritten : public db::DbError {
public:
    HeldAfterWorksheetWritten(const db::DbError& held, QString item, std::vector<ProcessLogRow> unlogged)
        : db::DbError(held.message(), held.code(), held.file()), item_(std::move(item)), unlogged_(std::move(unlogged)) {}
    const QString& item() const { return item_; }
    const std::vector<ProcessLogRow>& unlogged() const { return unlogged_; }

private:
    QString item_;
    std::vector<ProcessLogRow> unlogged_;
};

// Copies one worksheet by its dispatch entry; an item the table does not hold is reported and
// nothing is done. Every message goes through LogMessage: with the worksheet's rows, in its
// transaction, while the import's log is open; after the transaction has ended when the copy was
// undone, so that it survives. What the program keeps of a worksheet written
// (B-1's column kinds, the provider type of S Part I) is read again from it: a failure there
// keeps nothing of before and is said in the log, or, for a file another program holds, stops
// the run (HeldAfterWorksheetWritten).
ImportTally ImpWkshts(const QString& item, const ImportContext& ctx);

// True for a worksheet that the import does not copy (its rows holding amounts are only named
// in the log).
bool ImportCopiesNothing(const QString& item);

}  // namespace brevane
