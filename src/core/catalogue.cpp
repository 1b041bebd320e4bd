/*
 * Holds one program-wide table of worksheets, keyed by upper-cased item code, and a separate one
 * of table schemas. The setters can run in whatever order, since the first to name an item creates
 * its entry; find and entries only read. An entry may therefore be listed with some of its
 * functions still unset.
 */
#include "core/catalogue.h"

#include "core/registry.h"

#include <algorithm>
#include <stdexcept>

namespace brevane {

WorksheetCatalogue& WorksheetCatalogue::instance() {
    static WorksheetCatalogue c;
    return c;
}

// The first caller's spelling stays in item: after "CCs", asking for "CCS" returns that same
// entry. An item without a registered level throws before anything is stored.
WorksheetEntry& WorksheetCatalogue::entry(const QString& item) {
    auto it = entries_.find(item.toUpper());
    if (it != entries_.end()) return it->second;
    const auto level = RegisteredCalcLevel(item);
    if (!level) throw std::logic_error("No calculation level is known for item " + item.toStdString());
    WorksheetEntry e;
    e.item = item;
    e.level = *level;
    return entries_.emplace(item.toUpper(), std::move(e)).first->second;
}

bool WorksheetCatalogue::setMake(const QString& item, std::function<void()> make) {
    entry(item).make = std::move(make);
    return true;
}

bool WorksheetCatalogue::setCalc(const QString& item, std::function<void()> calc) {
    entry(item).calc = std::move(calc);
    return true;
}

bool WorksheetCatalogue::setPrint(const QString& item, std::function<void(int)> print, const QString& printGroup) {
    auto& e = entry(item);
    e.print = std::move(print);
    e.printGroup = printGroup;
    return true;
}

bool WorksheetCatalogue::setFields(const QString& table, std::function<db::TableSchema()> fields) {
    fields_[table.toUpper()] = std::move(fields);
    return true;
}

std::optional<db::TableSchema> WorksheetCatalogue::fieldsOf(const QString& table) const {
    auto it = fields_.find(table.toUpper());
    if (it == fields_.end()) return std::nullopt;
    // The stored function runs anew on each call, so no schema is cached here.
    return it->second();
}

const WorksheetEntry* WorksheetCatalogue::find(const QString& item) const {
    auto it = entries_.find(item.toUpper());
    return it == entries_.end() ? nullptr : &it->second;
}

std::vector<const WorksheetEntry*> WorksheetCatalogue::entries() const {
    std::vector<const WorksheetEntry*> out;
    for (const auto& [k, e] : entries_) out.push_back(&e);
    // Lower levels come first; the stable sort keeps entries of equal level in the map's order.
    std::stable_sort(out.begin(), out.end(), [](const WorksheetEntry* a, const WorksheetEntry* b) {
        return a->level < b->level;
    });
    return out;
}

}  // namespace brevane
