#include "shell/copy_opening.h"

#include "core/db/database.h"
#include "core/files/sidecars.h"
#include "shell/report_family.h"

namespace brevane {

std::unique_ptr<db::Database> OpenCopyAlone(const QString& path) {
    if (const QString met = SidecarsMetText(path); !met.isEmpty()) throw db::DbError(met);
    std::unique_ptr<db::Database> opened = db::Database::openReport(path);
    // Once the connection has read the file: a "-wal" it read through, or anything that came to
    // stand beside the file meanwhile, is no part of the copy that was made.
    if (opened->readsThroughWal() || !SidecarsOf(path).empty()) {
        opened.reset();
        QString met = SidecarsMetText(path);
        if (met.isEmpty())
            met = QStringLiteral("A file of the database engine's came to stand beside it as it was opened, and the "
                                 "engine read it as part of the file, so the file was not opened.");
        throw db::DbError(met);
    }
    return opened;
}

}  // namespace brevane
