// The run as a whole: its order, its severity, table Error from run to run, and what it does
// with a report it cannot fully read.

#include "core/registry.h"
#include "editchecks/edit_checks.h"
#include "report.h"
#include "shell/rebuild.h"

#include <QRegularExpression>

namespace brevane::test {

// A new report, calculated, in the order the run meets its gaps: S Part I first, B's total, then
// the potential errors of S Part III, S Part I and G. The worst is a non-fatal error.
TEST(EditCheckRun, NewReportFindingsInRunOrder) {
    CheckedReport r;
    QStringList shown;
    EditCheckSurroundings around;
    around.showStatus = [&](const QString& t) { shown << t; };
    int resultsShown = 0;
    around.showResults = [&] { ++resultsShown; };
    EXPECT_EQ(RunEditChecks(around), 3);
    EXPECT_EQ(findingsText(ReadFindings()),
              "Non-Fatal Error|1020S|Worksheet S Part 1: Line 1.01, Address or PO Box is required\n"
              "Non-Fatal Error|1020S|Worksheet S Part 1: Line 1.02, City, State and Zip are required\n"
              "Non-Fatal Error|1025S|Worksheet S Part 1: Line 2, Provider number, type of control, type of provider, "
              "and certification date are required\n"
              "Non-Fatal Error|1005B|Worksheet B Part I: line 66 of the Total column is not greater than zero\n"
              "Potential Error|2005S|Worksheet Sp3: The amount due the provider or program should not equal zero.\n"
              "Potential Error|2050S|Worksheet Sp1: A response is required for at least one of the questions on lines "
              "3.01 or 3.03.\n"
              "Potential Error|2005G|Worksheet G: Net income or loss, line 32 should not equal zero.\n");
    EXPECT_EQ(resultsShown, 1);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.front(), " Performing Edit Checks");
    EXPECT_TRUE(shown.contains(" Performing Edit Checks On: A-3-1"));
    EXPECT_EQ(shown.back(), "");  // hidden at the end
    EXPECT_TRUE(TableIsLive("Error"));
}

// The severity is that of the worst finding; only a clean run writes "No errors found", and
// each run replaces the rows of the last.
TEST(EditCheckRun, SeverityAndTheCleanRow) {
    CheckedReport r;
    r.clean();
    EXPECT_EQ(RunEditChecks(), 0);
    EXPECT_EQ(findingsText(ReadFindings()), " | |No errors found\n");

    // An A-1 code that no line explains: a warning alone.
    r.db().exec("INSERT INTO A1 (SeqNum, LineNum, Code, UpCCNum, UpAmount, DnCCNum, DnAmount) VALUES (1, 1, 'D', 7, 5, 9, 5)");
    EXPECT_EQ(RunEditChecks(), 1);
    EXPECT_EQ(findingsText(ReadFindings()), "Warning||Worksheet A-1: No explanation has been provided for code D\n");

    // A potential error beside it.
    r.db().exec("UPDATE G SET Col_1 = 0 WHERE LineNum = 32");
    EXPECT_EQ(RunEditChecks(), 2);
    EXPECT_EQ(ReadFindings().size(), 2u);

    // A code-less non-fatal error rules them all.
    r.db().exec("UPDATE B1 SET CC_800 = 5000 WHERE LineNum = 66");
    EXPECT_EQ(RunEditChecks(), 3);
    const auto last = ReadFindings();
    ASSERT_EQ(last.size(), 4u);  // the line-67 warning joins the last error
    EXPECT_EQ(last.back().message, "Worksheet B-1: There are costs to be allocated but no statistics in CC_800");
    EXPECT_EQ(last.back().code, "");
}

// A message holding a double quote is stored with that one character.
TEST(EditCheckRun, QuoteInAMessageIsKept) {
    CheckedReport r;
    r.clean();
    r.db().exec("INSERT INTO A1 (SeqNum, LineNum, Code, UpCCNum, UpAmount, DnCCNum, DnAmount) VALUES (1, 2, '\"', 7, 5, 9, 5)");
    EXPECT_EQ(RunEditChecks(), 2);
    EXPECT_EQ(findingsText(ReadFindings()),
              "Warning||Worksheet A-1: No explanation has been provided for code \"\n"
              "Potential Error|2000A|Worksheet A1: Line: 2 Reclassification code must be alpha characters.\n");
}

// A table Error whose registry row is dead is made again before the run writes to it.
TEST(EditCheckRun, DeadErrorTableIsMadeAgain) {
    CheckedReport r;
    r.clean();
    RunEditChecks();
    r.db().exec("INSERT INTO Error (Level, Code, Message) VALUES ('Warning', '', 'left over')");
    r.db().exec("UPDATE Worksheets SET KillDate = datetime(MakeDate, '+1 second') WHERE Item = 'Error'");
    EXPECT_FALSE(TableIsLive("Error"));  // and gone
    r.scope.clock->advance(60);
    EXPECT_EQ(RunEditChecks(), 0);
    EXPECT_EQ(findingsText(ReadFindings()), " | |No errors found\n");
    EXPECT_TRUE(TableIsLive("Error"));
}

// A worksheet the report lacks (B after an import, before the next calculation), one the
// registry holds as removed and not made again, and one it has no row for are each one finding
// that names the worksheet as the other findings do and says which of the three it is; every
// other check still runs and nothing fails.
TEST(EditCheckRun, WorksheetNotThereIsAFindingThatSaysWhy) {
    struct Case {
        const char* change;
        const char* finding;
    };
    const Case cases[] = {
        {"DROP TABLE B",
         "Worksheet B: the table is missing from the report file, so its edit checks could not be performed.  "
         "Rebuild it (\"Worksheet B\" in ReBuild A Worksheet) and calculate again."},
        {"UPDATE Worksheets SET KillDate = datetime(MakeDate, '+1 second') WHERE Item = 'Sp4'",
         "Worksheet S Part 4: the report file holds this worksheet as not made (it was removed and not made again), "
         "so it can be neither checked nor filed.  Rebuild it (\"Worksheet Sp4\" in ReBuild A Worksheet) and "
         "calculate again."},
        {"DELETE FROM Worksheets WHERE Item = 'A31pC'",
         "Worksheet A-3-1 Part C: the report file's list of worksheets has no entry for this worksheet, so it can be "
         "neither checked nor filed.  Rebuild it (\"Worksheet A31pC\" in ReBuild A Worksheet) and calculate again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        CheckedReport r;
        r.clean();
        r.db().exec(c.change);
        r.db().exec("UPDATE G SET Col_1 = 0 WHERE LineNum = 32");
        EXPECT_EQ(RunEditChecks(), 3);
        EXPECT_EQ(findingsText(ReadFindings()),
                  QStringLiteral("Non-Fatal Error||") + c.finding +
                      "\nPotential Error|2005G|Worksheet G: Net income or loss, line 32 should not equal zero.\n");
        EXPECT_TRUE(r.scope.user->boxes.empty());
        // The entry it names is one that ReBuild A Worksheet offers.
        static const QRegularExpression named(QStringLiteral("\\(\"(Worksheet \\w+)\" in ReBuild A Worksheet\\)"));
        const auto m = named.match(QString::fromUtf8(c.finding));
        ASSERT_TRUE(m.hasMatch());
        EXPECT_TRUE(RebuildEntries().contains(m.captured(1))) << m.captured(1).toStdString();
    }
}

// The cost-center list is no entry of ReBuild A Worksheet: a report without it is told, first of
// the run, what can be done instead; the worksheets' cost centers then find no list to agree with.
TEST(EditCheckRun, ACostCenterListNotThereSaysWhatCanBeDone) {
    CheckedReport r;
    r.clean();
    r.db().exec("DROP TABLE CostCenters");
    EXPECT_EQ(RunEditChecks(), 3);
    const auto findings = ReadFindings();
    ASSERT_FALSE(findings.empty());
    EXPECT_EQ(findings.front().level + "|" + findings.front().message,
              "Non-Fatal Error|Worksheet Cost Centers: the table is missing from the report file, so its edit checks "
              "could not be performed.  ReBuild A Worksheet does not make it again, and every worksheet rests on it: "
              "open a copy of this report made before it was lost (a backup), or make the report again with New.");
    EXPECT_FALSE(RebuildEntries().contains("Worksheet CostCenters"));
    EXPECT_TRUE(r.scope.user->boxes.empty());
}

// A run the database refuses leaves the last findings as they were and says why; nothing may
// be filed from it.
TEST(EditCheckRun, RefusedRunKeepsTheLastFindings) {
    CheckedReport r;
    r.clean();
    RunEditChecks();
    r.db().exec("CREATE TRIGGER refuseFindings BEFORE INSERT ON Error BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    int shown = 0;
    EditCheckSurroundings around;
    around.showResults = [&] { ++shown; };
    EXPECT_EQ(RunEditChecks(around), 3);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(findingsText(ReadFindings()), " | |No errors found\n");
    ASSERT_EQ(r.scope.user->boxes.size(), 1u);
    EXPECT_EQ(r.scope.user->boxes[0].title, "Error: Edit Checks Not Completed");
}

}  // namespace brevane::test
