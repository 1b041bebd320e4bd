#include "core/failure_text.h"

#include "core/db/database.h"

#include <QFileDevice>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#include <sqlite3.h>

namespace brevane {

QString PlainFailureText(const std::exception& e) {
    const auto* dbe = dynamic_cast<const db::DbError*>(&e);
    if (!dbe) return QString::fromUtf8(e.what());
    switch (dbe->code() & 0xff) {
    case SQLITE_READONLY:
        return QStringLiteral("The report file cannot be changed: the file or its folder is read-only.");
    case SQLITE_FULL:
        return QStringLiteral("The disk that holds the report file is full.");
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
        return QStringLiteral("The report file could not be written: the disk or the folder refused the write.");
    default:
        break;
    }
    static const QRegularExpression missing(QStringLiteral("no such table: (?:main\\.)?(\\w+)"));
    if (const auto m = missing.match(dbe->message()); m.hasMatch())
        return QStringLiteral("The report file has no table %1: it is damaged or incomplete.").arg(m.captured(1));
    return dbe->message();
}

QString FileWriteFailureText(const QFileDevice& file, int errorNumber) {
    if (errorNumber == ENOSPC || errorNumber == EDQUOT || errorNumber == EFBIG ||
        file.error() == QFileDevice::ResourceError)
        return QStringLiteral("the disk is full");
    if (errorNumber != 0) return QString::fromLocal8Bit(std::strerror(errorNumber));
    return file.errorString();
}

}  // namespace brevane
