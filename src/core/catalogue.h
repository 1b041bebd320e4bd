#pragma once

#include "core/db/schema.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace brevane {

// What the program knows how to do with one worksheet or part: make its table, calculate it
// and print it. Each worksheet module registers its items here when the program loads; the
// new-report builder, the whole-report calculation and print, the rebuild, the windows, the
// ECR and the import walk this catalogue, so a worksheet that is not built is simply absent.
struct WorksheetEntry {
    QString item;                            // item code, also the table's name ("A1", "A85p1O")
    int level = 0;                           // calculation level it is registered with
    std::function<void()> make;              // creates the table with its default rows; registers "Make"
    std::function<void()> calc;              // empty when the worksheet is not calculated
    // Prints the worksheet: a file number below 1 writes and prints its own file, 1 or more
    // appends to that open print file.
    std::function<void(int fileNumber)> print;
    // Items printed by one routine share a group (the parts of A-3-1, of A-8-3, ...): a
    // whole-report print runs each group once. Empty means the item alone.
    QString printGroup;
};

class WorksheetCatalogue {
public:
    static WorksheetCatalogue& instance();

    // Each sets one routine of an item, adding the item the first time; the level comes
    // from the table of calculation levels. Returns true so that a module can register
    // from a static initialiser.
    bool setMake(const QString& item, std::function<void()> make);
    bool setCalc(const QString& item, std::function<void()> calc);
    bool setPrint(const QString& item, std::function<void(int)> print, const QString& printGroup = {});

    // The fields a make routine gives its table (a worksheet's, or a support table's such as
    // B1X), in the order it makes them; for B and B-1 those before the cost centers' columns,
    // which follow the cost-center list. Registered with the make routine, which makes its
    // table from the same schema: a report file whose table lacks one of them is refused.
    bool setFields(const QString& table, std::function<db::TableSchema()> fields);
    // The fields registered for a table, case ignored; empty when none are.
    std::optional<db::TableSchema> fieldsOf(const QString& table) const;

    // The entry of an item, case ignored; null when the item is not in the catalogue.
    const WorksheetEntry* find(const QString& item) const;
    // Every entry, in ascending calculation level, then item code.
    std::vector<const WorksheetEntry*> entries() const;

    // Tests start from an empty catalogue and put it back afterwards.
    std::map<QString, WorksheetEntry> snapshot() const { return entries_; }
    void restore(std::map<QString, WorksheetEntry> s) { entries_ = std::move(s); }
    void clear() { entries_.clear(); }

private:
    WorksheetEntry& entry(const QString& item);
    std::map<QString, WorksheetEntry> entries_;  // keyed by upper-cased item code
    std::map<QString, std::function<db::TableSchema()>> fields_;  // keyed by upper-cased table name
};

}  // namespace brevane
