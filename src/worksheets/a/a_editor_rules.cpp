/*
 * Reads and inserts on the report database, each a single step, for the edit windows of worksheets
 * A and A-3.
 */
#include "worksheets/a/a_editor_rules.h"

#include "core/db/database.h"
#include "core/working_state.h"

namespace brevane {

bool SalariesFeedStatLinks() {
    auto& d = ws().db();
    // The table is looked for first, so that the count is never asked of a table that does not
    // exist.
    return d.tableExists(QStringLiteral("StatLinks")) &&
           d.scalar(QStringLiteral("SELECT Count(FromCCNum) AS Cnt FROM StatLinks WHERE FromCCNum = 0")).toInt() > 0;
}

std::set<LineKey> A3GroupLines(int whole) {
    std::set<LineKey> out;
    // The upper bound is left out: 18 takes 18 to 18.99, not 19.
    for (const auto& r : ws().db().query(QStringLiteral("SELECT LineNum FROM A3 WHERE LineNum >= ? AND LineNum < ?"),
                                         {whole, whole + 1}))
        out.insert(lineKey(r[0]));
    return out;
}

void InsertA3Line(LineKey line, const QString& description) {
    ws().db().exec(QStringLiteral("INSERT INTO A3 (LineNum, Description) VALUES (?, ?)"), {lineOfKey(line), description});
}

}  // namespace brevane
