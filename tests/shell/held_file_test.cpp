// Every window and dialog action that writes, run while another program holds the report file
// (a backup job or a database browser with a read open): each says so in plain words, leaves
// the file as it was, and the program goes on.

#include "app/windows/main_commands.h"
#include "app/windows/selective_prints_dialog.h"
#include "core/catalogue.h"
#include "core/db/database.h"
#include "core/identity.h"
#include "core/long_operation.h"
#include "core/windows/dispatcher.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/window_catalogue.h"
#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_model.h"
#include "core/windows/worksheet_window.h"
#include "costcenters/cost_center_editor_rules.h"
#include "costcenters/windows/cost_center_windows.h"
#include "editchecks/windows/view_error_window.h"
#include "file_safety.h"
#include "import/windows/import_mdi_window.h"
#include "import/windows/import_map_window.h"
#include "import/windows/import_worksheets_window.h"
#include "import/windows/import_wizard.h"
#include "shell/windows/crf_edit_key_dialog.h"
#include "shell/windows/header_lines_window.h"
#include "shell/windows/rebuild_a_dialog.h"
#include "shell_fixture.h"
#include "support/fixtures.h"
#include "support/holding_program.h"
#include "support/other_program.h"
#include "support/recorders.h"
#include "worksheets/b/windows/b_windows.h"
#include "worksheets/b/windows/stat_links_window.h"
#include "worksheets/s/s_editor_rules.h"
#include "worksheets/s/windows/edit_s_part1_window.h"
#include "worksheets/s/windows/s_windows.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QElapsedTimer>
#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <optional>
#include <set>
#include <utility>

#include <sqlite3.h>


namespace brevane::test {
namespace {

// Counts the events of one type that reach an object while it lives.
class EventCounter : public QObject {
public:
    EventCounter(QObject* watched, QEvent::Type type, int* count) : type_(type), count_(count) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == type_) ++*count_;
        return false;
    }

private:
    QEvent::Type type_;
    int* count_;
};

const char* const kHeld = "is in use by another program";
const char* const kHeldTitle = "Error: CRF In Use";

// Runs act once, as the first statement whose text holds piece starts, on any connection opened
// while it lives: the moment at which another program begins a change in a test of what follows
// a step of the program's.
class AtStatement {
public:
    AtStatement(QString piece, std::function<void()> act) : piece_(std::move(piece)), act_(std::move(act)) {
        live() = this;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&AtStatement::watch));
    }
    ~AtStatement() {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&AtStatement::watch));
        live() = nullptr;
    }
    AtStatement(const AtStatement&) = delete;
    AtStatement& operator=(const AtStatement&) = delete;
    bool done() const { return done_; }

private:
    static AtStatement*& live() {
        static AtStatement* at = nullptr;
        return at;
    }
    static int watch(sqlite3* db, char**, const sqlite3_api_routines*) {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &AtStatement::traced, nullptr);
        return SQLITE_OK;
    }
    static int traced(unsigned, void*, void* statement, void*) {
        AtStatement* at = live();
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        if (!at || !sql || !QString::fromUtf8(sql).contains(at->piece_) || at->done_.exchange(true)) return 0;
        at->act_();
        return 0;
    }

    QString piece_;
    std::function<void()> act_;
    std::atomic<bool> done_ = false;
};

class HeldFile : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The wait for the other program is cut short, so that each case fails at once.
        db::Database::setBusyTimeoutMs(20);
        db::Database::allowHeldFileWaitAgain();
        // A row the held file cannot take is kept in its window (the scripted answer drops
        // nothing); a Save As that other ways lead to is cancelled in its file dialog.
        SaveAsDialog::choose = [](frmMain&, const QString&) { return QString(); };
        installQtLoadedWindows();
        ASSERT_TRUE(startMainWindow(w));
        status = w.findChild<QLineEdit*>(QStringLiteral("txtCalcMsg"));
        ASSERT_TRUE(status);
        // What the preparer sees in order: each wait begun on the status line, each box.
        QObject::connect(status, &QLineEdit::textChanged, [this](const QString& t) {
            if (t.startsWith("Waiting")) seen << "wait";
        });
        scope.user->whileShown = [this] { seen << "box: " + scope.user->boxes.back().title; };
    }
    void TearDown() override {
        for (QWidget* x : loadedWindows()) delete x;
        if (frmImportMDI* c = frmImportMDI::existing()) delete c;
        ws().releaseReport();
        db::Database::setBusyTimeoutMs(db::Database::kDefaultBusyTimeoutMs);
        SaveAsDialog::choose = nullptr;
        ShellTest::TearDown();
    }

public:
    // Makes a whole report in the folder, brought up to date, and opens it with a wait of a second
    // and a half for a held file (a countdown of two seconds, then one); its path.
    QString openWholeReport(const QTemporaryDir& dir) {
        db::Database::setBusyTimeoutMs(1500);
        const QString path = makeWholeReport(dir.path());
        OpenReportPath(w, path);
        EXPECT_TRUE(ws().isOpen());
        return path;
    }
    // The other program begins a change of its own and keeps it pending: a database browser with an
    // edit not yet saved, which holds the report against every write while it may still be read.
    static void beginChange(OtherProgram& other) {
        other.ok("BEGIN IMMEDIATE");
        other.ok("UPDATE A SET Other = 1 WHERE LineNum = 3");
    }
    // Opens a copy of the whole report at original in the folder as Mercy.CRF; its path.
    QString openCopyOf(const QString& original, const QTemporaryDir& dir) {
        const QString path = dir.filePath("Mercy.CRF");
        EXPECT_TRUE(QFile::copy(original, path));
        OpenReportPath(w, path);
        EXPECT_TRUE(ws().isOpen());
        return path;
    }
    template <class W = EditWorksheetWindow>
    W* open(const char* kind, const char* item) {
        OpenWorksheetForm(kind, item);
        return dynamic_cast<W*>(FindWorksheetForm(kind, item));
    }
    static QWidget* named(const char* name) {
        for (QWidget* x : QApplication::allWidgets())
            if (x->objectName() == QLatin1String(name)) return x;
        return nullptr;
    }
    static QListWidgetItem* itemOf(QListWidget* list, const QString& start) {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().startsWith(start)) return list->item(i);
        return nullptr;
    }
    // Runs the action in the modal window of that class when it opens (the command waits in it
    // meanwhile); the case fails when none opened.
    template <class D>
    void inModal(const std::function<void(D*)>& action) {
        modalSeen_ = false;
        poll_ = new QTimer(qApp);
        poll_->setInterval(10);
        QObject::connect(poll_, &QTimer::timeout, [this, action] {
            auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible()) return;
            poll_->stop();
            modalSeen_ = true;
            action(d);
        });
        poll_->start();
    }
    void expectModalSeen() {
        if (!poll_) return;
        EXPECT_TRUE(modalSeen_) << "the dialog did not open";
        delete poll_;
    }
    // Checks or unchecks the links dialog's entries, then shuts it.
    void inLinksDialog(const std::function<void(frmStatLinks*)>& action) {
        inModal<frmStatLinks>([action](frmStatLinks* d) {
            action(d);
            d->cmdClose()->click();
        });
    }

    QPointer<QTimer> poll_;
    bool modalSeen_ = false;
    ServicesScope scope;
    frmMain w;
    QLineEdit* status = nullptr;
    QStringList seen;
};

struct Case {
    const char* what;
    std::function<void(HeldFile&)> prepare;  // runs before the other program takes the file
    std::function<void(HeldFile&)> act;
};

}  // namespace

TEST_F(HeldFile, EveryActionThatWritesSaysSoAndTheProgramGoesOn) {
    using H = HeldFile;
    auto a = [](H& t) { return t.open("edit", "A"); };
    auto typeSalary = [a](H& t) {
        auto* e = a(t);
        ASSERT_TRUE(e);
        e->grd()->setCurrentCell(5, 3);
        ASSERT_TRUE(e->model()->setData(e->model()->index(5, 3), "777", Qt::EditRole));
    };
    auto ccs = [](H& t) { return t.open<frmEditCCs>("edit", "CCs"); };
    const Case cases[] = {
        {"an entry written when the preparer leaves its row", typeSalary,
         [a](H& t) {
             auto* e = a(t);
             e->grd()->setCurrentCell(6, 3);
             // The entry stays as typed, on its row.
             EXPECT_EQ(e->model()->value(5, 3).toDouble(), 777);
             EXPECT_EQ(e->grd()->currentRow(), 5);
         }},
        {"an edit window closed with an entry typed", typeSalary,
         [a](H& t) {
             auto* e = a(t);
             EXPECT_FALSE(e->close());
             EXPECT_EQ(e->model()->value(5, 3).toDouble(), 777);
         }},
        // (A transaction that changed nothing is undone, and commits nothing another program
        // could hold up: a name left on a side without a cost center gives the tidying something
        // to write.)
        {"a worksheet window opened from the menu (A-1 numbers its lines)",
         [](H&) {
             ws().db().exec("INSERT INTO A1 (SeqNum, LineNum, Explanation, Code, UpCCName, UpCCNum, UpAmount) "
                            "VALUES (1, 1, 'Rent', 'A', 'Gone', 0, 0)");
         },
         [](H& t) { t.w.trigger("mnuEditOpenA1"); }},
        {"Add in an edit window", [](H& t) { ASSERT_TRUE(t.open("edit", "A1")); },
         [](H& t) { t.open("edit", "A1")->cmdAdd()->click(); }},
        {"Delete in an edit window",
         [](H& t) {
             auto* e = t.open("edit", "A1");
             e->cmdAdd()->click();
             ASSERT_GT(e->model()->rowCount(), 0);
         },
         [](H& t) {
             auto* e = t.open("edit", "A1");
             e->grd()->mainView()->selectRow(0);
             e->cmdDelete()->click();
         }},
        {"Add in G's Other lines",
         [](H& t) {
             auto* g = t.open("edit", "G");
             ASSERT_TRUE(g);
             for (int r = 0; r < g->model()->rowCount(); ++r)
                 if (g->cmdAdd()->isEnabled()) break;
                 else g->grd()->setCurrentCell(r + 1, 2);
             ASSERT_TRUE(g->cmdAdd()->isEnabled());
         },
         [](H& t) { t.open("edit", "G")->cmdAdd()->click(); }},
        {"Recalculate in an edit window", [a](H& t) { ASSERT_TRUE(a(t)); },
         [a](H& t) { a(t)->cmdRecalculate()->click(); }},
        {"Recalculate in a view window", [](H& t) { ASSERT_TRUE(t.open<ViewWorksheetWindow>("view", "A")); },
         [](H& t) { t.open<ViewWorksheetWindow>("view", "A")->cmdRecalculate()->click(); }},
        {"S-1's intermediary name typed and left", [](H& t) { ASSERT_TRUE(t.open<frmEditS1>("edit", "S1")); },
         [](H& t) {
             auto* s1 = t.open<frmEditS1>("edit", "S1");
             s1->tbName()->setText("Intermediary Inc.");
             s1->tbName()->setModified(true);
             QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
             QApplication::sendEvent(s1->tbName(), &out);
             EXPECT_EQ(s1->tbName()->text(), "Intermediary Inc.");
         }},
        {"S-1 closed with the intermediary name typed", [](H& t) { ASSERT_TRUE(t.open<frmEditS1>("edit", "S1")); },
         [](H& t) {
             auto* s1 = t.open<frmEditS1>("edit", "S1");
             s1->tbName()->setText("Intermediary Inc.");
             s1->tbName()->setModified(true);
             // The name is not lost: the window stays open with it.
             EXPECT_FALSE(s1->close());
             EXPECT_EQ(s1->tbName()->text(), "Intermediary Inc.");
         }},
        {"Print in S Part IV's view window",
         [](H& t) { ASSERT_TRUE(t.open<ViewWorksheetWindow>("view", "Sp4")); },
         [](H& t) { t.open<ViewWorksheetWindow>("view", "Sp4")->cmdPrint()->click(); }},
        {"a cost center renamed in the cost-center editor and its row left", [ccs](H& t) { ASSERT_TRUE(ccs(t)); },
         [ccs](H& t) {
             auto* e = ccs(t);
             const int row = e->rowOfLine(13);
             e->grd()->setCurrentCell(row, cccol::CCName);
             // The name stays as typed, on its row, as an entry of any row does.
             EXPECT_TRUE(e->model()->setData(e->model()->index(row, cccol::CCName), "Nursing Office", Qt::EditRole));
             e->grd()->setCurrentCell(e->rowOfLine(5), cccol::CCName);
             EXPECT_EQ(e->grd()->currentRow(), row);
             EXPECT_EQ(e->model()->value(row, cccol::CCName).toString(), "Nursing Office");
         }},
        {"the cost-center editor closed (it counts the cost centers into the identity record)",
         [ccs](H& t) { ASSERT_TRUE(ccs(t)); }, [ccs](H& t) { ccs(t)->close(); }},
        {"Add in the cost-center editor", [ccs](H& t) { ccs(t)->grd()->setCurrentCell(ccs(t)->rowOfLine(5), 2); },
         [ccs](H& t) { ccs(t)->cmdAdd()->click(); }},
        {"a statistic basis chosen in the cost-center editor and its row left",
         [ccs](H& t) { ccs(t)->grd()->setCurrentCell(ccs(t)->rowOfLine(5), cccol::StatLabel1); },
         [ccs](H& t) {
             auto* e = ccs(t);
             const int row = e->rowOfLine(5);
             e->ButtonListBases()->findChild<QAction*>("mnuBases_3")->trigger();
             e->grd()->setCurrentCell(e->rowOfLine(6), cccol::StatLabel1);
             // The basis stays chosen, on its row.
             EXPECT_EQ(e->grd()->currentRow(), row);
             EXPECT_EQ(e->model()->value(row, cccol::StatLabel1).toString(), "(Accum");
         }},
        {"Delete in the cost-center editor", [ccs](H& t) { ccs(t)->grd()->setCurrentCell(ccs(t)->rowOfLine(5), 2); },
         [ccs](H& t) {
             auto* e = ccs(t);
             e->grd()->mainView()->selectRow(e->rowOfLine(5));
             // The deleted cost center's row is kept before the merge dialog would ask.
             e->cmdDelete()->click();
         }},
        {"a recipient checked in the links dialog from B-1's StatLinks button",
         [](H& t) { ASSERT_TRUE(t.open<frmEditB1>("edit", "B1")); },
         [](H& t) {
             t.inLinksDialog([](frmStatLinks* d) {
                 H::itemOf(d->lstOverheadCCs(), "3 - ")->setCheckState(Qt::Checked);
                 // The lists show what the file holds.
                 EXPECT_EQ(H::itemOf(d->lstOverheadCCs(), "3 - ")->checkState(), Qt::Unchecked);
                 EXPECT_EQ(d->lstRecipientCCs()->count(), 0);
             });
             t.open<frmEditB1>("edit", "B1")->cmdStatLinks()->click();
         }},
        {"a recipient unchecked in the links dialog (Ctrl+F7)",
         [](H&) { ws().db().exec("INSERT INTO StatLinks (FromCCNum, ToCCNum) VALUES (0, 3)"); },
         [](H& t) {
             t.inLinksDialog([](frmStatLinks* d) {
                 H::itemOf(d->lstOverheadCCs(), "3 - ")->setCheckState(Qt::Unchecked);
                 EXPECT_EQ(H::itemOf(d->lstOverheadCCs(), "3 - ")->checkState(), Qt::Checked);
                 EXPECT_EQ(d->lstRecipientCCs()->count(), 1);
             });
             t.w.findChild<QAction*>("actStatLinksKey")->trigger();
         }},
        {"Clear All in the links dialog",
         [](H&) { ws().db().exec("INSERT INTO StatLinks (FromCCNum, ToCCNum) VALUES (0, 3), (0, 5)"); },
         [](H& t) {
             t.inLinksDialog([](frmStatLinks* d) {
                 d->cmdClearAll()->click();
                 EXPECT_EQ(d->lstRecipientCCs()->count(), 2);
             });
             t.w.findChild<QAction*>("actStatLinksKey")->trigger();
         }},
        {"a header line typed and Update",
         [](H& t) { frmHeaderLines::showHeaderLines(t.w.windowIcon()); },
         [](H&) {
             auto* h = qobject_cast<frmHeaderLines*>(H::named("frmHeaderLines"));
             ASSERT_TRUE(h);
             ASSERT_TRUE(h->model()->setData(h->model()->index(0, 1), "Prepared by the office", Qt::EditRole));
             h->pressUpdate();
             EXPECT_TRUE(h->isVisible());
         }},
        {"Cancel in the header lines after a line was written",
         [](H& t) {
             auto* h = frmHeaderLines::showHeaderLines(t.w.windowIcon());
             ASSERT_TRUE(h->model()->setData(h->model()->index(0, 1), "Prepared by the office", Qt::EditRole));
             ASSERT_TRUE(h->model()->commitPendingRow());
         },
         [](H&) {
             auto* h = qobject_cast<frmHeaderLines*>(H::named("frmHeaderLines"));
             h->pressCancel();
             EXPECT_TRUE(h->isVisible());
         }},
        {"Save in the provider-information dialog", {},
         [](H& t) {
             frmCRFEditKey d(&t.w);
             d.txtFacilityName()->setText("Mercy Outpatient Center");
             EXPECT_FALSE(d.save());
         }},
        {"a worksheet rebuilt", {},
         [](H& t) {
             t.inModal<frmReBuild_A_Worksheet>([](frmReBuild_A_Worksheet* d) {
                 d->choose("Worksheet A1");
                 d->execute();
                 d->execute();
                 d->reject();
             });
             t.w.trigger("mnuReportUtilitiesReBuild");
         }},
        {"S Part IV printed from Print Select Worksheets", {},
         [](H& t) {
             t.w.trigger("mnuReportPrintSelect");
             auto* p = qobject_cast<frmSelectivePrints*>(H::named("frmSelectivePrints"));
             ASSERT_TRUE(p);
             const int sp4 = static_cast<int>(p->entries().indexOf(QRegularExpression(".*\\(Sp4\\)")));
             ASSERT_GE(sp4, 0);
             p->setChecked(sp4, true);
             p->findChild<QPushButton*>("cmdPrint")->click();
         }},
        {"worksheet A imported from another report file", {},
         [](H& t) {
             t.w.trigger("mnuReportImport");
             auto* step1 = frmImportMDI::existing()->findChild<frmImportWkshts*>();
             ASSERT_TRUE(step1);
             step1->setChecked(static_cast<int>(step1->entries().indexOf("A")), true);
             step1->findChild<QPushButton*>("cmdNext")->click();
             auto* map = frmImportMDI::existing()->findChild<frmImportMap*>();
             ASSERT_TRUE(map);
             map->findChild<QPushButton*>("cmdNext")->click();
         }},
        {"Calculate Entire CRF", {}, [](H& t) { t.w.trigger("mnuReportCalculate"); }},
        // The print before logged a message: this print makes its log anew, which writes.
        {"Print Entire CRF",
         [](H&) {
             ws().db().exec("INSERT INTO PrintErrLog (ErrLevel, ErrForm, ErrMessage) VALUES ('W', 'G', 'Logged before')");
         },
         [](H& t) { t.w.trigger("mnuReportPrint"); }},
    };

    auto printer = std::make_shared<RecordingPrinter>();
    PrinterScope printing(printer);
    QTemporaryDir elsewhere;
    const QString other = makeWholeReport(elsewhere.path(), "Other.CRF");
    const QString original = makeWholeReport(elsewhere.path());
    ImportFileDialog::choose = [other](QWidget*) { return other; };
    // Held by a reader (a backup job), and by another program with a change of its own pending
    // (a database browser with an edit not yet saved), which keeps every write out but lets the
    // file be read.
    for (const bool pending : {false, true})
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (pending ? ", held with a change pending" : ", held by a reader"));
        QTemporaryDir dir;
        const QString path = openCopyOf(original, dir);
        ASSERT_TRUE(ws().isOpen());
        MAKE_HeaderLines();  // the page headers' custom lines, which a new report has
        if (c.prepare) c.prepare(*this);
        const QByteArray before = fileHash(path);
        // The program is back waiting for the preparer between commands.
        {
            QEventLoop idle;
            QTimer::singleShot(0, &idle, &QEventLoop::quit);
            idle.exec();
        }
        scope.user->boxes.clear();
        seen.clear();
        const QString statusBefore = status->isHidden() ? QString() : status->text();
        {
            std::optional<ReaderHoldingFile> reader;
            std::optional<OtherProgram> writer;
            if (pending) {
                writer.emplace(path);
                writer->ok("BEGIN IMMEDIATE");
                writer->ok("UPDATE A SET Salaries = 1 WHERE LineNum = 5");
            } else {
                reader.emplace(path);
            }
            try {
                c.act(*this);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "a failure crossed the event loop: " << e.what();
            }
            QApplication::processEvents();
            expectModalSeen();
            if (writer) writer->ok("ROLLBACK");
        }
        // Said in plain words, through the program's own message boxes.
        QStringList shown;
        for (const auto& b : scope.user->boxes) shown << b.title + ": " + b.prompt;
        EXPECT_FALSE(shown.filter(kHeld).isEmpty()) << (shown.isEmpty() ? "no message" : shown.join("\n").toStdString());
        // Under Open's title, saying that nothing was changed.
        for (const auto& b : scope.user->boxes)
            if (b.prompt.contains(kHeld)) {
                EXPECT_EQ(b.title, kHeldTitle) << b.prompt.toStdString();
                EXPECT_TRUE(b.prompt.contains("Nothing was changed")) << b.prompt.toStdString();
            }
        // Waited once, counted down on the status line, before it said so; the status line shows
        // again what it showed before.
        ASSERT_FALSE(seen.isEmpty());
        EXPECT_EQ(seen.front(), "wait") << seen.join(", ").toStdString();
        for (qsizetype i = 1; i < seen.size(); ++i)
            EXPECT_FALSE(seen[i] == "wait" && seen[i - 1] == "wait") << seen.join(", ").toStdString();
        EXPECT_EQ(status->isHidden() ? QString() : status->text(), statusBefore);
        EXPECT_EQ(fileHash(path), before);
        // Nothing of the failed operation is left pending on the file, and the program goes on.
        EXPECT_NE(sqlite3_get_autocommit(ws().db().handle()), 0);
        EXPECT_FALSE(LongOperationRunning());
        for (QWidget* x : loadedWindows()) delete x;
        if (frmImportMDI* container = frmImportMDI::existing()) delete container;
        w.recomputeMenus();
        EXPECT_TRUE(w.menuAction("mnuReport")->isEnabled());
        ws().releaseReport();
    }
    ImportFileDialog::choose = nullptr;
}

namespace {

// One window's cell in the table of held entries: what is made ready before the file is held
// (a line added, a date the window would lead back to), the cell, and two entries it takes.
struct HeldEntryCase {
    const char* window;                      // the window's class name
    std::function<void(QWidget*)> prepare;  // with the file free
    int row = -1, column = -1;               // -1: the cell the window opens on
    // Unless the case says what a cell shows, a number shows in its column's format.
    QString first = QStringLiteral("7"), firstShows;
    QString second = QStringLiteral("8"), secondShows;
};

// The cell shows the entry as it was taken (in the cell's format).
bool showsTaken(const QString& shown, const QString& typed, const QString& takenShows) {
    if (!takenShows.isNull()) return shown == takenShows;
    bool number = false;
    const double n = QString(shown).remove(QLatin1Char(',')).toDouble(&number);
    return number && n == typed.toDouble();
}
// The cell shows the entry: as typed (not checked yet), or as it was taken.
bool showsEntry(const QString& shown, const QString& typed, const QString& takenShows) {
    return shown == typed || showsTaken(shown, typed, takenShows);
}

// Adds two lines to a window of numbered lines, so that one can be left for the other;
// explained: with the entries a line may not be left without. The second is the current one.
std::function<void(QWidget*)> addLines(bool explained) {
    return [explained](QWidget* x) {
        auto* e = qobject_cast<EditWorksheetWindow*>(x);
        ASSERT_TRUE(e);
        for (int i = 0; i < 2; ++i) {
            const int rows = e->model()->rowCount();
            e->cmdAdd()->click();
            ASSERT_EQ(e->model()->rowCount(), rows + 1);
            if (!explained) continue;
            const int row = e->grd()->currentRow();
            ASSERT_TRUE(e->model()->setData(e->model()->index(row, 1), "Rent", Qt::EditRole));
            ASSERT_TRUE(e->model()->setData(e->model()->index(row, 2), "A", Qt::EditRole));
            ASSERT_TRUE(e->model()->commitPendingRow());
        }
    };
}

// The windows that take entries in cells: every edit window of the window catalogue (a family's
// for one of its parts, made first) and the header lines, made afresh with the item it shows.
struct CellWindow {
    QString className, item;
};
std::vector<CellWindow> windowsWithCells() {
    std::vector<CellWindow> out;
    const WindowCatalogue::State windows = WindowCatalogue::instance().snapshot();
    for (const auto& [item, cls] : windows.items[static_cast<int>(WindowKind::Edit)]) out.push_back({cls.className, item});
    for (const auto& [prefix, cls] : windows.families[static_cast<int>(WindowKind::Edit)]) {
        QString part;
        for (const WorksheetEntry* e : WorksheetCatalogue::instance().entries())
            if (e->item.startsWith(prefix) && e->make) {
                part = e->item;
                break;
            }
        out.push_back({cls.className, part});
    }
    out.push_back({QStringLiteral("frmHeaderLines"), QString()});
    return out;
}

}  // namespace

// An entry typed while another program holds the report file stays in its cell as typed, in
// every window with cells, whether that program reads the file or writes it (when the program
// cannot even read it, so that a check that reads the file cannot be made): leaving the row says
// the file is held and offers to try again (Cancel, the entry kept) or to drop the entry (No,
// the cell shows what the file holds); once the file is let go, leaving the row writes it.
TEST_F(HeldFile, AnEntryTypedUnderEitherHoldStaysInEveryWindowWithCells) {
    const std::vector<HeldEntryCase> cases = {
        // Checked against the list of cost centers as it is typed.
        {"frmEditCCs", [](QWidget* x) { qobject_cast<frmEditCCs*>(x)->selectLine(13); }, -1, cccol::CCName,
         "Gift Shop", "Gift Shop", "Chapel", "Chapel"},
        {"frmEditA1", addLines(true), -1, 4, "5", "5.00", "9", "9.00"},
        {"frmEditA31pB", addLines(false), -1, 1, "5", "5.00", "9", "9.00"},
        {"frmEditA82", addLines(false), -1, 1, "5", "5.00", "9", "9.00"},
        // Checked by what is typed alone.
        {"frmEditA31pC", addLines(false), -1, -1, "B", "B", "C", "C"},
        {"frmEditA31pA", {}, 0, 1, "Y", "Y", "N", "N"},
        {"frmEditSp1",
         [](QWidget* x) {
             // Certified, so that the window does not lead back to the date.
             ws().db().exec("UPDATE Sp1 SET Col_5 = '01/01/2000' WHERE LineNum = 2");
             ASSERT_TRUE(qobject_cast<frmEditSp1*>(x)->SetGrd());
         },
         5, 2, "1500",
         "1500", "1600", "1600"},
        {"frmHeaderLines", {}, 0, 1, "Prepared by the office", "Prepared by the office", "Prepared again",
         "Prepared again"},
    };

    QTemporaryDir elsewhere;
    const QString original = makeWholeReport(elsewhere.path());
    std::set<QString> seenWindows;
    for (const CellWindow& cw : windowsWithCells()) {
        if (!seenWindows.insert(cw.className).second) continue;
        auto found = std::find_if(cases.begin(), cases.end(),
                                  [&](const HeldEntryCase& c) { return cw.className == QLatin1String(c.window); });
        const HeldEntryCase c = found != cases.end() ? *found : HeldEntryCase{};
        for (const bool writer : {false, true}) {
            SCOPED_TRACE((cw.className + (writer ? " held by a writer" : " held by a reader")).toStdString());
            QTemporaryDir dir;
            const QString path = openCopyOf(original, dir);
            ASSERT_TRUE(ws().isOpen());
            MAKE_HeaderLines();
            QWidget* x = nullptr;
            WorksheetGrid* grid = nullptr;
            if (cw.item.isEmpty()) {
                auto* h = frmHeaderLines::showHeaderLines(w.windowIcon());
                x = h;
                grid = h->grd();
            } else {
                const WorksheetEntry* made = WorksheetCatalogue::instance().find(cw.item);
                if (made && made->make && !ws().db().tableExists(cw.item)) {
                    ASSERT_TRUE(runCatalogueMake(cw.item)) << cw.item.toStdString();
                }
                OpenWorksheetForm("edit", cw.item);
                auto* e = dynamic_cast<WorksheetWindow*>(FindWorksheetForm("edit", cw.item));
                x = e;
                ASSERT_TRUE(e);
                grid = e->grd();
            }
            WorksheetTableModel* m = grid->model();
            if (c.prepare) c.prepare(x);
            if (::testing::Test::HasFatalFailure()) return;
            int row = c.row >= 0 ? c.row : grid->currentRow();
            int column = c.column >= 0 ? c.column : grid->currentColumn();
            // Unless the case names one, the first cell that takes entries from where the window opens.
            auto editable = [m](int r, int col) { return (m->flags(m->index(r, col)) & Qt::ItemIsEditable) != 0; };
            for (int at = std::max(row, 0) * m->columnCount() + std::max(column, 0);
                 c.row < 0 && c.column < 0 && !editable(row, column) && at < m->rowCount() * m->columnCount();
                 ++at) {
                row = at / m->columnCount();
                column = at % m->columnCount();
            }
            ASSERT_GE(row, 0);
            ASSERT_TRUE(m->flags(m->index(row, column)) & Qt::ItemIsEditable) << row << ", " << column;
            // The row is left for another, or, in a window of one row, ended by a command of the
            // window (as Close ends it).
            const int other = row + 1 < m->rowCount() ? row + 1 : row - 1;
            auto leaveRow = [&] {
                if (other >= 0) grid->setCurrentCell(other, column);
                else grid->takeEntry(EntryEnd::WriteRow);
            };
            auto shows = [&] { return m->data(m->index(row, column), Qt::DisplayRole).toString(); };
            const QString field = m->spec().columns[static_cast<size_t>(column)].field;
            const qint64 rowid = m->rowId(row);
            auto stored = [&] {
                return ws().db()
                    .scalar(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(db::quoteIdent(field), db::quoteIdent(m->table())),
                            {rowid})
                    .toString();
            };
            // Types an entry with the file held, and leaves the row answering the box.
            auto typeHeldAndLeave = [&](const QString& entry, const QString& entryShows, int answer) {
                grid->setCurrentCell(row, column);
                ASSERT_EQ(grid->currentRow(), row);
                const QByteArray before = fileHash(path);
                scope.user->boxes.clear();
                scope.user->answers = {answer};
                db::Database::allowHeldFileWaitAgain();
                std::optional<ReaderHoldingFile> reader;
                std::optional<WriterHoldingFile> holder;
                if (writer) holder.emplace(path);
                else reader.emplace(path);
                // Taken without a word: as typed, or as its check took it where the check could
                // read the file.
                EXPECT_TRUE(m->setData(m->index(row, column), entry, Qt::EditRole));
                const QString typedShows = shows();
                EXPECT_TRUE(showsEntry(typedShows, entry, entryShows)) << typedShows.toStdString();
                EXPECT_TRUE(scope.user->boxes.empty()) << scope.user->boxes.front().prompt.toStdString();
                scope.user->boxes.clear();
                leaveRow();
                ASSERT_EQ(scope.user->boxes.size(), 1u);
                const auto& box = scope.user->boxes[0];
                EXPECT_EQ(box.title, kHeldTitle);
                EXPECT_EQ(box.buttons, mb::Exclamation | mb::NoCancel | mb::DefaultButton2);
                EXPECT_TRUE(box.prompt.contains(": " + typedShows)) << box.prompt.toStdString();
                EXPECT_TRUE(box.prompt.contains(kHeld)) << box.prompt.toStdString();
                EXPECT_EQ(fileHash(path), before);
            };

            // Cancel: the preparer stays on the row with the entry; let go, leaving writes it.
            const QString storedBefore = stored();
            typeHeldAndLeave(c.first, c.firstShows, mb::Cancel);
            EXPECT_EQ(grid->currentRow(), row);
            EXPECT_TRUE(showsEntry(shows(), c.first, c.firstShows)) << shows().toStdString();
            EXPECT_EQ(stored(), storedBefore);
            scope.user->boxes.clear();
            leaveRow();
            EXPECT_TRUE(scope.user->boxes.empty()) << scope.user->boxes.front().prompt.toStdString();
            EXPECT_EQ(grid->currentRow(), other >= 0 ? other : row);
            EXPECT_TRUE(showsTaken(shows(), c.first, c.firstShows)) << shows().toStdString();
            EXPECT_NE(stored(), storedBefore);
            const QString written = stored();

            // No: the entry is dropped, the cell shows what the file holds, and the preparer goes on.
            typeHeldAndLeave(c.second, c.secondShows, mb::No);
            EXPECT_EQ(grid->currentRow(), other >= 0 ? other : row);
            EXPECT_TRUE(showsTaken(shows(), c.first, c.firstShows)) << shows().toStdString();
            EXPECT_EQ(stored(), written);
            EXPECT_FALSE(m->hasPendingRow());

            for (QWidget* y : loadedWindows()) delete y;
            ws().releaseReport();
        }
    }
}

// An entry whose check reads the file, typed while another program writes it (the program cannot
// even read it): once the file is let go, leaving the row checks the entry, and one the check
// refuses is said in the check's own words and discarded, the preparer on its cell, with nothing
// written; the next move goes on.
TEST_F(HeldFile, AnEntryCheckedOnceTheFileIsLetGoCanStillBeRefused) {
    const struct {
        const char* what;
        const char* item;
        std::function<void(QWidget*)> prepare;
        int column;
        std::function<QString()> typed;
        const char* refusal;
    } cases[] = {
        {"the up cost center of an A-1 line: no such cost center", "A1", addLines(true), 4, [] { return QString("99"); },
         "Error: Invalid 'CCNum' Entry"},
        {"a cost center's name: another's", "CCs", [](QWidget* x) { qobject_cast<frmEditCCs*>(x)->selectLine(13); },
         cccol::CCName, [] { return ws().db().scalar("SELECT CCName FROM CostCenters WHERE LineNum = 5").toString(); },
         "Table CostCenters entry error"},
    };
    QTemporaryDir elsewhere;
    const QString original = makeWholeReport(elsewhere.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = openCopyOf(original, dir);
        ASSERT_TRUE(ws().isOpen());
        auto* e = open("edit", c.item);
        ASSERT_TRUE(e);
        c.prepare(e);
        if (HasFatalFailure()) return;
        WorksheetTableModel* m = e->model();
        const int row = e->grd()->currentRow();
        const int other = row > 0 ? row - 1 : row + 1;
        e->grd()->setCurrentCell(row, c.column);
        const QString shownBefore = m->data(m->index(row, c.column), Qt::DisplayRole).toString();
        const QString typed = c.typed();
        const QByteArray before = fileHash(path);
        scope.user->boxes.clear();
        {
            db::Database::allowHeldFileWaitAgain();
            WriterHoldingFile other(path);
            EXPECT_TRUE(m->setData(m->index(row, c.column), typed, Qt::EditRole));
            EXPECT_TRUE(scope.user->boxes.empty()) << scope.user->boxes.front().prompt.toStdString();
        }
        e->grd()->setCurrentCell(other, c.column);
        ASSERT_EQ(scope.user->boxes.size(), 1u);
        EXPECT_EQ(scope.user->boxes[0].title, c.refusal);
        EXPECT_EQ(e->grd()->currentRow(), row);
        EXPECT_EQ(e->grd()->currentColumn(), c.column);
        EXPECT_EQ(m->data(m->index(row, c.column), Qt::DisplayRole).toString(), shownBefore);
        EXPECT_FALSE(m->hasPendingRow());
        EXPECT_EQ(fileHash(path), before);
        e->grd()->setCurrentCell(other, c.column);
        EXPECT_EQ(scope.user->boxes.size(), 1u);
        EXPECT_EQ(e->grd()->currentRow(), other);
        for (QWidget* x : loadedWindows()) delete x;
        ws().releaseReport();
    }
}

// A statistic of accumulated cost chosen for a cost center while another program holds the file
// stays on its row like any entry; once the row is written, B-1 takes the statistic with it (its
// reconciliation column for the cost center).
TEST_F(HeldFile, AStatisticChosenWhileTheFileIsHeldReachesBOneWithItsRow) {
    QTemporaryDir elsewhere;
    const QString original = makeWholeReport(elsewhere.path());
    for (const bool writer : {false, true}) {
        SCOPED_TRACE(writer ? "held by a writer" : "held by a reader");
        QTemporaryDir dir;
        const QString path = openCopyOf(original, dir);
        ASSERT_TRUE(ws().isOpen());
        auto reconciled = [] { return ws().db().fieldNames("B1").contains("Recon_500", Qt::CaseInsensitive); };
        ASSERT_FALSE(reconciled());
        auto* e = open<frmEditCCs>("edit", "CCs");
        ASSERT_TRUE(e);
        const int row = e->rowOfLine(5);
        e->grd()->setCurrentCell(row, cccol::StatLabel1);
        scope.user->boxes.clear();
        {
            db::Database::allowHeldFileWaitAgain();
            std::optional<ReaderHoldingFile> reader;
            std::optional<WriterHoldingFile> holder;
            if (writer) holder.emplace(path);
            else reader.emplace(path);
            e->ButtonListBases()->findChild<QAction*>("mnuBases_3")->trigger();
            EXPECT_TRUE(scope.user->boxes.empty()) << scope.user->boxes.front().prompt.toStdString();
        }
        EXPECT_EQ(e->model()->value(row, cccol::StatLabel1).toString(), "(Accum");
        EXPECT_FALSE(reconciled());
        e->grd()->setCurrentCell(e->rowOfLine(6), cccol::StatLabel1);
        EXPECT_TRUE(scope.user->boxes.empty()) << scope.user->boxes.front().prompt.toStdString();
        EXPECT_EQ(ws().db().scalar("SELECT StatLabel1 || ' ' || StatLabel2 FROM CostCenters WHERE LineNum = 5").toString(),
                  "(Accum Cost)");
        EXPECT_TRUE(reconciled());
        for (QWidget* x : loadedWindows()) delete x;
        ws().releaseReport();
    }
}

// Another program writing the file holds it against reads as well: a print of what the file
// holds says so in plain words, and the program goes on.
TEST_F(HeldFile, AReadThatAnotherProgramHoldsUpIsSaid) {
    QTemporaryDir dir;
    const QString path = makeWholeReport(dir.path());
    OpenReportPath(w, path);
    ASSERT_TRUE(ws().isOpen());
    w.trigger("mnuReportCalculate");  // the edit checks' results window opens
    auto* results = qobject_cast<frmViewError*>(named("frmViewError"));
    ASSERT_TRUE(results);
    scope.user->boxes.clear();
    {
        WriterHoldingFile writer(path);
        try {
            results->printButton()->click();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "a failure crossed the event loop: " << e.what();
        }
    }
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_TRUE(scope.user->boxes[0].prompt.contains(kHeld)) << scope.user->boxes[0].prompt.toStdString();
    EXPECT_TRUE(results->isEnabled());
}

// Another program holds the report for a while and writes nothing (a database browser with a write
// begun), while only the main window is open. Print Entire CRF waits once and says that the file is
// held; the program, back waiting for the preparer and its window brought to the front, reads
// nothing more that would wait, and its menus stay those of an open report, while the file is held
// and after it is let go: Close and Save As stay within reach.
TEST_F(HeldFile, APrintWhileTheFileIsHeldLeavesTheMenusOfAnOpenReport) {
    auto printer = std::make_shared<RecordingPrinter>();
    PrinterScope printing(printer);
    QTemporaryDir dir;
    const QString path = makeWholeReport(dir.path());
    OpenReportPath(w, path);
    ASSERT_TRUE(ws().isOpen());
    ASSERT_TRUE(runCatalogueMake("A83p1"));  // a part that the A-83 submenus list from the registry
    w.recomputeMenus();
    const QString title = w.windowTitle();
    ASSERT_TRUE(title.contains("Mercy.CRF")) << title.toStdString();
    auto expectReportMenus = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const char* entry : {"mnuReportClose", "mnuReportSaveAs", "mnuReportCalculate", "mnuReportPrint",
                                  "mnuReportPrintSelect", "mnuReportImport", "mnuReportUtilities",
                                  "mnuReportUtilitiesReBuild", "mnuEditOpen", "mnuViewOpen", "mnuViewOpenA83"})
            EXPECT_TRUE(w.menuAction(entry)->isEnabled()) << entry;
        const auto* part = w.findChild<QAction*>("mnuViewA83x_0");
        ASSERT_TRUE(part);
        EXPECT_EQ(part->text(), "A-83  Part-1 (A83p1)");
        EXPECT_EQ(w.windowTitle(), title);
    };
    expectReportMenus("before the hold");
    const QByteArray before = fileHash(path);
    scope.user->boxes.clear();
    seen.clear();
    {
        auto writer = db::Database::openReport(path);
        writer->exec("BEGIN EXCLUSIVE");
        w.trigger("mnuReportPrint");
        emit QAbstractEventDispatcher::instance()->aboutToBlock();
        w.recomputeMenus();  // what bringing the main window to the front does
        expectReportMenus("while the file is held");
        writer->exec("ROLLBACK");
    }
    EXPECT_EQ(seen, QStringList({"wait", "box: Error: CRF In Use"}));
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(scope.user->boxes[0].prompt, db::Database::heldFileText(path));
    EXPECT_EQ(fileHash(path), before);
    w.recomputeMenus();
    expectReportMenus("once the file is let go");
}

// The A-8 submenus list the parts of the report open, whatever its path: right after Save As, a
// read of the copy that another program holds for the moment leaves them as they were.
TEST_F(HeldFile, TheA8SubmenusKeepTheirPartsAfterSaveAsWhileTheCopyIsHeld) {
    QTemporaryDir dir;
    const QString path = makeWholeReport(dir.path());
    OpenReportPath(w, path);
    ASSERT_TRUE(ws().isOpen());
    ASSERT_TRUE(runCatalogueMake("A83p1"));
    w.recomputeMenus();
    const auto listed = [this] {
        const auto* part = w.findChild<QAction*>("mnuViewA83x_0");
        return part && w.menuAction("mnuViewOpenA83")->isEnabled() ? part->text() : QString();
    };
    ASSERT_EQ(listed(), "A-83  Part-1 (A83p1)");
    const QString copy = dir.filePath("Copy.CRF");
    SaveAsDialog::choose = [copy](frmMain&, const QString&) { return copy; };
    w.trigger("mnuReportSaveAs");
    ASSERT_EQ(ws().CrfPath, copy);
    auto writer = db::Database::openReport(copy);
    writer->exec("BEGIN EXCLUSIVE");
    w.recomputeMenus();
    EXPECT_EQ(listed(), "A-83  Part-1 (A83p1)");
    writer->exec("ROLLBACK");
    w.recomputeMenus();
    EXPECT_EQ(listed(), "A-83  Part-1 (A83p1)");
}

// Opening a report that another program is writing waits once, for the set time, counted down in
// the status line with the windows painted as it goes; then the report is refused as in use,
// under a title of its own, not as an invalid file.
TEST_F(HeldFile, OpeningAReportAnotherProgramHoldsWaitsOnceInTheStatusLine) {
    db::Database::setBusyTimeoutMs(1500);
    QTemporaryDir dir;
    const QString path = makeWholeReport(dir.path());
    const QByteArray before = fileHash(path);
    QStringList shown;
    QObject::connect(status, &QLineEdit::textChanged, [&shown](const QString& t) { shown << t; });
    // Another window of the program, painted while the wait goes on though no event is run.
    QWidget other;
    other.show();
    QApplication::processEvents();
    int painted = 0;
    EventCounter paints(&other, QEvent::Paint, &painted);
    scope.user->boxes.clear();

    auto writer = db::Database::openReport(path);
    writer->exec("BEGIN EXCLUSIVE");
    OpenReportPath(w, path);
    writer->exec("ROLLBACK");

    EXPECT_FALSE(ws().isOpen());
    EXPECT_EQ(shown.filter("Waiting"), QStringList({"Waiting 2 seconds for another program to let go of Mercy.CRF",
                                                    "Waiting 1 second for another program to let go of Mercy.CRF"}));
    EXPECT_GE(painted, 2);
    EXPECT_TRUE(status->isHidden());
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(scope.user->boxes[0].title, "Error: CRF In Use");
    EXPECT_EQ(scope.user->boxes[0].prompt, "The file " + path + " is in use by another program (a backup or a "
                                           "database browser, for instance), which held it longer than Brevane 2088 "
                                           "waits.  Nothing was changed.  Try again once that program has let the "
                                           "file go.");
    EXPECT_EQ(fileHash(path), before);
    // Once the other program is done, the report opens.
    OpenReportPath(w, path);
    EXPECT_TRUE(ws().isOpen());
}

// A worksheet window in front of the main window covers its status line: the countdown is said on
// the line below that window's grid too, where the preparer looks, and what that line said
// before comes back once the wait is over.
TEST_F(HeldFile, TheWaitIsCountedDownBelowTheGridOfTheWorksheetWindowInFront) {
    db::Database::setBusyTimeoutMs(1500);
    QTemporaryDir dir;
    const QString path = makeWholeReport(dir.path());
    QWidget front;
    auto* grid = new WorksheetGrid(&front);
    const QString typed = "Typing stopped at line 5.00, column 'Salaries' of Edit Worksheet A; 40 was not taken.";
    grid->setNotice(typed);
    front.show();
    front.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&front));
    // What the line below the grid says as the wait goes on (each text once), and after it.
    QStringList below;
    QString after;
    const db::Database::HeldFileWait mainWindows = db::Database::setHeldFileWait({});
    db::Database::setHeldFileWait({[&](const QString& p, int left) {
                                       mainWindows.waiting(p, left);
                                       if (below.isEmpty() || below.last() != grid->notice()) below << grid->notice();
                                   },
                                   [&] {
                                       mainWindows.over();
                                       after = grid->notice();
                                   }});
    auto writer = db::Database::openReport(path);
    writer->exec("BEGIN EXCLUSIVE");
    OpenReportPath(w, path);
    writer->exec("ROLLBACK");
    db::Database::setHeldFileWait(mainWindows);

    EXPECT_FALSE(ws().isOpen());
    EXPECT_EQ(below, QStringList({"Waiting 2 seconds for another program to let go of Mercy.CRF",
                                  "Waiting 1 second for another program to let go of Mercy.CRF"}));
    EXPECT_EQ(after, typed);
}

// The report's connection waits a few seconds for a reader that holds the file for a moment:
// the write is delayed, not refused. The reader lets go once the wait is shown, so the write
// can only have been made after waiting for it.
TEST_F(HeldFile, AReaderHoldingTheFileForAMomentDelaysAWrite) {
    db::Database::setBusyTimeoutMs(db::Database::kDefaultBusyTimeoutMs);
    QTemporaryDir dir;
    const QString path = makeWholeReport(dir.path());
    OpenReportPath(w, path);
    ASSERT_TRUE(ws().isOpen());
    auto reader = std::make_unique<ReaderHoldingFile>(path);
    bool heldWhenShown = false;
    const QMetaObject::Connection letGo = QObject::connect(status, &QLineEdit::textChanged, [&](const QString& t) {
        if (!t.startsWith("Waiting") || !reader) return;
        heldWhenShown = true;
        reader.reset();
    });
    w.setStatusText(" Calculating level 7: A");
    seen.clear();
    ws().db().exec("UPDATE A SET Salaries = 4321 WHERE LineNum = 5");
    QObject::disconnect(letGo);
    EXPECT_TRUE(heldWhenShown);
    // The wait was shown, and the status line shows again what it showed before.
    EXPECT_EQ(seen, QStringList{"wait"});
    EXPECT_FALSE(status->isHidden());
    EXPECT_EQ(status->text(), " Calculating level 7: A");
    EXPECT_EQ(ws().db().scalar("SELECT Salaries FROM A WHERE LineNum = 5").toDouble(), 4321);
}

// Another program with a change of its own pending in the report (a database browser with an edit
// made and not yet saved: BEGIN IMMEDIATE and an UPDATE, kept open) holds it against every write
// while the program may still read it. An entry, Calculate Entire CRF and the provider
// information's Save each wait for it the set time, counted down on the status line (and below the
// grid of the worksheet window in front), before they say that the file is in use and that nothing
// was changed; the entry stays in its cell, and once that program lets go, leaving the row writes it.
TEST_F(HeldFile, EveryWriteWaitsForAChangePendingInAnotherProgram) {
    db::Database::setBusyTimeoutMs(1500);
    QTemporaryDir dir;
    const QString path = makeWholeReport(dir.path());
    OpenReportPath(w, path);
    ASSERT_TRUE(ws().isOpen());
    // What the status line and the line below the grid of the window in front say as a wait goes
    // on (each text once), how long the wait took, and what comes after it.
    struct Wait {
        QStringList status, belowGrid;
        QElapsedTimer clock;
        qint64 ms = -1;
        int ends = 0;
    };
    std::optional<Wait> wait;
    WorksheetGrid* front = nullptr;
    const db::Database::HeldFileWait mainWindows = db::Database::setHeldFileWait({});
    const auto putBack = qScopeGuard([&] { db::Database::setHeldFileWait(mainWindows); });
    db::Database::setHeldFileWait({[&](const QString& p, int left) {
                                       mainWindows.waiting(p, left);
                                       if (!wait) {
                                           wait.emplace();
                                           wait->clock.start();
                                       }
                                       const auto note = [](QStringList& l, const QString& t) {
                                           if (l.isEmpty() || l.last() != t) l << t;
                                       };
                                       note(wait->status, status->text());
                                       if (front) note(wait->belowGrid, front->notice());
                                   },
                                   [&] {
                                       mainWindows.over();
                                       if (!wait) return;
                                       ++wait->ends;
                                       if (wait->ms < 0) wait->ms = wait->clock.elapsed();
                                   }});
    const QStringList countdown = {"Waiting 2 seconds for another program to let go of Mercy.CRF",
                                   "Waiting 1 second for another program to let go of Mercy.CRF"};
    OtherProgram other(path);
    const auto hold = [&] {
        other.ok("BEGIN IMMEDIATE");
        other.ok("UPDATE A SET Other = 1 WHERE LineNum = 3");
        wait.reset();
        seen.clear();
        scope.user->boxes.clear();
        db::Database::allowHeldFileWaitAgain();
    };
    // Waited once, about the time set (not at once, nor twice over), then told in the words every
    // command uses for a held file.
    const auto expectWaitedThenTold = [&](const char* title) {
        ASSERT_TRUE(wait) << "no wait";
        EXPECT_EQ(wait->status, countdown);
        EXPECT_GE(wait->ms, 1400);
        EXPECT_EQ(wait->ends, 1);
        ASSERT_FALSE(scope.user->boxes.empty());
        ASSERT_FALSE(seen.isEmpty());
        EXPECT_EQ(seen.front(), "wait") << seen.join(", ").toStdString();
        EXPECT_EQ(scope.user->boxes[0].title, title);
        EXPECT_TRUE(scope.user->boxes[0].prompt.contains(db::Database::heldFileText(path)))
            << scope.user->boxes[0].prompt.toStdString();
    };
    const QByteArray before = fileHash(path);

    {
        SCOPED_TRACE("an entry");
        auto* a = open("edit", "A");
        ASSERT_TRUE(a);
        a->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(a));
        front = a->grd();
        const QString noticeBefore = front->notice();
        a->grd()->setCurrentCell(5, 3);
        const QString stored = QStringLiteral("SELECT %1 FROM A WHERE rowid = %2")
                                   .arg(a->model()->spec().columns[3].field)
                                   .arg(a->model()->rowId(5));
        hold();
        ASSERT_TRUE(a->model()->setData(a->model()->index(5, 3), "777", Qt::EditRole));
        scope.user->answers = {mb::Cancel};
        a->grd()->setCurrentCell(6, 3);
        expectWaitedThenTold(kHeldTitle);
        if (HasFatalFailure()) return;
        EXPECT_EQ(wait->belowGrid, countdown);
        EXPECT_EQ(front->notice(), noticeBefore);
        EXPECT_TRUE(scope.user->boxes[0].prompt.contains("Nothing was changed"));
        EXPECT_TRUE(scope.user->boxes[0].prompt.contains(": 777")) << scope.user->boxes[0].prompt.toStdString();
        // The entry stays in its cell, the preparer on its row.
        EXPECT_EQ(a->grd()->currentRow(), 5);
        EXPECT_EQ(a->model()->value(5, 3).toDouble(), 777);
        EXPECT_EQ(fileHash(path), before);
        // Let go: leaving the row writes the entry, which the other program reads in the file.
        other.ok("ROLLBACK");
        scope.user->boxes.clear();
        a->grd()->setCurrentCell(6, 3);
        EXPECT_TRUE(scope.user->boxes.empty()) << scope.user->boxes.front().prompt.toStdString();
        EXPECT_EQ(a->grd()->currentRow(), 6);
        EXPECT_EQ(other.value(stored), "777.0");
        delete a;
        front = nullptr;
    }
    const QByteArray entered = fileHash(path);
    {
        SCOPED_TRACE("Calculate Entire CRF");
        hold();
        w.trigger("mnuReportCalculate");
        expectWaitedThenTold(kHeldTitle);
        other.ok("ROLLBACK");
        EXPECT_EQ(fileHash(path), entered);
        EXPECT_FALSE(LongOperationRunning());
    }
    {
        SCOPED_TRACE("the provider information's Save");
        frmCRFEditKey d(&w);
        d.txtFacilityName()->setText("Mercy Outpatient Center");
        hold();
        EXPECT_FALSE(d.save());
        expectWaitedThenTold(kHeldTitle);
        other.ok("ROLLBACK");
        EXPECT_EQ(fileHash(path), entered);
        EXPECT_EQ(other.value("SELECT ProviderName FROM Master"), "Mercy Outpatient");
    }
}

// Open reads a report without the write lock: another program that begins a change once Open has
// judged the report (a database browser's edit begun while Open's notice is up) neither holds up a
// report that is up to date nor keeps it shut, and Open writes nothing. A report an upgrade is due
// for waits for the lock, counted down in the status line, and is then said to be in use, as every
// held file is, never to be an invalid file; so is one whose upgrade the disk refuses, said as
// such. Either is left as it was.
TEST_F(HeldFile, OpenTakesTheWriteLockOnlyForAnUpgradeAndTellsItsFailureInItsOwnWords) {
    QTemporaryDir dir;
    const QString path = openWholeReport(dir);
    ASSERT_TRUE(ws().isOpen());
    QStringList shown;
    QObject::connect(status, &QLineEdit::textChanged, [&shown](const QString& t) {
        if (t.startsWith("Waiting")) shown << t;
    });
    enum class After { OthersChange, NoRoom };
    const struct {
        const char* what;
        bool upgradeDue;
        After after;  // what comes once the report is judged
        QStringList countdown;
        const char* title;  // of the one box, none when empty
        QString prompt;
    } cases[] = {
        {"a report up to date", false, After::OthersChange, {}, "", ""},
        {"a report an upgrade is due for", true, After::OthersChange,
         {"Waiting 2 seconds for another program to let go of Mercy.CRF",
          "Waiting 1 second for another program to let go of Mercy.CRF"},
         kHeldTitle, db::Database::heldFileText(path)},
        {"a report an upgrade is due for, on a disk that takes no more", true, After::NoRoom, {},
         "Error: CRF Not Brought Up To Date",
         "The cost report file " + path +
             " could not be brought up to date for this version, and was closed unchanged.  The report file could not "
             "be written: the limit on a file's size is reached.  Raise that limit, or copy the report to a disk that "
             "takes larger files, then try again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ws().releaseReport();
        if (c.upgradeDue) db::Database::openReport(path)->exec("DELETE FROM D WHERE LineNum = 17.01");
        const QByteArray before = fileHash(path);
        OtherProgram other(path);
        std::optional<FileSizeLimit> noRoom;
        shown.clear();
        scope.user->boxes.clear();
        db::Database::allowHeldFileWaitAgain();
        {
            const AtStatement judged("SELECT FormNum, FYEnd FROM Master", [&] {
                if (c.after == After::NoRoom) noRoom.emplace(0);
                else beginChange(other);
            });
            OpenReportPath(w, path);
            EXPECT_TRUE(judged.done());
        }
        noRoom.reset();
        EXPECT_EQ(ws().isOpen(), QString(c.title).isEmpty());
        EXPECT_EQ(shown, c.countdown);
        if (QString(c.title).isEmpty()) {
            EXPECT_TRUE(scope.user->boxes.empty()) << scope.user->boxes.front().title.toStdString() << ": "
                                                   << scope.user->boxes.front().prompt.toStdString();
        } else {
            ASSERT_EQ(scope.user->boxes.size(), 1u);
            EXPECT_EQ(scope.user->boxes[0].title, c.title);
            EXPECT_TRUE(scope.user->boxes[0].prompt.startsWith(c.prompt)) << scope.user->boxes[0].prompt.toStdString();
        }
        if (c.after == After::OthersChange) other.ok("ROLLBACK");
        EXPECT_EQ(fileHash(path), before);
    }
}

// Beside another program's change pending, what writes only when something is due, when nothing
// is, neither waits nor fails: Edit A-1 opened on a tidy A-1, the list of deleted cost centers to
// add back, and a box of S-1 left with the text the report holds. The file is left as it was.
TEST_F(HeldFile, WhatWritesOnlyWhenDueNeitherWaitsNorFailsBesideAChangePending) {
    QTemporaryDir dir;
    const QString path = openWholeReport(dir);
    ASSERT_TRUE(ws().isOpen());
    const struct {
        const char* what;
        std::function<void()> run;
    } cases[] = {
        {"Edit A-1 opened",
         [] {
             OpenWorksheetForm("edit", "A1");
             QWidget* a1 = FindWorksheetForm("edit", "A1");
             EXPECT_TRUE(a1);
             delete a1;
         }},
        {"the cost centers to add back", [] { AddBackList(); }},
        {"an S-1 box left as it was", [] { SaveS1IntermediaryLine(800, "Mercy Home Office"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Once before: whatever was due then is written.
        c.run();
        OtherProgram other(path);
        beginChange(other);
        const QByteArray before = fileHash(path);
        seen.clear();
        db::Database::allowHeldFileWaitAgain();
        EXPECT_NO_THROW(c.run());
        EXPECT_EQ(seen, QStringList());
        other.ok("ROLLBACK");
        EXPECT_EQ(fileHash(path), before);
    }
}

// Taking an entry is a command of its own, and the command that follows it another. The entry's
// write waits for another program's change, which that program lets go of in the last second of
// the wait; it then begins another change, which Calculate Entire CRF meets: the calculation waits
// its own time, counted down from the top again, and then says once that the file is in use.
TEST_F(HeldFile, AnEntryAndTheCommandThatFollowsItEachWaitTheirOwnTime) {
    QTemporaryDir dir;
    const QString path = openWholeReport(dir);
    ASSERT_TRUE(ws().isOpen());
    OtherProgram other(path);
    // The entry's wait only: the other program lets go as it reaches its last second.
    bool letGoInLastSecond = true;
    QStringList shown;
    QObject::connect(status, &QLineEdit::textChanged, [&](const QString& t) {
        if (!t.startsWith("Waiting")) return;
        shown << t;
        if (t.startsWith("Waiting 1 second") && std::exchange(letGoInLastSecond, false)) other.ok("ROLLBACK");
    });
    const QStringList countdown = {"Waiting 2 seconds for another program to let go of Mercy.CRF",
                                   "Waiting 1 second for another program to let go of Mercy.CRF"};
    auto* a = open("edit", "A");
    ASSERT_TRUE(a);
    a->grd()->setCurrentCell(5, 3);
    const QString stored =
        QStringLiteral("SELECT %1 FROM A WHERE rowid = %2").arg(a->model()->spec().columns[3].field).arg(a->model()->rowId(5));
    beginChange(other);
    db::Database::allowHeldFileWaitAgain();
    ASSERT_TRUE(a->model()->setData(a->model()->index(5, 3), "777", Qt::EditRole));
    a->grd()->setCurrentCell(6, 3);
    EXPECT_EQ(shown, countdown);
    EXPECT_EQ(other.value(stored), "777.0");
    delete a;

    beginChange(other);
    shown.clear();
    seen.clear();
    scope.user->boxes.clear();
    w.trigger("mnuReportCalculate");
    EXPECT_EQ(shown, countdown);
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(scope.user->boxes[0].title, kHeldTitle);
    EXPECT_TRUE(scope.user->boxes[0].prompt.contains(db::Database::heldFileText(path)))
        << scope.user->boxes[0].prompt.toStdString();
    other.ok("ROLLBACK");
}

}  // namespace brevane::test
