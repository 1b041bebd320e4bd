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

inline void CutShort(const QString& path, const std::function<void(db::Database&)>& change, CutAt at) {
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const QByteArray file = QFile::encodeName(QFileInfo(path).absoluteFilePath());
        int writes = 0;
        OnDatabaseFileStep([&](const char* step, const char* name) {
            if (file != name) return;
            const bool write = std::strcmp(step, "write") == 0;
            if (write) ++writes;
            const bool now = (at == CutAt::BeforeTheFileIsWritten && write) ||
                             (at == CutAt::AfterItsFirstPage && write && writes == 2) ||
                             (at == CutAt::InTheMiddle && write && writes == 2) ||
                             (at == CutAt::AfterTheFileIsWritten && std::strcmp(step, "sync") == 0);
            if (now) ::kill(::getpid(), SIGKILL);
        });
        try {
            auto d = db::Database::openReport(path);
            if (at == CutAt::InTheMiddle) d->exec(QStringLiteral("PRAGMA cache_size = 10"));
            db::Transaction tx(*d);
            change(*d);
            tx.commit();
        } catch (...) {
        }
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the change was not cut short " << CutAtName(at);
}

}  // namespace brevane::test
