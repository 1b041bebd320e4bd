#pragma once

// What the checks share during one run: the report, the findings written so far and the
// cost-center list. Only the edit checks include this.

#include "core/db/database.h"
#include "core/line_key.h"
#include "editchecks/error_table.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace brevane {

// A cost center as the checks look it up.
struct CheckedCostCenter {
    LineKey line = 0;    // of LineNum; -1 for a number with more than two decimals
    LineKey number = 0;  // of CCNum, the same
    db::Value lineNum, ccNum, colLabel1, statLabel1, statLabel2, statCode;
};

// An item of a finding's list of cells: "Line: 3 Column: 1 Value: -100".
QString CellItem(const db::Value& line, int column, const db::Value& value);

class EditCheckRun {
public:
    explicit EditCheckRun(db::Database& d);

    db::Database& d;
    int severity = NoFinding;
    // The cost-center list in ascending CCNum.
    std::vector<CheckedCostCenter> costCenters;

    void nonFatal(const QString& code, const QString& message);
    void potential(const QString& code, const QString& message);
    void warning(const QString& code, const QString& message);

    // The cost center of that number (CCNum), or of that line (LineNum); null when the list
    // has none. A number 0, or one of more than two decimals, is never found.
    const CheckedCostCenter* costCenter(double ccNum) const;
    const CheckedCostCenter* costCenterOfLine(double lineNum) const;

    // True when the table exists and, for a worksheet every report holds
    // (WorksheetsEveryReportHas), the registry holds it as made. A missing table, or such a
    // worksheet the registry holds as not made (removed and not made again) or has no row for,
    // gives one finding naming it as the other findings do, the first time a check asks for it:
    // what is not made is neither checked nor filed, and the preparer rebuilds it.
    bool has(const QString& table);

private:
    QSet<QString> missing_;
    QHash<QString, bool> registered_;  // the registry's items, upper-cased: true when held as made
    // Positions in costCenters by number and by line (the first of each).
    QHash<long long, size_t> byNumber_, byLine_;
};

// The checks, by worksheet group; each writes its findings through the run.
// Every worksheet of WorksheetsEveryReportHas is made (and has its table).
void CheckWorksheetsMade(EditCheckRun& run);
void CheckCostCenterRange(EditCheckRun& run, const QString& table, double low, double high);
void CheckA1CostCentersAndExplanations(EditCheckRun& run);
void CheckA3CostCenters(EditCheckRun& run);
void CheckA31pBCostCenters(EditCheckRun& run);
void CheckA82CostCenters(EditCheckRun& run);
void CheckSp1Entries(EditCheckRun& run);
void CheckSp4Negatives(EditCheckRun& run);
void CheckANegatives(EditCheckRun& run);
void CheckA1Balance(EditCheckRun& run);
void CheckA1LineEntries(EditCheckRun& run);
void CheckA3LineEntries(EditCheckRun& run);
void CheckA31(EditCheckRun& run);
void CheckA82Columns(EditCheckRun& run);
void CheckB1Cells(EditCheckRun& run);
void CheckBTotal(EditCheckRun& run);
void CheckB1AgainstA(EditCheckRun& run);
void CheckCColumns(EditCheckRun& run);
// A CMHC component of worksheet C with entries, which the ECR file has no line for.
void CheckCComponentsFiled(EditCheckRun& run);
void CheckDAgainstSp4(EditCheckRun& run);
void CheckSp3AmountDue(EditCheckRun& run);
void CheckPeriodLength(EditCheckRun& run);
void CheckSp1TypeOfControl(EditCheckRun& run);
void CheckSp1Malpractice(EditCheckRun& run);
void CheckA1Codes(EditCheckRun& run);
void CheckCostCenterLabels(EditCheckRun& run);
void CheckGNetIncome(EditCheckRun& run);
void CheckGRevenue(EditCheckRun& run);
void CheckB1CostsWithoutStatistics(EditCheckRun& run);

}  // namespace brevane
