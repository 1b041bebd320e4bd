#pragma once

// Another program, in a process of its own, that opens a report file with the database engine
// (tests/other_program): what it holds, the operating system holds for it, and a kill of it in
// the middle of a change leaves what a crash leaves (a hot journal, a "-wal").

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace brevane::test {

class OtherProgram {
public:
    // Starts it on the file (or on nothing, for a later open()).
    explicit OtherProgram(const QString& path = {}) {
        QStringList args;
        if (!path.isEmpty()) args << path;
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(BREVANE_OTHER_PROGRAM), args);
        started_ = process_.waitForStarted(10000);
        EXPECT_TRUE(started_) << "the other program did not start";
    }
    ~OtherProgram() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.write(".quit\n");
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) kill();
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    // Runs a statement (or one of its dot commands) and answers what it printed: its rows
    // ("row|a|b"), then "ok" or "error <code> <message>".
    QStringList run(const QString& command) {
        if (!send(command)) return {QStringLiteral("error -1 not running")};
        return answer();
    }
    // Hands it a statement to run while the test goes on; answer() reads what it printed, the
    // answers of the statements sent coming in the order they were sent.
    bool send(const QString& command) {
        if (!started_ || process_.state() != QProcess::Running) return false;
        process_.write(command.toUtf8() + '\n');
        return process_.waitForBytesWritten(30000);
    }
    QStringList answer() {
        QStringList lines;
        for (;;) {
            while (!process_.canReadLine())
                if (!process_.waitForReadyRead(30000)) {
                    lines << QStringLiteral("error -1 no answer");
                    return lines;
                }
            const QString line = QString::fromUtf8(process_.readLine()).trimmed();
            lines << line;
            if (line == QLatin1String("ok") || line.startsWith(QLatin1String("error "))) return lines;
        }
    }
    // Runs it and expects it to succeed.
    void ok(const QString& command) {
        const QStringList out = run(command);
        EXPECT_EQ(out.value(out.size() - 1), QStringLiteral("ok")) << command.toStdString() << ": "
                                                                    << out.join(QLatin1Char('\n')).toStdString();
    }
    // The first field of the first row of a query; empty on an error.
    QString value(const QString& query) {
        for (const QString& line : run(query))
            if (line.startsWith(QLatin1String("row|"))) return line.mid(4).section(QLatin1Char('|'), 0, 0);
        return {};
    }
    // Ends it at once, as a crash or a power cut would, whatever it holds.
    void kill() {
        process_.kill();
        process_.waitForFinished(5000);
    }

private:
    QProcess process_;
    bool started_ = false;
};

// Another program killed in the middle of a change to Salaries on A's line 5 that adds 3,000
// deleted cost centers as well: more than its cache of ten pages holds, so that pages of the file
// are written before the change's end. Its journal stays beside the file where the kill left it.
inline void KillInTheMiddleOfAChange(const QString& file) {
    OtherProgram other(file);
    other.ok(QStringLiteral("PRAGMA cache_size = 10"));
    other.ok(QStringLiteral("BEGIN"));
    other.ok(QStringLiteral("UPDATE A SET Salaries = 2222 WHERE LineNum = 5"));
    other.ok(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                            "INSERT INTO DeletedCCs (LineNum, CCNum, CCName) SELECT 100 + i / 100.0, 100 + i / 100.0, "
                            "'Deleted ' || i FROM n"));
    other.kill();
}

}  // namespace brevane::test
