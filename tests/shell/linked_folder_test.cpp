// A report in a folder reached through a symbolic link (a Documents folder that is a link to
// another disk, a home folder that is itself a link) is a report as in any folder: every command
// works there, and what the program says names the folder as the system keeps it. What must not
// be followed there is refused as anywhere: a link standing as the report's own name, or as its
// journal.

#include "app/windows/main_commands.h"
#include "app/windows/main_window.h"
#include "app/windows/new_commands.h"
#include "core/files/file_kinds.h"
#include "core/settings.h"
#include "core/windows/loaded_windows.h"
#include "ecr/ecr_report.h"
#include "ecr/removable_volumes.h"
#include "ecr/windows/copy_to_disk_dialog.h"
#include "editchecks/ecr_gate.h"
#include "file_safety.h"
#include "import/cost_center_mapping.h"
#include "import/import_run.h"
#include "shell/closed_report_marks.h"
#include "shell/report_file.h"
#include "shell/windows/create_new_crf_dialog.h"
#include "shell_fixture.h"
#include "support/fixtures.h"
#include "support/files.h"
#include "support/recorders.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

#include <gtest/gtest.h>

namespace brevane::test {
namespace {

class NoVolumes : public RemovableVolumes {
public:
    std::vector<RemovableVolume> list() override { return {}; }
};

// Where the link stands among a preparer's folders.
struct LinkShape {
    const char* name;
    const char* what;
    const char* link;     // the link, below the test's folder
    const char* leadsTo;  // the folder it leads to, below the test's folder
    const char* below;    // the reports' folder below the link ("" for the link itself)
};

void PrintTo(const LinkShape& shape, std::ostream* os) { *os << shape.what; }

const LinkShape kShapes[] = {
    {"DocumentsIsALink", "a Documents folder that is a link to another disk", "Documents", "disk2/Reports", ""},
    {"HomeIsALink", "a home folder that is itself a link", "home", "disk2/home", "Documents"},
};

class LinkedFolder : public ShellTest, public ::testing::WithParamInterface<LinkShape> {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        const LinkShape& shape = GetParam();
        const QString top = QFileInfo(dir.path()).canonicalFilePath();
        const QString leadsTo = top + "/" + shape.leadsTo;
        folder = QDir::cleanPath(leadsTo + "/" + shape.below);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::link(leadsTo, top + "/" + shape.link));
        chosen = QDir::cleanPath(top + "/" + shape.link + "/" + shape.below);
        ASSERT_TRUE(QFileInfo(chosen).isDir());
        ASSERT_NE(QFileInfo(chosen).canonicalFilePath(), chosen);
    }

    ServicesScope scope;
    QTemporaryDir dir;
    QString chosen;  // the reports' folder as the preparer reaches it, through the link
    QString folder;  // the same folder as the system keeps it
};

// New, Print Entire CRF, Build an ECR file, Save As, Close, Open and the import, each given the
// folder through the link as a preparer gives it in the dialogs: each works, and each file and
// message names the folder the link leads to. A report closed on one road is known as closed on
// the other, which is one file.
TEST_P(LinkedFolder, EveryCommandWorksThereAndNamesTheFolderTheLinkLeadsTo) {
    installQtLoadedWindows();
    auto printer = std::make_shared<RecordingPrinter>();
    const PrinterScope printing(printer);
    const std::shared_ptr<RemovableVolumes> volumes = removableVolumes();
    removableVolumes() = std::make_shared<NoVolumes>();
    frmMain w;
    ASSERT_TRUE(startMainWindow(w));
    const auto cleanUp = qScopeGuard([&] {
        NewReportHooks::beforeShow = nullptr;
        SaveAsDialog::choose = nullptr;
        OpenReportDialog::choose = nullptr;
        EcrCommandHooks::chooseFile = nullptr;
        EcrCommandHooks::clock = nullptr;
        EcrCommandHooks::waitTickMs = 250;
        removableVolumes() = volumes;
        for (QWidget* window : loadedWindows())
            if (window != &w) delete window;
        ws().releaseReport();
    });
    auto told = [&] {
        QStringList said;
        for (const auto& box : scope.user->boxes) said << box.title + ": " + box.prompt;
        scope.user->boxes.clear();
        return said;
    };

    NewReportHooks::beforeShow = [&](frmCreateNewCRF& d) {
        d.txtProviderNum()->setText("123456");
        d.txtFYStart()->setText("1/1/2026");
        d.txtFYEnd()->setText("12/31/2026");
        d.txtFacilityName()->setText("Mercy Outpatient");
        d.editSp1 = [] {};
        d.chooseFile = [&] { return chosen + "/Mercy"; };
        // Create once; should New come back without a report, it is cancelled.
        auto* press = new QTimer(&d);
        QObject::connect(press, &QTimer::timeout, &d, [&d, created = false]() mutable {
            if (!d.isVisible()) return;
            if (created) return d.reject();
            created = true;
            d.cmdCreate()->click();
        });
        press->start(0);
    };
    w.trigger("mnuReportNew");
    EXPECT_EQ(told(), QStringList());
    ASSERT_TRUE(ws().isOpen());
    EXPECT_EQ(ws().CrfPath, folder + "/Mercy.CRF");
    EXPECT_TRUE(QFileInfo(folder + "/Mercy.CRF").isFile());
    ws().db().exec("UPDATE A SET Salaries = 1234 WHERE LineNum = 5");

    w.trigger("mnuReportPrint");
    EXPECT_EQ(told(), QStringList());
    ASSERT_EQ(printer->jobs.size(), 1u);
    EXPECT_EQ(printer->jobs[0].documentName, folder + "/12-3456.PRT");
    EXPECT_TRUE(QFileInfo(folder + "/12-3456.PRT").isFile());

    // What a Calculate Entire CRF whose edit checks found no non-fatal error leaves.
    EcrGate::markChecked();
    EcrGate::open();
    w.setBuildEcrEnabled(true);
    EcrCommandHooks::clock = std::make_shared<TickingClock>(QDateTime(QDate(2027, 2, 1), QTime(10, 0, 50)));
    EcrCommandHooks::waitTickMs = 0;
    EcrCommandHooks::chooseFile = [&](frmMain&, const QString&, const QString&, const QString& proposal,
                                      const QString&) { return chosen + "/" + proposal; };
    w.trigger("mnuReportSubmit");
    EXPECT_EQ(told(), QStringList{"CMS Delivery Problem: You do not have any removable drives. Please follow the "
                                  "instructions on the next screen and copy the files as directed and either burn "
                                  "a CD or insert a flash drive."});
    for (const char* name : {"CM123456.26A", "PI123456.26A", "SS123456.prt"})
        EXPECT_TRUE(QFileInfo(folder + "/" + name).isFile()) << name;
    auto* copy = w.findChild<frmCopy2Floppy*>("frmCopy2Floppy");
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->locationText().endsWith(folder + "/")) << copy->locationText().toStdString();
    delete copy;

    SaveAsDialog::choose = [&](frmMain&, const QString&) { return chosen + "/Copy"; };
    w.trigger("mnuReportSaveAs");
    EXPECT_EQ(told(), QStringList());
    EXPECT_EQ(ws().CrfPath, folder + "/Copy.CRF");
    ws().db().exec("UPDATE A SET Salaries = 4321 WHERE LineNum = 5");

    w.trigger("mnuReportClose");
    EXPECT_EQ(told(), QStringList());
    EXPECT_FALSE(ws().isOpen());
    EXPECT_TRUE(IsReportAsClosed(folder + "/Copy.CRF"));

    OpenReportDialog::choose = [&](frmMain&, const QString&) { return chosen + "/Copy.CRF"; };
    w.trigger("mnuReportOpen");
    EXPECT_EQ(told(), QStringList());
    ASSERT_TRUE(ws().isOpen());
    EXPECT_EQ(ws().CrfPath, folder + "/Copy.CRF");
    EXPECT_EQ(ws().db().scalar("SELECT Salaries FROM A WHERE LineNum = 5").toDouble(), 4321);
    // The report dialogs start there next.
    EXPECT_EQ(ReportDialogFolder(), folder);

    // Worksheet A of the report New made, imported into its copy.
    ASSERT_TRUE(ChooseImportFile([&] { return chosen + "/Mercy.CRF"; }));
    EXPECT_EQ(ws().ImportPath, folder + "/Mercy.CRF");
    RunImport({"A"},
              CostCenterMapping::Propose(ReadImportCostCenters(ws().db()), ReadImportCostCenters(*ws().ImportDatabase)),
              {});
    ws().ImportDatabase.reset();
    EXPECT_EQ(told(), QStringList());
    EXPECT_EQ(ws().db().scalar("SELECT Salaries FROM A WHERE LineNum = 5").toDouble(), 1234);

    w.trigger("mnuReportClose");
    EXPECT_EQ(told(), QStringList());
    EXPECT_FALSE(ws().isOpen());
    EXPECT_TRUE(IsReportAsClosed(folder + "/Copy.CRF"));
    OpenReportPath(w, folder + "/Copy.CRF");
    EXPECT_EQ(told(), QStringList());
    EXPECT_TRUE(ws().isOpen());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({"12-3456.PRT", "CM123456.26A", "Copy.CRF", "Mercy.CRF", "PI123456.26A", "SS123456.prt"}));
}

// What a killed run left in the folder is judged at the next Open through the link, in the folder
// as the system keeps it: a whole report that is no copy of the one it was made beside is kept
// under a name the preparer sees, and Open names it there.
TEST_P(LinkedFolder, WhatAKilledRunLeftThereIsJudgedAtOpen) {
    QTemporaryDir elsewhere;
    const QString mercy = makeWholeReport(folder);
    const QString other = makeWholeReport(elsewhere.path(), "Other.CRF");
    db::Database::openReport(other)->exec("UPDATE Master SET ProviderNumber = '65-4321'");
    ChildCopy child({"whole-report", chosen + "/Mercy.CRF", "part", "recorded", other});
    const QString ready = child.waitFor("ready");
    child.kill();
    ASSERT_TRUE(ready.startsWith("ready ")) << ready.toStdString();
    const QString date = QFileInfo(ready.mid(6)).lastModified().date().toString("yyyy-MM-dd");
    const QString keptAs = folder + "/Mercy (recovered " + date + ").CRF";

    const OpenResult r = OpenReportFile(chosen + "/Mercy.CRF", "Brevane");
    EXPECT_EQ(r.kind, OpenResult::Opened) << r.message.toStdString();
    EXPECT_EQ(r.recovered, "A whole copy of the report " + mercy + " that Brevane 2088 was writing had not yet taken "
                           "its name: the program writing it was stopped (ended, or the computer went down) before it "
                           "could.  It is kept as " + keptAs + ": open it to see whether it holds work you need.");
    EXPECT_EQ(filesIn(folder), QStringList({"Mercy (recovered " + date + ").CRF", "Mercy.CRF"}));
    EXPECT_EQ(fileBytes(keptAs), fileBytes(other));
}

// One report, whichever road reaches it: open in one copy of the program through the link, it is
// in use for another that asks for it where the link leads, and the other way round.
TEST_P(LinkedFolder, AReportOpenInAnotherCopyIsInUseWhicheverRoadReachesIt) {
    const QString mercy = makeWholeReport(folder);
    const QString viaLink = chosen + "/Mercy.CRF";
    for (const auto& [held, asked] : {std::pair{viaLink, mercy}, std::pair{mercy, viaLink}}) {
        SCOPED_TRACE(held.toStdString());
        ChildCopy other({"open", held});
        ASSERT_EQ(other.waitFor("kind"), QStringLiteral("kind %1").arg(OpenResult::Opened));
        ASSERT_FALSE(other.waitFor("ready").isEmpty());
        const QByteArray before = fileHash(mercy);
        const OpenResult r = OpenReportFile(asked, "Brevane");
        EXPECT_EQ(r.kind, OpenResult::InUse);
        EXPECT_EQ(r.message, "The cost report file " + mercy + " is open in another copy of Brevane 2088 (another "
                             "user, or another session of yours).  Only one copy may work on a report file at a time.  "
                             "Close it there, then try again.");
        EXPECT_FALSE(ws().isOpen());
        EXPECT_EQ(fileHash(mercy), before);
    }
}

// What must not be followed is not followed there either: a link standing as the name a report
// is saved under is refused, named in the folder the link leads to; a link standing as a report's
// journal refuses Open. Each link, and what it leads to, stays as it was.
TEST_P(LinkedFolder, ALinkAsTheReportsNameOrItsJournalIsNotFollowedThere) {
    QTemporaryDir elsewhere;
    const QString mercy = makeWholeReport(folder);
    const QString other = makeWholeReport(elsewhere.path(), "Other.CRF");
    const QByteArray otherBefore = fileHash(other);
    ASSERT_TRUE(QFile::link(other, folder + "/Link.CRF"));
    int shown = 0;
    const QString target = ChooseReportSaveTarget([&] { return shown++ ? QString() : chosen + "/Link"; },
                                                   "Save Cost Report File As ...");
    EXPECT_EQ(target, "");
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(scope.user->boxes[0].prompt, folder + "/Link.CRF is a symbolic link, not a file; it is not replaced.  "
                                                    "Choose another name.");
    scope.user->boxes.clear();

    const QString leadsTo = elsewhere.filePath("pages");
    writeFileBytes(leadsTo, "not the report's");
    const QByteArray mercyBefore = fileHash(mercy);
    for (const char* sidecar : {"-journal", "-wal"}) {
        SCOPED_TRACE(sidecar);
        const QString link = mercy + sidecar;
        ASSERT_TRUE(QFile::link(leadsTo, link));
        const OpenResult r = OpenReportFile(chosen + "/Mercy.CRF", "Brevane");
        EXPECT_EQ(r.kind, OpenResult::NotAReport);
        EXPECT_EQ(r.message, link + " stands beside " + mercy + " and is a symbolic link, not a file; the database "
                             "engine would take it for part of " + mercy + ", so " + mercy + " is not opened; it is "
                             "left as it is.  Move " + link + " out of the folder, then try again.");
        EXPECT_FALSE(ws().isOpen());
        EXPECT_EQ(fileHash(mercy), mercyBefore);
        EXPECT_EQ(fileBytes(leadsTo), "not the report's");
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), leadsTo);
        ASSERT_TRUE(QFile::remove(link));
    }
    EXPECT_EQ(QFileInfo(folder + "/Link.CRF").symLinkTarget(), other);
    EXPECT_EQ(fileHash(other), otherBefore);
}

class LinkLeadingNowhere : public ShellTest {
protected:
    ServicesScope scope;
    QTemporaryDir dir;
};

// A link that leads round in a loop, as the name of a report or on the way to it, is told as that
// loop, not as a file that does not exist; Save As into a folder that is a link to nothing, or that
// a loop or such a link stands on the way to, is told in the words of the folder missing, not in the
// system's ("No such file or directory"), whichever road gave it the name; nothing is made anywhere.
TEST_F(LinkLeadingNowhere, IsToldAsALoopOrAsTheFolderItLeadsTo) {
    const QString top = QFileInfo(dir.path()).canonicalFilePath();
    ASSERT_TRUE(QFile::link(top + "/Loop.CRF", top + "/Loop.CRF"));
    ASSERT_TRUE(QFile::link(top + "/Round", top + "/Loop"));
    ASSERT_TRUE(QFile::link(top + "/Loop", top + "/Round"));
    ASSERT_TRUE(QFile::link(top + "/Moved", top + "/Reports"));
    const QString report = makeWholeReport(top);
    const QStringList before = filesIn(top);

    for (const QString& name : {top + "/Loop.CRF", top + "/Loop/Mercy.CRF"}) {
        SCOPED_TRACE(name.toStdString());
        const OpenResult r = OpenReportFile(name, "Brevane");
        EXPECT_EQ(r.kind, OpenResult::NotAReport);
        EXPECT_EQ(r.title, "Error: Attempting to Open Invalid CRF file");
        EXPECT_EQ(r.message,
                  "The file " + name + " cannot be reached: the symbolic links on the way to it lead round in a loop.");
        EXPECT_FALSE(ws().isOpen());
    }

    const QString choose = "Choose a folder that exists, or make " + top + "/Moved first.";
    const struct {
        QString chosen, said;
    } folders[] = {
        {top + "/Reports/Copy.CRF", "The folder " + top + "/Reports is a symbolic link to " + top +
                                        "/Moved, which does not exist, so nothing can be written there.  " + choose},
        {top + "/Reports/2026/Copy.CRF", "The folder " + top + "/Reports/2026 cannot be reached: the symbolic link " +
                                             top + "/Reports on the way to it leads to " + top +
                                             "/Moved, which does not exist, so nothing can be written there.  " + choose},
        {top + "/Loop/Copy.CRF", "The folder " + top + "/Loop cannot be reached: the symbolic links on the way to it "
                                                       "lead round in a loop, so nothing can be written there.  Choose "
                                                       "another folder."},
    };
    ASSERT_EQ(OpenReportFile(report, "Brevane").kind, OpenResult::Opened);
    for (const auto& f : folders) {
        SCOPED_TRACE(f.chosen.toStdString());
        EXPECT_EQ(MissingFolderText(f.chosen), f.said);
        QString why;
        EXPECT_FALSE(SaveReportFileAs(f.chosen, &why));
        EXPECT_EQ(why, "The copy could not be written beside " + f.chosen + ".  " + f.said);
        EXPECT_EQ(ws().CrfPath, report);
    }
    CloseReportFile();
    EXPECT_EQ(filesIn(top), before);
    EXPECT_FALSE(QFileInfo::exists(top + "/Moved"));
}

INSTANTIATE_TEST_SUITE_P(Shapes, LinkedFolder, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<LinkShape>& info) { return info.param.name; });

}  // namespace
}  // namespace brevane::test
