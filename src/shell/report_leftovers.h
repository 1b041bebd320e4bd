#pragma once

#include <QString>
#include <QStringList>

namespace brevane {

// Deals with what killed runs of the program left in the folder (RemoveOwnLeftovers), a whole
// file judged as a report: sound when it opens whole (the database engine puts back a change of
// it that was never finished, which only the program wrote), passes the integrity check and holds
// the identity record every report has; proven a copy of the file it was made beside when that
// file is a report that passes the integrity check, with nothing of the engine's beside it, and
// holds the same tables, indexes and rows under the same rowids (a compaction keeps each row's).
// Nothing is written to that file. Returns the names removed; kept gets the reports kept.
QStringList RemoveReportLeftovers(const QString& folder, QStringList* kept = nullptr);

}  // namespace brevane
