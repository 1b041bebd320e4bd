#include "core/identity.h"
#include "costcenters/cost_center_changes.h"
#include "costcenters/cost_center_editor_rules.h"
#include "costcenters/cost_centers.h"
#include "editchecks/edit_checks.h"
#include "support/recorders.h"
#include "support/worksheet_tables.h"

#include <gtest/gtest.h>

using namespace brevane;
using db::Value;

namespace {

// A new report with every worksheet a change of the list reaches.
struct EditorReport {
    test::NewReport n;
    EditorReport() {
        for (const char* item : {"A", "A1", "A3", "A31pB", "A82", "B", "B1", "C"})
            EXPECT_TRUE(test::runCatalogueMake(item)) << item;
    }
    db::Database& db() { return n.db(); }
    test::ScriptedUser& user() { return *n.r.scope.user; }
    QString rows(const QString& sql, const db::Params& p = {}) { return test::rowsText(db(), sql, p); }
    QString b1Columns() { return test::b1CostCenterColumns(db()); }
    void addNamed(double x, const QString& name) {
        ASSERT_TRUE(InsertCostCenter(x));
        db().exec("UPDATE CostCenters SET CCName = ? WHERE LineNum = ?", {name, x});
    }
};

}  // namespace

TEST(CostCenterEditorRules, LockTableAndCellButtons) {
    struct Case {
        double line;
        int column;
        bool locked;
        const char* lineType = "S";
    };
    const Case cases[] = {
        // The name: components and the "Other ..." lines whose title the preparer gives.
        {4, 2, true}, {8, 2, true}, {50, 2, true}, {4.01, 2, false, "U"}, {50.01, 2, false, "U"},
        {13, 2, false}, {14, 2, false}, {38, 2, false}, {60, 2, false},
        // The column labels on lines 13 to 14.99, and on the lines below 7 the preparer added,
        // whose labels the edit checks ask for; the standard lines keep theirs.
        {13, 7, false}, {14.01, 9, false, "U"}, {12, 7, true}, {5, 8, true}, {15, 7, true},
        {1.01, 7, false, "U"}, {6.02, 9, false, "U"}, {5, 7, false, "U"}, {7.01, 7, true, "U"}, {1, 7, true},
        // The statistic below 16.
        {5, 10, false}, {2, 11, false}, {12.02, 12, false}, {29, 10, true}, {45, 12, true},
        // Never.
        {5, 0, true}, {5, 1, true}, {13, 3, true}, {13, 4, true}, {13, 5, true}, {13, 6, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CCEditorCellLocked(c.line, c.lineType, c.column), c.locked) << c.line << " column " << c.column;

    EXPECT_EQ(CCEditorCellButton(2, "G", 10), CCCellButton::Basis);
    EXPECT_EQ(CCEditorCellButton(14.02, "G", 11), CCCellButton::Basis);
    EXPECT_EQ(CCEditorCellButton(5, "G", 12), CCCellButton::Code);
    EXPECT_EQ(CCEditorCellButton(5, "G", 7), CCCellButton::None);
    EXPECT_EQ(CCEditorCellButton(50, "N", 12), CCCellButton::None);
    EXPECT_EQ(CCEditorCellButton(30, "A", 10), CCCellButton::None);

    EXPECT_FALSE(AccumCostsEnabled(2));
    EXPECT_FALSE(AccumCostsEnabled(3.99));
    EXPECT_TRUE(AccumCostsEnabled(4));
    EXPECT_TRUE(AccumCostsEnabled(5));

    ASSERT_EQ(BasisMenuItems().size(), 9u);
    EXPECT_EQ(BasisMenuItems()[3].label1, "(Pounds Of");
    EXPECT_EQ(BasisMenuItems()[6].label2, "Requstns)");
    ASSERT_EQ(CodeMenuItems().size(), 4u);
    EXPECT_EQ(CodeMenuItems()[2].caption, "3 - Other (from forms)");
}

TEST(CostCenterEditorRules, NamesMustBeFilledAndUnique) {
    EditorReport r;
    auto texts = [](const std::vector<EditorMessage>& ms) {
        QStringList out;
        for (const auto& m : ms) out << m.text + " / " + m.title + " / " + QString::number(m.buttons);
        return out.join(" + ");
    };
    const QString blank = "A cost center may not be blank, please enter a cost center title. / Table CostCenters entry error / 16";
    const QString dup = "This cost center name has already been used, please enter a unique cost center title. / "
                        "Table CostCenters entry error / 16";
    // Line 8's name in lower case with a leading blank, as a component's name.
    EXPECT_EQ(texts(CheckCostCenterName(5.01, " housekeeping")), dup);
    // A cost center's own name again is fine.
    EXPECT_EQ(texts(CheckCostCenterName(8, "Housekeeping")), "");
    EXPECT_EQ(texts(CheckCostCenterName(5.01, "Rehab Gym")), "");
    // Lines the editor hides count too (16 and 40 are "Physical Therapy").
    EXPECT_EQ(texts(CheckCostCenterName(5.01, "PHYSICAL THERAPY ")), dup);
    // A blank name; when another name is stored as empty text, the duplicate box follows.
    EXPECT_EQ(texts(CheckCostCenterName(5.01, "   ")), blank);
    r.db().exec("UPDATE CostCenters SET CCName = '' WHERE LineNum = 45");
    EXPECT_EQ(texts(CheckCostCenterName(5.01, "")), blank + " + " + dup);
}

TEST(CostCenterEditorRules, ClosingNeedsWholeAdministrativeAndGeneralAndNames) {
    EditorReport r;
    EXPECT_FALSE(EditorCloseRefusal().has_value());

    // 4.01 alone.
    r.db().exec("UPDATE CostCenters SET LineNum = 4.01, CCNum = 4.01 WHERE LineNum = 4");
    auto refusal = EditorCloseRefusal();
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->text, "There is only one Administrative And General cost center and it must be numbered 4.00\n\r"
                             "Please either add a new 4.xx cost center or delete the 4.01, which will revert it to 4.00.");
    EXPECT_EQ(refusal->title, "Brevane 2088");
    EXPECT_EQ(refusal->buttons, 0);
    r.db().exec("UPDATE CostCenters SET LineNum = 4, CCNum = 4 WHERE LineNum = 4.01");

    // An unnamed component of a hidden line does not hold the editor; one it shows does.
    r.db().exec("INSERT INTO CostCenters (LineNum, CCNum, CCGroup, CCType, LineType, MaxLines) VALUES (20.01, 20.01, 2001, 'I', 'U', 1)");
    EXPECT_FALSE(EditorCloseRefusal().has_value());
    EXPECT_EQ(CountUnnamedCostCenters(), 1);
    r.db().exec("INSERT INTO CostCenters (LineNum, CCNum, CCName, CCGroup, CCType, LineType, MaxLines) "
                "VALUES (50.01, 50.01, '  ', 5001, 'N', 'U', 1)");
    std::optional<double> line;
    refusal = EditorCloseRefusal(&line);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->text, "All Cost Center names must be completed");
    EXPECT_EQ(refusal->title, "Entry Error");
    EXPECT_EQ(refusal->buttons, 48);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(*line, 50.01);
    EXPECT_EQ(CountUnnamedCostCenters(), 2);
}

TEST(CostCenterEditorRules, AddingComponentsRenumbersTheLineEverywhere) {
    EditorReport r;
    auto& d = r.db();
    // 5.01 after line 5: an unnamed general-service component with line 5's labels and code.
    ASSERT_TRUE(InsertCostCenter(5.01));
    EXPECT_EQ(r.rows("SELECT * FROM CostCenters WHERE LineNum = 5.01"),
              "5.01|5.01|Null|501|\"G\"|\"U\"|1|\"Main-\"|\"tenance &\"|\"Repairs\"|\"(Square\"|\"Feet)\"|1");
    EXPECT_EQ(r.rows("SELECT LineNum, CCGroup, Salaries FROM A WHERE LineNum >= 5 AND LineNum < 6 ORDER BY LineNum"), "5|500|0; 5.01|501|0");
    EXPECT_TRUE(r.b1Columns().contains("CC_500 CC_501 CC_600")) << r.b1Columns().toStdString();

    // A new 5.02 between 5.01 and the old 5.02, which moves to 5.03 with its data.
    d.exec("UPDATE CostCenters SET CCName = 'First' WHERE LineNum = 5.01");
    r.addNamed(5.02, "Second");
    d.exec("UPDATE A SET Salaries = 700 WHERE LineNum = 5.02");
    ASSERT_TRUE(InsertCostCenter(5.02));
    EXPECT_EQ(r.rows("SELECT CCNum, CCName, CCGroup FROM CostCenters WHERE LineNum >= 5 AND LineNum < 6 ORDER BY CCNum"),
              "5|\"Maintenance & Repairs\"|500; 5.01|\"First\"|501; 5.02|Null|502; 5.03|\"Second\"|503");
    EXPECT_EQ(r.rows("SELECT CCNum, CCGroup, Salaries FROM A WHERE LineNum >= 5.02 AND LineNum < 6 ORDER BY LineNum"), "5.02|502|0; 5.03|503|700");
    EXPECT_TRUE(r.b1Columns().contains("CC_501 CC_502 CC_503 CC_600")) << r.b1Columns().toStdString();
    EXPECT_FALSE(LineIsFull(5.02));

    // A component of line 50 takes its type and no statistic code, and no B-1 column.
    const QString columns = r.b1Columns();
    ASSERT_TRUE(InsertCostCenter(50.01));
    EXPECT_EQ(r.rows("SELECT CCType, StatCode, CCGroup FROM CostCenters WHERE LineNum = 50.01"), "\"N\"|Null|5001");
    EXPECT_EQ(r.b1Columns(), columns);
    EXPECT_EQ(r.rows("SELECT count(*) FROM B1 WHERE LineNum = 50.01"), "1");
}

TEST(CostCenterEditorRules, FullLineAndAdministrativeAndGeneral) {
    EditorReport r;
    auto& d = r.db();
    d.exec("INSERT INTO CostCenters (LineNum, CCNum, CCName, CCGroup, CCType, LineType, MaxLines) "
           "VALUES (5.99, 5.99, 'Last', 599, 'G', 'U', 1)");
    EXPECT_TRUE(LineIsFull(5));
    EXPECT_TRUE(LineIsFull(5.99));
    EXPECT_FALSE(LineIsFull(6));
    d.exec("DELETE FROM CostCenters WHERE LineNum = 5.99");

    // Line 4 becomes 4.01 and the new component follows it as 4.02, in one change.
    ASSERT_TRUE(InsertCostCenter(4.02, true));
    EXPECT_EQ(r.rows("SELECT CCNum, CCName, CCGroup, CCType FROM CostCenters WHERE LineNum >= 4 AND LineNum < 5 ORDER BY CCNum"),
              "4.01|\"Administrative & General\"|400|\"G\"; 4.02|Null|402|\"G\"");
    EXPECT_EQ(r.rows("SELECT LineNum FROM A WHERE LineNum >= 4 AND LineNum < 5 ORDER BY LineNum"), "4.01; 4.02");
    // 4.02 allocates by accumulated cost as Administrative & General does: its own Recon_402.
    EXPECT_EQ(r.rows("SELECT StatLabel1, StatLabel2, StatCode FROM CostCenters WHERE LineNum = 4.02"),
              "\"(Accum\"|\"Cost)\"|3");
    EXPECT_TRUE(r.b1Columns().contains("Recon_401 CC_401 Recon_402 CC_402 CC_500")) << r.b1Columns().toStdString();
    // The rule holds again; only the new component's missing name keeps the editor open.
    ASSERT_TRUE(EditorCloseRefusal().has_value());
    EXPECT_EQ(EditorCloseRefusal()->text, "All Cost Center names must be completed");
}

// A component of lines 1 to 6.99 takes its line's column labels, statistic labels and
// statistic code, so the labels check (2000B) finds nothing to clear; one made without them
// (an existing file) takes them typed in the editor, and the check then passes too.
TEST(CostCenterEditorRules, ComponentsBelowLineSevenCarryTheLabelsTheChecksAskFor) {
    EditorReport r;
    auto& d = r.db();
    const auto labelFindings = [] {
        QStringList out;
        for (const auto& f : RunEditCheckSteps({"CostCenterLabels"})) out << f.code + " " + f.message;
        return out;
    };
    ASSERT_TRUE(InsertCostCenter(1.01));
    ASSERT_TRUE(InsertCostCenter(3.01));
    EXPECT_EQ(r.rows("SELECT LineNum, ColLabel1, ColLabel2, ColLabel3, StatLabel1, StatLabel2, StatCode FROM CostCenters "
                     "WHERE LineNum IN (1.01, 3.01) ORDER BY LineNum"),
              "1.01|\"Cap Rel\"|\"Bldgs &\"|\"Fixtures\"|\"(Square\"|\"Feet)\"|1; "
              "3.01|\"Employee\"|\"Benefits\"|Null|\"(Gross\"|\"Salaries)\"|3");
    EXPECT_EQ(labelFindings(), QStringList());
    // Components of the other lines are as before: no labels, statistic code 4 below 16.
    ASSERT_TRUE(InsertCostCenter(8.01));
    EXPECT_EQ(r.rows("SELECT ColLabel1, StatLabel1, StatCode FROM CostCenters WHERE LineNum = 8.01"), "Null|Null|4");

    // An existing file's component without labels: found, then typed in the editor's open cells.
    d.exec("UPDATE CostCenters SET ColLabel1 = NULL, ColLabel2 = NULL, ColLabel3 = NULL, StatLabel1 = NULL, "
           "StatLabel2 = NULL, StatCode = 4 WHERE LineNum = 1.01");
    EXPECT_EQ(labelFindings(), QStringList({"2000B Worksheet Cost Centers: the Column Label, Stat Label or Stat Code "
                                            "field is empty for cost center 1.01"}));
    for (const int column : {cccol::ColLabel1, cccol::ColLabel1 + 1, cccol::ColLabel3, cccol::StatLabel1,
                             cccol::StatLabel2, cccol::StatCode})
        EXPECT_FALSE(CCEditorCellLocked(1.01, "U", column)) << column;
    d.exec("UPDATE CostCenters SET ColLabel1 = 'Annex', StatLabel1 = '(Square', StatLabel2 = 'Feet)', StatCode = 1 "
           "WHERE LineNum = 1.01");
    EXPECT_EQ(labelFindings(), QStringList());
}

TEST(CostCenterEditorRules, CancellingTheCloseQuestionChangesNothing) {
    EditorReport r;
    const QString before = r.rows("SELECT * FROM CostCenters ORDER BY rowid") + r.rows("SELECT * FROM A ORDER BY rowid") +
                           r.b1Columns();
    r.n.r.scope.windows->names = {"frmMain", "frmEditCCs", "frmViewA"};
    r.n.r.scope.windows->bound = {"frmEditCCs", "frmViewA"};
    r.user().answers = {mb::Cancel, mb::Cancel};
    EXPECT_FALSE(InsertCostCenter(5.01));
    // Line 4 is not split when the preparer keeps the windows: no line 4 and 4.02 side by side.
    EXPECT_FALSE(InsertCostCenter(4.02, true));
    EXPECT_EQ(r.rows("SELECT * FROM CostCenters ORDER BY rowid") + r.rows("SELECT * FROM A ORDER BY rowid") + r.b1Columns(),
              before);
    ASSERT_EQ(r.user().boxes.size(), 2u);
    EXPECT_EQ(r.user().boxes[0].prompt,
              "This process requires all forms to be closed.  Pressing OK will close all open forms.");
}

TEST(CostCenterEditorRules, DeletedStandardLineComesBackWithItsLabels) {
    EditorReport r;
    test::WindowScope quiet(std::make_shared<test::RecordingWindow>());
    StoreDeletedCopy(11);
    ASSERT_TRUE(DeleteCostCenter(11, 0));
    StoreDeletedCopy(12);  // a copy whose line is still in the list (a cancelled delete)
    StoreDeletedCopy(5.01);  // components are never kept
    EXPECT_EQ(r.rows("SELECT LineNum FROM DeletedCCs ORDER BY LineNum"), "11; 12");

    EXPECT_EQ(AddBackList(), QStringList{" 11    Medical Records & Library"});
    EXPECT_EQ(r.rows("SELECT LineNum FROM DeletedCCs"), "11");
    EXPECT_EQ(AddBackNumber(" 11    Medical Records & Library"), 11);

    ASSERT_TRUE(InsertCostCenter(11));
    EXPECT_EQ(r.rows("SELECT * FROM CostCenters WHERE LineNum = 11"),
              "11|11|\"Medical Records & Library\"|1100|\"G\"|\"S\"|100|\"Medical\"|\"Records &\"|\"Library\"|"
              "\"(Time\"|\"Spent)\"|3");
    EXPECT_EQ(r.rows("SELECT count(*) FROM DeletedCCs"), "0");
    EXPECT_EQ(r.rows("SELECT CCName FROM A WHERE LineNum = 11"), "\"Medical Records & Library\"");
    EXPECT_TRUE(r.b1Columns().contains("CC_1000 CC_1100 CC_1200")) << r.b1Columns().toStdString();
}

// The copy Add puts back is the deletion's first write: a report that does not take it says that
// the cost center was not deleted, and the deletion goes no further.
TEST(CostCenterEditorRules, ACopyTheReportDoesNotTakeIsToldAndStopsTheDeletion) {
    EditorReport r;
    r.db().exec("PRAGMA query_only = 1");
    EXPECT_FALSE(StoreDeletedCopy(11));
    r.db().exec("PRAGMA query_only = 0");
    EXPECT_EQ(r.rows("SELECT count(*) FROM DeletedCCs"), "0");
    ASSERT_EQ(r.user().boxes.size(), 1u);
    EXPECT_EQ(r.user().boxes[0].title, "Delete Cost Center Error");
    EXPECT_EQ(r.user().boxes[0].prompt, "Error: Cost center 11 could not be deleted; the report file is unchanged.\r\r"
                                        "The report file cannot be changed: the file or its folder is read-only.");
}

TEST(CostCenterEditorRules, ReconColumnFollowsTheStatistic) {
    EditorReport r;
    EXPECT_TRUE(SyncReconColumn(5, Value("(Accum"), Value("Cost)")));
    EXPECT_TRUE(r.b1Columns().contains("CC_400 Recon_500 CC_500 CC_600")) << r.b1Columns().toStdString();
    EXPECT_FALSE(SyncReconColumn(5, Value("(accumulated"), Value("costs)")));  // agrees already
    EXPECT_TRUE(SyncReconColumn(5, Value("(Square"), Value("Feet)")));
    EXPECT_FALSE(r.b1Columns().contains("Recon_500"));
    EXPECT_FALSE(SyncReconColumn(5, Value(), Value("Cost)")));  // a Null label never reads accumulated cost
    EXPECT_TRUE(SyncReconColumn(4, Value(), Value()));  // line 4's column goes with its statistic
    EXPECT_FALSE(r.b1Columns().contains("Recon_400"));
}

TEST(CostCenterEditorRules, LinesThatMayNotBeDeleted) {
    const QString federal = "Federal regulations prohibit deleting this Cost Center from your Cost Report.  Your request "
                            "has been aborted.  Select OK to proceed.";
    const QString unable = "Unable to delete this Cost Center from your Cost Report.  Your request has been aborted.  "
                           "Select OK to proceed.";
    for (double x : {4.0, 16.0}) EXPECT_EQ(DeleteRefusal(x)->text, federal) << x;
    for (double x : {1.0, 2.0, 7.0, 9.0, 10.0}) EXPECT_EQ(DeleteRefusal(x)->text, unable) << x;
    for (double x : {3.0, 4.01, 11.0, 50.0}) EXPECT_FALSE(DeleteRefusal(x).has_value()) << x;
    EXPECT_EQ(DeleteRefusal(1)->title, "Error: May Not Delete Selected Cost Center");
}
