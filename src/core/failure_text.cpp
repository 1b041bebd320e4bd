#include "core/failure_text.h"

#include "core/db/database.h"
#include "core/ports.h"
#include "core/working_state.h"

#include <QFileDevice>
#include <QRegularExpression>

#include <cerrno>

#include <sqlite3.h>

namespace brevane {

QString PlainFailureText(const std::exception& e) {
    const auto* dbe = dynamic_cast<const db::DbError*>(&e);
    if (!dbe) return QString::fromUtf8(e.what());
    // A file that was deleted, moved or replaced under the program is no read-only file: the
    // database's own sentence says so.
    if (dbe->code() == SQLITE_READONLY_DBMOVED) return dbe->message();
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

bool IsOutsideWriteFailure(const std::exception& e) {
    if (dynamic_cast<const db::ForeignSchema*>(&e)) return true;
    const auto* dbe = dynamic_cast<const db::DbError*>(&e);
    if (!dbe) return false;
    switch (dbe->code() & 0xff) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return true;
    default:
        return false;
    }
}

bool IsDiskFull(const std::exception& e) {
    const auto* dbe = dynamic_cast<const db::DbError*>(&e);
    return dbe && (dbe->code() & 0xff) == SQLITE_FULL;
}

QString FileWriteFailureText(const QFileDevice& file, int errorNumber) {
    if (file.error() == QFileDevice::ResourceError) return WriteFailureText(ENOSPC);
    if (errorNumber != 0) return WriteFailureText(errorNumber);
    return file.errorString();
}

QString HeldFileTitle() { return QStringLiteral("Error: CRF In Use"); }

bool IsHeldFile(const std::exception& e) {
    const auto* dbe = dynamic_cast<const db::DbError*>(&e);
    return dbe && dbe->heldByAnotherProgram();
}

void TellHeldFile(const QString& text) {
    services().ui->messageBox(text, mb::Critical | mb::OkOnly, HeldFileTitle());
    db::Database::allowHeldFileWaitAgain();
}

bool TellIfHeldFile(const std::exception& e) {
    if (!IsHeldFile(e)) return false;
    TellHeldFile(PlainFailureText(e));
    return true;
}

void TellFailure(const std::exception& e, const std::function<void(const QString& why)>& other) {
    if (TellIfHeldFile(e)) return;
    other(PlainFailureText(e));
}

void TellFailure(const std::exception& e, const QString& title, const QString& lead) {
    TellFailure(e, [&](const QString& why) { services().ui->messageBox(lead + why, mb::Critical | mb::OkOnly, title); });
}

void ChangeFailure::tell(const std::function<void(const QString& why)>& other) const {
    if (!*this) return;
    if (held)
        TellHeldFile(why);
    else
        other(why);
}

ChangeFailure TryChange(const std::function<void()>& change) {
    try {
        change();
        return {};
    } catch (const std::exception& e) {
        return {true, PlainFailureText(e), IsHeldFile(e)};
    } catch (...) {
        return {true, QStringLiteral("An unexpected failure occurred."), false};
    }
}

QString ReportLeftText(const QString& asItWas) {
    if (!ReportOnlyInProgram()) return QStringLiteral("the report file is ") + asItWas;
    return QStringLiteral("the report is %1, but no longer on disk: its file was deleted, or its folder removed, while "
                          "it was open, and it exists only in Brevane 2088 until Save As writes it somewhere")
        .arg(asItWas);
}

QString CommandFailureText(const QString& failure) {
    return QStringLiteral("The command could not be completed: %1").arg(failure);
}

QString FailureText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return PlainFailureText(e);
    } catch (...) {
        return QStringLiteral("An unexpected failure occurred.");
    }
}

void ReportFailure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        if (TellIfHeldFile(e)) return;
    } catch (...) {
    }
    services().ui->messageBox(CommandFailureText(FailureText(failure)), mb::Critical | mb::OkOnly,
                              QStringLiteral("Brevane 2088"));
}

bool RunReportingFailure(const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (...) {
        ReportFailure(std::current_exception());
        return false;
    }
}

}  // namespace brevane
