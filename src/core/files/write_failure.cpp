#include "core/files/write_failure.h"

#include <cerrno>
#include <csignal>
#include <cstring>

namespace brevane {

QString WriteFailureText(int errorNumber) {
    if (errorNumber == ENOSPC || errorNumber == EDQUOT) return QStringLiteral("the disk is full");
    if (errorNumber == EFBIG) return QStringLiteral("the limit on a file's size is reached");
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

void FailWritesPastFileSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace brevane
