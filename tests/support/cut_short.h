#pragma once

// The program's own change of a report cut short in another process, as a kill, a crash or a
// power cut leaves it: a child copy of the program (tests/kill_child, the program's own libraries
// with the program's own file layer in front of the engine's) opens the report as the program does, makes the change in one
// transaction and is ended by the tests' preload library at the step asked, leaving the change's
// journal beside the report.

#include "support/kill_steps.h"

#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

namespace brevane::test {

// A change of the program's: the statements of one transaction, as a command makes one.
using Change = QStringList;

// Where the kill ends the change: at its commit, once its journal is on the disk and before the
// report file is written; once the engine has written the first page of the file it writes (at the
// commit the file's first page, in the middle of a change larger than the cache the page of the
// report's mark); or once it has written the file whole, before the file is synced. InTheMiddle
// gives the change a cache of a few pages, so that the engine writes pages of the file before the
// commit; it is ended as it writes the second.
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

// Runs a command of the child copy of the program (brevane_kill_child), ended before the step the
// kill names. True when it was ended; false when the command ran to its end.
inline bool KilledAtStep(const QStringList& command, const StepKill& kill) {
    const ChildRun run = RunKillChild(command, kill);
    if (run.killed) return true;
    EXPECT_TRUE(run.done) << "the work failed in the copy of the program: " << run.output.toStdString();
    return false;
}

// The command that makes the program's change of the report at path in one transaction;
// smallCache gives it a cache of a few pages, so that the engine writes pages of the file before
// the commit.
inline QStringList OwnChange(const QString& path, const Change& change, bool smallCache) {
    QStringList command = QStringList{QStringLiteral("change"), path} + change;
    if (smallCache) command << QStringLiteral("--cache") << QStringLiteral("10");
    return command;
}

// The command that makes a change as the version of the program before this one made it (its mark
// renewed first, with its journal's nonce and the change counter its commit gives the file, the
// user version left alone): the statement, with a small cache as above.
inline QStringList ChangeAsAnEarlierVersion(const QString& path, const QString& statement, bool smallCache) {
    QStringList command{QStringLiteral("earlier-change"), path, statement};
    if (smallCache) command << QStringLiteral("--cache") << QStringLiteral("10");
    return command;
}

// What ends a copy of the program at `at` as it changes the report at path: its first write of the
// report, its second, or its first sync of it.
inline StepKill KillsAt(const QString& path, CutAt at) {
    const QFileInfo file(path);
    const bool sync = at == CutAt::AfterTheFileIsWritten;
    const int nth = at == CutAt::AfterItsFirstPage || at == CutAt::InTheMiddle ? 2 : 1;
    return {file.absolutePath(), nth, file.fileName(), {sync ? QStringLiteral("sync") : QStringLiteral("write")}};
}

inline void CutShort(const QString& path, const Change& change, CutAt at) {
    EXPECT_TRUE(KilledAtStep(OwnChange(path, change, at == CutAt::InTheMiddle), KillsAt(path, at)))
        << "the change was not cut short " << CutAtName(at);
}

// The change cut short before the nth step on any file of the report's folder (the report, its
// journal, the folder itself), counted from 1 as the copy of the program opens the report. False
// when the change took fewer steps: it was made whole.
inline bool CutShortAtStep(const QString& path, const Change& change, int nth, bool smallCache) {
    return KilledAtStep(OwnChange(path, change, smallCache), {QFileInfo(path).absolutePath(), nth});
}

}  // namespace brevane::test
