#pragma once

#include "core/db/schema.h"
#include "core/db/value.h"

#include <QDate>
#include <QString>

#include <utility>
#include <vector>

namespace brevane {

// Who and what a report file is for, as entered when it is made.
struct ReportIdentity {
    QString formNumber;      // "2088"
    QString providerNumber;  // two digits, a dash and four digits
    QDate fiscalYearStart;
    QDate fiscalYearEnd;
    QString facilityName;
};

// Creates table Master with its one row. Not registered.
void MAKE_Master(const ReportIdentity& identity);
// The fields of Master.
db::TableSchema SchemaOfMaster();

// Recounts the cost centers of CostCenters into Master.
void UpdateMasterCCCounts();

// Creates HeaderLines with its three empty lines and registers it.
void MAKE_HeaderLines();

// Writes each header line's text again (line number, text), in one change.
void RestoreHeaderLines(const std::vector<std::pair<db::Value, db::Value>>& lines);

// Copies Master's identity into the working state.
void LoadIdentityIntoWorkingState();

// True for a provider number of the form the identity record stores ("12-3456"): only such a
// number may name a file (the whole report's print, its PDF).
bool IsStoredProviderNumber(const QString& number);

// The field width of Master.ProviderName: a longer facility name does not fit the page headers.
constexpr int kProviderNameWidth = 36;

}  // namespace brevane
