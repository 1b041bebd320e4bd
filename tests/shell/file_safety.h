#pragma once

// Tools for the tests of the report file's safety: file fingerprints, a disk that takes no
// large file, a disk of a few pages (or a stick pulled out), and a second copy of the program in a child process.

#include "core/db/database.h"
#include "core/files/file_journal.h"
#include "core/identity.h"
#include "core/registry.h"
#include "core/working_state.h"
#include "costcenters/cost_centers.h"
#include "shell/report_file.h"
#include "support/database_for_tests.h"
#include "support/disk_syncs.h"
#include "support/fixtures.h"
#include "support/worksheet_tables.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

namespace brevane::test {

inline QByteArray fileHash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The files of a folder, hidden ones included, by name.
inline QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// While it lives, no file of this process may grow beyond the limit: writes past it fail, as on a
// disk with no room, and are told as that limit. With reportsSpared, the report files (what SQLite writes through the counting
// file layer, which the test holds from before it opened them) still take every write: the disk
// is full for the print files and the like only.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes, bool reportsSpared = false) {
        EXPECT_TRUE(!reportsSpared || CountingFileLayerHeld()) << "only the counting file layer spares the reports";
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        SpareReportsFromFileSizeLimit(reportsSpared);
        rlimit r = saved_;
        r.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        SpareReportsFromFileSizeLimit(false);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
};

// A file system of a few pages at a folder of the test, as a nearly full drive is, or a larger
// one as a stick is; unmounted when the test ends. Mounting needs the right to: without it the
// test is skipped, saying why (cannotMount).
class SmallDisk {
public:
    SmallDisk(const QString& folder, int kilobytes) : folder_(folder) {
        QDir().mkpath(folder);
        const QByteArray options = QByteArray("size=") + QByteArray::number(kilobytes) + "k";
        mounted_ = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
        if (!mounted_) cannotMount_ = std::strerror(errno);
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    std::string cannotMount() const { return "a file system cannot be mounted here (" + cannotMount_ + ")"; }
    // Takes the drive away as a stick pulled out while its files are open: the file system is
    // detached from its folder (a file held open stays readable through its handle, as the
    // pages a system keeps of a pulled stick are) and its mount folder removed, as a desktop
    // does, or, with folderLeft, left behind empty on the disk below.
    bool pull(bool folderLeft) {
        if (!mounted_ || ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH) != 0) return false;
        mounted_ = false;
        return folderLeft || QDir().rmdir(folder_);
    }

private:
    QString folder_;
    bool mounted_ = false;
    std::string cannotMount_;
};

// What an Open returned, as its caller has it once it has shown the notice: nothing keeps the notice
// owed beside the report any more (OpenResult::noticeGiven).
inline OpenResult NoticeShown(OpenResult r) {
    r.noticeGiven.reset();
    return r;
}

// A whole report file as the builder leaves it (every worksheet the catalogue can make),
// closed, at folder/name.
inline QString makeWholeReport(const QString& folder, const QString& name = QStringLiteral("Mercy.CRF")) {
    const QString path = QDir(folder).filePath(name);
    auto& s = ws();
    s.CrfDatabase = test::CreateReport(path);
    s.setPath(path);
    MAKE_Worksheets();
    MAKE_Master({"2088", "12-3456", QDate(2026, 1, 1), QDate(2026, 12, 31), "Mercy Outpatient"});
    LoadIdentityIntoWorkingState();
    MAKE_CostCenters();
    for (const char* item : {"A", "Sp1", "A1", "A3", "A31pA", "A31pB", "A31pC", "A82", "B", "B1", "C", "D", "G",
                             "Sp3", "Sp4", "S1"})
        EXPECT_TRUE(runCatalogueMake(item)) << item;
    s.CrfDatabase.reset();
    s = WorkingState{};
    return path;
}

// A whole compaction of the report at path, named name in folder, as Close writes it beside the
// report, that a kill left before it took the report's name: its journal records it whole. The
// compaction's path.
inline QString leaveCompaction(const QString& path, const QString& folder, const QString& name) {
    const QString copy = QDir(folder).filePath(name);
    QFile::remove(copy);
    db::Database::openReport(path)->vacuumInto(copy, db::Database::CopySync::ByCaller);
    BesideFileJournal j;
    j.fileName = name;
    QByteArray bytes = j.firstBlock();
    j.whole = MarkOf(copy);
    bytes += j.wholeBlock(bytes);
    QFile journal(QDir(folder).filePath(BesideFileJournal::nameFor(name)));
    EXPECT_TRUE(journal.open(QIODevice::WriteOnly) && journal.write(bytes) == bytes.size()) << name.toStdString();
    return copy;
}

// A test of one report the program made, in a folder of its own (path), with the questions the
// program asks answered by the test (scope): nothing is open before or after it.
class WholeReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ws() = WorkingState{};
        ws().VersionText = QStringLiteral("1.0.0");
        path = makeWholeReport(dir.path());
    }
    void TearDown() override {
        ws().releaseReport();
        ws() = WorkingState{};
    }

    ServicesScope scope;
    QTemporaryDir dir;
    QString path;
};

// Every table of a report file, its fields and its rows, as one fingerprint per table.
inline std::map<QString, QByteArray> tableFingerprints(const QString& path) {
    return tableDigests(*db::Database::openReport(path, db::Database::Mode::ReadOnly));
}

// The test program run again as a second copy of the program: it runs the test
// "ChildCopy.Run" (or the one named), which does what BREVANE_CHILD says ("action|path|path...")
// and writes a line to its output as it goes. environment adds to the test program's own.
class ChildCopy {
public:
    explicit ChildCopy(const QStringList& action, const QProcessEnvironment& environment = {},
                       const QString& test = QStringLiteral("ChildCopy.Run")) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& name : environment.keys()) env.insert(name, environment.value(name));
        env.insert(QStringLiteral("BREVANE_CHILD"), action.join(QLatin1Char('|')));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p_.setProcessEnvironment(env);
        p_.setProcessChannelMode(QProcess::SeparateChannels);
        p_.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=") + test, QStringLiteral("--gtest_brief=1")});
    }
    ~ChildCopy() {
        if (p_.state() != QProcess::NotRunning) kill();
    }
    // Waits for a line of the child's output that starts with the word; the line.
    QString waitFor(const QString& word, int ms = 10000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            while (p_.canReadLine()) {
                const QString line = QString::fromUtf8(p_.readLine()).trimmed();
                if (line.startsWith(word)) return line;
            }
            if (!p_.waitForReadyRead(50) && p_.state() == QProcess::NotRunning && !p_.canReadLine()) break;
        }
        return {};
    }
    // Ends the child at once, as a crash or a power cut would.
    void kill() {
        p_.kill();
        p_.waitForFinished(5000);
    }
    bool finish(int ms = 20000) { return p_.waitForFinished(ms) && p_.exitStatus() == QProcess::NormalExit; }
    QProcess& process() { return p_; }

private:
    QProcess p_;
};

// The child's side of ChildCopy: what BREVANE_CHILD asks for (fewer than two parts when this is
// no child copy), a line for the parent written at once, and the wait to be ended that follows
// the last line.
inline QStringList ChildCopyAction() { return qEnvironmentVariable("BREVANE_CHILD").split(QLatin1Char('|')); }
inline void TellParent(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}
[[noreturn]] inline void TellParentAndWaitToBeEnded(const QString& line) {
    TellParent(line);
    for (;;) QThread::sleep(1);
}

}  // namespace brevane::test
