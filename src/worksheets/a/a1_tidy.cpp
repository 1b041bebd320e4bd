#include "worksheets/a/a1_tidy.h"

#include "core/line_key.h"
#include "core/working_state.h"

#include <optional>

namespace brevane {

namespace {

struct Side {
    const char* name;
    const char* number;
    const char* amount;
};
const Side kSides[] = {{"UpCCName", "UpCCNum", "UpAmount"}, {"DnCCName", "DnCCNum", "DnAmount"}};

}  // namespace

void TidyA1Entries() {
    auto& d = ws().db();
    // Each statement runs only where a read has found rows it changes: a window that reloads a tidy
    // A-1 writes nothing and takes no write lock, so that reloading it after the edit checks changes
    // nothing they read, and another program's change under way neither holds it up nor refuses it.
    d.writeWhenDue([&] {
        const auto tidy = [&](const QString& sets, const QString& where) {
            if (d.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM A1 WHERE %1)").arg(where)).toBool())
                d.exec(QStringLiteral("UPDATE A1 SET %1 WHERE %2").arg(sets, where));
        };
        for (const Side& s : kSides) {
            const QString name = QLatin1String(s.name), number = QLatin1String(s.number),
                          amount = QLatin1String(s.amount);
            // Nothing on the side: it shows empty.
            tidy(QStringLiteral("%1 = NULL, %2 = NULL, %3 = NULL").arg(name, number, amount),
                 QStringLiteral("LineNum < 30 AND COALESCE(%2, 0) = 0 AND COALESCE(%3, 0) = 0 "
                                "AND (%1 IS NOT NULL OR %2 IS NOT NULL OR %3 IS NOT NULL)")
                     .arg(name, number, amount));
            // An amount without a cost center stays for the calculation to report.
            tidy(QStringLiteral("%1 = NULL, %2 = 0").arg(name, number),
                 QStringLiteral("LineNum < 30 AND COALESCE(%2, 0) = 0 AND COALESCE(%3, 0) <> 0 "
                                "AND (%1 IS NOT NULL OR %2 IS NULL)")
                     .arg(name, number, amount));
            // The cost center's name as it is now, letter case included.
            const QString same = SqlSameLineNumber(QStringLiteral("c.CCNum"), QStringLiteral("A1.") + number);
            const QString current =
                QStringLiteral("(SELECT c.CCName FROM CostCenters c WHERE %1 ORDER BY c.LineNum LIMIT 1)").arg(same);
            tidy(QStringLiteral("%1 = %2").arg(name, current),
                 QStringLiteral("EXISTS (SELECT 1 FROM CostCenters c WHERE %3) AND A1.%1 COLLATE BINARY IS NOT %2")
                     .arg(name, current, same));
        }
    });
}

int LastA1EntryLine() {
    return ws().db().scalar(QStringLiteral("SELECT COALESCE(MAX(LineNum), 0) FROM A1 WHERE LineNum < 30")).toInt();
}

void InsertA1Line(int lineNum) {
    auto& d = ws().db();
    db::Transaction tx(d);
    const auto nextSeq = [&d] {
        return d.scalar(QStringLiteral("SELECT COALESCE(MAX(SeqNum), 0) + 1 FROM A1 WHERE LineNum < 30")).toInt();
    };
    if (nextSeq() >= 998) {
        // SeqNum is unique: the entry lines give theirs up before taking their line numbers.
        d.exec(QStringLiteral("UPDATE A1 SET SeqNum = NULL WHERE LineNum < 30"));
        d.exec(QStringLiteral("UPDATE A1 SET SeqNum = LineNum WHERE LineNum < 30"));
    }
    d.exec(QStringLiteral("INSERT INTO A1 (SeqNum, LineNum, UpCCNum, UpAmount, DnCCNum, DnAmount) "
                          "VALUES (?, ?, 0, 0, 0, 0)"),
           {nextSeq(), lineNum});
    tx.commit();
}

int RenumberA1Lines() {
    auto& d = ws().db();
    const auto readLines = [&d] {
        return d.query(
            QStringLiteral("SELECT rowid, LineNum, SeqNum FROM A1 WHERE LineNum < 30 ORDER BY LineNum, SeqNum, rowid"));
    };
    // The count of the lines when they are numbered already, which leaves them unwritten.
    const auto numbered = [](const db::Rows& rows) -> std::optional<int> {
        int k = 0;
        for (const auto& r : rows) {
            ++k;
            if (r[1].isNull() || r[2].isNull() || r[1].toDouble() != k || r[2].toDouble() != k) return std::nullopt;
        }
        return k;
    };
    // Found so with a read alone: a transaction that may write waits for another program's change
    // under way.
    if (const std::optional<int> k = numbered(readLines())) return *k;
    // The lines are numbered as they were read: no other program writes between.
    db::Transaction tx(d);
    const db::Rows rows = readLines();
    if (const std::optional<int> k = numbered(rows)) {
        tx.commit();
        return *k;
    }
    int k = 0;
    // SeqNum is unique: the entry lines give theirs up first, so that no new number meets
    // one still held.
    d.exec(QStringLiteral("UPDATE A1 SET SeqNum = NULL WHERE LineNum < 30"));
    for (const auto& r : rows) {
        ++k;
        d.exec(QStringLiteral("UPDATE A1 SET LineNum = ?, SeqNum = ? WHERE rowid = ?"), {k, k, r[0]});
    }
    tx.commit();
    return k;
}

}  // namespace brevane
