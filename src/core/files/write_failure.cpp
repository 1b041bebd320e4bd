/*
 * Turns the errno of a failed write into a cause and an advice sentence, and turns a cause back
 * into its number. The way back tries the forward wording on each candidate, so the two cannot
 * drift apart.
 */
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

QString WriteFailureStep(int errorNumber) {
    if (errorNumber == ENOSPC || errorNumber == EDQUOT) return QStringLiteral("Free room on that disk, then try again.");
    if (errorNumber == EFBIG)
        return QStringLiteral("Raise that limit, or copy the report to a disk that takes larger files, then try again.");
    return QStringLiteral("Make sure that disk is connected and working, then try again.");
}

// Two numbers can share one wording: ENOSPC and EDQUOT both read as a full disk. The lower one is
// returned, which WriteFailureStep answers with the same advice.
int WriteFailureNumber(const QString& cause) {
    // The system's error numbers run below 134 (Linux's last, EHWPOISON, is 133).
    for (int errorNumber = 1; errorNumber < 134; ++errorNumber)
        if (WriteFailureText(errorNumber) == cause) return errorNumber;
    return 0;
}

void FailWritesPastFileSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace brevane
