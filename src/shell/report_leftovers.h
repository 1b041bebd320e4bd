#pragma once

#include "core/files/own_leftovers.h"

#include <QString>

namespace brevane {

// Judges a whole file a killed run left beside a report (RemoveOwnLeftovers), waiting for no one:
//  - a copy Open made (IsOpensCopy) of a report that still stands: a proven copy once the report
//    stands with nothing beside it that the engine reads with it, unknown (and not told) until
//    then; where the report is gone, it is judged as below;
//  - a notice Open owes (IsOpensNotice) of a report that still stands: unknown (and not told)
//    until that report's next Open tells it; where the report is gone, another file stands in its
//    place, or the notice tells what never came to pass (StandingOfNotice), no report;
//  - no report: not a report file of the program's, or one that does not open whole (a copy cut
//    short, a print, a PDF), and a file New was building a report in with the journal of that
//    build beside it (the build never finished); a change of it never finished is put back first
//    (the database engine plays its journal back: only the program wrote it);
//  - a proven copy: the file it was made beside, or the report its journal names as its source,
//    holds the same (db::CompareDatabaseFiles: byte for byte but for the header's counters, or the
//    same tables, indexes and rows under the same rowids while that file passes the integrity
//    check), with nothing of the database engine's beside either;
//  - a report: any other report that opens whole, passes the integrity check and holds the
//    identity record every report has;
//  - unknown: a whole report that may yet prove a copy, or a file whose judgement cannot be made
//    now (another program holds it or the file it is compared with, either cannot be read, a
//    journal or "-wal" stands beside that file, or a newer version of the program wrote it).
// Nothing is written but the leftover's own journal played back.
LeftoverVerdict JudgeReportLeftover(const Leftover& leftover, QString* why);

// The kind of the file New builds a new report in beside the name chosen (BesideFile).
extern const char* const kNewReportKind;

// Deals with what killed runs of the program left in the folder, each whole file judged as a report
// (JudgeReportLeftover).
LeftoversDealtWith RemoveReportLeftovers(const QString& folder);

}  // namespace brevane
