// Each check on a small report: a passing and a failing case, and the edges that matter, as
// rows of one table. A case starts from a clean report (no findings), changes what it names and
// runs the one group of checks; the findings must be exactly those listed, in order.

#include "editchecks/edit_checks.h"
#include "report.h"

#include <functional>

namespace brevane::test {

namespace {

// The severities a finding can have in these cases. They are compared as text, so they must match
// the checks' own wording to the letter.
const QString NF = QStringLiteral("Non-Fatal Error");
const QString PE = QStringLiteral("Potential Error");
const QString W = QStringLiteral("Warning");

// One row of the table. The runner applies sql, then also, runs the group named by step and
// compares the findings with want. The rows are written as brace lists, so the order of the fields
// is the order of the values in each row: a new field belongs at the end, with a default, or the
// rows have to be changed.
struct Case {
    // Printed with a failure and used for nothing else. It is what tells apart the many cases that
    // run the same step.
    const char* name;
    const char* step;
    std::vector<const char*> sql;
    std::vector<Finding> want;
    // A change to values held in memory, which SQL does not reach, such as the fiscal year's
    // dates. It stands last with an empty default, so a row that needs no such change simply ends
    // after its findings.
    std::function<void()> also = {};
};

const char* const kA1 = "INSERT INTO A1 (SeqNum, LineNum, Explanation, Code, UpCCNum, UpAmount, DnCCNum, DnAmount) VALUES ";

// Many cases come in pairs on either side of a limit, to hold the limit itself in place: a fiscal
// year ending on March 30, 2005 is refused and one ending on March 31 accepted, and type of
// control 13 fails where 12 passes. Others show what counts as no entry. A zip code of blanks is
// missing, a StatCode of 0 is empty, and a Part C share of 0.0000005 is no share. When a limit
// changes, both cases of its pair have to change with it.
std::vector<Case> cases() {
    // Money is added up first and only then brought to whole cents. On Worksheet C 50.005 + 50.005
    // is 100.01 and agrees with its total; rounding each share first would give 100.02 or 100.00
    // and a false finding. Likewise 0.004 + 0.004 on Worksheet D makes a cent, which is greater
    // than zero, though each part alone rounds to nothing. Hours are not treated so: in A-8-2,
    // 0.004 hours are enough for column 7, and only rows 1 (60 + 50 is more than 100) and 2 (no
    // hours) give findings.
    return {
        // ---- the cost-center ranges (1075)
        {"range lowest missing only", "CostCenterRange",
         {"INSERT INTO A (LineNum, CCNum, CCName) VALUES (3.01, 3.01, 'X'), (5.02, 5.02, 'Y')"},
         {{NF, "1075", "Worksheet A: the 3.01 cost center is not defined in the Cost Centers Worksheet"}}},
        {"range C rows from 40 not examined", "CostCenterRange",
         {"INSERT INTO C (CCNum, CCName) VALUES (30.5, 'X'), (41.5, 'Y')"},
         {{NF, "1075", "Worksheet C: the 30.5 cost center is not defined in the Cost Centers Worksheet"}}},
        {"range clean", "CostCenterRange", {}, {}},

        // ---- A-1 cost centers and explanations
        {"a1 balanced and explained", "A1CostCenters",
         {"INSERT INTO A1 (SeqNum, LineNum, Explanation, Code, UpCCNum, UpAmount, DnCCNum, DnAmount) VALUES "
          "(1, 1, 'Rent', 'B', 7, 500, 9, 500)"},
         {}},
        {"a1 code explained later, code unexplained twice", "A1CostCenters",
         {"INSERT INTO A1 (SeqNum, LineNum, Explanation, Code, UpCCNum, UpAmount, DnCCNum, DnAmount) VALUES "
          "(1, 1, NULL, 'C', 7, 5, 9, 5), (2, 2, 'Why', 'C', 7, 5, 9, 5), (3, 3, '  ', 'D', 7, 5, 9, 5), "
          "(4, 4, NULL, 'D', 7, 5, 9, 5)"},
         {{W, "", "Worksheet A-1: No explanation has been provided for code D"}}},
        {"a1 undefined cost centers", "A1CostCenters",
         {"INSERT INTO A1 (SeqNum, LineNum, Explanation, Code, UpCCNum, UpAmount, DnCCNum, DnAmount) VALUES "
          "(1, 4, 'x', 'B', NULL, 100, 70, 100), (2, 5, 'x', 'B', 80, 0, 90, NULL)"},
         {{NF, "1075", "Worksheet A-1: the Increase Cost Center on line 4 is not defined in the Cost Centers Worksheet"},
          {NF, "1075", "Worksheet A-1: the Decrease Cost Center on line 4 is not defined in the Cost Centers Worksheet"}}},

        // ---- A-1 balance (1020A), in whole cents
        {"a1 totals differ by a cent", "A1Balance", {"UPDATE A1 SET UpAmount = 100, DnAmount = 100.01 WHERE LineNum = 30"},
         {{NF, "1020A", "Worksheet A1: the sum of the increases is not equal to the sum of the decreases "}}},
        {"a1 totals equal to the cent", "A1Balance",
         {"UPDATE A1 SET UpAmount = 0.1 + 0.2, DnAmount = 0.3 WHERE LineNum = 30"}, {}},

        // ---- A-1 line entries (1025A and the no-values warning)
        {"a1 numbers without code", "A1LineEntries",
         {"INSERT INTO A1 (SeqNum, LineNum, Explanation, Code, UpCCNum, UpAmount, DnCCNum, DnAmount) VALUES "
          "(1, 5, 'x', NULL, 7, 100, 0, 0)"},
         {{NF, "1025A", "Worksheet A-1: no Code is specified in column 1 on line 5"}}},
        {"a1 code without numbers", "A1LineEntries",
         {"INSERT INTO A1 (SeqNum, LineNum, Explanation, Code, UpCCNum, UpAmount, DnCCNum, DnAmount) VALUES "
          "(1, 5, 'x', 'E', NULL, 0, NULL, NULL)"},
         {{W, "", "Worksheet A-1: no values are specified on line 5"}}},
        {"a1 one-sided entries", "A1LineEntries",
         {"INSERT INTO A1 (SeqNum, LineNum, Explanation, Code, UpCCNum, UpAmount, DnCCNum, DnAmount) VALUES "
          "(1, 5, 'x', 'B', NULL, 100, 9, 100), (2, 6, 'x', 'B', 7, 0, 9, NULL), (3, 7, 'x', 'B', 7, 10, NULL, 10)"},
         {{NF, "1025A", "Worksheet A-1: an Increase amount is specified without a Cost Center Number in line  5"},
          {NF, "1025A", "Worksheet A-1: an Increase Cost Center Number is specified without any amount in line  6"},
          {NF, "1025A", "Worksheet A-1: an Decrease Cost Center Number is specified without an amount in line  6"},
          {NF, "1025A", "Worksheet A-1: a Decrease amount is specified without a Cost Center Number in line  7"}}},

        // ---- A-1 codes (2000A)
        {"a1 codes", "A1Codes",
         {"INSERT INTO A1 (SeqNum, LineNum, Explanation, Code, UpCCNum, UpAmount, DnCCNum, DnAmount) VALUES "
          "(1, 3, 'x', '1', 7, 5, 9, 5), (2, 4, 'x', 'b', 7, 5, 9, 5), (3, 6, 'x', '[', 7, 5, 9, 5)"},
         {{PE, "2000A", "Worksheet A1: Line: 3 Reclassification code must be alpha characters."},
          {PE, "2000A", "Worksheet A1: Line: 6 Reclassification code must be alpha characters."}}},

        // ---- A negatives (1000A)
        {"a negatives", "ANegatives",
         {"UPDATE A SET Salaries = -100, Other = -5 WHERE LineNum = 3", "UPDATE A SET Other = -2.5 WHERE LineNum = 9",
          "UPDATE A SET Salaries = -7 WHERE LineNum = 65"},
         {{NF, "1000A",
           "Worksheet A: Line: 3 Column: 1 Value: -100, Line: 3 Column: 2 Value: -5, Line: 9 Column: 2 Value: -2.5 can "
           "not be less than zero"}}},

        // ---- A-3, A-3-1 Part B and A-8-2 cost centers (1075)
        {"a3 cost center 0", "A3CostCenters", {"UPDATE A3 SET CCNum = 0 WHERE LineNum = 9"},
         {{NF, "1075", "Worksheet A-3: the Cost Center on line 9 does not agree with the Cost Centers Worksheet"}}},
        {"a31pB cost centers of lines 1 to 9", "A31pBCostCenters",
         {"DELETE FROM A31pB WHERE SeqNum IN (3, 10)", "INSERT INTO A31pB (SeqNum, LineNum) VALUES (3, 70), (10, 70)"},
         {{NF, "1075",
           "Worksheet A-3-1 Part B: the Cost Center on line 3 does not agree with the Cost Centers Worksheet"}}},
        {"a82 line without cost center", "A82CostCenters",
         {"INSERT INTO A82 (LineNum, \"A_Line#\", CC_Phys_ID) VALUES (1, NULL, 'Dr. A'), (2, 5, 'Dr. B')"},
         {{NF, "1075", "Worksheet A-8-2: the Cost Center on line 1 is not defined in the Cost Centers Worksheet"}}},

        // ---- A-3 line entries (1040A)
        {"a3 line complete", "A3LineEntries", {"UPDATE A3 SET Amount = 500, CCNum = 10, Basis = 'B' WHERE LineNum = 9"},
         {}},
        {"a3 rules a and b", "A3LineEntries",
         {"UPDATE A3 SET Amount = 500, CCNum = NULL, Basis = 'B' WHERE LineNum = 9"},
         {{NF, "1040A", "Worksheet A-3: the Amount or Cost Center Number field is not specified in line  9"},
          {NF, "1040A",
           "Worksheet A-3: if any of coumns 0, 1, 2 and 4 has an entry, then all columns 0, 1, 2, and 4 must have "
           "entries in line  9"}}},
        {"a3 rule a only and rule c", "A3LineEntries",
         {"UPDATE A3 SET Amount = 75, CCNum = NULL WHERE LineNum = 1",
          "INSERT INTO A3 (LineNum, Description, Amount) VALUES (12.5, NULL, 300), (18.5, 'Rental', NULL)"},
         {{NF, "1040A", "Worksheet A-3: the Amount or Cost Center Number field is not specified in line  1"},
          {NF, "1040A", "Worksheet A-3: the Amount or Cost Center Number field is not specified in line  12.5"},
          {NF, "1040A",
           "Worksheet A-3: if any of coumns 0, 1, 2 and 4 has an entry, then all columns 0, 1, 2, and 4 must have "
           "entries in line  18.5"}}},

        // ---- A-3-1 (1045A)
        {"a31 no with part B", "A31",
         {"UPDATE A31pA SET Answer = 'N'", "UPDATE A31pB SET Col_4 = 100 WHERE SeqNum = 999",
          "INSERT INTO A31pC (SeqNum, Col_4) VALUES (1, 'Holding Inc.')",
          "INSERT INTO A31pC (SeqNum, Col_3) VALUES (2, 0.0000005)"},
         {{NF, "1045A", "Worksheet A-3-1 Part B should not be completed when the answer to Part A is No"},
          {NF, "1045A", "Worksheet A-3-1 Part C, Line 1, should not be completed when the answer to Part A is No."}}},
        {"a31 yes with nothing", "A31", {"UPDATE A31pA SET Answer = 'y'", "UPDATE A31pB SET Col_4 = 0, Col_5 = NULL WHERE SeqNum = 999"},
         {{NF, "1045A",
           "Worksheet A-3-1 Part B: the total of the Amount column and the Amount Allowable column must be greater "
           "than zero when the answer to Part A is Yes"},
          {NF, "1045A", "Worksheet A-3-1 Part C:  Must be completed when the answer to Part A is Yes"}}},
        {"a31 yes with symbols", "A31",
         {"UPDATE A31pA SET Answer = 'Y'", "UPDATE A31pB SET Col_4 = 100 WHERE SeqNum = 999",
          "INSERT INTO A31pC (SeqNum, Symbol) VALUES (1, 'H'), (2, 'a'), (3, 'B')"},
         {{NF, "1045A", "Worksheet A-3-1 Part C: the Symbol column in line 1 does not contain a letter from 'A' to 'G'"},
          {NF, "1045A", "Worksheet A-3-1 Part C: the Symbol column in line 2 does not contain a letter from 'A' to 'G'"}}},

        {"a31 yes with part B totals that add up to a cent", "A31",
         {"UPDATE A31pA SET Answer = 'Y'", "UPDATE A31pB SET Col_4 = 0.004, Col_5 = 0.004 WHERE SeqNum = 999",
          "INSERT INTO A31pC (SeqNum, Symbol) VALUES (1, 'B')"},
         {}},

        // ---- A-8-2 columns (1050A)
        {"a82 rule d", "A82Columns",
         {"INSERT INTO A82 (LineNum, \"A_Line#\", Remuneration, Prof_Comp, Prov_Comp, RCE_Amount, Comp_Hours) VALUES "
          "(1, 5, 100, 60, 50, 10, 10), (2, 5, 100, 10, 10, 10, 0), (3, 5, 100, 60, 0, 0, 0), "
          "(4, 5, 100.01, 50.005, 50.005, 10, 10), (5, 5, 100, 10, 10, 10, 0.004)"},
         {{NF, "1050A",
           "Worksheet A-8-2: column 3 must be equal to or greater than the sum of columns 4 and 5.  If column 5 is "
           "greater than zero, column 6 and column 7 must each be greaer than zero."},
          {NF, "1050A",
           "Worksheet A-8-2: column 3 must be equal to or greater than the sum of columns 4 and 5.  If column 5 is "
           "greater than zero, column 6 and column 7 must each be greaer than zero."}}},

        // ---- S Part I required entries (1020S, 1025S) and the working state (1005S)
        {"sp1 box only, no zip, no description", "Sp1Entries",
         {"UPDATE Sp1 SET Col_1 = NULL, Col_2 = 'PO Box 7' WHERE LineNum = 1.01",
          "UPDATE Sp1 SET Col_3 = '  ' WHERE LineNum = 1.02", "UPDATE Sp1 SET Col_4 = NULL WHERE LineNum = 2"},
         {{NF, "1020S", "Worksheet S Part 1: Line 1.02, City, State and Zip are required"}}},
        {"sp1 provider name of blanks", "Sp1Entries", {"UPDATE Sp1 SET Col_1 = '   ' WHERE LineNum = 1"},
         {{NF, "1020S", "Worksheet S Part 1: Line 1, Provider Name is required"}}},
        {"sp1 description missing", "Sp1Entries", {"UPDATE Sp1 SET Col_3 = NULL WHERE LineNum = 2"},
         {{NF, "1025S",
           "Worksheet S Part 1: Line 2, Provider number, type of control, type of provider, and certification date "
           "are required"}}},
        {"fiscal year ends too early", "Sp1Entries", {},
         {{NF, "1005S", "Worksheet S Part 1: the cost report ending date 03/30/2005 must be on or after 3/31/05."}},
         [] { ws().FiscalYearEnd = QDate(2005, 3, 30); }},
        {"fiscal year ends on the day", "Sp1Entries", {}, {}, [] { ws().FiscalYearEnd = QDate(2005, 3, 31); }},

        // ---- S Part IV negatives (1030S): by column, then by line
        {"sp4 negatives", "Sp4Negatives",
         {"UPDATE Sp4 SET Col_1 = -2 WHERE LineNum = 3", "UPDATE Sp4 SET Col_4 = -1 WHERE LineNum = 2"},
         {{NF, "1030S",
           "Worksheet S Part 4: Line: 3 Column: 1 Value: -2, Line: 2 Column: 4 Value: -1 can not be less than zero"}}},

        // ---- S Part III, period, type of control, malpractice
        {"sp3 amount due zero", "Sp3AmountDue", {"UPDATE Sp3 SET Title18 = 0 WHERE LineNum = 6"},
         {{PE, "2005S", "Worksheet Sp3: The amount due the provider or program should not equal zero."}}},
        {"sp3 amount due a cent below", "Sp3AmountDue", {"UPDATE Sp3 SET Title18 = -0.01 WHERE LineNum = 6"}, {}},
        {"period of 26 days", "PeriodLength", {},
         {{PE, "2020S",
           "The length of the cost reporting period (26) should be greater than 27 days and less than 459 days."}},
         [] {
             // The length depends on both dates, so both are set; with one of them left from the
             // clean report the length would be another.
             ws().FiscalYearStart = QDate(2026, 1, 1);
             // From January 1 to January 27 is 26 days: the first day is not counted, and the
             // message shows this same 26.
             ws().FiscalYearEnd = QDate(2026, 1, 27);
         }},
        {"period of 27 days", "PeriodLength", {}, {},
         [] {
             ws().FiscalYearStart = QDate(2026, 1, 1);
             // One day later the length is 27, which gives no finding. Together the two cases fix
             // the lower limit, and a count that included both ends would break the first of them.
             ws().FiscalYearEnd = QDate(2026, 1, 28);
         }},
        {"type of control 13", "Sp1TypeOfControl", {"UPDATE Sp1 SET Col_2 = '13' WHERE LineNum = 2"},
         {{PE, "2045S", "Worksheet Sp1: Line 2, Column 2 must have a value of 1 through 12."}}},
        {"type of control 0", "Sp1TypeOfControl", {"UPDATE Sp1 SET Col_2 = '0' WHERE LineNum = 2"},
         {{PE, "2045S", "Worksheet Sp1: Line 2, Column 2 must have a value of 1 through 12."}}},
        {"type of control 12 or empty", "Sp1TypeOfControl", {"UPDATE Sp1 SET Col_2 = '12' WHERE LineNum = 2"}, {}},
        {"type of control empty", "Sp1TypeOfControl", {"UPDATE Sp1 SET Col_2 = NULL WHERE LineNum = 2"}, {}},
        {"no malpractice answer", "Sp1Malpractice", {"UPDATE Sp1 SET Col_1 = '0' WHERE LineNum IN (3.01, 3.03)"},
         {{PE, "2050S",
           "Worksheet Sp1: A response is required for at least one of the questions on lines 3.01 or 3.03."}}},
        {"self insurance answers", "Sp1Malpractice",
         {"UPDATE Sp1 SET Col_1 = NULL WHERE LineNum = 3.01", "UPDATE Sp1 SET Col_1 = '250' WHERE LineNum = 3.03"}, {}},

        // ---- B-1 cells (1000B and the line-67 warning), B total, costs without statistics
        {"b1 minus one in accumulated cost", "B1Cells", {"UPDATE B1 SET CC_400 = -1 WHERE LineNum = 5"}, {}},
        {"b1 minus two in accumulated cost", "B1Cells", {"UPDATE B1 SET CC_400 = -2 WHERE LineNum = 5"},
         {{NF, "1000B", "Worksheet B1: there is a negative value in line  5"}}},
        {"b1 three negatives on one line", "B1Cells",
         {"UPDATE B1 SET CC_100 = -1, CC_200 = -3, CC_500 = -0.5 WHERE LineNum = 5"},
         {{NF, "1000B", "Worksheet B1: there is a negative value in line  5"},
          {NF, "1000B", "Worksheet B1: there is a negative value in line  5"},
          {NF, "1000B", "Worksheet B1: there is a negative value in line  5"}}},
        {"b1 cost without own-line statistic", "B1Cells",
         {"UPDATE B1 SET CC_800 = 0 WHERE LineNum = 8", "UPDATE B1 SET CC_800 = 5000 WHERE LineNum = 66",
          "UPDATE B1 SET CC_800 = 0 WHERE LineNum = 67"},
         {{W, "",
           "Worksheet B1: There is a Cost to be Allocated for Cost Center 8 but there are not any statistics specified "
           "in that column. Either enter statistics for that cost center, or delete the cost center."}}},
        {"b1 costs without statistics", "B1CostsWithoutStatistics",
         {"UPDATE B1 SET CC_800 = 5000 WHERE LineNum = 66", "UPDATE B1 SET CC_800 = 0 WHERE LineNum = 67"},
         {{NF, "", "Worksheet B-1: There are costs to be allocated but no statistics in CC_800"}}},
        {"b total zero", "BTotal", {"UPDATE B SET Total = 0 WHERE LineNum = 66"},
         {{NF, "1005B", "Worksheet B Part I: line 66 of the Total column is not greater than zero"}}},

        // ---- B-1 against A (1010B)
        {"b1 own line zero against net expenses", "B1AgainstA",
         {"UPDATE A SET NetExpenses = 1000 WHERE LineNum IN (4, 5)", "UPDATE A SET NetExpenses = 0.00005 WHERE LineNum = 6",
          "UPDATE A SET NetExpenses = 700 WHERE LineNum = 15", "UPDATE B1 SET CC_500 = 0 WHERE LineNum = 5",
          "UPDATE B1 SET CC_400 = 0 WHERE LineNum = 4", "UPDATE B1 SET CC_600 = 0 WHERE LineNum = 6"},
         {{NF, "1010B",
           "Worksheet B1: the CC_500 value on line  5 is zero when the corresponding Net Expense for Cost Allocation "
           "on line  5 of Worksheet A is greater than zero"}}},
        {"b1 walk with a cost center missing from A", "B1AgainstA", {"DELETE FROM A WHERE LineNum = 12"},
         {{NF, "1010B",
           "Internal error: This edit check could not be performed because Worksheet A does not have the same cost "
           "center (13) as the Cost Center table"},
          {NF, "1010B",
           "Internal error: This edit check could not be performed because Worksheet A does not have the same cost "
           "center (14) as the Cost Center table"},
          {NF, "1010B",
           "Internal error: This edit check could not be performed because Worksheet A does not have the same cost "
           "center (15) as the Cost Center table"},
          {NF, "1010B",
           "Internal error: This edit check could not be performed because Worksheet A does not have the same cost "
           "center (15) as the Cost Center table"}}},

        // ---- cost-center labels (2000B)
        {"labels", "CostCenterLabels",
         {"UPDATE CostCenters SET ColLabel1 = NULL WHERE LineNum IN (3, 7)",
          "UPDATE CostCenters SET StatCode = 0 WHERE LineNum = 6"},
         {{PE, "2000B",
           "Worksheet Cost Centers: the Column Label, Stat Label or Stat Code field is empty for cost center 3"},
          {PE, "2000B",
           "Worksheet Cost Centers: the Column Label, Stat Label or Stat Code field is empty for cost center 6"}}},

        // ---- C columns (1000C), in whole cents
        {"c columns", "CColumns",
         {"UPDATE C SET Total_1 = 100, Title18_1 = 60, Other_1 = 40 WHERE CCNum = 30",
          "UPDATE C SET Total_1 = 100, Title18_1 = 100, Other_1 = NULL WHERE CCNum = 32",
          "UPDATE C SET Total_1 = 0.3, Title18_1 = 0.1, Other_1 = 0.2 WHERE CCNum = 34",
          "UPDATE C SET Total_2 = 10, Title18_2 = 5 WHERE CCNum IN (31, 33)",
          "UPDATE C SET Total_1 = 5 WHERE CCNum = 39", "UPDATE C SET Total_1 = 9 WHERE CCNum IN (20, 28, 44)"},
         {{NF, "1000C",
           "Worksheet C: Line: 39 the sum of columns 3.01 and 4.01 must equal column 1.01 of the corresponding line"},
          {NF, "1000C",
           "Worksheet C: Line: 31, Line: 33 the sum of columns 3.02 and 4.02 must equal column 1.02 of the "
           "corresponding line"}}},
        {"c shares that add up to the total to the cent", "CColumns",
         {"UPDATE C SET Total_1 = 100.01, Title18_1 = 50.005, Other_1 = 50.005 WHERE CCNum = 30"}, {}},
        {"c column short by ten", "CColumns", {"UPDATE C SET Total_1 = 100, Title18_1 = 60, Other_1 = 30 WHERE CCNum = 30"},
         {{NF, "1000C",
           "Worksheet C: Line: 30 the sum of columns 3.01 and 4.01 must equal column 1.01 of the corresponding line"}}},

        // ---- CMHC components of C, which the ECR file has no line for: what was typed on one
        // counts, what the calculation wrote never does
        {"c components with entries", "CComponentsFiled",
         {"INSERT INTO C (CCNum, CCName, Total_1, Total_2, Title18_1, Title18_2, Other_1, Other_2, Charges, Costs) "
          "VALUES (38.01, 'Partial Hospitalization', 24500, 10000, 9800, 4000, 14700, 6000, 900000, 0), "
          "(29.5, 'Annex', NULL, -0.01, NULL, NULL, NULL, NULL, NULL, NULL), "
          "(30.01, 'No entries', 0, 0, 0, 0, 0, 0, 0, NULL), "
          "(31.01, 'Calculated only', 5000, 0, 2000, NULL, 3000, 0, 0, 10), "
          "(27.01, 'CORF component', 5, 5, 5, 5, 5, 5, 5, 5), (40.01, 'After the CMHC lines', 5, 5, 5, 5, 5, 5, 5, 5)",
          "UPDATE C SET Charges = 1000 WHERE CCNum = 38"},
         {{NF, "",
           "Worksheet C: line 29.5 is a component of line 29, and the ECR file has no line for a component, so what "
           "is typed on it would not be filed while the TOTAL line 39 counts it: Total 1.02 (-0.01).  Type these "
           "amounts on line 29 instead, adding them to its own, or delete cost center 29.5 in the Cost Centers "
           "Worksheet, merging it into cost center 29; then calculate again."},
          {NF, "",
           "Worksheet C: line 38.01 is a component of line 38, and the ECR file has no line for a component, so what "
           "is typed on it would not be filed while the TOTAL line 39 counts it: Total 1.02 (10000), Title XVIII "
           "3.02 (4000), Other 4.02 (6000), Title XVIII Charges 5 (900000).  Type these amounts on line 38 instead, "
           "adding them to its own, or delete cost center 38.01 in the Cost Centers Worksheet, merging it into cost "
           "center 38; then calculate again."}}},

        // ---- D against S Part IV (1000D)
        {"d without costs", "DAgainstSp4",
         {"UPDATE Sp4 SET Col_1 = 10 WHERE LineNum = 28", "UPDATE D SET Col_1 = 0, Col_101 = 0 WHERE LineNum = 12"},
         {{NF, "1000D",
           "Worksheet D: If CMHC visits (Worksheet S, Part IV, Line 27) are greater than zero, then Medicare CMHC "
           "costs (sum of columns 1 and subscripts, line 12) must be greater than zero"}}},
        {"d with an empty column", "DAgainstSp4",
         {"UPDATE Sp4 SET Col_1 = 10 WHERE LineNum = 28", "UPDATE D SET Col_1 = 0, Col_101 = NULL WHERE LineNum = 12"},
         {}},
        {"d costs that add up to a cent", "DAgainstSp4",
         {"UPDATE Sp4 SET Col_1 = 10 WHERE LineNum = 28", "UPDATE D SET Col_1 = 0.004, Col_101 = 0.004 WHERE LineNum = 12"},
         {}},
        {"d without visits", "DAgainstSp4",
         {"UPDATE Sp4 SET Col_1 = 0 WHERE LineNum = 28", "UPDATE D SET Col_1 = 0, Col_101 = 0 WHERE LineNum = 12"}, {}},

        // ---- G (2005G, 2050G)
        {"g net income zero", "GNetIncome", {"UPDATE G SET Col_1 = 0 WHERE LineNum = 32"},
         {{PE, "2005G", "Worksheet G: Net income or loss, line 32 should not equal zero."}}},
        {"g net loss", "GNetIncome", {"UPDATE G SET Col_1 = -1 WHERE LineNum = 32"}, {}},
        {"g revenue below charges", "GRevenue",
         {"UPDATE G SET Col_1 = 5000 WHERE LineNum = 1", "UPDATE C SET Total_2 = 6000 WHERE CCNum = 39"},
         {{PE, "2050G",
           "Worksheet G: Total patient revenue (line 1, column 2 (5000)) should be equal to or greater than Medicare "
           "Part B CMHC charges (Worksheet C, column 1, sum of lines 29.02 through 38.02 (6000))."}}},
        {"g revenue equal to charges", "GRevenue",
         {"UPDATE G SET Col_1 = 6000 WHERE LineNum = 1", "UPDATE C SET Total_2 = 6000 WHERE CCNum = 39"}, {}},
    };
}

}  // namespace

// One clean report for all cases: each runs inside a transaction that is rolled back, the
// report's dates in memory put back after it, so that every case starts from the same report.
TEST(EditChecks, EachCheckOnItsCases) {
    CheckedReport r;
    // This must come before the dates are read and before the first transaction opens, since what
    // clean() leaves is the state that each rollback and each restored date go back to.
    r.clean();
    // Copies, not references: they must keep their values while a case changes the dates in
    // memory.
    const QDate start = ws().FiscalYearStart, end = ws().FiscalYearEnd;
    for (const Case& c : cases()) {
        // Names the case in the message of a failure below. Without it a failure would show two
        // lists of findings but not which of the many rows they belong to.
        SCOPED_TRACE(c.name);
        {
            // Declared first in the block, so that it is opened before the case's statements and
            // lives until its check has run. Nothing commits it, and the closing brace undoes the
            // inserts, updates and deletes. The checks run through the same report inside it, so
            // they see the changes that are not committed.
            const db::Transaction rolledBack(r.db());
            // The order matters where one statement prepares for another: the A-3-1 Part B case
            // deletes rows 3 and 10 before it inserts new ones with the same SeqNum.
            for (const char* sql : c.sql) r.db().exec(QString::fromUtf8(sql));
            // An empty std::function tests as false; calling it would throw
            // std::bad_function_call.
            if (c.also) c.also();
            // A list with one name runs that group alone, so a change that would also upset
            // another group adds no findings here. Setting the amounts of C, for example, may
            // concern both its columns and its components, and each has its own cases. The empty
            // list used after the loop runs all groups.
            const auto got = RunEditCheckSteps({QString::fromLatin1(c.step)});
            // Both lists are turned into text, so that a failure shows the findings in readable
            // form and a difference in order counts as well. An EXPECT lets the remaining cases
            // run after a failure.
            EXPECT_EQ(findingsText(got), findingsText(c.want));
        }
        // The rollback covers the database only, and these dates are in memory. Left alone, the
        // 2026 dates of the period cases would stay for all the cases after them and for the final
        // check of the whole report. They are restored after every case, whether or not it changed
        // them, so a new case needs no clean-up of its own.
        ws().FiscalYearStart = start;
        ws().FiscalYearEnd = end;
    }
    // Every case was undone: every check finds the report as clean as it began.
    EXPECT_EQ(findingsText(RunEditCheckSteps({})), QString());
}

// The provider number is two digits, a hyphen and four digits, exactly.
TEST(EditChecks, ProviderNumberForm) {
    // The one finding that every malformed number must give. The message speaks of alphanumeric
    // characters, but the check is stricter: AB-1234 is refused.
    const Finding wrong{"Non-Fatal Error", "1010S",
                        "Worksheet S Part 1: the provider or component number on line 2 does not contain 6 "
                        "alphanumeric characters"};
    // Each wrong number breaks the form in one way. "123456" has no hyphen, "12/3456" another
    // separator, and "12-345" and "12-34567" the wrong length. "-1-2345" and " 2-3456" have the
    // right length and the hyphen in its place, and their first two characters could be read as a
    // number, so each character has to be tested as a digit. "12-3456\n" guards the end of the
    // text: in a regular expression $ also matches before a last line break, so a pattern ending
    // in it would let this number pass.
    for (const auto& [number, fails] : std::vector<std::pair<QString, bool>>{{"12-3456", false},
                                                                             {"07-0001", false},
                                                                             {"123456", true},
                                                                             {"12/3456", true},
                                                                             {"AB-1234", true},
                                                                             {"12-345", true},
                                                                             {"-1-2345", true},
                                                                             {"12-34567", true},
                                                                             {" 2-3456", true},
                                                                             {"12-3456\n", true}}) {
        // Shows the number with a failure, since all the wrong ones expect the same finding.
        SCOPED_TRACE(number.toStdString());
        // A new report for each number, so the number set in memory needs no restoring as the
        // dates do in the test above, and no table is changed.
        CheckedReport r;
        r.clean();
        // Set after clean(), so that nothing clean() does can replace it. The number is changed
        // only here and not in the Sp1 table, so the finding shows that the check reads it from
        // memory.
        ws().ProviderNumber = number;
        // This group also checks the required entries and the fiscal year's end. A well-formed
        // number gives an empty list only because the clean report satisfies those too.
        const auto got = RunEditCheckSteps({"Sp1Entries"});
        // The whole list is compared, so a wrong number must give this finding exactly once and
        // nothing beside it.
        EXPECT_EQ(findingsText(got), findingsText(fails ? std::vector<Finding>{wrong} : std::vector<Finding>{}));
    }
}

}  // namespace brevane::test
