#include "core/files/file_create.h"

#include "core/files/file_lock.h"
#include "core/files/write_failure.h"

#include <QFileInfo>

#include <cerrno>

namespace brevane {

std::unique_ptr<FileLock> CreateFileHolding(const QString& path, const QByteArray& bytes, bool* taken, QString* why,
                                            bool synced) {
    *taken = false;
    // A file that is to be on the disk with its name before anything rests on it is not, where its
    // folder cannot keep the name: it goes.
    const auto namedOnDisk = [&](std::unique_ptr<FileLock> made) -> std::unique_ptr<FileLock> {
        if (!synced || SyncFolderOf(path)) return made;
        const int error = errno;
        if (why) *why = WriteFailureText(error);
        made->removeIfOurs();
        errno = error;
        return nullptr;
    };
    if (std::unique_ptr<FileLock> unnamed = FileLock::createUnnamed(QFileInfo(path).absolutePath())) {
        if (!unnamed->append(bytes, why, synced)) return nullptr;
        if (unnamed->linkAs(path, taken, why, false)) return namedOnDisk(std::move(unnamed));
        // Only without a way to name it (no /proc, whose path then leads nowhere, or a file system
        // that gives no file a second name) is the file made named, as below; a name taken, or a
        // disk that refused the link, stops it.
        if (*taken || (errno != ENOENT && errno != EPERM && errno != EOPNOTSUPP)) return nullptr;
        if (why) why->clear();
    }
    std::unique_ptr<FileLock> named = FileLock::createNew(path, taken, why);
    if (!named) return nullptr;
    if (!named->append(bytes, why, synced)) {
        const int error = errno;
        // A journal cut short names nothing whole, and goes with the next look.
        named->removeIfOurs();
        errno = error;
        return nullptr;
    }
    return namedOnDisk(std::move(named));
}

}  // namespace brevane
