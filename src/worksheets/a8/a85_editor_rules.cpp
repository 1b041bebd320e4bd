/*
 * Tests and moves the "*" that marks the used line in a table named by the caller. The two queries
 * tell whether a line exists and whether its label has room for the mark; the update then moves
 * the mark.
 */
#include "worksheets/a8/a85_editor_rules.h"

#include "core/db/database.h"
#include "core/working_state.h"

namespace brevane {

namespace {

// A table name cannot be a bound parameter, so it is checked and quoted before it enters the SQL
// text; a bad one throws.
QString checkedTable(const QString& table) {
    if (!db::isPlainIdentifier(table)) throw db::DbError(QStringLiteral("The table name '%1' is not valid.").arg(table));
    return db::quoteIdent(table);
}

}  // namespace

bool A85LineExists(const QString& table, int line) {
    return ws().db().scalar(QStringLiteral("SELECT Count(*) FROM %1 WHERE LineNum = ?").arg(checkedTable(table)), {line})
               .toInt() != 0;
}

// A label already marked is measured as it stands: 128 characters pass with the mark, but not
// without it.
bool A85MarkedLabelTooLong(const QString& table, int line) {
    return ws().db()
               .scalar(QStringLiteral("SELECT Count(*) FROM %1 WHERE LineNum = ? AND length(CASE WHEN substr(LineLabel, "
                                      "1, 1) = '*' THEN LineLabel ELSE '*' || IFNULL(LineLabel, '') END) > 128")
                           .arg(checkedTable(table)),
                       {line})
               .toInt() > 0;
}

void MarkA85LineUsed(const QString& table, int line) {
    const QString t = checkedTable(table);
    auto& d = ws().db();
    db::Transaction tx(d);
    // Strips the target line too, so marking it again cannot double the mark. A label of "*" alone
    // becomes Null, which the next statement reads as empty.
    d.exec(QStringLiteral("UPDATE %1 SET LineLabel = CASE WHEN length(LineLabel) > 1 THEN substr(LineLabel, 2) "
                          "END WHERE substr(LineLabel, 1, 1) = '*'")
               .arg(t));
    d.exec(QStringLiteral("UPDATE %1 SET LineLabel = '*' || IFNULL(LineLabel, '') WHERE LineNum = ?").arg(t), {line});
    tx.commit();
}

}  // namespace brevane
