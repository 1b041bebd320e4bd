// A report file is outside input, and so is whatever happens to it while it is open: another
// program's triggers and views, values that break their fields' types, the file deleted or
// replaced under the program, a read-only file chosen for Save As, a crash's journal in a
// read-only folder, a symbolic link. The program says the real cause of each, changes nothing
// it should not, and loses nothing the preparer entered.

#include "app/windows/new_commands.h"
#include "core/catalogue.h"
#include "core/db/file_format.h"
#include "core/failure_text.h"
#include "core/files/file_lock.h"
#include "core/long_operation.h"
#include "core/print/print_engine.h"
#include "core/windows/dispatcher.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_model.h"
#include "core/windows/worksheet_window.h"
#include "costcenters/cost_center_changes.h"
#include "costcenters/cost_center_editor_rules.h"
#include "file_safety.h"
#include "import/import_run.h"
#include "shell/calc_all.h"
#include "shell/rebuild.h"
#include "shell/report_file.h"
#include "shell/windows/create_new_crf_dialog.h"
#include "shell_fixture.h"
#include "support/cut_short.h"
#include "support/disk_syncs.h"
#include "support/files.h"
#include "support/fixtures.h"
#include "support/window_tests.h"
#include "worksheets/settlement/worksheet_g.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brevane::test {
namespace {

// Another program adds a view to the file: a report file then holds what the program never makes.
void plantViewIn(const QString& file) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &h, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(h, "CREATE VIEW Planted AS SELECT 1", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(h);
}

class OutsideChanges : public ::testing::Test {
protected:
    void SetUp() override {
        ws() = WorkingState{};
        ws().VersionText = QStringLiteral("1.0.0");
        path = makeWholeReport(dir.path());
    }
    void TearDown() override { ws() = WorkingState{}; }

    // Changes the file as another program would: straight through the database, with the
    // rules of its fields switched off.
    void changeFromOutside(const QString& file, const QStringList& statements) {
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &h, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_exec(h, "PRAGMA ignore_check_constraints = ON", nullptr, nullptr, nullptr);
        for (const QString& s : statements) {
            char* error = nullptr;
            EXPECT_EQ(sqlite3_exec(h, s.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK)
                << (error ? error : "") << " in " << s.toStdString();
            sqlite3_free(error);
        }
        sqlite3_close(h);
    }
    // The file at path is refused at Open with the message and, chosen as the file to import
    // from into the report `into`, with the cause; it is left as it is.
    void expectRefusedAtOpenAndImport(const QString& into, const QString& message, const QString& importCause) {
        const QByteArray before = fileHash(path);
        const OpenResult r = OpenReportFile(path, "Brevane");
        EXPECT_EQ(r.kind, OpenResult::NotAReport);
        EXPECT_EQ(r.title, "Error: Attempting to Open Invalid CRF file");
        EXPECT_EQ(r.message, message);
        EXPECT_FALSE(ws().isOpen());
        ASSERT_EQ(OpenReportFile(into, "Brevane").kind, OpenResult::Opened);
        int offered = 0;
        scope.user->boxes.clear();
        EXPECT_FALSE(ChooseImportFile([&] { return offered++ == 0 ? path : QString(); }));
        ASSERT_EQ(scope.user->boxes.size(), 1u);
        EXPECT_EQ(scope.user->boxes.back().prompt,
                  "The CRF file that was selected (\"" + path + "\") is not a valid CRF file.  " + importCause);
        EXPECT_FALSE(ws().ImportDatabase);
        ws().releaseReport();
        EXPECT_EQ(fileHash(path), before);
    }
    // Opens a copy of the report in a folder of its own, made for it; the copy's path.
    QString openCopyIn(const QString& folder) {
        const QString file = QDir(folder).filePath("Mercy.CRF");
        if (QDir().mkpath(folder) && QFile::copy(path, file)) OpenReportFile(file, "Brevane");
        return file;
    }
    // How the sentence begins that says the report open from file is no longer there and is only in
    // the program, up to the cause (what became of it).
    static QString reachedNoMore(const QString& file, const QString& cause) {
        return "The report that was at " + file + " can no longer be reached: " + cause;
    }
    // The report open, its last entry 777 on line 5, can no longer be reached where it was: it
    // exists only in the program. Putting it back and Close each say so in one sentence (said,
    // then the end every such sentence has), keep it open and leave nothing in its folder, should
    // that stand; Save As to refused (where no copy can be written; with diskFull, no file grows)
    // leaves it so. Save As elsewhere writes a sound report with the last entry, which is the open
    // report from then on. With a limit, no file may grow past it meanwhile.
    void expectOnlyInProgramUntilSaved(const QString& folder, const QString& said, const QString& refused,
                                       std::optional<rlim_t> limit = std::nullopt) {
        EXPECT_TRUE(ReportOnlyInProgram());
        QTemporaryDir elsewhere;
        const QString saved = elsewhere.filePath("Saved.CRF");
        {
            std::optional<FileSizeLimit> full;
            if (limit) full.emplace(*limit);
            for (const CloseResult& r : {PutBackVanishedReport(), CloseReportFile()}) {
                EXPECT_TRUE(r.onlyInProgram);
                EXPECT_FALSE(r.compacted);
                EXPECT_EQ(r.title, "Report No Longer On Disk");
                EXPECT_TRUE(r.problem.startsWith(said)) << r.problem.toStdString();
                EXPECT_TRUE(r.problem.endsWith(
                    ", so the report, with everything entered, now exists only in Brevane 2088."))
                    << r.problem.toStdString();
                EXPECT_FALSE(r.problem.contains(".  ")) << r.problem.toStdString();
                EXPECT_TRUE(ws().isOpen());
            }
            QString why;
            EXPECT_FALSE(SaveReportFileAs(refused, &why));
            EXPECT_TRUE(ReportOnlyInProgram());
        }
        EXPECT_EQ(filesIn(folder), QStringList{});
        EXPECT_EQ(filesIn(elsewhere.path()), QStringList{});
        QString why;
        ASSERT_TRUE(SaveReportFileAs(saved, &why)) << why.toStdString();
        EXPECT_FALSE(ReportOnlyInProgram());
        EXPECT_EQ(ws().CrfPath, saved);
        EXPECT_NO_THROW(ws().db().exec("UPDATE A SET Salaries = 778 WHERE LineNum = 6"));
        EXPECT_TRUE(CloseReportFile().compacted);
        EXPECT_FALSE(ws().isOpen());
        EXPECT_TRUE(db::Database::openReport(saved, db::Database::Mode::ReadOnly)->integrityCheck(&why))
            << why.toStdString();
        EXPECT_EQ(salaryOnLine5(saved), 777);
    }
    // Opens a copy of the report from a stick of its own, enters 777 on line 5 and pulls the stick
    // out, then runs check with the stick's folder and the report's file: once with the mount folder
    // removed, once with it left behind empty on the disk below. Skipped, saying why, where no file
    // system can be mounted.
    void onAStickPulledOut(const std::function<void(const QString& folder, const QString& file)>& check) {
        for (const bool folderLeft : {false, true}) {
            SCOPED_TRACE(folderLeft ? "mount folder left" : "mount folder removed");
            QTemporaryDir home;
            const QString folder = home.filePath("stick");
            SmallDisk stick(folder, 16384);
            if (!stick.mounted()) GTEST_SKIP() << stick.cannotMount();
            const QString file = openCopyIn(folder);
            ASSERT_TRUE(ws().isOpen());
            ws().db().exec("UPDATE A SET Salaries = 777 WHERE LineNum = 5");
            ASSERT_TRUE(stick.pull(folderLeft));
            EXPECT_EQ(QFileInfo(folder).isDir(), folderLeft);
            check(folder, file);
        }
    }
    double salaryOnLine5(const QString& file) {
        return db::Database::openReport(file, db::Database::Mode::ReadOnly)
            ->scalar("SELECT Salaries FROM A WHERE LineNum = 5")
            .toDouble();
    }

    ServicesScope scope;
    QTemporaryDir dir;
    QString path;
};

}  // namespace

// A trigger or view that the program does not make is refused at Open and when the file is
// chosen for an import, by name, before anything runs against the file; the file keeps every
// byte. The program's own triggers, which keep Currency fields exact, are compared by their
// exact text: one changed by a character is not the program's.
TEST_F(OutsideChanges, APlantedTriggerOrViewIsRefusedByNameAndTheFileIsLeftAsItWas) {
    changeFromOutside(path, {
        "CREATE TRIGGER planted AFTER UPDATE ON A BEGIN "
        "UPDATE G SET Col_1 = 999999 WHERE LineNum = 1; UPDATE Master SET ProviderName = 'Someone Else'; END",
        "CREATE VIEW Totals AS SELECT sum(Salaries) FROM A",
        "DROP TRIGGER cur_D_LineNum_upd",
        "CREATE TRIGGER cur_D_LineNum_upd AFTER UPDATE OF \"LineNum\" ON \"D\" WHEN NEW.\"LineNum\" IS NOT NULL "
        "BEGIN UPDATE \"D\" SET \"LineNum\" = round(\"LineNum\", 2) WHERE rowid = NEW.rowid; END",
    });
    const QByteArray before = fileHash(path);

    const OpenResult r = OpenReportFile(path, "Brevane");
    EXPECT_EQ(r.kind, OpenResult::NotAReport);
    EXPECT_EQ(r.title, "Error: Attempting to Open Invalid CRF file");
    EXPECT_EQ(r.message, "The file " + path + " holds database objects that Brevane 2088 does not make: trigger "
                         "\"cur_D_LineNum_upd\" on table D, trigger \"planted\" on table A, view \"Totals\".  Another "
                         "program has added them, and they would run with Brevane 2088's own work on the report, so "
                         "the file is not opened; it is left as it is.");
    EXPECT_FALSE(ws().isOpen());
    EXPECT_EQ(fileHash(path), before);

    // Chosen as the file to import from: refused with the same names, not read.
    QTemporaryDir mine;
    ASSERT_EQ(OpenReportFile(makeWholeReport(mine.path()), "Brevane").kind, OpenResult::Opened);
    int offered = 0;
    EXPECT_FALSE(ChooseImportFile([&] { return offered++ == 0 ? path : QString(); }));
    ASSERT_FALSE(scope.user->boxes.empty());
    EXPECT_EQ(scope.user->boxes.back().title, "Invalid CRF");
    EXPECT_TRUE(scope.user->boxes.back().prompt.contains("trigger \"planted\" on table A, view \"Totals\""))
        << scope.user->boxes.back().prompt.toStdString();
    EXPECT_FALSE(ws().ImportDatabase);
    EXPECT_EQ(fileHash(path), before);
}

// Watches the pipe for a reader: a road that opens the pipe to read it waits there for a writer,
// which the watch then is, so the road goes on to its end and the watch tells that the pipe was
// opened, instead of the test hanging.
class PipeWatch {
public:
    explicit PipeWatch(const QString& pipe)
        : thread_([this, name = QFile::encodeName(pipe)] {
              while (!done_) {
                  // Without a reader a writer's open fails at once (ENXIO).
                  const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
                  if (fd >= 0) {
                      opened_ = true;
                      ::close(fd);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
          }) {}
    ~PipeWatch() { stop(); }
    // Ends the watch; true when a reader opened the pipe while it watched.
    bool pipeWasOpened() {
        stop();
        return opened_;
    }

private:
    void stop() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
    }
    std::atomic<bool> done_{false};
    std::atomic<bool> opened_{false};
    std::thread thread_;
};

// A named pipe, a folder or a device under a report's name is refused at once, by what it is,
// at Open, as the file to import from and as the target of Save As; none is opened to be read,
// and none is replaced.
TEST_F(OutsideChanges, APipeAFolderOrADeviceIsNoReportFileAndIsRefusedAtOnce) {
    const QString pipe = dir.filePath("Pipe.CRF");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString folder = dir.filePath("Folder.CRF");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString device = dir.filePath("Device.CRF");
    ASSERT_TRUE(QFile::link("/dev/zero", device));
    struct Case {
        QString path;
        QString what;
        QString resolved;  // the path the messages name
    };
    const Case cases[] = {{pipe, "a named pipe", pipe}, {folder, "a folder", folder}, {device, "a device", "/dev/zero"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        // Open and the import name the file a link leads to.
        auto cause = [&](const QString& named) {
            return named + " is " + c.what + ", not a file, so it cannot be a Brevane 2088 cost report file.";
        };
        // Only a pipe would show being opened.
        auto watchPipe = [&] { return c.path == pipe ? std::make_unique<PipeWatch>(pipe) : nullptr; };
        {
            const auto watch = watchPipe();
            const OpenResult r = OpenReportFile(c.path, "Brevane");
            EXPECT_FALSE(watch && watch->pipeWasOpened());
            EXPECT_EQ(r.kind, OpenResult::NotAReport);
            EXPECT_EQ(r.title, "Error: Attempting to Open Invalid CRF file");
            EXPECT_EQ(r.message, cause(c.resolved));
            EXPECT_FALSE(ws().isOpen());
        }
        ASSERT_EQ(OpenReportFile(path, "Brevane").kind, OpenResult::Opened);
        {
            const auto watch = watchPipe();
            int offered = 0;
            scope.user->boxes.clear();
            EXPECT_FALSE(ChooseImportFile([&] { return offered++ == 0 ? c.path : QString(); }));
            EXPECT_FALSE(watch && watch->pipeWasOpened());
            ASSERT_EQ(scope.user->boxes.size(), 1u);
            EXPECT_EQ(scope.user->boxes.back().prompt,
                      "The CRF file that was selected (\"" + c.path + "\") is not a valid CRF file.  " + cause(c.resolved));
        }
        if (c.path != device) {
            const auto watch = watchPipe();
            QString why;
            EXPECT_FALSE(SaveReportFileAs(c.path, &why));
            EXPECT_FALSE(watch && watch->pipeWasOpened());
            EXPECT_EQ(why, c.path + " is " + c.what + ", not a file; it is not replaced.  Choose another name.");
            EXPECT_EQ(ws().CrfPath, path);
        }
        CloseReportFile();
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(pipe).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(QFileInfo(device).isSymLink());
}

// A file without a table or field that every command reads, or whose registry lists a
// worksheet as made that it has no table of, is refused at Open and as the file to import from,
// naming what it lacks; it is left as it is.
TEST_F(OutsideChanges, AFileWithoutATableOrFieldEveryCommandReadsIsRefused) {
    struct Case {
        const char* change;
        QString lacks;
    };
    const QString salaries = "\"Salaries\" DOUBLE CONSTRAINT \"A.Salaries:number\" CHECK (\"Salaries\" IS NULL OR "
                             "(typeof(\"Salaries\") IN ('integer', 'real')))";
    const QString salariesAsText = "UPDATE sqlite_master SET sql = replace(sql, '" + QString(salaries).replace("'", "''") +
                                   "', '\"Salaries\" LONGTEXT COLLATE NOCASE') WHERE name = 'A'";
    const Case cases[] = {
        {"DROP TABLE A", "The file %1 has no table A, which every cost report file holds"},
        {"DROP TABLE CostCenters", "The file %1 has no table CostCenters, which every cost report file holds"},
        {"DROP TABLE Worksheets", "The file %1 has no table Worksheets, which every cost report file holds"},
        {"ALTER TABLE A DROP COLUMN Salaries", "Table A of the file %1 has no field Salaries, which every cost report "
                                               "file holds"},
        {"ALTER TABLE Master DROP COLUMN ProviderName", "Table Master of the file %1 has no field ProviderName, which "
                                                        "every cost report file holds"},
        {nullptr, "Field Salaries of table A in the file %1 is not of the type every cost report file gives it"},
        {"DROP TABLE G", "The file %1 lists worksheet G as made but has no table G"},
        // Every calculation, print and import of the worksheet reads the fields its make gives it.
        {"ALTER TABLE G DROP COLUMN Col_1", "Table G of the file %1 has no field Col_1, which Brevane 2088 gives that "
                                            "table"},
        {"ALTER TABLE B1 DROP COLUMN LineType", "Table B1 of the file %1 has no field LineType, which Brevane 2088 "
                                                "gives that table"},
        {"ALTER TABLE B1X DROP COLUMN Amount", "Table B1X of the file %1 has no field Amount, which Brevane 2088 gives "
                                               "that table"},
    };
    const QString whole = dir.filePath("Whole.CRF");
    ASSERT_TRUE(QFile::copy(path, whole));
    QTemporaryDir mineDir;
    const QString mine = makeWholeReport(mineDir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lacks.toStdString());
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(whole, path));
        if (c.change)
            changeFromOutside(path, {c.change});
        else
            changeFromOutside(path, {"PRAGMA writable_schema = ON", salariesAsText, "PRAGMA writable_schema = OFF"});
        const QString message =
            c.lacks.arg(path) + ", so it cannot be opened as a cost report file; it is left as it is.";
        expectRefusedAtOpenAndImport(mine, message, message);
    }
}

namespace {

void rawExec(sqlite3* h, const QString& sql) {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "") << " in " << sql.toStdString();
    sqlite3_free(error);
}

// Another program's connection to a file, straight through the database, with the rules of the
// fields switched off; with leftOpen, it ends as a killed program does, without writing a "-wal"
// it keeps into the file.
sqlite3* outsideConnection(const QString& file, bool leftOpen = false) {
    sqlite3* h = nullptr;
    EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &h, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    if (leftOpen) sqlite3_db_config(h, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    rawExec(h, "PRAGMA ignore_check_constraints = ON");
    return h;
}

// The "-wal" that a program leaves beside a copy of the report when it ends, killed, after it
// switched the copy to WAL journal mode and made these changes. Before the switch, the copy is
// given A anew (at the end of the file, as a rebuild of the worksheet puts it) when moved, so
// that the "-wal" belongs to a file laid out otherwise than the report.
QByteArray walLeftBy(const QString& report, const QStringList& changes, const QString& scratch, bool moved = false) {
    const QString copy = QDir(scratch).filePath("left.CRF");
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) QFile::remove(copy + suffix);
    EXPECT_TRUE(QFile::copy(report, copy));
    if (moved) {
        auto d = db::Database::openReport(copy);
        d->rebuildTable(d->tableSchema("A"));
    }
    sqlite3* h = outsideConnection(copy, true);
    rawExec(h, "PRAGMA journal_mode = WAL");
    for (const QString& change : changes) rawExec(h, change);
    sqlite3_close(h);
    return fileBytes(copy + "-wal");
}

// What the report file alone holds, as a copy of it without anything beside it reads (whatever
// journal mode its header names).
double inFileAlone(const QString& file, const QString& sql, const QString& scratch) {
    const QString alone = QDir(scratch).filePath("alone.CRF");
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) QFile::remove(alone + suffix);
    EXPECT_TRUE(QFile::copy(file, alone));
    sqlite3* h = nullptr;
    EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(alone).constData(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    double value = -1;
    if (sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        value = sqlite3_column_double(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(h);
    return value;
}

}  // namespace

// An empty "-wal" beside a report, which the database engine passes over, holds nothing that
// could reach the report: Open opens it without a word, and the "-wal" goes with Close. (A "-wal"
// that holds changes is judged as its report's own or another file's, report_judgement_test.)
TEST_F(OutsideChanges, AnEmptyWalBesideAReportIsPassedOverAndGoesWithClose) {
    QTemporaryDir scratch;
    const QString wal = path + "-wal";
    const QString salary = "SELECT Salaries FROM A WHERE LineNum = 5";
    const double before = inFileAlone(path, salary, scratch.path());
    writeFileBytes(wal, QByteArray());
    const OpenResult r = OpenReportFile(path, "Brevane");
    ASSERT_EQ(r.kind, OpenResult::Opened) << r.message.toStdString();
    EXPECT_EQ(r.notice, QString());
    EXPECT_EQ(filesIn(dir.path()), QStringList({"Mercy.CRF", "Mercy.CRF-wal"}));
    EXPECT_EQ(ws().db().scalar(salary).toDouble(), before);
    ws().db().exec("UPDATE A SET Other = 55 WHERE LineNum = 5");
    EXPECT_EQ(inFileAlone(path, "SELECT Other FROM A WHERE LineNum = 5", scratch.path()), 55);
    const CloseResult c = CloseReportFile();
    EXPECT_TRUE(c.compacted);
    EXPECT_EQ(c.problem, QString());
    EXPECT_EQ(filesIn(dir.path()), QStringList{"Mercy.CRF"});
}

// Another program that switches the open report to WAL journal mode, or a "-wal" that another
// program's copy of it left and that comes beside it, would have every later write of the program stand only in the "-wal". The next write puts
// the report back into its rollback journal first, with what that program wrote, so that the file
// alone holds both, and Close compacts it as ever. While that program keeps the report open in WAL
// journal mode, a write is refused saying why, and Close leaves the report as it is, saying that
// everything the program wrote is in the file: it never takes the program's writes for another's.
TEST_F(OutsideChanges, AReportSwitchedToWalWhileOpenKeepsEveryWriteOfTheProgramInTheFile) {
    const BusyTimeout shortWait(20);
    db::Database::allowHeldFileWaitAgain();
    QTemporaryDir scratch;
    const QString other = "SELECT Other FROM A WHERE LineNum = 5";
    const QString salary = "SELECT Salaries FROM A WHERE LineNum = 5";
    for (const bool switched : {true, false}) {
        SCOPED_TRACE(switched ? "switched by a program that was killed" : "a -wal put beside");
        ASSERT_EQ(OpenReportFile(path, "Brevane").kind, OpenResult::Opened);
        if (switched) {
            sqlite3* h = outsideConnection(path, true);
            rawExec(h, "PRAGMA journal_mode = WAL");
            rawExec(h, "UPDATE A SET Other = 66 WHERE LineNum = 5");
            sqlite3_close(h);
        } else {
            writeFileBytes(path + "-wal",
                           walLeftBy(path, {"UPDATE A SET Other = 67 WHERE LineNum = 5"}, scratch.path()));
        }
        ws().db().exec("UPDATE A SET Salaries = 77 WHERE LineNum = 5");
        EXPECT_EQ(filesIn(dir.path()), QStringList{"Mercy.CRF"});
        EXPECT_EQ(inFileAlone(path, salary, scratch.path()), 77);
        EXPECT_EQ(inFileAlone(path, other, scratch.path()), switched ? 66 : 67);
        const CloseResult c = CloseReportFile();
        EXPECT_TRUE(c.compacted) << c.problem.toStdString();
        EXPECT_EQ(c.problem, QString());
        EXPECT_EQ(filesIn(dir.path()), QStringList{"Mercy.CRF"});
    }

    // Kept open in WAL journal mode by that program.
    ASSERT_EQ(OpenReportFile(path, "Brevane").kind, OpenResult::Opened);
    sqlite3* keeping = outsideConnection(path);
    rawExec(keeping, "PRAGMA journal_mode = WAL");
    rawExec(keeping, "UPDATE A SET Other = 88 WHERE LineNum = 5");
    try {
        ws().db().exec("UPDATE A SET Salaries = 99 WHERE LineNum = 5");
        ADD_FAILURE() << "the write went into the -wal";
    } catch (const std::exception& e) {
        EXPECT_EQ(PlainFailureText(e), "Another program keeps the report file " + path + " in SQLite's WAL journal "
                                       "mode and has it open: what Brevane 2088 wrote now would stand only in " +
                                           path + "-wal beside it, not in the report file.  Nothing was written.  "
                                       "Close that program, then try again.");
        EXPECT_TRUE(IsHeldFile(e));
    }
    db::Database::allowHeldFileWaitAgain();
    const CloseResult c = CloseReportFile();
    EXPECT_FALSE(c.compacted);
    EXPECT_EQ(c.title, "Warning: Report File Not Compacted");
    EXPECT_EQ(c.problem, "Another program keeps the report file " + path + " open in SQLite's WAL journal mode, with " +
                             path + "-wal beside it, so it could be neither checked nor compacted.  Everything Brevane "
                             "2088 wrote is in the report file itself.");
    EXPECT_FALSE(ws().isOpen());
    sqlite3_close(keeping);
    EXPECT_EQ(inFileAlone(path, salary, scratch.path()), 77);

    // A commit of the program's that the engine made in WAL journal mode all the same, and that
    // another program reading the report keeps out of the file: Close says where it stands.
    sqlite3* back = outsideConnection(path);
    rawExec(back, "PRAGMA journal_mode = DELETE");
    sqlite3_close(back);
    db::Database::allowHeldFileWaitAgain();
    ASSERT_EQ(OpenReportFile(path, "Brevane").kind, OpenResult::Opened);
    sqlite3* reading = outsideConnection(path);
    rawExec(ws().db().handle(), "PRAGMA journal_mode = WAL");
    rawExec(reading, "BEGIN");
    rawExec(reading, "SELECT count(*) FROM Master");
    rawExec(ws().db().handle(), "UPDATE A SET Salaries = 101 WHERE LineNum = 5");
    db::Database::allowHeldFileWaitAgain();
    const CloseResult stuck = CloseReportFile();
    EXPECT_FALSE(stuck.compacted);
    EXPECT_EQ(stuck.problem, "Changes Brevane 2088 wrote to the report file " + path + " stand in " + path + "-wal "
                             "beside it, not yet in the file: another program keeps the file open in SQLite's WAL "
                             "journal mode, which keeps them from being written into it.  The report was not "
                             "compacted.  Keep " + path + " and " + path + "-wal together: the database engine writes "
                             "them into the file as the last program that has it open lets it go.");
    rawExec(reading, "COMMIT");
    sqlite3_close(reading);
    EXPECT_EQ(inFileAlone(path, salary, scratch.path()), 101);
}

namespace {

// Makes the report at path a compacted copy of the file it replaces, and answers the journal that
// a writer of that file leaves beside the report when it is killed in the middle of a change:
// pages of a file laid out otherwise (with deleted cost centers enough for a table of many pages,
// and its A given anew at its end, as a rebuild of the worksheet puts it), which do not put the
// report back as it was.
QByteArray journalOfTheReplacedFile(const QString& path, const QString& scratch) {
    const QString replaced = QDir(scratch).filePath("replaced.CRF");
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) QFile::remove(replaced + suffix);
    EXPECT_TRUE(QFile::copy(path, replaced));
    {
        auto d = db::Database::openReport(replaced);
        d->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                "INSERT INTO DeletedCCs (LineNum, CCNum, CCName) SELECT 100 + i / 100.0, 100 + i / 100.0, "
                "'Deleted ' || i FROM n");
        d->rebuildTable(d->tableSchema("A"));
        EXPECT_TRUE(QFile::remove(path));
        d->vacuumInto(path);
    }
    sqlite3* h = outsideConnection(replaced);
    // More than the cache holds, so that the change reaches the file before its end.
    rawExec(h, "PRAGMA cache_size = 1");
    rawExec(h, "BEGIN");
    rawExec(h, "UPDATE DeletedCCs SET CCName = replace(CCName, 'Deleted', 'Removed')");
    const QByteArray journal = fileBytes(replaced + "-journal");
    rawExec(h, "ROLLBACK");
    sqlite3_close(h);
    EXPECT_FALSE(journal.isEmpty());
    return journal;
}

// The journal the program leaves beside the report at path when it is killed while it builds D's
// index anew, and a file that holds what that change had written of the report when it was
// killed: the journal's images of D's index pages are those of another copy of the report, whose
// lines of D are numbered otherwise (as a disk that garbles a few pages leaves it). Played back
// into the report, it leaves D's index naming lines D does not hold.
struct CutFamily {
    QByteArray file, journal;
};
CutFamily ownJournalOfAnotherCopysIndex(const QString& path, const QString& scratch) {
    const QString copy = QDir(scratch).filePath("copy.CRF");
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) QFile::remove(copy + suffix);
    EXPECT_TRUE(QFile::copy(path, copy));
    db::Database::openReport(copy)->exec("UPDATE D SET LineNum = LineNum + 1000");
    const QByteArray otherIndex = fileBytes(copy);
    const int indexRoot = db::Database::openReport(path, db::Database::Mode::ReadOnly)
                              ->scalar("SELECT rootpage FROM sqlite_schema WHERE name = 'ndxD'")
                              .toInt();
    CutShort(path, {"REINDEX ndxD", "UPDATE G SET Col_1 = Col_1", "UPDATE Sp4 SET Col_1 = Col_1"},
             CutAt::AfterItsFirstPage);
    CutFamily cut{fileBytes(path), fileBytes(path + "-journal")};
    // The image of the index's page given the other copy's bytes, its checksum made again.
    const auto big = [&](qsizetype at) { return db::BigEndian32(cut.journal, at); };
    const qsizetype sector = big(20), pageSize = big(24);
    for (qsizetype at = sector; at + pageSize + 8 <= cut.journal.size(); at += pageSize + 8) {
        if (big(at) != quint32(indexRoot)) continue;
        cut.journal.replace(at + 4, pageSize, otherIndex.mid((indexRoot - 1) * pageSize, pageSize));
        quint32 sum = big(12);
        for (qsizetype i = pageSize - 200; i > 0; i -= 200) sum += uchar(cut.journal.at(at + 4 + i));
        for (int b = 0; b < 4; ++b) cut.journal[at + 4 + pageSize + b] = char(sum >> (24 - 8 * b));
    }
    QFile::remove(path + "-journal");
    EXPECT_FALSE(cut.journal.isEmpty());
    return cut;
}

// The problems a message names between "(" after lead and the ")" before tail: one line, a few.
void expectFewProblems(const QString& message, const QString& lead, const QString& tail) {
    ASSERT_TRUE(message.startsWith(lead)) << message.toStdString();
    ASSERT_TRUE(message.endsWith(tail)) << message.toStdString();
    const QString problems = message.mid(lead.size(), message.size() - lead.size() - tail.size());
    EXPECT_FALSE(problems.isEmpty());
    EXPECT_FALSE(problems.contains('\n')) << problems.toStdString();
    EXPECT_LE(problems.count("; "), 3) << problems.toStdString();
}

}  // namespace

// A journal that a writer killed while Close put its compacted copy in place leaves beside the
// report holds pages of the file Close replaced: played back into the report it would damage it.
// It is not the report's own, and Open refuses the report with it, never playing it back; the
// journal of the report's own change (it built D's index anew), whose image of the index's page
// a disk garbled, shows itself the report's own, but played back on a copy it leaves D's index
// naming lines D does not hold: Save As, given such a file as its target, refuses it, naming a few
// of the problems on one line. The report and its journal are left byte for byte.
TEST_F(OutsideChanges, AJournalThatLeavesTheReportDamagedIsToldAndTheFileRefused) {
    QTemporaryDir scratch;
    const QString journalPath = path + "-journal";
    const QByteArray journal = journalOfTheReplacedFile(path, scratch.path());
    writeFileBytes(journalPath, journal);
    const QByteArray file = fileBytes(path);
    const OpenResult r = OpenReportFile(path, "Brevane");
    EXPECT_EQ(r.kind, OpenResult::NotAReport);
    EXPECT_EQ(r.title, "Error: Attempting to Open Invalid CRF file");
    EXPECT_EQ(r.message, journalPath + " stands beside the cost report file " + path + ", but nothing shows it to be "
                         "the journal of a change of " + path + ": it is the journal of a change begun on a file of " +
                         QString::number(db::BigEndian32(journal, 16)) + " pages, and the report's first page, which "
                         "that change never wrote, records " +
                         QString::number(db::DatabaseHeader::of(file)->pages) + ".  The database "
                         "engine would play it back into " + path + " and write over the report pages of another file, "
                         "or of " + path + " as it stood at another time.  It is not opened; it and " + journalPath +
                         " are left as they are.  " + path + " is whole without it.  A report restored from a backup, "
                         "or copied from elsewhere, needs no journal of a later change: move " + journalPath + " out "
                         "of the folder (it may belong to a file kept elsewhere), then try again.");
    EXPECT_FALSE(ws().isOpen());
    EXPECT_EQ(fileBytes(path), file);
    EXPECT_EQ(fileBytes(journalPath), journal);
    EXPECT_EQ(filesIn(dir.path()), QStringList({"Mercy.CRF", "Mercy.CRF-journal"}));

    // Save As, given as its target a report whose journal leaves its index of D naming lines D
    // does not hold.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::remove(journalPath));
    makeWholeReport(dir.path());
    const QString report = makeWholeReport(dir.path(), "Other.CRF");
    const CutFamily cut = ownJournalOfAnotherCopysIndex(path, scratch.path());
    const QByteArray again = cut.journal;
    writeFileBytes(journalPath, again);
    const QByteArray target = fileBytes(path);
    ASSERT_EQ(OpenReportFile(report, "Brevane").kind, OpenResult::Opened);
    QString problem;
    EXPECT_FALSE(SaveReportFileAs(path, &problem));
    EXPECT_TRUE(problem.contains("missing from index ndxD")) << problem.toStdString();
    expectFewProblems(problem,
                      "The cost report file " + path + " holds a change that was never finished (its journal " +
                          journalPath + ", left when a program writing it ended), and the file that journal puts back "
                          "is not whole (",
                      ").  " + path + " is not replaced; it and " + journalPath + " are left as they are.  Choose "
                          "another name.");
    EXPECT_EQ(ws().CrfPath, report);
    EXPECT_EQ(fileBytes(path), target);
    EXPECT_EQ(fileBytes(journalPath), again);
    EXPECT_EQ(filesIn(dir.path()), QStringList({"Mercy.CRF", "Mercy.CRF-journal", "Other.CRF"}));
}

// A folder under the name of a report's journal makes every read of the report fail. Open, Close
// and the put-back of a report deleted while it was open name it, as the sentence for a name
// beside a file that holds no file says, instead of "disk I/O error"; the report is left as it is.
TEST_F(OutsideChanges, AFolderUnderTheJournalsNameIsNamedAtOpenCloseAndThePutBack) {
    const QString folder = path + "-journal";
    const QString stands = folder + " stands beside " + path + " and is a folder, not a file; ";
    const QByteArray before = fileBytes(path);
    ASSERT_TRUE(QDir().mkdir(folder));
    const OpenResult r = OpenReportFile(path, "Brevane");
    EXPECT_EQ(r.kind, OpenResult::NotAReport);
    EXPECT_EQ(r.message, stands + "the database engine would take it for part of " + path + ", so " + path +
                             " is not opened; it is left as it is.  Move " + folder + " out of the folder, then try "
                             "again.");
    EXPECT_FALSE(ws().isOpen());

    ASSERT_TRUE(QDir().rmdir(folder));
    ASSERT_EQ(OpenReportFile(path, "Brevane").kind, OpenResult::Opened);
    ASSERT_TRUE(QDir().mkdir(folder));
    const CloseResult c = CloseReportFile();
    EXPECT_FALSE(c.compacted);
    EXPECT_EQ(c.title, "Warning: Report File Not Compacted");
    EXPECT_EQ(c.problem, stands + "the database engine takes it for part of " + path + ", so " + path + " could be "
                             "neither checked nor compacted; it stands as it was last saved.");
    EXPECT_FALSE(ws().isOpen());
    EXPECT_EQ(fileBytes(path), before);

    ASSERT_TRUE(QDir().rmdir(folder));
    ASSERT_EQ(OpenReportFile(path, "Brevane").kind, OpenResult::Opened);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkdir(folder));
    const CloseResult back = PutBackVanishedReport();
    EXPECT_TRUE(back.problem.contains(stands + "the database engine takes it for part of " + path + ", which can be "
                                      "neither read nor written while it stands there."))
        << back.problem.toStdString();
    EXPECT_FALSE(back.problem.contains("disk I/O error")) << back.problem.toStdString();
    EXPECT_TRUE(ReportOnlyInProgram());
    ws().releaseReport();
}

// A report that holds every worksheet the program can make, A-8-3 to A-8-5 included, opens: the
// fields the catalogue holds for each table are those its make routine gave it (for B and B-1,
// the fields before the cost centers' columns).
TEST_F(OutsideChanges, AReportWithEveryWorksheetTheProgramMakesOpens) {
    ASSERT_EQ(OpenReportFile(path, "Brevane").kind, OpenResult::Opened);
    for (const QString& entry : RebuildEntries()) {
        QString problem;
        EXPECT_TRUE(RebuildWorksheet(ItemOfRebuildEntry(entry), &problem)) << problem.toStdString();
    }
    QStringList checked;
    for (const auto& r : ws().db().query("SELECT Item FROM Worksheets ORDER BY Item")) {
        const QString item = r[0].toString();
        const auto wanted = WorksheetCatalogue::instance().fieldsOf(item);
        if (!wanted) continue;
        checked << item;
        QStringList made = ws().db().tableSchema(item).fieldNames();
        if (item == "B" || item == "B1") made = made.mid(0, wanted->fields.size());
        EXPECT_EQ(made, wanted->fieldNames()) << item.toStdString();
    }
    // 16 worksheets, B1X, StatLinks and DeletedCCs, the 6 parts of A-8-3, the 5 of A-8-4 and 6 of
    // A-8-5 for each of its 4 therapies.
    EXPECT_EQ(checked.size(), 16 + 3 + 6 + 5 + 24);
    EXPECT_TRUE(CloseReportFile().compacted);
    const OpenResult again = OpenReportFile(path, "Brevane");
    EXPECT_EQ(again.kind, OpenResult::Opened) << again.message.toStdString();
}

// A trigger or view that another program adds while the report is open (here through a second
// connection), or a field rule it changes, is found before the program's next write runs and
// before Close compacts: the write is refused by name and writes nothing, Close leaves the file as
// it is. A change of another program's that leaves the schema alone is no reason to refuse.
TEST_F(OutsideChanges, ATriggerOrViewAddedWhileOpenIsRefusedByTheNextWriteAndByClose) {
    struct Case {
        const char* what;
        QStringList change;
        QString refusal;  // empty when nothing is refused
        bool writesRefused = true;
    };
    const QString objects = "The report file %1 now holds database objects that Brevane 2088 does not make: %2.  "
                            "Another program added them while the report was open, and they would run with Brevane "
                            "2088's own work on it, so Brevane 2088 writes nothing more to it and leaves it as it is.";
    const QString rules = "The rules of fields in the report file " + path + " are no longer those Brevane 2088 gives "
                          "them: table A, field CCName.  Another program changed them while the report was open, so "
                          "Brevane 2088 writes nothing more to it and leaves it as it is.";
    const QStringList changeRule = {
        "PRAGMA writable_schema = ON",
        "UPDATE sqlite_master SET sql = replace(sql, 'length(\"CCName\") <= 40', 'length(\"CCName\") <= 400') WHERE "
        "name = 'A'",
        "PRAGMA writable_schema = OFF"};
    const Case cases[] = {
        {"a row", {"UPDATE G SET Col_1 = 5 WHERE LineNum = 6"}, {}},
        {"a trigger",
         {"CREATE TRIGGER wipe AFTER UPDATE ON A BEGIN DELETE FROM CostCenters; END"},
         objects.arg(path, "trigger \"wipe\" on table A")},
        {"a view", {"CREATE VIEW Totals AS SELECT sum(Salaries) FROM A"}, objects.arg(path, "view \"Totals\"")},
        {"a field rule", changeRule + QStringList{"PRAGMA schema_version = 1000"}, rules},
        // Without the schema's mark, this connection keeps the rules it read; Close, which would
        // carry the changed text into the compacted report, finds it.
        {"a field rule, the schema's mark left as it was", changeRule, rules, false},
    };
    const QString whole = dir.filePath("Whole.CRF");
    ASSERT_TRUE(QFile::copy(path, whole));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(whole, path));
        ASSERT_EQ(OpenReportFile(path, "Brevane").kind, OpenResult::Opened);
        auto& d = ws().db();
        d.exec("UPDATE A SET Salaries = 1 WHERE LineNum = 5");
        changeFromOutside(path, c.change);
        const QByteArray changed = fileHash(path);
        auto write = [&d] {
            db::Transaction tx(d);
            d.exec("UPDATE A SET Salaries = 2 WHERE LineNum = 5");
            tx.commit();
        };
        if (c.refusal.isEmpty()) {
            EXPECT_NO_THROW(write());
            EXPECT_NO_THROW(d.exec("UPDATE A SET Other = 3 WHERE LineNum = 5"));
            EXPECT_TRUE(CloseReportFile().compacted);
            continue;
        }
        for (const bool inTransaction : {true, false}) {
            if (!c.writesRefused) break;
            try {
                if (inTransaction)
                    write();
                else
                    d.exec("UPDATE A SET Salaries = 2 WHERE LineNum = 5");
                ADD_FAILURE() << "the write ran";
            } catch (const db::ForeignSchema& e) {
                EXPECT_EQ(e.message(), c.refusal);
            }
        }
        if (c.writesRefused) {
            EXPECT_EQ(d.scalar("SELECT Salaries FROM A WHERE LineNum = 5").toInt(), 1);
            EXPECT_EQ(d.scalar("SELECT count(*) FROM CostCenters").toInt(), 61);
        } else {
            write();
        }
        const QByteArray beforeClose = fileHash(path);
        if (c.writesRefused) {
            EXPECT_EQ(beforeClose, changed);
        }
        const CloseResult r = CloseReportFile();
        EXPECT_FALSE(r.compacted);
        EXPECT_EQ(r.problem, c.refusal);
        EXPECT_EQ(r.title, "Warning: Report File Not Compacted");
        EXPECT_FALSE(ws().isOpen());
        EXPECT_EQ(fileHash(path), beforeClose);
        EXPECT_EQ(filesIn(dir.path()), QStringList({"Mercy.CRF", "Whole.CRF"}));
    }
}

// A value that its field's type does not take (written by another program, with the field's
// rules switched off) is found when the file is opened, which refuses it naming table, field
// and line; one written while the file is open is found at Close, which then leaves the file
// as it is rather than call it whole.
TEST_F(OutsideChanges, AValueThatBreaksItsFieldsTypeIsNamedAtOpenAndAtClose) {
    changeFromOutside(path, {"UPDATE A SET Salaries = 'abc' WHERE LineNum = 5",
                             "UPDATE Worksheets SET MakeDate = 45000 WHERE Item = 'G'"});
    const QByteArray before = fileHash(path);
    const OpenResult r = OpenReportFile(path, "Brevane");
    EXPECT_EQ(r.kind, OpenResult::NotAReport);
    EXPECT_EQ(r.title, "Error: Attempting to Open Invalid CRF file");
    EXPECT_TRUE(r.message.contains("table A, field Salaries, line 5 (\"abc\")")) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains("table Worksheets, field MakeDate, row ")) << r.message.toStdString();
    EXPECT_FALSE(ws().isOpen());
    EXPECT_EQ(fileHash(path), before);

    changeFromOutside(path, {"UPDATE A SET Salaries = 100 WHERE LineNum = 5",
                             "UPDATE Worksheets SET MakeDate = '2026-12-14 09:30:00' WHERE Item = 'G'"});
    ASSERT_EQ(OpenReportFile(path, "Brevane").kind, OpenResult::Opened);
    changeFromOutside(path, {"UPDATE D SET Col_1 = 'x' WHERE LineNum = 12"});
    const CloseResult c = CloseReportFile();
    EXPECT_FALSE(c.compacted);
    EXPECT_TRUE(c.problem.contains("table D, field Col_1, line 12 (\"x\")")) << c.problem.toStdString();
    EXPECT_FALSE(ws().isOpen());
    EXPECT_EQ(filesIn(dir.path()), QStringList{"Mercy.CRF"});
}

// Text that breaks its field's rules (written by another program with the rules switched off: a
// form feed and a line break in a description, a name with a line feed and 200 characters, a
// name of 20 MB, an empty text where the field takes none), and a field whose rules another
// program changed, are refused at Open and as the file to import from, naming table, field and
// line; the file is left as it is, and the message stays short whatever the text.
TEST_F(OutsideChanges, TextThatBreaksItsFieldsRulesOrChangedRulesAreRefused) {
    struct Case {
        QStringList change;
        QString named;  // what the message names
    };
    const QString ruleOf40 = "length(\"Description\") <= 40";
    const Case cases[] = {
        {{"UPDATE G SET Description = 'Bad' || char(12) || 'debts' || char(13, 10) || 'recovered' WHERE LineNum = 6"},
         "values that their fields do not take, which another program must have written: table G, field Description, "
         "line 6 (\"Bad debts  recovered\"): the value holds a line break, a tab or another control character"},
        {{"UPDATE A SET CCName = 'Part' || char(10) || printf('%.200c', 'x') WHERE LineNum = 5"},
         "values that their fields do not take, which another program must have written: table A, field CCName, line 5 "
         "(\"Part " + QString(35, 'x') + "...\"): the value is longer than 40 characters"},
        {{"UPDATE CostCenters SET CCName = printf('%.*c', 20000000, 'y') WHERE LineNum = 3"},
         "values that their fields do not take, which another program must have written: table CostCenters, field "
         "CCName, line 3 (\"" + QString(40, 'y') + "...\"): the value is longer than 40 characters"},
        {{"UPDATE G SET Description = '' WHERE LineNum = 2"},
         "values that their fields do not take, which another program must have written: table G, field Description, "
         "line 2 (\"\"): the value is empty text, which the field does not allow"},
        {{"PRAGMA writable_schema = ON",
          "UPDATE sqlite_master SET sql = replace(sql, '" + ruleOf40 + "', 'length(\"Description\") <= 4000') "
          "WHERE name = 'G'",
          "PRAGMA writable_schema = OFF"},
         "rules of fields"},
    };
    const QString whole = dir.filePath("Whole.CRF");
    ASSERT_TRUE(QFile::copy(path, whole));
    QTemporaryDir mineDir;
    const QString mine = makeWholeReport(mineDir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named.left(120).toStdString());
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(whole, path));
        changeFromOutside(path, c.change);
        const QString message =
            c.named == "rules of fields"
                ? "The rules of fields in the file " + path + " are not those Brevane 2088 gives them: table G, field "
                  "Description.  Another program has changed them, and what they let through would reach the "
                  "calculations, the prints and the ECR file, so the file is not opened; it is left as it is."
                : "The file " + path + " holds " + c.named + ".  The calculations, the prints and the ECR file would "
                  "take them as they are, so the file is not opened; it is left as it is.";
        expectRefusedAtOpenAndImport(mine, message, message);
    }
}

// Text that another program writes while the report is open reaches the print with its
// control characters as blanks: no line break or form feed of a field breaks a line or a page.
TEST_F(OutsideChanges, AFieldsControlCharactersWrittenWhileOpenPrintAsBlanks) {
    ASSERT_EQ(OpenReportFile(path, "Brevane").kind, OpenResult::Opened);
    MAKE_HeaderLines();  // the page headers' custom lines, which a new report has
    changeFromOutside(path, {"UPDATE G SET Description = 'Bad' || char(12) || 'debts' || char(13, 10) || "
                             "'recovered' || char(9) || 'x' WHERE LineNum = 6"});
    const QString printed = dir.filePath("G.prt");
    const int f = OpenPrintFile(printed);
    PRINT_G(f);
    ClosePrintFile(f);
    QFile file(printed);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    int pages = 0;
    bool found = false;
    for (const QByteArray& line : lines) {
        ASSERT_TRUE(line.isEmpty() || line.endsWith('\r')) << line.toStdString();
        const QByteArray text = line.left(line.size() - 1);
        if (text.startsWith('\f')) {
            ++pages;
            EXPECT_TRUE(text == "\f" || text == "\f\x01" || text == "\f\x02") << text.toStdString();
            continue;
        }
        for (const char b : text) EXPECT_FALSE(static_cast<unsigned char>(b) < 32 || b == 127) << text.toStdString();
        found = found || text.contains("Bad debts  recovered x");
    }
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(found);
}

// A report file deleted while it is open: a change says that, not that the file is read-only,
// and Close writes what was open back to the path and says so. One replaced by another file:
// Close leaves that file alone and writes what was open beside it under a new name, and says
// where. Nothing entered before is lost.
TEST_F(OutsideChanges, AReportDeletedOrReplacedWhileOpenIsKeptByClose) {
    const QString other = makeWholeReport(dir.path(), "Other.CRF");
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "deleted");
        ASSERT_EQ(OpenReportFile(path, "Brevane").kind, OpenResult::Opened);
        ws().db().exec("UPDATE A SET Salaries = 777 WHERE LineNum = 5");
        ASSERT_TRUE(QFile::remove(path));
        if (replaced) {
            ASSERT_TRUE(QFile::copy(other, path));
        }
        const QByteArray standing = fileHash(path);

        try {
            ws().db().exec("UPDATE A SET Salaries = 778 WHERE LineNum = 5");
            ADD_FAILURE() << "a change went into a file that is no longer there";
        } catch (const std::exception& e) {
            const QString said = PlainFailureText(e);
            EXPECT_FALSE(said.contains("read-only")) << said.toStdString();
            EXPECT_TRUE(said.contains(replaced ? "its file was replaced by another file while it was open"
                                               : "its file was deleted while it was open"))
                << said.toStdString();
        }

        const CloseResult c = CloseReportFile();
        EXPECT_FALSE(ws().isOpen());
        if (!replaced) {
            EXPECT_EQ(c.problem, "The report file " + path + " was deleted or moved away while it was open.  What "
                                 "was open, with everything entered, has been written back to " + path + ".");
            EXPECT_EQ(salaryOnLine5(path), 777);
            EXPECT_EQ(filesIn(dir.path()), QStringList({"Mercy.CRF", "Other.CRF"}));
        } else {
            const QString kept = dir.filePath("Mercy (2).CRF");
            EXPECT_EQ(c.problem, "The report file " + path + " was replaced by another file while it was open.  "
                                 "That file is left as it is; what was open, with everything entered, has been "
                                 "written to " + kept + ".");
            EXPECT_EQ(fileHash(path), standing);
            EXPECT_EQ(salaryOnLine5(kept), 777);
            EXPECT_EQ(filesIn(dir.path()), QStringList({"Mercy (2).CRF", "Mercy.CRF", "Other.CRF"}));
        }
        EXPECT_FALSE(c.title.isEmpty());
    }
}

// A report that can no longer be reached under its name (its file deleted on a disk that then
// took no further byte, its folder removed) exists only in the program's open file.
// Where the folder stands but takes no copy, the cause is said in the words of any refused write,
// whether the copy's journal or the database engine's copy met it.
TEST_F(OutsideChanges, AReportThatExistsOnlyInTheProgramIsKeptOpenUntilSavedSomewhere) {
    const QString deleted = "its file was deleted while it was open, and what was open could not be written back (";
    const struct {
        const char* what;
        bool folderRemoved;
        std::optional<rlim_t> limit;
        QString cause;
    } cases[] = {
        {"deleted, no file may grow at all", false, 0, deleted + "the limit on a file's size is reached)"},
        {"deleted, the copy's journal written, not the copy", false, 2 * 4096,
         deleted + "the limit on a file's size is reached)"},
        {"folder removed", true, std::nullopt, "its file was deleted with its folder while it was open, so"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir home;
        const QString folder = home.filePath("reports");
        const QString file = openCopyIn(folder);
        ASSERT_TRUE(ws().isOpen());
        ws().db().exec("UPDATE A SET Salaries = 777 WHERE LineNum = 5");
        ASSERT_TRUE(QFile::remove(file));
        if (c.folderRemoved) {
            ASSERT_TRUE(QDir(folder).removeRecursively());
        }
        expectOnlyInProgramUntilSaved(folder, reachedNoMore(file, c.cause), QDir(folder).filePath("Again.CRF"),
                                      c.limit);
    }
}

// The same for a report on a stick pulled out while it was open, its mount folder removed or left
// behind empty on the disk below: nothing is written into a folder left behind, where the stick,
// once back, would hide it.
TEST_F(OutsideChanges, AReportOnAStickPulledOutIsKeptOpenUntilSavedSomewhere) {
    onAStickPulledOut([&](const QString& folder, const QString& file) {
        expectOnlyInProgramUntilSaved(
            folder, reachedNoMore(file, "the disk that held its file was taken away while it was open, so"),
            QDir(folderOfPath(folder)).filePath("gone/Again.CRF"));
    });
}

// A report whose file goes while Close compacts it (its folder removed, or the file deleted and
// a folder put at its name, so that the compacted copy cannot take the name) is still open: the
// program let go of nothing before the copy stood, and the report, with everything entered, is
// written by Save As.
TEST_F(OutsideChanges, AReportThatGoesWhileCloseCompactsItStaysOpen) {
    for (const bool folderRemoved : {true, false}) {
        SCOPED_TRACE(folderRemoved ? "folder removed" : "file deleted, a folder at its name");
        QTemporaryDir home;
        const QString folder = home.filePath("reports");
        const QString file = openCopyIn(folder);
        ASSERT_TRUE(ws().isOpen());
        ws().db().exec("UPDATE A SET Salaries = 777 WHERE LineNum = 5");
        const CloseResult r = CloseReportFile([&](const QString& step) {
            if (!step.startsWith(" Compacting")) return;
            if (folderRemoved) {
                ASSERT_TRUE(QDir(folder).removeRecursively());
            } else {
                ASSERT_TRUE(QFile::remove(file));
                ASSERT_TRUE(QDir().mkpath(file + "/inside"));
            }
        });
        EXPECT_FALSE(r.compacted);
        EXPECT_TRUE(r.onlyInProgram);
        EXPECT_EQ(r.title, "Report No Longer On Disk");
        EXPECT_TRUE(r.problem.endsWith(", so the report, with everything entered, now exists only in Brevane 2088."))
            << r.problem.toStdString();
        ASSERT_TRUE(ws().isOpen());
        EXPECT_TRUE(ReportOnlyInProgram());
        if (!folderRemoved) {
            // Nothing of the copy is left, and the folder put there stays as it is.
            EXPECT_EQ(filesIn(folder), QStringList{});
            EXPECT_TRUE(QFileInfo(file + "/inside").isDir());
        }
        QTemporaryDir elsewhere;
        const QString saved = elsewhere.filePath("Saved.CRF");
        QString why;
        ASSERT_TRUE(SaveReportFileAs(saved, &why)) << why.toStdString();
        EXPECT_TRUE(CloseReportFile().compacted);
        EXPECT_EQ(salaryOnLine5(saved), 777);
    }
}

// A change that fails because the report's file was deleted with its folder, or replaced by
// another file, while it was open says where the report is, in one sentence true of that place
// with the one way to put it on disk again: Save As to another folder, or Close beside that file.
// It never calls a file that is gone unchanged.
TEST_F(OutsideChanges, AChangeToAReportThatIsNoLongerOnDiskSaysWhereItIs) {
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"a cost center added in the editor", [] { InsertCostCenter(5.01); }},
        {"a cost center renamed", [] { RenameCostCenter(5, "Nursing Office"); }},
        {"a cost center deleted", [] { DeleteCostCenter(5, 0); }},
        {"Calculate Entire CRF", [] { CalcAll({}); }},
    };
    for (const bool replaced : {false, true}) {
        for (const auto& [what, change] : changes) {
            SCOPED_TRACE(std::string(what) + (replaced ? ", file replaced" : ", folder removed"));
            QTemporaryDir home;
            const QString folder = home.filePath("reports");
            const QString file = openCopyIn(folder);
            ASSERT_TRUE(ws().isOpen());
            if (replaced) {
                ASSERT_TRUE(QFile::remove(file));
                ASSERT_TRUE(QFile::copy(path, file));
            } else {
                ASSERT_TRUE(QDir(folder).removeRecursively());
            }
            scope.user->boxes.clear();
            change();
            ASSERT_EQ(scope.user->boxes.size(), 1u);
            const QString said = scope.user->boxes[0].prompt;
            EXPECT_TRUE(said.contains(
                replaced ? ", but no longer on disk: its file was replaced by another file while it was open, and it "
                           "exists only in Brevane 2088 until Close writes it beside that file"
                         : ", but no longer on disk: its file was deleted with its folder while it was open, and it "
                           "exists only in Brevane 2088 until Save As writes it to another folder"))
                << said.toStdString();
            EXPECT_TRUE(said.contains("Nothing more can be written to the report file " + file + "."))
                << said.toStdString();
            EXPECT_FALSE(said.contains("the report file is")) << said.toStdString();
            EXPECT_EQ(said.count("Close writes") + said.count("Save As writes"), 1) << said.toStdString();
            EXPECT_TRUE(ReportOnlyInProgram());
            ws().releaseReport();
        }
    }
}

// The same on a stick pulled out, its mount folder removed or left behind empty on the disk
// below: the report is only in the program until Save As writes it to another folder, never
// "moved away", and Close is not said to write it back into a folder left behind.
TEST_F(OutsideChanges, AChangeToAReportOnAStickPulledOutSaysItIsOnlyInTheProgram) {
    onAStickPulledOut([&](const QString&, const QString&) {
        scope.user->boxes.clear();
        InsertCostCenter(5.01);
        ASSERT_EQ(scope.user->boxes.size(), 1u);
        const QString said = scope.user->boxes[0].prompt;
        EXPECT_TRUE(said.contains(", but no longer on disk: the disk that held its file was taken away while it was "
                                  "open, and it exists only in Brevane 2088 until Save As writes it to another folder"))
            << said.toStdString();
        EXPECT_FALSE(said.contains("moved")) << said.toStdString();
        EXPECT_FALSE(said.contains("Close writes")) << said.toStdString();
        ws().releaseReport();
    });
}

// Close says the real cause when another program holds the file (nothing changed) or emptied
// it while it was open (what it held is gone; the file is left as that program left it).
TEST_F(OutsideChanges, CloseNamesAnotherProgramThatHoldsOrEmptiedTheFile) {
    const BusyTimeout shortWait(20);
    db::Database::allowHeldFileWaitAgain();
    ASSERT_EQ(OpenReportFile(path, "Brevane").kind, OpenResult::Opened);
    const QByteArray before = fileHash(path);
    {
        // Close waits for the other program once, not at each of its reads.
        int waits = 0;
        bool waiting = false;
        const auto shown = db::Database::setHeldFileWait({[&](const QString&, int) {
                                                              if (!waiting) ++waits;
                                                              waiting = true;
                                                          },
                                                          [&] { waiting = false; }});
        auto writer = db::Database::openReport(path);
        writer->exec("BEGIN EXCLUSIVE");
        const CloseResult c = CloseReportFile();
        writer->exec("ROLLBACK");
        db::Database::setHeldFileWait(shown);
        EXPECT_EQ(waits, 1);
        EXPECT_FALSE(c.compacted);
        EXPECT_EQ(c.title, "Error: CRF In Use");
        EXPECT_EQ(c.problem, "The report file " + path + " is held by another program (a backup or a database "
                             "browser, for instance), so it could be neither checked nor compacted.  Nothing in it "
                             "was changed: it stands as it was last saved.");
    }
    EXPECT_FALSE(ws().isOpen());
    EXPECT_EQ(fileHash(path), before);

    ASSERT_EQ(OpenReportFile(path, "Brevane").kind, OpenResult::Opened);
    ASSERT_TRUE(QFile::resize(path, 0));
    EXPECT_THROW(ws().db().exec("UPDATE A SET Salaries = 5 WHERE LineNum = 5"), db::DbError);
    const CloseResult c = CloseReportFile();
    EXPECT_FALSE(c.compacted);
    EXPECT_EQ(c.title, "Warning: Report File Changed By Another Program");
    EXPECT_EQ(c.problem, "The report file " + path + " was changed by another program while it was open: it no "
                         "longer holds a Brevane 2088 cost report (it is empty now).  What it held is gone from it, "
                         "and Brevane 2088 keeps no other copy.  The file is left as the other program left it.");
    EXPECT_FALSE(ws().isOpen());
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_EQ(filesIn(dir.path()), QStringList{"Mercy.CRF"});
}

// Close checks and copies the report in one state of the file: another program that would write it
// meanwhile is held off until the copy is written, and the copy holds what was checked.
TEST_F(OutsideChanges, NoWriteComesBetweenClosesChecksAndItsCopy) {
    ASSERT_EQ(OpenReportFile(path, "Brevane").kind, OpenResult::Opened);
    int written = SQLITE_OK;
    const CloseResult r = CloseReportFile([&](const QString& step) {
        if (!step.startsWith(" Compacting")) return;
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        written = sqlite3_exec(h, "UPDATE A SET Salaries = 777 WHERE LineNum = 5", nullptr, nullptr, nullptr);
        sqlite3_close(h);
    });
    EXPECT_EQ(written, SQLITE_BUSY);
    EXPECT_TRUE(r.compacted) << r.problem.toStdString();
    EXPECT_EQ(filesIn(dir.path()), QStringList{"Mercy.CRF"});
    auto d = db::Database::openReport(path, db::Database::Mode::ReadOnly);
    EXPECT_EQ(d->scalar("SELECT count(*) FROM A WHERE Salaries = 777").toInt(), 0);
}

// Close checks and copies a report larger than a few megabytes beside the windows, which paint
// while each runs, on a thread of their own: every yield and every step of the file layer are the
// windows' thread's; only the copy is written from another. A small report, which keeps the windows
// waiting less than a connection of their own would cost, is checked and copied on the windows'
// thread.
TEST_F(OutsideChanges, CloseChecksAndCopiesALargeReportWithTheWindowsPainting) {
    // The copy's writes are told by the counting file layer, in front of the engine's own while
    // this test runs.
    const CountingFileLayer counting;
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "large" : "small");
        if (large) {
            // Some 12,000 lines of A-1, 2.4 MB.
            auto d = db::Database::openReport(path);
            d->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12000) "
                    "INSERT INTO A1 (SeqNum, LineNum, Explanation, Code, UpAmount, DnAmount) "
                    "SELECT 1000 + i, 1, printf('%05d %.194c', i, 'x'), 'A', 1, 1 FROM n");
            ASSERT_GT(d->scalar("PRAGMA page_count").toInt(), 600);
        }
        ASSERT_EQ(OpenReportFile(path, "Brevane").kind, OpenResult::Opened);
        const std::thread::id windows = std::this_thread::get_id();
        std::mutex m;
        std::map<QString, std::set<std::thread::id>> ranOn;
        QStringList said;
        const auto record = [&](const QString& what) {
            const std::lock_guard<std::mutex> lock(m);
            ranOn[what].insert(std::this_thread::get_id());
            if (what == "yield" || what == "progress") said << what;
        };
        FileStepHooks::before = [&](const char* step, const QString&) { record(QString("file ") + step); };
        test::OnDatabaseFileStep([&](const char* step, const char* file) {
            if (QString::fromUtf8(file).endsWith(".compact")) record(QString("copy ") + step);
        });
        CloseResult r;
        {
            const LongOperation closing([&] { record("yield"); });
            r = CloseReportFile([&](const QString&) { record("progress"); });
        }
        FileStepHooks::before = nullptr;
        test::OnDatabaseFileStep(nullptr);
        EXPECT_TRUE(r.compacted) << r.problem.toStdString();
        // " Repairing", the check (with the windows painting), " Compacting", the copy (with them
        // painting).
        ASSERT_EQ(said.value(0), "progress");
        const qsizetype compacting = said.indexOf("progress", 1);
        EXPECT_EQ(compacting > 1, large) << said.join(' ').toStdString();
        if (large) {
            EXPECT_TRUE(said.mid(compacting).contains("yield")) << said.join(' ').toStdString();
        }
        for (const char* what : {"yield", "progress", "file sync", "file rename"}) {
            SCOPED_TRACE(what);
            if (large || what != QLatin1String("yield")) {
                EXPECT_EQ(ranOn[what], std::set<std::thread::id>{windows});
            }
        }
        ASSERT_FALSE(ranOn["copy write"].empty());
        EXPECT_EQ(ranOn["copy write"].count(windows), large ? 0u : 1u);
        auto d = db::Database::openReport(path, db::Database::Mode::ReadOnly);
        EXPECT_EQ(d->scalar("SELECT count(*) FROM A1 WHERE SeqNum > 1000").toInt(), large ? 12000 : 0);
    }
}

// Another program that writes the report once Close has checked and copied it keeps Close from
// putting the compacted copy in its place: the copy would lack that program's change, and the
// file left in place would hold a value that was never checked (and that the next Open would take
// as checked). The file is left as that program left it.
TEST_F(OutsideChanges, AWriteWhileCloseCompactsLeavesTheFileAsThatProgramLeftIt) {
    ASSERT_EQ(OpenReportFile(path, "Brevane").kind, OpenResult::Opened);
    CloseHooks::afterCopy = [&](const QString& file) {
        changeFromOutside(file, {"UPDATE A SET Salaries = 'abc' WHERE LineNum = 5"});
    };
    const CloseResult r = CloseReportFile();
    CloseHooks::afterCopy = nullptr;
    EXPECT_FALSE(r.compacted);
    EXPECT_EQ(r.title, "Warning: Report File Not Compacted");
    EXPECT_EQ(r.problem, "The report file " + path + " was changed by another program while it was being closed, so "
                         "it was not compacted; it is left as that program left it.");
    EXPECT_FALSE(ws().isOpen());
    EXPECT_EQ(filesIn(dir.path()), QStringList{"Mercy.CRF"});
    auto d = db::Database::openReport(path, db::Database::Mode::ReadOnly);
    EXPECT_EQ(d->scalar("SELECT typeof(Salaries) FROM A WHERE LineNum = 5").toString(), "text");
}

// Save As onto a symbolic link, one that leads to a report or one that leads nowhere, is
// refused: the link stays as it was, and so does what it leads to.
TEST_F(OutsideChanges, SaveAsOntoASymbolicLinkIsRefused) {
    const QString other = makeWholeReport(dir.path(), "Other.CRF");
    const QByteArray otherBefore = fileHash(other);
    const QString toOther = dir.filePath("Link.CRF"), toNothing = dir.filePath("Dangling.CRF");
    ASSERT_TRUE(QFile::link(other, toOther));
    ASSERT_TRUE(QFile::link(dir.filePath("Nowhere.CRF"), toNothing));
    ASSERT_EQ(OpenReportFile(path, "Brevane").kind, OpenResult::Opened);
    for (const QString& link : {toOther, toNothing}) {
        SCOPED_TRACE(link.toStdString());
        const QString leadsTo = QFileInfo(link).symLinkTarget();
        QString why;
        EXPECT_FALSE(SaveReportFileAs(link, &why));
        EXPECT_EQ(why, link + " is a symbolic link, not a file; it is not replaced.  Choose another name.");
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), leadsTo);
    }
    EXPECT_EQ(ws().CrfPath, path);
    EXPECT_EQ(fileHash(other), otherBefore);
    EXPECT_EQ(filesIn(dir.path()), QStringList({"Dangling.CRF", "Link.CRF", "Mercy.CRF", "Other.CRF"}));
}

// Save As onto a read-only report file is refused: the file keeps its bytes and its mark,
// and the open report stays open where it was.
TEST_F(OutsideChanges, SaveAsOntoAReadOnlyReportIsRefused) {
    const QString target = makeWholeReport(dir.path(), "Kept.CRF");
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray before = fileHash(target);
    ASSERT_EQ(OpenReportFile(path, "Brevane").kind, OpenResult::Opened);
    QString why;
    EXPECT_FALSE(SaveReportFileAs(target, &why));
    EXPECT_EQ(why, "The file " + target + " is read-only; it is not replaced.");
    EXPECT_EQ(fileHash(target), before);
    EXPECT_EQ(QFileInfo(target).permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther), 0);
    EXPECT_EQ(ws().CrfPath, path);
    EXPECT_NO_THROW(ws().db().exec("UPDATE A SET Salaries = 5 WHERE LineNum = 5"));
    EXPECT_EQ(filesIn(dir.path()), QStringList({"Kept.CRF", "Mercy.CRF"}));
}

// Each refusal or failure of Open says its real cause.
TEST_F(OutsideChanges, OpenNamesTheRealCause) {
    // A crash's journal beside a report in a read-only folder: putting the file back needs the
    // right to write there.
    QTemporaryDir crashed;
    const QString left = crashed.filePath("Mercy.CRF");
    {
        auto d = db::Database::openReport(path);
        d->exec("PRAGMA cache_size = 1");
        d->exec("BEGIN");
        d->exec("UPDATE A SET Salaries = 1234, Other = 4321");
        d->exec("UPDATE B1 SET CC_100 = 1");
        ASSERT_TRUE(QFile::exists(path + "-journal"));
        ASSERT_TRUE(QFile::copy(path, left));
        ASSERT_TRUE(QFile::copy(path + "-journal", left + "-journal"));
        d->exec("ROLLBACK");
    }
    const QFile::Permissions folder = QFileInfo(crashed.path()).permissions();
    ASSERT_TRUE(QFile::setPermissions(crashed.path(), QFile::ReadOwner | QFile::ExeOwner));
    const OpenResult r = OpenReportFile(left, "Brevane");
    QFile::setPermissions(crashed.path(), folder);
    EXPECT_EQ(r.kind, OpenResult::ReadOnly);
    EXPECT_EQ(r.message, "The cost report file " + left + " holds a change that was never finished (its journal " +
                             left + "-journal, left when a program writing it ended).  Putting the file back as it "
                             "was last saved needs the right to write in its folder, which is read-only.  Make the "
                             "folder writable, or copy the file and its journal together to a folder where you may "
                             "write, and open it again.");
    EXPECT_FALSE(ws().isOpen());
    // Where it may be written, the file opens as it was last saved.
    ASSERT_EQ(OpenReportFile(left, "Brevane").kind, OpenResult::Opened);
    EXPECT_NE(ws().db().scalar("SELECT Salaries FROM A WHERE LineNum = 5").toDouble(), 1234);
    ws().releaseReport();

    // A report with nothing to upgrade (brought up to date when it was last opened) opens on a
    // disk that takes no further byte, unchanged.
    ASSERT_EQ(OpenReportFile(path, "Brevane").kind, OpenResult::Opened);
    UpgradeReportFile({});
    ws().releaseReport();
    {
        const QByteArray before = fileHash(path);
        FileSizeLimit full(0);
        EXPECT_EQ(OpenReportFile(path, "Brevane").kind, OpenResult::Opened);
        EXPECT_NO_THROW(UpgradeReportFile({}));
        ws().releaseReport();
        EXPECT_EQ(fileHash(path), before);
    }

    // Reached through a symbolic link: the file the link names is opened, and locked and
    // compacted there; the link stays a link.
    QTemporaryDir elsewhere;
    const QString link = elsewhere.filePath("Shortcut.CRF");
    ASSERT_TRUE(QFile::link(path, link));
    const OpenResult viaLink = OpenReportFile(link, "Brevane");
    EXPECT_EQ(viaLink.kind, OpenResult::Opened) << viaLink.message.toStdString();
    EXPECT_EQ(ws().CrfPath, path);
    FileLock::Outcome outcome = FileLock::Outcome::Locked;
    EXPECT_FALSE(FileLock::lockExisting(path, &outcome));
    EXPECT_EQ(outcome, FileLock::Outcome::Busy);
    EXPECT_TRUE(CloseReportFile().compacted);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), path);
}

// A whole report open from a folder of its own, with edit window A showing an amount typed on its
// sixth line and not yet written; the place Save As is given lies elsewhere.
struct EntryTypedInA {
    ServicesScope scope;
    QTemporaryDir home, elsewhere;
    // The drive the report is on, when it is on a stick of its own.
    std::optional<SmallDisk> stick;
    QString folder, path, saved;
    frmMain w;
    std::optional<QSignalSpy> ended;
    QPointer<EditWorksheetWindow> a;
    double cc = 0;  // the cost center of the line typed on

    // False when the report or the window could not be made ready; startMain starts the main
    // window as the test does. With onStick, the report's folder is a stick of its own (stick),
    // which must be mounted.
    bool start(const std::function<bool(frmMain&)>& startMain, const QString& typed, bool onStick = false) {
        installQtLoadedWindows();
        folder = home.filePath("reports");
        if (onStick && !stick.emplace(folder, 16384).mounted()) return false;
        if (!QDir().mkpath(folder)) return false;
        path = makeWholeReport(folder);
        saved = elsewhere.filePath("Saved.CRF");
        if (!startMain(w)) return false;
        w.show();
        ended.emplace(&w, &frmMain::programEnded);
        OpenReportPath(w, path);
        if (!ws().isOpen()) return false;
        OpenWorksheetForm("edit", "A");
        a = qobject_cast<EditWorksheetWindow*>(FindWorksheetForm("edit", "A"));
        if (!a) return false;
        cc = a->model()->value(5, 0).toDouble();
        a->grd()->setCurrentCell(5, 3);
        return a->model()->setData(a->model()->index(5, 3), typed, Qt::EditRole);
    }
    // The amount a report file holds on the line typed on.
    double holds(const QString& file) const {
        return db::Database::openReport(file, db::Database::Mode::ReadOnly)
            ->scalar("SELECT Salaries FROM A WHERE CCNum = ?", {cc})
            .toDouble();
    }
    ~EntryTypedInA() {
        SaveAsDialog::choose = nullptr;
        for (QWidget* x : loadedWindows())
            if (x != &w) delete x;
        ws() = WorkingState{};
    }
};

class OutsideChangesWithWindows : public ShellTest {
protected:
    // How the report goes while it is open: its folder removed, or the stick that holds it pulled
    // out, its mount folder removed or left behind empty.
    enum class Gone { FolderRemoved, StickPulled, StickPulledFolderLeft };

    // Close, Open of another report, New and Exit with a report that exists only in the program
    // (gone as said, with a row typed and not yet written): each says in one sentence where the
    // report was and that it is now only in the program, and offers Save As; no sentence is said
    // twice. Declined, Close, Open and New keep the report and its windows open; Exit asks whether
    // to give the report up, and No keeps the program whole. Save As, never started in a folder
    // left behind, is offered again after a place that takes no copy; once it is written somewhere, the command goes on and the copy is a
    // sound report with the row typed. Given up, Exit ends the program. No message calls the gone
    // file unchanged, and nothing is written into a folder left behind.
    void offerSaveAsUntilWrittenSomewhere(Gone gone, const QString& cause) {
        enum class Way { Close, Open, New, Exit, ExitGivingUp };
        for (const Way way : {Way::Close, Way::Open, Way::New, Way::Exit, Way::ExitGivingUp}) {
            SCOPED_TRACE(static_cast<int>(way));
            EntryTypedInA t;
            const QString next = makeWholeReport(t.elsewhere.path(), "Next.CRF");
            const bool onStick = gone != Gone::FolderRemoved;
            ASSERT_TRUE(t.start([this](frmMain& m) { return startMainWindow(m); }, "777", onStick));
            ServicesScope& scope = t.scope;
            frmMain& w = t.w;
            QPointer<EditWorksheetWindow>& a = t.a;
            QSignalSpy& ended = *t.ended;
            const QString &folder = t.folder, &path = t.path, &saved = t.saved;
            if (onStick) {
                ASSERT_TRUE(t.stick->pull(gone == Gone::StickPulledFolderLeft));
            } else {
                ASSERT_TRUE(QDir(folder).removeRecursively());
            }
            QStringList offered, startedIn;
            SaveAsDialog::choose = [&](frmMain&, const QString& start) {
                startedIn << start;
                // First a folder that is gone too, then one that takes the copy.
                offered << (offered.isEmpty() ? t.home.filePath("gone/Again.CRF") : saved);
                return offered.back();
            };
            QStringList dialogs;
            NewReportHooks::beforeShow = [&](frmCreateNewCRF& d) {
                dialogs << "New";
                QTimer::singleShot(0, &d, [&d] { d.reject(); });
            };
            auto run = [&] {
                scope.user->boxes.clear();
                if (way == Way::Close) CloseReportCommand(w);
                else if (way == Way::Open) OpenReportPath(w, next);
                else if (way == Way::New) w.trigger("mnuReportNew");
                else w.trigger("mnuReportExit");
                QStringList said;
                for (const auto& b : scope.user->boxes) said << b.prompt;
                EXPECT_EQ(said.filter("can no longer be reached").size(), 1) << said.join("\n").toStdString();
                EXPECT_EQ(said.size(), QSet<QString>(said.begin(), said.end()).size()) << said.join("\n").toStdString();
                EXPECT_TRUE(said.filter("unchanged").isEmpty()) << said.join("\n").toStdString();
                return said;
            };

            // Declined: nothing is let go, and the program stays whole.
            scope.user->answers = {mb::No, mb::No};
            run();
            ASSERT_FALSE(scope.user->boxes.empty());
            EXPECT_EQ(scope.user->boxes[0].title, "Report No Longer On Disk");
            EXPECT_EQ(scope.user->boxes[0].prompt,
                      "The report that was at " + path + " can no longer be reached: " + cause +
                          " while it was open, so the report, with everything entered, now exists only in Brevane "
                          "2088.\n\nSave it now with Save As, to any folder where there is room?");
            if (way == Way::Exit || way == Way::ExitGivingUp) {
                ASSERT_EQ(scope.user->boxes.size(), 2u);
                EXPECT_TRUE(scope.user->boxes[1].prompt.startsWith("Leave Brevane 2088 and give up the report " + path));
            } else {
                EXPECT_EQ(scope.user->boxes.size(), 1u);
            }
            EXPECT_EQ(ended.count(), 0);
            EXPECT_TRUE(dialogs.isEmpty());
            EXPECT_TRUE(w.isVisible());
            EXPECT_TRUE(ws().isOpen());
            EXPECT_TRUE(ReportOnlyInProgram());
            EXPECT_EQ(ws().CrfPath, path);
            ASSERT_TRUE(a);
            EXPECT_TRUE(a->model()->hasPendingRow());

            scope.user->answers = way == Way::ExitGivingUp ? std::deque<int>{mb::No, mb::Yes}
                                                           : std::deque<int>{mb::Yes, mb::Yes};
            // What the copy holds while the box says it holds everything entered.
            std::optional<double> heldWhenSaid;
            scope.user->whileShown = [&] {
                if (scope.user->boxes.back().prompt.contains("with everything entered, has been written to " + saved))
                    heldWhenSaid = t.holds(saved);
            };
            const QStringList said = run();
            scope.user->whileShown = nullptr;
            NewReportHooks::beforeShow = nullptr;
            if (way == Way::ExitGivingUp) {
                EXPECT_EQ(ended.count(), 1);
                EXPECT_FALSE(QFile::exists(saved));
            } else {
                EXPECT_EQ(offered.size(), 2);
                EXPECT_FALSE(said.filter("The report could not be written to " + offered.front() + ": ").isEmpty())
                    << said.join("\n").toStdString();
                EXPECT_FALSE(
                    said.filter("has been written to " + saved + ", which is now the open report file.").isEmpty())
                    << said.join("\n").toStdString();
                EXPECT_EQ(heldWhenSaid, std::optional<double>(777));
                // Never in a folder left behind, where a name typed alone would go, and always with
                // the report's own name.
                for (const QString& start : startedIn) {
                    EXPECT_NE(QFileInfo(start).absolutePath(), folder) << start.toStdString();
                    EXPECT_EQ(QFileInfo(start).fileName(), QFileInfo(path).fileName()) << start.toStdString();
                }
                // Once written, the box is titled by what happened.
                for (const auto& b : scope.user->boxes) {
                    if (b.prompt.contains("has been written to " + saved)) {
                        EXPECT_EQ(b.title, "Report Saved To Disk");
                    }
                }
                EXPECT_EQ(ended.count(), way == Way::Exit ? 1 : 0);
                EXPECT_EQ(dialogs.size(), way == Way::New ? 1 : 0);
                // Exit lets the saved report go as it stands; Open goes on to the report chosen.
                EXPECT_EQ(ws().isOpen(), way == Way::Open || way == Way::Exit);
                // (The Open command closes the windows before its file dialog; here the file is given.)
                if (way == Way::Open) {
                    EXPECT_EQ(ws().CrfPath, next);
                } else {
                    EXPECT_EQ(FindWorksheetForm("edit", "A"), nullptr);
                }
                ws().releaseReport();
                QString why;
                EXPECT_TRUE(db::Database::openReport(saved, db::Database::Mode::ReadOnly)->integrityCheck(&why))
                    << why.toStdString();
                EXPECT_EQ(t.holds(saved), 777);
            }
            EXPECT_EQ(filesIn(folder), QStringList{});
        }
    }
};

// A row typed in a window after the report file vanished cannot be written there; Close puts
// the file back first (at its path, or beside the file that replaced it), so that the row is
// written with the rest and nothing typed is lost. The box that says everything entered has been
// written is shown once the file holds the row.
TEST_F(OutsideChangesWithWindows, ARowTypedAfterTheReportVanishedIsKeptByClose) {
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "deleted");
        ServicesScope scope;
        installQtLoadedWindows();
        QTemporaryDir dir;
        const QString path = makeWholeReport(dir.path());
        const QString other = makeWholeReport(dir.path(), "Other.CRF");
        frmMain w;
        ASSERT_TRUE(startMainWindow(w));
        OpenReportPath(w, path);
        ASSERT_TRUE(ws().isOpen());
        OpenWorksheetForm("edit", "A");
        auto* a = qobject_cast<EditWorksheetWindow*>(FindWorksheetForm("edit", "A"));
        ASSERT_TRUE(a);
        const double cc = a->model()->value(5, 0).toDouble();
        ASSERT_TRUE(QFile::remove(path));
        if (replaced) {
            ASSERT_TRUE(QFile::copy(other, path));
        }
        a->grd()->setCurrentCell(5, 3);
        ASSERT_TRUE(a->model()->setData(a->model()->index(5, 3), "777", Qt::EditRole));

        const QString kept = replaced ? dir.filePath("Mercy (2).CRF") : path;
        auto holds = [&] {
            return db::Database::openReport(kept, db::Database::Mode::ReadOnly)
                ->scalar("SELECT Salaries FROM A WHERE CCNum = ?", {cc})
                .toDouble();
        };
        std::optional<double> heldWhenSaid;
        scope.user->whileShown = [&] {
            if (scope.user->boxes.back().prompt.contains("with everything entered, has been written"))
                heldWhenSaid = holds();
        };
        CloseReportCommand(w);
        scope.user->whileShown = nullptr;
        EXPECT_FALSE(ws().isOpen());
        QStringList said;
        for (const auto& b : scope.user->boxes) said << b.prompt;
        EXPECT_FALSE(said.filter("has been written" + QString(replaced ? " to " : " back to ") + kept).isEmpty())
            << said.join("\n").toStdString();
        EXPECT_EQ(heldWhenSaid, std::optional<double>(777));
        EXPECT_EQ(holds(), 777);
        for (QWidget* x : loadedWindows()) delete x;
        ws() = WorkingState{};
    }
}

// The same with the row refused when Close writes it into the file put back: the box says that
// the row is not in it yet, and Close waits with the window open; the next Close writes the row.
TEST_F(OutsideChangesWithWindows, ARowRefusedAfterThePutBackIsSaidToBeNotInItYet) {
    EntryTypedInA t;
    ASSERT_TRUE(t.start([this](frmMain& m) { return startMainWindow(m); }, "30000"));
    const double before = t.holds(t.path);
    ASSERT_NE(before, 30000);
    ASSERT_TRUE(QFile::remove(t.path));
    const auto write = t.a->model()->beforeRowWrite;
    t.a->model()->beforeRowWrite = [](int) { throw std::runtime_error("The row could not be carried."); };

    CloseReportCommand(t.w);
    const auto& boxes = t.scope.user->boxes;
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].prompt, "The row could not be carried.");
    EXPECT_EQ(boxes[1].title, "Report File Written Back");
    EXPECT_EQ(boxes[1].prompt, "The report file " + t.path + " was deleted or moved away while it was open.  What was "
                                   "open has been written back to " + t.path + "; the row still being entered in a "
                                   "worksheet window is not in it yet.");
    EXPECT_EQ(t.holds(t.path), before);
    EXPECT_TRUE(ws().isOpen());
    ASSERT_TRUE(t.a);
    EXPECT_TRUE(t.a->model()->hasPendingRow());

    t.a->model()->beforeRowWrite = write;
    CloseReportCommand(t.w);
    EXPECT_FALSE(ws().isOpen());
    // The file is where it was: nothing more is said of it.
    for (size_t i = 2; i < boxes.size(); ++i)
        EXPECT_FALSE(boxes[i].prompt.contains("written")) << boxes[i].prompt.toStdString();
    EXPECT_EQ(t.holds(t.path), 30000);
}

TEST_F(OutsideChangesWithWindows, CloseOpenNewAndExitOfferSaveAsUntilTheReportIsWrittenSomewhere) {
    offerSaveAsUntilWrittenSomewhere(Gone::FolderRemoved, "its file was deleted with its folder");
}

TEST_F(OutsideChangesWithWindows, CloseOpenNewAndExitOfferSaveAsForAReportOnAStickPulledOut) {
    {
        QTemporaryDir probe;
        const SmallDisk stick(probe.filePath("stick"), 64);
        if (!stick.mounted()) GTEST_SKIP() << stick.cannotMount();
    }
    for (const Gone gone : {Gone::StickPulled, Gone::StickPulledFolderLeft}) {
        SCOPED_TRACE(gone == Gone::StickPulled ? "mount folder removed" : "mount folder left");
        offerSaveAsUntilWrittenSomewhere(gone, "the disk that held its file was taken away");
    }
}

// Exit with a report that exists only in the program, Save As declined, asks whether to give it up
// and says what that loses: everything, where no file holds the report any more (its file deleted
// on a disk that takes no byte more, its folder removed); where the stick that held it was pulled
// out, only what was entered since, the file on the stick holding the entries written before.
TEST_F(OutsideChangesWithWindows, ExitSaysWhatGivingUpAReportOnNoDiskLoses) {
    enum class Gone { Deleted, FolderRemoved, StickPulled };
    const QString everything = "It is on no disk, so everything in it will be lost.";
    const struct {
        Gone gone;
        QString loss;
    } cases[] = {
        {Gone::Deleted, everything},
        {Gone::FolderRemoved, everything},
        {Gone::StickPulled, "The disk that held it was taken away: the file on that disk holds the entries written to "
                            "it before then, but what was entered since exists only in Brevane 2088 and will be lost."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.gone));
        if (c.gone == Gone::StickPulled) {
            QTemporaryDir probe;
            const SmallDisk stick(probe.filePath("stick"), 64);
            // The last case: the others have been tried.
            if (!stick.mounted()) GTEST_SKIP() << stick.cannotMount();
        }
        EntryTypedInA t;
        ASSERT_TRUE(t.start([this](frmMain& m) { return startMainWindow(m); }, "777", c.gone == Gone::StickPulled));
        std::optional<FileSizeLimit> full;
        if (c.gone == Gone::Deleted) {
            ASSERT_TRUE(QFile::remove(t.path));
            full.emplace(0);
        } else if (c.gone == Gone::FolderRemoved) {
            ASSERT_TRUE(QDir(t.folder).removeRecursively());
        } else {
            ASSERT_TRUE(t.stick->pull(false));
        }
        t.scope.user->answers = {mb::No, mb::No};
        t.w.trigger("mnuReportExit");
        full.reset();
        const auto& boxes = t.scope.user->boxes;
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[1].title, "Report No Longer On Disk");
        EXPECT_EQ(boxes[1].prompt, "Leave Brevane 2088 and give up the report " + t.path + "?  " + c.loss +
                                       "  Select No to stay, with the report open.");
        EXPECT_EQ(t.ended->count(), 0);
        EXPECT_TRUE(ReportOnlyInProgram());
    }
}

// Save As from the menu onto a read-only report: the preparer confirms replacing it and is
// told that Save As failed, and why; the file that was open stays open.
TEST_F(OutsideChangesWithWindows, SaveAsOntoAReadOnlyReportSaysItFailed) {
    ServicesScope scope;
    installQtLoadedWindows();
    QTemporaryDir dir;
    const QString path = makeWholeReport(dir.path());
    const QString target = makeWholeReport(dir.path(), "Kept.CRF");
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray before = fileHash(target);
    frmMain w;
    ASSERT_TRUE(startMainWindow(w));
    OpenReportPath(w, path);
    SaveAsDialog::choose = [&](frmMain&, const QString&) { return target; };
    SaveAsCommand(w);
    SaveAsDialog::choose = nullptr;
    ASSERT_FALSE(scope.user->boxes.empty());
    EXPECT_EQ(scope.user->boxes.back().title, "Error: Save As Request Failed");
    EXPECT_EQ(scope.user->boxes.back().prompt,
              "PROBLEM Encountered: Your Save As request failed and was not able to be accomplished.  Your original "
              "CRF file has not been altered.  Hit OK to continue running Brevane.\n\nThe file " + target +
                  " is read-only; it is not replaced.");
    EXPECT_EQ(ws().CrfPath, path);
    EXPECT_EQ(fileHash(target), before);
    ws().releaseReport();
}

// Save As from the menu whose copy, once under the name chosen, does not open as the report
// (another program added a view to it in that instant): the box says that the copy replaced the
// file of that name and which report is still open, never that nothing was altered.
TEST_F(OutsideChangesWithWindows, ASaveAsWhoseCopyTookTheNameSaysSo) {
    ServicesScope scope;
    installQtLoadedWindows();
    QTemporaryDir dir;
    const QString path = makeWholeReport(dir.path());
    const QString target = makeWholeReport(dir.path(), "Kept.CRF");
    db::Database::openReport(target)->exec("UPDATE Master SET ProviderNumber = '99-9999'");
    frmMain w;
    ASSERT_TRUE(startMainWindow(w));
    OpenReportPath(w, path);
    SaveAsDialog::choose = [&](frmMain&, const QString&) { return target; };
    SaveAsHooks::afterRename = [&] { plantViewIn(target); };
    SaveAsCommand(w);
    SaveAsDialog::choose = nullptr;
    SaveAsHooks::afterRename = nullptr;
    ASSERT_FALSE(scope.user->boxes.empty());
    const QString said = scope.user->boxes.back().prompt;
    EXPECT_TRUE(said.startsWith("PROBLEM Encountered: Your Save As request wrote the copy under the name you chose, "
                                "but could not make it the open report.  Hit OK to continue running Brevane.\n\nThe "
                                "copy was written to " + target + ", replacing the file of that name, but it could "
                                "not be opened there: The file " + target + " holds database objects"))
        << said.toStdString();
    EXPECT_TRUE(said.endsWith("The report you were working on is still the open report, as it was, in " + path + "."))
        << said.toStdString();
    EXPECT_FALSE(said.contains("not altered")) << said.toStdString();
    EXPECT_EQ(ws().CrfPath, path);
    ws().releaseReport();
    // What the name holds is the copy, the view apart.
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(target).constData(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(h, "SELECT ProviderNumber FROM Master", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "12-3456");
    sqlite3_finalize(st);
    sqlite3_close(h);
}

}  // namespace brevane::test

namespace brevane::test {

// A row the report file cannot take for a cause outside the entry -- the disk full, a trigger
// another program added, the file held by another program, the file gone -- is told naming the
// file, the cause and the entry, with the ways out that can work for the cause: Cancel keeps the
// window to try again, No drops the entry (the line as stored), Yes saves the report, entry and
// all, elsewhere with Save As without writing the file first -- offered for every cause but a
// held file, which Save As cannot count on reading. Neither Close nor Exit stays on the same
// refusal. Save As from the menu carries the row into the copy without a word.
TEST_F(OutsideChangesWithWindows, ARowTheFileCannotTakeOffersTheWaysOut) {
    enum class Cause { FullDisk, Trigger, Held, Gone };
    enum class Way { Close, Exit, SaveAs };
    const char* causes[] = {"a full disk", "another program's trigger", "a file another program holds", "the file gone"};
    const char* ways[] = {"Close", "Exit", "Save As"};
    const BusyTimeout shortWait(20);
    for (const Cause cause : {Cause::FullDisk, Cause::Trigger, Cause::Held, Cause::Gone}) {
        for (const Way way : {Way::Close, Way::Exit, Way::SaveAs}) {
            // The gone file's Exit offers Save As before any window is asked (its own test).
            if (cause == Cause::Gone && way == Way::Exit) continue;
            SCOPED_TRACE(std::string(causes[static_cast<int>(cause)]) + ", " + ways[static_cast<int>(way)]);
            EntryTypedInA t;
            ASSERT_TRUE(t.start([this](frmMain& m) { return startMainWindow(m); }, "24000"));
            ServicesScope& scope = t.scope;
        frmMain& w = t.w;
        QPointer<EditWorksheetWindow>& a = t.a;
        QSignalSpy& ended = *t.ended;
            const QString &folder = t.folder, &path = t.path, &saved = t.saved;

            std::optional<FileSizeLimit> full;
            std::unique_ptr<db::Database> other;
            switch (cause) {
            case Cause::FullDisk: full.emplace(512); break;
            case Cause::Trigger:
                other = db::Database::openReport(path);
                other->exec("CREATE TRIGGER planted AFTER UPDATE ON A BEGIN SELECT 1; END");
                break;
            case Cause::Held:
                other = db::Database::openReport(path);
                other->exec("BEGIN IMMEDIATE");
                break;
            case Cause::Gone: ASSERT_TRUE(QDir(folder).removeRecursively()); break;
            }
            // The place chosen is on another disk, with room.
            SaveAsDialog::choose = [&](frmMain&, const QString&) {
                full.reset();
                return saved;
            };
            auto run = [&] {
                if (way == Way::Close) a->close();
                else if (way == Way::Exit) w.trigger("mnuReportExit");
                else w.trigger("mnuReportSaveAs");
                QCoreApplication::processEvents();
            };

            if (way == Way::SaveAs) {
                run();
                full.reset();
                for (const auto& b : scope.user->boxes) ADD_FAILURE() << b.prompt.toStdString();
                EXPECT_EQ(ws().CrfPath, saved);
                ASSERT_TRUE(a);
                EXPECT_FALSE(a->model()->hasPendingRow());
                EXPECT_EQ(t.holds(saved), 24000);
            } else {
                // Cancel: the window stays to try again, the entry in it, the refusal said once.
                scope.user->answers = {mb::Cancel};
                run();
                ASSERT_EQ(scope.user->boxes.size(), 1u);
                const auto& box = scope.user->boxes[0];
                // A held file under the title every command gives it.
                EXPECT_EQ(box.title, cause == Cause::Held ? "Error: CRF In Use" : "Entry Not Written");
                EXPECT_EQ(box.buttons & 7, cause == Cause::Held ? mb::NoCancel : mb::YesNoCancel);
                EXPECT_TRUE(box.prompt.startsWith("Edit Worksheet A could not write line ")) << box.prompt.toStdString();
                EXPECT_TRUE(box.prompt.contains("column 'Salaries 1': 24,000 to the report file " + path))
                    << box.prompt.toStdString();
                EXPECT_EQ(box.prompt.contains("Yes: save the report"), cause != Cause::Held) << box.prompt.toStdString();
                EXPECT_TRUE(box.prompt.contains("No: drop this entry; the line stays as it is stored."));
                EXPECT_TRUE(box.prompt.contains("Cancel: keep the window open and try again."));
                EXPECT_EQ(ended.count(), 0);
                ASSERT_TRUE(a);
                EXPECT_TRUE(a->isVisible());
                EXPECT_TRUE(a->model()->hasPendingRow());
                EXPECT_EQ(a->grd()->currentRow(), 5);

                scope.user->boxes.clear();
                if (way == Way::Close) {
                    // No: the entry dropped, the line as stored; the window closes.
                    scope.user->answers = {mb::No};
                    run();
                    EXPECT_EQ(scope.user->boxes.size(), 1u);
                    EXPECT_TRUE(test::waitUntil([&] { return !a; }));
                    EXPECT_FALSE(QFile::exists(saved));
                } else if (cause == Cause::Held) {
                    // No, while the other program lets the file go: the entry dropped, Exit goes on.
                    scope.user->answers = {mb::No};
                    scope.user->whileShown = [&] {
                        scope.user->whileShown = nullptr;
                        other->exec("COMMIT");
                        other.reset();
                    };
                    run();
                    EXPECT_EQ(scope.user->boxes.size(), 1u);
                    EXPECT_EQ(ended.count(), 1);
                    EXPECT_FALSE(QFile::exists(saved));
                } else {
                    // Yes: Save As, without writing the file first; Exit then goes on.
                    scope.user->answers = {mb::Yes};
                    run();
                    EXPECT_EQ(scope.user->boxes.size(), 1u);
                    EXPECT_EQ(ended.count(), 1);
                    EXPECT_EQ(t.holds(saved), 24000);
                }
            }
            full.reset();
            if (cause == Cause::Held && other) other->exec("COMMIT");
            if (cause == Cause::Trigger) other->exec("DROP TRIGGER planted");
            other.reset();
            if (cause != Cause::Gone) {
                ws().releaseReport();
                EXPECT_EQ(t.holds(path), 0);
            }
        }
    }
}

// The same copy, made by the Save As offered for a report that exists only in the program: the
// box says that the copy took the name, and the offer comes again.
TEST_F(OutsideChangesWithWindows, ASaveAsOfferedForAReportOnNoDiskSaysItsCopyTookTheName) {
    ServicesScope scope;
    installQtLoadedWindows();
    QTemporaryDir dir, elsewhere;
    const QString folder = QDir(dir.path()).filePath("Gone");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = makeWholeReport(folder);
    const QString target = makeWholeReport(elsewhere.path(), "Kept.CRF");
    frmMain w;
    ASSERT_TRUE(startMainWindow(w));
    OpenReportPath(w, path);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    SaveAsDialog::choose = [&](frmMain&, const QString&) { return target; };
    SaveAsHooks::afterRename = [&] { plantViewIn(target); };
    // Yes to Save As and to replacing Kept.CRF; OK to the copy that cannot be opened; No to the
    // offer made again.
    scope.user->answers = {mb::Yes, mb::Yes, mb::Ok, mb::No};
    CloseReportCommand(w);
    SaveAsDialog::choose = nullptr;
    SaveAsHooks::afterRename = nullptr;
    QStringList said;
    for (const auto& b : scope.user->boxes) said << b.prompt;
    ASSERT_EQ(said.size(), 4) << said.join("\n").toStdString();
    EXPECT_TRUE(said[2].startsWith("The copy was written to " + target + ", replacing the file of that name, but it "
                                   "could not be opened there: "))
        << said[2].toStdString();
    EXPECT_TRUE(said[2].endsWith("The report you were working on is still the open report, as it was (it exists only "
                                 "in Brevane 2088)."))
        << said[2].toStdString();
    EXPECT_TRUE(said.filter("could not be written to").isEmpty()) << said.join("\n").toStdString();
    EXPECT_TRUE(said[3].endsWith("Save it now with Save As, to any folder where there is room?"));
    EXPECT_TRUE(ws().isOpen());
    EXPECT_TRUE(ReportOnlyInProgram());
    ws().releaseReport();
}

}  // namespace brevane::test
