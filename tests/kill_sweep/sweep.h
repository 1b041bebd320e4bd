#pragma once

// What the kill sweep (kill_sweep_test.cpp) and the sweep of failing steps (tests/fail_sweep)
// share: the commands they run and the report each starts from, what stands beside it as each
// try starts, the places the tries run in at once (lanes, each with a child copy of the program
// serving), the command run whole and the states it passes through, and the judgement of what a
// try left as the preparer's next Open finds it, in sentences the sweeps make themselves of what
// stood in the folder.

#include "app/windows/main_commands.h"
#include "app/windows/main_window.h"
#include "core/catalogue.h"
#include "core/db/engine_files.h"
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
#include "support/database_for_tests.h"
#include "support/files.h"
#include "support/fixtures.h"
#include "support/journal_bytes.h"
#include "support/kill_steps.h"
#include "support/other_program.h"
#include "support/raw_sql.h"
#include "support/worksheet_tables.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace brevane::test {

// What a report holds, table by table (its mark apart, which every change renews at random): every
// field and row, with the moments the program stamps on what it writes (a worksheet's make and
// calculation, a log line) left out, and the report's folder in a text (a log line that names the
// print file) read as "<folder>", so that a state is the same whenever and wherever it was written.
using Rows = std::map<QString, QByteArray>;

// The day the sweep began.
const QDate kSweepBegan = QDate::currentDate();

// A text the program stamps a moment with ("2026-12-15 09:30:12"). A date alone ("2026-12-31
// 00:00:00") is an entry, unless it is of a day the sweep ran on: the program stamped it as a day
// began.
inline bool isMoment(const QString& text) {
    static const QString digits = QStringLiteral("dddd-dd-dd dd:dd:dd");
    if (text.size() != digits.size()) return false;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (digits[i] == QLatin1Char('d') ? !text[i].isDigit() : text[i] != digits[i]) return false;
    if (!text.endsWith(QLatin1String("00:00:00"))) return true;
    const QDate day = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    return day.isValid() && day >= kSweepBegan && day <= QDate::currentDate();
}

inline Rows rowsOf(db::Database& d, const QString& folder) {
    Rows rows;
    for (const QString& t : d.tableNames()) {
        QCryptographicHash h(QCryptographicHash::Sha1);
        h.addData(d.fieldNames(t).join(QLatin1Char(',')).toUtf8());
        for (const auto& row : d.query(QStringLiteral("SELECT * FROM ") + db::quoteIdent(t) + QStringLiteral(" ORDER BY rowid"))) {
            h.addData(QByteArrayView("\n"));
            for (const auto& v : row.values()) {
                const QString text =
                    v.isNull()   ? QStringLiteral("|Null")
                    : v.isText() ? QStringLiteral("|\"") + (isMoment(v.toString()) ? QStringLiteral("<moment>")
                                                                                  : v.toString().replace(folder, QStringLiteral("<folder>")))
                                 : QStringLiteral("|") + QString::number(v.toDouble(), 'g', 17);
                h.addData(QByteArrayView(reinterpret_cast<const char*>(text.constData()), text.size() * 2));
            }
        }
        rows[t] = h.result();
    }
    return rows;
}

// The tables two states hold differently.
inline QString differing(const Rows& a, const Rows& b) {
    QStringList names;
    for (const auto& [table, digest] : a)
        if (!b.count(table) || b.at(table) != digest) names << table;
    for (const auto& [table, digest] : b)
        if (!a.count(table)) names << table;
    return names.join(QStringLiteral(", "));
}

// The states without the process logs, which hold what a command said as it ran.
inline Rows WithoutLogs(Rows rows) {
    std::erase_if(rows, [](const auto& table) { return table.first.endsWith(QLatin1String("ErrLog"), Qt::CaseInsensitive); });
    return rows;
}

// ---- What the preparer is told ----------------------------------------------------------------

// A message box as the preparer sees it: its title and its whole text.
struct Box {
    QString title, text;
    bool operator==(const Box&) const = default;
};
using Boxes = QList<Box>;

inline QString shown(const Boxes& boxes) {
    if (boxes.isEmpty()) return QStringLiteral("(nothing)");
    QStringList lines;
    for (const Box& b : boxes) lines << QStringLiteral("\"%1\": %2").arg(b.title, b.text);
    return lines.join(QLatin1Char('\n'));
}

// The preparer at the next Open: every box is recorded; a question (whether to take back another
// program's change cut short) is answered Yes, as the child copy answers it, so that what the
// program takes back at the preparer's word is judged as what it takes back on its own.
class Preparer : public UserInteraction {
public:
    int messageBox(const QString& prompt, int buttons, const QString& title) override {
        boxes << Box{title, prompt};
        const int set = buttons & 7;
        if (set == mb::YesNo || set == mb::YesNoCancel) return mb::Yes;
        return set == mb::OkCancel ? mb::Cancel : mb::Ok;
    }
    void beep() override {}
    Boxes boxes;
};

// The boxes the child copy of the program printed as it ran ("box <title><tab><prompt>", a
// backslash written as two and a line end as a backslash and "n").
inline Boxes boxesPrinted(const QString& output) {
    const auto unescaped = [](const QString& text) {
        QString out;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == QLatin1Char('\\') && i + 1 < text.size()) {
                ++i;
                out += text[i] == QLatin1Char('n') ? QLatin1Char('\n') : text[i];
            } else {
                out += text[i];
            }
        }
        return out;
    };
    Boxes boxes;
    for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!line.startsWith(QLatin1String("box "))) continue;
        const QString box = line.mid(4);
        boxes << Box{unescaped(box.section(QLatin1Char('\t'), 0, 0)), unescaped(box.section(QLatin1Char('\t'), 1))};
    }
    return boxes;
}

// ---- What stands at a name, read as the engine's file format lays it down ----------------------

// Whether the engine plays a rollback journal back: its header whole, with the count of the page
// records it holds, which the engine writes into the header once the records are on the disk and
// before it writes the file. A journal with no header, or whose count is still 0, is one of a
// change that wrote nothing into the file: the engine plays none of it.
inline bool JournalPlays(const QByteArray& journal) {
    static const QByteArray magic = QByteArray::fromHex("d9d505f920a163d7");
    if (journal.size() < 28 || !journal.startsWith(magic)) return false;
    const auto byte = [&](int i) { return static_cast<quint32>(static_cast<unsigned char>(journal[i])); };
    return (byte(8) << 24 | byte(9) << 16 | byte(10) << 8 | byte(11)) != 0;
}

// Whether a file's header marks it for the engine's WAL journal mode (its write and read versions,
// bytes 18 and 19, are 2).
inline bool WalMarkedBytes(const QByteArray& header) {
    return header.size() >= 20 && header[18] == 2 && header[19] == 2;
}
inline bool WalMarked(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && WalMarkedBytes(f.read(20));
}

// Whether two names are one file (a second name the program gave it).
inline bool SameInode(const QString& a, const QString& b) {
    struct stat x {}, y {};
    return ::stat(QFile::encodeName(a).constData(), &x) == 0 && ::stat(QFile::encodeName(b).constData(), &y) == 0 &&
           x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

inline QString JournalBeside(const QString& path) { return path + QStringLiteral("-journal"); }

// ---- The program's words, as the sweep makes them of what it found -----------------------------
//
// Each sentence is written here, whole, from what the sweep found in the folder and in the tables:
// none is taken from the program, so that a notice that says another thing than what happened
// (a change taken back told as finished, a journal that put nothing back told as one that put the
// report back, a title of something that did not happen) fails the sweep.

// When a change began, as a notice names it ("on 2026-12-15 at 09:30").
inline QString begun(const QDateTime& at) {
    return QStringLiteral("on %1 at %2").arg(at.toString(QStringLiteral("yyyy-MM-dd")), at.toString(QStringLiteral("HH:mm")));
}

inline QString changeNotFinished(const QString& path, const QDateTime& at) {
    return QStringLiteral("A change of the cost report file %1 begun %2 was not finished: the program writing it was "
                          "stopped (ended, or the computer went down) before it")
        .arg(path, begun(at));
}

// The report's own change cut short, its journal played back: the report is as before that change.
inline Box takenBack(const QString& path, const QDateTime& at) {
    return {QStringLiteral("Unfinished Change Taken Back"),
            changeNotFinished(path, at) +
                QStringLiteral(" could.  Its journal %1 put the report back as it was last saved, and is gone; what "
                               "that change wrote is not in the report.")
                    .arg(JournalBeside(path))};
}

// The report's own change cut short, whose journal the engine plays back and which holds only what the
// report holds already (the change was ended before it wrote into the report, or an Open ended on
// the way had put the report back with it already): nothing is taken back.
inline Box nothingToTakeBack(const QString& path, const QDateTime& at) {
    return {QStringLiteral("Unfinished Change Left Nothing to Take Back"),
            changeNotFinished(path, at) +
                QStringLiteral(" could.  The report is as it was last saved, without that change: its journal %1 held "
                               "nothing that the report does not hold already, so it put nothing back, and is gone.")
                    .arg(JournalBeside(path))};
}

// A change cut short before its journal held anything the engine plays: it wrote nothing into the
// report, which holds what it held.
inline Box wroteNothing(const QString& path, const QDateTime& at) {
    return {QStringLiteral("Unfinished Change Wrote Nothing"),
            changeNotFinished(path, at) +
                QStringLiteral(" wrote anything into the report, which is as it was last saved.  Its journal %1 put "
                               "nothing back, and is gone.")
                    .arg(JournalBeside(path))};
}

// A report another program put in WAL journal mode, with no change beside it, put back into one
// file with the rollback journal: it holds what it held.
inline Box broughtTogether(const QString& path) {
    return {QStringLiteral("Report File Brought Together"),
            QStringLiteral("The report file %1 was in SQLite's WAL journal mode, which another program set.  Brevane "
                           "2088 checked it and put it back into one file with a rollback journal, as it keeps every "
                           "report.")
                .arg(path)};
}

// Another program's change cut short, whose journal nothing shows to be the report's, and which
// left the report whole without it: asked first, then, at the preparer's word, taken back on a
// copy, the report and its journal as found kept under the names asked with.
inline Box othersChangeAsked(const QString& path, const QDateTime& at, const QString& asFound) {
    return {QStringLiteral("Unfinished Change of Another Program"),
            QStringLiteral("%1 stands beside the cost report file %2: the journal of a change begun %3 that was never "
                           "finished (the program making it was stopped, or the computer went down), which may have "
                           "left the report half changed.  Nothing shows whether it is this report's journal, or came "
                           "with a copy of the report, an earlier state of it or a backup restored by hand.  Without "
                           "that journal the report passes the database engine's check of its pages, which does not "
                           "show whether that change wrote into it.\n\nBrevane 2088 can play that journal back on a "
                           "copy of the report, check the copy and open it as %2, keeping the report as it was found "
                           "as %4, with the journal beside it as %5, so that nothing is lost.  Take the change back?")
                .arg(JournalBeside(path), path, begun(at), asFound, JournalBeside(asFound))};
}
inline Box othersChangePlayedBack(const QString& path, const QDateTime& at, const QString& asFound) {
    const QString name = QFileInfo(asFound).fileName();
    return {QStringLiteral("Unfinished Change Played Back"),
            QStringLiteral("Brevane 2088 took back a change of the cost report file %1 begun %2 that was never "
                           "finished: it played the journal that stood beside the report back on a copy, checked the "
                           "copy and opened it as the report.  The report as it was found is kept beside it as %3, with "
                           "that journal as %4, in case the journal came from elsewhere (with a copy of the report, an "
                           "earlier state of it or a backup restored by hand): then that is the report as it was, whole "
                           "without the journal; move its journal out of the folder first, then open it.  Neither is "
                           "needed to open the report: keep the two until you have checked it.")
                .arg(path, begun(at), name, JournalBeside(name))};
}

// A whole copy of a report the program was writing under a hidden name when it was ended, kept
// under a name the preparer sees.
const QString kCopyKept = QStringLiteral("Report Copy Kept");
inline Box copyKept(const QString& of, const QString& keptAs) {
    return {kCopyKept,
            QStringLiteral("A whole copy of the report %1 that Brevane 2088 was writing had not yet taken its name: the "
                           "program writing it was stopped (ended, or the computer went down) before it could.  It is "
                           "kept as %2: open it to see whether it holds work you need.")
                .arg(of, keptAs)};
}

// The ECR pair the build names as the save dialog proposes it for provider 12-3456's fiscal year
// 2026, and the print of S Parts I to III that carries its creation time and encryption texts.
const QString kEcrFile = QStringLiteral("CM123456.26A");
const QString kPrintImageFile = QStringLiteral("PI123456.26A");
const QString kSPrint = QStringLiteral("SS123456.prt");

// What stands at and beside the report as each try starts, besides the report as Close left it.
enum class Beside {
    Nothing,
    // The journal of an entry of the program's own cut short once it wrote the report's first page.
    OwnChangeCutShort,
    // Another program's change cut short with pages of it written into the report: its journal.
    OthersChangeCutShort,
    // The journal of another program's change of the report and of a second file at once, which
    // was finished (it was ended as it removed the report's journal, its super-journal gone).
    FinishedChangesJournal,
    // Another program put the report in WAL journal mode and was ended: the engine's empty "-wal"
    // and its "-shm" index beside it.
    WalMode,
    // Another program put the report in WAL journal mode and closed it; an empty journal beside it.
    WalModeEmptyJournal,
};

// A command of the sweep: the child's arguments, "@" standing for the report and "#" for the
// second file (the report imported from, the name saved as or made).
struct Command {
    const char* name;
    const char* test;  // the test's name
    QStringList arguments;
    enum Kind {
        Change,   // changes the report: it holds the state before, after, or as a commit between left it
        NewFile,  // makes the second file: it stands whole once it took its name, and the report is as it was
        Open,     // opens the report as it stands with what stands beside it
    } kind = Change;
    Beside beside = Beside::Nothing;
    // A report stands under the second name, with the journal of an entry cut short beside it
    // (Save As or New onto it).
    bool secondStands = false;
    // Whether the cache size reaches what the command writes: it is given to the report's
    // connection once the report is open (Close's and Save As's copies take it over), and New and
    // Open write on connections of their own, made as the command runs, with the program's cache;
    // the ECR build and the print write files of their own and a few log rows of the report.
    bool cacheMatters = true;
    // What the command must do, seen in its steps: commit a change of the report (its journal
    // ends), and rename a file onto each name ("@" the report, "#" the second file).
    bool commits = true;
    QStringList renamesOnto = {};
    // The child's arguments whose whole run leaves the report as this command begins with it
    // (its first part, unarmed); empty: the report as each try starts.
    QStringList startsFrom = {};
    bool ecrPair = false;   // builds the ECR pair and its print of S Parts I to III
    int components = 0;     // components added below each line of the CORF, other providers' and
                            // non-reimbursable lines: 5 make the report of about 250 cost centers
    bool sampled = false;   // tried at the first and the last step of each run of steps only
    // What the report holds besides: the items made with the rest, statements the program runs on
    // it before its Close, and statements another tool runs on it after (a report of an earlier
    // version).
    QStringList makes = {};
    QStringList holds = {};
    QString thenByAnotherTool = {};
    // The items made in the report imported from (the import of parts the report lacks).
    QStringList otherMakes = {};
    // Files the command's first part (unarmed) leaves in the folder, which stay as they are.
    QStringList standing = {};
};

// A failure names the command.
inline void PrintTo(const Command& command, std::ostream* os) { *os << command.name; }

constexpr int kComponents = 5;  // 61 + 37 x 5 = 246 cost centers

// Three lines of A-1, each moving an amount from cost center 4 to 5, named as the window names
// them (so that opening it writes nothing).
inline const QStringList kA1Lines = {
    "INSERT INTO A1 (SeqNum, LineNum, Explanation, Code, UpCCNum, UpAmount, DnCCNum, DnAmount) VALUES "
    "(1, 1, 'Rent moved', 'A', 4, 100, 5, 100), (2, 2, 'Dues moved', 'B', 4, 50, 5, 50), "
    "(3, 3, 'Phones moved', 'C', 4, 25, 5, 25)",
    "UPDATE A1 SET UpCCName = (SELECT CCName FROM CostCenters WHERE CCNum = 4), "
    "DnCCName = (SELECT CCName FROM CostCenters WHERE CCNum = 5) WHERE LineNum < 30"};

inline const Command kCommands[] = {
    {.name = "entry", .test = "entry", .arguments = {"entry", "@"}},
    {.name = "Calculate Entire CRF", .test = "calculate", .arguments = {"calculate", "@"}},
    {.name = "Recalculate", .test = "recalculate", .arguments = {"recalculate", "@"}, .sampled = true},
    {.name = "Run Edit Checks", .test = "edit_checks", .arguments = {"edit-checks", "@"}},
    {.name = "cost-center add", .test = "cc_add", .arguments = {"cc-add", "@"}},
    {.name = "cost-center rename", .test = "cc_rename", .arguments = {"cc-rename", "@"}},
    {.name = "cost-center delete", .test = "cc_delete", .arguments = {"cc-delete", "@"}},
    {.name = "Rebuild", .test = "rebuild", .arguments = {"rebuild", "@"}},
    {.name = "the import", .test = "import", .arguments = {"import", "@", "#"}},
    {.name = "Print Entire CRF",
     .test = "print",
     .arguments = {"print", "@"},
     .cacheMatters = false,
     .renamesOnto = {"12-3456.PRT"}},
    {.name = "Close", .test = "close", .arguments = {"close", "@"}, .commits = false, .renamesOnto = {"@"}},
    {.name = "Save As",
     .test = "save_as",
     .arguments = {"save-as", "@", "#"},
     .kind = Command::NewFile,
     .commits = false,
     .renamesOnto = {"#"}},
    {.name = "Save As onto a report with a journal",
     .test = "save_as_onto_journal",
     .arguments = {"save-as", "@", "#"},
     .kind = Command::NewFile,
     .secondStands = true,
     .cacheMatters = false,
     .commits = false,
     .renamesOnto = {"#"}},
    {.name = "New",
     .test = "new",
     .arguments = {"new", "@", "#"},
     .kind = Command::NewFile,
     .cacheMatters = false,
     .commits = false,
     .renamesOnto = {"#"}},
    {.name = "New onto a report with a journal",
     .test = "new_onto_journal",
     .arguments = {"new", "@", "#"},
     .kind = Command::NewFile,
     .secondStands = true,
     .cacheMatters = false,
     .commits = false,
     .renamesOnto = {"#"}},
    {.name = "Open, the program's change cut short",
     .test = "open",
     .arguments = {"open", "@"},
     .kind = Command::Open,
     .beside = Beside::OwnChangeCutShort,
     .cacheMatters = false,
     .renamesOnto = {"@"}},
    {.name = "Open, another program's change cut short",
     .test = "open_others_change",
     .arguments = {"open", "@"},
     .kind = Command::Open,
     .beside = Beside::OthersChangeCutShort,
     .cacheMatters = false,
     .renamesOnto = {"@"}},
    {.name = "Open, a finished change's journal",
     .test = "open_finished_changes_journal",
     .arguments = {"open", "@"},
     .kind = Command::Open,
     .beside = Beside::FinishedChangesJournal,
     .cacheMatters = false},
    {.name = "Open, WAL journal mode",
     .test = "open_wal_mode",
     .arguments = {"open", "@"},
     .kind = Command::Open,
     .beside = Beside::WalMode,
     .cacheMatters = false,
     .commits = false,
     .renamesOnto = {"@"}},
    {.name = "Open, WAL journal mode and an empty journal",
     .test = "open_wal_mode_empty_journal",
     .arguments = {"open", "@"},
     .kind = Command::Open,
     .beside = Beside::WalModeEmptyJournal,
     .cacheMatters = false,
     .commits = false,
     .renamesOnto = {"@"}},
    {.name = "Build an ECR file",
     .test = "ecr",
     .arguments = {"ecr", "@"},
     .cacheMatters = false,
     .commits = false,
     .renamesOnto = {kEcrFile, kPrintImageFile, kSPrint},
     .startsFrom = {"calculate", "@"},
     .ecrPair = true},
    {.name = "the provider information saved",
     .test = "edit_key",
     .arguments = {"edit-key", "@"}},
    {.name = "a header line updated", .test = "header_line", .arguments = {"header-line", "@"}},
    {.name = "an A-1 line added",
     .test = "a1_add",
     .arguments = {"a1-add", "@"},
     .holds = kA1Lines},
    {.name = "an A-1 line deleted",
     .test = "a1_delete",
     .arguments = {"a1-delete", "@"},
     .holds = kA1Lines},
    {.name = "an A-3 sub-line deleted",
     .test = "a3_delete",
     .arguments = {"a3-delete", "@"},
     .holds = {"INSERT INTO A3 (LineNum, Description, Amount, CCNum) VALUES (18.01, 'Other Adjustment #18.01', 100, "
               "16), (18.02, 'Other Adjustment #18.02', 200, 17), (18.03, 'Other Adjustment #18.03', 300, 18)"}},
    {.name = "the A-8-3, A-8-4 and A-8-5 parts imported",
     .test = "import_a8_parts",
     .arguments = {"import", "@", "#", "A83p1,A84p1,A85p1O"},
     .otherMakes = {"A83p1", "A84p1", "A85p1O"}},
    {.name = "Calculate Entire CRF, an A-8-5 part killed",
     .test = "calculate_a8_part_killed",
     .arguments = {"calculate", "@"},
     .makes = {"A85p6O"},
     .holds = {"UPDATE Worksheets SET KillDate = datetime(MakeDate, '+1 day') WHERE Item = 'A85p6O'"}},
    {.name = "Open, a report of an earlier version",
     .test = "open_earlier_version",
     .arguments = {"open", "@"},
     .kind = Command::Open,
     .cacheMatters = false,
     .renamesOnto = {"@"},
     .thenByAnotherTool = "DROP TABLE ReportMark; DROP TABLE ECRErrLog; DELETE FROM D WHERE LineNum = 17.01; "
                          "PRAGMA user_version = 1; VACUUM"},
    {.name = "a worksheet's print",
     .test = "print_worksheet",
     .arguments = {"print-worksheet", "@"},
     .cacheMatters = false,
     .commits = false,
     .renamesOnto = {"A.prt"}},
    {.name = "Copy to Disk",
     .test = "copy_to_disk",
     .arguments = {"copy-to-disk", "@"},
     .cacheMatters = false,
     .commits = false,
     .renamesOnto = {kEcrFile, kPrintImageFile},
     .startsFrom = {"ecr", "@", "built"},
     .ecrPair = true,
     .standing = {kSPrint}},
    {.name = "entry, 250 cost centers",
     .test = "entry_250",
     .arguments = {"entry", "@"},
     .components = kComponents,
     .sampled = true},
    {.name = "Calculate Entire CRF, 250 cost centers",
     .test = "calculate_250",
     .arguments = {"calculate", "@"},
     .components = kComponents,
     .sampled = true},
};

// A cache of a few pages, so that the engine writes changed pages into the report (or the copy
// being written) before the commit; the program's own is the other size each command runs at.
constexpr int kSmallCache = 10;

// The places tries run in at once.
constexpr int kLanes = 3;

// What the tries of a command found: how many ended with each notice (by its title), or with
// nothing said and the report as before the command, as a commit between, or as after it.
struct Tally {
    int tries = 0, kept = 0, faults = 0;
    std::map<QString, int> outcomes;
    QString line() const {
        QStringList parts;
        for (const auto& [outcome, n] : outcomes) parts << QStringLiteral("%1 %2").arg(n).arg(outcome);
        return parts.join(QStringLiteral(" / "));
    }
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
    QDateTime started;       // when the folder was made ready for the try under way
};

// The files of a folder and a digest of each, by name.
inline std::map<QString, QByteArray> folderContents(const QString& folder) {
    std::map<QString, QByteArray> contents;
    for (const QString& name : filesIn(folder))
        contents[name] = QCryptographicHash::hash(fileBytes(QDir(folder).filePath(name)), QCryptographicHash::Sha1);
    return contents;
}

// Whether a file of the ECR pair ends with the seal of its own bytes: the stand-in's three type 4
// records of the digest of what comes before them, the kind of file and its length.
inline bool sealed(const QByteArray& bytes, FingerPrinter::Mode mode) {
    const qsizetype sealSize = SealRecords(QString(76, QLatin1Char('0'))).size();
    if (bytes.size() < sealSize) return false;
    const QByteArray body = bytes.left(bytes.size() - sealSize);
    const QString text = QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex().toUpper()) +
                         QString::number(int(mode)) + QStringLiteral("%1").arg(body.size(), 11, 10, QLatin1Char('0'));
    return bytes.endsWith(SealRecords(text));
}

// What stands at a report's name and beside it before it is opened again.
struct Found {
    QString path;
    bool stands = false;
    QByteArray digest;  // of the file's bytes
    bool walMarked = false;
    std::optional<QByteArray> journal;  // its "-journal", where one stands
    // Whether the engine, playing that journal back into the file, would leave it as it is.
    bool journalChangesNothing = false;
    // A notice an Open ended on the way kept beside the report (".Mercy.CRF.Ab12Cd.notice"), owed.
    bool noticeOwed = false;
    // The first name the report as found and its journal may be kept under today: where nothing
    // stands under either name, or the very files (second names an Open ended on the way gave).
    QString asFound;
};

// The nth name the report at path as found is kept under today ("Mercy (as found 2026-12-15, 2).CRF").
inline QString asFoundName(const QString& path, int n) {
    const QFileInfo info(path);
    return info.dir().filePath(QStringLiteral("%1 (as found %2%3).%4")
                                   .arg(info.completeBaseName(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")),
                                        n == 1 ? QString() : QStringLiteral(", %1").arg(n), info.suffix()));
}

inline Found foundAt(const QString& path) {
    Found f;
    f.path = path;
    f.stands = QFileInfo::exists(path);
    f.digest = QCryptographicHash::hash(fileBytes(path), QCryptographicHash::Sha1);
    f.walMarked = WalMarked(path);
    if (QFileInfo::exists(JournalBeside(path))) f.journal = fileBytes(JournalBeside(path));
    if (f.stands && f.journal) f.journalChangesNothing = playedByTheEngine(fileBytes(path), *f.journal).file == fileBytes(path);
    const QFileInfo info(path);
    const QRegularExpression notice(QStringLiteral("^\\.%1\\.[A-Za-z0-9]{6}\\.notice$")
                                               .arg(QRegularExpression::escape(info.fileName())));
    f.noticeOwed = !filesIn(info.absolutePath()).filter(notice).isEmpty();
    for (int n = 1; n < 100 && f.asFound.isEmpty(); ++n) {
        const QString name = asFoundName(path, n);
        const auto free = [](const QString& at, const QString& of) { return !QFileInfo::exists(at) || SameInode(at, of); };
        if (free(name, path) && free(JournalBeside(name), JournalBeside(path))) f.asFound = name;
    }
    return f;
}

// The minutes from a moment to now: a change begun in the try is said to have begun in one of them.
inline std::vector<QDateTime> minutesSince(const QDateTime& from) {
    std::vector<QDateTime> minutes;
    const QDateTime first(from.date(), QTime(from.time().hour(), from.time().minute()));
    for (QDateTime t = first; t <= QDateTime::currentDateTime(); t = t.addSecs(60)) minutes.push_back(t);
    return minutes;
}
// What the two sweeps share: the report each try starts from, what stands beside it, the places
// the tries run in, the command run whole, and the judgement of what a try left as the preparer's
// next Open finds it.
class Sweep : public ShellTest, public ::testing::WithParamInterface<Command> {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // What a kill left is judged as the program judges it, through the program's own file layer
        // in front of the engine's.
        ASSERT_STREQ(sqlite3_vfs_find(nullptr)->zName, db::kEngineFilesName);
        installQtLoadedWindows();
        ASSERT_TRUE(startMainWindow(w));
        preparer = std::make_shared<Preparer>();
        services().ui = preparer;
        base = closedReport(QStringLiteral("Mercy.CRF"), GetParam().components, GetParam().holds, GetParam().makes);
        if (!GetParam().thenByAnotherTool.isEmpty()) runRawSql(base, GetParam().thenByAnotherTool);
    }
    void TearDown() override {
        let();
        ShellTest::TearDown();
    }

    // A report built as New builds it for provider 12-3456, with components below the lines when
    // asked, filled so that its edit checks find no error (S Part I's address and certification
    // date, the salaries and other costs of every cost center from line 15 on, the general-service
    // ones having none to allocate) and as the program's Close leaves it (compacted, its mark
    // whole), in originals; the changes are written before the Close, and the items made with the
    // rest.
    QString closedReport(const QString& name, int components, const QStringList& changes = {},
                         const QStringList& makes = {}) {
        const QString path = originals.filePath(name);
        {
            auto& s = ws();
            s.CrfDatabase = test::CreateReport(path);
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
            for (const QString& item : NewReportLaterItems(s.FiscalYearStart) + makes) runCatalogueMake(item);
            MakeReportLogs();
            build.commit();
            s.releaseReport();
            s = WorkingState{};
        }
        OpenReportPath(w, path);
        EXPECT_TRUE(ws().isOpen()) << shown(preparer->boxes).toStdString();
        for (const QString& statement :
             QStringList{QStringLiteral("UPDATE Sp1 SET Col_1 = '1 Main Street' WHERE LineNum = 1.01"),
                         QStringLiteral("UPDATE Sp1 SET Col_1 = 'Springfield', Col_2 = 'IL', Col_3 = '62701' WHERE LineNum = 1.02"),
                         QStringLiteral("UPDATE Sp1 SET Col_5 = '03/05/2001' WHERE LineNum = 2"),
                         QStringLiteral("UPDATE A SET Salaries = 1000 + LineNum, Other = 500 WHERE LineNum >= 15 AND LineNum < 65")} +
                 changes)
            ws().db().exec(statement);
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
        Boxes boxes;
    };
    // Opens the file as the Open menu does: whether it opened, passes the engine's check of the
    // whole file, what it holds and what Open showed.
    Opened open(const QString& path) {
        preparer->boxes.clear();
        OpenReportPath(w, path);
        Opened o;
        o.boxes = preparer->boxes;
        o.opened = ws().isOpen() && ws().CrfPath == path;
        if (o.opened) {
            o.whole = ws().db().integrityCheck();
            o.rows = rowsOf(ws().db(), QFileInfo(path).absolutePath());
        }
        let();
        return o;
    }

    // The rows of a file as it stands alone, opened in a folder of its own.
    Rows rowsAlone(const QString& path) {
        QTemporaryDir apart;
        const QString copy = apart.filePath(QFileInfo(path).fileName());
        EXPECT_TRUE(QFile::copy(path, copy));
        const Opened o = open(copy);
        EXPECT_TRUE(o.opened && o.whole && o.boxes.isEmpty()) << shown(o.boxes).toStdString();
        return o.rows;
    }

    // The folder as each try starts: the report, and what the command finds beside it (the report
    // imported from, a report under the name saved as, the journals and files another run left).
    void prepare(Lane& lane) {
        lane.started = QDateTime::currentDateTime();
        for (const QString& f : filesIn(lane.work.path())) QFile::remove(lane.work.filePath(f));
        for (const QString& d : QDir(lane.work.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QDir(lane.work.filePath(d)).removeRecursively();
        ASSERT_TRUE(QFile::copy(base, lane.report()));
        for (const auto& [name, bytes] : extra) writeFileBytes(lane.work.filePath(name), bytes);
    }

    // The bytes a file of the folder is given as each try starts; none for the report copied alone.
    QByteArray prepared(const QString& name) const { return extra.count(name) ? extra.at(name) : QByteArray(); }

    // The file a name of the command's stands for in the lane ("@" the report, "#" the second).
    QString nameIn(const Lane& lane, const QString& name) const {
        return name == QLatin1String("@") ? QStringLiteral("Mercy.CRF")
               : name == QLatin1String("#") ? QFileInfo(lane.second).fileName()
                                            : name;
    }

    // ---- What stands beside the report as each try starts, made once ----

    // An entry of the program's own on the file in the lane, cut short once it has written the
    // file's first page: the file and its journal as the kill left them, into extra.
    void entryCutShort(Lane& lane, const QString& path) {
        const ChildRun cut = lane.server.run({"entry", path, "--cache", QString::number(kSmallCache)},
                                             {lane.work.path(), 2, QFileInfo(path).fileName(), {QStringLiteral("write")}});
        ASSERT_TRUE(cut.killed) << cut.output.toStdString();
        const QString name = QFileInfo(path).fileName();
        extra[name] = fileBytes(path);
        extra[name + QStringLiteral("-journal")] = fileBytes(JournalBeside(path));
    }

    // Another program's change of the report and of a second database at once, ended as it was
    // removing the report's journal once it had finished the change in both files (its
    // super-journal gone): the report as that change left it, and its journal, into extra.
    void finishedChangeOfTwoFiles() {
        QTemporaryDir apart;
        const QString path = apart.filePath(QStringLiteral("Mercy.CRF"));
        ASSERT_TRUE(QFile::copy(base, path));
        QTemporaryFile log(QDir::tempPath() + QStringLiteral("/brevane-steps-XXXXXX.log"));
        ASSERT_TRUE(log.open());
        log.close();
        // An empty file is an empty database, which the other program opens but does not make.
        writeFileBytes(apart.filePath(QStringLiteral("Second.db")), {});
        QProcess other;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        AddStepKill(env, {apart.path(), 1, QStringLiteral("Mercy.CRF-journal"), {QStringLiteral("unlink")}, false, false},
                    log.fileName());
        other.setProcessEnvironment(env);
        other.start(QStringLiteral(BREVANE_OTHER_PROGRAM), {path});
        other.write(QStringLiteral("ATTACH '%1' AS second\nCREATE TABLE second.t (x)\nBEGIN\n"
                                   "UPDATE A SET Salaries = 1357 WHERE LineNum = 16\nINSERT INTO second.t VALUES (1)\n"
                                   "COMMIT\n.quit\n")
                        .arg(apart.filePath(QStringLiteral("Second.db")))
                        .toUtf8());
        other.closeWriteChannel();
        ASSERT_TRUE(other.waitForFinished(20000));
        const QStringList steps = StepsLogged(log.fileName());
        ASSERT_TRUE(!steps.isEmpty() && steps.back().contains(QLatin1String("killed before unlink Mercy.CRF-journal")))
            << steps.join('\n').toStdString();
        ASSERT_EQ(filesIn(apart.path()).filter(QStringLiteral("-mj")), QStringList()) << "the super-journal still stands";
        extra[QStringLiteral("Mercy.CRF")] = fileBytes(path);
        extra[QStringLiteral("Mercy.CRF-journal")] = fileBytes(JournalBeside(path));
    }

    // Another program puts the report in WAL journal mode; ended while it reads, it leaves the
    // engine's empty "-wal" and "-shm" beside it, closed, nothing, and an empty journal is put
    // beside it.
    void inWalMode(bool ended) {
        QTemporaryDir apart;
        const QString path = apart.filePath(QStringLiteral("Mercy.CRF"));
        ASSERT_TRUE(QFile::copy(base, path));
        {
            OtherProgram other(path);
            other.ok(QStringLiteral("PRAGMA journal_mode = WAL"));
            if (ended) {
                other.ok(QStringLiteral("BEGIN"));
                other.ok(QStringLiteral("SELECT count(*) FROM A"));
                other.kill();
            }
        }
        ASSERT_TRUE(WalMarked(path));
        for (const QString& name : filesIn(apart.path())) extra[name] = fileBytes(apart.filePath(name));
        if (ended) ASSERT_EQ(extra.count(QStringLiteral("Mercy.CRF-wal")), 1u);
        else extra[QStringLiteral("Mercy.CRF-journal")] = {};
    }

    // What the whole run of a command showed, against which each kill is judged.
    struct Whole {
        std::vector<Rows> states;         // the report's: before, after each commit
        Rows after;                       // the report's after the command (New, Save As: the second file's)
        std::map<QString, qint64> sizes;  // the files the command writes whole beside the report
    };

    // ---- The judgement ----

    // What Open must show of a file as the sweep found it, in the sweep's words, for a change
    // begun at that moment: what stands beside the file tells what there is to take back or put
    // together. A notice an Open ended on the way kept owed beside a report it had put in its place
    // (the report is not as prepared) is what it had done: taken back the change cut short as it was
    // prepared (another program's with the report as found kept under the first name that holds
    // it), or put a report in WAL journal mode back into one file; a journal of that change beside
    // the copy, which it changes nothing of, is what that notice tells of. Otherwise a report in WAL
    // journal mode is put back into one file; a journal the engine plays back is the change it takes
    // back, asked first where it is another program's change of the report as that program left it,
    // and one that changes nothing played back (beside the copy an Open ended on the way had already
    // put back, or of the report's own change that wrote nothing) leaves nothing to take back; one it
    // plays nothing of wrote nothing into the report; a finished change's journal is removed unsaid.
    Boxes due(const Found& f, const QDateTime& at) const {
        if (!f.stands) return {};
        const QByteArray asPrepared = prepared(QStringLiteral("Mercy.CRF"));
        if (f.noticeOwed && f.digest != QCryptographicHash::hash(asPrepared, QCryptographicHash::Sha1)) {
            if (othersJournal) {
                QString keptAs;
                for (int n = 1; n < 100 && keptAs.isEmpty(); ++n)
                    if (fileBytes(asFoundName(f.path, n)) == asPrepared) keptAs = asFoundName(f.path, n);
                return {othersChangePlayedBack(f.path, at, keptAs)};
            }
            if (WalMarkedBytes(asPrepared)) return {broughtTogether(f.path)};
            return {takenBack(f.path, at)};
        }
        if (f.walMarked) return {broughtTogether(f.path)};
        if (!f.journal) return {};
        if (finishedJournal && *f.journal == *finishedJournal) return {};
        if (othersJournal && *f.journal == *othersJournal && f.digest == othersReport)
            return {othersChangeAsked(f.path, at, f.asFound), othersChangePlayedBack(f.path, at, f.asFound)};
        if (!JournalPlays(*f.journal)) return {wroteNothing(f.path, at)};
        return {f.journalChangesNothing ? nothingToTakeBack(f.path, at) : takenBack(f.path, at)};
    }

    // A fault where the boxes shown are not what is due of the file found so, for a change begun
    // since that moment; empty where they are.
    QString boxesFault(const Boxes& boxes, const Found& f, const QDateTime& since) const {
        for (const QDateTime& at : minutesSince(since))
            if (boxes == due(f, at)) return {};
        return QStringLiteral("Open of %1 showed\n%2\nwhere this is due:\n%3")
            .arg(f.path, shown(boxes), shown(due(f, QDateTime::currentDateTime())));
    }

    // Judges what a kill left in the lane: each file the command changes or makes, opened as the
    // preparer opens it, what Open shows of it and what its tables hold, the files the command
    // writes beside it and what stands in the folder. Each fault is one sentence.
    //
    // A file's tables must be as the kill left them: the report as the commits made before the kill
    // left it (as before the command where it made none, as after it where it made them all); the
    // file made as after the command once it took its name, and before that the report that stood
    // under that name as it was before its own change cut short. What Open shows of a file must be
    // what is due of what stood at and beside it (due): for the journal of the report's own change
    // cut short, "Unfinished Change Taken Back" where the engine plays it back and that changes the
    // report, "Unfinished Change Left Nothing to Take Back" where it plays it back and that changes
    // nothing, and "Unfinished Change Wrote Nothing" where it plays nothing of it (then the change
    // wrote nothing into the file since its journal was begun, else the journal would be whole);
    // what a notice an Open ended on the way kept owed tells; nothing where nothing stands beside
    // the file. What a notice says is gone must be gone, and the report in one file.
    // A copy New had built and not named is kept under a name the preparer sees and told ("Report
    // Copy Kept" at the next Open; or by New itself, whose box names where, where a step of its
    // naming failed and it kept the copy at once); the report as found and its journal kept beside
    // it are byte for byte as found.
    //
    // Where a step failed instead of the run being ended (failing), the report may be as any state
    // the command passes through (before it, a commit between, after it): the command may stop at
    // the failure, take back the change under way, or go on. Its process logs, which hold what it
    // said of the failure, are not held against those states.
    QStringList judge(const Command& command, Lane& lane, const ChildRun& run, const Whole& whole, Tally& t,
                      bool failing = false) {
        QStringList faults;
        const std::vector<Step> steps = StepsOf(run.steps);
        const KillPoint at = KillPointOf(steps, QStringLiteral("Mercy.CRF"), command.beside == Beside::OwnChangeCutShort);
        const int commits = std::min<int>(at.commits, static_cast<int>(whole.states.size()) - 1);
        if (!failing && at.commits != commits)
            faults << QStringLiteral("%1 commits before the kill, more than the whole run made").arg(at.commits);
        QStringList expected = {QStringLiteral("Mercy.CRF")};
        Boxes kept;  // the "Report Copy Kept" boxes, whichever Open showed them

        // What stood at and beside each file before it was opened again.
        const Found report = foundAt(lane.report());
        const std::optional<Found> second = lane.second.isEmpty() ? std::nullopt : std::optional<Found>(foundAt(lane.second));
        // A change of the report's own under way: what it wrote into the file is taken back only by
        // a journal the engine plays back.
        if (!failing && command.kind == Command::Change && at.fileWritten && !(report.journal && JournalPlays(*report.journal)))
            faults << QStringLiteral("the report was written since its last commit, and no journal stands beside it "
                                     "that puts it back");

        // How a try ended for a file: the notice Open showed of it, or what it holds.
        const auto outcome = [](const Opened& o, const QString& otherwise) {
            for (auto b = o.boxes.rbegin(); b != o.boxes.rend(); ++b)
                if (b->title != kCopyKept) return QStringLiteral("\"%1\"").arg(b->title);
            return otherwise;
        };
        // The state of the states a file's tables are, by its place; -1 where they are none.
        const auto stateOf = [failing](const Rows& rows, const std::vector<Rows>& states) {
            for (size_t i = 0; i < states.size(); ++i)
                if (failing ? WithoutLogs(rows) == WithoutLogs(states[i]) : rows == states[i]) return static_cast<int>(i);
            return -1;
        };
        // Opens a file, and judges what Open showed and whether its tables are one of the states.
        const auto opened = [&](const Found& f, const std::vector<Rows>& states, const QString& as) {
            const Opened o = open(f.path);
            Boxes boxes;
            for (const Box& b : o.boxes) (b.title == kCopyKept ? kept : boxes) << b;
            if (const QString fault = boxesFault(boxes, f, lane.started); !fault.isEmpty()) faults << fault;
            const QString name = QFileInfo(f.path).fileName();
            if (!o.opened) faults << QStringLiteral("%1 is refused").arg(name);
            else if (!o.whole) faults << QStringLiteral("%1 is damaged").arg(name);
            else if (stateOf(o.rows, states) < 0)
                faults << QStringLiteral("%1's tables are not %2 (%3 differ)").arg(name, as, differing(o.rows, states.front()));
            if (WalMarked(f.path)) faults << QStringLiteral("%1 is left in WAL journal mode").arg(name);
            return o;
        };

        // The file made stands once it took its name, as after the command, with nothing of
        // another file's beside it; before, the report under that name stands as it was, or
        // nothing.
        if (second) {
            const QString name = QFileInfo(second->path).fileName();
            const bool made = command.kind == Command::NewFile && RenamedOnto(steps, name);
            if (made || secondBefore || command.kind != Command::NewFile) {
                expected << name;
                if (!second->stands) faults << QStringLiteral("%1 is not there").arg(name);
                else if (made && (second->journal || second->walMarked))
                    faults << QStringLiteral("%1 took its name beside a journal or \"-wal\" not its own").arg(name);
                else if (command.kind == Command::NewFile)
                    ++t.outcomes[name + QStringLiteral(" ") +
                                 outcome(opened(*second, {made ? whole.after : *secondBefore},
                                                made ? QStringLiteral("as after the command")
                                                     : QStringLiteral("as before its own change")),
                                         made ? QStringLiteral("made") : QStringLiteral("as before"))];
            } else if (second->stands) {
                faults << QStringLiteral("%1 stands, though no rename onto it was made").arg(name);
            }
        }

        // The report.
        const Opened o =
            failing ? opened(report, whole.states, QStringLiteral("as before the command, as a commit between or as after it"))
                    : opened(report, {whole.states[static_cast<size_t>(commits)]},
                             QStringLiteral("as the %1 commit(s) before the kill left them").arg(commits));
        const int state = o.opened ? stateOf(o.rows, whole.states) : -1;
        if (!failing && state >= 0 && o.rows != whole.states[static_cast<size_t>(commits)])
            faults << QStringLiteral("(they are as %1 commit(s) left them)").arg(state);
        const int as = failing ? std::max(state, 0) : commits;
        const bool last = as > 0 && as + 1 == static_cast<int>(whole.states.size());
        ++t.outcomes[outcome(o, last           ? QStringLiteral("as after")
                                : as == 0      ? QStringLiteral("as before")
                                               : QStringLiteral("as a commit between"))];

        // A copy New had built and not named is kept under a name the preparer sees, and told: by
        // the next Open, or by New itself where its name failed it (its box names where it is kept).
        const QStringList keptCopies =
            filesIn(lane.work.path()).filter(QRegularExpression(QStringLiteral(" \\(recovered [0-9-]+\\)\\.CRF$")));
        expected << keptCopies;
        Boxes keptDue;
        for (const QString& name : keptCopies) {
            const Boxes said = boxesPrinted(run.output);
            if (std::none_of(said.begin(), said.end(), [&](const Box& b) { return b.text.contains(lane.file(name)); }))
                keptDue << copyKept(lane.second, lane.file(name));
            const Opened copy = open(lane.file(name));
            if (!copy.opened || !copy.whole || copy.rows != whole.after)
                faults << QStringLiteral("the copy kept, %1, is not whole as after").arg(name);
        }
        if (kept != keptDue)
            faults << QStringLiteral("of copies kept, Open showed\n%1\nwhere this is due:\n%2").arg(shown(kept), shown(keptDue));
        t.kept += static_cast<int>(keptCopies.size());

        // The report as found and its journal kept beside it are as they were found.
        for (const QString& name : filesIn(lane.work.path()).filter(QRegularExpression(QStringLiteral(" \\(as found [^)]+\\)\\.CRF$")))) {
            expected << name << name + QStringLiteral("-journal");
            if (fileBytes(lane.file(name)) != prepared(QStringLiteral("Mercy.CRF")) ||
                fileBytes(JournalBeside(lane.file(name))) != prepared(QStringLiteral("Mercy.CRF-journal")))
                faults << QStringLiteral("%1 and its journal are not the report and its journal as found").arg(name);
        }

        // Each file the command writes whole beside the report stands whole once it took its
        // name, and not before; the ECR pair, whose change the next Open finishes or undoes by its
        // journal, stands whole or not at all, sealed, and stands once both took their names.
        const auto ofThePair = [&](const QString& name) { return command.ecrPair && (name == kEcrFile || name == kPrintImageFile); };
        for (const auto& [name, size] : whole.sizes) {
            const bool stands = QFileInfo::exists(lane.file(name));
            if (stands) expected << name;
            if (!ofThePair(name) && stands != RenamedOnto(steps, name))
                faults << QStringLiteral("%1 stands without its rename, or not after it").arg(name);
            if (stands && QFileInfo(lane.file(name)).size() != size) faults << QStringLiteral("%1 is not whole").arg(name);
        }
        if (command.ecrPair) {
            const bool ecr = QFileInfo::exists(lane.file(kEcrFile)), pi = QFileInfo::exists(lane.file(kPrintImageFile));
            if (ecr != pi) faults << QStringLiteral("one file of the ECR pair stands without the other");
            if (!ecr && RenamedOnto(steps, kEcrFile) && RenamedOnto(steps, kPrintImageFile))
                faults << QStringLiteral("the ECR pair took its names and is gone");
            if (ecr && !sealed(fileBytes(lane.file(kEcrFile)), FingerPrinter::EcrFile))
                faults << QStringLiteral("%1 is not sealed").arg(kEcrFile);
            if (pi && !sealed(fileBytes(lane.file(kPrintImageFile)), FingerPrinter::PrintImageFile))
                faults << QStringLiteral("%1 is not sealed").arg(kPrintImageFile);
        }

        // The other files of the folder stay (those the command's first part left as well); nothing
        // of the program's or the engine's making is left (a journal a notice says is gone, a hidden
        // copy, a "-wal").
        expected << command.standing;
        for (const auto& [name, bytes] : extra)
            if (!name.startsWith(QLatin1String("Mercy.CRF")) && !(second && name.startsWith(QFileInfo(second->path).fileName())))
                expected << name;
        expected.removeDuplicates();
        expected.sort();
        const QStringList left = filesIn(lane.work.path());
        if (left != expected) faults << QStringLiteral("left in the folder: ") + left.join(QLatin1Char(' '));
        return faults;
    }

    // ---- A command's run ----

    // Gives the lanes the command, makes what stands beside the report as each try starts, and
    // finds the report as the command begins with it (beforeRows).
    void setUpCommand() {
        const Command& command = GetParam();
        QString secondName;
        if (command.arguments.contains(QStringLiteral("#"))) {
            if (command.kind == Command::NewFile) {
                secondName = command.arguments[0] == QLatin1String("new") ? QStringLiteral("Lakeside.CRF")
                                                                           : QStringLiteral("Saved.CRF");
            } else {
                // The report imported from: another of the program's, with other salaries.
                secondName = QStringLiteral("Other.CRF");
                extra[secondName] = fileBytes(closedReport(
                    secondName, 0, {QStringLiteral("UPDATE A SET Salaries = 2468 WHERE LineNum = 16")}, command.otherMakes));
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
        const Rows baseRows = rowsAlone(base);

        // What stands beside the report, and under the second name, as each try starts.
        if (command.secondStands) {
            // Another report of the program's, with other salaries, its own entry cut short.
            const QString other = closedReport(secondName, 0, {QStringLiteral("UPDATE A SET Salaries = 2468 WHERE LineNum = 16")});
            secondBefore = rowsAlone(other);
            prepare(first);
            ASSERT_TRUE(QFile::copy(other, first.second));
            entryCutShort(first, first.second);
        }
        switch (command.beside) {
        case Beside::Nothing: break;
        case Beside::OwnChangeCutShort:
            prepare(first);
            entryCutShort(first, report);
            break;
        case Beside::OthersChangeCutShort: {
            QTemporaryDir apart;
            const QString path = apart.filePath(QStringLiteral("Mercy.CRF"));
            ASSERT_TRUE(QFile::copy(base, path));
            KillInTheMiddleOfAChange(path);
            extra[QStringLiteral("Mercy.CRF")] = fileBytes(path);
            extra[QStringLiteral("Mercy.CRF-journal")] = fileBytes(JournalBeside(path));
            othersJournal = extra[QStringLiteral("Mercy.CRF-journal")];
            othersReport = QCryptographicHash::hash(extra[QStringLiteral("Mercy.CRF")], QCryptographicHash::Sha1);
            ASSERT_TRUE(JournalPlays(*othersJournal));
            break;
        }
        case Beside::FinishedChangesJournal:
            finishedChangeOfTwoFiles();
            finishedJournal = extra[QStringLiteral("Mercy.CRF-journal")];
            break;
        case Beside::WalMode: inWalMode(true); break;
        case Beside::WalModeEmptyJournal: inWalMode(false); break;
        }

        // What the report holds before the command: as the folder is when each try starts, opened as
        // the preparer opens it (what stands beside it taken back or put together as is due), or as
        // the command's first part, run whole and unarmed, leaves it.
        prepare(first);
        const Found prepared = foundAt(report);
        const Opened before = open(report);
        ASSERT_TRUE(before.opened && before.whole) << shown(before.boxes).toStdString();
        EXPECT_EQ(boxesFault(before.boxes, prepared, first.started), QString());
        // Taken back or brought together, the report holds what it held before that change; a finished
        // change stays.
        if (command.beside != Beside::FinishedChangesJournal) EXPECT_EQ(before.rows, baseRows) << "the report is not as before";
        else EXPECT_NE(before.rows, baseRows) << "the finished change is not in the report";
        if (!command.startsFrom.isEmpty()) {
            prepare(first);
            QStringList arguments = command.startsFrom;
            arguments.replaceInStrings(QStringLiteral("@"), report);
            ASSERT_TRUE(first.server.run(arguments, {first.work.path()}).done);
        }
        beforeRows = command.startsFrom.isEmpty() ? before.rows : open(report).rows;
    }

    // The command's arguments in a lane, at a cache of that many pages (0: the program's own).
    static QStringList argumentsOf(const Lane& lane, int cache) {
        return cache ? lane.arguments + QStringList{QStringLiteral("--cache"), QString::number(cache)} : lane.arguments;
    }

    // What the command's whole run showed, the first lane as that run left it: the files it writes
    // whole beside the report, the file it changes or makes as after it, and the states the report
    // passes through: before the command, and as each commit leaves it, which a kill once that
    // commit has ended its journal finds.
    void wholeOf(int cache, const std::vector<Step>& steps, Whole& whole) {
        const Command& command = GetParam();
        Lane& first = lanes[0];
        const QString report = first.report();
        const long last = steps.empty() ? 0 : steps.back().number;
        for (const QString& name : command.renamesOnto)
            if (name != QLatin1String("@") && name != QLatin1String("#")) whole.sizes[name] = QFileInfo(first.file(name)).size();
        const Opened after = open(command.kind == Command::NewFile ? first.second : report);
        ASSERT_TRUE(after.opened && after.whole) << shown(after.boxes).toStdString();
        whole.after = after.rows;
        whole.states = {beforeRows};
        if (command.kind == Command::NewFile) return;
        for (const Step& s : steps) {
            if (!EndsJournalOf(s, QStringLiteral("Mercy.CRF"))) continue;
            if (s.number == last) {
                whole.states.push_back(after.rows);
                continue;
            }
            prepare(first);
            ASSERT_TRUE(first.server.run(argumentsOf(first, cache), {first.work.path(), static_cast<int>(s.number) + 1}).killed);
            const Opened then = open(report);
            ASSERT_TRUE(then.opened && then.whole) << shown(then.boxes).toStdString();
            whole.states.push_back(then.rows);
        }
        EXPECT_EQ(whole.states.back(), after.rows) << command.name << ": the last commit leaves another state";
    }

    // Runs the tries in turn in the lanes: start(lane, i) hands the ith to the lane, made ready for
    // it, and judged(lane, run, i) judges what it left; the next ones are under way while one is
    // judged.
    void tryEach(int tries, const std::function<void(Lane&, int)>& start,
                 const std::function<void(Lane&, const ChildRun&, int)>& judged) {
        const auto launch = [&](int i) {
            Lane& lane = lanes[i % kLanes];
            prepare(lane);
            start(lane, i);
        };
        for (int i = 0; i < std::min(kLanes, tries); ++i) launch(i);
        for (int i = 0; i < tries; ++i) {
            Lane& lane = lanes[i % kLanes];
            judged(lane, lane.server.finish(), i);
            if (i + kLanes < tries) launch(i + kLanes);
        }
    }

    ServicesScope scope;
    std::shared_ptr<Preparer> preparer;
    frmMain w;
    QTemporaryDir originals;
    QString base;
    std::map<QString, QByteArray> extra;     // other files of the folder as each try starts, by name
    std::optional<QByteArray> othersJournal;   // the journal of another program's change cut short
    QByteArray othersReport;                   // and a digest of the report as that change left it
    std::optional<QByteArray> finishedJournal; // the journal of another program's finished change
    std::optional<Rows> secondBefore;          // the report under the second name, before its change cut short
    Rows beforeRows;                           // the report as the command begins with it
    Lane lanes[kLanes];
};

}  // namespace brevane::test
