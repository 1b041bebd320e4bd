// Build an ECR file for a report whose file was moved or deleted while it was open: nothing can be
// filed, calculated or mended before the report is on disk again, so that is what is said first.

#include "core/windows/loaded_windows.h"
#include "editchecks/ecr_gate.h"
#include "report.h"
#include "shell/shell_fixture.h"
#include "support/window_tests.h"
#include "support/worksheet_tables.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QTest>

#include <functional>

namespace brevane::test {

namespace {

class ReportLeftItsFile : public ShellTest {
protected:
    void TearDown() override {
        for (QWidget* window : loadedWindows()) delete window;
        ShellTest::TearDown();
    }
    // F9 on the main window, as the preparer presses it: the one box it shows.
    QString f9Says(frmMain& w, ServicesScope& scope) {
        scope.user->boxes.clear();
        EXPECT_TRUE(showActive(&w));
        // A calculation leaves its results window active: the main window is made so.
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&w] { return QApplication::activeWindow() == &w; }));
        QTest::keyClick(&w, Qt::Key_F9);
        QApplication::processEvents();
        EXPECT_EQ(scope.user->boxes.size(), 1u);
        if (scope.user->boxes.empty()) return {};
        EXPECT_EQ(scope.user->boxes[0].title, "ECR File Not Built");
        return scope.user->boxes[0].prompt;
    }

    QTemporaryDir dir;
};

}  // namespace

// F9 and the greyed entry's status tip and tool tip say where the report is before why the edit
// checks keep the build off; once the file is back at its path, only the checks' reason is left.
TEST_F(ReportLeftItsFile, F9AndTheGreyedEntrySayFirstThatTheReportLeftItsFile) {
    const QString notCalculated =
        "No Calculate Entire CRF has checked the report as it stands now.  Calculate Entire CRF, then build the ECR "
        "file once its edit checks find no non-fatal error.";
    const QString errorsFound =
        "The edit checks of the last Calculate Entire CRF found one or more errors that must be cleared before an ECR "
        "file can be built.  The Edit Check Results window lists them; correct them and Calculate Entire CRF again.";
    const QString onDiskAgain = "\n\nAn ECR file can be built once the report is on disk again.  ";
    struct Case {
        const char* what;
        bool calculateWithAnError;  // else just opened
        bool moved;                 // else deleted
    };
    for (const Case c : {Case{"moved, just opened", false, true}, Case{"deleted, errors found", true, false}}) {
        SCOPED_TRACE(c.what);
        ServicesScope scope;
        const QString path = CopyOfCheckedReport(dir.path());
        CleanReport(*db::Database::openReport(path));
        frmMain w;
        ASSERT_TRUE(startMainWindow(w));
        OpenReportPath(w, path);
        ASSERT_TRUE(ws().isOpen());
        CatalogueScope noCalculation;  // the checks judge the report as the test leaves it
        if (c.calculateWithAnError) {
            ws().db().exec("UPDATE B SET Total = 0 WHERE LineNum = 66");
            w.trigger("mnuReportCalculate");
        }
        const QString why = c.calculateWithAnError ? errorsFound : notCalculated;
        ASSERT_EQ(f9Says(w, scope), why);

        const QString movedTo = dir.filePath("Moved.CRF");
        ASSERT_TRUE(c.moved ? QFile::rename(path, movedTo) : QFile::remove(path));
        const QString where =
            c.moved ? "The report file is as it was last written, at " + QFileInfo(movedTo).canonicalFilePath() +
                          ", where it was moved while it was open; Close writes it back to " + path
                    : "The report is as it was last written, but no longer on disk: its file was deleted while it was "
                      "open, and it exists only in Brevane 2088 until Close writes it back to " + path;
        const QString said =
            "Nothing more can be written to the report file " + path + ".  " + where + "." + onDiskAgain + why;
        EXPECT_EQ(f9Says(w, scope), said);
        // The menus as the main window works them out when it is activated again.
        w.recomputeMenus();
        QAction* build = w.menuAction("mnuReportSubmit");
        EXPECT_FALSE(build->isEnabled());
        EXPECT_EQ(build->statusTip(), said);
        EXPECT_EQ(build->toolTip(), said);

        if (c.moved) {
            // Put back by hand while the report is open: the file is the report's again.
            ASSERT_TRUE(QFile::rename(movedTo, path));
            EXPECT_EQ(f9Says(w, scope), why);
            w.recomputeMenus();
            EXPECT_EQ(build->statusTip(), why);
        }
        ws().releaseReport();
        QFile::remove(path);
    }
}

}  // namespace brevane::test
