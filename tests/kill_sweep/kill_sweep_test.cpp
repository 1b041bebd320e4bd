// The kill sweep: the program's own commands ended at every step by which they change the files of
// the report's folder, as the program ships. Each command runs in a child copy of the program
// (tests/kill_child), built of its own libraries with nothing of the tests in front of the
// database engine, which the tests' preload library (tests/kill_steps) ends with SIGKILL before
// its nth write, sync, truncation, rename, link or removal of a file of the folder, for every n
// up to the steps the command takes whole: every step is tried, none sampled (on the report the
// program makes with its default cost-center list a command takes 17 to some 200 of them). This
// process, with the engine's own file layer, then opens the report as the Open menu does and
// tells what it found: the change taken back and told, the report as it was before the command or
// as it is after it, a refusal, a report lost (neither state, or damaged), or a file of the
// program's making left in the folder. Each command runs at a cache of a few pages and at the
// program's own, and prints its counts.

#include "app/windows/main_commands.h"
#include "app/windows/main_window.h"
#include "core/ports.h"
#include "core/windows/loaded_windows.h"
#include "core/working_state.h"
#include "shell/file_safety.h"
#include "shell/shell_fixture.h"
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

Rows rowsOf(db::Database& d) {
    static const QRegularExpression moment(QStringLiteral("\\d{4}-\\d\\d-\\d\\d (?!00:00:00)\\d\\d:\\d\\d:\\d\\d"));
    Rows rows;
    for (const QString& t : d.tableNames()) {
        QString text = d.fieldNames(t).join(QLatin1Char(',')) + QLatin1Char('\n') +
                       rowsText(d, QStringLiteral("SELECT * FROM ") + db::quoteIdent(t) + QStringLiteral(" ORDER BY rowid"));
        rows[t] = QCryptographicHash::hash(text.replace(moment, QStringLiteral("<moment>")).toUtf8(),
                                           QCryptographicHash::Sha1);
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

// A command of the sweep: the child's arguments, "@" standing for the report and "#" for the
// second file (the report imported from, the name saved as or made).
struct Command {
    const char* name;
    QStringList arguments;
    enum Kind {
        Change,   // changes the report: it holds the state before or after it
        NewFile,  // makes the second file: it stands whole or not at all, and the report is as it was
        Open,     // opens the report with a change cut short beside it, which takes that change back
    } kind = Change;
    // Whether the cache size reaches what the command writes: it is given to the report's
    // connection once the report is open (Close's and Save As's copies take it over), and New and
    // Open write on connections of their own, made as the command runs, with the program's cache.
    bool cacheMatters = true;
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
    {"Close", {"close", "@"}},
    {"Save As", {"save-as", "@", "#"}, Command::NewFile},
    {"New", {"new", "@", "#"}, Command::NewFile, false},
    {"Open", {"open", "@"}, Command::Open, false},
};

// A cache of a few pages, so that the engine writes changed pages into the report (or the copy
// being written) before the commit; the program's own is the other size each command runs at.
constexpr int kSmallCache = 10;

struct Tally {
    int tries = 0, takenBack = 0, asBefore = 0, asAfter = 0, kept = 0, refused = 0, lost = 0, leftBehind = 0;
};

// A place a try runs in: a folder of its own, and a copy of the program serving (its copies made
// by fork run the command there). Two take turns, so that one runs a command while this process
// opens what the other's left.
struct Lane {
    QTemporaryDir work;
    KillChildServer server;
    QString report() const { return work.filePath(QStringLiteral("Mercy.CRF")); }
    QString second;          // the second file, in this folder
    QStringList arguments;   // the command's, for this folder
};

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
        base = closedReport(QStringLiteral("Mercy.CRF"));
    }
    void TearDown() override {
        let();
        ShellTest::TearDown();
    }

    // A report made by the program, as its Close leaves it (compacted, its mark whole), in originals.
    QString closedReport(const QString& name, const QString& change = {}) {
        const QString path = makeWholeReport(originals.path(), name);
        OpenReportPath(w, path);
        EXPECT_TRUE(ws().isOpen()) << preparer->said.join('\n').toStdString();
        if (!change.isEmpty()) ws().db().exec(change);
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
        bool opened = false, whole = false, toldTakenBack = false;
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
        o.toldTakenBack = !o.said.filter(QRegularExpression(QStringLiteral("^Unfinished Change Taken Back: "))).isEmpty();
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

    ServicesScope scope;
    std::shared_ptr<Preparer> preparer;
    frmMain w;
    QTemporaryDir originals;
    QString base;
    std::map<QString, QByteArray> extra;  // other files of the folder as each try starts, by name
    Lane lanes[2];
};

TEST_P(KillSweep, EveryStepIsTakenBackOrOpensWhole) {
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
                closedReport(secondName, QStringLiteral("UPDATE A SET Salaries = 2468 WHERE LineNum = 5")));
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

    // What the report holds before the command: as the folder is when each try starts.
    prepare(first);
    const Opened before = open(report);
    ASSERT_TRUE(before.opened && before.whole && before.said.isEmpty()) << before.said.join('\n').toStdString();
    if (command.kind == Command::Open) {
        // An entry cut short once it has written the report's first page, its journal beside the
        // report: the program's own change, which Open takes back.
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

        // The command whole: its steps, and what the report (or the file made) holds after it.
        prepare(first);
        const ChildRun whole = first.server.run(argumentsOf(first), {first.work.path()});
        ASSERT_TRUE(whole.done) << whole.output.toStdString();
        const int steps = static_cast<int>(whole.steps.size());
        ASSERT_GT(steps, 0);
        const Opened after = open(command.kind == Command::NewFile ? first.second : report);
        ASSERT_TRUE(after.opened && after.whole) << after.said.join('\n').toStdString();
        // A command that commits more than one change of the report (a cost-center deletion stores
        // the cost center's row before the merge; the import commits its log apart) passes through
        // the state each commit leaves, which a kill once that commit has removed its journal finds.
        std::vector<Rows> committed = {after.rows};
        if (command.kind == Command::Change) {
            for (int n = 1; n < steps; ++n) {
                if (whole.steps[n - 1] != QStringLiteral("%1 unlink Mercy.CRF-journal").arg(n)) continue;
                prepare(first);
                ASSERT_TRUE(first.server.run(argumentsOf(first), {first.work.path(), n + 1}).killed);
                const Opened then = open(report);
                ASSERT_TRUE(then.opened && then.whole) << then.said.join('\n').toStdString();
                committed.push_back(then.rows);
            }
        }
        const auto isCommitted = [&](const Rows& rows) {
            return std::find(committed.begin(), committed.end(), rows) != committed.end();
        };

        // The try at step n runs in lane n % 2; the next is under way while this one is judged.
        const auto launch = [&](int n) {
            Lane& lane = lanes[n % 2];
            prepare(lane);
            lane.server.start(argumentsOf(lane), {lane.work.path(), n});
        };
        launch(1);
        if (steps > 1) launch(2);
        Tally t;
        for (int n = 1; n <= steps; ++n) {
            Lane& lane = lanes[n % 2];
            const ChildRun run = lane.server.finish();
            ++t.tries;
            const std::string where = std::string(command.name) + ", " + cacheName.toStdString() + ", killed at " +
                                      run.killedAt().toStdString();
            EXPECT_TRUE(run.killed) << command.name << ": not ended at step " << n << "\n" << run.output.toStdString();

            // What the next Open makes of the report, or of the file made and then of the report.
            enum Outcome { TakenBack, AsBefore, AsAfter, Refused, Lost } outcome = Lost;
            QStringList said;
            QStringList expected = {QStringLiteral("Mercy.CRF")};
            if (command.kind == Command::NewFile) {
                // The file made stands whole, or not at all (as before); the report is as it was.
                outcome = AsBefore;
                if (QFileInfo::exists(lane.second)) {
                    expected << secondName;
                    const Opened o = open(lane.second);
                    said << o.said;
                    outcome = !o.opened ? Refused : o.whole && o.rows == after.rows ? AsAfter : Lost;
                }
                const Opened mercy = open(lane.report());
                said << mercy.said;
                if (!mercy.opened) outcome = Refused;
                else if (!mercy.whole || mercy.rows != before.rows) outcome = Lost;
            } else {
                if (!secondName.isEmpty()) expected << secondName;
                const Opened o = open(lane.report());
                said << o.said;
                if (!o.opened) outcome = Refused;
                else if (!o.whole) outcome = Lost;
                // Taken back: the report as it was when the change cut short began.
                else if (o.toldTakenBack) outcome = o.rows == before.rows || isCommitted(o.rows) ? TakenBack : Lost;
                else if (o.rows == before.rows) outcome = AsBefore;
                else outcome = isCommitted(o.rows) ? AsAfter : Lost;
            }
            // A whole report the command had made and not yet named (New's) is kept under a name
            // the preparer sees, which Open tells: it holds the state after.
            QStringList left = filesIn(lane.work.path());
            for (const QString& name : left.filter(QRegularExpression(QStringLiteral(" \\(recovered [0-9-]+\\)\\.CRF$")))) {
                const Opened kept = open(lane.work.filePath(name));
                if (said.filter(QRegularExpression(QStringLiteral("^Report Copy Kept: "))).isEmpty() || !kept.opened ||
                    !kept.whole || kept.rows != after.rows)
                    continue;
                ++t.kept;
                expected << name;
            }
            left.sort();
            expected.sort();
            const bool leftBehind = left != expected;
            if (n + 2 <= steps) launch(n + 2);

            const std::string told = said.join(QLatin1Char('\n')).toStdString();
            ++(outcome == TakenBack ? t.takenBack
               : outcome == AsBefore ? t.asBefore
               : outcome == AsAfter  ? t.asAfter
               : outcome == Refused  ? t.refused
                                     : t.lost);
            t.leftBehind += leftBehind;
            EXPECT_NE(outcome, Refused) << where << ": refused\n" << told;
            EXPECT_NE(outcome, Lost) << where << ": the report is lost\n" << told;
            EXPECT_FALSE(leftBehind) << where << ": left in the folder " << left.join(' ').toStdString();
        }
        const auto commits = std::count_if(whole.steps.begin(), whole.steps.end(), [](const QString& step) {
            return step.endsWith(QLatin1String(" unlink Mercy.CRF-journal"));
        });
        std::printf("%-20s %-17s %3d steps, %lld commits: %3d tries / %3d taken back and told / %3d opened as before "
                    "/ %3d opened as after / %d kept and told / %d refused / %d lost / %d left behind\n",
                    command.name, cacheName.toUtf8().constData(), steps, static_cast<long long>(commits), t.tries,
                    t.takenBack, t.asBefore, t.asAfter, t.kept, t.refused, t.lost, t.leftBehind);
        std::fflush(stdout);
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, KillSweep, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<Command>& info) {
                             return QString(info.param.arguments[0]).replace(QLatin1Char('-'), QLatin1Char('_')).toStdString();
                         });

}  // namespace
}  // namespace brevane::test
