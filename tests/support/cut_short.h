#pragma once

// The program's own change of a report cut short in another process, as a kill, a crash or a
// power cut leaves it: a copy of the test program made on the spot opens the report as the
// program does, makes the change in one transaction and is killed at the moment asked, leaving
// the change's journal beside the report.

#include "core/db/database.h"
#include "support/disk_syncs.h"

#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace brevane::test {

// Where the kill ends the change: at its commit, once its journal is on the disk and before the
// report file is written; once the engine has written the first page of the file it writes (at the
// commit the file's first page, in the middle of a change larger than the cache the page of the
// report's mark); or once it has written the file whole, before the file is synced. InTheMiddle
// gives the change a cache of a few pages, so that the engine writes pages of the file before the
// commit; it is killed as it writes the second.
enum class CutAt { BeforeTheFileIsWritten, AfterItsFirstPage, AfterTheFileIsWritten, InTheMiddle };

inline const char* CutAtName(CutAt at) {
    switch (at) {
    case CutAt::BeforeTheFileIsWritten: return "before the file is written";
    case CutAt::AfterItsFirstPage: return "after the first page it writes";
    case CutAt::AfterTheFileIsWritten: return "after the file is written";
    case CutAt::InTheMiddle: return "in the middle, pages of the file written";
    }
    return "";
}

// Runs work in a copy of the test program made on the spot, which kills itself before the step of
// the engine's (a "write", "sync", "truncate" or "unlink" of a file, named as the engine names it)
// for which now answers true. True when it was killed; false when work ran to its end.
inline bool KilledAtStep(const std::function<void()>& work,
                         const std::function<bool(const char* step, const char* file)>& now) {
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        OnDatabaseFileStep([&](const char* step, const char* file) {
            if (now(step, file)) ::kill(::getpid(), SIGKILL);
        });
        try {
            work();
        } catch (...) {
            ::_exit(4);
        }
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return true;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "the work failed in the copy of the program";
    return false;
}

// The program's change of the report at path in one transaction, as the copy of the program makes
// it; smallCache gives it a cache of a few pages, so that the engine writes pages of the file
// before the commit.
inline std::function<void()> OwnChange(const QString& path, const std::function<void(db::Database&)>& change,
                                       bool smallCache) {
    return [=] {
        auto d = db::Database::openReport(path);
        if (smallCache) d->exec(QStringLiteral("PRAGMA cache_size = 10"));
        db::Transaction tx(*d);
        change(*d);
        tx.commit();
    };
}

// What ends a copy of the program at `at` as it changes the report at path.
inline std::function<bool(const char* step, const char* file)> KillsAt(const QString& path, CutAt at) {
    const QByteArray file = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    return [file, at, writes = 0](const char* step, const char* name) mutable {
        if (file != name) return false;
        const bool write = std::strcmp(step, "write") == 0;
        if (write) ++writes;
        return (at == CutAt::BeforeTheFileIsWritten && write) ||
               ((at == CutAt::AfterItsFirstPage || at == CutAt::InTheMiddle) && write && writes == 2) ||
               (at == CutAt::AfterTheFileIsWritten && std::strcmp(step, "sync") == 0);
    };
}

inline void CutShort(const QString& path, const std::function<void(db::Database&)>& change, CutAt at) {
    EXPECT_TRUE(KilledAtStep(OwnChange(path, change, at == CutAt::InTheMiddle), KillsAt(path, at)))
        << "the change was not cut short " << CutAtName(at);
}

// The change cut short before the engine's nth step on any file (the report, its journal), counted
// from 1 as the copy of the program opens the report. False when the change took fewer steps: it
// was made whole.
inline bool CutShortAtStep(const QString& path, const std::function<void(db::Database&)>& change, int nth,
                           bool smallCache) {
    int steps = 0;
    return KilledAtStep(OwnChange(path, change, smallCache), [&](const char*, const char*) { return ++steps == nth; });
}

}  // namespace brevane::test
