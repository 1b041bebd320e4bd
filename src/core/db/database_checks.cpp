// The engine's checks of the whole file (integrityCheck, checkWhole), the cache such a read through
// the whole file keeps (OnePassCache), and the work that runs such a long read beside the windows:
// on a second connection to the file (besideTheWindowsInPieces), or on this one
// (besideTheWindowsHere). Apart from the connection because that work runs on another thread.
#include "core/db/database.h"

#include <QFile>
#include <QRegularExpression>

#include <sqlite3.h>

#include <sys/stat.h>

namespace brevane::db {

QString describeIntegrityProblems(const QStringList& problems) {
    // The engine names up to a hundred problems, several to a row where it checks the free list
    // (a line each, under a line that names the database): a message shows a few, each on one
    // line, and counts the rest.
    constexpr qsizetype kShown = 3;
    QStringList each;
    for (const QString& problem : problems)
        for (const QString& line : problem.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString said = line.simplified().remove(QStringLiteral("*** in database main ***")).trimmed();
            if (!said.isEmpty()) each << said;
        }
    QString text = each.mid(0, kShown).join(QStringLiteral("; "));
    if (each.size() > kShown)
        text += QStringLiteral("; and %1 more problem%2")
                    .arg(each.size() - kShown)
                    .arg(each.size() - kShown == 1 ? QString() : QStringLiteral("s"));
    return text;
}

bool Database::integrityCheck(QString* problem) {
    // The full check of pages, records, indexes against their rows and NOT NULL, without
    // evaluating the CHECK constraints of every column of every row again: those were nearly
    // all of the time on the wide allocation tables, and every row of this program's files
    // passed them when it was written (a change from outside that breaks them is refused by
    // the next write of the row).
    Rows r;
    {
        RowsMeetTheirChecks skip(*this);
        r = query(QStringLiteral("PRAGMA integrity_check"));
    }
    if (r.size() == 1 && r.front()[0].toString() == QLatin1String("ok")) return true;
    if (problem) {
        QStringList lines;
        for (const auto& row : r) lines << row[0].toString();
        *problem = describeIntegrityProblems(lines);
    }
    return false;
}

namespace {

// The engine's own default cache, a few megabytes.
const char* const kEnginesOwnCache = "PRAGMA cache_size = -2000";

std::optional<std::pair<quint64, quint64>> identityAt(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    return std::pair<quint64, quint64>(static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino));
}

// Whether the engine finds the file a connection reads still under its name.
bool stillAtItsPath(sqlite3* h) {
    int moved = 1;
    return sqlite3_file_control(h, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved == 0;
}

}  // namespace

bool Database::besideTheWindowsHere(const std::function<void(Database& own)>& work) {
    // The wait for a held file is the commands' thread's: work beside the windows does without it.
    const HeldFileWaits::Beside beside(waits_);
    try {
        work(*this);
    } catch (const DbError& e) {
        if (e.heldByAnotherProgram()) return false;
        throw;
    }
    return true;
}

Database::PiecesBesideTheWindows Database::besideTheWindowsInPieces(Mode mode, bool onePass) const {
    // The file this connection reads is the one under its name now, or no other connection can
    // be sure to read it.
    const std::optional<std::pair<quint64, quint64>> identity =
        stillAtItsPath(db_) ? identityAt(path_) : std::nullopt;
    // The connection, once the first piece has opened it; shared by the copies of the function.
    auto own = std::make_shared<std::unique_ptr<Database>>();
    return [path = path_, identity, own, mode, onePass](const std::function<void(Database&)>& work) -> bool {
        if (!identity) return false;
        if (!*own) {
            try {
                *own = openRaw(path, mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, true);
            } catch (const DbError&) {
                return false;
            }
            if ((*own)->unreadable_) {
                own->reset();
                return false;
            }
            if (onePass) sqlite3_exec((*own)->db_, kEnginesOwnCache, nullptr, nullptr, nullptr);
        }
        // What the connection reads is the report's file only if that file is under the name
        // still: its handle then stays on that file whatever comes under the name later.
        if (!stillAtItsPath((*own)->db_) || identityAt(path) != identity) return false;
        try {
            work(**own);
        } catch (const DbError& e) {
            if (e.heldByAnotherProgram()) return false;
            throw;
        }
        return true;
    };
}

std::function<std::optional<std::pair<bool, QString>>()> Database::integrityCheckBesideTheWindows() const {
    auto found = std::make_shared<std::pair<bool, QString>>();
    return [found, check = besideTheWindowsInPieces(Mode::ReadOnly, true)]()
               -> std::optional<std::pair<bool, QString>> {
        if (!check([found](Database& own) { found->first = own.integrityCheck(&found->second); })) return std::nullopt;
        return *found;
    };
}

Database::WholeCheck Database::checkWhole(bool fieldRules) {
    // The field rules count, or are left out, whatever the connection's own writes set.
    const bool wereIgnored = scalar(QStringLiteral("PRAGMA ignore_check_constraints")).toInt() != 0;
    const auto ignore = [&](bool on) {
        sqlite3_exec(db_, on ? "PRAGMA ignore_check_constraints = ON" : "PRAGMA ignore_check_constraints = OFF",
                     nullptr, nullptr, nullptr);
    };
    if (wereIgnored == fieldRules) ignore(!fieldRules);
    Rows rows;
    try {
        rows = query(QStringLiteral("PRAGMA integrity_check"));
    } catch (...) {
        if (wereIgnored == fieldRules) ignore(wereIgnored);
        throw;
    }
    if (wereIgnored == fieldRules) ignore(wereIgnored);
    WholeCheck found;
    found.rulesChecked = fieldRules && sqlite3_db_readonly(db_, "main") == 0;
    if (rows.size() == 1 && rows.front()[0].toString() == QLatin1String("ok")) return found;
    for (const auto& row : rows) {
        const QString line = row[0].toString();
        // A value its field does not take is the engine's "CHECK constraint failed in <table>" or
        // "<kind> value in <table>.<field>" (Null where the field may not be empty, a number in a
        // text field, a text in a number field); everything else it says is of the file's
        // structure.
        static const QRegularExpression value(
            QStringLiteral("\\A(CHECK constraint failed in |(NULL|non-\\w+|NUMERIC|TEXT) value in )"));
        if (value.match(line).hasMatch()) found.brokenRules << line;
        else found.damage << line;
    }
    return found;
}

OnePassCache::OnePassCache(Database& db)
    : db_(db), was_(db.scalar(QStringLiteral("PRAGMA cache_size")).toInt()) {
    sqlite3_exec(db_.handle(), kEnginesOwnCache, nullptr, nullptr, nullptr);
}

OnePassCache::~OnePassCache() {
    const QByteArray back = QByteArrayLiteral("PRAGMA cache_size = ") + QByteArray::number(was_);
    sqlite3_exec(db_.handle(), back.constData(), nullptr, nullptr, nullptr);
}

}  // namespace brevane::db
