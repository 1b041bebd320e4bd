/*
 * Holds what one run of the edit checks shares, together with the checks on cost-center references
 * and on worksheets A and A-1. The constructor reads the registry and the cost-center list once,
 * and the checks look numbers up in that copy while they query their own worksheets through run.d.
 * A check asks has() before it reads a table and gives up when the answer is false, since has()
 * has by then written the finding itself. Findings go out through nonFatal, potential and warning,
 * which also raise the severity that the run ends with.
 */
#include "editchecks/edit_check_run.h"
#include "core/registry.h"
#include "core/rounding.h"

namespace brevane {

namespace {

// The name a finding gives a table, as the checks' own messages spell the worksheets; a table
// of no worksheet keeps its own name.
QString findingName(const QString& table) {
    static const QHash<QString, QString> names = {
        {QStringLiteral("A1"), QStringLiteral("A-1")},
        {QStringLiteral("A3"), QStringLiteral("A-3")},
        {QStringLiteral("A31PA"), QStringLiteral("A-3-1 Part A")},
        {QStringLiteral("A31PB"), QStringLiteral("A-3-1 Part B")},
        {QStringLiteral("A31PC"), QStringLiteral("A-3-1 Part C")},
        {QStringLiteral("A82"), QStringLiteral("A-8-2")},
        {QStringLiteral("B1"), QStringLiteral("B-1")},
        {QStringLiteral("SP1"), QStringLiteral("S Part 1")},
        {QStringLiteral("SP3"), QStringLiteral("S Part 3")},
        {QStringLiteral("SP4"), QStringLiteral("S Part 4")},
        {QStringLiteral("S1"), QStringLiteral("S-1")},
        {QStringLiteral("COSTCENTERS"), QStringLiteral("Cost Centers")},
    };
    // The keys are upper case, so the lookup is too: A31pB is looked up as A31PB and gives "A-3-1
    // Part B", while B has no entry and comes back as it was passed.
    return names.value(table.toUpper(), table);
}

}  // namespace

// The registry is read before has() is first asked, because has() decides from registered_. That
// call can already write a finding, so table Error must be ready before a run is constructed.
// Without the CostCenters table the list stays empty and both lookups answer null for any number.
EditCheckRun::EditCheckRun(db::Database& database) : d(database) {
    // In a report without a Worksheets table registered_ stays empty, and has() then treats the
    // worksheets every report has as having no entry.
    if (d.tableExists(QStringLiteral("Worksheets")))
        for (const auto& r : d.query(QStringLiteral("SELECT Item, ") + QString::fromLatin1(kLiveRowCondition) +
                                     QStringLiteral(" FROM Worksheets")))
            registered_.insert(r[0].toString().toUpper(), r[1].toInt() != 0);
    if (!has(QStringLiteral("CostCenters"))) return;
    for (const auto& r : d.query(QStringLiteral("SELECT LineNum, CCNum, ColLabel1, StatLabel1, StatLabel2, StatCode "
                                                "FROM CostCenters ORDER BY CCNum"))) {
        CheckedCostCenter c;
        c.lineNum = r[0];
        c.ccNum = r[1];
        c.colLabel1 = r[2];
        c.statLabel1 = r[3];
        c.statLabel2 = r[4];
        c.statCode = r[5];
        // A number without an exact key is stored under -1. The lookups return before searching
        // when the number they are given has no key, so two such numbers do not match each other
        // through the -1.
        c.line = exactLineKey(r[0].toDouble()).value_or(-1);
        c.number = exactLineKey(r[1].toDouble()).value_or(-1);
        // The size before push_back is the position this row is about to take, so both indexes
        // must be filled first. They hold positions and not pointers because the vector may move
        // its elements as it grows. The first row wins: when two cost centers share a line,
        // byLine_ keeps the one with the lower CCNum, as the query sorts by it.
        if (!byNumber_.contains(c.number)) byNumber_.insert(c.number, costCenters.size());
        if (!byLine_.contains(c.line)) byLine_.insert(c.line, costCenters.size());
        costCenters.push_back(std::move(c));
    }
}

// Sets the severity outright because no finding ranks higher; the two methods below only raise it,
// so a warning written after a potential error leaves the run at 2.
void EditCheckRun::nonFatal(const QString& code, const QString& message) {
    AddError(QLatin1String(kNonFatalError), code, message);
    severity = NonFatalErrorFound;
}

void EditCheckRun::potential(const QString& code, const QString& message) {
    AddError(QLatin1String(kPotentialError), code, message);
    if (severity < PotentialErrorFound) severity = PotentialErrorFound;
}

void EditCheckRun::warning(const QString& code, const QString& message) {
    AddError(QLatin1String(kWarning), code, message);
    if (severity < WarningFound) severity = WarningFound;
}

// The pointer leads into costCenters and holds only as long as that vector is not changed.
const CheckedCostCenter* EditCheckRun::costCenter(double ccNum) const {
    const auto key = exactLineKey(ccNum);
    if (!key) return nullptr;
    const auto it = byNumber_.constFind(*key);
    return it == byNumber_.cend() ? nullptr : &costCenters[*it];
}

// Where several cost centers share the line, this answers with the first in CCNum order, not with
// all of them.
const CheckedCostCenter* EditCheckRun::costCenterOfLine(double lineNum) const {
    const auto key = exactLineKey(lineNum);
    if (!key) return nullptr;
    const auto it = byLine_.constFind(*key);
    return it == byLine_.cend() ? nullptr : &costCenters[*it];
}

bool EditCheckRun::has(const QString& table) {
    // A worksheet that is not made is left out of the calculation and of the ECR file whatever
    // its table still holds: the report is not whole without it.
    const QString key = table.toUpper();
    // Compared without regard to case, as the key is, because callers pass names in mixed case
    // such as A31pB.
    const bool everyReportHasIt = WorksheetsEveryReportHas().contains(table, Qt::CaseInsensitive);
    const bool listed = registered_.contains(key);
    // A worksheet every report has must be held as made; value() answers false for a key that is
    // absent, so no entry counts as not made. For any other table the registry is not asked, and
    // only the table's presence in the file decides.
    const bool made = !everyReportHasIt || registered_.value(key);
    if (made && d.tableExists(table)) return true;
    // Several checks ask for the same table, A1 for one. The first refusal writes the finding and
    // the later ones return false without another, so a lost worksheet is reported once and not
    // once per check.
    if (!missing_.contains(key)) {
        missing_.insert(key);
        QString why;
        // With made true the only way to get here is that the table itself is absent.
        if (made)
            why = QStringLiteral("the table is missing from the report file, so its edit checks could not be performed");
        else if (listed)
            why = QStringLiteral("the report file holds this worksheet as not made (it was removed and not made "
                                 "again), so it can be neither checked nor filed");
        else
            why = QStringLiteral("the report file's list of worksheets has no entry for this worksheet, so it can be "
                                 "neither checked nor filed");
        // The list of ReBuild A Worksheet names each worksheet by its item code. A support table
        // (level 999: the cost-center list) is not on it: nothing in the program makes it again
        // with what the worksheets rest on.
        const QString remedy =
            RegisteredCalcLevel(table) == 999
                ? QStringLiteral("ReBuild A Worksheet does not make it again, and every worksheet rests on it: open a "
                                 "copy of this report made before it was lost (a backup), or make the report again "
                                 "with New.")
                : QStringLiteral("Rebuild it (\"Worksheet %1\" in ReBuild A Worksheet) and calculate again.").arg(table);
        nonFatal(QString(), QStringLiteral("Worksheet %1: %2.  %3").arg(findingName(table), why, remedy));
    }
    return false;
}

// The answers are dropped on purpose: asking is what writes the findings. This reports worksheets
// that no other check would ask for.
void CheckWorksheetsMade(EditCheckRun& run) {
    for (const QString& item : WorksheetsEveryReportHas()) run.has(item);
}

// ---------------------------------------------------------------- cost-center references

void CheckCostCenterRange(EditCheckRun& run, const QString& table, double low, double high) {
    // Only the worksheets the run names reach here.
    static const QStringList tables = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("B1"),
                                       QStringLiteral("C")};
    // The name is tested before has() is asked, so a table outside the list gives no finding at
    // all.
    if (!tables.contains(table) || !run.has(table)) return;
    // Both bounds are included. The table name goes into the SQL text, quoted, because a
    // placeholder can stand for a value but not for a name.
    const auto rows = run.d.query(
        QStringLiteral("SELECT CCNum FROM %1 WHERE CCNum >= ? AND CCNum <= ? ORDER BY CCNum").arg(db::quoteIdent(table)),
        {low, high});
    for (const auto& r : rows) {
        if (run.costCenter(r[0].toDouble())) continue;
        run.nonFatal(QStringLiteral("1075"), QStringLiteral("Worksheet ") + table + QStringLiteral(": the ") +
                                                 NumberText(r[0]) +
                                                 QStringLiteral(" cost center is not defined in the Cost Centers Worksheet"));
        // One finding per call is enough: if 12.01 and 14 are both undefined, only 12.01 is named,
        // being first in the ascending order, and 14 shows up once 12.01 is settled.
        return;
    }
}

void CheckA1CostCentersAndExplanations(EditCheckRun& run) {
    if (!run.has(QStringLiteral("A1"))) return;
    QStringList explained, unexplained;
    const auto rows = run.d.query(QStringLiteral(
        "SELECT LineNum, UpCCNum, UpAmount, DnCCNum, DnAmount, Code, Explanation FROM A1 WHERE LineNum < 30 "
        "ORDER BY LineNum, SeqNum"));
    for (const auto& r : rows) {
        const QString line = NumberText(r[0]);
        // The cost center is looked up only when there is an amount to move. A number without an
        // amount is left to CheckA1LineEntries.
        if (r[2].toDouble() != 0 && !run.costCenter(r[1].toDouble()))
            run.nonFatal(QStringLiteral("1075"), QStringLiteral("Worksheet A-1: the Increase Cost Center on line ") +
                                                     line +
                                                     QStringLiteral(" is not defined in the Cost Centers Worksheet"));
        if (r[4].toDouble() != 0 && !run.costCenter(r[3].toDouble()))
            run.nonFatal(QStringLiteral("1075"), QStringLiteral("Worksheet A-1: the Decrease Cost Center on line ") +
                                                     line +
                                                     QStringLiteral(" is not defined in the Cost Centers Worksheet"));
        const QString code = r[5].isNull() ? QString() : r[5].toString().trimmed();
        // Codes are told apart exactly: a and A are two codes.
        if (code.isEmpty() || explained.contains(code, Qt::CaseSensitive)) continue;
        if (IsBlank(r[6])) {
            if (!unexplained.contains(code, Qt::CaseSensitive)) unexplained << code;
        } else {
            explained << code;
            unexplained.removeAll(code);
        }
    }
    // Warnings wait until all rows are read, since a later row may still explain a code.
    for (const QString& code : unexplained)
        run.warning(QString(), QStringLiteral("Worksheet A-1: No explanation has been provided for code ") + code);
}

namespace {

// Each row whose cost center (the query's second field) is not in the list gives one finding
// naming its line (the first field). A row without a cost center passes when blankPasses.
void checkCostCenterColumn(EditCheckRun& run, const QString& table, const QString& sql, const QString& worksheet,
                           const QString& tail, bool blankPasses) {
    if (!run.has(table)) return;
    for (const auto& r : run.d.query(sql)) {
        // The blank test comes first because a blank cell would otherwise go to the lookup as a
        // number and be reported as a cost center that is not in the list.
        if ((blankPasses && IsBlank(r[1])) || run.costCenter(r[1].toDouble())) continue;
        run.nonFatal(QStringLiteral("1075"), QStringLiteral("Worksheet ") + worksheet +
                                                 QStringLiteral(": the Cost Center on line ") + NumberText(r[0]) + tail);
    }
}

const QString kDoesNotAgree = QStringLiteral(" does not agree with the Cost Centers Worksheet");
const QString kNotDefined = QStringLiteral(" is not defined in the Cost Centers Worksheet");

}  // namespace

void CheckA3CostCenters(EditCheckRun& run) {
    checkCostCenterColumn(run, QStringLiteral("A3"), QStringLiteral("SELECT LineNum, CCNum FROM A3 ORDER BY LineNum"),
                          QStringLiteral("A-3"), kDoesNotAgree, true);
}

// Here SeqNum is the line the finding names and LineNum is the value looked up as a cost-center
// number. Rows with SeqNum 10 or more are not read.
void CheckA31pBCostCenters(EditCheckRun& run) {
    checkCostCenterColumn(run, QStringLiteral("A31pB"),
                          QStringLiteral("SELECT SeqNum, LineNum FROM A31pB WHERE SeqNum < 10 ORDER BY SeqNum"),
                          QStringLiteral("A-3-1 Part B"), kDoesNotAgree, true);
}

void CheckA82CostCenters(EditCheckRun& run) {
    // A row without a cost center is no cost center of the list either.
    checkCostCenterColumn(run, QStringLiteral("A82"),
                          QStringLiteral("SELECT LineNum, \"A_Line#\" FROM A82 WHERE LineNum < 101 ORDER BY LineNum"),
                          QStringLiteral("A-8-2"), kNotDefined, false);
}

// ---------------------------------------------------------------- A and A-1

QString CellItem(const db::Value& line, int column, const db::Value& value) {
    return QStringLiteral("Line: ") + NumberText(line) + QStringLiteral(" Column: ") + QString::number(column) +
           QStringLiteral(" Value: ") + NumberText(value);
}

void CheckANegatives(EditCheckRun& run) {
    if (!run.has(QStringLiteral("A"))) return;
    QStringList items;
    for (const auto& r : run.d.query(QStringLiteral("SELECT LineNum, Salaries, Other FROM A WHERE LineNum < 65 AND "
                                                    "(Salaries < 0 OR Other < 0) ORDER BY LineNum"))) {
        // The query returns a row when either amount is negative, so each is tested again. A row
        // with both negative adds two items, one for column 1 and one for column 2.
        if (!r[1].isNull() && r[1].toDouble() < 0) items << CellItem(r[0], 1, r[1]);
        if (!r[2].isNull() && r[2].toDouble() < 0) items << CellItem(r[0], 2, r[2]);
    }
    // All negative cells go into one finding, separated by commas, and not into one finding each.
    if (!items.isEmpty())
        run.nonFatal(QStringLiteral("1000A"), QStringLiteral("Worksheet A: ") + items.join(QStringLiteral(", ")) +
                                                  QStringLiteral(" can not be less than zero"));
}

void CheckA1Balance(EditCheckRun& run) {
    if (!run.has(QStringLiteral("A1"))) return;
    const auto total = run.d.queryOne(QStringLiteral("SELECT UpAmount, DnAmount FROM A1 WHERE LineNum = 30"));
    if (!total) return;
    if (Cents((*total)[0]) != Cents((*total)[1]))
        run.nonFatal(QStringLiteral("1020A"),
                     QStringLiteral("Worksheet A1: the sum of the increases is not equal to the sum of the decreases "));
}

// Judges each row by which of its fields are filled, and the tests are independent, so one row can
// give several findings. A row with an increase cost center but no increase amount, a complete
// decrease and no code gives two: the missing code and the missing amount. A row with a code and
// nothing else gets the warning alone.
void CheckA1LineEntries(EditCheckRun& run) {
    if (!run.has(QStringLiteral("A1"))) return;
    const auto rows = run.d.query(QStringLiteral("SELECT LineNum, Code, UpCCNum, UpAmount, DnCCNum, DnAmount FROM A1 "
                                                 "WHERE LineNum < 30 ORDER BY LineNum, SeqNum"));
    for (const auto& r : rows) {
        const bool code = !IsBlank(r[1]);
        const bool upCC = !IsZero(r[2]), up = !IsZero(r[3]), dnCC = !IsZero(r[4]), dn = !IsZero(r[5]);
        const bool any = upCC || up || dnCC || dn;
        if (any && !code)
            run.nonFatal(QStringLiteral("1025A"),
                         QStringLiteral("Worksheet A-1: no Code is specified in column 1 on line ") + NumberText(r[0]));
        if (!any)
            run.warning(QString(), QStringLiteral("Worksheet A-1: no values are specified on line ") + NumberText(r[0]));
        const QString line = SignColumnNumber(r[0]);
        if (upCC && !up)
            run.nonFatal(QStringLiteral("1025A"),
                         QStringLiteral("Worksheet A-1: an Increase Cost Center Number is specified without any amount "
                                        "in line ") +
                             line);
        if (up && !upCC)
            run.nonFatal(QStringLiteral("1025A"),
                         QStringLiteral("Worksheet A-1: an Increase amount is specified without a Cost Center Number in "
                                        "line ") +
                             line);
        if (dnCC && !dn)
            run.nonFatal(QStringLiteral("1025A"),
                         QStringLiteral("Worksheet A-1: an Decrease Cost Center Number is specified without an amount "
                                        "in line ") +
                             line);
        if (dn && !dnCC)
            run.nonFatal(QStringLiteral("1025A"),
                         QStringLiteral("Worksheet A-1: a Decrease amount is specified without a Cost Center Number in "
                                        "line ") +
                             line);
    }
}

void CheckA1Codes(EditCheckRun& run) {
    if (!run.has(QStringLiteral("A1"))) return;
    for (const auto& r : run.d.query(QStringLiteral(
             "SELECT LineNum, Code FROM A1 WHERE SeqNum < 999 AND Code IS NOT NULL ORDER BY LineNum, SeqNum"))) {
        // Letters in either case pass; anything that sorts outside A to Z does not.
        const QString code = r[1].toString().toUpper();
        // The comparison is by sort order on the upper-cased text: b becomes B and passes, while 7
        // sorts before A and is reported. Null codes are kept out by the query.
        if (code < QLatin1String("A") || code > QLatin1String("Z"))
            run.potential(QStringLiteral("2000A"), QStringLiteral("Worksheet A1: Line: ") + NumberText(r[0]) +
                                                       QStringLiteral(" Reclassification code must be alpha characters."));
    }
}

}  // namespace brevane
