#include "core/files/file_create.h"

#include "core/files/file_lock.h"

#include <QFileInfo>

namespace brevane {

std::unique_ptr<FileLock> CreateFileHolding(const QString& path, const QByteArray& bytes, bool* taken, QString* why,
                                            bool synced) {
    *taken = false;
    if (std::unique_ptr<FileLock> unnamed = FileLock::createUnnamed(QFileInfo(path).absolutePath())) {
        if (!unnamed->append(bytes, why, synced)) return nullptr;
        if (unnamed->linkAs(path, taken, why, synced)) return unnamed;
        if (*taken) return nullptr;
        // Without a way to name it (no /proc), the file is made named, as below.
    }
    std::unique_ptr<FileLock> named = FileLock::createNew(path, taken, why);
    if (!named) return nullptr;
    if (!named->append(bytes, why, synced)) {
        named->removeIfOurs();
        return nullptr;
    }
    if (synced) SyncFolderOf(path);
    return named;
}

}  // namespace brevane
