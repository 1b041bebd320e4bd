#include "shell/report_leftovers.h"

#include "core/db/database.h"
#include "core/db/engine_handle.h"
#include "core/db/file_format.h"
#include "core/db/file_hold.h"
#include "core/db/rollback_journal.h"
#include "core/db/same_content.h"
#include "core/files/sidecars.h"
#include "core/files/write_failure.h"
#include "core/long_operation.h"
#include "shell/report_judgement.h"
#include "shell/report_notices.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

namespace brevane {

namespace {

// A failure of the engine that says nothing of what the file holds: another program holds it, or
// it cannot be read now.
bool cannotTellNow(const db::DbError& e) {
    const db::EngineCode code = db::ReadEngineCode(e.code());
    return code == db::EngineCode::Held || code == db::EngineCode::Unreadable;
}

// True when a regular file stands at the path itself (a link is none): what a leftover can be a
// copy of.
bool regularFileAt(const QString& path) {
    struct stat st {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// True when the report stands with nothing beside it that the database engine would read with it
// (a journal it would play back, a "-wal" of changes): as it should, once it has been opened.
bool standsAlone(const QString& report) {
    for (const Sidecar& s : SidecarsOf(report))
        if (s.kind == Sidecar::HotJournal || s.kind == Sidecar::Wal) return false;
    return true;
}

// True when the file at the path is one New builds a report in, by its name (".<name>.<tag>.building").
bool newReportsBuild(const QString& path) {
    static const QRegularExpression shape(
        QStringLiteral("\\A\\..+\\.[A-Za-z0-9]{6}\\.%1\\z").arg(QLatin1String(kNewReportKind)));
    return shape.match(QFileInfo(path).fileName()).hasMatch();
}

}  // namespace

const char* const kNewReportKind = "building";

LeftoverVerdict JudgeReportLeftover(const Leftover& leftover, QString* why) {
    // What cannot be told now is told next time: the windows never wait for a judgement.
    const db::Database::HeldFileNotAwaited noWait;
    const QString& path = leftover.path;
    auto unknown = [&](const QString& cause) {
        if (why) *why = cause;
        return LeftoverVerdict::Unknown;
    };
    // A copy Open made holds nothing that its report and what stood beside it did not: it goes
    // once the report stands alone, and waits (unsaid) while the report's journal still stands
    // beside it. Only where the report is gone may it be all there is, and it is judged as any.
    if (IsOpensCopy(path) && regularFileAt(leftover.madeBeside)) {
        if (standsAlone(leftover.madeBeside)) return LeftoverVerdict::ProvenCopy;
        return unknown(QStringLiteral("%1 is not yet opened").arg(leftover.madeBeside));
    }
    // A notice Open owes the preparer of a report is told, and goes, at that report's next Open: it
    // waits (unsaid) while the report it tells of stands under its name, and is nothing once the
    // report is gone, another file stands in its place, or it tells what never came to pass.
    if (IsOpensNotice(path) && regularFileAt(leftover.madeBeside)) {
        switch (StandingOfNotice(path, leftover.madeBeside)) {
        case NoticeStanding::Void: return LeftoverVerdict::NoReport;
        case NoticeStanding::Owed: return unknown(QStringLiteral("%1 is not yet opened").arg(leftover.madeBeside));
        case NoticeStanding::Unknown:
            return unknown(QStringLiteral("%1 could not be read").arg(leftover.madeBeside));
        }
    }
    const db::FileBytes head = db::ReadFileBytes(path, 0, 100);
    if (!head.notAFile.isEmpty()) return LeftoverVerdict::NoReport;
    if (!head.bytes) return unknown(QStringLiteral("it cannot be read: %1").arg(WriteFailureText(head.error)));
    const std::optional<db::DatabaseHeader> header = db::DatabaseHeader::of(*head.bytes);
    if (!header || header->applicationId != static_cast<quint32>(db::Database::kApplicationId))
        return LeftoverVerdict::NoReport;
    if (header->formVersion() > db::Database::kUserVersion)
        return unknown(QStringLiteral("a newer version of Brevane 2088 wrote it"));
    auto failed = [&](const db::DbError& e) {
        return cannotTellNow(e) ? unknown(e.message()) : LeftoverVerdict::NoReport;
    };
    // A change of it that was never finished is put back, by its own journal only: the engine
    // would play any journal under that name into it. The program made the file, so the journal
    // of its making is its own too.
    for (const Sidecar& s : SidecarsOf(path)) {
        if (s.kind != Sidecar::HotJournal) continue;
        // New builds a report in one transaction on a file it made for it, which nothing writes
        // once the build has committed: a journal beside it is that build's, never finished, and
        // what it would put back is the empty file the build began on.
        if (newReportsBuild(path)) return LeftoverVerdict::NoReport;
        const db::FileBytes journal = db::ReadFileBytes(s.path, 0, QFileInfo(s.path).size());
        if (!journal.bytes)
            return unknown(QStringLiteral("%1 cannot be read: %2").arg(s.path, WriteFailureText(journal.error)));
        const db::RollbackJournal read = db::RollbackJournal::read(*journal.bytes, header->reservedBytes);
        if (read.kind == db::RollbackJournal::Kind::Playable) {
            const db::ReadOnlyHandle file(path);
            const db::FileReader reader = [&](qint64 at, qint64 size) { return file.read(at, size); };
            // Not even the journal of its making grows it past what the two hold, or leaves it no
            // whole file.
            QString beyond = read.ofMaking() ? db::StatedSizeBeyondWhatIsHeld(read, reader) : QString();
            if (beyond.isEmpty() && read.ofMaking()) beyond = db::ZeroPagesNoWholeFileHolds(read, reader);
            const db::JournalOwnership owner =
                read.ofMaking() ? db::JournalOwnership{beyond.isEmpty(), beyond} : db::JournalBelongsTo(read, reader);
            if (!owner.own)
                return unknown(QStringLiteral("%1 stands beside it but is not its journal: %2").arg(s.path, owner.why));
        }
        try {
            db::Database::openOwnReport(path, db::Database::Mode::ReadWrite)->dataVersion();
        } catch (const db::DbError& e) {
            return failed(e);
        }
    }
    // Cheap first: a copy of either file is found by its bytes, or else by its rows.
    QString undecided;
    QStringList compared;
    for (const QString& original : {leftover.madeBeside, leftover.source}) {
        if (!regularFileAt(original) || compared.contains(original)) continue;
        compared << original;
        QString cause;
        // The comparison reads both files whole: beside the windows, which paint meanwhile.
        switch (RunBesideTheWindowsWhileHeld([&] { return db::CompareDatabaseFiles(path, original, &cause); })) {
        case db::Sameness::SameBytes:
        case db::Sameness::SameContent: return LeftoverVerdict::ProvenCopy;
        case db::Sameness::Unknown:
            undecided = QStringLiteral("%1 could not be compared with it: %2").arg(original, cause);
            break;
        case db::Sameness::Different: break;
        }
    }
    // Not proven a copy: a report that opens whole may be all there is of what it holds.
    try {
        const auto d = db::Database::openOwnReport(path, db::Database::Mode::ReadOnly);
        if (!d->integrityCheck() || !d->tableExists(QStringLiteral("Master")) ||
            !d->queryOne(QStringLiteral("SELECT 1 FROM Master")).has_value())
            return LeftoverVerdict::NoReport;
    } catch (const db::WalJournalFile&) {
        // Only another program switches a file to that mode; whether it is whole is its to say.
        return unknown(QStringLiteral("another program put it in SQLite's WAL journal mode"));
    } catch (const db::DbError& e) {
        return failed(e);
    }
    if (!undecided.isEmpty()) return unknown(undecided);
    return LeftoverVerdict::Report;
}

LeftoversDealtWith RemoveReportLeftovers(const QString& folder) {
    return RemoveOwnLeftovers(folder, JudgeReportLeftover);
}

}  // namespace brevane
