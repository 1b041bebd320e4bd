#pragma once

// A program ended at a step by which it changes the files of one folder, as a kill, a crash or a
// power cut ends it: the tests' preload library (tests/kill_steps) in the program's process, and
// nothing else between the program and the system. The copy of the program it ends is the tests'
// child (tests/kill_child), built of the program's own libraries, or a test program run again.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace brevane::test {

// Which steps are counted, and the one that ends the program.
struct StepKill {
    QString folder;         // the folder whose files (and the folder itself) the steps touch
    int at = 0;             // the step that ends the program, from 1; 0: they are only counted
    QString file = {};      // only the steps on this name of the folder count; empty: every name
    QStringList kinds = {};  // only these ("write", "sync", "truncate", "rename", "link", "unlink")
    bool firstWritesOnly = false;  // only the first write of each run of writes to one file
    bool fromArm = true;    // counted once the program arms the library (brevane_steps_arm)
    // The step that fails instead of running (at must be 0), and how: "EIO", "ENOSPC" (the disk
    // stays full for every later write that grows a file), "EDQUOT" (the user's share of it stays
    // used up, as well) or "EFBIG".
    int failAt = 0;
    QString failErrno = {};
};

// The environment that has the preload library count and end a program so, its steps written to
// the log.
inline void AddStepKill(QProcessEnvironment& env, const StepKill& kill, const QString& log) {
    const QString preload = env.value(QStringLiteral("LD_PRELOAD"));
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(BREVANE_KILL_STEPS_LIBRARY) +
                                                 (preload.isEmpty() ? QString() : QStringLiteral(":") + preload));
    // A program built with AddressSanitizer wants its runtime first among the libraries; the
    // preload library comes before it, and needs none of the sanitizer's.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               (asan.isEmpty() ? QString() : asan + QStringLiteral(":")) + QStringLiteral("verify_asan_link_order=0"));
    env.insert(QStringLiteral("BREVANE_STEPS_FOLDER"), QFileInfo(kill.folder).absoluteFilePath());
    env.insert(QStringLiteral("BREVANE_STEPS_LOG"), log);
    env.insert(QStringLiteral("BREVANE_STEPS_KILL_AT"), QString::number(kill.at));
    env.insert(QStringLiteral("BREVANE_STEPS_FILE"), kill.file);
    env.insert(QStringLiteral("BREVANE_STEPS_KINDS"), kill.kinds.join(QLatin1Char(',')));
    env.insert(QStringLiteral("BREVANE_STEPS_WRITES"), kill.firstWritesOnly ? QStringLiteral("first") : QString());
    env.insert(QStringLiteral("BREVANE_STEPS_FROM_ARM"), kill.fromArm ? QStringLiteral("1") : QString());
    env.insert(QStringLiteral("BREVANE_STEPS_FAIL_AT"), QString::number(kill.failAt));
    env.insert(QStringLiteral("BREVANE_STEPS_FAIL_ERRNO"), kill.failErrno);
}

// The steps a log holds, one a line in the order of their numbers ("3 write Mercy.CRF"; the last
// "5 killed before sync ." where the program was ended; "4 failed EIO sync Mercy.CRF" for a step
// that failed instead of running).
inline QStringList StepsLogged(const QString& log) {
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Threads that make steps at once may log them out of their order.
    std::stable_sort(lines.begin(), lines.end(), [](const QString& a, const QString& b) {
        return a.section(QLatin1Char(' '), 0, 0).toLong() < b.section(QLatin1Char(' '), 0, 0).toLong();
    });
    return lines;
}

// One step of a log, its names as they stand in the folder.
struct Step {
    long number = 0;
    bool killed = false;  // the program was ended before it
    QString failed;       // the errno it failed with instead of running ("EIO"); empty: it ran
    QString kind;         // "write", "sync", "truncate", "rename", "link" or "unlink"
    QString name;         // the file, "." for the folder itself
    QString to;           // the name a rename or link gives it
};

// A name as the log writes it, a blank, backslash, tab or line end as a backslash and three octal
// digits, read back.
inline QString NameLogged(const QString& logged) {
    const QByteArray bytes = logged.toUtf8();
    QByteArray name;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\\' && i + 3 < bytes.size()) {
            name += static_cast<char>(bytes.mid(i + 1, 3).toInt(nullptr, 8));
            i += 3;
        } else {
            name += bytes[i];
        }
    }
    return QString::fromUtf8(name);
}

// The steps of a log's lines ("5 killed before rename .A.prt.Ab12Cd.part A.prt", "4 failed ENOSPC
// write Mercy.CRF").
inline std::vector<Step> StepsOf(const QStringList& lines) {
    std::vector<Step> steps;
    for (const QString& line : lines) {
        QStringList fields = line.split(QLatin1Char(' '));
        Step s;
        s.number = fields.value(0).toLong();
        s.killed = fields.value(1) == QLatin1String("killed") && fields.value(2) == QLatin1String("before");
        if (s.killed) fields.remove(1, 2);
        if (fields.value(1) == QLatin1String("failed")) {
            s.failed = fields.value(2);
            fields.remove(1, 2);
        }
        s.kind = fields.value(1);
        s.name = NameLogged(fields.value(2));
        s.to = fields.size() > 3 ? NameLogged(fields.value(3)) : QString();
        steps.push_back(s);
    }
    return steps;
}

// What became of a copy of the program run so.
struct ChildRun {
    bool killed = false;  // ended by the library
    bool done = false;    // ran its command to its end ("done", exit code 0)
    QStringList steps;    // the steps logged
    QString output;       // what it printed
    QString end;          // how a copy of the serving child ended ("ended exit 0", "ended killed")
    // Where it was ended: the last step logged ("5 killed before sync ."); empty when it was not.
    QString killedAt() const { return killed && !steps.isEmpty() ? steps.back() : QString(); }
};

// The settings of the preload library as the tests' child copy of the program, serving, takes them
// for one command ("NAME=value").
inline QStringList StepKillSettings(const StepKill& kill, const QString& log) {
    QProcessEnvironment env;
    AddStepKill(env, kill, log);
    QStringList settings;
    for (const QString& name : env.keys())
        if (name.startsWith(QLatin1String("BREVANE_STEPS_"))) settings << name + QLatin1Char('=') + env.value(name);
    return settings;
}

// The tests' child copy of the program, started once and serving (brevane_kill_child --serve):
// each command runs in a copy of it made by fork, as the program runs it from its start, so that
// a command is run and ended at each of its steps without the program started afresh for each.
class KillChildServer {
public:
    KillChildServer() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Inert until a copy is armed by the settings of its command.
        AddStepKill(env, {QDir::tempPath()}, QString());
        p_.setProcessEnvironment(env);
        p_.setProcessChannelMode(QProcess::MergedChannels);
        p_.start(QStringLiteral(BREVANE_KILL_CHILD), {QStringLiteral("--serve")});
        serving_ = readUntil(QStringLiteral("serving"), 60000);
        EXPECT_TRUE(serving_) << "the child copy of the program did not start: " << output_.toStdString();
    }
    ~KillChildServer() {
        p_.closeWriteChannel();
        if (!p_.waitForFinished(10000)) {
            p_.kill();
            p_.waitForFinished(5000);
        }
    }
    KillChildServer(const KillChildServer&) = delete;
    KillChildServer& operator=(const KillChildServer&) = delete;

    // Hands it the command, ended as kill says; finish() waits for the copy's end.
    void start(const QStringList& arguments, const StepKill& kill) {
        log_ = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/brevane-steps-XXXXXX.log"));
        EXPECT_TRUE(log_->open());
        log_->close();
        output_.clear();
        const QStringList fields = StepKillSettings(kill, log_->fileName()) + arguments;
        p_.write(fields.join(QLatin1Char('\t')).toUtf8() + '\n');
        p_.waitForBytesWritten(10000);
    }
    ChildRun finish(int ms = 60000) {
        ChildRun run;
        const bool ended = serving_ && readUntil(QStringLiteral("ended "), ms);
        EXPECT_TRUE(ended) << "the copy of the program did not end: " << output_.toStdString();
        run.output = output_;
        run.steps = StepsLogged(log_->fileName());
        const QStringList lines = output_.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        run.killed = ended && lines.contains(QStringLiteral("ended killed")) && !run.steps.isEmpty() &&
                     run.steps.back().contains(QLatin1String(" killed before "));
        run.done = ended && lines.contains(QStringLiteral("ended exit 0")) && lines.contains(QStringLiteral("done"));
        for (const QString& line : lines)
            if (line.startsWith(QLatin1String("ended "))) run.end = line;
        return run;
    }
    ChildRun run(const QStringList& arguments, const StepKill& kill) {
        start(arguments, kill);
        return finish();
    }

private:
    // Reads its output into output_ until a line that starts with the word.
    bool readUntil(const QString& word, int ms) {
        QElapsedTimer t;
        t.start();
        for (;;) {
            while (p_.canReadLine()) {
                const QString line = QString::fromUtf8(p_.readLine());
                output_ += line;
                if (line.startsWith(word)) return true;
            }
            if (t.elapsed() > ms || p_.state() == QProcess::NotRunning) return false;
            p_.waitForReadyRead(100);
        }
    }

    QProcess p_;
    bool serving_ = false;
    QString output_;
    std::unique_ptr<QTemporaryFile> log_;
};

// Runs the tests' child copy of the program (brevane_kill_child) with those arguments, ended as
// kill says, and waits for its end.
inline ChildRun RunKillChild(const QStringList& arguments, const StepKill& kill, int ms = 60000) {
    QTemporaryFile log(QDir::tempPath() + QStringLiteral("/brevane-steps-XXXXXX.log"));
    EXPECT_TRUE(log.open());
    log.close();
    // The copy's own temporary folders (its settings and lock, a check's folder) in one of ours, so
    // that what a kill leaves of them goes with it.
    QTemporaryDir childTemp;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TMPDIR"), childTemp.path());
    AddStepKill(env, kill, log.fileName());
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(BREVANE_KILL_CHILD), arguments);
    ChildRun run;
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished(5000);
        ADD_FAILURE() << "the child copy of the program did not end: " << arguments.join(' ').toStdString();
    }
    run.output = QString::fromUtf8(p.readAll());
    run.steps = StepsLogged(log.fileName());
    run.killed = p.exitStatus() == QProcess::CrashExit && !run.steps.isEmpty() &&
                 run.steps.back().contains(QLatin1String(" killed before "));
    run.done = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 &&
               run.output.split(QLatin1Char('\n')).contains(QStringLiteral("done"));
    return run;
}

}  // namespace brevane::test
