// What a report file is judged to be before anything reads it as a report: a damaged file is
// refused and left byte for byte; a journal or "-wal" beside it is played or written into it only
// when it is the file's own, and then first on a copy that is checked; another file's never
// reaches it. Another program is always another process (OtherProgram), killed as a crash kills.

#include "core/db/report_mark.h"
#include "core/files/file_lock.h"
#include "core/files/own_leftovers.h"
#include "core/long_operation.h"
#include "core/files/sidecars.h"
#include "file_safety.h"
#include "import/import_run.h"
#include "shell/new_report.h"
#include "shell/closed_report_marks.h"
#include "shell/report_file.h"
#include "shell/report_judgement.h"
#include "shell/report_judgement_parts.h"
#include "shell_fixture.h"
#include "support/cut_short.h"
#include "support/damage.h"
#include "support/files.h"
#include "support/journal_bytes.h"
#include "support/fixtures.h"
#include "support/other_program.h"
#include "support/raw_sql.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace brevane {
// A verdict as a failed expectation shows it.
void PrintTo(FileVerdict verdict, std::ostream* os) { *os << "verdict " << int(verdict); }
}  // namespace brevane

namespace brevane::test {
namespace {

const char* const kInvalidTitle = "Error: Attempting to Open Invalid CRF file";

class Judgement : public WholeReportTest {
protected:

    // Salaries on A's line 5 as the file alone holds it (a copy of it without anything beside it).
    double salaryInFileAlone(const QString& file) {
        const QString alone = scratch.filePath("alone.CRF");
        QFile::remove(alone);
        EXPECT_TRUE(QFile::copy(file, alone));
        const double v = db::Database::openReport(alone, db::Database::Mode::ReadOnly)
                             ->scalar("SELECT Salaries FROM A WHERE LineNum = 5")
                             .toDouble();
        QFile::remove(alone);
        return v;
    }
    // The journal that a program leaves beside the file when it is killed in the middle of a
    // change to Salaries on A's line 5 that adds 3,000 deleted cost centers as well: more than
    // its cache holds, so that pages of the file are written before the change's end. The
    // journal stays where the kill left it.
    void killInTheMiddleOfAChange(const QString& file) {
        KillInTheMiddleOfAChange(file);
        const std::vector<Sidecar> beside = SidecarsOf(file);
        ASSERT_EQ(beside.size(), 1u);
        ASSERT_EQ(beside.front().kind, Sidecar::HotJournal);
    }
    // The program's own change of Salaries on A's line 5 to 2,222 with 3,000 deleted cost centers
    // added, cut short in another process as `at` says, its journal left beside the file.
    void cutOwnChange(const QString& file, CutAt at) {
        CutShort(file,
                 {"UPDATE A SET Salaries = 2222 WHERE LineNum = 5",
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                  "INSERT INTO DeletedCCs (LineNum, CCNum, CCName) SELECT 100 + i / 100.0, 100 + i / 100.0, "
                  "'Deleted ' || i FROM n"},
                 at);
        ASSERT_EQ(SidecarsOf(file).size(), 1u);
        ASSERT_EQ(SidecarsOf(file).front().kind, Sidecar::HotJournal);
    }
    // Salaries on A's line 5 written by the program, one change committed.
    static void setSalary(const QString& file, double salary) {
        db::Database::openReport(file)->exec("UPDATE A SET Salaries = ? WHERE LineNum = 5", {salary});
    }
    // A journal of another report: a copy of this one that has grown since (a thousand cost
    // centers deleted), then killed in the middle of a change.
    QByteArray anotherReportsJournal() {
        const QString other = scratch.filePath("Other.CRF");
        for (const char* suffix : {"", "-journal"}) QFile::remove(other + suffix);
        EXPECT_TRUE(QFile::copy(path, other));
        db::Database::openReport(other)->exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
            "INSERT INTO DeletedCCs (LineNum, CCNum, CCName) SELECT 50 + i / 100.0, 50 + i / 100.0, 'Gone ' || i FROM n");
        killInTheMiddleOfAChange(other);
        return fileBytes(other + "-journal");
    }
    // The file, and anything beside it, byte for byte; without the "-shm" index of a "-wal",
    // whose marks of readers every program reading the file through the "-wal" sets.
    std::map<QString, QByteArray> family(const QString& file, bool withShm = true) {
        std::map<QString, QByteArray> bytes;
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            if (QFileInfo::exists(file + suffix) && (withShm || QLatin1String(suffix) != QLatin1String("-shm")))
                bytes[QString::fromLatin1(suffix)] = fileBytes(file + suffix);
        return bytes;
    }
    // The import's refusal of the file, with the report `into` open.
    QString importRefusal(const QString& file) {
        const QString into = makeWholeReport(scratch.path(), "Into.CRF");
        EXPECT_EQ(OpenReportFile(into, "Brevane").kind, OpenResult::Opened);
        scope.user->boxes.clear();
        int offered = 0;
        EXPECT_FALSE(ChooseImportFile([&] { return offered++ == 0 ? file : QString(); }));
        EXPECT_FALSE(ws().ImportDatabase);
        ws().releaseReport();
        QFile::remove(into);
        return scope.user->boxes.empty() ? QString() : scope.user->boxes.back().prompt;
    }

    // Calculate Entire CRF run on the report in a child copy of the program, ended in its commit
    // once it has written half the pages the commit writes into the file: the report half written,
    // and its journal beside it the only record of the pages the commit wrote over.
    void halfWrittenByCalculate(const QString& file) {
        const QByteArray before = fileBytes(file);
        const QString folder = QFileInfo(file).absolutePath(), name = QFileInfo(file).fileName();
        const ChildRun whole = RunKillChild({"calculate", file}, {folder, 0, name, {"write"}});
        ASSERT_TRUE(whole.done) << whole.output.toStdString();
        const qsizetype writes = whole.steps.size();
        ASSERT_GE(writes, 4) << "the calculation wrote too few pages to be cut in half";
        QFile::remove(file);
        writeFileBytes(file, before);
        ASSERT_TRUE(RunKillChild({"calculate", file}, {folder, int(writes / 2), name, {"write"}}).killed);
        ASSERT_EQ(SidecarsOf(file).size(), 1u);
        ASSERT_EQ(SidecarsOf(file).front().kind, Sidecar::HotJournal);
    }

    QTemporaryDir scratch;
};

// The program as it starts, its main window in this test's own folders.
class StartingTheProgram : public ShellTest {
protected:
    ServicesScope scope;
};

// The header bytes that name the journal mode the file is kept in: 1 the rollback journal, 2 WAL.
QByteArray journalModeMarks(const QString& file) { return fileBytes(file).mid(18, 2); }

// While it lives, the system gives no file a second name: link fails with the error, as on a FAT
// or exFAT stick (EPERM). first, when given, runs at the first try.
class NoSecondNames {
public:
    explicit NoSecondNames(int error, std::function<void()> first = {}) {
        SecondNameCall = [this, error, first](const char*, const char*) {
            if (calls++ == 0 && first) first();
            errno = error;
            return -1;
        };
    }
    ~NoSecondNames() { SecondNameCall = ::link; }
    NoSecondNames(const NoSecondNames&) = delete;
    NoSecondNames& operator=(const NoSecondNames&) = delete;
    int calls = 0;
};

// The names of a folder's files, sorted as text.
QStringList sortedFilesIn(const QString& folder) {
    QStringList files = filesIn(folder);
    files.sort();
    return files;
}

// The number of names the file at the path has.
nlink_t namesOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_nlink : 0;
}

// Whether the engine's check of the whole file passes on a copy of these bytes alone.
bool wholeAlone(const QByteArray& bytes) {
    QTemporaryDir dir;
    const QString copy = dir.filePath("alone.db");
    writeFileBytes(copy, bytes);
    sqlite3* h = nullptr;
    sqlite3_open_v2(QFile::encodeName(copy).constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    bool whole = sqlite3_prepare_v2(h, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
                 sqlite3_step(st) == SQLITE_ROW &&
                 QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "ok";
    whole = whole && sqlite3_step(st) == SQLITE_DONE;
    sqlite3_finalize(st);
    sqlite3_close(h);
    return whole;
}

// The file as the engine leaves it once it has taken up the journal beside it, whatever it then
// makes of what the file holds.
QByteArray leftByTheEngine(const QByteArray& file, const QByteArray& journal) {
    QTemporaryDir dir;
    const QString path = dir.filePath("played.CRF");
    writeFileBytes(path, file);
    writeFileBytes(path + "-journal", journal);
    sqlite3* h = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(h, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    sqlite3_close(h);
    return fileBytes(path);
}

// When the change whose journal stands at the path began, as a sentence says it ("on 2026-03-04 at
// 14:05"): when the journal was made, where the file system keeps that, else when it was written.
QString begunAsTold(const QString& journal) {
    const QDateTime began =
        QFileInfo(journal).birthTime().isValid() ? QFileInfo(journal).birthTime() : QFileInfo(journal).lastModified();
    return "on " + began.toString("yyyy-MM-dd") + " at " + began.toString("HH:mm");
}

// Expects the sentence to be the one of a report the engine's check finds damaged, what it found
// (its own words, within the brackets) between the head and the tail given.
void expectDamagedBetween(const QString& sentence, const QString& head, const QString& tail) {
    EXPECT_TRUE(sentence.startsWith(head)) << sentence.toStdString();
    EXPECT_TRUE(sentence.endsWith(tail)) << sentence.toStdString();
    const QString found = sentence.mid(head.size(), sentence.size() - head.size() - tail.size());
    EXPECT_TRUE(found.size() > 2 && found.endsWith(").") && !found.contains("  ")) << found.toStdString();
}

// Garbles the journal's image of the report's first page past its header (bytes 101 to 107, the
// head of the schema's page, where the checksum does not look): the copy it is played back on
// cannot be read at all.
void garbleSchemaPageImage(const QString& journal) {
    QByteArray bytes = fileBytes(journal);
    const int sector = (uchar(bytes[20]) << 24) | (uchar(bytes[21]) << 16) | (uchar(bytes[22]) << 8) | uchar(bytes[23]);
    const int pageSize = (uchar(bytes[24]) << 24) | (uchar(bytes[25]) << 16) | (uchar(bytes[26]) << 8) | uchar(bytes[27]);
    bool garbled = false;
    for (qsizetype at = sector; at + pageSize + 8 <= bytes.size(); at += pageSize + 8) {
        const int page = (uchar(bytes[at]) << 24) | (uchar(bytes[at + 1]) << 16) | (uchar(bytes[at + 2]) << 8) |
                         uchar(bytes[at + 3]);
        if (page != 1) continue;
        for (int i = 101; i < 108; ++i) bytes[at + 4 + i] = char(0xEE);
        garbled = true;
    }
    ASSERT_TRUE(garbled) << "no image of the first page";
    writeFileBytes(journal, bytes);
}

}  // namespace

// The judgement's one table: what the facts read of a file and its family make it, for each use,
// and what is done with it. Nothing is read here: the facts are given.
TEST(JudgementTable, TheFactsMakeTheVerdictAndTheDeedForEachUse) {
    using Kind = db::RollbackJournal::Kind;
    using V = FileVerdict;
    const auto report = [] {
        FamilyFacts f;
        f.path = "/reports/Mercy.CRF";
        QByteArray head("SQLite format 3\0", 16);
        head.append(QByteArray(84, '\0'));
        head[16] = 0x10;  // pages of 4096 bytes
        head[18] = head[19] = 1;
        f.header = db::DatabaseHeader::of(head);
        return f;
    };
    // The facts as the reader states them: with the state they put the family in.
    const auto with = [&](const std::function<void(FamilyFacts&)>& change) {
        FamilyFacts f = report();
        change(f);
        f.state = FamilyStateOf(f);
        return f;
    };
    const auto journal = [](FamilyFacts& f, Kind kind, bool own) {
        f.journal = f.path + "-journal";
        f.journalTakenUp = kind != Kind::Ignored;
        f.journalKind = kind;
        f.journalOwner.own = own;
        if (!own) f.journalOwner.why = "its image of the report's mark is not the mark the report holds";
    };
    const auto wal = [](FamilyFacts& f) { f.wal = f.path + "-wal"; };
    const auto walMarked = [](FamilyFacts& f) { f.header->writeVersion = f.header->readVersion = 2; };
    struct Judged {
        V verdict;
        Deed deed;
    };
    const struct {
        const char* what;
        FamilyFacts facts;
        Judged open, import, replace;
    } cases[] = {
        {"nothing beside it", report(), {V::Sound, Deed::Check}, {V::Sound, Deed::Check}, {V::Sound, Deed::Nothing}},
        {"as Close left it", with([](FamilyFacts& f) { f.asClosed = true; }), {V::AsClosed, Deed::ReadAsClosed},
         {V::Sound, Deed::Check}, {V::Sound, Deed::Nothing}},
        {"a folder under the journal's name",
         with([](FamilyFacts& f) {
             // Nothing is read past it, the file's header included.
             f.header.reset();
             f.notAFile = f.path + "-journal";
             f.notAFileKind = "a folder";
         }),
         {V::NotAFileBeside, Deed::Refuse}, {V::NotAFileBeside, Deed::Refuse}, {V::NotAFileBeside, Deed::Refuse}},
        {"no database", with([](FamilyFacts& f) { f.header.reset(); }), {V::NotAReport, Deed::Refuse},
         {V::NotAReport, Deed::Refuse}, {V::Sound, Deed::Nothing}},
        {"no database, a journal beside it",
         with([&](FamilyFacts& f) {
             f.header.reset();
             journal(f, Kind::Playable, false);
         }),
         {V::ForeignJournal, Deed::Refuse}, {V::ForeignJournal, Deed::Refuse}, {V::ForeignJournal, Deed::Refuse}},
        {"a -wal beside a file kept in the rollback journal", with(wal), {V::ForeignWal, Deed::Refuse},
         {V::ForeignWal, Deed::Refuse}, {V::ForeignWal, Deed::Refuse}},
        {"a journal and a -wal",
         with([&](FamilyFacts& f) {
             walMarked(f);
             wal(f);
             journal(f, Kind::Playable, true);
         }),
         {V::ForeignJournal, Deed::Refuse}, {V::ForeignJournal, Deed::Refuse}, {V::ForeignJournal, Deed::Refuse}},
        {"a journal that cannot be read",
         with([&](FamilyFacts& f) {
             // Taken up, and nothing of it told but that.
             journal(f, Kind::Ignored, false);
             f.journalOwner.why.clear();
             f.journalTakenUp = true;
             f.journalUnread = true;
         }),
         {V::ForeignJournal, Deed::Refuse}, {V::ForeignJournal, Deed::Refuse}, {V::ForeignJournal, Deed::Refuse}},
        {"a journal the engine takes up and plays nothing of",
         with([&](FamilyFacts& f) { journal(f, Kind::Unplayable, false); }), {V::UnplayedJournal, Deed::Check},
         {V::UnplayedJournal, Deed::Refuse}, {V::UnplayedJournal, Deed::Nothing}},
        {"a journal the engine takes no notice of, the file as Close left it",
         with([&](FamilyFacts& f) {
             journal(f, Kind::Ignored, false);
             f.asClosed = true;
         }),
         {V::UnplayedJournal, Deed::Check}, {V::Sound, Deed::Check}, {V::UnplayedJournal, Deed::Nothing}},
        {"a journal not shown to be the file's", with([&](FamilyFacts& f) { journal(f, Kind::Playable, false); }),
         {V::ForeignJournal, Deed::Refuse}, {V::ForeignJournal, Deed::Refuse}, {V::ForeignJournal, Deed::Refuse}},
        {"the file's own journal", with([&](FamilyFacts& f) { journal(f, Kind::Playable, true); }),
         {V::OwnJournal, Deed::PutTogether}, {V::OwnJournal, Deed::Refuse}, {V::OwnJournal, Deed::PutTogether}},
        {"the file's own journal in a read-only folder",
         with([&](FamilyFacts& f) {
             journal(f, Kind::Playable, true);
             f.readOnlyFolder = true;
         }),
         {V::NeedsWriteAccess, Deed::Refuse}, {V::OwnJournal, Deed::Refuse}, {V::OwnJournal, Deed::PutTogether}},
        {"marked for WAL journal mode, no -wal", with(walMarked), {V::InWalMode, Deed::PutTogether},
         {V::InWalMode, Deed::Refuse}, {V::Sound, Deed::Nothing}},
        {"marked for WAL journal mode, an empty journal beside it",
         with([&](FamilyFacts& f) {
             walMarked(f);
             journal(f, Kind::Ignored, false);
         }),
         {V::InWalMode, Deed::PutTogether}, {V::InWalMode, Deed::Refuse}, {V::Sound, Deed::Nothing}},
        {"in WAL journal mode with a -wal of changes",
         with([&](FamilyFacts& f) {
             walMarked(f);
             wal(f);
         }),
         {V::UnprovenWal, Deed::Refuse}, {V::UnprovenWal, Deed::Refuse}, {V::InWalMode, Deed::PutTogether}},
        {"in WAL journal mode with a -wal of changes, in a read-only folder",
         with([&](FamilyFacts& f) {
             walMarked(f);
             wal(f);
             f.readOnlyFolder = true;
         }),
         {V::UnprovenWal, Deed::Refuse}, {V::UnprovenWal, Deed::Refuse}, {V::InWalMode, Deed::PutTogether}},
        {"kept open in WAL journal mode by another program",
         with([&](FamilyFacts& f) {
             walMarked(f);
             f.shm = f.path + "-shm";
             f.walKeptOpen = true;
         }),
         {V::WalKeptOpen, Deed::Refuse}, {V::WalKeptOpen, Deed::Refuse}, {V::WalKeptOpen, Deed::Refuse}},
        {"its -shm left by a program that has let it go",
         with([&](FamilyFacts& f) {
             walMarked(f);
             f.shm = f.path + "-shm";
         }),
         {V::InWalMode, Deed::PutTogether}, {V::InWalMode, Deed::Refuse}, {V::Sound, Deed::Nothing}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Facts as a reader states them: the judgement takes no other.
        EXPECT_EQ(FactsFault(c.facts), QString());
        for (const auto& [use, expected] : {std::pair{JudgedFor::Open, c.open}, std::pair{JudgedFor::Import, c.import},
                                            std::pair{JudgedFor::Replace, c.replace}}) {
            SCOPED_TRACE(int(use));
            const Ruling r = JudgeFacts(c.facts, use);
            EXPECT_EQ(r.verdict, expected.verdict);
            EXPECT_EQ(r.deed, expected.deed);
            EXPECT_EQ(DeedOf(r.verdict, use), r.deed);
        }
    }
}

namespace {

// What stands at and beside a report's name, each fact on its own, as the judgement's cases are
// written and varied: from these the facts are made as the reader states them, whatever the rest.
struct Family {
    enum class Header { None, Rollback, Wal };
    // The journal beside the file: none; one the engine takes no notice of (empty); one it takes up
    // and plays nothing of, its header never finished or torn, or of a finished change of several
    // files (its super-journal gone); one it plays back, the file's own change, maybe another
    // program's, of several files whose super-journal stands, or plainly not the file's; one that
    // cannot be read.
    enum class Journal { None, Empty, Torn, Spent, Own, Others, SeveralFiles, NotItsOwn, Unread };
    Header header = Header::Rollback;
    Journal journal = Journal::None;
    bool journalInUse = false;  // a program holds the file's reserved lock: its change under way
    bool wal = false;           // a "-wal" of changes
    bool shm = false;
    bool shmKeptOpen = false;   // another program has the "-shm" open
    bool notAFile = false;      // a folder under the journal's name
    bool readOnlyFolder = false;
    bool asClosed = false;
    bool operator==(const Family&) const = default;
};

// The facts the reader states of such a family: nothing past a name that holds no file, nothing
// of a journal read while a program makes its change with it, an index held open only where one
// stands, and the state (written by the case, not worked out here).
FamilyFacts factsOf(const Family& m, FamilyState state) {
    using J = Family::Journal;
    using Kind = db::RollbackJournal::Kind;
    FamilyFacts f;
    f.path = "/reports/Mercy.CRF";
    f.state = state;
    f.readOnlyFolder = m.readOnlyFolder;
    if (m.notAFile) {
        f.notAFile = f.path + "-journal";
        f.notAFileKind = "a folder";
        return f;
    }
    if (m.header != Family::Header::None) {
        QByteArray head("SQLite format 3\0", 16);
        head.append(QByteArray(84, '\0'));
        head[16] = 0x10;  // pages of 4096 bytes
        head[18] = head[19] = m.header == Family::Header::Wal ? 2 : 1;
        f.header = db::DatabaseHeader::of(head);
        f.asClosed = m.asClosed;
    }
    if (m.journal != J::None) {
        f.journal = f.path + "-journal";
        f.journalTakenUp = m.journal != J::Empty;
        f.journalInUse = m.journalInUse;
        if (!m.journalInUse && f.journalTakenUp) {
            f.journalUnread = m.journal == J::Unread;
            if (m.journal == J::Torn || m.journal == J::Spent) f.journalKind = Kind::Unplayable;
            if (m.journal == J::Own || m.journal == J::Others || m.journal == J::SeveralFiles ||
                m.journal == J::NotItsOwn)
                f.journalKind = Kind::Playable;
            if (m.journal == J::Spent || m.journal == J::SeveralFiles) {
                f.journalSuper = "/reports/Mercy.CRF-mj0A1B2C3D";
                f.journalSuperStands = m.journal == J::SeveralFiles;
            }
            f.journalOwner.own = m.journal == J::Own;
            if (m.journal != J::Own) f.journalOwner.why = "its image of the report's mark is not the mark it holds";
            f.journalMayBeHot.own = m.journal == J::Others;
            if (m.journal == J::NotItsOwn) f.journalMayBeHot.why = "its pages are of another size";
        }
    }
    if (m.wal) f.wal = f.path + "-wal";
    if (m.shm) {
        f.shm = f.path + "-shm";
        f.walKeptOpen = m.shmKeptOpen;
    }
    return f;
}

// The families that matter, the state each puts the file's family in and the verdict each must
// get for each use, written from the rules as they must be. takenBack: at Open, once the preparer
// has had another program's change taken back (as at Open where none is written).
struct RuleCase {
    const char* what;
    Family family;
    FamilyState state;
    FileVerdict open, import, replace;
    std::optional<FileVerdict> takenBack = std::nullopt;
};
std::vector<RuleCase> ruleCases() {
    using J = Family::Journal;
    using H = Family::Header;
    using S = FamilyState;
    using V = FileVerdict;
    const auto wal = [](Family m) {
        m.header = H::Wal;
        return m;
    };
    const auto readOnly = [](Family m) {
        m.readOnlyFolder = true;
        return m;
    };
    const auto journal = [](J j, Family m = {}) {
        m.journal = j;
        return m;
    };
    const Family walOfChanges = wal({.wal = true});
    return {
        {"nothing beside it", {}, S::Alone, V::Sound, V::Sound, V::Sound},
        {"as Close left it", {.asClosed = true}, S::Alone, V::AsClosed, V::Sound, V::Sound},
        {"nothing beside it, in a read-only folder", readOnly({}), S::Alone, V::Sound, V::Sound, V::Sound},
        {"its own journal", journal(J::Own), S::JournalPlayable, V::OwnJournal, V::OwnJournal, V::OwnJournal},
        {"its own journal, in a read-only folder", readOnly(journal(J::Own)), S::JournalPlayable,
         V::NeedsWriteAccess, V::OwnJournal, V::OwnJournal},
        {"a journal whose header never finished", journal(J::Torn), S::JournalUnplayable, V::UnplayedJournal,
         V::UnplayedJournal, V::UnplayedJournal},
        {"a journal whose header never finished, in a read-only folder", readOnly(journal(J::Torn)),
         S::JournalUnplayable, V::NeedsWriteAccess, V::UnplayedJournal, V::UnplayedJournal},
        {"an empty journal, in a read-only folder", readOnly(journal(J::Empty)), S::JournalIgnored, V::UnplayedJournal,
         V::Sound, V::UnplayedJournal},
        {"an empty journal", journal(J::Empty), S::JournalIgnored, V::UnplayedJournal, V::Sound, V::UnplayedJournal},
        {"an empty journal, the file as Close left it", journal(J::Empty, {.asClosed = true}), S::JournalIgnored,
         V::UnplayedJournal, V::Sound, V::UnplayedJournal},
        {"the journal of a finished change of several files", journal(J::Spent), S::JournalSpent, V::SpentJournal,
         V::SpentJournal, V::SpentJournal},
        {"the journal of a finished change of several files, in a read-only folder", readOnly(journal(J::Spent)),
         S::JournalSpent, V::NeedsWriteAccess, V::SpentJournal, V::SpentJournal},
        {"another program's journal", journal(J::Others), S::JournalPlayable, V::OthersJournal, V::OthersJournal,
         V::OthersJournal, V::OthersChangeTakenBack},
        {"another program's journal, in a read-only folder", readOnly(journal(J::Others)), S::JournalPlayable,
         V::NeedsWriteAccess, V::OthersJournal, V::OthersJournal, V::NeedsWriteAccess},
        {"the journal of a change of several files under way", journal(J::SeveralFiles), S::JournalPlayable,
         V::SeveralFilesJournal, V::SeveralFilesJournal, V::SeveralFilesJournal},
        {"a journal plainly not its own", journal(J::NotItsOwn), S::JournalPlayable, V::ForeignJournal,
         V::ForeignJournal, V::ForeignJournal},
        {"a journal that cannot be read", journal(J::Unread), S::JournalUnread, V::ForeignJournal, V::ForeignJournal,
         V::ForeignJournal},
        {"another program's change under way", journal(J::Empty, {.journalInUse = true}), S::ChangeUnderWay, V::Held,
         V::Held, V::Held},
        {"a folder under the journal's name", {.notAFile = true}, S::NotAFileBeside, V::NotAFileBeside,
         V::NotAFileBeside, V::NotAFileBeside},
        {"no database", {.header = H::None}, S::NoDatabase, V::NotAReport, V::NotAReport, V::Sound},
        {"no database, a journal beside it", journal(J::Own, {.header = H::None}), S::NoDatabase, V::ForeignJournal,
         V::ForeignJournal, V::ForeignJournal},
        {"no database, a -wal beside it", {.header = H::None, .wal = true}, S::NoDatabase, V::ForeignWal,
         V::ForeignWal, V::ForeignWal},
        {"a -wal beside a file kept with the rollback journal", {.wal = true}, S::WalBesideRollbackFile,
         V::ForeignWal, V::ForeignWal, V::ForeignWal},
        {"in WAL journal mode", wal({}), S::WalMarked, V::InWalMode, V::InWalMode, V::Sound},
        {"in WAL journal mode, in a read-only folder", readOnly(wal({})), S::WalMarked, V::NeedsWriteAccess,
         V::InWalMode, V::Sound},
        {"in WAL journal mode, an empty journal beside it", wal(journal(J::Empty)), S::WalMarked, V::InWalMode,
         V::InWalMode, V::Sound},
        {"in WAL journal mode, an empty journal beside it, in a read-only folder", readOnly(wal(journal(J::Empty))),
         S::WalMarked, V::NeedsWriteAccess, V::InWalMode, V::Sound},
        {"in WAL journal mode, a torn journal beside it", wal(journal(J::Torn)), S::WalMarked, V::InWalMode,
         V::InWalMode, V::Sound},
        {"in WAL journal mode, a finished change's journal beside it", wal(journal(J::Spent)), S::WalMarked,
         V::InWalMode, V::InWalMode, V::Sound},
        {"in WAL journal mode, its -shm left by a program that let it go", wal({.shm = true}), S::WalMarked,
         V::InWalMode, V::InWalMode, V::Sound},
        {"in WAL journal mode, its own journal beside it", wal(journal(J::Own)), S::JournalPlayable, V::OwnJournal,
         V::OwnJournal, V::OwnJournal},
        {"in WAL journal mode, a -wal of changes", walOfChanges, S::WalOfChanges, V::UnprovenWal, V::UnprovenWal,
         V::InWalMode},
        {"in WAL journal mode, a -wal of changes, in a read-only folder", readOnly(walOfChanges), S::WalOfChanges,
         V::UnprovenWal, V::UnprovenWal, V::InWalMode},
        {"in WAL journal mode, a -wal of changes and an empty journal", journal(J::Empty, walOfChanges),
         S::WalOfChanges, V::UnprovenWal, V::UnprovenWal, V::InWalMode},
        {"in WAL journal mode, a -wal of changes and a journal the engine takes up", journal(J::Own, walOfChanges),
         S::JournalAndWal, V::ForeignJournal, V::ForeignJournal, V::ForeignJournal},
        {"kept open in WAL journal mode by another program", wal({.shm = true, .shmKeptOpen = true}),
         S::WalKeptOpen, V::WalKeptOpen, V::WalKeptOpen, V::WalKeptOpen},
        {"kept open in WAL journal mode, an empty journal beside it",
         wal(journal(J::Empty, {.shm = true, .shmKeptOpen = true})), S::WalKeptOpen, V::WalKeptOpen,
         V::WalKeptOpen, V::WalKeptOpen},
    };
}

// The verdicts the judgement gives the facts at Open (without and with the preparer's word), for
// the import and for a file to be replaced.
std::vector<FileVerdict> verdictsOf(const FamilyFacts& f) {
    return {JudgeFacts(f, JudgedFor::Open).verdict, JudgeFacts(f, JudgedFor::Open, true).verdict,
            JudgeFacts(f, JudgedFor::Import).verdict, JudgeFacts(f, JudgedFor::Replace).verdict};
}

}  // namespace

// Each family that matters states the state written for it (the facts' own check holds it against
// what they show) and gets the verdict the rules must give it for each use: a report in WAL
// journal mode goes the road of every such report whatever journal the engine plays nothing of
// stands beside it, and the engine plays a journal back before it reads the file in that mode.
TEST(JudgementTable, EachFamilyGetsTheVerdictTheRulesMustGiveIt) {
    for (const RuleCase& c : ruleCases()) {
        SCOPED_TRACE(c.what);
        const FamilyFacts f = factsOf(c.family, c.state);
        EXPECT_EQ(FactsFault(f), QString());
        EXPECT_EQ(verdictsOf(f), (std::vector<FileVerdict>{c.open, c.takenBack.value_or(c.open), c.import, c.replace}));
    }
    // Facts that state another state than theirs do not hold together.
    EXPECT_FALSE(FactsFault(factsOf({.journal = Family::Journal::Empty}, FamilyState::Alone)).isEmpty());
    EXPECT_FALSE(FactsFault(factsOf({.header = Family::Header::Wal, .journal = Family::Journal::Empty},
                                    FamilyState::JournalIgnored))
                     .isEmpty());
}

// Whatever one fact of a family that matters is changed to, the facts state one state of the
// family, and exactly one rule holds for them, for every use, the preparer's word or not: no rule
// leans on the order of the rules. Where the change makes another family of the table, the verdict
// is that family's; and whatever it makes, what the rules must keep holds: Open reads no file in
// place that the engine would read in WAL journal mode, through a "-wal" or with a journal it
// plays; the import only reads; a read-only folder takes no copy; and only another program's
// change that may be the file's is taken back, at Open alone, at the preparer's word.
TEST(JudgementTable, AnyFactsMeetExactlyOneRule) {
    using J = Family::Journal;
    using H = Family::Header;
    const std::vector<RuleCase> cases = ruleCases();
    // Each fact changed alone.
    const auto variants = [](const Family& m) {
        std::vector<Family> out;
        const auto add = [&](auto change) {
            Family v = m;
            change(v);
            if (!(v == m)) out.push_back(v);
        };
        for (const H h : {H::None, H::Rollback, H::Wal}) add([h](Family& v) { v.header = h; });
        for (int j = 0; j <= int(J::Unread); ++j) add([j](Family& v) { v.journal = J(j); });
        add([](Family& v) { v.journalInUse = !v.journalInUse; });
        add([](Family& v) { v.wal = !v.wal; });
        add([](Family& v) { v.shm = !v.shm; });
        add([](Family& v) { v.shmKeptOpen = !v.shmKeptOpen; });
        add([](Family& v) { v.notAFile = !v.notAFile; });
        add([](Family& v) { v.readOnlyFolder = !v.readOnlyFolder; });
        add([](Family& v) { v.asClosed = !v.asClosed; });
        return out;
    };
    int matched = 0;
    for (const RuleCase& c : cases)
        for (const Family& m : variants(c.family)) {
            // The one state the facts put the family in: the only one they hold together with.
            std::optional<FamilyState> state;
            int holding = 0;
            for (int s = 0; s <= int(FamilyState::Alone); ++s)
                if (FactsFault(factsOf(m, FamilyState(s))).isEmpty()) {
                    state = FamilyState(s);
                    ++holding;
                }
            ASSERT_EQ(holding, 1) << c.what << ", one fact changed";
            const FamilyFacts f = factsOf(m, *state);
            SCOPED_TRACE(std::string(c.what) + ", one fact changed: state " + std::to_string(int(*state)));
            for (const JudgedFor use : {JudgedFor::Open, JudgedFor::Import, JudgedFor::Replace})
                for (const bool takeBack : {false, true}) {
                    ASSERT_EQ(RulesHolding(f, use, takeBack), 1) << "use " << int(use) << ", taken back " << takeBack;
                    const Ruling r = JudgeFacts(f, use, takeBack);
                    const Ruling unasked = JudgeFacts(f, use, false);
                    if (use == JudgedFor::Open) {
                        const bool playsOrReadsThrough =
                            (f.header && f.header->marksWal()) || !f.wal.isEmpty() ||
                            (!f.journal.isEmpty() && f.journalTakenUp &&
                             (f.journalUnread || f.journalKind == db::RollbackJournal::Kind::Playable));
                        if (playsOrReadsThrough) {
                            EXPECT_NE(r.deed, Deed::Check);
                            EXPECT_NE(r.deed, Deed::ReadAsClosed);
                        }
                        if (f.readOnlyFolder) {
                            EXPECT_NE(r.deed, Deed::PutTogether);
                        }
                    }
                    if (use == JudgedFor::Import) {
                        EXPECT_TRUE(r.deed == Deed::Check || r.deed == Deed::Refuse) << int(r.deed);
                    }
                    if (r.verdict != unasked.verdict) {
                        EXPECT_TRUE(use == JudgedFor::Open && takeBack);
                        EXPECT_EQ(unasked.verdict, FileVerdict::OthersJournal);
                        EXPECT_EQ(r.verdict, FileVerdict::OthersChangeTakenBack);
                    }
                    EXPECT_NE(unasked.verdict, FileVerdict::OthersChangeTakenBack);
                }
            for (const RuleCase& other : cases)
                if (other.family == m) {
                    ++matched;
                    EXPECT_EQ(verdictsOf(f), (std::vector<FileVerdict>{other.open, other.takenBack.value_or(other.open),
                                                                       other.import, other.replace}))
                        << "as " << other.what;
                }
        }
    EXPECT_GT(matched, 0);
}

// Where the build keeps the program's own assertions (the sanitizer build), facts that state
// another state than theirs end the program as the judgement meets them, so that every judgement
// the suite makes there is one of facts that hold together, by exactly one rule.
TEST(JudgementTableDeathTest, FactsThatDoNotHoldTogetherEndTheProgramWhereAssertionsAreKept) {
#if defined(QT_NO_DEBUG) && !defined(QT_FORCE_ASSERTS) && defined(__SANITIZE_ADDRESS__)
    FAIL() << "the sanitizer build leaves the program's assertions out";
#elif defined(QT_NO_DEBUG) && !defined(QT_FORCE_ASSERTS)
    GTEST_SKIP() << "this build leaves the program's assertions out, as the program shipped does";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const FamilyFacts misstated = factsOf({.header = Family::Header::Wal, .journal = Family::Journal::Empty},
                                          FamilyState::JournalIgnored);
    EXPECT_DEATH(JudgeFacts(misstated, JudgedFor::Open), "JudgeFacts.*the state stated is not the one the facts show");
#endif
}

// A judgement refuses a file for every use its table says it does (the import reads no file
// with its own journal or "-wal" beside it, even though Open puts them in), and a judgement never
// made refuses it for every use.
TEST(JudgementTable, ARefusalHoldsForEveryUseAndNothingIsSoundUnjudged) {
    for (const JudgedFor use : {JudgedFor::Open, JudgedFor::Import, JudgedFor::Replace}) {
        FileJudgement unjudged;
        unjudged.use = use;
        EXPECT_TRUE(unjudged.refused());
        EXPECT_NE(unjudged.verdict, FileVerdict::Sound);
    }
    for (const FileVerdict v : {FileVerdict::OwnJournal, FileVerdict::InWalMode}) {
        FileJudgement j;
        j.verdict = v;
        j.use = JudgedFor::Import;
        EXPECT_TRUE(j.refused());
        j.use = JudgedFor::Open;
        EXPECT_FALSE(j.refused());
    }
    EXPECT_EQ(RefusalOf(FileVerdict::WalKeptOpen), Refusal::InUse);
    EXPECT_EQ(RefusalOf(FileVerdict::NeedsWriteAccess), Refusal::ReadOnly);
    EXPECT_EQ(RefusalOf(FileVerdict::Damaged), Refusal::NoReport);
}

// A report made by an earlier version of the program has no mark. Open gives it one before
// anything writes it: a copy of its bytes with the mark takes its name, so that no journal of the
// report is ever one that cannot be shown to be its own. It holds what it held, and nothing is
// left beside it.
TEST_F(Judgement, AReportMadeBeforeReportsHadAMarkGetsOneAtOpen) {
    runRawSql(path, "DROP TABLE ReportMark; VACUUM");
    const auto before = tableFingerprints(path);
    const OpenResult r = OpenReportFile(path, "Brevane");
    ASSERT_EQ(r.kind, OpenResult::Opened) << r.message.toStdString();
    EXPECT_TRUE(ws().db().hasWholeMark());
    ws().releaseReport();
    EXPECT_EQ(tableFingerprints(path), before);
    EXPECT_EQ(filesIn(dir.path()), QStringList{"Mercy.CRF"});
}

// A report damaged on the disk (a bad sector, a copy gone wrong in its middle, a worn drive) is
// refused at Open, saying what is wrong and what to do, and is left byte for byte; chosen as the
// file to import from, it is refused as well. The engine's quicker check passes a damaged index,
// which the whole check finds.
TEST_F(Judgement, ADamagedReportIsRefusedAtOpenAndByTheImportAndLeftByteForByte) {
    for (const Damage damage : EveryDamage()) {
        SCOPED_TRACE(DamageName(damage));
        const QString folder = dir.filePath(QString::number(static_cast<int>(damage)));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = makeWholeReport(folder);
        DamageFile(file, damage);
        if (damage == Damage::IndexPage) {
            sqlite3* h = nullptr;
            sqlite3_open_v2(QFile::encodeName(file).constData(), &h, SQLITE_OPEN_READONLY, nullptr);
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(h, "PRAGMA quick_check", -1, &st, nullptr);
            ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
            EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
            sqlite3_finalize(st);
            sqlite3_close(h);
        }
        const QByteArray before = fileBytes(file);
        const OpenResult r = OpenReportFile(file, "Brevane");
        EXPECT_EQ(r.kind, OpenResult::NotAReport);
        EXPECT_EQ(r.title, kInvalidTitle);
        EXPECT_TRUE(r.message.startsWith("The cost report file " + file + " is damaged (")) << r.message.toStdString();
        EXPECT_TRUE(r.message.endsWith(").  It is not opened; it is left as it is.  Open a backup of the report, or a "
                                       "copy of it kept elsewhere."))
            << r.message.toStdString();
        EXPECT_FALSE(ws().isOpen());
        EXPECT_EQ(fileBytes(file), before);
        EXPECT_EQ(filesIn(folder), QStringList{"Mercy.CRF"});

        const QString refused = importRefusal(file);
        EXPECT_TRUE(refused.contains(file + " is damaged (")) << refused.toStdString();
        EXPECT_TRUE(refused.contains("Nothing is imported from it; it is left as it is.")) << refused.toStdString();
        EXPECT_EQ(fileBytes(file), before);
    }
}

// Damage under the marks Close keeps (a worn disk changes a page of a report Close left, and no
// mark of the file tells): Open reads nothing again, and the first read of that page says that the
// report is damaged and what to do, not the engine's bare words.
TEST_F(Judgement, DamageFoundAtALaterReadIsToldAsDamage) {
    ASSERT_EQ(OpenReportFile(path, "Brevane").kind, OpenResult::Opened);
    ASSERT_TRUE(CloseReportFile().compacted);
    DamageFile(path, Damage::TablePageBytes);
    {
        // The disk's own doing: Close's marks of the file still hold.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        RecordClosedReport(path, f.handle(), MarksOfOpenFile(f.handle()));
    }
    ASSERT_TRUE(IsReportAsClosed(path));
    ASSERT_EQ(OpenReportFile(path, "Brevane").kind, OpenResult::Opened);
    try {
        ws().db().query("SELECT * FROM A ORDER BY LineNum");
        ADD_FAILURE() << "the damaged page was read";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.message(), "The cost report file " + path + " is damaged (database disk image is malformed).  "
                               "Open a backup of the report, or a copy of it kept elsewhere.");
    }
}

// The program's own change cut short (killed, or the computer went down, its pages half written
// into the file or not yet) leaves its journal beside the report. The journal is shown to be the
// report's own change by the report's mark, played back on a copy, and the copy, checked, takes
// the report's name: the report opens as it was before the change, with nothing beside it, and
// Open says that a change begun then was not finished, and was taken back where it had written
// into the file (a change cut short before that left nothing to take back).
TEST_F(Judgement, TheReportsOwnJournalIsPlayedBackOnACheckedCopyThatTakesItsName) {
    const QByteArray original = fileBytes(path);
    const double before = salaryInFileAlone(path);
    const int deleted =
        db::Database::openReport(path, db::Database::Mode::ReadOnly)->scalar("SELECT count(*) FROM DeletedCCs").toInt();
    for (const CutAt at : {CutAt::BeforeTheFileIsWritten, CutAt::AfterItsFirstPage, CutAt::InTheMiddle}) {
        SCOPED_TRACE(CutAtName(at));
        QFile::remove(path);
        writeFileBytes(path, original);
        cutOwnChange(path, at);
        const QString journal = path + "-journal";
        const QDateTime began = QFileInfo(journal).birthTime().isValid() ? QFileInfo(journal).birthTime()
                                                                           : QFileInfo(journal).lastModified();
        const OpenResult r = NoticeShown(OpenReportFile(path, "Brevane"));
        ASSERT_EQ(r.kind, OpenResult::Opened) << r.message.toStdString();
        const QString unfinished = "A change of the cost report file " + path + " begun on " +
                                   began.toString("yyyy-MM-dd") + " at " + began.toString("HH:mm") +
                                   " was not finished: the program writing it was stopped (ended, or the computer "
                                   "went down) before it could.  ";
        if (at == CutAt::BeforeTheFileIsWritten) {
            EXPECT_EQ(r.noticeTitle, "Unfinished Change Left Nothing to Take Back");
            EXPECT_EQ(r.notice, unfinished + "The report is as it was last saved, without that change: its journal " +
                                    journal + " held nothing that the report does not hold already, so it put "
                                    "nothing back, and is gone.");
        } else {
            EXPECT_EQ(r.noticeTitle, "Unfinished Change Taken Back");
            EXPECT_EQ(r.notice, unfinished + "Its journal " + journal + " put the report back as it was last saved, "
                                    "and is gone; what that change wrote is not in the report.");
        }
        EXPECT_EQ(filesIn(dir.path()), QStringList{"Mercy.CRF"});
        EXPECT_EQ(ws().db().scalar("SELECT Salaries FROM A WHERE LineNum = 5").toDouble(), before);
        EXPECT_EQ(ws().db().scalar("SELECT count(*) FROM DeletedCCs").toInt(), deleted);
        ws().db().exec("UPDATE A SET Salaries = 77 WHERE LineNum = 5");
        EXPECT_EQ(salaryInFileAlone(path), 77);
        EXPECT_TRUE(CloseReportFile().compacted);
        EXPECT_EQ(filesIn(dir.path()), QStringList{"Mercy.CRF"});
    }
}

// A journal of the program's own change that is not shown to be a change of the report is never
// played back into it unasked, however near it comes to being one: the journal of a copy of the same
// age changed since, of an earlier state of the report beside the report changed and saved since,
// a later state's journal beside Monday's backup restored over the report, and the journal of a
// copy of this very state beside the report after another program's one change of it. The first
// three are plainly of another state (their images of the first page are): Open refuses the report,
// saying what stands beside it and, since the report is whole without it, to move it away; the
// import says the same; the report and the journal stay byte for byte, and once the journal is moved
// away, the report opens as it is. The last may be the report's own hot journal for all its pages
// show: Open asks, and told no, refuses the report as it is; told yes, it plays the journal on a copy,
// keeps the report as found with the journal, and says that it is the one to open where the journal
// came from elsewhere, which, its journal moved away, opens as the report stood.
TEST_F(Judgement, AJournalOfAnotherStateOrOfACopyIsNeverPlayedIntoTheReportUnasked) {
    static constexpr const char* kAnotherState = "its image of the first page is of another file, or of this one in "
                                                 "another state";
    const QString journal = path + "-journal";
    const QByteArray original = fileBytes(path);
    const Change change = {"UPDATE A SET Salaries = 5555 WHERE LineNum = 5"};
    const struct {
        const char* what;
        // Leaves another file's journal, or another state's, beside the report.
        std::function<void(const QString& other)> make;
        double salary;  // the report's, with nothing beside it
        bool asked = false;
    } cases[] = {
        {"a copy of the same age, changed since, with a change cut short",
         [&](const QString& other) {
             QFile::copy(path, other);
             setSalary(path, 1111);
             setSalary(other, 9999);
             CutShort(other, change, CutAt::BeforeTheFileIsWritten);
             QFile::rename(other + "-journal", journal);
         },
         1111},
        {"a change cut short on an older copy, beside the report changed and saved since",
         [&](const QString& other) {
             QFile::copy(path, other);
             ASSERT_EQ(OpenReportFile(path, "Brevane").kind, OpenResult::Opened);
             ws().db().exec("UPDATE A SET Salaries = 7777 WHERE LineNum = 5");
             ASSERT_TRUE(CloseReportFile().compacted);
             CutShort(other, change, CutAt::AfterItsFirstPage);
             QFile::rename(other + "-journal", journal);
         },
         7777},
        {"Monday's backup restored over the report whose Wednesday change was cut short",
         [&](const QString& monday) {
             setSalary(path, 1000);
             QFile::copy(path, monday);
             setSalary(path, 2222);
             CutShort(path, change, CutAt::AfterItsFirstPage);
             QFile::remove(path);
             QFile::copy(monday, path);
         },
         1000},
        {"a copy of the same state with a change cut short, beside the report another program changed once",
         [&](const QString& other) {
             QFile::copy(path, other);
             OtherProgram(path).ok("UPDATE A SET Salaries = 1111 WHERE LineNum = 5");
             CutShort(other, change, CutAt::AfterItsFirstPage);
             QFile::rename(other + "-journal", journal);
         },
         1111, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& f : filesIn(dir.path())) QFile::remove(dir.filePath(f));
        writeFileBytes(path, original);
        const QString other = scratch.filePath("Other.CRF");
        QFile::remove(other);
        c.make(other);
        ASSERT_TRUE(QFile::exists(journal));
        const auto before = family(path);
        scope.user->boxes.clear();
        scope.user->answers = {mb::No};
        const OpenResult r = OpenReportFile(path, "Brevane");
        const auto asked = scope.user->boxes;
        EXPECT_EQ(r.kind, OpenResult::NotAReport);
        EXPECT_FALSE(ws().isOpen());
        EXPECT_EQ(family(path), before);
        const QString refused = importRefusal(path);
        EXPECT_TRUE(refused.contains("Nothing is imported from it; it and " + journal + " are left as they are."))
            << refused.toStdString();
        EXPECT_EQ(family(path), before);
        if (!c.asked) {
            EXPECT_TRUE(asked.empty());
            EXPECT_EQ(r.title, kInvalidTitle);
            EXPECT_EQ(r.message, journal + " stands beside the cost report file " + path + ", but nothing shows it to "
                                 "be the journal of a change of " + path + ": " + kAnotherState + ".  The database "
                                 "engine would play it back into " + path + " and write over the report pages of "
                                 "another file, or of " + path + " as it stood at another time.  It is not opened; it "
                                 "and " + journal + " are left as they are.  " + path + " is whole without it.  A "
                                 "report restored from a backup, or copied from elsewhere, needs no journal of a later "
                                 "change: move " + journal + " out of the folder (it may belong to a file kept "
                                 "elsewhere), then try again.");
            EXPECT_TRUE(refused.contains(", but nothing shows it to be the journal of a change of " + path))
                << refused.toStdString();
            ASSERT_TRUE(QFile::remove(journal));
            ASSERT_EQ(OpenReportFile(path, "Brevane").kind, OpenResult::Opened);
            EXPECT_EQ(ws().db().scalar("SELECT Salaries FROM A WHERE LineNum = 5").toDouble(), c.salary);
            ws().releaseReport();
            continue;
        }
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].title, "Unfinished Change Beside the Report");
        EXPECT_TRUE(asked[0].prompt.contains("Nothing shows whether it is this report's journal, or came with a copy of "
                                             "the report, an earlier state of it or a backup restored by hand."))
            << asked[0].prompt.toStdString();
        EXPECT_EQ(r.title, "CRF Not Opened: Unfinished Change Left As It Was");
        EXPECT_FALSE(r.message.contains("out of the folder")) << r.message.toStdString();

        // Told yes: played on a copy, the report as found kept beside it with the journal.
        scope.user->answers = {mb::Yes};
        const OpenResult played = OpenReportFile(path, "Brevane");
        ASSERT_EQ(played.kind, OpenResult::Opened) << played.message.toStdString();
        EXPECT_EQ(played.noticeTitle, "Unfinished Change Played Back");
        const QString asFound = AsFoundNameFor(path, QDate::currentDate(), 1);
        // The report was whole without the journal: nothing shows the journal was its own, and nothing
        // says it was.
        EXPECT_TRUE(played.notice.startsWith("Brevane 2088 took back a change of the cost report file " + path +
                                             " begun "))
            << played.notice.toStdString();
        EXPECT_FALSE(played.notice.contains("this report's")) << played.notice.toStdString();
        EXPECT_TRUE(played.notice.endsWith("in case the journal came from elsewhere (with a copy of the report, an "
                                           "earlier state of it or a backup restored by hand): then that is the report "
                                           "as it was, whole without the journal; move its journal out of the folder "
                                           "first, then open it.  Neither is needed to open the report: keep the two "
                                           "until you have checked it."))
            << played.notice.toStdString();
        ws().releaseReport();
        EXPECT_EQ(fileBytes(asFound), before.at(""));
        EXPECT_EQ(fileBytes(asFound + "-journal"), before.at("-journal"));
        ASSERT_TRUE(QFile::remove(asFound + "-journal"));
        ASSERT_EQ(OpenReportFile(asFound, "Brevane").kind, OpenResult::Opened);
        EXPECT_EQ(ws().db().scalar("SELECT Salaries FROM A WHERE LineNum = 5").toDouble(), c.salary);
        ws().releaseReport();
    }
}

// Open's take-back of the program's own change cut short, on a disk that refuses the copy's data as
// it goes to the disk while the copy is checked: the disk tells that to the first sync of the copy
// alone, and a later sync of it would say all is well, so the copy never takes the report's name.
// Open says the copy could not be written, and the report and its journal stay byte for byte, alone;
// taken back once the disk takes the copy again.
TEST_F(Judgement, ACopyWhoseFirstSyncFailedNeverTakesTheReportsName) {
    cutOwnChange(path, CutAt::AfterItsFirstPage);
    const auto found = family(path);
    const QString journal = path + "-journal";
    int copySyncs = 0;
    FileStepHooks::fails = [&](const char* step, const QString& at) {
        const QString name = QFileInfo(at).fileName();
        const bool copy = name.startsWith(".Mercy.CRF.") && name.endsWith(".open");
        return std::strcmp(step, "sync") == 0 && copy && copySyncs++ == 0 ? EIO : 0;
    };
    const OpenResult r = OpenReportFile(path, "Brevane");
    FileStepHooks::fails = nullptr;
    EXPECT_EQ(copySyncs, 1);
    EXPECT_EQ(r.kind, OpenResult::NotWritten);
    EXPECT_EQ(r.title, "Error: CRF Copy Not Written");
    EXPECT_EQ(r.message, "A copy that Brevane 2088 makes beside the cost report file " + path +
                             " to put the change in " + journal +
                             " back could not be written (Input/output error).  It is not opened; it and " + journal +
                             " are left as they are.  Make sure that disk is connected and working, or copy it "
                             "and " + journal + " together to another folder, and open it again.");
    EXPECT_FALSE(ws().isOpen());
    EXPECT_EQ(family(path), found);
    EXPECT_EQ(filesIn(dir.path()), QStringList({"Mercy.CRF", "Mercy.CRF-journal"}));

    {
        // (The notice is owed until the result that shows it goes.)
        const OpenResult again = OpenReportFile(path, "Brevane");
        ASSERT_EQ(again.kind, OpenResult::Opened) << again.message.toStdString();
        EXPECT_EQ(again.noticeTitle, "Unfinished Change Taken Back");
    }
    ws().releaseReport();
    EXPECT_EQ(filesIn(dir.path()), QStringList{"Mercy.CRF"});
}

// A copy of the report made by hand shares its mark until one of the two is changed: a change of
// the copy cut short, its journal beside the report, is shown to be the report's own, and played
// back it puts back only what both held (the report holds what it held): nothing is told as taken
// back.
TEST_F(Judgement, AJournalOfAnUnchangedCopyPutsBackOnlyWhatBothHold) {
    setSalary(path, 1111);
    const auto held = tableFingerprints(path);
    const QString copy = scratch.filePath("Copy.CRF");
    QFile::copy(path, copy);
    cutOwnChange(copy, CutAt::AfterItsFirstPage);
    QFile::rename(copy + "-journal", path + "-journal");
    const OpenResult r = NoticeShown(OpenReportFile(path, "Brevane"));
    ASSERT_EQ(r.kind, OpenResult::Opened) << r.message.toStdString();
    EXPECT_EQ(r.noticeTitle, "Unfinished Change Left Nothing to Take Back");
    ws().releaseReport();
    EXPECT_EQ(tableFingerprints(path), held);
    EXPECT_EQ(filesIn(dir.path()), QStringList{"Mercy.CRF"});
}

// Another program's change of the report cut short (a database browser killed in the middle of a
// change larger than its cache, pages of it written into the report) renews no mark, so nothing
// shows its journal to be the report's, and nothing shows it to be another file's either: moved
// away, it would leave the report half changed. Open asks whether to take that change back. Told
// no, it refuses the report, both byte for byte, and names no step that leaves the change half
// made; the import asks for the report to be opened first. Told yes, it takes the change back on
// a copy that is checked and takes the report's name, keeping the report as it was found and its
// journal beside it under names that say so.
TEST_F(Judgement, AnotherProgramsChangeCutShortIsTakenBackOnACopyAtThePreparersWord) {
    const auto held = tableFingerprints(path);
    killInTheMiddleOfAChange(path);
    const QString journal = path + "-journal";
    const auto found = family(path);
    const QString alone = scratch.filePath("Alone.CRF");
    writeFileBytes(alone, found.at(""));
    EXPECT_NE(tableFingerprints(alone), held) << "the change did not reach the report";
    const QString asFound = dir.filePath("Mercy (as found " + QDate::currentDate().toString("yyyy-MM-dd") + ").CRF");
    EXPECT_EQ(AsFoundNameFor(path, QDate::currentDate(), 1), asFound);
    const QDateTime began = QFileInfo(journal).birthTime().isValid() ? QFileInfo(journal).birthTime()
                                                                       : QFileInfo(journal).lastModified();
    // The change's pages that reached the report leave it passing the engine's check: nothing says
    // whether the change wrote into it, nor whose the journal is.
    const QString told = journal + " stands beside the cost report file " + path + ": the journal of a change begun "
                         "on " + began.toString("yyyy-MM-dd") + " at " + began.toString("HH:mm") + " that was never "
                         "finished (the program making it was stopped, or the computer went down), which may have left "
                         "the report half changed.  Nothing shows whether it is this report's journal, or came with a "
                         "copy of the report, an earlier state of it or a backup restored by hand.  Without that journal "
                         "the report passes the database engine's check of its pages, which does not show whether that "
                         "change wrote into it.";

    scope.user->answers = {mb::No};
    OpenResult r = OpenReportFile(path, "Brevane");
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(scope.user->boxes[0].title, "Unfinished Change of Another Program");
    EXPECT_EQ(scope.user->boxes[0].prompt,
              told + "\n\nBrevane 2088 can play that journal back on a copy of the report, check the copy and open it "
                     "as " + path + ", keeping the report as it was found as " + asFound + ", with the journal "
                     "beside it as " + asFound + "-journal, so that nothing is lost.  Take the change back?");
    EXPECT_EQ(r.kind, OpenResult::NotAReport);
    EXPECT_EQ(r.title, "CRF Not Opened: Unfinished Change Left As It Was");
    EXPECT_EQ(r.message, told.left(told.indexOf("  Without that journal")) + "  It is not opened; it and " + journal +
                             " are left as they are.  Open it again to "
                                "have Brevane 2088 take that change back, or open it in the program that was making "
                                "the change, which takes it back in the report itself.");
    EXPECT_EQ(family(path), found);
    const QString refused = importRefusal(path);
    EXPECT_TRUE(refused.endsWith("Nothing is imported from it; it and " + journal + " are left as they are.  Open " +
                                 path + " in Brevane 2088 once, which offers to take that change back, then import "
                                 "from it."))
        << refused.toStdString();
    EXPECT_FALSE(refused.contains("out of the folder"));
    EXPECT_EQ(family(path), found);

    scope.user->boxes.clear();
    scope.user->answers = {mb::Yes};
    r = NoticeShown(OpenReportFile(path, "Brevane"));
    ASSERT_EQ(r.kind, OpenResult::Opened) << r.message.toStdString();
    EXPECT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(r.noticeTitle, "Unfinished Change Played Back");
    const QString asFoundName = QFileInfo(asFound).fileName();
    EXPECT_EQ(r.notice, "Brevane 2088 took back a change of the cost report file " + path + " begun on " +
                            began.toString("yyyy-MM-dd") + " at " + began.toString("HH:mm") + " that was never "
                            "finished: it played the journal that stood beside the report back on a copy, checked the "
                            "copy and opened it as the report.  The report as it was found is kept beside it as " +
                            asFoundName + ", with that journal as " + asFoundName + "-journal, in case the journal "
                            "came from elsewhere (with a copy of the report, an earlier state of it or a backup "
                            "restored by hand): then that is the report as it was, whole without the journal; move its "
                            "journal out of the folder first, then open it.  Neither is needed to open the report: keep "
                            "the two until you have checked it.");
    ws().releaseReport();
    EXPECT_EQ(tableFingerprints(path), held);
    QStringList expected{QFileInfo(asFound).fileName(), QFileInfo(asFound).fileName() + "-journal", "Mercy.CRF"};
    QStringList now = filesIn(dir.path());
    expected.sort();
    now.sort();
    EXPECT_EQ(now, expected);
    EXPECT_EQ(fileBytes(asFound), found.at(""));
    EXPECT_EQ(fileBytes(asFound + "-journal"), found.at("-journal"));

    // The step the notice gives, tried to its end: the report as found opens alone, as it stood.
    ASSERT_TRUE(QFile::rename(asFound + "-journal", scratch.filePath("moved-journal")));
    scope.user->boxes.clear();
    ASSERT_EQ(OpenReportFile(asFound, "Brevane").kind, OpenResult::Opened);
    EXPECT_TRUE(scope.user->boxes.empty());
    ws().releaseReport();
    EXPECT_EQ(tableFingerprints(asFound), tableFingerprints(alone));
}

// The question names the report as found as it will be kept: under the next name where a file of
// the preparer's stands under the first, and under the first where an Open killed on the way gave
// only the journal that name. The notice names the same.
TEST_F(Judgement, TheQuestionNamesTheReportAsFoundAsItWillBeKept) {
    killInTheMiddleOfAChange(path);
    const auto found = family(path);
    const QString first = AsFoundNameFor(path, QDate::currentDate(), 1);
    const QString second = AsFoundNameFor(path, QDate::currentDate(), 2);
    const struct {
        const char* what;
        QString name;
        QByteArray standing;  // what stands there before Open
        QString keptAs;
    } cases[] = {
        {"a file of the preparer's under the first name", first, "the preparer's own", second},
        {"the journal alone under the first name, as a killed Open left it", first + "-journal", found.at("-journal"),
         first},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& f : filesIn(dir.path())) QFile::remove(dir.filePath(f));
        writeFileBytes(path, found.at(""));
        writeFileBytes(path + "-journal", found.at("-journal"));
        writeFileBytes(c.name, c.standing);
        scope.user->boxes.clear();
        scope.user->answers = {mb::Yes};
        const OpenResult r = OpenReportFile(path, "Brevane");
        ASSERT_EQ(scope.user->boxes.size(), 1u);
        EXPECT_TRUE(scope.user->boxes[0].prompt.endsWith("keeping the report as it was found as " + c.keptAs +
                                                         ", with the journal beside it as " + c.keptAs +
                                                         "-journal, so that nothing is lost.  Take the change back?"))
            << scope.user->boxes[0].prompt.toStdString();
        ASSERT_EQ(r.kind, OpenResult::Opened) << r.message.toStdString();
        EXPECT_TRUE(r.notice.contains("kept beside it as " + QFileInfo(c.keptAs).fileName() + ", with that journal as " +
                                      QFileInfo(c.keptAs).fileName() + "-journal, "))
            << r.notice.toStdString();
        ws().releaseReport();
        EXPECT_EQ(fileBytes(c.name), c.standing);
        EXPECT_EQ(fileBytes(c.keptAs), found.at(""));
        EXPECT_EQ(fileBytes(c.keptAs + "-journal"), found.at("-journal"));
    }
}

// On a disk that gives no file a second name (a FAT or exFAT stick, where link fails with EPERM;
// ENOTSUP or EXDEV elsewhere), Open keeps the report as found and its journal by copies: byte for
// byte the two files, with their permissions and the journal's time, each a file of its own, and
// nothing else is left in the folder. Any other cause of a failed second name is told, and the
// report and its journal stay as they were, alone.
TEST_F(Judgement, OnADiskWithoutSecondNamesTheReportAsFoundIsKeptByCopies) {
    const auto held = tableFingerprints(path);
    const QString journal = path + "-journal";
    killInTheMiddleOfAChange(path);
    const auto found = family(path);
    const QString asFound = AsFoundNameFor(path, QDate::currentDate(), 1);
    for (const int error : {EPERM, ENOTSUP, EXDEV, EMLINK}) {
        SCOPED_TRACE(std::strerror(error));
        for (const QString& f : filesIn(dir.path())) QFile::remove(dir.filePath(f));
        writeFileBytes(path, found.at(""));
        writeFileBytes(journal, found.at("-journal"));
        ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        const QFileDevice::Permissions permissions = QFileInfo(path).permissions();
        const QDateTime journalWritten = QFileInfo(journal).lastModified();
        scope.user->answers = {mb::Yes};
        const NoSecondNames noLinks(error);
        const OpenResult r = NoticeShown(OpenReportFile(path, "Brevane"));
        EXPECT_EQ(noLinks.calls, 1);
        if (error == EMLINK) {
            EXPECT_EQ(r.kind, OpenResult::NotAReport);
            EXPECT_EQ(r.message, "The cost report file " + path + " and its journal " + journal + " could not be kept "
                                 "as they were found under names of their own (" +
                                     QString::fromLocal8Bit(std::strerror(EMLINK)) +
                                     "), so the change in that journal was not taken back.  It is not opened; it and " +
                                     journal + " are left as they are.  Mend that, or copy the two together to "
                                     "another folder, and open it again.");
            EXPECT_EQ(family(path), found);
            EXPECT_EQ(filesIn(dir.path()), QStringList({"Mercy.CRF", "Mercy.CRF-journal"}));
            continue;
        }
        ASSERT_EQ(r.kind, OpenResult::Opened) << r.message.toStdString();
        EXPECT_TRUE(r.notice.contains("The report as it was found is kept beside it as " +
                                      QFileInfo(asFound).fileName() + ", with that journal as " +
                                      QFileInfo(asFound).fileName() + "-journal, "))
            << r.notice.toStdString();
        ws().releaseReport();
        EXPECT_EQ(tableFingerprints(path), held);
        EXPECT_EQ(sortedFilesIn(dir.path()),
                  QStringList({"Mercy (as found " + QDate::currentDate().toString("yyyy-MM-dd") + ").CRF",
                               "Mercy (as found " + QDate::currentDate().toString("yyyy-MM-dd") + ").CRF-journal",
                               "Mercy.CRF"}));
        EXPECT_EQ(fileBytes(asFound), found.at(""));
        EXPECT_EQ(fileBytes(asFound + "-journal"), found.at("-journal"));
        for (const QString& kept : {asFound, asFound + "-journal", path}) {
            EXPECT_EQ(namesOf(kept), 1u) << kept.toStdString();
        }
        EXPECT_EQ(QFileInfo(asFound).permissions(), permissions);
        EXPECT_EQ(QFileInfo(asFound + "-journal").lastModified(), journalWritten);
    }
}

// Where the report as found cannot be copied whole, nothing of the copies is left and the report
// and its journal stay as they are, alone: a limit on a file's size is met once the journal's copy is
// written, part way through the report's; another program writes the journal while it is copied. A file of the
// preparer's that comes to stand under the name meanwhile keeps it, byte for byte, and the copies
// are kept under the next name.
TEST_F(Judgement, AReportAsFoundThatCannotBeCopiedWholeLeavesNothingBehind) {
    const QString journal = path + "-journal";
    killInTheMiddleOfAChange(path);
    const auto found = family(path);
    const qint64 journalSize = found.at("-journal").size(), reportSize = found.at("").size();
    ASSERT_LT(journalSize + 8192, reportSize);
    const QString asFound = AsFoundNameFor(path, QDate::currentDate(), 1);
    const QString second = AsFoundNameFor(path, QDate::currentDate(), 2);
    const QByteArray preparers = "the preparer's own";
    std::optional<FileSizeLimit> limit;
    const struct {
        const char* what;
        std::function<void()> atTheFirstLink;
        std::function<void(const char* step, const QString& at)> step;
        QString cause;  // empty: the report opens
    } cases[] = {
        {"a limit on a file's size met part way through the report's copy",
         [&] { limit.emplace(static_cast<rlim_t>(journalSize + 8192)); }, {}, "the limit on a file's size is reached"},
        {"another program writes the journal while it is copied", {},
         [&](const char* step, const QString& at) {
             if (std::strcmp(step, "write") == 0 && QFileInfo(at).fileName().startsWith(".Mercy.CRF-journal.") &&
                 at.endsWith(".found")) {
                 QFile f(journal);
                 ASSERT_TRUE(f.open(QIODevice::Append));
                 f.write("x");
             }
         },
         journal + " changed while it was being copied"},
        {"a file of the preparer's comes to stand under the name", {},
         [&](const char* step, const QString& at) {
             if (std::strcmp(step, "rename") == 0 && at == asFound && !QFile::exists(asFound))
                 writeFileBytes(asFound, preparers);
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& f : filesIn(dir.path())) QFile::remove(dir.filePath(f));
        writeFileBytes(path, found.at(""));
        writeFileBytes(journal, found.at("-journal"));
        scope.user->answers = {mb::Yes};
        FileStepHooks::before = c.step;
        OpenResult r;
        {
            const NoSecondNames noLinks(EPERM, c.atTheFirstLink);
            r = NoticeShown(OpenReportFile(path, "Brevane"));
        }
        FileStepHooks::before = nullptr;
        limit.reset();
        if (c.cause.isEmpty()) {
            ASSERT_EQ(r.kind, OpenResult::Opened) << r.message.toStdString();
            EXPECT_TRUE(r.notice.contains("The report as it was found is kept beside it as " +
                                          QFileInfo(second).fileName() + ", with that journal as " +
                                          QFileInfo(second).fileName() + "-journal, "))
                << r.notice.toStdString();
            ws().releaseReport();
            EXPECT_EQ(fileBytes(asFound), preparers);
            EXPECT_EQ(fileBytes(second), found.at(""));
            EXPECT_EQ(fileBytes(second + "-journal"), found.at("-journal"));
            EXPECT_EQ(sortedFilesIn(dir.path()),
                      QStringList({QFileInfo(asFound).fileName(), QFileInfo(second).fileName(),
                                   QFileInfo(second).fileName() + "-journal", "Mercy.CRF"}));
            continue;
        }
        const bool notWritten = c.cause == "the limit on a file's size is reached";
        EXPECT_EQ(r.kind, notWritten ? OpenResult::NotWritten : OpenResult::NotAReport);
        EXPECT_EQ(r.message, "The cost report file " + path + " and its journal " + journal + " could not be kept as "
                             "they were found under names of their own (" + c.cause + "), so the change in that "
                             "journal was not taken back.  It is not opened; it and " + journal + " are left as they "
                             "are.  " + QString(notWritten ? "Raise that limit, or copy the two together to a disk that takes "
                                                             "larger files, and open it again."
                                                           : "Mend that, or copy the two together to another "
                                                             "folder, and open it again."));
        EXPECT_EQ(filesIn(dir.path()), QStringList({"Mercy.CRF", "Mercy.CRF-journal"}));
        EXPECT_EQ(fileBytes(path), found.at(""));
    }
}

// On a disk with no room for the copy Open puts a change back on, Open says that the copy could not
// be written and to free room, not that the report is damaged: the report and its journal stay as
// they were, and once there is room the next Open takes the change back. So for the program's own
// change, for another program's taken back at the preparer's word, for the copies that keep the
// report as found on a disk without second names, and for a play-back that grows the copy (the
// change had cut the file short, and the engine writes its last page back).
TEST_F(Judgement, ACopyADiskHasNoRoomForIsToldAsAFullDiskAndTheChangeTakenBackOnceThereIsRoom) {
    const QString original = scratch.filePath("Original.CRF");
    writeFileBytes(original, fileBytes(path));
    const double before = db::Database::openReport(original, db::Database::Mode::ReadOnly)
                              ->scalar("SELECT Salaries FROM A WHERE LineNum = 5")
                              .toDouble();
    const auto pages = [](qint64 bytes) { return (bytes + kPage - 1) / kPage * kPage; };
    // A family of the report, made in the scratch folder: the report and its journal.
    struct Family {
        QByteArray file, journal;
    };
    const auto familyOf = [&](const std::function<void(const QString&)>& cut) {
        const QString made = scratch.filePath("Made.CRF");
        for (const char* suffix : {"", "-journal"}) QFile::remove(made + suffix);
        writeFileBytes(made, fileBytes(original));
        cut(made);
        return Family{fileBytes(made), fileBytes(made + "-journal")};
    };
    const Family own = familyOf([](const QString& f) {
        CutShort(f, {"UPDATE A SET Salaries = 2222 WHERE LineNum = 5"}, CutAt::InTheMiddle);
    });
    const Family others = familyOf([](const QString& f) { KillInTheMiddleOfAChange(f); });
    // A change that cut the file short by its last page, which its journal holds: a copy played back
    // grows by that page.
    const Family shortened = [&] {
        const Family cut = familyOf([](const QString& f) {
            CutShort(f, {"UPDATE A SET Salaries = 2222 WHERE LineNum = 5"}, CutAt::BeforeTheFileIsWritten);
        });
        const std::uint32_t last = static_cast<std::uint32_t>(cut.file.size() / kPage);
        const Header h = headerOf(cut.journal);
        QByteArray journal = cut.journal.left(h.sector + h.count * kRecord) + recordOf(last, pageOf(cut.file, last), h.nonce);
        put32(journal, 8, h.count + 1);
        return Family{cut.file.left(cut.file.size() - kPage), journal};
    }();
    const QString putBack = "A copy that Brevane 2088 makes beside the cost report file %1 to put the change in "
                            "%1-journal back could not be written (the disk is full).  It is not opened; it and "
                            "%1-journal are left as they are.  Free room on that disk, then open the report again.";
    const QString notKept = "The cost report file %1 and its journal %1-journal could not be kept as they were found "
                            "under names of their own (the disk is full), so the change in that journal was not taken "
                            "back.  It is not opened; it and %1-journal are left as they are.  Free room on that disk, "
                            "then open the report again.";
    const struct {
        const char* what;
        Family family;
        bool asked, secondNames;
        // The room the disk has left: for the copies made before the one it has no room for.
        qint64 room;
        QString told;
        const char* noticeTitle;
    } cases[] = {
        {"the program's own change", own, false, true, 16 * kPage, putBack, "Unfinished Change Taken Back"},
        {"another program's change", others, true, true, 16 * kPage, putBack, "Unfinished Change Played Back"},
        {"the report as found copied on a disk without second names", others, true, false,
         pages(others.file.size()) + pages(others.journal.size()) + 8 * kPage, notKept,
         "Unfinished Change Played Back"},
        {"a play-back that grows the copy", shortened, true, true,
         // The copy, its journal and the hidden journal that names the copy: no room for a page more.
         pages(shortened.file.size()) + pages(shortened.journal.size()) + kPage, putBack,
         "Unfinished Change Taken Back"},
    };
    const QString disk = scratch.filePath("stick");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SmallDisk stick(disk, static_cast<int>((3 * c.family.file.size() + 2 * c.family.journal.size()) / 1024 + 512));
        if (!stick.mounted()) GTEST_SKIP() << stick.cannotMount();
        const QString report = QDir(disk).filePath("Mercy.CRF");
        const QString filler = QDir(disk).filePath("Other files of the preparer's");
        writeFileBytes(report, c.family.file);
        writeFileBytes(report + "-journal", c.family.journal);
        struct statvfs fs {};
        ASSERT_EQ(::statvfs(QFile::encodeName(disk).constData(), &fs), 0);
        writeFileBytes(filler, QByteArray(qint64(fs.f_bavail) * qint64(fs.f_frsize) - c.room, 'x'));
        ASSERT_EQ(::statvfs(QFile::encodeName(disk).constData(), &fs), 0);
        ASSERT_EQ(qint64(fs.f_bavail) * qint64(fs.f_frsize), c.room);

        scope.user->boxes.clear();
        scope.user->answers = {mb::Yes};
        std::optional<NoSecondNames> noLinks;
        if (!c.secondNames) noLinks.emplace(EPERM);
        const OpenResult r = OpenReportFile(report, "Brevane");
        EXPECT_EQ(scope.user->boxes.size(), c.asked ? 1u : 0u);
        EXPECT_EQ(r.kind, OpenResult::NotWritten);
        EXPECT_EQ(r.title, "Error: CRF Copy Not Written");
        EXPECT_EQ(r.message, c.told.arg(report));
        EXPECT_EQ(sortedFilesIn(disk), QStringList({"Mercy.CRF", "Mercy.CRF-journal", "Other files of the preparer's"}));
        EXPECT_EQ(fileBytes(report), c.family.file);
        EXPECT_EQ(fileBytes(report + "-journal"), c.family.journal);

        ASSERT_TRUE(QFile::remove(filler));
        scope.user->answers = {mb::Yes};
        const OpenResult opened = OpenReportFile(report, "Brevane");
        ASSERT_EQ(opened.kind, OpenResult::Opened) << opened.message.toStdString();
        EXPECT_EQ(opened.noticeTitle, c.noticeTitle);
        EXPECT_EQ(ws().db().scalar("SELECT Salaries FROM A WHERE LineNum = 5").toDouble(), before);
        ws().releaseReport();
    }
}

// The copy of a report Open checks alone, or Save As checks before it replaces a report, is made in
// a folder of its own among the system's temporary files; what a kill in the middle of that check
// leaves there goes when the program next starts. A folder a running copy of the program is checking
// in stays, and so does anything else there of a like name.
TEST_F(StartingTheProgram, RemovesTheCheckFoldersKilledRunsLeft) {
    const QDir temporary(QDir::tempPath());
    // As a kill leaves it: the folder, with the copy it was checking.
    ASSERT_TRUE(temporary.mkdir("brevane-check-Ab12Cd"));
    writeFileBytes(temporary.filePath("brevane-check-Ab12Cd/alone.CRF"), "a copy being checked");
    const CheckFolder running;
    ASSERT_TRUE(running.isValid()) << running.why().toStdString();
    writeFileBytes(running.filePath("check.CRF"), "a copy being checked");
    writeFileBytes(temporary.filePath("brevane-check-Xy34Zw"), "a file of another's");
    ASSERT_TRUE(temporary.mkpath("brevane-check-notes"));
    writeFileBytes(temporary.filePath("brevane-check-notes/notes.txt"), "a folder of another's");

    frmMain w;
    ASSERT_TRUE(startMainWindow(w));
    EXPECT_FALSE(QFileInfo::exists(temporary.filePath("brevane-check-Ab12Cd")));
    EXPECT_EQ(fileBytes(running.filePath("check.CRF")), "a copy being checked");
    EXPECT_EQ(fileBytes(temporary.filePath("brevane-check-Xy34Zw")), "a file of another's");
    EXPECT_EQ(fileBytes(temporary.filePath("brevane-check-notes/notes.txt")), "a folder of another's");
    QDir(temporary.filePath("brevane-check-notes")).removeRecursively();
    QFile::remove(temporary.filePath("brevane-check-Xy34Zw"));
}

// A journal that states the report had 2^32 - 1 pages as its change began, its one image the
// report's first page as it stands (which records the report's own size), would make the report a
// sparse file of 17 TB played back. Open refuses it without a question, as a journal plainly not the
// report's, whatever its nonce, the one the report's mark names included (with the image of the
// mark's page beside the first page's), and leaves both as they are.
TEST_F(Judgement, AJournalThatWouldGrowTheReportPastWhatItHoldsIsRefusedUnasked) {
    const QString journal = path + "-journal";
    const QByteArray file = fileBytes(path);
    const auto pages = static_cast<std::uint32_t>(file.size() / kPage);
    const std::optional<db::ReportMark> mark = db::MarkOnPage(pageOf(file, 2), 2, kPage);
    ASSERT_TRUE(mark && mark->nonce);
    const auto crafted = [&](std::uint32_t nonce, const std::vector<std::uint32_t>& images) {
        QByteArray j = QByteArray("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8) + be32(std::uint32_t(images.size())) +
                       be32(nonce) + be32(0xffffffffu) + be32(512) + be32(kPage);
        j.append(QByteArray(512 - j.size(), '\0'));
        for (const std::uint32_t page : images) j += recordOf(page, pageOf(file, page), nonce);
        return j;
    };
    for (const auto& [what, bytes] : {std::pair{"another program's", crafted(*mark->nonce ^ 0x5a5a5a5au, {1})},
                                      std::pair{"the report's own nonce", crafted(*mark->nonce, {1, 2})}}) {
        SCOPED_TRACE(what);
        writeFileBytes(journal, bytes);
        scope.user->boxes.clear();
        const OpenResult r = OpenReportFile(path, "Brevane");
        EXPECT_TRUE(scope.user->boxes.empty());
        EXPECT_EQ(r.kind, OpenResult::NotAReport);
        EXPECT_EQ(r.title, kInvalidTitle);
        EXPECT_TRUE(r.message.startsWith(journal + " stands beside the cost report file " + path + ", but nothing "
                                         "shows it to be the journal of a change of " + path + ": it is the journal of "
                                         "a change begun on a file of 4294967295 pages, and its own image of the "
                                         "report's first page as that change found it records " +
                                         QString::number(pages) + "."))
            << r.message.toStdString();
        EXPECT_TRUE(r.message.endsWith("move " + journal + " out of the folder (it may belong to a file kept "
                                       "elsewhere), then try again."))
            << r.message.toStdString();
        EXPECT_EQ(fileBytes(path), file);
        EXPECT_EQ(fileBytes(journal), bytes);
        EXPECT_EQ(filesIn(dir.path()), QStringList({"Mercy.CRF", "Mercy.CRF-journal"}));
    }
}

// The checked copy that cannot take the report's name once the report as found and its journal
// have theirs (a rename the system refuses: here the copy is gone from under its name) leaves
// nothing of the take-back: the names given go again, second names or copies, and the report and
// its journal stay byte for byte, alone.
TEST_F(Judgement, ATakeBackThatFailsAtTheLastStepTakesTheNamesAsFoundBack) {
    const QString journal = path + "-journal";
    killInTheMiddleOfAChange(path);
    const auto found = family(path);
    for (const bool secondNames : {true, false}) {
        SCOPED_TRACE(secondNames ? "second names" : "copies");
        for (const QString& f : filesIn(dir.path())) QFile::remove(dir.filePath(f));
        writeFileBytes(path, found.at(""));
        writeFileBytes(journal, found.at("-journal"));
        scope.user->answers = {mb::Yes};
        QStringList standing;
        FileStepHooks::before = [&](const char* step, const QString& at) {
            if (std::strcmp(step, "rename") != 0 || at != path) return;
            standing = sortedFilesIn(dir.path());
            for (const QString& f : filesIn(dir.path()))
                if (f.startsWith(".Mercy.CRF.") && f.endsWith(".open")) QFile::rename(dir.filePath(f), scratch.filePath(f));
        };
        std::optional<NoSecondNames> noLinks;
        if (!secondNames) noLinks.emplace(EPERM);
        const OpenResult r = OpenReportFile(path, "Brevane");
        noLinks.reset();
        FileStepHooks::before = nullptr;
        EXPECT_EQ(r.kind, OpenResult::NotWritten);
        EXPECT_TRUE(r.message.startsWith("A copy that Brevane 2088 made beside the cost report file " + path +
                                         " to put the change in " + journal + " back, and checked, could not be "
                                         "written to the disk under the report's name ("))
            << r.message.toStdString();
        EXPECT_TRUE(standing.contains(QFileInfo(AsFoundNameFor(path, QDate::currentDate(), 1)).fileName()))
            << standing.join(", ").toStdString();
        EXPECT_EQ(filesIn(dir.path()), QStringList({"Mercy.CRF", "Mercy.CRF-journal"}));
        EXPECT_EQ(family(path), found);
    }
}

// A journal whose play-back leaves a copy the engine cannot read at all (its image of the schema's
// page garbled): the refusal names the report, its journal and what the engine met, never the
// hidden copy Open played it back on, whether the change was the program's own or another
// program's taken back at the preparer's word; and so does Save As or New onto the report.
TEST_F(Judgement, ARefusalOfAPlayedBackCopyNamesTheReportNeverTheCopy) {
    const QString journal = path + "-journal";
    const QByteArray original = fileBytes(path);
    const QString notWhole = "The cost report file " + path + " holds a change that was never finished (its journal " +
                             journal + ", left when a program writing it ended), and the file that journal puts back "
                             "is not whole (database disk image is malformed).  ";
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own ? "its own change" : "another program's change");
        for (const QString& f : filesIn(dir.path())) QFile::remove(dir.filePath(f));
        writeFileBytes(path, original);
        if (own) {
            cutOwnChange(path, CutAt::InTheMiddle);
        } else {
            // Its commit had written the first page, with the change counter one up, when it was
            // stopped: the image of that page is the page as the change found it.
            killInTheMiddleOfAChange(path);
            QByteArray bytes = fileBytes(path);
            ASSERT_NE(bytes[27], char(0xff));
            bytes[27] = char(bytes[27] + 1);
            writeFileBytes(path, bytes);
        }
        garbleSchemaPageImage(journal);
        const auto found = family(path);
        scope.user->boxes.clear();
        scope.user->answers = {mb::Yes};
        const OpenResult r = OpenReportFile(path, "Brevane");
        EXPECT_EQ(scope.user->boxes.size(), own ? 0u : 1u);
        EXPECT_EQ(r.kind, OpenResult::NotAReport);
        EXPECT_EQ(r.message, notWhole + "It is not opened; it and " + journal + " are left as they are.  Open a "
                                        "backup of the report, or a copy of it kept elsewhere.");
        if (own) {
            EXPECT_EQ(JudgeFamilyToReplace(path).sentence,
                      notWhole + path + " is not replaced; it and " + journal + " are left as they are.");
        }
        EXPECT_EQ(family(path), found);
        EXPECT_EQ(filesIn(dir.path()), QStringList({"Mercy.CRF", "Mercy.CRF-journal"}));
    }
}

// A journal whose image of the first page marks WAL journal mode (as a switch out of that mode
// leaves it, cut short) puts back a copy the engine reads in that mode: Open puts that copy into
// one file as it does any file marked so, and the report it opens holds what it held before the
// change, marked for the rollback journal, with nothing beside it.
TEST_F(Judgement, AJournalThatPutsBackTheWalMarkLeavesAReportInOneFile) {
    const double before = salaryInFileAlone(path);
    cutOwnChange(path, CutAt::InTheMiddle);
    QByteArray journal = fileBytes(path + "-journal");
    // The first page's image is the first record; its checksum samples none of the header's bytes.
    ASSERT_EQ(pagesIn(journal).front(), 1u);
    const qint64 first = headerOf(journal).sector + 4;
    ASSERT_EQ(journal.mid(first + 18, 2), QByteArray("\x01\x01", 2));
    journal[first + 18] = journal[first + 19] = 2;
    writeFileBytes(path + "-journal", journal);

    const OpenResult r = NoticeShown(OpenReportFile(path, "Brevane"));
    ASSERT_EQ(r.kind, OpenResult::Opened) << r.message.toStdString();
    EXPECT_EQ(r.noticeTitle, "Unfinished Change Taken Back");
    EXPECT_EQ(ws().db().scalar("SELECT Salaries FROM A WHERE LineNum = 5").toDouble(), before);
    ws().releaseReport();
    EXPECT_EQ(fileBytes(path).mid(18, 2), QByteArray("\x01\x01", 2));
    EXPECT_EQ(filesIn(dir.path()), QStringList({"Mercy.CRF"}));
    EXPECT_EQ(salaryInFileAlone(path), before);
}

// Another program's change cut short on another state of the report (a copy changed twice since,
// whose first page the journal holds) is plainly not the report's: Open refuses it without a
// question, saying to move the journal away, and both stay byte for byte.
TEST_F(Judgement, AnotherProgramsJournalOfAnotherStateIsRefusedWithoutAQuestion) {
    const QString other = scratch.filePath("Other.CRF");
    QFile::copy(path, other);
    OtherProgram(other).ok("UPDATE A SET Salaries = 1 WHERE LineNum = 5");
    OtherProgram(other).ok("UPDATE A SET Salaries = 2 WHERE LineNum = 5");
    killInTheMiddleOfAChange(other);
    const QString journal = path + "-journal";
    ASSERT_TRUE(QFile::rename(other + "-journal", journal));
    const auto found = family(path);
    const OpenResult r = OpenReportFile(path, "Brevane");
    EXPECT_TRUE(scope.user->boxes.empty());
    EXPECT_EQ(r.kind, OpenResult::NotAReport);
    EXPECT_TRUE(r.message.startsWith(journal + " stands beside the cost report file " + path + ", but nothing shows it "
                                     "to be the journal of a change of " + path + ": its image of the first page is of "
                                     "another file, or of this one in another state.  "))
        << r.message.toStdString();
    EXPECT_TRUE(r.message.contains("move " + journal + " out of the folder")) << r.message.toStdString();
    EXPECT_EQ(family(path), found);
}

// After Close the report's first page names no journal. A journal whose nonce is 0 (what a first
// page that names none would be taken to name) holding exact images of the first page and the
// mark's page, and another state's image of A's rows, would be played by the engine (every A row
// reading 7777): nothing shows it to be the report's own, so it is played only at the preparer's
// word, on a copy; told no, Open refuses the report, and both stay byte for byte. Without that
// image it changes nothing played, and the report opens as it stands.
TEST_F(Judgement, AJournalWithExactFirstPagesThatWouldChangeTheReportIsPlayedOnlyAtThePreparersWord) {
    ASSERT_EQ(OpenReportFile(path, "Brevane").kind, OpenResult::Opened);
    ASSERT_TRUE(CloseReportFile().compacted);
    const QByteArray closed = fileBytes(path);
    const auto held = tableFingerprints(path);
    ASSERT_EQ(db::DatabaseHeader::of(closed)->userVersion & 0xffffff00u, 0u);
    const QString other = scratch.filePath("Other.CRF");
    writeFileBytes(other, closed);
    runRawSql(other, "UPDATE A SET Salaries = 7777");
    CutShort(path, {"UPDATE A SET Salaries = Salaries + 1"}, CutAt::BeforeTheFileIsWritten);
    ASSERT_EQ(fileBytes(path), closed);
    const QString journal = path + "-journal";
    const QByteArray cut = fileBytes(journal);
    std::map<std::uint32_t, QByteArray> sevens;
    for (const std::uint32_t page : pagesIn(cut))
        if (page > 2 && pageOf(fileBytes(other), page) != pageOf(closed, page)) sevens[page] = pageOf(fileBytes(other), page);
    ASSERT_FALSE(sevens.empty());
    const QByteArray crafted = rewritten(cut, 0, sevens);
    {
        const QString played = scratch.filePath("Played.CRF");
        writeFileBytes(played, playedByTheEngine(closed, crafted).file);
        auto d = db::Database::openReport(played, db::Database::Mode::ReadOnly);
        EXPECT_EQ(d->scalar("SELECT count(*) FROM A WHERE Salaries = 7777").toInt(),
                  d->scalar("SELECT count(*) FROM A").toInt());
    }
    writeFileBytes(journal, crafted);
    const auto found = family(path);
    scope.user->answers = {mb::No};
    const OpenResult r = OpenReportFile(path, "Brevane");
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(scope.user->boxes[0].title, "Unfinished Change Beside the Report");
    EXPECT_TRUE(scope.user->boxes[0].prompt.contains("Nothing shows whether it is this report's journal"));
    EXPECT_EQ(r.kind, OpenResult::NotAReport);
    EXPECT_EQ(r.title, "CRF Not Opened: Unfinished Change Left As It Was");
    EXPECT_FALSE(r.message.contains("out of the folder")) << r.message.toStdString();
    EXPECT_EQ(family(path), found);

    writeFileBytes(journal, rewritten(cut, 0));
    const OpenResult exact = NoticeShown(OpenReportFile(path, "Brevane"));
    ASSERT_EQ(exact.kind, OpenResult::Opened) << exact.message.toStdString();
    EXPECT_EQ(exact.noticeTitle, "Unfinished Change Left Nothing to Take Back");
    ws().releaseReport();
    EXPECT_EQ(filesIn(dir.path()), QStringList{"Mercy.CRF"});
    EXPECT_EQ(tableFingerprints(path), held);
}

// Open's checked copy takes the report's name, and the report's file itself is never written: a
// second name of that file shows it, once Open is done, byte for byte as it was found. A journal
// that changed between the judgement and the moment the copy was to take the name is played
// nowhere: the copy does not take the name, and the report and that journal stay byte for byte.
TEST_F(Judgement, OpenNeverPlaysAJournalIntoTheReportItself) {
    cutOwnChange(path, CutAt::InTheMiddle);
    const auto found = family(path);
    const QString witness = dir.filePath(".witness");
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(witness).constData()), 0);
    const OpenResult r = NoticeShown(OpenReportFile(path, "Brevane"));
    ASSERT_EQ(r.kind, OpenResult::Opened) << r.message.toStdString();
    EXPECT_EQ(r.noticeTitle, "Unfinished Change Taken Back");
    ws().releaseReport();
    EXPECT_EQ(fileBytes(witness), found.at(""));
    ASSERT_TRUE(QFile::remove(witness));

    QFile::remove(path);
    writeFileBytes(path, found.at(""));
    writeFileBytes(path + "-journal", found.at("-journal"));
    FileJudgement judged = JudgeReportFile(path, JudgedFor::Open);
    ASSERT_EQ(judged.verdict, FileVerdict::OwnJournal) << judged.sentence.toStdString();
    ASSERT_TRUE(judged.copy);
    writeFileBytes(path + "-journal", anotherReportsJournal());
    const auto changed = family(path);
    const CopyNamed named = GiveCopyItsName(*judged.copy, NameForCheckedCopy(path, judged, "changed"));
    EXPECT_FALSE(named.named());
    EXPECT_EQ(named.refusal, "changed");
    EXPECT_EQ(PutFamilyIntoFile(path, judged), FileVerdict::ChangedMeanwhile);
    judged.copy.reset();
    EXPECT_EQ(family(path), changed);
    EXPECT_EQ(filesIn(dir.path()), QStringList({"Mercy.CRF", "Mercy.CRF-journal"}));
}

// A journal the engine plays nothing of is taken as the engine takes it, beside a report whole
// without it: its header never finished (the program stopped before the journal reached the
// disk), or torn (a page size that is no power of two). The report, checked as it stands, opens,
// saying that nothing of the journal was put back, and the journal is gone, so that the next Open
// says nothing. The import asks for the first to be opened first, and reads around the second.
// The journal of a change of several files at once that was finished (its super-journal gone)
// leaves the report as that change made it, and the engine plays nothing of it: Open says nothing
// of it, and it is gone.
TEST_F(Judgement, AJournalTheEnginePlaysNothingOfIsTakenAsTheEngineTakesIt) {
    const QString journal = path + "-journal";
    const QByteArray original = fileBytes(path);
    const double salary = salaryInFileAlone(path);
    cutOwnChange(path, CutAt::BeforeTheFileIsWritten);
    ASSERT_EQ(fileBytes(path), original);
    const QByteArray hot = fileBytes(journal);
    for (const bool torn : {true, false}) {
        SCOPED_TRACE(torn ? "torn" : "never finished");
        const QByteArray header = torn ? QByteArray("\0\0\x0f\xff", 4) : QByteArray(8, '\0');
        writeFileBytes(journal, QByteArray(hot).replace(torn ? 24 : 0, header.size(), header));
        if (torn) {
            const QString refused = importRefusal(path);
            EXPECT_TRUE(refused.contains(journal + " stands beside the cost report file " + path + ": the journal of a "
                                         "change that was stopped before it wrote anything into the file"))
                << refused.toStdString();
        } else {
            EXPECT_EQ(CheckImportFile(path, {}).kind, ImportFileCheck::Accepted);
        }
        EXPECT_TRUE(QFile::exists(journal));

        const OpenResult r = OpenReportFile(path, "Brevane");
        ASSERT_EQ(r.kind, OpenResult::Opened) << r.message.toStdString();
        EXPECT_EQ(r.noticeTitle, "Unfinished Change Wrote Nothing");
        EXPECT_TRUE(r.notice.endsWith("was not finished: the program writing it was stopped (ended, or the computer "
                                      "went down) before it wrote anything into the report, which is as it was last "
                                      "saved.  Its journal " + journal + " put nothing back, and is gone."))
            << r.notice.toStdString();
        EXPECT_FALSE(QFile::exists(journal));
        EXPECT_EQ(ws().db().scalar("SELECT Salaries FROM A WHERE LineNum = 5").toDouble(), salary);
        ws().releaseReport();
        const OpenResult again = OpenReportFile(path, "Brevane");
        ASSERT_EQ(again.kind, OpenResult::Opened) << again.message.toStdString();
        EXPECT_EQ(again.notice, "");
        ws().releaseReport();
        EXPECT_EQ(fileBytes(path), original);
    }

    cutOwnChange(path, CutAt::AfterTheFileIsWritten);
    const QByteArray changed = fileBytes(path);
    writeFileBytes(journal, fileBytes(journal) + superJournalRecord(QFile::encodeName(scratch.filePath("gone-mj1"))));
    ASSERT_EQ(playedByTheEngine(changed, fileBytes(journal)).file, changed);
    const OpenResult r = OpenReportFile(path, "Brevane");
    ASSERT_EQ(r.kind, OpenResult::Opened) << r.message.toStdString();
    EXPECT_EQ(r.notice, "");
    EXPECT_EQ(ws().db().scalar("SELECT Salaries FROM A WHERE LineNum = 5").toDouble(), 2222);
    ws().releaseReport();
    EXPECT_EQ(filesIn(dir.path()), QStringList{"Mercy.CRF"});
}

// A report half written by Calculate Entire CRF, ended in its commit, beside its own journal with
// one field of its header that the engine refuses, so that it plays nothing of it: the report is not
// whole without it, and the journal is the only record of the pages the commit wrote over (with that
// field put right, the engine plays it and the report is whole). Open, the import, and Save As and
// New onto the report leave both byte for byte, each saying that the report is damaged, why the
// engine cannot play the journal, that both are kept and what to do, and Open owes no notice. The
// journal put right, the next Open takes the change back, saying only that.
TEST_F(Judgement, AJournalTheEngineCannotPlayStaysBesideAReportNotWholeWithoutIt) {
    const QString journal = path + "-journal";
    halfWrittenByCalculate(path);
    if (HasFatalFailure()) return;
    const QByteArray half = fileBytes(path), hot = fileBytes(journal);
    ASSERT_FALSE(wholeAlone(half)) << "the commit cut short left the report whole";
    ASSERT_TRUE(wholeAlone(playedByTheEngine(half, hot).file));
    const QString sector = QString::number(headerOf(hot).sector);
    const QString gone = scratch.filePath("gone-mj1");
    const auto with = [&](qint64 at, const QByteArray& bytes) {
        return QByteArray(hot).replace(at, bytes.size(), bytes);
    };
    // The import reads around a journal the engine takes no notice of (readsAround): it tells the
    // report damaged as it tells any other, and leaves the journal as it leaves the report.
    const struct {
        const char* what;
        QByteArray journal;
        QString why;
        bool readsAround = false;
    } cases[] = {
        {"its sector size 500", with(20, be32(500)),
         "its header gives the sector size 500, which is no power of two from 32 to 65536"},
        {"its page size 1000", with(24, be32(1000)),
         "its header gives the page size 1000, which is no power of two from 512 to 65536"},
        {"cut to 28 bytes", hot.left(28),
         "it holds 28 bytes, fewer than the first sector of " + sector + " bytes its header gives"},
        {"a super-journal that is missing", hot + superJournalRecord(QFile::encodeName(gone)),
         "it names the super-journal " + gone + " of a change of several files at once, which no longer stands, "
         "and the engine takes that change for finished"},
        {"its header cleared", with(0, QByteArray(8, '\0')), "its first byte is zero, which marks a header never begun",
         true},
    };
    const QString damaged = "The cost report file " + path + " is damaged (";
    NewReportRequest request;
    request.path = path;
    request.identity = {"2088", "45-6789", QDate(2025, 7, 1), QDate(2026, 6, 30), "Lakeside Rehab Center"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path);
        writeFileBytes(path, half);
        QFile::remove(journal);
        writeFileBytes(journal, c.journal);
        ASSERT_EQ(leftByTheEngine(half, c.journal), half);
        const auto before = family(path);
        const QString kept = "  " + journal + " stands beside it: the journal of a change of it begun " +
                             begunAsTold(journal) + " that was never finished, which the database engine cannot play "
                             "back (" + c.why + ").  It may hold the only record of pages the report held before that "
                             "change, so both are kept: ";
        const QString left = ", and it and " + journal + " are left as they are.  Keep the two together";

        const OpenResult r = OpenReportFile(path, "Brevane");
        EXPECT_EQ(r.kind, OpenResult::NotAReport);
        EXPECT_EQ(r.title, kInvalidTitle);
        expectDamagedBetween(r.message, damaged,
                             kept + "the report is not opened" + left + ", and open a backup of the report, or a copy "
                             "of it kept elsewhere.");
        EXPECT_FALSE(ws().isOpen());
        EXPECT_EQ(family(path), before);
        // No notice is owed: none stands beside the report.
        EXPECT_EQ(filesIn(dir.path()), QStringList({"Mercy.CRF", "Mercy.CRF-journal"}));
        // In a folder marked read-only (which a user the system lets write anyway could still
        // write), no connection that may write reads the report: its engine would take the journal
        // up and remove it unchecked.
        if (!c.readsAround) {
            const QFile::Permissions folder = QFileInfo(dir.path()).permissions();
            ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
            const OpenResult readOnly = OpenReportFile(path, "Brevane");
            QFile::setPermissions(dir.path(), folder);
            EXPECT_EQ(readOnly.kind, OpenResult::ReadOnly);
            EXPECT_EQ(readOnly.message,
                      journal + " stands beside the cost report file " + path + ": the journal of a change that was "
                      "never finished, which the database engine cannot play back (" + c.why + ").  Brevane 2088 "
                      "checks the report without it and removes it only once the report passes: that needs the right "
                      "to write in its folder, which is read-only.  It is not opened; it and " + journal + " are left "
                      "as they are.  Make the folder writable, or copy the file and its journal together to a folder "
                      "where you may write, and open it again.");
            EXPECT_EQ(family(path), before);
        }
        // Open as the program ships (a child copy, the engine's own file layer) takes no step on the
        // folder.
        const ChildRun shipped = RunKillChild({"open", path}, {dir.path(), 0});
        EXPECT_FALSE(shipped.done);
        EXPECT_EQ(shipped.steps, QStringList());
        EXPECT_EQ(family(path), before);

        const QString refused = importRefusal(path);
        expectDamagedBetween(refused,
                             "The CRF file that was selected (\"" + path + "\") is not a valid CRF file.  " + damaged,
                             c.readsAround ? QString("  Nothing is imported from it; it is left as it is.  Open a "
                                                     "backup of the report, or a copy of it kept elsewhere.")
                                           : kept + "nothing is imported from it" + left + ", and import from a "
                                             "backup of the report, or a copy of it kept elsewhere.");
        EXPECT_EQ(family(path), before);
        // Where the copy the import checks alone cannot be written, whether the report is whole
        // without the journal is not known: both are kept all the same.
        if (!c.readsAround) {
            ImportFileCheck untold;
            {
                const FileSizeLimit noRoom(0);
                untold = CheckImportFile(path, {});
            }
            EXPECT_EQ(untold.kind, ImportFileCheck::Invalid);
            EXPECT_EQ(untold.why, "Whether the cost report file " + path + " is whole without the journal beside it "
                                  "could not be told." + kept + "nothing is imported from it" + left +
                                  ", and try again.");
            EXPECT_EQ(family(path), before);
        }

        const QString report = scratch.filePath("Open.CRF");
        QFile::remove(report);
        makeWholeReport(scratch.path(), "Open.CRF");
        ASSERT_EQ(OpenReportFile(report, "Brevane").kind, OpenResult::Opened);
        QString problem;
        EXPECT_FALSE(SaveReportFileAs(path, &problem));
        expectDamagedBetween(problem, damaged, kept + path + " is not replaced" + left + ".  Choose another name.");
        EXPECT_EQ(ws().CrfPath, report);
        ws().releaseReport();
        EXPECT_EQ(family(path), before);

        const NewReportResult made = CreateNewCrf(request);
        EXPECT_FALSE(made.created);
        const QString naming = "The new cost report file " + path + " could not be given its name: ";
        EXPECT_TRUE(made.problem.startsWith(naming + damaged)) << made.problem.toStdString();
        EXPECT_TRUE(made.problem.contains(kept + path + " is not replaced" + left + ".  The report as it was built "
                                          "is kept as "))
            << made.problem.toStdString();
        EXPECT_TRUE(made.problem.endsWith(", and the existing file of that name is unchanged."))
            << made.problem.toStdString();
        ws().releaseReport();
        EXPECT_EQ(family(path), before);
        for (const QString& name : filesIn(dir.path()))
            if (!name.startsWith("Mercy.CRF")) QFile::remove(dir.filePath(name));
        EXPECT_EQ(filesIn(dir.path()), QStringList({"Mercy.CRF", "Mercy.CRF-journal"}));
    }

    // The journal put right: the change is taken back, and nothing else is told.
    QFile::remove(journal);
    writeFileBytes(journal, hot);
    const QString began = begunAsTold(journal);
    const OpenResult r = NoticeShown(OpenReportFile(path, "Brevane"));
    ASSERT_EQ(r.kind, OpenResult::Opened) << r.message.toStdString();
    EXPECT_EQ(r.noticeTitle, "Unfinished Change Taken Back");
    EXPECT_EQ(r.notice, "A change of the cost report file " + path + " begun " + began +
                            " was not finished: the program writing it was stopped (ended, or the computer went down) "
                            "before it could.  Its journal " + journal + " put the report back as it was last saved, "
                            "and is gone; what that change wrote is not in the report.");
    ws().releaseReport();
    EXPECT_EQ(filesIn(dir.path()), QStringList{"Mercy.CRF"});
}

// Open, as the program ships (a child copy, the engine's own file layer), of a whole report beside
// a journal whose header the engine refuses (its sector size 500) removes the journal only once
// the report has passed its check without it: ended at each of its steps, it leaves the report
// byte for byte with the journal byte for byte beside it, or the report without it; either way
// the next Open opens the report as it was, and what Open says of the journal (that it put nothing
// back) is told once, by the Open ended or by the next, with nothing left beside the report.
TEST_F(Judgement, OpenEndedAtAnyStepLeavesAJournalItCannotPlayOrAReportThatPassedWithoutIt) {
    const QString journal = path + "-journal";
    KillChildServer server;
    const QStringList open{"open", path};
    // Opened once as the program opens it, so that it holds what every Open brings it up to.
    ASSERT_TRUE(server.run(open, {dir.path()}).done);
    const QByteArray original = fileBytes(path);
    const auto tables = tableFingerprints(path);
    cutOwnChange(path, CutAt::BeforeTheFileIsWritten);
    ASSERT_EQ(fileBytes(path), original);
    const QByteArray torn = QByteArray(fileBytes(journal)).replace(20, 4, be32(500));
    const auto tellsWhatItHeld = [](const QString& title) { return title == "Unfinished Change Wrote Nothing"; };
    const auto restore = [&] {
        for (const QString& name : filesIn(dir.path())) QFile::remove(dir.filePath(name));
        writeFileBytes(path, original);
        writeFileBytes(journal, torn);
    };
    restore();
    const ChildRun whole = server.run(open, {dir.path()});
    ASSERT_TRUE(whole.done) << whole.output.toStdString();
    const int steps = int(whole.steps.size());
    ASSERT_GT(steps, 0);
    int endedWithBoth = 0, endedWithoutTheJournal = 0;
    for (int step = 1; step <= steps; ++step) {
        restore();
        const ChildRun ended = server.run(open, {dir.path(), step});
        ASSERT_TRUE(ended.killed) << "not ended at step " << step;
        const std::string where = ended.killedAt().toStdString();
        EXPECT_EQ(fileBytes(path), original) << where;
        if (QFile::exists(journal)) {
            EXPECT_EQ(fileBytes(journal), torn) << where;
            ++endedWithBoth;
        } else {
            ++endedWithoutTheJournal;
        }
        scope.user->boxes.clear();
        const OpenResult next = NoticeShown(OpenReportFile(path, "Brevane"));
        ASSERT_EQ(next.kind, OpenResult::Opened) << where << ": " << next.message.toStdString();
        ws().releaseReport();
        int told = tellsWhatItHeld(next.noticeTitle) ? 1 : 0;
        for (const QString& line : ended.output.split('\n'))
            told += line.startsWith("box ") && tellsWhatItHeld(line.mid(4).section('\t', 0, 0));
        EXPECT_GE(told, 1) << where;
        EXPECT_EQ(tableFingerprints(path), tables) << where;
        EXPECT_EQ(filesIn(dir.path()), QStringList{"Mercy.CRF"}) << where;
    }
    EXPECT_GT(endedWithBoth, 0);
    EXPECT_GT(endedWithoutTheJournal, 0);
}

// Another report's journal under the report's journal name (files restored by hand beside a
// crashed run's journal, a folder copied together) is never played back into the report: Open
// refuses the report, saying what stands beside it and what to do, Save As and New refuse it as
// the file to replace, and the report and the journal stay byte for byte. Moved away, the journal
// no longer stands in the way.
TEST_F(Judgement, AnotherFilesJournalIsNeverPlayedIntoTheReport) {
    const QString journal = path + "-journal";
    const QByteArray foreign = anotherReportsJournal();
    writeFileBytes(journal, foreign);
    const auto before = family(path);

    const OpenResult r = OpenReportFile(path, "Brevane");
    EXPECT_EQ(r.kind, OpenResult::NotAReport);
    EXPECT_EQ(r.title, kInvalidTitle);
    EXPECT_TRUE(r.message.startsWith(journal + " stands beside the cost report file " + path +
                                     ", but nothing shows it to be the journal of a change of " + path + ": "))
        << r.message.toStdString();
    EXPECT_TRUE(r.message.endsWith(".  It is not opened; it and " + journal + " are left as they are.  " + path +
                                   " is whole without it.  A report "
                                   "restored from a backup, or copied from elsewhere, needs no journal of a later "
                                   "change: move " + journal + " out of the folder (it may belong to a file kept "
                                   "elsewhere), then try again."))
        << r.message.toStdString();
    EXPECT_FALSE(ws().isOpen());
    EXPECT_EQ(family(path), before);

    // Save As onto it, and New.
    const QString report = makeWholeReport(scratch.path(), "Open.CRF");
    ASSERT_EQ(OpenReportFile(report, "Brevane").kind, OpenResult::Opened);
    QString problem;
    EXPECT_FALSE(SaveReportFileAs(path, &problem));
    EXPECT_TRUE(problem.endsWith(path + " is not replaced; it and " + journal + " are left as they are.  " + path +
                                 " is whole without it.  A report "
                                 "restored from a backup, or copied from elsewhere, needs no journal of a later "
                                 "change: move " + journal + " out of the folder (it may belong to a file kept "
                                 "elsewhere).  Choose another name."))
        << problem.toStdString();
    EXPECT_EQ(ws().CrfPath, report);
    ws().releaseReport();
    EXPECT_EQ(family(path), before);
    NewReportRequest request;
    request.path = path;
    request.identity = {"2088", "45-6789", QDate(2025, 7, 1), QDate(2026, 6, 30), "Lakeside Rehab Center"};
    const NewReportResult made = CreateNewCrf(request);
    EXPECT_FALSE(made.created);
    EXPECT_TRUE(made.problem.contains("but nothing shows it to be the journal of a change of " + path))
        << made.problem.toStdString();
    EXPECT_EQ(family(path), before);

    ASSERT_TRUE(QFile::remove(journal));
    EXPECT_EQ(OpenReportFile(path, "Brevane").kind, OpenResult::Opened);
}

// A journal that comes to stand beside the name New has chosen in the instant before its new
// report takes the name is another file's: New says so, and the next Open refuses the new report
// with it, leaving both byte for byte, never playing it in.
TEST_F(Judgement, AJournalArrivingAsNewGivesItsReportTheNameIsNeverPlayedIntoIt) {
    const QString target = dir.filePath("Lakeside.CRF");
    const QByteArray foreign = anotherReportsJournal();
    FileStepHooks::before = [&](const char* step, const QString& to) {
        if (QLatin1String(step) == QLatin1String("rename") && to == target && !QFile::exists(target + "-journal"))
            writeFileBytes(target + "-journal", foreign);
    };
    NewReportRequest request;
    request.path = target;
    request.identity = {"2088", "45-6789", QDate(2025, 7, 1), QDate(2026, 6, 30), "Lakeside Rehab Center"};
    const NewReportResult made = CreateNewCrf(request);
    FileStepHooks::before = nullptr;
    EXPECT_TRUE(made.problem.contains("came to stand beside it")) << made.problem.toStdString();
    ASSERT_TRUE(QFile::exists(target));
    const auto before = family(target);
    const OpenResult r = OpenReportFile(target, "Brevane");
    EXPECT_EQ(r.kind, OpenResult::NotAReport);
    EXPECT_TRUE(r.message.contains("but nothing shows it to be the journal of a change of " + target))
        << r.message.toStdString();
    EXPECT_EQ(family(target), before);
}

// The report's own journal whose pages, played back, leave it damaged (a page of the journal
// garbled where its checksum does not look): the copy it was played back on fails its check, and
// the report and its journal stay byte for byte, the preparer told what to do.
TEST_F(Judgement, AnOwnJournalThatLeavesTheReportDamagedLeavesBothByteForByte) {
    const QString journal = path + "-journal";
    cutOwnChange(path, CutAt::InTheMiddle);
    QByteArray bytes = fileBytes(journal);
    const int sector = (uchar(bytes[20]) << 24) | (uchar(bytes[21]) << 16) | (uchar(bytes[22]) << 8) | uchar(bytes[23]);
    const int pageSize = (uchar(bytes[24]) << 24) | (uchar(bytes[25]) << 16) | (uchar(bytes[26]) << 8) | uchar(bytes[27]);
    // Every record's page header (bytes 1 to 7 of the page, which the checksum never reads) made
    // nonsense, but the first page's and the mark's (the second): each other page it puts back is
    // no page the engine can read.
    for (qsizetype at = sector; at + pageSize + 8 <= bytes.size(); at += pageSize + 8) {
        const int page = (uchar(bytes[at]) << 24) | (uchar(bytes[at + 1]) << 16) | (uchar(bytes[at + 2]) << 8) |
                         uchar(bytes[at + 3]);
        if (page > 2)
            for (int i = 1; i < 8; ++i) bytes[at + 4 + i] = char(0xEE);
    }
    writeFileBytes(journal, bytes);
    const auto before = family(path);
    const OpenResult r = OpenReportFile(path, "Brevane");
    EXPECT_EQ(r.kind, OpenResult::NotAReport);
    EXPECT_TRUE(r.message.startsWith("The cost report file " + path + " holds a change that was never finished (its "
                                     "journal " + journal + ", left when a program writing it ended), and the file "
                                     "that journal puts back is not whole ("))
        << r.message.toStdString();
    EXPECT_TRUE(r.message.endsWith(").  It is not opened; it and " + journal + " are left as they are.  Open a backup "
                                   "of the report, or a copy of it kept elsewhere."))
        << r.message.toStdString();
    EXPECT_EQ(family(path), before);
    EXPECT_EQ(filesIn(dir.path()), QStringList({"Mercy.CRF", "Mercy.CRF-journal"}));
}

// A "-wal" beside a report its header keeps in the rollback journal is none of the report's own
// (a program that keeps a file in WAL journal mode marks its header at once): another report's,
// here, with another value on line 5. Nothing of it reaches the report, at Open, as the file to
// import or as the file Save As replaces; it stays where the preparer sees it, and no "-shm" is
// made beside it.
TEST_F(Judgement, AWalBesideAReportInTheRollbackJournalIsNeverRead) {
    const QString wal = path + "-wal";
    const QString other = scratch.filePath("Other.CRF");
    ASSERT_TRUE(QFile::copy(path, other));
    {
        OtherProgram writer(other);
        writer.ok("PRAGMA journal_mode = WAL");
        writer.ok("UPDATE A SET Salaries = 2222 WHERE LineNum = 5");
        writer.kill();
    }
    writeFileBytes(wal, fileBytes(other + "-wal"));
    ASSERT_EQ(journalModeMarks(path), QByteArray("\x01\x01", 2));
    const double salary = salaryInFileAlone(path);
    const auto before = family(path);

    const OpenResult r = OpenReportFile(path, "Brevane");
    EXPECT_EQ(r.kind, OpenResult::NotAReport);
    EXPECT_EQ(r.message, wal + " stands beside the cost report file " + path + ", but it is none of its own: " +
                             path + " is kept in one file with a rollback journal, so what " + wal + " holds belongs "
                             "to another file, or is in " + path + " already.  Nothing of it is read into " + path +
                             ".  It is not opened; it and " + wal + " are left as they are.  Move " + wal + " out of "
                             "the folder (it may belong to a file kept elsewhere), then try again.");
    EXPECT_EQ(family(path), before);
    EXPECT_EQ(filesIn(dir.path()), QStringList({"Mercy.CRF", "Mercy.CRF-wal"}));
    EXPECT_TRUE(importRefusal(path).contains(": " + path + " is kept in one file with a rollback journal"));

    const QString report = makeWholeReport(scratch.path(), "Open.CRF");
    ASSERT_EQ(OpenReportFile(report, "Brevane").kind, OpenResult::Opened);
    QString problem;
    EXPECT_FALSE(SaveReportFileAs(path, &problem));
    EXPECT_TRUE(problem.contains(path + " is not replaced; it and " + wal + " are left as they are."))
        << problem.toStdString();
    ws().releaseReport();
    EXPECT_EQ(family(path), before);
    EXPECT_EQ(salaryInFileAlone(path), salary);
}

// The sentence of a report in WAL journal mode refused for the "-wal" of changes beside it, at
// Open or the import ("open" or "import from"), its "-shm" standing beside it as well.
std::string unprovenWalText(const QString& path, const char* use) {
    const QString wal = path + "-wal", shm = path + "-shm";
    const QString then = QString(use) == "open" ? "It is not opened" : "Nothing is imported from it";
    return (wal + " stands beside the cost report file " + path + ", which another program put in SQLite's WAL "
            "journal mode: changes that a program left there when it ended before writing them into a file.  A "
            "\"-wal\" does not name the file it belongs to, so nothing shows that they are changes of " + path + ".  " +
            then + "; it, " + wal + " and " + shm + " are left as they are.  If they are, open " + path + " in the "
            "program that made them and close it there, which writes them into the file, then try again; to " + use +
            " " + path + " as it stood without them, move " + wal + " out of the folder (it may belong to a file kept "
            "elsewhere), then try again.")
        .toStdString();
}

// A report another program put in SQLite's WAL journal mode and closed (every change in the file):
// Open checks a copy of it, puts the file back into one file with a rollback journal and says so;
// the copy takes the report's name. Killed instead, that program left its changes in a "-wal",
// which names no database: Open and the import refuse the report, leaving it, the "-wal" and the
// "-shm" byte for byte, and say what to do; done (the program that made them closes the file),
// Open brings the report together with them.
TEST_F(Judgement, AReportAnotherProgramLeftInWalModeIsBroughtIntoOneFileOnlyWithoutAWal) {
    const QString wal = path + "-wal";
    {
        OtherProgram other(path);
        other.ok("PRAGMA journal_mode = WAL");
        other.ok("UPDATE A SET Salaries = 4321 WHERE LineNum = 5");
        other.kill();
    }
    ASSERT_EQ(journalModeMarks(path), QByteArray("\x02\x02", 2));
    ASSERT_GT(QFileInfo(wal).size(), 0);
    const auto before = family(path);
    OpenResult r = OpenReportFile(path, "Brevane");
    EXPECT_EQ(r.kind, OpenResult::NotAReport);
    EXPECT_EQ(r.message.toStdString(), unprovenWalText(path, "open"));
    EXPECT_EQ(family(path), before);
    const QString refused = importRefusal(path);
    EXPECT_TRUE(refused.endsWith(QString::fromStdString(unprovenWalText(path, "import from")))) << refused.toStdString();
    EXPECT_EQ(family(path), before);

    // The program that made them opens the file and closes it, which writes them into it.
    {
        OtherProgram other(path);
        EXPECT_EQ(other.value("SELECT Salaries FROM A WHERE LineNum = 5").toDouble(), 4321);
    }
    ASSERT_FALSE(QFileInfo::exists(wal));
    ASSERT_EQ(journalModeMarks(path), QByteArray("\x02\x02", 2));
    r = NoticeShown(OpenReportFile(path, "Brevane"));
    ASSERT_EQ(r.kind, OpenResult::Opened) << r.message.toStdString();
    EXPECT_EQ(r.noticeTitle, "Report File Brought Together");
    EXPECT_EQ(r.notice, "The report file " + path + " was in SQLite's WAL journal mode, which another program set.  "
                        "Brevane 2088 checked it and put it back into one file with a rollback journal, as it keeps "
                        "every report.");
    EXPECT_EQ(filesIn(dir.path()), QStringList{"Mercy.CRF"});
    EXPECT_EQ(journalModeMarks(path), QByteArray("\x01\x01", 2));
    EXPECT_EQ(salaryInFileAlone(path), 4321);
    EXPECT_TRUE(CloseReportFile().compacted);
}

// A report another program left in WAL journal mode (every change in the file) with a journal
// beside it that the engine plays nothing of: empty, its header torn, or the journal of a change
// of several files that was finished. The engine takes the file in WAL journal mode all the same,
// so it goes the road of every such report: a copy, put back into one file and checked, takes its
// name, and the report file itself is never written, so that no kill on the way can leave beside
// it a journal of Open's own making. Nothing of the family is left beside it.
TEST_F(Judgement, AReportInWalModeWithAJournalThatPlaysNothingIsBroughtTogetherOnACopy) {
    const QString journal = path + "-journal";
    // A journal of a change of this report cut short while the file was still kept in the rollback
    // journal, the file as it was before it.
    const QString other = scratch.filePath("Other.CRF");
    ASSERT_TRUE(QFile::copy(path, other));
    cutOwnChange(other, CutAt::InTheMiddle);
    const QByteArray cut = fileBytes(other + "-journal");
    {
        OtherProgram wal(path);
        wal.ok("PRAGMA journal_mode = WAL");
        wal.ok("UPDATE A SET Salaries = 4321 WHERE LineNum = 5");
    }
    ASSERT_EQ(journalModeMarks(path), QByteArray("\x02\x02", 2));
    ASSERT_EQ(filesIn(dir.path()), QStringList{"Mercy.CRF"});
    const QByteArray inWalMode = fileBytes(path);
    const struct {
        const char* what;
        QByteArray journal;
    } cases[] = {
        {"an empty journal", QByteArray()},
        {"a torn journal", QByteArray(cut).replace(24, 4, QByteArray("\0\0\x0f\xff", 4))},
        {"the journal of a finished change of several files",
         cut + superJournalRecord(QFile::encodeName(scratch.filePath("gone-mj1")))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path);
        writeFileBytes(path, inWalMode);
        writeFileBytes(journal, c.journal);
        const QString witness = dir.filePath(".witness");
        ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(witness).constData()), 0);
        const OpenResult r = NoticeShown(OpenReportFile(path, "Brevane"));
        ASSERT_EQ(r.kind, OpenResult::Opened) << r.message.toStdString();
        EXPECT_EQ(r.noticeTitle, "Report File Brought Together");
        EXPECT_EQ(r.notice, "The report file " + path + " was in SQLite's WAL journal mode, which another program "
                            "set.  Brevane 2088 checked it and put it back into one file with a rollback journal, as "
                            "it keeps every report.");
        EXPECT_EQ(ws().db().scalar("SELECT Salaries FROM A WHERE LineNum = 5").toDouble(), 4321);
        ws().releaseReport();
        EXPECT_EQ(fileBytes(witness), inWalMode);
        EXPECT_NE(namesOf(path), 2u);
        ASSERT_TRUE(QFile::remove(witness));
        EXPECT_EQ(filesIn(dir.path()), QStringList{"Mercy.CRF"});
        EXPECT_EQ(journalModeMarks(path), QByteArray("\x01\x01", 2));
    }
}

// Another report's "-wal" beside a report another program left in WAL journal mode (a copy of it
// changed in that mode, whose "-wal" came under the report's name): it is as good a "-wal" of the
// report as any, and is never written into it. Moved out of the folder as the refusal says, the
// report opens as it stood without it, and the notice says nothing of changes.
TEST_F(Judgement, AnotherReportsWalBesideAReportInWalModeCostsTheReportNothing) {
    const QString wal = path + "-wal";
    {
        OtherProgram other(path);
        other.ok("PRAGMA journal_mode = WAL");
        other.ok("UPDATE A SET Salaries = 1234 WHERE LineNum = 5");
    }
    const QString copy = scratch.filePath("Other.CRF");
    ASSERT_TRUE(QFile::copy(path, copy));
    {
        OtherProgram writer(copy);
        writer.ok("UPDATE A SET Salaries = 2222 WHERE LineNum = 5");
        writer.kill();
    }
    writeFileBytes(wal, fileBytes(copy + "-wal"));
    const auto before = family(path);
    OpenResult r = OpenReportFile(path, "Brevane");
    EXPECT_EQ(r.kind, OpenResult::NotAReport);
    EXPECT_TRUE(r.message.contains("nothing shows that they are changes of " + path)) << r.message.toStdString();
    EXPECT_EQ(family(path), before);
    EXPECT_EQ(filesIn(dir.path()), QStringList({"Mercy.CRF", "Mercy.CRF-wal"}));

    ASSERT_TRUE(QFile::rename(wal, scratch.filePath("Mercy.CRF-wal")));
    r = NoticeShown(OpenReportFile(path, "Brevane"));
    ASSERT_EQ(r.kind, OpenResult::Opened) << r.message.toStdString();
    EXPECT_FALSE(r.notice.contains("change")) << r.notice.toStdString();
    EXPECT_EQ(ws().db().scalar("SELECT Salaries FROM A WHERE LineNum = 5").toDouble(), 1234);
    ws().releaseReport();
    EXPECT_EQ(filesIn(dir.path()), QStringList{"Mercy.CRF"});
}

// A report another program still keeps open in WAL journal mode, with changes in its "-wal" or
// none, is refused as in use, saying why; the report, its "-wal" and that program's "-shm" stay
// byte for byte: nothing reads the file through the engine meanwhile.
TEST_F(Judgement, AReportKeptOpenInWalModeIsRefusedWithItsFamilyByteForByte) {
    const BusyTimeout shortWait(20);
    const QString wal = path + "-wal", shm = path + "-shm";
    OtherProgram keeping(path);
    keeping.ok("PRAGMA journal_mode = WAL");
    for (const bool checkpointed : {false, true}) {
        SCOPED_TRACE(checkpointed ? "its changes written into the file" : "its changes in the -wal");
        keeping.ok("UPDATE A SET Salaries = 4321 WHERE LineNum = 5");
        if (checkpointed) keeping.ok("PRAGMA wal_checkpoint(TRUNCATE)");
        ASSERT_EQ(QFileInfo(wal).size() > 0, !checkpointed);
        db::Database::allowHeldFileWaitAgain();
        const auto before = family(path);
        const OpenResult r = OpenReportFile(path, "Brevane");
        EXPECT_EQ(r.kind, OpenResult::InUse);
        EXPECT_EQ(r.message, "Another program keeps the report file " + path + " open in SQLite's WAL journal mode, "
                             "with " + wal + " beside it, so what " + wal + " holds cannot be written into the report "
                             "file.  It is not opened; it, " + wal + " and " + shm + " are left as they are.  Try "
                             "again once that program has let the file go.");
        EXPECT_FALSE(ws().isOpen());
        EXPECT_EQ(family(path), before);
        EXPECT_EQ(filesIn(dir.path()), QStringList({"Mercy.CRF", "Mercy.CRF-shm", "Mercy.CRF-wal"}));
    }
}

// Open checks a report another program changed beside the windows, held as the Open command holds
// it: the engine's check and the program's own read the file one after the other on a thread of
// their own, and the windows' thread yields to the window system while they do (the first read
// there waits for a yield); every yield is the windows' thread's. The report opens with that
// program's change.
TEST_F(Judgement, OpenChecksAReportAnotherProgramChangedWithTheWindowsPainting) {
    // The engine's reads are told by the counting file layer, in front of the engine's own while
    // this test runs.
    const CountingFileLayer counting;
    {
        OtherProgram other(path);
        other.ok("UPDATE A SET Salaries = 4321 WHERE LineNum = 5");
    }
    const std::thread::id windows = std::this_thread::get_id();
    std::mutex m;
    std::condition_variable yielded;
    int yields = 0;
    bool waited = false, yieldedWhileChecking = false;
    std::set<std::thread::id> readers, yielders;
    OnDatabaseFileRead([&](const char* file) {
        if (!QString::fromUtf8(file).endsWith("/Mercy.CRF")) return;
        std::unique_lock<std::mutex> lock(m);
        readers.insert(std::this_thread::get_id());
        if (std::this_thread::get_id() == windows || waited) return;
        waited = true;
        const int before = yields;
        yieldedWhileChecking = yielded.wait_for(lock, std::chrono::seconds(5), [&] { return yields > before; });
    });
    OpenResult r;
    {
        const LongOperation opening([&] {
            const std::lock_guard<std::mutex> lock(m);
            ++yields;
            yielders.insert(std::this_thread::get_id());
            yielded.notify_all();
        });
        r = OpenReportFile(path, "Brevane");
    }
    OnDatabaseFileRead(nullptr);
    ASSERT_EQ(r.kind, OpenResult::Opened) << r.message.toStdString();
    EXPECT_TRUE(waited) << "nothing read the report beside the windows";
    EXPECT_TRUE(yieldedWhileChecking);
    EXPECT_EQ(yielders, std::set<std::thread::id>{windows});
    EXPECT_EQ(readers.size(), 2u);
    EXPECT_EQ(ws().db().scalar("SELECT Salaries FROM A WHERE LineNum = 5").toDouble(), 4321);
}

// Damage at random places of a report, as a worn drive or a copy gone wrong leaves it: whatever
// Open makes of each damaged copy, it never opens one that the engine's own check of the whole
// file, run on a connection of another tool, does not find whole, and a copy it refuses stays
// byte for byte.
TEST_F(Judgement, ARandomlyDamagedReportIsNeverOpenedUnlessItIsWhole) {
    std::mt19937 random(2088);
    const QByteArray whole = fileBytes(path);
    const QString copy = scratch.filePath("Damaged.CRF");
    int refused = 0;
    for (int round = 0; round < 80; ++round) {
        SCOPED_TRACE(round);
        QFile::remove(copy);
        writeFileBytes(copy, whole);
        DamageAtRandom(copy, random);
        const QByteArray damaged = fileBytes(copy);
        // What the engine's whole check says of the damaged bytes, on a copy of them.
        const QString probe = scratch.filePath("probe.db");
        QFile::remove(probe);
        writeFileBytes(probe, damaged);
        sqlite3* h = nullptr;
        sqlite3_open_v2(QFile::encodeName(probe).constData(), &h, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        bool wholeFile = sqlite3_prepare_v2(h, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
                         sqlite3_step(st) == SQLITE_ROW &&
                         QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "ok";
        wholeFile = wholeFile && sqlite3_step(st) == SQLITE_DONE;
        sqlite3_finalize(st);
        sqlite3_close(h);

        const OpenResult r = OpenReportFile(copy, "Brevane");
        if (r.kind == OpenResult::Opened) {
            EXPECT_TRUE(wholeFile) << "opened a damaged file";
            ws().releaseReport();
        } else {
            ++refused;
            EXPECT_EQ(fileBytes(copy), damaged) << r.message.toStdString();
            EXPECT_EQ(SidecarsOf(copy).size(), 0u);
        }
    }
    // Most random damage breaks a page the check reads.
    EXPECT_GT(refused, 40);
}

}  // namespace brevane::test
