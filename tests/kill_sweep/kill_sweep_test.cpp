// The kill sweep: the program's own commands ended at every step by which they change the files of
// the report's folder, as the program ships. Each command runs in a child copy of the program
// (tests/kill_child), built of its own libraries with nothing of the tests in front of the
// database engine, which the tests' preload library (tests/kill_steps) ends with SIGKILL before
// its nth write, sync, truncation, rename, link or removal of a file of the folder, for every n
// up to the steps the command takes whole (on the report the program makes with its default
// cost-center list a command takes 17 to some 160 of them). On a report of about 250 cost
// centers the entry and Calculate Entire CRF are ended at the first and the last step of each run
// of steps of one kind on one file (Calculate: 110 of 181 steps at the small cache, 10 of 145 at
// the program's): a kill within a run leaves what a kill at one of its ends leaves, with more or
// fewer pages of one file written, and every step of every kind is tried on the small report. This
// process, with the engine's own file layer, then opens the report as the Open menu does and
// judges the pair the kill left: what Open said, and what the tables hold (KillSweep::judge holds
// the table of the pairs it accepts). The whole run of each command shows in its steps what it
// must do and what a power cut needs (step_rules.h), and no change of a file of the folder that no
// step counted. Each command runs at a cache of a few pages and at the program's own, and prints
// its counts.

#include "app/windows/main_commands.h"
#include "app/windows/main_window.h"
#include "core/catalogue.h"
#include "core/identity.h"
#include "core/ports.h"
#include "core/registry.h"
#include "core/windows/loaded_windows.h"
#include "core/working_state.h"
#include "costcenters/cost_centers.h"
#include "ecr/fingerprint.h"
#include "shell/file_safety.h"
#include "shell/new_report.h"
#include "shell/report_file.h"
#include "shell/shell_fixture.h"
#include "step_rules.h"
#include "support/files.h"
#include "support/fixtures.h"
#include "support/kill_steps.h"
#include "support/worksheet_tables.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace brevane::test {
namespace {

// What a report holds, table by table (its mark apart, which every change renews at random): every
// field and row, with the moments the program stamps on what it writes (a worksheet's make and
// calculation, a log line) left out, so that a state is the same whenever it was written.
using Rows = std::map<QString, QByteArray>;

// A text the program stamps a moment with ("2026-12-15 09:30:12"; a date alone, at midnight, is
// an entry).
bool isMoment(const QString& text) {
    static const QString digits = QStringLiteral("dddd-dd-dd dd:dd:dd");
    if (text.size() != digits.size() || text.endsWith(QLatin1String("00:00:00"))) return false;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (digits[i] == QLatin1Char('d') ? !text[i].isDigit() : text[i] != digits[i]) return false;
    return true;
}

Rows rowsOf(db::Database& d) {
    Rows rows;
    for (const QString& t : d.tableNames()) {
        QCryptographicHash h(QCryptographicHash::Sha1);
        h.addData(d.fieldNames(t).join(QLatin1Char(',')).toUtf8());
        for (const auto& row : d.query(QStringLiteral("SELECT * FROM ") + db::quoteIdent(t) + QStringLiteral(" ORDER BY rowid"))) {
            h.addData(QByteArrayView("\n"));
            for (const auto& v : row.values()) {
                const QString text = v.isNull() ? QStringLiteral("|Null")
                                     : v.isText() ? QStringLiteral("|\"") + (isMoment(v.toString()) ? QStringLiteral("<moment>") : v.toString())
                                                  : QStringLiteral("|") + QString::number(v.toDouble(), 'g', 17);
                h.addData(QByteArrayView(reinterpret_cast<const char*>(text.constData()), text.size() * 2));
            }
        }
        rows[t] = h.result();
    }
    return rows;
}

// The preparer at the next Open: every box is recorded; a question (whether to take back another
// program's change) is answered No, so that nothing is taken back that Open does not take back
// on its own.
class Preparer : public UserInteraction {
public:
    int messageBox(const QString& prompt, int buttons, const QString& title) override {
        said << title + QStringLiteral(": ") + prompt;
        const int set = buttons & 7;
        if (set == mb::YesNo || set == mb::YesNoCancel) return mb::No;
        return set == mb::OkCancel ? mb::Cancel : mb::Ok;
    }
    void beep() override {}
    QStringList said;
};

// The title of each box said ("Title: prompt"): the sweep judges a box by its title, and reads a
// sentence only where what it says must be checked.
QStringList titlesOf(const QStringList& said) {
    QStringList titles;
    for (const QString& box : said) titles << box.section(QStringLiteral(": "), 0, 0);
    return titles;
}

const QString kTakenBack = QStringLiteral("Unfinished Change Taken Back");
const QString kCopyKept = QStringLiteral("Report Copy Kept");

// The ECR pair the build names as the save dialog proposes it for provider 12-3456's fiscal year
// 2026, and the print of S Parts I to III that carries its creation time and encryption texts.
const QString kEcrFile = QStringLiteral("CM123456.26A");
const QString kPrintImageFile = QStringLiteral("PI123456.26A");
const QString kSPrint = QStringLiteral("SS123456.prt");

// A command of the sweep: the child's arguments, "@" standing for the report and "#" for the
// second file (the report imported from, the name saved as or made).
struct Command {
    const char* name;
    QStringList arguments;
    enum Kind {
        Change,   // changes the report: it holds the state before, after, or as a commit between left it
        NewFile,  // makes the second file: it stands whole once it took its name, and the report is as it was
        Open,     // opens the report with a change cut short beside it, which takes that change back
    } kind = Change;
    // Whether the cache size reaches what the command writes: it is given to the report's
    // connection once the report is open (Close's and Save As's copies take it over), and New and
    // Open write on connections of their own, made as the command runs, with the program's cache;
    // the ECR build writes files of its own and nothing of the report.
    bool cacheMatters = true;
    // What the command must do, seen in its steps: commit a change of the report (its journal
    // ends), and rename a file onto each name ("#" the second file).
    bool commits = true;
    QStringList renamesOnto = {};
    // The boxes besides the taken-back notice that its kills may bring at the next Open, each
    // checked for what it says.
    QStringList boxes = {};
    // The child's arguments whose whole run leaves the report as this command begins with it
    // (its first part, unarmed); empty: the report as each try starts.
    QStringList startsFrom = {};
    bool ecrPair = false;  // builds the ECR pair and its print of S Parts I to III
    bool large = false;    // runs on the report of about 250 cost centers
    const char* test = nullptr;  // the test's name, where the child's command is not enough
};

// A failure names the command.
void PrintTo(const Command& command, std::ostream* os) { *os << command.name; }

const Command kCommands[] = {
    {"entry", {"entry", "@"}},
    {"Calculate Entire CRF", {"calculate", "@"}},
    {"cost-center add", {"cc-add", "@"}},
    {"cost-center rename", {"cc-rename", "@"}},
    {"cost-center delete", {"cc-delete", "@"}},
    {"Rebuild", {"rebuild", "@"}},
    {"the import", {"import", "@", "#"}},
    {"Close", {"close", "@"}, Command::Change, true, false, {"@"}},
    {"Save As", {"save-as", "@", "#"}, Command::NewFile, true, false, {"#"}},
    {"New", {"new", "@", "#"}, Command::NewFile, false, false, {"#"}, {kCopyKept}},
    {"Open", {"open", "@"}, Command::Open, false, true, {"@"}},
    {"Build an ECR file", {"ecr", "@"}, Command::Change, false, false, {kEcrFile, kPrintImageFile, kSPrint}, {},
     {"calculate", "@"}, true},
    {"entry, 250 cost centers", {"entry", "@"}, Command::Change, true, true, {}, {}, {}, false, true, "entry_250"},
    {"Calculate Entire CRF, 250 cost centers", {"calculate", "@"}, Command::Change, true, true, {}, {}, {}, false,
     true, "calculate_250"},
};

// A cache of a few pages, so that the engine writes changed pages into the report (or the copy
// being written) before the commit; the program's own is the other size each command runs at.
constexpr int kSmallCache = 10;

// The places tries run in at once.
constexpr int kLanes = 3;

// Components added below each line of the CORF, other providers' and non-reimbursable lines (15
// to 27, 40 to 43, 45 to 64: 37 lines) for the large report: 61 + 37 x 5 = 246 cost centers.
constexpr int kComponents = 5;

// What the tries of a command found.
struct Tally {
    int tries = 0, takenBack = 0, asBefore = 0, asCommit = 0, asAfter = 0, kept = 0, faults = 0;
};

// A place a try runs in: a folder of its own, and a copy of the program serving (its copies made
// by fork run the command there). They take turns, so that the others run their commands while
// this process opens what one's left.
struct Lane {
    QTemporaryDir work;
    KillChildServer server;
    QString report() const { return work.filePath(QStringLiteral("Mercy.CRF")); }
    QString file(const QString& name) const { return work.filePath(name); }
    QString second;          // the second file, in this folder
    QStringList arguments;   // the command's, for this folder
};

// The files of a folder and a digest of each, by name.
std::map<QString, QByteArray> folderContents(const QString& folder) {
    std::map<QString, QByteArray> contents;
    for (const QString& name : filesIn(folder))
        contents[name] = QCryptographicHash::hash(fileBytes(QDir(folder).filePath(name)), QCryptographicHash::Sha1);
    return contents;
}

// Whether a file of the ECR pair ends with the seal of its own bytes: the stand-in's three type 4
// records of the digest of what comes before them, the kind of file and its length.
bool sealed(const QByteArray& bytes, FingerPrinter::Mode mode) {
    const qsizetype sealSize = SealRecords(QString(76, QLatin1Char('0'))).size();
    if (bytes.size() < sealSize) return false;
    const QByteArray body = bytes.left(bytes.size() - sealSize);
    const QString text = QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex().toUpper()) +
                         QString::number(int(mode)) + QStringLiteral("%1").arg(body.size(), 11, 10, QLatin1Char('0'));
    return bytes.endsWith(SealRecords(text));
}

class KillSweep : public ShellTest, public ::testing::WithParamInterface<Command> {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // What a kill left is judged as the program judges it, through the engine's own file layer.
        ASSERT_STREQ(sqlite3_vfs_find(nullptr)->zName, "unix");
        installQtLoadedWindows();
        ASSERT_TRUE(startMainWindow(w));
        preparer = std::make_shared<Preparer>();
        services().ui = preparer;
        base = closedReport(QStringLiteral("Mercy.CRF"), GetParam().large ? kComponents : 0);
    }
    void TearDown() override {
        let();
        ShellTest::TearDown();
    }

    // A report built as New builds it for provider 12-3456, with components below the lines when
    // asked, filled so that its edit checks find no error (S Part I's address and certification
    // date, the salaries and other costs of every cost center from line 15 on, the general-service
    // ones having none to allocate) and as the program's Close leaves it (compacted, its mark
    // whole), in originals; change is written before the Close.
    QString closedReport(const QString& name, int components, const QString& change = {}) {
        const QString path = originals.filePath(name);
        {
            auto& s = ws();
            s.CrfDatabase = db::Database::createReport(path);
            s.setPath(path);
            db::Transaction build(s.db());
            MAKE_Worksheets();
            MAKE_Master({"2088", "12-3456", QDate(2026, 1, 1), QDate(2026, 12, 31), "Mercy Outpatient"});
            MAKE_CostCenters();
            for (const auto& line : s.db().query(QStringLiteral("SELECT LineNum, CCType FROM CostCenters WHERE "
                                                               "LineNum BETWEEN 15 AND 27 OR LineNum BETWEEN 40 AND "
                                                               "43 OR LineNum BETWEEN 45 AND 64"))) {
                for (int c = 1; c <= components; ++c) {
                    const double n = CCRound(line[0].toDouble() + c / 100.0);
                    s.db().exec(QStringLiteral("INSERT INTO CostCenters (LineNum, CCNum, CCName, CCGroup, CCType, "
                                               "LineType, MaxLines) VALUES (?, ?, ?, ?, ?, 'U', 1)"),
                                {n, n, QStringLiteral("Component %1").arg(n, 0, 'f', 2), GetCCGroup(n), line[1]});
                }
            }
            MAKE_HeaderLines();
            runCatalogueMake(QStringLiteral("A"));
            LoadIdentityIntoWorkingState();
            runCatalogueMake(QStringLiteral("Sp1"));
            for (const QString& item : NewReportLaterItems(s.FiscalYearStart)) runCatalogueMake(item);
            MakeReportLogs();
            build.commit();
            s.releaseReport();
            s = WorkingState{};
        }
        OpenReportPath(w, path);
        EXPECT_TRUE(ws().isOpen()) << preparer->said.join('\n').toStdString();
        for (const QString& statement :
             {QStringLiteral("UPDATE Sp1 SET Col_1 = '1 Main Street' WHERE LineNum = 1.01"),
              QStringLiteral("UPDATE Sp1 SET Col_1 = 'Springfield', Col_2 = 'IL', Col_3 = '62701' WHERE LineNum = 1.02"),
              QStringLiteral("UPDATE Sp1 SET Col_5 = '03/05/2001' WHERE LineNum = 2"),
              QStringLiteral("UPDATE A SET Salaries = 1000 + LineNum, Other = 500 WHERE LineNum >= 15 AND LineNum < 65"),
              change})
            if (!statement.isEmpty()) ws().db().exec(statement);
        CloseReportCommand(w);
        EXPECT_FALSE(ws().isOpen());
        return path;
    }

    // Lets the report open in this process go as it stands, its windows closed.
    void let() {
        for (QWidget* window : loadedWindows())
            if (window != &w) delete window;
        ws().releaseReport();
        w.showWelcomeFace();
    }

    struct Opened {
        bool opened = false, whole = false;
        Rows rows;
        QStringList said;
    };
    // Opens the file as the Open menu does: whether it opened, passes the engine's check of the
    // whole file, what it holds and what Open said.
    Opened open(const QString& path) {
        preparer->said.clear();
        OpenReportPath(w, path);
        Opened o;
        o.said = preparer->said;
        o.opened = ws().isOpen() && ws().CrfPath == path;
        if (o.opened) {
            o.whole = ws().db().integrityCheck();
            o.rows = rowsOf(ws().db());
        }
        let();
        return o;
    }

    // The folder as each try starts: the report (with the journal of a change cut short, for
    // Open), and the report imported from.
    void prepare(const Lane& lane) {
        for (const QString& f : filesIn(lane.work.path())) QFile::remove(lane.work.filePath(f));
        ASSERT_TRUE(QFile::copy(base, lane.report()));
        for (const auto& [name, bytes] : extra) writeFileBytes(lane.work.filePath(name), bytes);
    }

    // The file a name of the command's stands for in the lane ("@" the report, "#" the second).
    QString nameIn(const Lane& lane, const QString& name) const {
        return name == QLatin1String("@") ? QStringLiteral("Mercy.CRF")
               : name == QLatin1String("#") ? QFileInfo(lane.second).fileName()
                                            : name;
    }

    // What the whole run of a command showed, against which each kill is judged.
    struct Whole {
        std::vector<Rows> states;               // the report's: before, after each commit
        Rows after;                             // the report's after the command (New, Save As: the second file's)
        std::map<QString, qint64> sizes;        // the ECR pair's and its print's
    };

    // Judges what a kill left in the lane: the pair of what the next Open said and what the tables
    // hold, the file made, the ECR pair and what stands in the folder. Each fault is one sentence.
    //
    // The pairs accepted for the report (and for a report the command changes in place), by where
    // the kill left the change under way (KillPointOf); the tables must be as the commits made
    // before the kill left them (as before the command where it made none, as after it where it
    // made them all), whatever is said:
    //   where the change under way was                         "Unfinished Change Taken Back"
    //   nothing of it on the disk (no journal)                 never
    //   its journal begun, the report not written since       may be said, or nothing (the journal,
    //     the last commit                                        empty or whole, changes nothing)
    //   the report written since its journal was begun         must be said
    // A kill before the command wrote anything leaves the report as before with nothing said; one
    // after its last commit, as after with nothing said. Any other box is a fault unless the
    // command names it (New: "Report Copy Kept", whose copy must stand whole, as after the
    // command, and be told). The file the command makes (Save As, New) stands exactly where the
    // kill came after the rename onto its name: whole, as after, and opened with nothing said.
    QStringList judge(const Command& command, const Lane& lane, const ChildRun& run, const Whole& whole, Tally& t) {
        QStringList faults;
        const std::vector<Step> steps = StepsOf(run.steps);
        const KillPoint at = KillPointOf(steps, QStringLiteral("Mercy.CRF"), command.kind == Command::Open);
        QStringList expected = {QStringLiteral("Mercy.CRF")};
        QStringList said;
        bool madeStands = false;

        // The file made stands once it took its name, and not before; the report imported from stays.
        if (command.kind == Command::NewFile) {
            const QString made = nameIn(lane, QStringLiteral("#"));
            madeStands = QFileInfo::exists(lane.second);
            if (madeStands != RenamedOnto(steps, made))
                faults << (madeStands ? QStringLiteral("%1 stands, though no rename onto it was made")
                                      : QStringLiteral("%1 is not there, though the rename onto it was made"))
                              .arg(made);
            if (madeStands) {
                expected << made;
                const Opened o = open(lane.second);
                said << o.said;
                if (!o.opened) faults << QStringLiteral("%1 is refused").arg(made);
                else if (!o.whole || o.rows != whole.after) faults << QStringLiteral("%1 is not whole as after").arg(made);
            }
        } else if (!lane.second.isEmpty()) {
            expected << QFileInfo(lane.second).fileName();
        }

        // The report.
        const Opened o = open(lane.report());
        said << o.said;
        const QStringList titles = titlesOf(said);
        const int commits = std::min<int>(at.commits, static_cast<int>(whole.states.size()) - 1);
        if (at.commits != commits) faults << QStringLiteral("%1 commits before the kill, more than the whole run made").arg(at.commits);
        if (!o.opened) {
            faults << QStringLiteral("the report is refused");
        } else if (!o.whole) {
            faults << QStringLiteral("the report is damaged");
        } else if (o.rows != whole.states[static_cast<size_t>(commits)]) {
            const auto other = std::find(whole.states.begin(), whole.states.end(), o.rows);
            faults << QStringLiteral("the tables are not as the %1 commit(s) before the kill left them (%2)")
                          .arg(commits)
                          .arg(other == whole.states.end()
                                   ? QStringLiteral("no state the command passes through")
                                   : QStringLiteral("as %1 commit(s) left them").arg(other - whole.states.begin()));
        } else {
            const bool last = commits > 0 && commits + 1 == static_cast<int>(whole.states.size());
            ++(titles.contains(kTakenBack) ? t.takenBack
               : madeStands || last        ? t.asAfter
               : commits == 0              ? t.asBefore
                                           : t.asCommit);
        }
        if (titles.contains(kTakenBack) && !at.journalBegun)
            faults << QStringLiteral("\"%1\" is said, though no change of the report was under way").arg(kTakenBack);
        if (!titles.contains(kTakenBack) && at.fileWritten)
            faults << QStringLiteral("\"%1\" is not said, though the report was written since its last commit").arg(kTakenBack);
        for (const QString& title : titles)
            if (title != kTakenBack && !command.boxes.contains(title))
                faults << QStringLiteral("a box \"%1\" is said").arg(title);

        // A copy New had built and not named is kept under a name the preparer sees, and told.
        const QStringList kept = filesIn(lane.work.path()).filter(QRegularExpression(QStringLiteral(" \\(recovered [0-9-]+\\)\\.CRF$")));
        expected << kept;
        if (!kept.isEmpty() || titles.contains(kCopyKept)) {
            if (kept.isEmpty() != !titles.contains(kCopyKept) || kept.size() != 1)
                faults << QStringLiteral("\"%1\" is said %2 times, and %3 copies are kept")
                              .arg(kCopyKept)
                              .arg(titles.count(kCopyKept))
                              .arg(kept.size());
            for (const QString& name : kept) {
                const Opened copy = open(lane.file(name));
                if (!copy.opened || !copy.whole || copy.rows != whole.after)
                    faults << QStringLiteral("the copy kept, %1, is not whole as after").arg(name);
            }
            t.kept += static_cast<int>(kept.size());
        }

        // The ECR pair stands whole or not at all, and stands once both took their names; the print
        // of S Parts I to III once it took its name.
        if (command.ecrPair) {
            const bool ecr = QFileInfo::exists(lane.file(kEcrFile)), pi = QFileInfo::exists(lane.file(kPrintImageFile));
            if (ecr) expected << kEcrFile;
            if (pi) expected << kPrintImageFile;
            if (ecr != pi) faults << QStringLiteral("one file of the ECR pair stands without the other");
            if (ecr && (!sealed(fileBytes(lane.file(kEcrFile)), FingerPrinter::EcrFile) ||
                        QFileInfo(lane.file(kEcrFile)).size() != whole.sizes.at(kEcrFile)))
                faults << QStringLiteral("%1 is not whole and sealed").arg(kEcrFile);
            if (pi && (!sealed(fileBytes(lane.file(kPrintImageFile)), FingerPrinter::PrintImageFile) ||
                       QFileInfo(lane.file(kPrintImageFile)).size() != whole.sizes.at(kPrintImageFile)))
                faults << QStringLiteral("%1 is not whole and sealed").arg(kPrintImageFile);
            if (!ecr && RenamedOnto(steps, kEcrFile) && RenamedOnto(steps, kPrintImageFile))
                faults << QStringLiteral("the ECR pair took its names and is gone");
            const bool printed = QFileInfo::exists(lane.file(kSPrint));
            if (printed) expected << kSPrint;
            if (printed != RenamedOnto(steps, kSPrint)) faults << QStringLiteral("%1 stands without its rename, or not after it").arg(kSPrint);
            if (printed && QFileInfo(lane.file(kSPrint)).size() != whole.sizes.at(kSPrint))
                faults << QStringLiteral("%1 is not whole").arg(kSPrint);
        }

        // Nothing of the program's making is left in the folder.
        const QStringList left = filesIn(lane.work.path());
        expected.sort();
        if (left != expected) faults << QStringLiteral("left in the folder: ") + left.join(QLatin1Char(' '));
        if (!faults.isEmpty()) faults << QStringLiteral("said:\n") + said.join(QLatin1Char('\n'));
        return faults;
    }

    ServicesScope scope;
    std::shared_ptr<Preparer> preparer;
    frmMain w;
    QTemporaryDir originals;
    QString base;
    std::map<QString, QByteArray> extra;  // other files of the folder as each try starts, by name
    Lane lanes[kLanes];
};

TEST_P(KillSweep, EveryStepLeavesWhatOpenTellsAndAPowerCutKeeps) {
    const Command& command = GetParam();
    QString secondName;
    if (command.arguments.contains(QStringLiteral("#"))) {
        if (command.kind == Command::NewFile) {
            secondName = command.arguments[0] == QLatin1String("new") ? QStringLiteral("Lakeside.CRF")
                                                                       : QStringLiteral("Saved.CRF");
        } else {
            // The report imported from: another of the program's, with other salaries.
            secondName = QStringLiteral("Other.CRF");
            extra[secondName] = fileBytes(
                closedReport(secondName, 0, QStringLiteral("UPDATE A SET Salaries = 2468 WHERE LineNum = 16")));
        }
    }
    for (Lane& lane : lanes) {
        lane.second = secondName.isEmpty() ? QString() : lane.work.filePath(secondName);
        lane.arguments = command.arguments;
        lane.arguments.replaceInStrings(QStringLiteral("@"), lane.report());
        lane.arguments.replaceInStrings(QStringLiteral("#"), lane.second);
    }
    Lane& first = lanes[0];
    const QString report = first.report();

    // What the report holds before the command: as the folder is when each try starts, or as the
    // command's first part, run whole and unarmed, leaves it.
    prepare(first);
    if (!command.startsFrom.isEmpty()) {
        QStringList arguments = command.startsFrom;
        arguments.replaceInStrings(QStringLiteral("@"), report);
        ASSERT_TRUE(first.server.run(arguments, {first.work.path()}).done);
    }
    const Opened before = open(report);
    ASSERT_TRUE(before.opened && before.whole && before.said.isEmpty()) << before.said.join('\n').toStdString();
    if (command.kind == Command::Open) {
        // An entry cut short once it has written the report's first page, its journal beside the
        // report: the program's own change, which Open takes back.
        prepare(first);
        const ChildRun cut = first.server.run({"entry", report, "--cache", QString::number(kSmallCache)},
                                              {first.work.path(), 2, QStringLiteral("Mercy.CRF"), {QStringLiteral("write")}});
        ASSERT_TRUE(cut.killed) << cut.output.toStdString();
        extra[QStringLiteral("Mercy.CRF-journal")] = fileBytes(report + QStringLiteral("-journal"));
        extra[QStringLiteral("Mercy.CRF")] = fileBytes(report);
    }

    for (const int cache : {kSmallCache, 0}) {
        if (cache && !command.cacheMatters) continue;
        const QString cacheName = cache ? QStringLiteral("cache of %1 pages").arg(cache) : QStringLiteral("program's cache");
        SCOPED_TRACE(cacheName.toStdString());
        const auto argumentsOf = [&](const Lane& lane) {
            return cache ? lane.arguments + QStringList{QStringLiteral("--cache"), QString::number(cache)} : lane.arguments;
        };

        // The command whole: its steps, what they show, and what the report (or the file made)
        // holds after it.
        prepare(first);
        const std::map<QString, QByteArray> folderBefore = folderContents(first.work.path());
        const ChildRun run = first.server.run(argumentsOf(first), {first.work.path()});
        ASSERT_TRUE(run.done) << run.output.toStdString();
        const std::vector<Step> steps = StepsOf(run.steps);
        const int stepCount = static_cast<int>(steps.size());
        ASSERT_GT(stepCount, 0);
        // What a power cut needs, at every rename onto a name the preparer sees and every end of
        // the report's journal.
        EXPECT_EQ(PowerCutFaults(steps), QStringList()) << command.name << ", " << cacheName.toStdString() << ":\n"
                                                         << run.steps.join('\n').toStdString();
        // What the command must do.
        const auto ends = std::count_if(steps.begin(), steps.end(),
                                        [](const Step& s) { return EndsJournalOf(s, QStringLiteral("Mercy.CRF")); });
        EXPECT_TRUE(!command.commits || ends > 0) << command.name << ": the report's journal never ends";
        for (const QString& name : command.renamesOnto)
            EXPECT_TRUE(RenamedOnto(steps, nameIn(first, name)))
                << command.name << ": nothing is renamed onto " << nameIn(first, name).toStdString();
        // No file of the folder changed by a call no step counted (for a command with a first
        // part, in a run counted from its start).
        std::vector<Step> counted = steps;
        if (!command.startsFrom.isEmpty()) {
            prepare(first);
            const ChildRun all = first.server.run(argumentsOf(first), {first.work.path(), 0, {}, {}, false, false});
            ASSERT_TRUE(all.done) << all.output.toStdString();
            counted = StepsOf(all.steps);
        }
        const std::map<QString, QByteArray> folderAfter = folderContents(first.work.path());
        QStringList changed;
        for (const auto& [name, digest] : folderBefore)
            if (!folderAfter.count(name) || folderAfter.at(name) != digest) changed << name;
        for (const auto& [name, digest] : folderAfter)
            if (!folderBefore.count(name)) changed << name;
        for (const QString& name : NamesChanged(counted)) changed.removeAll(name);
        EXPECT_EQ(changed, QStringList()) << command.name << ": changed by no step counted";

        Whole whole;
        for (const QString& name : {kEcrFile, kPrintImageFile, kSPrint})
            if (command.ecrPair) whole.sizes[name] = QFileInfo(first.file(name)).size();
        const Opened after = open(command.kind == Command::NewFile ? first.second : report);
        ASSERT_TRUE(after.opened && after.whole) << after.said.join('\n').toStdString();
        whole.after = after.rows;
        // The states the report passes through: before the command, and as each commit leaves
        // it, which a kill once that commit has ended its journal finds.
        whole.states = {before.rows};
        if (command.kind != Command::NewFile) {
            for (const Step& s : steps) {
                if (!EndsJournalOf(s, QStringLiteral("Mercy.CRF"))) continue;
                if (s.number == stepCount) {
                    whole.states.push_back(after.rows);
                    continue;
                }
                prepare(first);
                ASSERT_TRUE(first.server.run(argumentsOf(first), {first.work.path(), static_cast<int>(s.number) + 1}).killed);
                const Opened then = open(report);
                ASSERT_TRUE(then.opened && then.whole) << then.said.join('\n').toStdString();
                whole.states.push_back(then.rows);
            }
            EXPECT_EQ(whole.states.back(), after.rows) << command.name << ": the last commit leaves another state";
        }

        // The steps tried: every one; on the large report the first and the last of each run of
        // steps of one kind on one file. The try at the ith runs in lane i % kLanes; the next ones
        // are under way while this one is judged.
        const std::vector<long> tried = command.large ? FirstAndLastOfRuns(steps) : EveryStep(steps);
        const int tries = static_cast<int>(tried.size());
        const auto launch = [&](int i) {
            Lane& lane = lanes[i % kLanes];
            prepare(lane);
            lane.server.start(argumentsOf(lane), {lane.work.path(), static_cast<int>(tried[static_cast<size_t>(i)])});
        };
        for (int i = 0; i < std::min(kLanes, tries); ++i) launch(i);
        Tally t;
        for (int i = 0; i < tries; ++i) {
            Lane& lane = lanes[i % kLanes];
            const ChildRun killed = lane.server.finish();
            ++t.tries;
            const std::string where = std::string(command.name) + ", " + cacheName.toStdString() + ", killed at " +
                                      killed.killedAt().toStdString();
            EXPECT_TRUE(killed.killed) << command.name << ": not ended at step " << tried[static_cast<size_t>(i)] << "\n"
                                       << killed.output.toStdString();
            const QStringList faults = judge(command, lane, killed, whole, t);
            if (i + kLanes < tries) launch(i + kLanes);
            t.faults += !faults.isEmpty();
            EXPECT_EQ(faults, QStringList()) << where;
        }
        std::printf("%-22s %-17s %3d steps, %zu commits: %3d tries / %3d taken back and told / %3d opened as before "
                    "/ %3d as a commit between / %3d as after / %d kept and told / %d with faults\n",
                    command.name, cacheName.toUtf8().constData(), stepCount, whole.states.size() - 1, t.tries,
                    t.takenBack, t.asBefore, t.asCommit, t.asAfter, t.kept, t.faults);
        std::fflush(stdout);
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, KillSweep, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<Command>& info) {
                             return info.param.test ? std::string(info.param.test)
                                                    : QString(info.param.arguments[0])
                                                          .replace(QLatin1Char('-'), QLatin1Char('_'))
                                                          .toStdString();
                         });

}  // namespace
}  // namespace brevane::test
