#include "core/files/write_failure.h"

#include <cerrno>
#include <cstring>

namespace brevane {

QString WriteFailureText(int errorNumber) {
    if (errorNumber == ENOSPC || errorNumber == EDQUOT || errorNumber == EFBIG)
        return QStringLiteral("the disk is full");
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

}  // namespace brevane
