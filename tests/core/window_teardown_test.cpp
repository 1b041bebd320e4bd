#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_model.h"
#include "core/windows/worksheet_window.h"
#include "core/working_state.h"
#include "support/fixtures.h"
#include "support/window_tests.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace brevane;

namespace {

// What a window's own rules were asked after the window's own part was destroyed.
struct AskedTooLate {
    bool destroyed = false;
    QStringList asked;
    void note(const char* rule) {
        if (destroyed) asked << QString::fromLatin1(rule);
    }
};

WorksheetWindowSpec teardownSpec() {
    WorksheetWindowSpec s;
    s.table = QStringLiteral("T1");
    s.orderBy = QStringLiteral("LineNum");
    s.navigation = false;
    s.columns = {column(QStringLiteral("LineNum"), QStringLiteral("Line"), 600).lock(),
                 column(QStringLiteral("Col_1"), QStringLiteral("Salaries"), 1200),
                 column(QStringLiteral("Col_2"), QStringLiteral("Other"), 1200)};
    return s;
}

// A worksheet window of its own kind: every rule and hook it gives the grid and the model reads
// a member of its own, as the windows of the special worksheets do.
class RulesOverItsMembers : public EditWorksheetWindow {
public:
    explicit RulesOverItsMembers(AskedTooLate* log)
        : EditWorksheetWindow(QStringLiteral("T1"), specOver(this), nullptr), log_(log) {
        grd_->setCellButtonRule([this](int, int column) {
            log_->note("cell button");
            return column == buttonColumn_;
        });
        model_->beforeRowWrite = [this](int) { log_->note("row write"); };
        connect(grd_->mainView()->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this] { log_->note("current cell"); });
        connect(grd_, &WorksheetGrid::cellButtonClicked, this, [this] { log_->note("button"); });
    }
    ~RulesOverItsMembers() override { log_->destroyed = true; }

protected:
    bool beforeCellUpdate(int row, int column, db::Value& value) override {
        log_->note("entry check");
        return EditWorksheetWindow::beforeCellUpdate(row, column, value);
    }

private:
    static WorksheetWindowSpec specOver(RulesOverItsMembers* self) {
        WorksheetWindowSpec s = teardownSpec();
        s.cellLocked = [self](int, int, const std::vector<db::Value>&) {
            self->log_->note("lock");
            return false;
        };
        return s;
    }
    AskedTooLate* log_;
    int buttonColumn_ = 2;
};

class WindowTeardown : public ::testing::Test {
protected:
    void SetUp() override {
        db::TableSchema t;
        t.name = QStringLiteral("T1");
        t.fields = {db::FieldSpec::integer(QStringLiteral("LineNum")), db::FieldSpec::currency(QStringLiteral("Col_1")),
                    db::FieldSpec::currency(QStringLiteral("Col_2"))};
        ws().db().createTable(t);
        for (int i = 1; i <= 3; ++i)
            ws().db().exec(QStringLiteral("INSERT INTO T1 (LineNum, Col_1, Col_2) VALUES (?, ?, 0)"), {i, i * 100});
    }
    QString stored() {
        QStringList out;
        for (const auto& r : ws().db().query(QStringLiteral("SELECT Col_1, Col_2 FROM T1 ORDER BY LineNum")))
            out << r[0].debugText() + QLatin1Char('/') + r[1].debugText();
        return out.join(QLatin1Char(','));
    }
    test::TempReport report;
};

}  // namespace

// A window taken down with an entry being typed in a cell that shows its button, and the
// entry before it pending in the row: none of its own rules is asked once its own part is gone
// (its members are gone with it), and nothing typed is written by the destruction, which is no
// close.
TEST_F(WindowTeardown, NoRuleOfTheWindowRunsOnceItsOwnPartIsGone) {
    AskedTooLate log;
    QPointer<RulesOverItsMembers> w = new RulesOverItsMembers(&log);
    w->FormSetup();
    w->resize(700, 400);
    ASSERT_TRUE(test::showActive(w));
    w->grd()->setCurrentCell(0, 1);
    test::typeKeys(QStringLiteral("150"));
    test::pressKey(Qt::Key_Tab);
    test::typeKeys(QStringLiteral("275"));
    ASSERT_TRUE(w->grd()->isEditing());
    ASSERT_TRUE(w->grd()->cellButton()->isVisible());
    ASSERT_TRUE(w->model()->hasPendingRow());
    ASSERT_TRUE(log.asked.isEmpty());

    delete w.data();
    EXPECT_TRUE(log.destroyed);
    EXPECT_EQ(log.asked, QStringList()) << log.asked.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(stored(), QStringLiteral("100/0,200/0,300/0"));
}
