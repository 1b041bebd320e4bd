/*
 * Reads and changes table S1 for its windows: the two intermediary lines, and the sub-lines that
 * are kept numbered in steps of 0.01 within fixed groups. Callers find a line's group with
 * S1GroupOf, ask S1GroupIsFull before adding, and pass the same group on, which keeps the
 * renumbering inside it. Line keys are whole hundredths and are turned back into line numbers for
 * the queries.
 */
#include "worksheets/s/s_editor_rules.h"

#include "core/db/database.h"
#include "core/renumber.h"
#include "core/working_state.h"

namespace brevane {

std::optional<S1Group> S1GroupOf(LineKey line) {
    for (const S1Group g : {S1Group{301, 349}, S1Group{350, 398}, S1Group{501, 549}, S1Group{550, 598}})
        if (line >= g.first && line <= g.end) return g;
    return std::nullopt;
}

S1Intermediary ReadS1Intermediary() {
    S1Intermediary out;
    for (const auto& r : ws().db().query(QStringLiteral("SELECT LineNum, Description FROM S1 WHERE LineNum >= 8"))) {
        const LineKey line = lineKey(r[0]);
        const QString text = r[1].isNull() ? QString() : r[1].toString();
        if (line == 800) out.name = text;
        else if (line == 900) out.number = text;
    }
    return out;
}

// Takes the line number itself, 8 or 9, not its key.
void SaveS1IntermediaryLine(int line, const QString& text) {
    auto& d = ws().db();
    // Only a text that differs is written: the window writes its boxes whenever they lose the
    // focus, and an empty box over no text is no change either. Found so by a read alone, which
    // takes no write lock.
    d.writeWhenDue([&] {
        // The binary collation makes a change of case alone count as a difference.
        if (const auto r = d.queryOne(QStringLiteral("SELECT rowid, COALESCE(Description, '') COLLATE BINARY IS NOT "
                                                     "COALESCE(?, '') FROM S1 WHERE LineNum = ?"),
                                      {text, line})) {
            if ((*r)[1].toBool())
                d.exec(QStringLiteral("UPDATE S1 SET Description = ? WHERE rowid = ?"), {text, (*r)[0]});
        } else {
            d.exec(QStringLiteral("INSERT INTO S1 (LineNum, Description) VALUES (?, ?)"), {line, text});
        }
    });
}

bool S1GroupIsFull(const S1Group& group) {
    return ws().db().queryOne(QStringLiteral("SELECT LineNum FROM S1 WHERE LineNum = ?"), {lineOfKey(group.end)})
        .has_value();
}

void AddS1SubLine(LineKey after, const S1Group& group) {
    auto& d = ws().db();
    db::Transaction tx(d);
    // The group's last line must be free: after 3.01, 3.02 becomes 3.03 and so on up to 3.48,
    // which becomes 3.49. That frees 3.02 for the new row.
    ShiftNumbers(d, NumberedRun("S1", "LineNum").above(lineOfKey(after)).below(lineOfKey(group.end)), 0.01);
    d.exec(QStringLiteral("INSERT INTO S1 (LineNum, Amount) VALUES (?, 0)"), {lineOfKey(after + 1)});
    tx.commit();
}

void DeleteS1SubLine(LineKey line, const S1Group& group) {
    auto& d = ws().db();
    db::Transaction tx(d);
    d.exec(QStringLiteral("DELETE FROM S1 WHERE LineNum = ?"), {lineOfKey(line)});
    // Follows the delete, which frees the number the next line moves into.
    ShiftNumbers(d, NumberedRun("S1", "LineNum").above(lineOfKey(line)).upTo(lineOfKey(group.end)), -0.01);
    tx.commit();
}

}  // namespace brevane
