#include "app/windows/main_commands.h"
#include "app/windows/main_window.h"
#include "core/db/database.h"
#include "core/identity.h"
#include "core/windows/dispatcher.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_model.h"
#include "core/windows/worksheet_window.h"
#include "file_safety.h"
#include "shell/report_file.h"
#include "shell/windows/header_lines_window.h"
#include "shell_fixture.h"
#include "support/fixtures.h"
#include "support/window_tests.h"
#include "support/worksheet_tables.h"

#include <QApplication>
#include <QIcon>
#include <QPointer>
#include <QScopeGuard>

namespace brevane::test {
namespace {

const QString kTyped = QStringLiteral("FIRST REPORT ONLY");
const double kSalary = 4321;

template <class W>
W* found(const char* kind, const char* item) {
    OpenWorksheetForm(kind, item);
    return dynamic_cast<W*>(FindWorksheetForm(kind, item));
}

int salaryColumn(WorksheetWindow* w) {
    const auto& columns = w->model()->spec().columns;
    for (size_t c = 0; c < columns.size(); ++c)
        if (columns[c].field == QLatin1String("Salaries")) return static_cast<int>(c);
    return -1;
}

// The first row of A whose salary takes an entry (line 1).
int salaryRow(WorksheetWindow* w) {
    const int column = salaryColumn(w);
    for (int r = 0; column >= 0 && r < w->model()->rowCount(); ++r)
        if (w->model()->flags(w->model()->index(r, column)) & Qt::ItemIsEditable) return r;
    return -1;
}

bool salaryTypedIsIn() {
    return ws().db().scalar("SELECT count(*) FROM A WHERE Salaries = ?", {kSalary}).toInt() == 1;
}

bool headerLineTypedIsIn() {
    return ws().db().scalar("SELECT count(*) FROM HeaderLines WHERE LineText = ?", {kTyped}).toInt() == 1;
}

class WindowsOfAReport : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
        // Made once; each case works on copies.
        first_ = makeReport("Made.CRF");
        second_ = makeReport("Second made.CRF");
    }

    // A whole report with its header lines, as New makes it, closed.
    QString makeReport(const QString& name) {
        const QString path = makeWholeReport(dir_.path(), name);
        ws().CrfDatabase = db::Database::openReport(path);
        MAKE_HeaderLines();
        ws() = WorkingState{};
        return path;
    }

    QTemporaryDir dir_;
    QString first_, second_;
};

}  // namespace

// No command lets a window outlive its report; should one be left all the same (here the report
// is changed under it), it writes nothing into the report open now: the header lines typed on
// the first report are refused by Update and not put back by Cancel, which only closes; the
// edit window's row is refused, and once taken back the window closes.
TEST_F(WindowsOfAReport, AWindowLeftFromAnotherReportWritesNothingIntoTheOpenOne) {
    QTemporaryDir cdir;
    const QString first = cdir.filePath("First.CRF"), second = cdir.filePath("Second.CRF");
    ASSERT_TRUE(QFile::copy(first_, first));
    ASSERT_TRUE(QFile::copy(second_, second));
    ServicesScope scope;
    installQtLoadedWindows();
    const auto cleanUp = qScopeGuard([] {
        for (QWidget* x : loadedWindows()) delete x;
        ws().releaseReport();
    });
    ASSERT_EQ(OpenReportFile(first, "First").kind, OpenResult::Opened);
    QPointer<frmHeaderLines> lines = frmHeaderLines::showHeaderLines(QIcon());
    QPointer<EditWorksheetWindow> a = found<EditWorksheetWindow>("edit", "A");
    ASSERT_TRUE(lines && a);
    ASSERT_TRUE(lines->model()->setData(lines->model()->index(0, 1), kTyped, Qt::EditRole));
    ASSERT_GE(salaryRow(a), 0);
    ASSERT_TRUE(a->model()->setData(a->model()->index(salaryRow(a), salaryColumn(a)), "4321", Qt::EditRole));

    ws().releaseReport();
    ASSERT_EQ(OpenReportFile(second, "Second").kind, OpenResult::Opened);
    const auto before = tableDigests(ws().db());

    // Reloaded with the open windows, they keep what they show.
    RefreshOpenForms(true);
    EXPECT_EQ(lines->model()->value(0, 1).toString(), kTyped);

    lines->pressUpdate();
    ASSERT_TRUE(lines);
    EXPECT_TRUE(lines->isVisible());
    ASSERT_FALSE(scope.user->boxes.empty());
    EXPECT_TRUE(scope.user->boxes.back().prompt.contains("belongs to a report that is no longer open"))
        << scope.user->boxes.back().prompt.toStdString();
    lines->pressCancel();
    EXPECT_TRUE(!lines || !lines->isVisible());

    scope.user->boxes.clear();
    a->close();
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->isVisible());
    EXPECT_EQ(scope.user->boxes.size(), 1u);
    a->grd()->takeBackEntry();
    a->model()->revertPendingRow();
    a->close();
    EXPECT_TRUE(!a || !a->isVisible());

    EXPECT_EQ(tableDigests(ws().db()), before);
    EXPECT_FALSE(headerLineTypedIsIn());
    EXPECT_FALSE(salaryTypedIsIn());
}

}  // namespace brevane::test
