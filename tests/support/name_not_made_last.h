#pragma once

// A folder that cannot make a new name last: while a NameNotMadeLast lives, the file layer's sync
// of a folder right after a file was renamed there under the name given fails, once, with EIO, as
// a disk that refuses the folder's write-back fails it (no later sync of the folder tells it again).

#include "core/files/file_lock.h"

#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <cstring>

namespace brevane::test {

class NameNotMadeLast {
public:
    explicit NameNotMadeLast(const QString& path) {
        FileStepHooks::fails = [path, folder = QFileInfo(path).absolutePath(), renamed = false](
                                   const char* step, const QString& at) mutable {
            if (std::strcmp(step, "rename") == 0) renamed = at == path;
            if (std::strcmp(step, "sync") != 0 || at != folder || !renamed) return 0;
            renamed = false;
            return EIO;
        };
    }
    ~NameNotMadeLast() { FileStepHooks::fails = nullptr; }
    NameNotMadeLast(const NameNotMadeLast&) = delete;
    NameNotMadeLast& operator=(const NameNotMadeLast&) = delete;
};

}  // namespace brevane::test
