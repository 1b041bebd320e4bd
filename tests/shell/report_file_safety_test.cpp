#include "app/windows/main_commands.h"
#include "app/windows/main_window.h"
#include "core/db/file_format.h"
#include "core/files/beside_file.h"
#include "core/files/file_lock.h"
#include "core/files/sidecars.h"
#include "costcenters/cost_center_changes.h"
#include "editchecks/edit_checks.h"
#include "file_safety.h"
#include "import/cost_center_mapping.h"
#include "import/import_run.h"
#include "shell/calc_all.h"
#include "shell/new_report.h"
#include "shell/report_file.h"
#include "shell/report_leftovers.h"
#include "shell_fixture.h"
#include "support/unbuffered_line.h"
#include "support/files.h"
#include "support/fixtures.h"
#include "support/other_program.h"
#include "support/cut_short.h"
#include "support/journal_bytes.h"
#include "support/kill_steps.h"
#include "support/raw_sql.h"

#include <QDate>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryFile>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <optional>
#include <random>

#include <sqlite3.h>

#include <dlfcn.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The instants of an operation at which a kill is tried: every write, sync, truncation, rename,
// link and removal of a file of the operation's folder, whoever makes it (the program's file layer,
// the database engine), the first of each run of writes to one file only (every write, armed with
// "w" before the number), as the tests' preload library in the copy counts them. Armed with a step
// number, the library ends the copy before that step, and its log's last line says which ("5
// killed before write Mercy.CRF"); armed with "count", the log holds every step the operation took.
// The log is the file BREVANE_ACTION_STEPS_LOG names.
void armKillPoints(const QString& killAt, const QString& folder) {
    const bool everyWrite = killAt.startsWith(QLatin1Char('w'));
    const QString log = qEnvironmentVariable("BREVANE_ACTION_STEPS_LOG");
    QFile::resize(log, 0);
    qputenv("BREVANE_STEPS_FOLDER", QFile::encodeName(folder));
    qputenv("BREVANE_STEPS_LOG", QFile::encodeName(log));
    qputenv("BREVANE_STEPS_KILL_AT", QByteArray::number((everyWrite ? killAt.mid(1) : killAt).toInt()));
    qputenv("BREVANE_STEPS_FILE", "");
    qputenv("BREVANE_STEPS_KINDS", "");
    qputenv("BREVANE_STEPS_WRITES", everyWrite ? "" : "first");
    if (auto* arm = reinterpret_cast<void (*)()>(::dlsym(RTLD_DEFAULT, "brevane_steps_arm"))) arm();
}

// The value the operations on a report that is no longer at its path were given before it left:
// what was typed, which lives only in the program's open file until the operation writes it.
constexpr int kTyped = 4321;
constexpr const char* kTypeIt = "UPDATE A SET Salaries = 4321 WHERE LineNum = 5";

// What a copy of the program run by ChildCopy does (the test program itself, run again). It
// reports "kind <n>" after an open, "go <its process id>" just before the operation it was asked
// for, "done" after it, and "ready" when it then waits to be ended. An action "<name>:<n>" is
// killed at step n of the operation, "<name>:count" counts its steps (armKillPoints).
void runAsChild(const QStringList& args) {
    using namespace brevane;
    test::ServicesScope scope;
    ws() = WorkingState{};
    const QString action = args[0].section(QLatin1Char(':'), 0, 0);
    const QString killAt = args[0].section(QLatin1Char(':'), 1);
    const QString path = args[1];
    auto go = [&] {
        test::TellParent(QStringLiteral("go %1").arg(::getpid()));
        if (!killAt.isEmpty()) armKillPoints(killAt, QFileInfo(path).absolutePath());
    };
    auto done = [&] { test::TellParent(QStringLiteral("done")); };
    if (action == QLatin1String("hold")) {
        FileLock::Outcome outcome;
        const auto lock = FileLock::lockExisting(path, &outcome);
        ASSERT_TRUE(lock);
        test::TellParentAndWaitToBeEnded(QStringLiteral("ready"));
    }
    if (action == QLatin1String("beside")) {
        // A file of the program's own beside the path, in the state a kill finds it in: "writing"
        // (with the database engine's journal of it) or "whole" but not yet under its name.
        const auto made = BesideFile::create(path, args.value(2));
        ASSERT_TRUE(made);
        QFile f;
        ASSERT_TRUE(f.open(made->descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle));
        f.write(QByteArray("SQLite format 3\0 and pages of a report", 39));
        f.close();
        if (args.value(3) == QLatin1String("whole")) {
            EXPECT_FALSE(made->renameOver(path + QStringLiteral(".gone/") + QFileInfo(path).fileName()));
        } else {
            QFile journal(made->path() + QStringLiteral("-journal"));
            ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
            journal.write("a rollback journal");
        }
        test::TellParentAndWaitToBeEnded(QStringLiteral("ready ") + made->path());
    }
    if (action == QLatin1String("whole-report")) {
        // The bytes of args[4] written beside the path as a file of the program's own that was
        // about to take its name when the run ended: its journal "recorded" it whole, or the run
        // ended before it could ("unrecorded"), or the run ended half way through ("cut"). Its
        // journal names args[5] as the file it copies, where there is one.
        const auto made = BesideFile::create(path, args.value(2), nullptr, args.value(5));
        ASSERT_TRUE(made);
        const QString stage = args.value(3);
        QByteArray bytes = test::fileBytes(args.value(4));
        if (stage == QLatin1String("cut")) bytes.truncate(bytes.size() / 2);
        QFile f;
        ASSERT_TRUE(f.open(made->descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle));
        f.write(bytes);
        f.close();
        if (stage == QLatin1String("recorded")) {
            EXPECT_FALSE(made->renameOver(path + QStringLiteral(".gone/") + QFileInfo(path).fileName()));
        }
        test::TellParentAndWaitToBeEnded(QStringLiteral("ready ") + made->path());
    }
    if (action == QLatin1String("new")) {
        NewReportRequest request;
        request.path = path;
        request.identity = {"2088", "65-4321", QDate(2026, 7, 1), QDate(2027, 6, 30), "Brand New Rehab"};
        go();
        ASSERT_TRUE(CreateNewCrf(request).created);
        done();
        return;
    }
    if (action == QLatin1String("opening")) {
        go();
        OpenReportFile(path, QStringLiteral("Brevane"));
        done();
        return;
    }
    const OpenResult opened = OpenReportFile(path, QStringLiteral("Brevane"));
    test::TellParent(QStringLiteral("kind %1").arg(opened.kind));
    if (action == QLatin1String("try") || opened.kind != OpenResult::Opened) return;
    if (action == QLatin1String("open")) test::TellParentAndWaitToBeEnded(QStringLiteral("ready"));
    if (action.startsWith(QLatin1String("calccrf"))) {
        // Calculate Entire CRF as the menu runs it, in a main window of its own; "calccrf-checks"
        // ends the copy the moment the edit checks begin, the calculation done.
        QTemporaryDir home;
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path());
        StartupOptions options;
        options.splashWaitMs = 0;
        options.programFolder = home.path();
        options.lockPath = home.filePath(QStringLiteral("brevane2088.lock"));
        frmMain w;
        ASSERT_TRUE(w.startUp(options));
        InstallMainWindowCommands(w);
        ShowOpenReport(w, QStringLiteral("Brevane"));
        if (action == QLatin1String("calccrf-checks"))
            QObject::connect(w.findChild<QLineEdit*>(QStringLiteral("txtCalcMsg")), &QLineEdit::textChanged,
                             [](const QString& text) {
                                 if (text.contains(QLatin1String("Performing Edit Checks"))) std::raise(SIGKILL);
                             });
        test::TellParent(QStringLiteral("go %1").arg(::getpid()));
        w.trigger(QStringLiteral("mnuReportCalculate"));
        test::TellParent(QStringLiteral("done"));
        return;
    }
    if (action == QLatin1String("import")) {
        // Worksheet A of the report args[2], checked and mapped as the import's wizard leaves it.
        ImportFileCheck checked = CheckImportFile(args.value(2), path);
        ASSERT_EQ(checked.kind, ImportFileCheck::Accepted) << checked.why.toStdString();
        ws().ImportDatabase = std::move(checked.file);
        ws().ImportPath = args.value(2);
    }
    if (action == QLatin1String("putback") || action == QLatin1String("saveas-gone")) {
        // An entry is written, and then the report's file is deleted: what was typed is in the
        // program's open file alone.
        ws().db().exec(QString::fromLatin1(kTypeIt));
        ASSERT_TRUE(QFile::remove(path));
    }
    go();
    if (action == QLatin1String("calc")) {
        CalcAll({});
    } else if (action == QLatin1String("close")) {
        ASSERT_TRUE(CloseReportFile().compacted);
    } else if (action == QLatin1String("saveas") || action == QLatin1String("saveas-gone")) {
        ASSERT_TRUE(SaveReportFileAs(args.value(2)));
    } else if (action == QLatin1String("putback")) {
        ASSERT_EQ(PutBackVanishedReport().writtenTo, path);
    } else if (action == QLatin1String("delete")) {
        ASSERT_TRUE(DeleteCostCenter(9, 7));
    } else if (action == QLatin1String("entry")) {
        ws().db().exec(QString::fromLatin1(kTypeIt));
    } else if (action == QLatin1String("import")) {
        RunImport({QStringLiteral("A")},
                  CostCenterMapping::Propose(ReadImportCostCenters(ws().db()), ReadImportCostCenters(*ws().ImportDatabase)),
                  {});
    }
    done();
}


// A copy of the program that runs each action it reads ("<action>|<path>|...", a line) in a copy
// of itself made on the spot, as runAsChild, and says "ended" once that copy is gone, whatever
// ended it; a line "kill" ends that copy at once. An operation is killed at each of its steps
// without the program started afresh for each.
void serveActions() {
    brevane::test::TellParent(QStringLiteral("serving"));
    std::string line;
    while (brevane::test::ReadLineUnbuffered(&line)) {
        // A word to end a copy that has ended already.
        if (line == "kill") continue;
        std::fflush(stdout);
        const pid_t pid = ::fork();
        if (pid == 0) {
            runAsChild(QString::fromStdString(line).split(QLatin1Char('|')));
            std::fflush(stdout);
            ::_exit(0);
        }
        if (pid < 0) break;
        // Woken by the copy's end as by the parent's word, where the system can tell of the first.
        const int ending = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        for (;;) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) break;
            pollfd watched[2] = {{0, POLLIN, 0}, {ending, POLLIN, 0}};
            if (::poll(watched, ending >= 0 ? 2 : 1, ending >= 0 ? -1 : 5) > 0 && (watched[0].revents & POLLIN)) {
                if (!brevane::test::ReadLineUnbuffered(&line)) ::kill(pid, SIGKILL);
                else if (line == "kill") ::kill(pid, SIGKILL);
            }
        }
        if (ending >= 0) ::close(ending);
        brevane::test::TellParent(QStringLiteral("ended"));
    }
}

}  // namespace

TEST(ChildCopy, Run) {
    const QStringList args = brevane::test::ChildCopyAction();
    if (args.size() < 2) GTEST_SKIP() << "run only as a child copy of the program";
    if (args[0] == QLatin1String("serve")) serveActions();
    else runAsChild(args);
}

namespace brevane::test {
namespace {

class ReportFileSafety : public ::testing::Test {
protected:
    void SetUp() override {
        ws() = WorkingState{};
        ws().VersionText = QStringLiteral("1.0.0");
    }
    void TearDown() override { ws() = WorkingState{}; }
    ServicesScope scope;
    QTemporaryDir dir;
};

// The tests of the report file run with the program's file layer in front of the engine's own, as
// the program ships: the default is the program's ("brevane"), and an entry in a report Open
// opened names its journal's nonce in the report's mark and in its user version, above the form
// version.
TEST_F(ReportFileSafety, TheProgramsFileLayerIsTheDefaultAndAnEntryNamesItsJournal) {
    ASSERT_STREQ(sqlite3_vfs_find(nullptr)->zName, "brevane");
    const QString path = makeWholeReport(dir.path());
    ASSERT_EQ(OpenReportFile(path, QStringLiteral("Brevane")).kind, OpenResult::Opened);
    ws().db().exec("UPDATE A SET Salaries = 4321 WHERE LineNum = 5");
    const auto recorded = ws().db().scalar("SELECT Nonce FROM ReportMark");
    ASSERT_FALSE(recorded.isNull());
    const auto nonce = static_cast<std::uint32_t>(recorded.toDouble());
    // The nonce's low 23 bits, all 1 where they are all 0 (a user version that names no journal).
    const std::uint32_t bits = (nonce & 0x7fffffu) == 0 ? 0x7fffffu : nonce & 0x7fffffu;
    EXPECT_EQ(db::BigEndian32(fileBytes(path), 60), (bits << 8) | 1u);
    ws().releaseReport();
}

// A report open in one copy of the program is refused by any other, with a clear message and
// without a byte changed, and it cannot be replaced by New or Save As there either. The lock
// goes when the holder closes the file or dies.
TEST_F(ReportFileSafety, AReportOpenInAnotherCopyIsRefused) {
    const QString held = makeWholeReport(dir.path(), "Held.CRF");
    const QString mine = makeWholeReport(dir.path(), "Mine.CRF");
    ChildCopy other({"open", held});
    ASSERT_EQ(other.waitFor("kind"), QStringLiteral("kind %1").arg(OpenResult::Opened));
    ASSERT_FALSE(other.waitFor("ready").isEmpty());
    const QByteArray before = fileHash(held);

    const OpenResult r = OpenReportFile(held, "Brevane");
    EXPECT_EQ(r.kind, OpenResult::InUse);
    EXPECT_EQ(r.title, QStringLiteral("Error: CRF In Use"));
    EXPECT_TRUE(r.message.startsWith("The cost report file " + held + " is open in another copy of Brevane 2088"))
        << r.message.toStdString();
    EXPECT_FALSE(ws().isOpen());

    ASSERT_EQ(OpenReportFile(mine, "Brevane").kind, OpenResult::Opened);
    QString why;
    EXPECT_FALSE(SaveReportFileAs(held, &why));
    EXPECT_EQ(why, ReportInUseText(held));
    EXPECT_EQ(ws().CrfPath, mine);
    EXPECT_TRUE(CloseReportFile().compacted);

    NewReportRequest request;
    request.path = held;
    request.identity = {"2088", "65-4321", QDate(2026, 7, 1), QDate(2027, 6, 30), "Brand New Rehab"};
    // What S Part I took from the preparer while New was building is in the report built: it
    // is kept under a name the preparer sees, not removed with it.
    request.editSp1 = [] {
        ws().db().exec("UPDATE Sp1 SET Col_1 = '12 Typed Street' WHERE LineNum = 1.01");
    };
    const NewReportResult made = CreateNewCrf(request);
    EXPECT_FALSE(made.created);
    const QString kept =
        QStringLiteral("Held (recovered %1).CRF").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_EQ(made.problem, "The new cost report file " + held + " could not be given its name: it is open in "
                            "another copy of Brevane 2088.  The report as it was built is kept as " +
                                dir.filePath(kept) + ", and the existing file of that name is unchanged.");
    EXPECT_EQ(fileHash(held), before);
    EXPECT_EQ(filesIn(dir.path()), QStringList({kept, "Held.CRF", "Mine.CRF"}));
    ASSERT_EQ(OpenReportFile(dir.filePath(kept), "Brevane").kind, OpenResult::Opened);
    EXPECT_EQ(ws().db().scalar("SELECT Col_1 FROM Sp1 WHERE LineNum = 1.01").toString(), "12 Typed Street");
    EXPECT_EQ(ws().db().scalar("SELECT FacilityName FROM Master").toString(), "Brand New Rehab");
    CloseReportFile();
    ASSERT_TRUE(QFile::remove(dir.filePath(kept)));

    // The holder dies: the file is free.
    other.kill();
    ASSERT_EQ(OpenReportFile(held, "Brevane").kind, OpenResult::Opened);
    // Now this copy holds it; once it is closed here, another copy may open it.
    ChildCopy refused({"try", held});
    EXPECT_EQ(refused.waitFor("kind"), QStringLiteral("kind %1").arg(OpenResult::InUse));
    CloseReportFile();
    ChildCopy accepted({"try", held});
    EXPECT_EQ(accepted.waitFor("kind"), QStringLiteral("kind %1").arg(OpenResult::Opened));
}

// A file of the program's own beside path that a run killed at that stage left; its path.
QString leftOfKilledRun(const QString& path, const char* kind, const char* stage) {
    ChildCopy child({"beside", path, kind, stage});
    const QString ready = child.waitFor("ready");
    child.kill();
    EXPECT_FALSE(ready.isEmpty()) << kind << " " << stage;
    return ready.mid(6);
}

// Open, Save As and New remove what killed runs of the program left in their folder, as its
// journals name it: a file it had not finished, and one it had finished while it is as the
// journal recorded it. Every other file stays byte for byte, whatever its name: copies of
// reports the preparer named like the program's own files among them.
TEST_F(ReportFileSafety, OnlyTheProgramsOwnLeftoversOfKilledRunsAreRemoved) {
    const QString report = makeWholeReport(dir.path(), "Mercy.CRF");
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    ASSERT_TRUE(QFile::copy(report, dir.filePath(".Lakeside.CRF.backup.part")));
    ASSERT_TRUE(QFile::copy(report, dir.filePath(".Final.crf.Copy01.compact")));
    const QByteArray sqliteHead("SQLite format 3\0 and the rest of a page", 39);
    write(".Copy.CRF.part", sqliteHead);
    write(".Mercy.CRF.a1B2c3.building", "");
    write(".Mercy.CRF.Ee3Rr4.compact-journal", "journal of a file that is gone");
    write(".Mercy.CRF.Qq1Ww2.compact", sqliteHead);
    write(".Mercy.CRF.Qq1Ww2.compact.brevane-journal", "a preparer's note that looks like a journal");
    write("FSTemp.CRF", sqliteHead);
    std::map<QString, QByteArray> preparers;
    for (const QString& name : filesIn(dir.path()))
        if (name != "Mercy.CRF") preparers[name] = fileHash(dir.filePath(name));

    struct Step {
        const char* what;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"Open", [&] { ASSERT_EQ(OpenReportFile(report, "Brevane").kind, OpenResult::Opened); }},
        {"Save As", [&] { ASSERT_TRUE(SaveReportFileAs(dir.filePath("Copy.CRF"))); }},
        {"New", [&] {
             ws().releaseReport();
             NewReportRequest request;
             request.path = dir.filePath("New.CRF");
             request.identity = {"2088", "65-4321", QDate(2026, 7, 1), QDate(2027, 6, 30), "Brand New Rehab"};
             ASSERT_TRUE(CreateNewCrf(request).created);
         }},
    };
    QStringList reports{"Mercy.CRF"};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const QString building = leftOfKilledRun(dir.filePath("New.CRF"), "building", "writing");
        const QString copy = leftOfKilledRun(dir.filePath("Copy.CRF"), "part", "whole");
        ASSERT_TRUE(QFile::exists(building + "-journal") && QFile::exists(building + ".brevane-journal"));
        ASSERT_TRUE(QFile::exists(copy) && QFile::exists(copy + ".brevane-journal"));
        step.run();
        if (ws().isOpen() && !reports.contains(ws().CrfFileTitle)) reports << ws().CrfFileTitle;
        QStringList expected = reports;
        for (const auto& [name, hash] : preparers) expected << name;
        expected.sort();
        EXPECT_EQ(filesIn(dir.path()), expected);
        for (const auto& [name, hash] : preparers) EXPECT_EQ(fileHash(dir.filePath(name)), hash) << name.toStdString();
    }
    ws().releaseReport();

    // A file the run had finished that is no longer as its journal recorded it is not the
    // program's to remove: it stays as it is; the journal of the run goes.
    const QString changed = leftOfKilledRun(dir.filePath("Copy.CRF"), "part", "whole");
    write(QFileInfo(changed).fileName(), "the preparer's own words");
    EXPECT_EQ(RemoveReportLeftovers(dir.path()).removed,
              QStringList{QFileInfo(changed).fileName() + ".brevane-journal"});
    EXPECT_EQ(fileBytes(changed), QByteArray("the preparer's own words"));

    // What a running copy is writing is not a leftover until that copy has ended.
    ChildCopy running({"beside", dir.filePath("New.CRF"), "building", "writing"});
    const QString ready = running.waitFor("ready");
    ASSERT_FALSE(ready.isEmpty());
    const QString inUse = QFileInfo(ready.mid(6)).fileName();
    EXPECT_EQ(RemoveReportLeftovers(dir.path()).removed, QStringList());
    running.kill();
    EXPECT_EQ(RemoveReportLeftovers(dir.path()).removed,
              QStringList({inUse + "-journal", inUse, inUse + ".brevane-journal"}));
}

// A file of the program's own that a killed run left, whose name now holds a symbolic link (to a
// report of the preparer's elsewhere): the link is neither followed nor removed, nor what stands
// beside it under the engine's names, and the journal that names them stays with them, told at each
// Open, with what to do, until the link is moved out; then what the program left there goes too,
// and nothing more is told. Whether the file was Save As's copy or one Open makes beside the report.
TEST_F(ReportFileSafety, ALeftoverWhoseNameHoldsALinkKeepsItsJournalAndIsTold) {
    const QString report = makeWholeReport(dir.path(), "Mercy.CRF");
    QTemporaryDir elsewhere;
    const QString other = makeWholeReport(elsewhere.path(), "Other.CRF");
    const QByteArray otherBefore = fileHash(other);
    struct Case {
        const char* what;
        const char* beside;
        const char* kind;
    };
    for (const Case& c : {Case{"Save As's copy", "Copy.CRF", "part"}, Case{"Open's copy", "Mercy.CRF", "open"}}) {
        SCOPED_TRACE(c.what);
        const QString left = leftOfKilledRun(dir.filePath(c.beside), c.kind, "writing");
        const QString name = QFileInfo(left).fileName();
        ASSERT_TRUE(QFile::remove(left));
        ASSERT_TRUE(QFile::link(other, left));
        const QStringList standing = QStringList({"Mercy.CRF", name, name + "-journal", name + ".brevane-journal"});
        const QString told = "Brevane 2088 was writing " + left + " beside " + dir.filePath(c.beside) +
                             " when it was stopped, and cannot tell now whether it holds work that is nowhere else (a "
                             "symbolic link stands under its name now, which Brevane 2088 neither follows nor removes: "
                             "move the link out of the folder, and what Brevane 2088 left there goes).  It is left as "
                             "it is, and looked at again the next time a report in its folder is opened, made or saved.";
        for (int open = 0; open < 2; ++open) {
            const OpenResult r = OpenReportFile(report, "Brevane");
            ASSERT_EQ(r.kind, OpenResult::Opened) << r.message.toStdString();
            EXPECT_EQ(r.recovered, told);
            CloseReportFile();
            QStringList expected = standing;
            expected.sort();
            EXPECT_EQ(filesIn(dir.path()), expected);
            EXPECT_EQ(QFileInfo(left).symLinkTarget(), other);
            EXPECT_EQ(fileHash(other), otherBefore);
        }
        ASSERT_TRUE(QFile::remove(left));
        const OpenResult r = OpenReportFile(report, "Brevane");
        ASSERT_EQ(r.kind, OpenResult::Opened) << r.message.toStdString();
        EXPECT_EQ(r.recovered, "");
        CloseReportFile();
        EXPECT_EQ(filesIn(dir.path()), QStringList{"Mercy.CRF"});
    }
}

// The database engine's files of another file, made by the engine itself on a copy of it so
// that they are that file's own: a journal of the program's change that was never finished (with
// the file as the change left it, half rewritten), the same journal with its header cleared as the
// engine leaves one it is done with, a WAL file holding a change, and a WAL index.
enum class SidecarKind { HotJournal, StaleJournal, Wal, Shm };
const char* suffixOf(SidecarKind k) {
    switch (k) {
    case SidecarKind::HotJournal:
    case SidecarKind::StaleJournal: return "-journal";
    case SidecarKind::Wal: return "-wal";
    case SidecarKind::Shm: return "-shm";
    }
    return "";
}
struct Family {
    QByteArray file;     // what the file holds beside its sidecar
    QByteArray sidecar;
};
Family familyOf(const QString& path, SidecarKind kind, const QString& scratch) {
    const QString copy = QDir(scratch).filePath("family.db");
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) QFile::remove(copy + suffix);
    EXPECT_TRUE(QFile::copy(path, copy));
    Family f{fileBytes(path), {}};
    sqlite3* h = nullptr;
    EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(copy).constData(), &h, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    auto exec = [&](const char* sql) { EXPECT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; };
    switch (kind) {
    case SidecarKind::HotJournal:
    case SidecarKind::StaleJournal: {
        // The program's own change, more than the cache holds, so that the engine writes into the
        // file before the end; undone once its journal and the file are taken.
        auto d = db::Database::openOwnReport(copy, db::Database::Mode::ReadWrite);
        d->exec("PRAGMA cache_size = 10");
        db::Transaction change(*d);
        d->exec("UPDATE Master SET ProviderName = 'Half Written'");
        d->exec("CREATE TABLE Scratch (x)");
        d->exec("INSERT INTO Scratch VALUES (randomblob(400000))");
        f.file = fileBytes(copy);
        f.sidecar = fileBytes(copy + "-journal");
        if (kind == SidecarKind::StaleJournal) f.sidecar.replace(0, 28, QByteArray(28, '\0'));
        break;
    }
    case SidecarKind::Wal:
        exec("PRAGMA journal_mode = WAL");
        exec("PRAGMA wal_autocheckpoint = 0");
        exec("UPDATE Master SET ProviderName = 'Changed In The WAL'");
        f.sidecar = fileBytes(copy + "-wal");
        break;
    case SidecarKind::Shm:
        f.sidecar = QByteArray(32768, '\0');
        break;
    }
    sqlite3_close(h);
    EXPECT_FALSE(f.sidecar.isEmpty());
    return f;
}

// The provider number of the report at path, read as the program opens it; empty when it does
// not open or fails its integrity check.
QString providerAt(const QString& path) {
    const OpenResult r = OpenReportFile(path, QStringLiteral("Brevane"));
    if (r.kind != OpenResult::Opened) return QStringLiteral("not opened: ") + r.message;
    QString problem;
    QString provider = ws().db().integrityCheck(&problem)
                           ? ws().db().scalar("SELECT ProviderNumber FROM Master").toString()
                           : QStringLiteral("unsound: ") + problem;
    ws().releaseReport();
    return provider;
}

// Every place that puts a file under a report's name, against each kind of file the database
// engine keeps beside a report. The file put there never meets the other's: a file that is
// replaced goes with its journal and index (a change it never finished is first undone by
// the engine, then the journal goes), while one kept in the rollback journal with a WAL file of
// changes beside it (another file's) is not replaced, and it and the WAL file stay byte for byte
// (Close writes such changes into its own report first, so that they go with the file compacted).
// A report put back after its file was replaced, and a whole copy a run that ended left beside
// a report that is gone, take the first name that holds neither a file nor another's sidecar,
// which stays.
TEST_F(ReportFileSafety, AFilePutInPlaceOfAnotherNeverMeetsTheOthersJournalOrWal) {
    QTemporaryDir originals;
    const QString mercy = makeWholeReport(originals.path(), "Mercy.CRF");  // 12-3456
    const QString other = makeWholeReport(originals.path(), "Other.CRF");
    {
        auto d = db::Database::openReport(other);
        d->exec("UPDATE Master SET ProviderNumber = '99-9999'");
    }
    enum class Place { SaveAs, New, Close, PutBack, Kept };
    struct Case {
        Place place;
        const char* name;
        // "@" in a name stands for the day the kept copy was written.
        const char* named;   // where the sidecar stands
        const char* landed;  // where the file put in place stands at the end
    };
    const Case places[] = {{Place::SaveAs, "Save As", "Other.CRF", "Other.CRF"},
                           {Place::New, "New", "Other.CRF", "Other.CRF"},
                           {Place::Close, "Close", "Mercy.CRF", "Mercy.CRF"},
                           {Place::PutBack, "put back", "Mercy (2).CRF", "Mercy (3).CRF"},
                           {Place::Kept, "kept copy", "Mercy (recovered @).CRF", "Mercy (recovered @, 2).CRF"}};
    const SidecarKind kinds[] = {SidecarKind::HotJournal, SidecarKind::StaleJournal, SidecarKind::Wal,
                                 SidecarKind::Shm};
    const char* kindNames[] = {"hot journal", "stale journal", "WAL file", "WAL index"};
    for (const Case& c : places) {
        for (const SidecarKind kind : kinds) {
            SCOPED_TRACE(std::string(c.name) + ", " + kindNames[static_cast<int>(kind)]);
            QTemporaryDir work, scratch;
            const QString report = work.filePath("Mercy.CRF");
            const QString target = work.filePath("Other.CRF");
            ASSERT_TRUE(QFile::copy(mercy, report));
            ASSERT_TRUE(QFile::copy(other, target));
            ws() = WorkingState{};
            ws().VersionText = QStringLiteral("1.0.0");
            if (c.place != Place::New && c.place != Place::Kept) {
                ASSERT_EQ(OpenReportFile(report, "Brevane").kind, OpenResult::Opened);
            }
            if (c.place == Place::PutBack) {
                // Replaced while open; the name beside it holds no file, only a sidecar of a copy.
                ASSERT_TRUE(QFile::remove(report));
                ASSERT_TRUE(QFile::copy(other, report));
            }
            QString date;
            if (c.place == Place::Kept) {
                // A run that ended left a whole copy of the report beside it, and the report is gone.
                ChildCopy child({"whole-report", report, "part", "recorded", report});
                const QString ready = child.waitFor("ready");
                child.kill();
                ASSERT_FALSE(ready.isEmpty());
                date = QFileInfo(ready.mid(6)).lastModified().date().toString("yyyy-MM-dd");
                ASSERT_TRUE(QFile::remove(report));
            }
            const QString named = work.filePath(QString::fromLatin1(c.named).replace('@', date));
            const Family family = familyOf(QFileInfo::exists(named) ? named : mercy, kind, scratch.path());
            if (QFileInfo::exists(named) && kind == SidecarKind::HotJournal) writeFileBytes(named, family.file);
            const QString sidecar = named + suffixOf(kind);
            writeFileBytes(sidecar, family.sidecar);
            const QByteArray namedBefore = fileBytes(named);
            const QString provider = c.place == Place::New ? QStringLiteral("65-4321") : QStringLiteral("12-3456");

            // A WAL file of changes beside a file kept in the rollback journal, another file's, keeps
            // the name from being replaced, but for Close, which writes what a WAL file beside its own
            // open report holds into the report first; beside a name the put-back or the kept copy
            // would take, any sidecar sends it to the next free name.
            const bool refused = kind == SidecarKind::Wal && c.place != Place::PutBack && c.place != Place::Kept &&
                                 c.place != Place::Close;
            const QString walRefusal = sidecar + " stands beside the cost report file " + named + ", but it is none "
                                       "of its own: " + named + " is kept in one file with a rollback journal, so "
                                       "what " + sidecar + " holds belongs to another file, or is in " + named +
                                       " already.  Nothing of it is read into " + named + ".  " + named + " is not "
                                       "replaced; it and " + sidecar + " are left as they are.  Move " + sidecar +
                                       " out of the folder (it may belong to a file kept elsewhere).";
            const QString landed = work.filePath(QString::fromLatin1(c.landed).replace('@', date));
            switch (c.place) {
            case Place::SaveAs: {
                QString problem;
                EXPECT_EQ(SaveReportFileAs(target, &problem), !refused) << problem.toStdString();
                if (refused) {
                    EXPECT_EQ(problem, walRefusal + "  Choose another name.");
                    EXPECT_EQ(ws().CrfPath, report);
                }
                break;
            }
            case Place::New: {
                NewReportRequest request;
                request.path = target;
                request.identity = {"2088", "65-4321", QDate(2026, 7, 1), QDate(2027, 6, 30), "Brand New Rehab"};
                const NewReportResult made = CreateNewCrf(request);
                EXPECT_EQ(made.created, !refused) << made.problem.toStdString();
                if (refused) {
                    EXPECT_TRUE(made.problem.contains(walRefusal)) << made.problem.toStdString();
                }
                break;
            }
            case Place::Close: {
                const CloseResult closed = CloseReportFile();
                EXPECT_EQ(closed.compacted, !refused) << closed.problem.toStdString();
                if (refused) {
                    EXPECT_EQ(closed.problem, walRefusal + "  It was not compacted.");
                    EXPECT_EQ(closed.title, "Warning: Report File Not Compacted");
                }
                break;
            }
            case Place::PutBack: {
                const CloseResult back = PutBackVanishedReport();
                EXPECT_EQ(back.writtenTo, landed) << back.problem.toStdString();
                break;
            }
            case Place::Kept: {
                const LeftoversDealtWith dealt = RemoveReportLeftovers(work.path());
                ASSERT_EQ(dealt.kept.size(), 1u);
                EXPECT_EQ(dealt.kept[0].keptAs, landed);
                break;
            }
            }
            ws().releaseReport();
            if (refused || c.place == Place::PutBack || c.place == Place::Kept) {
                // Left exactly as they were.
                EXPECT_EQ(fileBytes(sidecar), family.sidecar);
                EXPECT_EQ(fileBytes(named), namedBefore);
            } else {
                EXPECT_FALSE(QFile::exists(sidecar));
            }
            if (!refused) {
                EXPECT_EQ(providerAt(landed), provider);
            }
        }
    }
}

// A report whose change was never finished is put back and replaced like any other, whatever
// another program added to it: a view the program does not make is no reason to keep a file that
// the preparer chose to replace, once its journal is played back and it is whole.
TEST_F(ReportFileSafety, SaveAsReplacesAnUnfinishedReportThatHoldsAnotherProgramsView) {
    QTemporaryDir scratch;
    const QString report = makeWholeReport(dir.path(), "Mercy.CRF");
    const QString target = makeWholeReport(dir.path(), "Other.CRF");
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(target).constData(), &h, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    for (const char* sql : {"UPDATE Master SET ProviderNumber = '99-9999'", "CREATE VIEW Planted AS SELECT 1"})
        EXPECT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(h);
    const Family hot = familyOf(target, SidecarKind::HotJournal, scratch.path());
    writeFileBytes(target, hot.file);
    writeFileBytes(target + "-journal", hot.sidecar);
    ASSERT_EQ(OpenReportFile(report, "Brevane").kind, OpenResult::Opened);
    QString problem;
    EXPECT_TRUE(SaveReportFileAs(target, &problem)) << problem.toStdString();
    EXPECT_EQ(ws().CrfPath, target);
    ws().releaseReport();
    EXPECT_EQ(filesIn(dir.path()), QStringList({"Mercy.CRF", "Other.CRF"}));
    EXPECT_EQ(providerAt(target), "12-3456");
}

// Save As, New and Close hold the report file they replace against other writers from the look
// at its family until their copy has its name, and the put-back holds the report's file that left
// the name against a program that still has it open: another program (in a process of its own,
// so that what keeps it off is the operating system's lock) that starts a change in that instant
// is told the file is busy and leaves no journal beside the name, so that the copy opens as the
// open report with nothing beside it.
TEST_F(ReportFileSafety, TheFileReplacedIsHeldAgainstOtherWritersUntilTheCopyHasItsName) {
    QTemporaryDir originals;
    const QString mercy = makeWholeReport(originals.path(), "Mercy.CRF");
    const QString other = makeWholeReport(originals.path(), "Other.CRF");
    db::Database::openReport(other)->exec("UPDATE Master SET ProviderNumber = '99-9999'");
    const QString report = dir.filePath("Mercy.CRF"), target = dir.filePath("Other.CRF");
    const QString moved = dir.filePath("Moved.CRF");
    struct Case {
        const char* what;
        const QString* held;  // the file the other program has open
        std::function<void()> before;
        std::function<bool()> run;
        const char* provider;  // of the report open afterwards, at the name
        QStringList files;     // in the folder afterwards
        // What the other program is told: the file is busy; the file it has open left the name.
        const char* refused = "error 5 ";
    };
    const Case cases[] = {
        {"Save As", &target, [] {}, [&] { return SaveReportFileAs(target); }, "12-3456", {"Mercy.CRF", "Other.CRF"}},
        {"New", &target, [] {},
         [&] {
             ws().releaseReport();
             NewReportRequest request;
             request.path = target;
             request.identity = {"2088", "65-4321", QDate(2026, 7, 1), QDate(2027, 6, 30), "Brand New Rehab"};
             return CreateNewCrf(request).created;
         },
         "65-4321", {"Mercy.CRF", "Other.CRF"}},
        {"Close", &report, [] {}, [&] { return CloseReportFile().compacted; }, "12-3456", {"Mercy.CRF", "Other.CRF"}},
        {"the put-back of a report moved while open", &report,
         [&] { ASSERT_TRUE(QFile::rename(report, moved)); },
         [&] { return PutBackVanishedReport().writtenTo == report; }, "12-3456",
         {"Mercy.CRF", "Moved.CRF", "Other.CRF"}, "error "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& f : filesIn(dir.path())) QFile::remove(dir.filePath(f));
        ASSERT_TRUE(QFile::copy(mercy, report) && QFile::copy(other, target));
        ASSERT_EQ(OpenReportFile(report, "Brevane").kind, OpenResult::Opened);
        OtherProgram writer(*c.held);
        c.before();
        QStringList began;
        FileStepHooks::before = [&](const char* step, const QString& path) {
            if (!began.isEmpty() || std::strcmp(step, "rename") != 0 || path != *c.held) return;
            began = writer.run("BEGIN IMMEDIATE");
            if (began.value(0) == "ok") writer.run("UPDATE Master SET ProviderName = 'Written Meanwhile'");
        };
        const bool done = c.run();
        FileStepHooks::before = nullptr;
        writer.run("ROLLBACK");
        writer.run(".close");
        EXPECT_TRUE(done);
        EXPECT_TRUE(began.value(0).startsWith(c.refused)) << began.join(' ').toStdString();
        if (c.held == &target) {
            EXPECT_EQ(ws().CrfPath, target);
        }
        ws().releaseReport();
        EXPECT_EQ(filesIn(dir.path()), c.files);
        EXPECT_EQ(providerAt(*c.held), c.provider);
    }
}

// What Save As cannot replace together with its family is not replaced, and nothing there
// changes: a name where only another file's journal stands, and a file beside which a journal
// stands that cannot be its own (it is no database).
TEST_F(ReportFileSafety, SaveAsRefusesAFamilyItCannotReplaceWhole) {
    QTemporaryDir scratch;
    const QString report = makeWholeReport(dir.path(), "Mercy.CRF");
    const Family hot = familyOf(report, SidecarKind::HotJournal, scratch.path());
    ASSERT_EQ(OpenReportFile(report, "Brevane").kind, OpenResult::Opened);
    const QString orphan = dir.filePath("Gone.CRF"), foreign = dir.filePath("Notes.CRF");
    writeFileBytes(orphan + "-journal", hot.sidecar);
    writeFileBytes(foreign, "the preparer's notes, no database");
    writeFileBytes(foreign + "-journal", hot.sidecar);
    struct Case {
        QString target;
        QString problem;
    };
    const Case cases[] = {
        {orphan, orphan + "-journal stands beside the name " + orphan + ", where no file stands, and the database "
                 "engine would take it as part of a new file of that name: nothing is written under that name.  "
                 "Choose another name."},
        {foreign, foreign + "-journal stands beside the cost report file " + foreign + ", but nothing shows it to be "
                  "the journal of a change of " + foreign + ": " + foreign + " is no database.  The database engine "
                  "would play it back into " + foreign + " and write over the report pages of another file, or of " +
                      foreign + " as it stood at another time.  " + foreign + " is not replaced; it and " + foreign +
                      "-journal are left as they are.  Without it " + foreign + " is not whole either (it is no "
                      "database), so moving it away does not give the report back.  Choose another name."},
    };
    std::map<QString, QByteArray> standing;
    for (const QString& name : filesIn(dir.path())) standing[name] = fileBytes(dir.filePath(name));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        QString problem;
        EXPECT_FALSE(SaveReportFileAs(c.target, &problem));
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(ws().CrfPath, report);
        std::map<QString, QByteArray> now;
        for (const QString& name : filesIn(dir.path())) now[name] = fileBytes(dir.filePath(name));
        EXPECT_EQ(now, standing);
    }
    // New and Save As say so as the name is chosen, before New has S Part I filled in for a report
    // that could not take it, and ask for another name; nothing there changes.
    const QString fresh = dir.filePath("Fresh.CRF");
    QStringList typed{dir.filePath("Gone"), fresh};
    const QString chosen = ChooseReportSaveTarget([&] { return typed.takeFirst(); },
                                                  QStringLiteral("Name New Cost Report File (CRF)"));
    EXPECT_EQ(chosen, fresh);
    EXPECT_TRUE(typed.isEmpty());
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(scope.user->boxes[0].title, "Name New Cost Report File (CRF)");
    EXPECT_EQ(scope.user->boxes[0].prompt, cases[0].problem);
    std::map<QString, QByteArray> now;
    for (const QString& name : filesIn(dir.path())) now[name] = fileBytes(dir.filePath(name));
    EXPECT_EQ(now, standing);
}

// What a run that ended left beside a report is judged by what it holds, however far its journal
// got: the next Open in the folder removes a whole report only when it is proven a copy of the
// report it was made beside (that report sound, with the same rows); any other whole report may
// be the only copy there is and is given a name the preparer sees, "<name> (recovered <date it
// was written>).CRF", replacing nothing, and Open says so. What is no sound report (a copy cut
// short, a print) is removed.
TEST_F(ReportFileSafety, AWholeCopyOfAReportIsRemovedOnlyWhenProvenACopy) {
    const QString mercy = makeWholeReport(dir.path(), "Mercy.CRF");
    const QString other = makeWholeReport(dir.path(), "Other.CRF");
    QTemporaryDir originals;
    const QString source = originals.filePath("Source.CRF");
    ASSERT_TRUE(QFile::copy(mercy, source));
    const QString print = originals.filePath("A.prt");
    writeFileBytes(print, QByteArray("page after page\r\n").repeated(100));
    const QByteArray copied = fileBytes(source);
    // A page in the middle of the report overwritten: its length and its first and last 64 KB
    // stay as they were.
    auto damageTheMiddle = [&] {
        QByteArray bytes = fileBytes(mercy);
        ASSERT_GT(bytes.size(), 2 * 65536 + 2 * 4096);
        const qsizetype middle = bytes.size() / 2 / 4096 * 4096;
        bytes.replace(middle, 4096, QByteArray(4096, '\x5a'));
        writeFileBytes(mercy, bytes);
    };
    struct Case {
        const char* what;
        const char* kind;
        const char* stage;                // how far the run got (runAsChild, "whole-report")
        const QString* bytes;             // what the file left holds
        std::function<void()> meanwhile;  // what happens to Mercy.CRF after the run ended
        QStringList standing;             // files the preparer has there beforehand
        const char* keptAs;               // "" when the file goes
    };
    const Case cases[] = {
        {"a compaction of the report as it stands", "compact", "recorded", &source, [] {}, {}, ""},
        {"the same, the run ended before its journal recorded it whole", "compact", "unrecorded", &source, [] {}, {},
         ""},
        {"a compaction of a report changed since", "compact", "recorded", &source,
         [&] { db::Database::openReport(mercy)->exec("UPDATE A SET Salaries = 5 WHERE LineNum = 5"); }, {},
         "Mercy (recovered %1).CRF"},
        {"a compaction of a report damaged in the middle since", "compact", "recorded", &source, damageTheMiddle, {},
         "Mercy (recovered %1).CRF"},
        {"a report put back whose file is gone, the run ended before its journal recorded it whole", "part",
         "unrecorded", &source, [&] { QFile::remove(mercy); }, {}, "Mercy (recovered %1).CRF"},
        {"a report whose recovered name is taken", "part", "recorded", &source, [&] { QFile::remove(mercy); },
         {"Mercy (recovered %1).CRF"}, "Mercy (recovered %1, 2).CRF"},
        {"a copy cut short", "part", "cut", &source, [&] { QFile::remove(mercy); }, {}, ""},
        {"a print", "part", "recorded", &print, [] {}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QFile::remove(mercy) || !QFile::exists(mercy));
        ASSERT_TRUE(QFile::copy(source, mercy));
        ChildCopy child({"whole-report", mercy, c.kind, c.stage, *c.bytes});
        const QString ready = child.waitFor("ready");
        child.kill();
        ASSERT_FALSE(ready.isEmpty());
        const QString left = ready.mid(6);
        const QString date = QFileInfo(left).lastModified().date().toString("yyyy-MM-dd");
        c.meanwhile();
        std::map<QString, QByteArray> preparers;
        for (const QString& name : c.standing) {
            writeFileBytes(dir.filePath(name.arg(date)), "the preparer's own");
            preparers[name.arg(date)] = "the preparer's own";
        }
        const QByteArray mercyBefore = fileBytes(mercy);

        const OpenResult r = OpenReportFile(other, "Brevane");
        EXPECT_EQ(r.kind, OpenResult::Opened);
        ws().releaseReport();
        QStringList expected = {"Other.CRF"};
        if (QFile::exists(mercy)) expected << "Mercy.CRF";
        for (const auto& [name, bytes] : preparers) expected << name;
        const QString keptAs = *c.keptAs ? QString::fromLatin1(c.keptAs).arg(date) : QString();
        if (!keptAs.isEmpty()) {
            expected << keptAs;
            EXPECT_EQ(fileBytes(dir.filePath(keptAs)), copied);
            EXPECT_EQ(r.recovered, "A whole copy of the report " + mercy + " that Brevane 2088 was writing had not "
                                   "yet taken its name: the program writing it was stopped (ended, or the computer "
                                   "went down) before it could.  It is kept as " + dir.filePath(keptAs) +
                                       ": open it to see whether it holds work you need.");
        } else {
            EXPECT_EQ(r.recovered, "");
        }
        expected.sort();
        EXPECT_EQ(filesIn(dir.path()), expected);
        EXPECT_EQ(fileBytes(mercy), mercyBefore);
        for (const auto& [name, bytes] : preparers) EXPECT_EQ(fileBytes(dir.filePath(name)), bytes);
        for (const QString& name : filesIn(dir.path()))
            if (name != "Mercy.CRF" && name != "Other.CRF") QFile::remove(dir.filePath(name));
    }
}

// A copy that Save As (or Close of a report moved while it was open) wrote and a kill left before
// it took its name is judged against the report it copies too, which its journal names: a copy
// that holds what that report holds goes, though it was made beside another file; one that is
// kept says which report it is a copy of. A journal of the earlier version, which names no report
// copied, is read as before.
TEST_F(ReportFileSafety, ACopyIsJudgedAgainstTheReportItCopies) {
    const QString mercy = makeWholeReport(dir.path(), "Mercy.CRF");
    const QString other = makeWholeReport(dir.path(), "Other.CRF");
    db::Database::openReport(other)->exec("UPDATE Master SET ProviderNumber = '99-9999'");
    QTemporaryDir elsewhere;
    const QString moved = elsewhere.filePath("Moved.CRF");
    const QString gone = dir.filePath("Gone.CRF");
    struct Case {
        const char* what;
        const char* kind;
        QString madeBeside;
        QString source;                   // as its journal names it
        std::function<void()> meanwhile;  // after the run ended
        QString keptFor;                  // the name it is kept beside; empty when it goes
        QString sentence;                 // how the kept copy is told, its name as %1
    };
    const QString told = "  It is kept as %1: open it to see whether it holds work you need.";
    const QString stopped = ": the program writing it was stopped (ended, or the computer went down) before it could.";
    const Case cases[] = {
        {"Save As, killed once its copy was whole", "part", other, mercy, [] {}, "", ""},
        {"the same, the report copied changed since", "part", other, mercy,
         [&] { db::Database::openReport(mercy)->exec("UPDATE A SET Salaries = 5 WHERE LineNum = 5"); }, other,
         "A whole copy of the report " + mercy + " that Brevane 2088 was writing under the name " + other +
             " had not yet taken that name" + stopped + told},
        {"Close of a report moved while it was open, killed once its copy was whole", "compact", gone, moved, [] {},
         "", ""},
        {"Save As, killed by the earlier version, whose journal names no report copied", "part", other, "", [] {},
         other, "A whole copy of the report " + other + " that Brevane 2088 was writing had not yet taken its name" +
                    stopped + told},
    };
    const QByteArray mercyBytes = fileBytes(mercy);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFileBytes(mercy, mercyBytes);
        writeFileBytes(moved, mercyBytes);
        ChildCopy child({"whole-report", c.madeBeside, c.kind, "recorded", mercy, c.source});
        const QString ready = child.waitFor("ready");
        child.kill();
        ASSERT_FALSE(ready.isEmpty());
        const QString date = QFileInfo(ready.mid(6)).lastModified().date().toString("yyyy-MM-dd");
        c.meanwhile();

        const OpenResult r = OpenReportFile(other, "Brevane");
        EXPECT_EQ(r.kind, OpenResult::Opened);
        ws().releaseReport();
        QStringList expected = {"Mercy.CRF", "Other.CRF"};
        if (!c.keptFor.isEmpty()) {
            const QString keptAs = QFileInfo(c.keptFor).completeBaseName() + " (recovered " + date + ").CRF";
            expected << keptAs;
            EXPECT_EQ(r.recovered, c.sentence.arg(dir.filePath(keptAs)));
            EXPECT_EQ(fileBytes(dir.filePath(keptAs)), mercyBytes);
        } else {
            EXPECT_EQ(r.recovered, "");
        }
        expected.sort();
        EXPECT_EQ(filesIn(dir.path()), expected);
        for (const QString& name : filesIn(dir.path()))
            if (name != "Mercy.CRF" && name != "Other.CRF") QFile::remove(dir.filePath(name));
        EXPECT_EQ(fileBytes(moved), mercyBytes);
    }
}

// What cannot be judged now is not removed: a copy a kill left beside its report stays as it is,
// with its journal, while another program holds it or the report, or a journal stands beside the
// report, however long the command before has waited already; the preparer is told, and the next
// Open there, once it can be judged, removes it as the copy it is.
TEST_F(ReportFileSafety, ACopyThatCannotBeJudgedNowIsKeptUntilItCan) {
    const test::BusyTimeout shortWait(50);
    const QString mercy = makeWholeReport(dir.path(), "Mercy.CRF");
    const QString other = makeWholeReport(dir.path(), "Other.CRF");
    QTemporaryDir elsewhere;
    const QString busy = makeWholeReport(elsewhere.path(), "Busy.CRF");
    struct Case {
        const char* what;
        // Makes it unjudgeable (the copy's path given), and returns what makes it judgeable again.
        std::function<std::function<void()>(const QString& copy)> hinder;
    };
    const Case cases[] = {
        {"the report it copies held by another program",
         [&](const QString&) -> std::function<void()> {
             auto holder = std::make_shared<OtherProgram>(mercy);
             holder->ok("BEGIN EXCLUSIVE");
             return [holder] { holder->ok("ROLLBACK"); };
         }},
        {"the copy held by another program",
         [&](const QString& copy) -> std::function<void()> {
             auto holder = std::make_shared<OtherProgram>(copy);
             holder->ok("BEGIN EXCLUSIVE");
             return [holder] { holder->ok("ROLLBACK"); };
         }},
        {"a change of the report another program never finished",
         [&](const QString&) -> std::function<void()> {
             // More than its cache holds, so that it writes into the file before the end.
             OtherProgram writer(mercy);
             writer.ok("PRAGMA cache_size = 10");
             writer.ok("BEGIN");
             writer.ok("UPDATE Master SET ProviderName = 'Half Written'");
             writer.ok("CREATE TABLE Scratch (x)");
             writer.ok("INSERT INTO Scratch VALUES (randomblob(400000))");
             writer.kill();
             EXPECT_TRUE(QFile::exists(mercy + "-journal"));
             // The engine puts the report back as it was once a program opens it.
             return [&] { OtherProgram(mercy).ok("SELECT count(*) FROM Master"); };
         }},
        {"another file's journal under the copy's journal name",
         [&](const QString& copy) -> std::function<void()> {
             const QString third = makeWholeReport(elsewhere.path(), "Third.CRF");
             OtherProgram writer(third);
             // Another file than the copy: other pages, another size and change counter.
             writer.ok("CREATE TABLE Pad (x)");
             writer.ok("INSERT INTO Pad VALUES (randomblob(100000))");
             writer.ok("PRAGMA cache_size = 10");
             writer.ok("BEGIN");
             writer.ok("CREATE TABLE Scratch (x)");
             writer.ok("INSERT INTO Scratch VALUES (randomblob(400000))");
             writer.kill();
             EXPECT_TRUE(QFile::rename(third + "-journal", copy + "-journal"));
             return [copy] { QFile::remove(copy + "-journal"); };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChildCopy child({"whole-report", mercy, "compact", "recorded", mercy});
        const QString ready = child.waitFor("ready");
        child.kill();
        ASSERT_FALSE(ready.isEmpty());
        const QString copy = ready.mid(6);
        const QByteArray copied = fileBytes(copy);
        const std::function<void()> free = c.hinder(copy);
        const QStringList standing = filesIn(dir.path());
        OpenResult r;
        {
            const db::Database::HeldFileWaitOnce command;
            // The command has spent its wait already, on another file another program holds.
            OtherProgram holder(busy);
            holder.ok("BEGIN EXCLUSIVE");
            EXPECT_THROW(db::Database::openReport(busy), db::DbError);
            r = OpenReportFile(other, "Brevane");
            ws().releaseReport();
        }
        EXPECT_EQ(filesIn(dir.path()), standing);
        EXPECT_EQ(fileBytes(copy), copied);
        EXPECT_TRUE(r.recovered.startsWith("Brevane 2088 was writing " + copy + " beside " + mercy +
                                           " when it was stopped, and cannot tell now whether it holds work that is "
                                           "nowhere else ("))
            << r.recovered.toStdString();
        EXPECT_TRUE(r.recovered.endsWith(").  It is left as it is, and looked at again the next time a report in its "
                                         "folder is opened, made or saved."))
            << r.recovered.toStdString();
        free();
        r = OpenReportFile(other, "Brevane");
        ws().releaseReport();
        EXPECT_EQ(r.recovered, "");
        EXPECT_EQ(filesIn(dir.path()), QStringList({"Mercy.CRF", "Other.CRF"}));
    }
}

// Open, New and Save As tell the preparer of a copy the folder's leftovers gave a visible name,
// in a box of its own, and go on: the Open command before the report opens.
class KeptCopyTold : public ShellTest {};
TEST_F(KeptCopyTold, OpenNewAndSaveAsSayWhichCopyWasKept) {
    struct Case {
        const char* what;
        bool openFirst;  // the report is open before the run leaves its copy
        std::function<void(frmMain& w, const QString& report)> run;
        const char* opened;  // the open report's name afterwards
    };
    const Case cases[] = {
        {"Open", false,
         [](frmMain& w, const QString& report) { OpenReportPath(w, report); },
         "Mercy.CRF"},
        {"New", false,
         [](frmMain&, const QString& report) {
             NewReportRequest request;
             request.path = QFileInfo(report).dir().filePath("New.CRF");
             request.identity = {"2088", "65-4321", QDate(2026, 7, 1), QDate(2027, 6, 30), "Brand New Rehab"};
             ASSERT_TRUE(CreateNewCrf(request).created);
         },
         "New.CRF"},
        {"Save As", true,
         [](frmMain&, const QString& report) {
             ASSERT_TRUE(SaveReportFileAs(QFileInfo(report).dir().filePath("Copy.CRF")));
         },
         "Copy.CRF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServicesScope scope;
        QTemporaryDir dir;
        const QString path = makeWholeReport(dir.path());
        if (c.openFirst) {
            ASSERT_EQ(OpenReportFile(path, "Brevane").kind, OpenResult::Opened);
        }
        ChildCopy child({"whole-report", dir.filePath("Gone.CRF"), "part", "unrecorded", path});
        const QString ready = child.waitFor("ready");
        child.kill();
        ASSERT_FALSE(ready.isEmpty());
        const QString kept =
            dir.filePath("Gone (recovered " + QFileInfo(ready.mid(6)).lastModified().date().toString("yyyy-MM-dd") +
                         ").CRF");
        frmMain w;
        ASSERT_TRUE(startMainWindow(w));
        c.run(w, path);
        ASSERT_EQ(scope.user->boxes.size(), 1u);
        EXPECT_EQ(scope.user->boxes[0].title, "Report Copy Kept");
        EXPECT_TRUE(scope.user->boxes[0].prompt.contains("It is kept as " + kept + ":"))
            << scope.user->boxes[0].prompt.toStdString();
        EXPECT_EQ(ws().CrfPath, dir.filePath(c.opened));
        QStringList expected = {QFileInfo(kept).fileName(), "Mercy.CRF", c.opened};
        expected.removeDuplicates();
        expected.sort();
        EXPECT_EQ(filesIn(dir.path()), expected);
        ws().releaseReport();
        ws() = WorkingState{};
    }
}

// A file that cannot be opened for good (failed upgrades, a read-only file or folder) is
// refused and stays byte for byte as it was; no report is open afterwards.
TEST_F(ReportFileSafety, ReadOnlyReportsAreRefusedAndNeverRewritten) {
    const QString path = makeWholeReport(dir.path(), "Mercy.CRF");
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray before = fileHash(path);
    OpenResult r = OpenReportFile(path, "Brevane");
    EXPECT_EQ(r.kind, OpenResult::ReadOnly);
    EXPECT_TRUE(r.message.contains("read-only")) << r.message.toStdString();
    EXPECT_FALSE(ws().isOpen());
    EXPECT_EQ(fileHash(path), before);
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther), 0);

    // A writable file in a read-only folder.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const QFile::Permissions folder = QFileInfo(dir.path()).permissions();
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    r = OpenReportFile(path, "Brevane");
    QFile::setPermissions(dir.path(), folder);
    EXPECT_EQ(r.kind, OpenResult::ReadOnly);
    EXPECT_FALSE(ws().isOpen());
    EXPECT_EQ(fileHash(path), before);
}

// What the tables of a report hold (tableFingerprints).
using Prints = std::map<QString, QByteArray>;

// A process log is the record of an operation, started before it: it may stand fresh and empty
// beside the state before.
bool isLog(const QString& table) { return table.endsWith(QLatin1String("ErrLog")); }
Prints withoutLogs(Prints p) {
    std::erase_if(p, [](const auto& t) { return isLog(t.first); });
    return p;
}

// The name under which a whole copy of Mercy.CRF or Other.CRF that a killed run left is kept.
const QRegularExpression kRecoveredName("\\A(Mercy|Other) \\(recovered [0-9-]+(, [0-9]+)?\\)\\.CRF\\z");

// A copy of the program that runs the operations it is given, each in a copy of itself made on
// the spot (serveActions): the program starts once for a whole test of kills. The tests' preload
// library is in it, inert until an action arms it (armKillPoints).
class OperationServer {
public:
    OperationServer() : child_({"serve", "-"}, killableEnvironment()) {
        EXPECT_FALSE(child_.waitFor("serving").isEmpty());
    }
    // Runs the action (as runAsChild takes it) in a fresh copy.
    void start(const QStringList& action) {
        action_ = action.join(QLatin1Char('|'));
        send(action_);
    }
    // Ends that copy at once, as a crash or a power cut would, unless it has ended already.
    void kill() { send(QStringLiteral("kill")); }
    // The first line of that copy's that starts with one of the words; empty when it ended first.
    QString waitFor(const QStringList& words) {
        QProcess& p = child_.process();
        for (;;) {
            while (!ended_ && p.canReadLine()) {
                const QString line = QString::fromUtf8(p.readLine()).trimmed();
                if (line == QLatin1String("ended")) ended_ = true;
                for (const QString& w : words)
                    if (line.startsWith(w)) return line;
            }
            if (ended_) return {};
            if (!givenUp_ && (p.waitForReadyRead(kSilenceMs) || p.canReadLine())) continue;
            // A copy that hangs fails the test naming its action and is ended; the server is then
            // given up, and every later wait ends at once, so that the test ends in bounded time.
            if (!givenUp_) {
                ADD_FAILURE() << "the copy running \"" << action_.toStdString() << "\" said nothing for "
                              << kSilenceMs / 1000 << " s while the test waited for \""
                              << words.join(QStringLiteral("\" or \"")).toStdString() << "\"; it was ended";
                send(QStringLiteral("kill"));
                child_.waitFor(QStringLiteral("ended"), kSilenceMs);
                givenUp_ = true;
            }
            ended_ = true;
            return {};
        }
    }
    // Waits until the copy running the action is gone (its files and locks let go).
    void waitUntilEnded() { waitFor({QStringLiteral("ended")}); }
    // The steps of an action armed to count them (armKillPoints), run to its end; 0 when it did
    // not get there.
    int countSteps(const QStringList& action) {
        start(action);
        const bool went = !waitFor({QStringLiteral("go")}).isEmpty();
        const bool done = !waitFor({QStringLiteral("done")}).isEmpty();
        waitUntilEnded();
        return went && done ? static_cast<int>(StepsLogged(log_.fileName()).size()) : 0;
    }
    // Runs an action armed to be killed at one of its steps, until that copy is gone: where it was
    // killed ("5 killed before write Mercy.CRF"), empty when it was not.
    QString killedAt(const QStringList& action) {
        start(action);
        if (waitFor({QStringLiteral("go")}).isEmpty()) return {};
        waitUntilEnded();
        const QStringList steps = StepsLogged(log_.fileName());
        return !steps.isEmpty() && steps.back().contains(QLatin1String(" killed before ")) ? steps.back() : QString();
    }

private:
    // The preload library in the copy, inert until an action arms it, and the log it is to keep.
    QProcessEnvironment killableEnvironment() {
        EXPECT_TRUE(log_.open());
        log_.close();
        QProcessEnvironment env;
        AddStepKill(env, {QDir::tempPath()}, QString());
        env.insert(QStringLiteral("BREVANE_ACTION_STEPS_LOG"), log_.fileName());
        return env;
    }

    void send(const QString& line) {
        if (line == QLatin1String("kill") && ended_) return;
        ended_ = false;
        child_.process().write(line.toUtf8() + '\n');
        child_.process().waitForBytesWritten(5000);
    }
    QTemporaryFile log_{QDir::tempPath() + QStringLiteral("/brevane-steps-XXXXXX.log")};
    static constexpr int kSilenceMs = 30000;
    ChildCopy child_;
    QString action_;
    bool ended_ = false;
    bool givenUp_ = false;
};

// The file at a report's path after a copy of the program was killed at a random moment of an
// operation: it opens, passes the integrity check and holds the state before or after.
TEST_F(ReportFileSafety, AKilledOperationLeavesTheStateBeforeOrAfter) {
    QTemporaryDir originals;
    const QString base = makeWholeReport(originals.path(), "Mercy.CRF");
    {
        // The last run's worksheets and findings, then an entry that the next calculation and
        // its checks change both for.
        ASSERT_EQ(OpenReportFile(base, QStringLiteral("Brevane")).kind, OpenResult::Opened);
        ASSERT_TRUE(CalcAll({}));
        RunEditChecks();
        ws().db().exec("UPDATE A SET Salaries = 1000 WHERE LineNum = 5");
        ws().releaseReport();
    }
    const QString other = makeWholeReport(originals.path(), "Other.CRF");
    {
        auto d = db::Database::openReport(other);
        d->exec("UPDATE Master SET ProviderNumber = '99-9999'");
    }
    struct Operation {
        const char* name;
        QStringList action;  // with "@" for the report and "#" for the other file
        QStringList killedWithin = {};  // the same, killed at a moment of its own choosing
    };
    const Operation operations[] = {
        {"Calculate", {"calc", "@"}},
        {"Calculate Entire CRF", {"calccrf", "@"}, {"calccrf-checks", "@"}},
        {"Close with compaction", {"close", "@"}},
        {"Save As", {"saveas", "@", "#"}},
        {"cost-center change", {"delete", "@"}},
        {"New", {"new", "#"}},
    };
    auto prepare = [&](const QString& folder) {
        for (const QString& f : filesIn(folder)) QFile::remove(QDir(folder).filePath(f));
        QFile::copy(base, QDir(folder).filePath("Mercy.CRF"));
        QFile::copy(other, QDir(folder).filePath("Other.CRF"));
    };
    // The file opens as the program opens it, and the database engine finds it whole.
    auto sound = [](const QString& path) {
        const OpenResult opened = OpenReportFile(path, QStringLiteral("Brevane"));
        if (opened.kind != OpenResult::Opened) {
            ADD_FAILURE() << opened.message.toStdString();
            return false;
        }
        QString problem;
        const bool whole = ws().db().integrityCheck(&problem);
        ws().releaseReport();
        return whole;
    };
    OperationServer server;
    for (const Operation& op : operations) {
        QTemporaryDir work;
        const QString report = work.filePath("Mercy.CRF");
        const QString target = work.filePath("Other.CRF");
        QStringList action = op.action;
        action.replaceInStrings("@", report);
        action.replaceInStrings("#", target);

        prepare(work.path());
        const Prints beforeReport = tableFingerprints(report);
        const Prints beforeTarget = tableFingerprints(target);
        qint64 duration = 0;
        {
            server.start(action);
            ASSERT_FALSE(server.waitFor({"go"}).isEmpty()) << op.name;
            QElapsedTimer t;
            t.start();
            ASSERT_FALSE(server.waitFor({"done"}).isEmpty()) << op.name;
            duration = t.elapsed();
            server.waitUntilEnded();
        }
        const Prints afterReport = tableFingerprints(report);
        const Prints afterTarget = tableFingerprints(target);

        // Five kills at random moments; where the operation names a moment of its own, one there.
        QStringList within = op.killedWithin;
        within.replaceInStrings("@", report);
        within.replaceInStrings("#", target);
        for (unsigned seed = 1; seed <= (within.isEmpty() ? 5u : 6u); ++seed) {
            const bool atItsMoment = seed == 6;
            std::mt19937 random(seed);
            const int delay = std::uniform_int_distribution<int>(0, int(duration * 12 / 10) + 1)(random);
            prepare(work.path());
            server.start(atItsMoment ? within : action);
            ASSERT_FALSE(server.waitFor({"go"}).isEmpty()) << op.name;
            if (atItsMoment) {
                EXPECT_TRUE(server.waitFor({"done"}).isEmpty()) << op.name << ": not killed at its moment";
            } else {
                // The moment is random by design: a kill can come at any instant of the operation.
                QThread::msleep(static_cast<unsigned long>(delay));
                server.kill();
            }
            server.waitUntilEnded();
            const std::string where = std::string(op.name) + (atItsMoment ? std::string(", killed at its moment")
                                                                             : ", killed after " + std::to_string(delay) +
                                                                                   " ms");
            for (const auto& [path, before, after] :
                 {std::tuple{report, beforeReport, afterReport}, std::tuple{target, beforeTarget, afterTarget}}) {
                ASSERT_TRUE(sound(path)) << where << ": " << path.toStdString();
                const Prints now = tableFingerprints(path);
                for (const auto& [table, print] : now) {
                    const bool old = before.count(table) && before.at(table) == print;
                    const bool fresh = after.count(table) && after.at(table) == print;
                    if (isLog(table)) {
                        EXPECT_TRUE(old || fresh || print == QCryptographicHash::hash({}, QCryptographicHash::Sha256))
                            << where << ": log " << table.toStdString();
                    }
                }
                EXPECT_TRUE(withoutLogs(now) == withoutLogs(before) || withoutLogs(now) == withoutLogs(after))
                    << where << ": " << path.toStdString();
            }
            // What the killed run left beside the files is removed by the next operation there,
            // but for a whole report it had not yet named (a Save As copy, a new report): that is
            // kept under a name the preparer sees, and holds the state after the operation.
            // (A journal the database engine began but never made hot is its own, not ours.)
            RemoveReportLeftovers(work.path());
            for (const QString& name : filesIn(work.path()).filter(kRecoveredName)) {
                const QString kept = work.filePath(name);
                ASSERT_TRUE(sound(kept)) << where << ": " << name.toStdString();
                const Prints holds = withoutLogs(tableFingerprints(kept));
                EXPECT_TRUE(holds == withoutLogs(afterReport) || holds == withoutLogs(afterTarget))
                    << where << ": " << name.toStdString();
                QFile::remove(kept);
            }
            const QStringList left =
                filesIn(work.path()).filter(QRegularExpression("^(?!(Mercy|Other)\\.CRF-journal$)"));
            EXPECT_EQ(left, QStringList({"Mercy.CRF", "Other.CRF"})) << where;
        }
    }
}

// A file in the folder that is a whole report as it stands, read without a byte written (none
// while anything of the database engine's stands beside it): what its tables hold, logs and all,
// and whether it holds what was typed; none when it is no whole report.
struct Held {
    Prints prints;
    bool typed = false;
};
std::optional<Held> wholeAsItStands(const QString& path) {
    if (!SidecarsOf(path).empty()) return std::nullopt;
    try {
        const auto d = db::Database::openReport(path, db::Database::Mode::ReadOnly);
        if (!d->integrityCheck()) return std::nullopt;
        return Held{tableDigests(*d),
                    d->scalar("SELECT Salaries FROM A WHERE LineNum = 5").toDouble() == kTyped};
    } catch (const db::DbError&) {
        return std::nullopt;
    }
}

// True when the report at path (one found whole already) holds what was typed.
bool holdsTyped(const QString& path) {
    try {
        return db::Database::openReport(path, db::Database::Mode::ReadOnly)
                   ->scalar("SELECT Salaries FROM A WHERE LineNum = 5")
                   .toDouble() == kTyped;
    } catch (const db::DbError&) {
        return false;
    }
}

// Every instant of Close, Save As, New and the put-back at which the file layer or the database
// engine writes, syncs, renames, links or removes a file is one a kill may end it at (armKillPoints):
// at each, the report's path and the target's hold whole reports, as they were before the
// operation or after it (or nothing, where the report's file was gone before it). The next Open in
// the folder leaves nothing of the killed run in it but whole reports that are no proven copy of
// the file they were made beside or copied, under names the preparer sees: every whole report that
// stood in the folder, hidden or not, is then in a file the preparer sees or was such a copy. What was typed
// into a report whose file was deleted while it was open, once in any file, is then in a file the
// preparer sees. Save As replaces a report whose change was never finished (its journal hot) and
// New one with a stale journal and WAL index, so that putting that change back and the family
// going with the file replaced are among the instants.
TEST_F(ReportFileSafety, AKillAtEveryStepOfCloseSaveAsNewOrThePutBackLeavesWholeReports) {
    QTemporaryDir originals, scratch;
    const QString base = makeWholeReport(originals.path(), "Mercy.CRF");
    const QString other = makeWholeReport(originals.path(), "Other.CRF");
    db::Database::openReport(other)->exec("UPDATE Master SET ProviderNumber = '99-9999'");
    const Family hot = familyOf(other, SidecarKind::HotJournal, scratch.path());
    const Family stale = familyOf(other, SidecarKind::StaleJournal, scratch.path());
    const QByteArray index(32768, '\0');
    struct Operation {
        const char* name;
        QStringList action;  // with "@" for the report and "#" for the other file
        // The report's file is deleted, with what was typed in it, before the operation starts.
        bool reportGone;
        std::function<void(const QString& other)> plant;
    };
    const Operation operations[] = {
        {"Close", {"close", "@"}, false, [](const QString&) {}},
        {"Save As over a report with an unfinished change", {"saveas", "@", "#"}, false,
         [&](const QString& t) {
             writeFileBytes(t, hot.file);
             writeFileBytes(t + "-journal", hot.sidecar);
         }},
        {"New over a report with a stale journal and WAL index", {"new", "#"}, false,
         [&](const QString& t) {
             writeFileBytes(t + "-journal", stale.sidecar);
             writeFileBytes(t + "-shm", index);
         }},
        {"the put-back of a report deleted while open", {"putback", "@"}, true, [](const QString&) {}},
        {"Save As of a report deleted while open", {"saveas-gone", "@", "#"}, true, [](const QString&) {}},
    };
    // The report at path opens as the program opens it and passes the integrity check; what its
    // tables hold, the logs apart. None when nothing stands there.
    auto wholeReport = [&](const QString& path) -> std::optional<Prints> {
        if (OpenReportFile(path, QStringLiteral("Brevane")).kind != OpenResult::Opened) return std::nullopt;
        std::optional<Prints> prints;
        if (ws().db().integrityCheck()) prints = withoutLogs(tableDigests(ws().db()));
        ws().releaseReport();
        return prints;
    };
    const Prints beforeReport = withoutLogs(tableFingerprints(base));
    const Prints beforeOther = withoutLogs(tableFingerprints(other));
    OperationServer server;
    for (const Operation& op : operations) {
        QTemporaryDir work;
        const QString report = work.filePath("Mercy.CRF");
        const QString target = work.filePath("Other.CRF");
        auto prepare = [&] {
            for (const QString& f : filesIn(work.path())) QFile::remove(work.filePath(f));
            QFile::copy(base, report);
            QFile::copy(other, target);
            op.plant(target);
        };
        auto actionAt = [&](const QString& point) {
            QStringList action = op.action;
            action[0] += ":" + point;
            action.replaceInStrings("@", report);
            action.replaceInStrings("#", target);
            return action;
        };
        prepare();
        const int steps = server.countSteps(actionAt("count"));
        ASSERT_GT(steps, 0) << op.name;
        // The states each file may be in: before and after the operation (none: no file there).
        using State = std::optional<Prints>;
        const State afterReport = QFile::exists(report) ? wholeReport(report) : State();
        const State afterOther = wholeReport(target);
        ASSERT_TRUE(afterOther && (afterReport || op.reportGone)) << op.name;
        const State beforeReportState = op.reportGone ? State() : State(beforeReport);

        bool typedOnlyInAHiddenFile = false;
        for (int step = 1; step <= steps; ++step) {
            prepare();
            const QString killed = server.killedAt(actionAt(QString::number(step)));
            EXPECT_FALSE(killed.isEmpty()) << op.name << ": not killed at step " << step;
            const std::string where = std::string(op.name) + ", " + killed.toStdString();

            // The whole reports that stand hidden in the folder before anything opens a report
            // there (no Open changes or removes a file the preparer sees).
            std::map<QString, Held> hidden;
            for (const QString& name : filesIn(work.path())) {
                if (!name.startsWith('.')) continue;
                if (const std::optional<Held> held = wholeAsItStands(work.filePath(name))) hidden[name] = *held;
            }
            // The next Open in the folder: the other file's.
            const State nowOther = wholeReport(target);
            ASSERT_TRUE(nowOther) << where << ": " << target.toStdString();
            EXPECT_TRUE(*nowOther == beforeOther || *nowOther == *afterOther) << where;
            const State nowReport = QFile::exists(report) ? wholeReport(report) : State();
            EXPECT_TRUE(QFile::exists(report) == bool(nowReport)) << where << ": Mercy.CRF is no whole report";
            EXPECT_TRUE(nowReport == beforeReportState || nowReport == afterReport) << where << ": Mercy.CRF";

            const QStringList kept = filesIn(work.path()).filter(kRecoveredName);
            for (const QString& name : kept) {
                const std::optional<Prints> holds = wholeReport(work.filePath(name));
                ASSERT_TRUE(holds) << where << ": " << name.toStdString();
                EXPECT_TRUE(holds == afterReport || holds == afterOther) << where << ": " << name.toStdString();
            }
            // A whole report that stood hidden is now in a file the preparer sees, or it was a
            // copy of the file it was made beside, which holds the same.
            const bool typedStoodVisible = (nowReport && holdsTyped(report)) || holdsTyped(target);
            bool typedSeen = typedStoodVisible;
            for (const QString& k : kept) typedSeen |= holdsTyped(work.filePath(k));
            bool typedStood = typedStoodVisible;
            for (const auto& [name, held] : hidden) {
                bool seen = false;
                for (const QString& k : kept) seen |= tableFingerprints(work.filePath(k)) == held.prints;
                // (Save As copies the report into a copy of its own beside the target.)
                auto copyOf = [&](const QString& file) {
                    return QFile::exists(file) && tableFingerprints(file) == held.prints;
                };
                const bool copyOfBeside = copyOf(work.filePath(name.section('.', 1, 2))) || copyOf(report);
                EXPECT_TRUE(seen || copyOfBeside) << where << ": the whole report " << name.toStdString() << " went";
                typedStood |= held.typed;
                typedOnlyInAHiddenFile |= held.typed && !typedStoodVisible && seen;
            }
            if (typedStood) {
                EXPECT_TRUE(typedSeen) << where << ": what was typed is in no file the preparer sees";
            }
            for (const QString& name : kept) QFile::remove(work.filePath(name));
            // A journal the database engine began but never made hot is its own, and so are the
            // other file's stale journal and index while New has not yet come to replace it.
            QStringList left = filesIn(work.path()).filter(QRegularExpression("^(?!(Mercy|Other)\\.CRF-journal$)"));
            if (fileBytes(target + "-shm") == index) left.removeOne("Other.CRF-shm");
            QStringList expected = {"Other.CRF"};
            if (nowReport) expected.prepend("Mercy.CRF");
            EXPECT_EQ(left, expected) << where;
        }
        // The kill that leaves the only copy of what was typed whole under a hidden name, before
        // its journal or its name say so, is among the instants.
        if (op.reportGone) {
            EXPECT_TRUE(typedOnlyInAHiddenFile) << op.name;
        }
    }
}

// New killed at every instant at which the file layer or the database engine writes (each write
// of the engine's too), syncs, renames, links or removes a file (armKillPoints) leaves nothing the
// next Open in the folder cannot
// tell: a build it had not finished, the journal of that build beside it, is known as such and
// removed with it; a report it had built whole is kept where the preparer sees it.
TEST_F(ReportFileSafety, AKillAtEveryStepOfNewLeavesNothingTheNextOpenCannotTell) {
    QTemporaryDir originals, work;
    const QString base = makeWholeReport(originals.path(), "Mercy.CRF");
    const QString report = work.filePath("Mercy.CRF"), target = work.filePath("Lakeside.CRF");
    auto prepare = [&] {
        for (const QString& f : filesIn(work.path())) QFile::remove(work.filePath(f));
        QFile::copy(base, report);
    };
    OperationServer server;
    prepare();
    const int steps = server.countSteps({"new:wcount", target});
    ASSERT_GT(steps, 0);
    int buildsWithTheirJournal = 0;
    for (int step = 1; step <= steps; ++step) {
        prepare();
        const QString killed = server.killedAt({"new:w" + QString::number(step), target});
        EXPECT_FALSE(killed.isEmpty()) << "not killed at step " << step;
        const std::string where = killed.toStdString();
        buildsWithTheirJournal +=
            !filesIn(work.path()).filter(QRegularExpression("^\\.Lakeside\\.CRF\\..*\\.building-journal$")).isEmpty();
        const OpenResult r = OpenReportFile(report, QStringLiteral("Brevane"));
        ASSERT_EQ(r.kind, OpenResult::Opened) << where << ": " << r.message.toStdString();
        EXPECT_FALSE(r.recovered.contains("cannot tell")) << where << ": " << r.recovered.toStdString();
        ws().releaseReport();
        const QStringList left = filesIn(work.path()).filter(QRegularExpression("^(?!Mercy\\.CRF$)"));
        for (const QString& name : left) {
            EXPECT_TRUE(name == "Lakeside.CRF" || name.startsWith("Lakeside (recovered ")) << where << ": "
                                                                                          << name.toStdString();
        }
    }
    EXPECT_GT(buildsWithTheirJournal, 0);
}

// The program's own change of a report killed at every instant of an entry, Calculate, a
// cost-center change, Close and the import at which the file layer or the database engine
// writes, syncs, renames, links or removes a file (armKillPoints): the next Open finds the change's
// journal, where one stands beside the report, to be the report's own and plays it back, saying
// that a change was not finished; the report holds the state before the operation or after it,
// and nothing of the killed run is left beside it.
TEST_F(ReportFileSafety, TheProgramsOwnChangeKilledAtEveryStepIsPlayedBackAsItsOwn) {
    QTemporaryDir originals;
    const QString base = makeWholeReport(originals.path(), "Mercy.CRF");
    const QString other = makeWholeReport(originals.path(), "Other.CRF");
    db::Database::openReport(other)->exec("UPDATE A SET Salaries = 2468 WHERE LineNum = 5");
    const struct {
        const char* name;
        QStringList action;  // with "@" for the report and "#" for the report imported from
    } operations[] = {
        {"an entry", {"entry", "@"}},
        {"Calculate", {"calc", "@"}},
        {"a cost-center change", {"delete", "@"}},
        {"Close", {"close", "@"}},
        {"the import", {"import", "@", "#"}},
    };
    OperationServer server;
    for (const auto& op : operations) {
        QTemporaryDir work;
        const QString report = work.filePath("Mercy.CRF"), from = work.filePath("Other.CRF");
        auto prepare = [&] {
            for (const QString& f : filesIn(work.path())) QFile::remove(work.filePath(f));
            QFile::copy(base, report);
            QFile::copy(other, from);
        };
        auto actionAt = [&](const QString& point) {
            QStringList action = op.action;
            action[0] += ":" + point;
            action.replaceInStrings("@", report);
            action.replaceInStrings("#", from);
            return action;
        };
        prepare();
        const Prints before = withoutLogs(tableFingerprints(report));
        const int steps = server.countSteps(actionAt("count"));
        ASSERT_GT(steps, 0) << op.name;
        const Prints after = withoutLogs(tableFingerprints(report));
        int playedBack = 0;
        for (int step = 1; step <= steps; ++step) {
            prepare();
            const QString killed = server.killedAt(actionAt(QString::number(step)));
            EXPECT_FALSE(killed.isEmpty()) << op.name << ": not killed at step " << step;
            const std::string where = std::string(op.name) + ", " + killed.toStdString();

            const bool journal = QFileInfo::exists(report + "-journal");
            // Whether the engine, playing the journal back, would change the file at all.
            const bool changes =
                journal && playedByTheEngine(fileBytes(report), fileBytes(report + "-journal")).file != fileBytes(report);
            const OpenResult r = NoticeShown(OpenReportFile(report, QStringLiteral("Brevane")));
            ASSERT_EQ(r.kind, OpenResult::Opened) << where << ": " << r.message.toStdString();
            if (journal) {
                // The title says what the sentence says: a change taken back, one that wrote nothing, or
                // one whose journal held only what the report holds; taken back only where the journal
                // changed the report.
                const bool putBack = r.notice.endsWith(" could.  Its journal " + report + "-journal put the report "
                                                       "back as it was last saved, and is gone; what that change wrote "
                                                       "is not in the report.");
                const bool wroteNothing = r.notice.endsWith(" wrote anything into the report, which is as it was last "
                                                            "saved.  Its journal " + report + "-journal put nothing "
                                                            "back, and is gone.");
                const bool heldNothing = r.notice.endsWith(" could.  The report is as it was last saved, without that "
                                                           "change: its journal " + report + "-journal held nothing that "
                                                           "the report does not hold already, so it put nothing back, "
                                                           "and is gone.");
                EXPECT_TRUE(putBack || wroteNothing || heldNothing) << where << ": " << r.notice.toStdString();
                EXPECT_EQ(putBack, changes) << where << ": " << r.notice.toStdString();
                EXPECT_EQ(r.noticeTitle, putBack        ? "Unfinished Change Taken Back"
                                         : heldNothing ? "Unfinished Change Left Nothing to Take Back"
                                                       : "Unfinished Change Wrote Nothing")
                    << where;
                playedBack += putBack;
            }
            EXPECT_TRUE(ws().db().integrityCheck()) << where;
            const Prints now = withoutLogs(tableDigests(ws().db()));
            EXPECT_TRUE(now == before || now == after) << where;
            // A journal the engine took no notice of goes with the next write.
            ws().db().exec("UPDATE A SET Salaries = 1 WHERE LineNum = 5");
            ws().releaseReport();
            EXPECT_EQ(filesIn(work.path()), QStringList({"Mercy.CRF", "Other.CRF"})) << where;
        }
        // Close writes the report only through the copy that takes its name; every other
        // operation was killed with its journal whole beside the report at least once.
        if (QLatin1String(op.name) != QLatin1String("Close")) {
            EXPECT_GT(playedBack, 0) << op.name;
        }
    }
}


// Open makes a copy of a report beside it where it puts a change into it (the report's own change
// cut short, played back with its journal; a report another program left in WAL journal mode, put
// back into one file) or gives it its mark (a report made before reports had one). A kill at every
// instant of Open at which the file layer or the database engine writes, syncs, renames, links or
// removes a file (armKillPoints) leaves nothing that puzzles the preparer: the next Open tells of no
// copy kept and of nothing it cannot tell, opens the report as it was last saved, and leaves it
// alone in the folder; the Open after that says nothing at all. Where the kill left the journal of
// the change cut short beside the report (the copy having taken the report's name, or not yet),
// the next Open tells what it put back. A journal the engine plays nothing of beside a report in
// WAL journal mode changes none of this: the report is never written in place, so no kill leaves a
// journal of Open's own beside it, which the next Open could not tell from another program's.
TEST_F(ReportFileSafety, AKillAtEveryStepOfOpenLeavesNoCopyOfItsOwnBehind) {
    QTemporaryDir originals;
    const QString base = makeWholeReport(originals.path(), "Mercy.CRF");
    db::Database::openReport(base)->exec("UPDATE A SET Salaries = 1234 WHERE LineNum = 5");
    // The family of each report as Open finds it: the file, and its journal where one stands.
    auto familyMade = [&](const char* name, const std::function<void(const QString&)>& make) {
        const QString file = originals.filePath(name);
        EXPECT_TRUE(QFile::copy(base, file));
        make(file);
        return std::pair{fileBytes(file), QFileInfo::exists(file + "-journal") ? fileBytes(file + "-journal")
                                                                                : QByteArray()};
    };
    const struct {
        const char* name;
        std::pair<QByteArray, QByteArray> family;
        bool changeCutShort = false;  // the journal is of the report's own change, played back
    } reports[] = {
        {"its own change cut short", familyMade("Cut.CRF",
                                                [](const QString& file) {
                                                    CutShort(file,
                                                             {"UPDATE A SET Salaries = 2222 WHERE LineNum = 5",
                                                              "DELETE FROM DeletedCCs"},
                                                             CutAt::InTheMiddle);
                                                }),
         true},
        {"left in WAL journal mode by another program", familyMade("Wal.CRF",
                                                                   [](const QString& file) {
                                                                       OtherProgram other(file);
                                                                       other.ok("PRAGMA journal_mode = WAL");
                                                                   })},
        // As a program that keeps its journal (journal_mode PERSIST) leaves it: its header of zeros.
        {"left in WAL journal mode, a journal the engine takes no notice of beside it",
         familyMade("WalJournal.CRF",
                    [](const QString& file) {
                        OtherProgram other(file);
                        other.ok("PRAGMA journal_mode = WAL");
                        writeFileBytes(file + "-journal", QByteArray(512, '\0'));
                    })},
        {"made before reports had a mark",
         familyMade("Old.CRF", [](const QString& file) { runRawSql(file, "DROP TABLE ReportMark; VACUUM"); })},
    };
    OperationServer server;
    for (const auto& kind : reports) {
        QTemporaryDir work;
        const QString report = work.filePath("Mercy.CRF");
        auto prepare = [&] {
            for (const QString& f : filesIn(work.path())) QFile::remove(work.filePath(f));
            writeFileBytes(report, kind.family.first);
            if (!kind.family.second.isEmpty()) writeFileBytes(report + "-journal", kind.family.second);
        };
        auto actionAt = [&](const QString& point) { return QStringList{"opening:" + point, report}; };
        prepare();
        const int steps = server.countSteps(actionAt("count"));
        ASSERT_GT(steps, 0) << kind.name;
        int copiesLeft = 0, journalsBesideTheCopy = 0;
        for (int step = 1; step <= steps; ++step) {
            prepare();
            const QString killed = server.killedAt(actionAt(QString::number(step)));
            EXPECT_FALSE(killed.isEmpty()) << kind.name << ": not killed at step " << step;
            const std::string where = std::string(kind.name) + ", " + killed.toStdString();
            copiesLeft += !filesIn(work.path()).filter(QRegularExpression("^\\.Mercy\\.CRF\\.")).isEmpty();
            const bool journalLeft = kind.changeCutShort && QFile::exists(report + "-journal");
            journalsBesideTheCopy += journalLeft && fileBytes(report) != kind.family.first;
            // The change is told as taken back where its journal still changes the report, or where
            // the Open that took it back had kept that notice owed before the kill.
            const bool takenBack =
                journalLeft &&
                (!filesIn(work.path()).filter(QRegularExpression("^\\.Mercy\\.CRF\\.[A-Za-z0-9]{6}\\.notice$")).isEmpty() ||
                 playedByTheEngine(fileBytes(report), fileBytes(report + "-journal")).file != fileBytes(report));

            for (const bool again : {false, true}) {
                const OpenResult r = NoticeShown(OpenReportFile(report, QStringLiteral("Brevane")));
                EXPECT_EQ(r.kind, OpenResult::Opened) << where << ": " << r.message.toStdString();
                EXPECT_EQ(r.recovered, "") << where;
                if (r.kind != OpenResult::Opened) break;
                if (again) {
                    EXPECT_EQ(r.notice, "") << where;
                } else if (journalLeft) {
                    EXPECT_EQ(r.noticeTitle, takenBack ? "Unfinished Change Taken Back"
                                                       : "Unfinished Change Left Nothing to Take Back")
                        << where;
                    EXPECT_TRUE(r.notice.contains(takenBack ? "put the report back as it was last saved"
                                                            : "held nothing that the report does not hold already"))
                        << where << ": " << r.notice.toStdString();
                }
                EXPECT_EQ(ws().db().scalar("SELECT Salaries FROM A WHERE LineNum = 5").toDouble(), 1234) << where;
                EXPECT_TRUE(ws().db().hasWholeMark()) << where;
                ws().releaseReport();
                EXPECT_EQ(filesIn(work.path()), QStringList{"Mercy.CRF"}) << where;
            }
        }
        // Open was killed with a copy of its own beside the report at least once, and with its own
        // change's copy in the report's place, the journal still beside it.
        EXPECT_GT(copiesLeft, 0) << kind.name;
        if (kind.changeCutShort) {
            EXPECT_GT(journalsBesideTheCopy, 0) << kind.name;
        }
    }
}

}  // namespace
}  // namespace brevane::test
