/*
 * Small row operations for the edit windows of A31pB, A31pC and A82: finding the next free number,
 * inserting a zeroed line and renumbering. The limits in the queries keep the total rows, 999 in
 * A31pB and 101 in A82, out of the counting and numbering.
 */
#include "worksheets/a31_a82/a31_a82_editor_rules.h"

#include "core/db/database.h"
#include "core/renumber.h"
#include "core/working_state.h"

namespace brevane {

int NextA31pBSeqNum() {
    // Entries 1, 2 and 5 give 6; a table with only its total row gives 1.
    return ws().db().scalar(QStringLiteral("SELECT COALESCE(MAX(SeqNum), 0) + 1 FROM A31pB WHERE SeqNum < 998")).toInt();
}

void InsertA31pBLine(int seqNum) {
    ws().db().exec(QStringLiteral("INSERT INTO A31pB (SeqNum, LineNum, Col_2, Col_3, Col_4, Col_5) "
                                  "VALUES (?, 0, '0', 0, 0, 0)"),
                   {seqNum});
}

void InsertA31pCLine(int seqNum) {
    ws().db().exec(QStringLiteral("INSERT INTO A31pC (SeqNum, Col_3, Col_5) VALUES (?, 0, 0)"), {seqNum});
}

int A82PhysicianLineCount() {
    return ws().db().scalar(QStringLiteral("SELECT Count(*) AS Cnt FROM A82 WHERE LineNum >= 0 AND LineNum < 101")).toInt();
}

int NextA82LineNum() {
    // COALESCE turns the Null maximum of a table without physician lines into 0, so the first
    // number is 1.
    return ws().db().scalar(QStringLiteral("SELECT COALESCE(MAX(LineNum), 0) FROM A82 WHERE LineNum < 101")).toInt() + 1;
}

void InsertA82Line(int lineNum) {
    ws().db().exec(QStringLiteral("INSERT INTO A82 (LineNum, \"A_Line#\", Remuneration, Prof_Comp, Prov_Comp, "
                                  "RCE_Amount, Comp_Hours, Raw_RCE_Limit, \"5Pct_Raw_RCE\", Cont_Educ, Prov_Share_CE, "
                                  "Malprac_Ins, Prov_Share_MI, Adj_RCE_Limit, RCE_Disallow, Adjustment) "
                                  "VALUES (?, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)"),
                   {lineNum});
}

void NumberA82PhysicianLines() {
    // LineNum as the last sort key keeps lines that are otherwise equal in their present order.
    NumberInOrder(ws().db(), NumberedRun("A82", "LineNum").below(101),
                  {"A_Line#", "CC_Phys_ID", "Remuneration", "LineNum"});
}

}  // namespace brevane
