/*
 * Works on table G by line key, the line number in hundredths, so a group is a key's whole part
 * (2003 / 100 = 20).
 */
#include "worksheets/settlement/settlement_editor_rules.h"

#include "core/db/database.h"
#include "core/renumber.h"
#include "core/working_state.h"

namespace brevane {

LineKey LastGLineOfGroup(long long whole) {
    return lineKey(ws().db().scalar(QStringLiteral("SELECT Max(LineNum) AS MaxOfLineNum FROM G WHERE Int(LineNum) = ?"),
                                    {whole}));
}

bool GLineExists(LineKey line) {
    return ws().db().scalar(QStringLiteral("SELECT Count(LineNum) AS Cnt FROM G WHERE LineNum = ?"), {lineOfKey(line)})
               .toInt() != 0;
}

void AddGSubLine(LineKey after) {
    auto& d = ws().db();
    db::Transaction tx(d);
    const double nextWhole = static_cast<double>(after / 100 + 1);
    // Shifting first frees the number the insert takes: after 20.03, lines between 20.03 and 21
    // move up, then 20.04 goes in.
    ShiftNumbers(d, NumberedRun("G", "LineNum").above(lineOfKey(after)).below(nextWhole), 0.01);
    d.exec(QStringLiteral("INSERT INTO G (LineNum, Description, Col_1) VALUES (?, ' ', 0)"), {lineOfKey(after + 1)});
    tx.commit();
}

}  // namespace brevane
