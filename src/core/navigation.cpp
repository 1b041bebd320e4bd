/*
 * Finds a worksheet's neighbour by querying the Worksheets table for display names past the
 * caption's own, nearest first, and hands the first acceptable one to a replaceable opener
 * callback.
 */
#include "core/navigation.h"

#include "core/registry.h"
#include "core/working_state.h"

namespace brevane {

bool HasNoEditWindow(const QString& item) {
    static const char* prefixes[] = {"A83p2", "A83p3", "A83p4", "A84p2", "A84p3", "A85p2", "A85p3", "A85p4"};
    for (const char* p : prefixes)
        if (item.startsWith(QLatin1String(p))) return true;
    // These two are matched whole: as a prefix, "B" would also catch every other code that starts
    // with it.
    return item == QLatin1String("B") || item == QLatin1String("Sp3");
}

WorksheetOpener& worksheetOpener() {
    static WorksheetOpener opener;
    return opener;
}

QString NextWorksheet(const QString& caption, bool previous, bool open) {
    // "Edit Worksheet " and "View Worksheet " are both 15 characters, so "View Worksheet A85p1O"
    // splits into "A85p1O" and "View"; a caption of another shape gives a wrong or empty item.
    const QString item = caption.mid(15);
    const QString kind = caption.left(4);
    const QString name = WorksheetDisplayName(item);
    // ItemName compares without case, and a blank sorts before a hyphen and the digits, so
    // "S  Part-4" comes before "S-1".
    const QString sql = previous ? QStringLiteral("SELECT Item FROM Worksheets WHERE Calc_Lvl < 900 AND ItemName < ? "
                                                  "ORDER BY ItemName DESC")
                                 : QStringLiteral("SELECT Item FROM Worksheets WHERE Calc_Lvl < 900 AND ItemName > ? "
                                                  "ORDER BY ItemName");
    const bool edit = kind.compare(QLatin1String("Edit"), Qt::CaseInsensitive) == 0;
    QString result;
    for (const auto& row : ws().db().query(sql, {name})) {
        const QString candidate = row[0].toString();
        if (edit && HasNoEditWindow(candidate)) continue;
        result = candidate;
        break;
    }
    // An empty opener is skipped, since calling an empty std::function throws; the result is
    // returned either way.
    if (open && !result.isEmpty() && worksheetOpener()) worksheetOpener()(kind, result);
    return result;
}

QString NavigationToolTip(const QString& caption, const QString& item) {
    return QStringLiteral("Open ") + WorksheetDisplayName(item) + QStringLiteral(" For ") + caption.left(4);
}

}  // namespace brevane
