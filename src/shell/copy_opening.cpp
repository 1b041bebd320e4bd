#include "shell/copy_opening.h"

#include "core/db/database.h"
#include "core/files/sidecars.h"
#include "shell/report_family.h"

namespace brevane {

std::unique_ptr<db::Database> OpenCopyAlone(const QString& path) {
    if (const QString met = SidecarsMetText(SidecarsOf(path)); !met.isEmpty()) throw db::DbError(met);
    std::unique_ptr<db::Database> opened = db::Database::openReport(path);
    // Once the connection has read the file: a "-wal" it read through, or anything that came to
    // stand beside the file meanwhile, is no part of the copy that was made.
    if (opened->readsThroughWal() || !SidecarsOf(path).empty()) {
        opened.reset();
        // Looked at again once the connection is gone, which takes with it what it made there.
        QString text = SidecarsMetText(SidecarsOf(path));
        if (text.isEmpty())
            text = QStringLiteral("A file of the database engine's came to stand beside it as it was opened, and the "
                                  "engine read it as part of the file, so the file was not opened.");
        throw db::DbError(text);
    }
    return opened;
}

}  // namespace brevane
