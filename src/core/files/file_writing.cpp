/*
 * Opens a path in stages (look, open, check of the handle), and empties the file only after them,
 * which is why the open carries no O_TRUNC.
 */
#include "core/files/file_writing.h"

#include "core/files/file_kinds.h"
#include "core/files/write_failure.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brevane {

int OpenFileForWriting(const QString& path, bool append, QString* kind, QString* why) {
    kind->clear();
    why->clear();
    if (*kind = NonFileKindAt(path); !kind->isEmpty()) return -1;
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (append ? O_APPEND : 0),
                          0666);
    if (fd < 0) {
        // Kept before the second look, whose own calls may overwrite errno.
        const int error = errno;
        // A pipe put there since the first look fails the open with ENXIO when it has no reader, a
        // link with ELOOP: both are then told by kind.
        if (*kind = NonFileKindAt(path); kind->isEmpty()) *why = WriteFailureText(error);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0) *kind = NonRegularKindOfMode(st.st_mode);
    if (!kind->isEmpty()) {
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // Clearing one bit of the flags read back leaves O_APPEND set.
    if ((!append && ::ftruncate(fd, 0) != 0) || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        *why = WriteFailureText(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace brevane
