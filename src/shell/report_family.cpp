#include "shell/report_family.h"

#include "core/db/database.h"
#include "core/files/file_kinds.h"
#include "core/files/file_lock.h"
#include "core/files/sidecars.h"
#include "core/files/write_failure.h"

#include <QFileInfo>
#include <QStringList>

#include <cerrno>

namespace brevane {

namespace {

QString listed(const std::vector<Sidecar>& sidecars) {
    QStringList names;
    for (const Sidecar& s : sidecars) names << s.path;
    return names.join(QStringLiteral(", "));
}

const Sidecar* firstOf(const std::vector<Sidecar>& sidecars, Sidecar::Kind kind) {
    for (const Sidecar& s : sidecars)
        if (s.kind == kind) return &s;
    return nullptr;
}

// Why a file whose change was never finished is not replaced, in words true of what became of it:
// the database engine plays the journal back as it opens the file, which changes the file and
// removes the journal, unless it refused the file before that (then both stand as they were).
QString unfinishedChangeRefusal(const QString& target, const QString& journal, const QString& why) {
    const bool playedBack = !QFileInfo::exists(journal);
    if (!playedBack)
        return QStringLiteral("%1 holds a change that was never finished (its journal %2, left when a program writing "
                              "it ended), and it could not be put back as it was last saved (%3).  It is not replaced, "
                              "and it and its journal are left as they are.")
            .arg(target, journal, why);
    return QStringLiteral("%1 held a change that was never finished (its journal %2, left when a program writing it "
                          "ended).  The database engine played the journal back into the file to put it back as it "
                          "was last saved, which removed the journal, but the file did not come out whole (%3).  It "
                          "is not replaced; it is left as the engine left it.")
        .arg(target, journal, why);
}

}  // namespace

QString ReadyToReplace(const QString& target) {
    std::vector<Sidecar> sidecars = SidecarsOf(target);
    if (sidecars.empty()) return {};
    for (const Sidecar& s : sidecars)
        if (const QString kind = NonFileKindAt(s.path); !kind.isEmpty())
            return QStringLiteral("%1 stands beside %2 and is %3, not a file; %2 is not replaced.")
                .arg(s.path, target, kind);
    if (!QFileInfo(target).isFile())
        return QStringLiteral("%1 stands beside the name %2, where no file stands, and the database engine would take "
                              "it as part of a new file of that name: nothing is written under that name.")
            .arg(listed(sidecars), target);
    if (const Sidecar* wal = firstOf(sidecars, Sidecar::Wal))
        return QStringLiteral("%1 holds changes to %2 that are not yet in it: another program keeps %2 in SQLite's WAL "
                              "journal mode, which Brevane 2088 never does.  %2 is not replaced, and it and %1 are "
                              "left as they are.")
            .arg(wal->path, target);
    if (const Sidecar* journal = firstOf(sidecars, Sidecar::HotJournal)) {
        // The engine puts the file back as it was last saved when it opens it; its integrity
        // is checked before the file goes. What else it holds is no reason to keep a file that
        // is being replaced.
        QString why;
        try {
            const auto opened = db::Database::openOwnReport(target, db::Database::Mode::ReadWrite);
            QString problem;
            if (!opened->integrityCheck(&problem)) why = QStringLiteral("it fails its integrity check: ") + problem;
        } catch (const db::DbError& e) {
            why = e.message();
        }
        if (!why.isEmpty()) return unfinishedChangeRefusal(target, journal->path, why);
        sidecars = SidecarsOf(target);
        if (firstOf(sidecars, Sidecar::HotJournal) || firstOf(sidecars, Sidecar::Wal))
            return QStringLiteral("%1 is being written by another program (its journal %2 stands beside it), so it is "
                                  "not replaced.")
                .arg(target, journal->path);
    }
    // What is left the file does not need: it goes before the new file takes the name.
    for (const Sidecar& s : sidecars) {
        if (RemoveRegularFile(s.path) || errno == ENOENT) continue;
        return QStringLiteral("%1 could not be removed (%2); the database engine would take it as part of the new "
                              "file, so %3 is not replaced.")
            .arg(s.path, WriteFailureText(errno), target);
    }
    return {};
}

QString SidecarsMetText(const QString& path) {
    const std::vector<Sidecar> sidecars = SidecarsOf(path);
    if (sidecars.empty()) return {};
    return QStringLiteral("%1 came to stand beside it as it took its name, and the database engine would take it as "
                          "part of the file, so the file was not opened.")
        .arg(listed(sidecars));
}

}  // namespace brevane
