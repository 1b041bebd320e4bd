// A copy of the program for the tests that end one at a step of a command: built of the program's
// own libraries and nothing of the tests' support, it runs one command on a report as the program
// runs it (the main window started as the program starts it, the functions its menus and windows
// call), the questions answered from a script. What ends it is the tests' preload library
// (tests/kill_steps), which it arms as the command begins; without that library it runs the
// command whole.
//
//   brevane_kill_child <command> <report> [<argument>...] [--cache <pages>]
//   brevane_kill_child --serve     the program started once, each command read from the input run
//                                  in a copy of it made by fork (serve)
//
// The commands:
//   entry             a cell of A (salaries, the sixth row) typed and its row left, which writes it
//   calculate         Report File > Calculate Entire CRF
//   recalculate       Recalculate pressed in the window "Edit Worksheet A"
//   edit-checks       Report File > Run Edit Checks (the entry shown in debug mode)
//   print             Report File > Print Entire CRF
//   cc-add            a cost center added after line 5 in the cost-center list
//   cc-rename         cost center 5 renamed
//   cc-delete         cost center 5 deleted, merged into none
//   rebuild           Utilities > ReBuild A Worksheet, worksheet C, Execute pressed twice
//   import <from> [<items>]  worksheet A (or the items, separated by commas) imported from the
//                     report <from>
//   close             Report File > Close, which checks and compacts the report
//   ecr [<folder>]    Report File > Calculate Entire CRF, then Report File > Build an ECR file, the
//                     files named as the save dialog proposes in the report's folder (or in the
//                     folder of that name in it) (the steps are counted from the build)
//   copy-to-disk      as ecr, the files built in the folder "built" of the report's folder, and then
//                     the copy dialog's first drive, the report's folder, chosen and Process pressed
//                     (the steps are counted from the copy)
//   edit-key          the provider's name and number changed in the provider-information dialog
//                     (the Edit Key dialog of S Part I), Save pressed
//   header-line       line 1 typed in the Header Lines window, Update pressed
//   a1-add            Add pressed in the window "Edit Worksheet A-1"
//   a1-delete         line 2 of A-1 deleted in its edit window (the lines after it renumbered)
//   a3-delete         sub-line 18.01 of A-3 deleted in its edit window (the sub-lines after it
//                     renumbered)
//   print-worksheet   Print pressed in the window "View Worksheet A"
//   save-as <target>  Report File > Save As, the report written to <target>
//   new <target>      Report File > New, a report made at <target> (nothing open before)
//   open              Report File > Open of the report (nothing open before), a question answered
//                     Yes
//   change <sql>...   the statements, in one transaction of the report's connection, as the
//                     program makes a change (nothing of the windows)
//   earlier-change <sql>  the statement as the version before this one made a change: its mark
//                     renewed first, with its journal's nonce and the counter its commit gives,
//                     the user version left alone
// --cache gives the report's connection a cache of that many pages once it is open (the program's
// own otherwise). A message box is answered OK, or Yes where it asks.
//
// It prints each box it is shown ("box <title><tab><prompt>", a backslash in either written as
// two, a line end as a backslash and "n"), each message the "View Messages" window shows
// ("messages <title><tab><message>", written the same way) and "done" once the command has run;
// "failed <why>" and exit code 2 when it could not.

#include "app/windows/main_commands.h"
#include "app/windows/main_window.h"
#include "app/windows/new_commands.h"
#include "core/db/database.h"
#include "core/db/file_format.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/windows/dispatcher.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/qt_services.h"
#include "core/windows/worksheet_model.h"
#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_window.h"
#include "core/working_state.h"
#include "costcenters/cost_center_changes.h"
#include "costcenters/cost_center_editor_rules.h"
#include "ecr/removable_volumes.h"
#include "ecr/windows/copy_to_disk_dialog.h"
#include "editchecks/ecr_gate.h"
#include "import/cost_center_mapping.h"
#include "import/import_run.h"
#include "shell/windows/create_new_crf_dialog.h"
#include "shell/windows/crf_edit_key_dialog.h"
#include "shell/windows/header_lines_window.h"
#include "shell/windows/rebuild_a_dialog.h"
#include "support/unbuffered_line.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <cerrno>
#include <csignal>
#include <string>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sqlite3.h>

namespace {

using namespace brevane;

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

[[noreturn]] void fail(const QString& why) {
    say(QStringLiteral("failed ") + why);
    std::fflush(stdout);
    std::_Exit(2);
}

// A text on one line of the output: a backslash written as two, a line end as a backslash and "n".
QString escaped(QString text) {
    return text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
}

// The message boxes answered OK, or Yes where they ask, each said on the output. Where the tests'
// preload library fails a step (BREVANE_STEPS_FAIL_AT), a box that offers Cancel is answered
// Cancel: the command ends there, and no other (a Save As offered as the way out, with its file
// dialog) begins.
class ScriptedAnswers : public UserInteraction {
public:
    int messageBox(const QString& prompt, int buttons, const QString& title) override {
        say(QStringLiteral("box %1\t%2").arg(escaped(title), escaped(prompt)));
        const int kind = buttons & 7;
        if (qEnvironmentVariableIntValue("BREVANE_STEPS_FAIL_AT") > 0) {
            if (kind == mb::YesNoCancel || kind == mb::OkCancel || kind == mb::NoCancel) return mb::Cancel;
        }
        return kind == mb::YesNo || kind == mb::YesNoCancel ? mb::Yes : mb::Ok;
    }
    void beep() override {}
};

// The "View Messages" window the program shows, each message it shows said on the output.
class SaidMessages : public MessageWindow {
public:
    explicit SaidMessages(std::shared_ptr<MessageWindow> window) : window_(std::move(window)) {}
    void show(const ProcessLogView& view) override {
        for (const ProcessLogRow& row : view.rows) say(QStringLiteral("messages %1\t%2").arg(escaped(view.title), escaped(row.message)));
        window_->show(view);
    }
    void close() override { window_->close(); }

private:
    std::shared_ptr<MessageWindow> window_;
};

// The preload library's steps are counted from here on (nothing without the library).
void arm() {
    if (auto* armSteps = reinterpret_cast<void (*)()>(::dlsym(RTLD_DEFAULT, "brevane_steps_arm"))) armSteps();
}

void openReport(frmMain& w, const QString& path, int cachePages) {
    OpenReportPath(w, path);
    if (!ws().isOpen()) fail(QStringLiteral("the report did not open"));
    if (cachePages > 0) ws().db().exec(QStringLiteral("PRAGMA cache_size = %1").arg(cachePages));
}

// A cell of A typed and its row left, as the grid writes a row.
void entry() {
    OpenWorksheetForm(QStringLiteral("edit"), QStringLiteral("A"));
    auto* a = qobject_cast<EditWorksheetWindow*>(FindWorksheetForm(QStringLiteral("edit"), QStringLiteral("A")));
    if (!a) fail(QStringLiteral("A did not open"));
    WorksheetTableModel* m = a->model();
    int column = -1;
    for (int c = 0; c < m->columnCount(); ++c)
        if (a->spec().columns[static_cast<size_t>(c)].field == QLatin1String("Salaries")) column = c;
    const int row = 5;
    if (column < 0 || m->rowCount() <= row + 1 || m->isLocked(row, column)) fail(QStringLiteral("no cell to type in"));
    a->grd()->setCurrentCell(row, column);
    QApplication::processEvents();
    if (!m->setData(m->index(row, column), QStringLiteral("4321"), Qt::EditRole)) fail(QStringLiteral("entry refused"));
    arm();
    a->grd()->setCurrentCell(row + 1, column);
    QApplication::processEvents();
    if (m->hasPendingRow()) fail(QStringLiteral("the row was not written"));
}

void costCenterChange(const QString& command) {
    const double line = 5;
    if (!CostCenterRow(line)) fail(QStringLiteral("no cost center 5"));
    arm();
    if (command == QLatin1String("cc-add")) {
        if (!InsertCostCenter(5.01)) fail(QStringLiteral("not added"));
    } else if (command == QLatin1String("cc-rename")) {
        if (!RenameCostCenter(line, QStringLiteral("Sweep Therapy"))) fail(QStringLiteral("not renamed"));
    } else {
        if (DeleteRefusal(line)) fail(QStringLiteral("5 may not be deleted"));
        if (!StoreDeletedCopy(line)) return;  // told; the deletion goes no further, as in its window
        const auto choices = MergeIntoChoices(line);
        if (choices.empty() || !ProceedMergeInto(line, choices.front().text)) fail(QStringLiteral("not deleted"));
    }
}

// Recalculate in A's edit window, which runs Calculate Entire CRF's calculation without its edit
// checks.
void recalculate() {
    OpenWorksheetForm(QStringLiteral("edit"), QStringLiteral("A"));
    auto* a = qobject_cast<EditWorksheetWindow*>(FindWorksheetForm(QStringLiteral("edit"), QStringLiteral("A")));
    if (!a || !a->cmdRecalculate()->isEnabled()) fail(QStringLiteral("A's Recalculate is not there to press"));
    arm();
    a->cmdRecalculate()->click();
}

void rebuild(frmMain& w) {
    frmReBuild_A_Worksheet dialog(&w);
    dialog.choose(QStringLiteral("Worksheet C"));
    if (dialog.chosenItem() != QLatin1String("C")) fail(QStringLiteral("C is not offered"));
    dialog.execute();  // the confirmation
    arm();
    dialog.execute();
}

void import(const QString& from, const QString& path, const QStringList& items) {
    ImportFileCheck checked = CheckImportFile(from, path);
    if (checked.kind != ImportFileCheck::Accepted) fail(QStringLiteral("import refused: ") + checked.why);
    ws().ImportDatabase = std::move(checked.file);
    ws().ImportPath = from;
    const auto mapping =
        CostCenterMapping::Propose(ReadImportCostCenters(ws().db()), ReadImportCostCenters(*ws().ImportDatabase));
    arm();
    RunImport(items.isEmpty() ? QStringList{QStringLiteral("A")} : items, mapping, {});
}

// The time as the real clock gives it in the first second of a minute: the build, which waits for
// a minute to begin before it writes, begins at once, and sees nothing the real clock does not
// show once a minute.
class MinuteBegun : public Clock {
public:
    QDateTime now() const override {
        const QDateTime t = QDateTime::currentDateTime();
        return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), 0));
    }
};

// Calculate Entire CRF, whose edit checks open the way to the ECR file, and then the build, into
// the folder of that name in the report's folder (the report's folder where none is named).
void buildEcr(frmMain& w, const QString& into, bool armed) {
    w.trigger(QStringLiteral("mnuReportCalculate"));
    if (!EcrGate::isOpen()) fail(QStringLiteral("the edit checks keep the ECR file from being built"));
    bool asked = false;
    EcrCommandHooks::chooseFile = [&asked, into](frmMain&, const QString&, const QString& folder, const QString& proposal,
                                                 const QString&) {
        asked = true;
        QDir place(folder);
        if (!into.isEmpty() && (!place.mkpath(into) || !place.cd(into))) fail(QStringLiteral("no folder ") + into);
        return place.filePath(proposal);
    };
    EcrCommandHooks::clock = std::make_shared<MinuteBegun>();
    if (armed) arm();
    w.trigger(QStringLiteral("mnuReportSubmit"));
    EcrCommandHooks::chooseFile = nullptr;
    if (!asked) fail(QStringLiteral("the build did not ask for the file's name"));
}

// The removable drive the copy dialog offers: a folder that stands for it.
class FolderAsDrive : public RemovableVolumes {
public:
    explicit FolderAsDrive(QString root) : root_(std::move(root)) {}
    std::vector<RemovableVolume> list() override { return {{QStringLiteral("E"), root_}}; }

private:
    QString root_;
};

// The ECR file built in the folder "built" beside the report, and copied to the drive the
// report's folder stands for, as the copy dialog the build shows copies it.
void copyToDisk(frmMain& w, const QString& path) {
    removableVolumes() = std::make_shared<FolderAsDrive>(QFileInfo(path).absolutePath());
    buildEcr(w, QStringLiteral("built"), false);
    auto* copy = w.findChild<frmCopy2Floppy*>(QStringLiteral("frmCopy2Floppy"));
    if (!copy || !copy->driveButton(1)->isEnabled()) fail(QStringLiteral("the copy dialog offers no drive"));
    copy->driveButton(1)->setChecked(true);
    arm();
    copy->cmdProcess_Click();
}

// The provider's name and number changed in the provider-information dialog, and saved.
void editKey(frmMain& w) {
    frmCRFEditKey dialog(&w);
    dialog.txtProviderNum()->setText(QStringLiteral("65-4321"));
    dialog.txtFacilityName()->setText(QStringLiteral("Mercy Rehabilitation Center"));
    arm();
    dialog.save();
}

// Line 1 typed in the Header Lines window, and Update pressed.
void headerLine(frmMain& w) {
    frmHeaderLines* lines = frmHeaderLines::showHeaderLines(w.windowIcon());
    WorksheetTableModel* m = lines->model();
    lines->grd()->setCurrentCell(0, 1);
    if (!m->setData(m->index(0, 1), QStringLiteral("Prepared by the office"), Qt::EditRole))
        fail(QStringLiteral("the header line was refused"));
    arm();
    lines->pressUpdate();
}

// An edit window of numbered lines, open on the report.
EditWorksheetWindow* numberedLines(const QString& item) {
    OpenWorksheetForm(QStringLiteral("edit"), item);
    auto* edit = qobject_cast<EditWorksheetWindow*>(FindWorksheetForm(QStringLiteral("edit"), item));
    if (!edit) fail(item + QStringLiteral(" did not open"));
    return edit;
}

// Add pressed in A-1's edit window.
void a1Add() {
    EditWorksheetWindow* edit = numberedLines(QStringLiteral("A1"));
    if (!edit->cmdAdd()->isEnabled()) fail(QStringLiteral("A-1's Add is not there to press"));
    arm();
    edit->cmdAdd()->click();
}

// The line of that number deleted in the worksheet's edit window.
void deleteLine(const QString& item, double line) {
    EditWorksheetWindow* edit = numberedLines(item);
    WorksheetTableModel* m = edit->model();
    int row = -1;
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->value(r, 0).toDouble() == line) row = r;
    if (row < 0) fail(QStringLiteral("no line %1 in %2").arg(line).arg(item));
    edit->grd()->setCurrentCell(row, 1);
    QApplication::processEvents();
    if (!edit->cmdDelete()->isEnabled()) fail(item + QStringLiteral("'s Delete is not there to press"));
    arm();
    edit->cmdDelete()->click();
}

// Print pressed in A's view window.
void printWorksheet() {
    OpenWorksheetForm(QStringLiteral("view"), QStringLiteral("A"));
    auto* a = qobject_cast<ViewWorksheetWindow*>(FindWorksheetForm(QStringLiteral("view"), QStringLiteral("A")));
    if (!a || !a->cmdPrint()->isEnabled()) fail(QStringLiteral("A's Print is not there to press"));
    arm();
    a->cmdPrint()->click();
}

void newReport(frmMain& w, const QString& target) {
    bool shown = false;
    NewReportHooks::beforeShow = [&](frmCreateNewCRF& d) {
        shown = true;
        d.txtProviderNum()->setText(QStringLiteral("654321"));
        d.txtFYStart()->setText(QStringLiteral("7/1/2026"));
        d.txtFacilityName()->setText(QStringLiteral("Lakeside Rehabilitation"));
        d.chooseFile = [target] { return target; };
        d.editSp1 = [] {};
        QTimer::singleShot(0, &d, [&d] {
            arm();
            d.create();
            // A report that could not be made brings the dialog back: the preparer cancels it.
            QTimer::singleShot(0, &d, [&d] { d.reject(); });
        });
    };
    w.trigger(QStringLiteral("mnuReportNew"));
    NewReportHooks::beforeShow = nullptr;
    if (!shown || ws().CrfPath != target) fail(QStringLiteral("no report made at ") + target);
}

// A change of the program's, as a command makes one: the statements in one transaction.
void change(const QString& path, const QStringList& statements, int cachePages) {
    arm();
    auto d = db::Database::openReport(path);
    if (cachePages > 0) d->exec(QStringLiteral("PRAGMA cache_size = %1").arg(cachePages));
    db::Transaction tx(*d);
    for (const QString& s : statements) d->exec(s);
    tx.commit();
}

// A change as the version before this one made it: its mark renewed first, with its journal's
// nonce and the change counter its commit gives the file, and the user version left alone, so
// that the journal takes the image of the first page only at the commit.
void earlierChange(const QString& path, const QString& statement, int cachePages) {
    sqlite3* h = nullptr;
    auto run = [&](const QByteArray& sql) {
        if (sqlite3_exec(h, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(QString::fromUtf8(sqlite3_errmsg(h)));
    };
    auto bytes = [](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.read(64) : QByteArray();
    };
    arm();
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        fail(QStringLiteral("not opened"));
    if (cachePages > 0) run("PRAGMA cache_size = " + QByteArray::number(cachePages));
    run("BEGIN");
    const std::uint32_t counter = db::BigEndian32(bytes(path), 24);
    run("UPDATE ReportMark SET Random = lower(hex(randomblob(16)))");
    const std::uint32_t nonce = db::BigEndian32(bytes(path + QStringLiteral("-journal")), 12);
    run("UPDATE ReportMark SET Nonce = " + QByteArray::number(nonce) + ", Counter = " + QByteArray::number(counter + 1));
    run(statement.toUtf8());
    run("COMMIT");
    sqlite3_close(h);
}

// What the command line asks: the command, the report, the argument and the cache.
struct Request {
    QString command, path, argument;
    QStringList rest;  // the arguments after the report
    int cachePages = 0;
};

Request requestOf(QStringList args) {
    Request r;
    for (int i = 0; i + 1 < args.size();) {
        if (args[i] != QLatin1String("--cache")) {
            ++i;
            continue;
        }
        r.cachePages = args[i + 1].toInt();
        args.remove(i, 2);
    }
    if (args.size() < 2) fail(QStringLiteral("usage: brevane_kill_child <command> <report> [<argument>...]"));
    r.command = args[0];
    r.path = QFileInfo(args[1]).absoluteFilePath();
    r.argument = args.value(2);
    r.rest = args.mid(2);
    return r;
}

// The program as it starts: its settings, program folder and lock in a folder of their own, the
// main window up with the program's commands, no report open.
struct Program {
    QTemporaryDir home;
    frmMain w;
    Program() {
        for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, home.path());
        installQtServices();
        installQtLoadedWindows();
        const auto shown = setMessageWindow(nullptr);
        setMessageWindow(std::make_shared<SaidMessages>(shown));
        StartupOptions options;
        options.splashWaitMs = 0;
        options.programFolder = home.path();
        options.lockPath = home.filePath(QStringLiteral("brevane2088.lock"));
        if (!w.startUp(options)) fail(QStringLiteral("the program did not start"));
        InstallMainWindowCommands(w);
        w.show();
    }
};

// Runs the command in the program.
void perform(Program& program, const Request& r) {
    services().ui = std::make_shared<ScriptedAnswers>();
    frmMain& w = program.w;
    const QString& command = r.command;
    const QString& path = r.path;
    if (command == QLatin1String("new")) {
        newReport(w, QFileInfo(r.argument).absoluteFilePath());
    } else if (command == QLatin1String("open")) {
        arm();
        OpenReportPath(w, path);
        if (!ws().isOpen()) fail(QStringLiteral("the report did not open"));
    } else {
        openReport(w, path, r.cachePages);
        if (command == QLatin1String("entry")) {
            entry();
        } else if (command == QLatin1String("calculate")) {
            arm();
            w.trigger(QStringLiteral("mnuReportCalculate"));
        } else if (command == QLatin1String("recalculate")) {
            recalculate();
        } else if (command == QLatin1String("edit-checks")) {
            // Shown only in debug mode; the entry is there all the same.
            arm();
            w.trigger(QStringLiteral("mnuReportEditCheck"));
        } else if (command == QLatin1String("print")) {
            arm();
            w.trigger(QStringLiteral("mnuReportPrint"));
        } else if (command.startsWith(QLatin1String("cc-"))) {
            costCenterChange(command);
        } else if (command == QLatin1String("rebuild")) {
            rebuild(w);
        } else if (command == QLatin1String("import")) {
            import(QFileInfo(r.argument).absoluteFilePath(), path,
                   r.rest.value(1).split(QLatin1Char(','), Qt::SkipEmptyParts));
        } else if (command == QLatin1String("close")) {
            arm();
            CloseReportCommand(w);
            if (ws().isOpen()) fail(QStringLiteral("the report stayed open"));
        } else if (command == QLatin1String("ecr")) {
            buildEcr(w, r.argument, true);
        } else if (command == QLatin1String("copy-to-disk")) {
            copyToDisk(w, path);
        } else if (command == QLatin1String("edit-key")) {
            editKey(w);
        } else if (command == QLatin1String("header-line")) {
            headerLine(w);
        } else if (command == QLatin1String("a1-add")) {
            a1Add();
        } else if (command == QLatin1String("a1-delete")) {
            deleteLine(QStringLiteral("A1"), 2);
        } else if (command == QLatin1String("a3-delete")) {
            deleteLine(QStringLiteral("A3"), 18.01);
        } else if (command == QLatin1String("print-worksheet")) {
            printWorksheet();
        } else if (command == QLatin1String("save-as")) {
            const QString target = QFileInfo(r.argument).absoluteFilePath();
            SaveAsDialog::choose = [target](frmMain&, const QString&) { return target; };
            arm();
            SaveAsCommand(w);
            SaveAsDialog::choose = nullptr;
            if (ws().CrfPath != target) fail(QStringLiteral("not saved as ") + target);
        } else {
            fail(QStringLiteral("no command ") + command);
        }
    }
    say(QStringLiteral("done"));
}


// The names of the threads of this process.
QStringList threads() {
    QStringList names;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        names << (comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : task);
    }
    return names;
}

// The program started once, and each command read from the input ("NAME=value" settings of the
// environment, then the arguments, separated by tabs) run in a copy of it made by fork, as the
// program runs it from its start: "ended killed" once that copy is gone, ended by SIGKILL, or
// "ended exit <code>". A copy made by fork has the calling thread alone: the threads the window
// system's drawing started are ended first, so that the copy starts its own as it draws.
int serve() {
    Program program;
    QThreadPool::globalInstance()->waitForDone();
    // A thread that has done its work may take a moment to end.
    for (int waited = 0; threads().size() != 1 && waited < 5000; waited += 10) QThread::msleep(10);
    if (threads().size() != 1) fail(QStringLiteral("threads run beside the one a copy would have: ") + threads().join(' '));
    say(QStringLiteral("serving"));
    std::string line;
    while (test::ReadLineUnbuffered(&line)) {
        const QStringList fields = QString::fromStdString(line).split(QLatin1Char('\t'));
        QStringList args;
        for (const QString& f : fields) {
            if (args.isEmpty() && f.contains(QLatin1Char('=')) && !f.startsWith(QLatin1Char('-'))) continue;
            args << f;
        }
        std::fflush(stdout);
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (const QString& f : fields.mid(0, fields.size() - args.size()))
                qputenv(f.section(QLatin1Char('='), 0, 0).toUtf8().constData(), f.section(QLatin1Char('='), 1).toUtf8());
            try {
                perform(program, requestOf(args));
            } catch (const std::exception& e) {
                fail(QStringLiteral("an exception: ") + QString::fromUtf8(e.what()));
            }
            std::fflush(stdout);
            std::_Exit(0);
        }
        int status = 0;
        while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        say(pid < 0                                                    ? QStringLiteral("ended unforked")
            : WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL     ? QStringLiteral("ended killed")
            : WIFEXITED(status) ? QStringLiteral("ended exit %1").arg(WEXITSTATUS(status))
                                : QStringLiteral("ended signal %1").arg(WTERMSIG(status)));
    }
    return 0;
}

int run(const QStringList& args) {
    if (args.value(0) == QLatin1String("--serve")) return serve();
    const Request r = requestOf(args);
    if (r.command == QLatin1String("change")) {
        change(r.path, r.rest, r.cachePages);
        say(QStringLiteral("done"));
        return 0;
    }
    if (r.command == QLatin1String("earlier-change")) {
        earlierChange(r.path, r.argument, r.cachePages);
        say(QStringLiteral("done"));
        return 0;
    }
    Program program;
    perform(program, r);
    // Ended as the program ends: the windows go, and the report is let go as it stands.
    for (QWidget* window : loadedWindows())
        if (window != &program.w) delete window;
    ws().releaseReport();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A change of the report's connection alone needs no windows.
    const bool windows = argc < 2 || (std::strcmp(argv[1], "change") != 0 && std::strcmp(argv[1], "earlier-change") != 0);
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    std::unique_ptr<QCoreApplication> app;
    if (windows) app = std::make_unique<QApplication>(argc, argv);
    else app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Brevane 2088"));
    if (windows) QApplication::setQuitOnLastWindowClosed(false);
    try {
        return run(QCoreApplication::arguments().mid(1));
    } catch (const std::exception& e) {
        fail(QStringLiteral("an exception: ") + QString::fromUtf8(e.what()));
    }
}
