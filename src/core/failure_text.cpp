#include "core/failure_text.h"

#include "core/db/database.h"
#include "core/files/file_lock.h"
#include "core/ports.h"
#include "core/working_state.h"

#include <QFileDevice>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>

#include <sqlite3.h>

namespace brevane {

namespace {

// Where the open report stands when its file is no longer at its path.
struct Whereabouts {
    enum Place { AtPath, Moved, Deleted, Replaced, FolderRemoved, DiskGone } place = AtPath;
    QString movedTo;       // Moved: where the file stands now
    bool standing = false;  // another file stands at the report's path now
    // the report's folder takes a file and lies on the report's own disk, so that Close can write
    // it there
    bool putBack = false;
};

Whereabouts reportWhereabouts() {
    const auto& s = ws();
    Whereabouts w;
    if (!s.CrfDatabase || !s.CrfLock || s.CrfPath.isEmpty() || s.CrfLock->isAt(s.CrfPath)) return w;
    const QFileInfo path(s.CrfPath);
    const QFileInfo folder(path.absolutePath());
    w.standing = path.exists() || path.isSymLink();
    w.putBack = folder.isDir() && folder.isWritable() && s.CrfLock->onFileSystemOf(folder.filePath());
    w.movedTo = s.CrfLock->currentPath();
    if (!w.movedTo.isEmpty()) {
        w.place = Whereabouts::Moved;
    } else if (!s.CrfLock->isNameless()) {
        // The file still has a name, but none that can be reached: its file system was detached.
        w.place = Whereabouts::DiskGone;
    } else if (!folder.isDir()) {
        w.place = Whereabouts::FolderRemoved;
    } else {
        w.place = w.standing ? Whereabouts::Replaced : Whereabouts::Deleted;
    }
    return w;
}

// What became of the report's file, once no name leads to it.
QString goneCause(const Whereabouts& w) {
    switch (w.place) {
    case Whereabouts::Deleted: return QStringLiteral("its file was deleted");
    case Whereabouts::Replaced: return QStringLiteral("its file was replaced by another file");
    case Whereabouts::FolderRemoved: return QStringLiteral("its file was deleted with its folder");
    case Whereabouts::DiskGone: return QStringLiteral("the disk that held its file was taken away");
    case Whereabouts::AtPath:
    case Whereabouts::Moved: break;
    }
    return {};
}

// What a change that could not reach the report's file says of the file: the rest (where the
// report is, what puts it on disk again) is ReportLeftText's.
QString notWrittenText(const QString& path) {
    return QStringLiteral("Nothing more can be written to the report file %1.").arg(path);
}

// The file a failure of the database names: the report's when it names none.
QString fileOf(const db::DbError& e) { return e.file().isEmpty() ? ws().CrfPath : e.file(); }

bool isReportFile(const QString& file) { return !file.isEmpty() && file == ws().CrfPath; }

// A read the disk did not answer, as against a write it refused.
bool isFailedRead(int code) {
    switch (code) {
    case SQLITE_IOERR_READ:
    case SQLITE_IOERR_SHORT_READ:
    case SQLITE_IOERR_FSTAT:
    case SQLITE_IOERR_MMAP:
        return true;
    default:
        return false;
    }
}

// A file that cannot be read, in words that say what the preparer can do about it: a disk that
// did not answer may answer again; a damaged report is one only a copy kept elsewhere replaces.
QString unreadableText(const db::DbError& e) {
    const QString file = fileOf(e);
    const bool report = isReportFile(file);
    const QString what = report ? QStringLiteral("The report file %1").arg(file) : QStringLiteral("The file %1").arg(file);
    if (isFailedRead(e.code())) {
        QString text = what + QStringLiteral(" could not be read: the disk that holds it did not answer.");
        if (report)
            text += QStringLiteral("  Make sure that disk is connected and working, then try again; should the file "
                                   "still not be read, close the report and open it again.");
        return text;
    }
    QString text = what + QStringLiteral(" cannot be read: it is damaged.");
    if (report)
        text += QStringLiteral("  Close it, then open a copy of the report kept elsewhere (a backup); the damaged file "
                               "is left as it is.");
    return text;
}

// What ran out where a write failed for want of room (ENOSPC for the disk or the user's share of
// it, EFBIG for the limit on a file's size), or a file could not be made for it (its journal); 0
// for any other failure.
int noRoomErrno(const db::DbError& e) {
    if ((e.code() & 0xff) == SQLITE_FULL) return ENOSPC;
    if ((e.code() & 0xff) != SQLITE_IOERR && (e.code() & 0xff) != SQLITE_CANTOPEN) return 0;
    switch (e.systemErrno()) {
    case ENOSPC:
    case EDQUOT: return ENOSPC;
    case EFBIG: return EFBIG;
    default: return 0;
    }
}

// A write of the report that failed: its cause, and what the preparer does about it.
QString writeFailureText(const db::DbError& e) {
    const int ranOut = noRoomErrno(e);
    const QString cause = ranOut == ENOSPC ? QStringLiteral("The disk that holds the report file is full.")
                          : QStringLiteral("The report file could not be written: %1.")
                                .arg(ranOut == EFBIG ? WriteFailureText(EFBIG)
                                                     : QStringLiteral("the disk or the folder refused the write"));
    return cause + QStringLiteral("  ") + WriteFailureStep(ranOut ? ranOut : EIO);
}

bool isReportFileGone(const db::DbError& e) {
    return e.code() == SQLITE_READONLY_DBMOVED && (e.file().isEmpty() || e.file() == ws().CrfPath) &&
           reportWhereabouts().place != Whereabouts::AtPath;
}

}  // namespace

QString PlainFailureText(const std::exception& e) {
    const auto* dbe = dynamic_cast<const db::DbError*>(&e);
    if (!dbe) return QString::fromUtf8(e.what());
    // A file that was deleted, moved or replaced under the program is no read-only file: what
    // became of it, and of the report, is said.
    if (dbe->code() == SQLITE_READONLY_DBMOVED) return isReportFileGone(*dbe) ? ReportNotAtPathText() : dbe->message();
    // The cause is named already: a name beside the file that holds no file, or another program
    // that keeps the file in WAL journal mode.
    if (dynamic_cast<const db::SidecarNotAFile*>(dbe) || dynamic_cast<const db::WalKeptByAnotherProgram*>(dbe))
        return dbe->message();
    if (isFailedRead(dbe->code())) return unreadableText(*dbe);
    switch (dbe->code() & 0xff) {
    case SQLITE_READONLY:
        return QStringLiteral("The report file cannot be changed: the file or its folder is read-only.");
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR: return writeFailureText(*dbe);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return unreadableText(*dbe);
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

void TellFailureAfterChange(const std::exception& e, const QString& lead, const QString& title) {
    if (dynamic_cast<const db::WalKeptByAnotherProgram*>(&e)) {
        TellHeldFile(lead + QStringLiteral("\n\n") + PlainFailureText(e));
        return;
    }
    if (IsHeldFile(e)) {
        const auto* dbe = dynamic_cast<const db::DbError*>(&e);
        QString cause = db::Database::heldFileCause(dbe && !dbe->file().isEmpty() ? dbe->file() : ws().CrfPath);
        cause[0] = cause[0].toUpper();
        TellHeldFile(lead + QStringLiteral("\n\n") + cause + QLatin1Char('.'));
        return;
    }
    services().ui->messageBox(lead + QStringLiteral("\n\n") + PlainFailureText(e), mb::Critical | mb::OkOnly, title);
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
        // The message that tells it says where the report is (ReportLeftText): a file gone is
        // named here, not explained twice.
        const auto* dbe = dynamic_cast<const db::DbError*>(&e);
        if (dbe && isReportFileGone(*dbe)) return {true, notWrittenText(ws().CrfPath), false};
        return {true, PlainFailureText(e), IsHeldFile(e)};
    } catch (...) {
        return {true, QStringLiteral("An unexpected failure occurred."), false};
    }
}

QString ReportLeftText(const QString& asItWas) {
    const Whereabouts w = reportWhereabouts();
    const QString path = ws().CrfPath;
    switch (w.place) {
    case Whereabouts::AtPath:
        break;
    case Whereabouts::Moved: {
        // The file is whole where it went; Close writes what is open back where it belongs when
        // the folder takes it.
        QString text =
            QStringLiteral("the report file is %1, at %2, where it was moved while it was open").arg(asItWas, w.movedTo);
        if (w.putBack)
            text += w.standing ? QStringLiteral("; Close writes it beside the file that now stands at %1").arg(path)
                               : QStringLiteral("; Close writes it back to %1").arg(path);
        return text;
    }
    case Whereabouts::Deleted:
    case Whereabouts::Replaced:
    case Whereabouts::FolderRemoved:
    case Whereabouts::DiskGone: {
        const QString what = goneCause(w);
        QString until;
        if (w.place == Whereabouts::FolderRemoved || w.place == Whereabouts::DiskGone)
            until = QStringLiteral(", and it exists only in Brevane 2088 until Save As writes it to another folder");
        else if (!w.putBack)
            until = QStringLiteral(", its folder takes no new file, and it exists only in Brevane 2088 until Save As "
                                   "writes it to another folder");
        else if (w.place == Whereabouts::Replaced)
            until = QStringLiteral(", and it exists only in Brevane 2088 until Close writes it beside that file");
        else
            until = QStringLiteral(", and it exists only in Brevane 2088 until Close writes it back to %1").arg(path);
        return QStringLiteral("the report is %1, but no longer on disk: %2 while it was open%3").arg(asItWas, what, until);
    }
    }
    return QStringLiteral("the report file is ") + asItWas;
}

QString ReportGoneCause() { return goneCause(reportWhereabouts()); }

QString ReportGivenUpLoss() {
    // Every entry is written to the file, and synced, as its row is left: a stick taken away keeps
    // them all up to the moment it went.
    if (reportWhereabouts().place == Whereabouts::DiskGone)
        return QStringLiteral("The disk that held it was taken away: the file on that disk holds the entries written "
                              "to it before then, but what was entered since exists only in Brevane 2088 and will be "
                              "lost.");
    return QStringLiteral("It is on no disk, so everything in it will be lost.");
}

QString ReportNotAtPathText() {
    if (reportWhereabouts().place == Whereabouts::AtPath) return {};
    QString left = ReportLeftText(QStringLiteral("as it was last written"));
    left[0] = left[0].toUpper();
    return notWrittenText(ws().CrfPath) + QStringLiteral("  ") + left + QLatin1Char('.');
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
