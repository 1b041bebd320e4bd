#include "shell/report_judgement.h"

#include "core/db/engine_handle.h"
#include "core/db/file_format.h"
#include "core/db/rollback_journal.h"
#include "core/files/file_create.h"
#include "core/files/file_kinds.h"
#include "core/files/file_lock.h"
#include "core/files/sidecars.h"
#include "shell/closed_report_marks.h"
#include "shell/copy_naming.h"
#include "shell/report_tables.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

namespace brevane {

namespace {

QString consequence(JudgedFor use, const QString& path, const QString& beside) {
    const QString left = beside.isEmpty() ? QStringLiteral("it is left as it is")
                                          : QStringLiteral("it and %1 are left as they are").arg(beside);
    switch (use) {
    case JudgedFor::Open: return QStringLiteral("It is not opened; %1.").arg(left);
    case JudgedFor::Import: return QStringLiteral("Nothing is imported from it; %1.").arg(left);
    case JudgedFor::Replace: return QStringLiteral("%1 is not replaced; %2.").arg(path, left);
    }
    return {};
}

// What the preparer can do about a report that is damaged, or that a change stands beside which
// leaves it damaged. A file that was to be replaced needs nothing: the command says to choose
// another name.
QString useABackup(JudgedFor use) {
    return use == JudgedFor::Replace ? QString()
                                     : QStringLiteral("  Open a backup of the report, or a copy of it kept elsewhere.");
}

}  // namespace

QString VerdictText(FileVerdict verdict, JudgedFor use, const QString& path, const QString& beside,
                    const QString& detail) {
    const QString then = QStringLiteral("  ") + consequence(use, path, beside);
    const QString tryAgain =
        QStringLiteral("  Move %1 out of the folder (it may belong to a file kept elsewhere)%2.")
            .arg(beside, use == JudgedFor::Replace ? QString() : QStringLiteral(", then try again"));
    switch (verdict) {
    case FileVerdict::AsClosed:
    case FileVerdict::Sound: return {};
    case FileVerdict::OwnJournal:
        if (use == JudgedFor::Import)
            return QStringLiteral("The cost report file %1 holds a change that was never finished (its journal %2, left "
                                  "when a program writing it ended).%3  Open %1 in Brevane 2088 once, which puts it "
                                  "back as it was last saved, then import from it.")
                .arg(path, beside, then);
        if (use == JudgedFor::Replace) return {};
        return QStringLiteral("A change of the cost report file %1 begun %2 was not finished: the program writing it "
                              "was stopped (ended, or the computer went down) before it could.  Its journal %3 put "
                              "the report back as it was last saved, and is gone; what that change wrote is not in "
                              "the report.")
            .arg(path, detail, beside);
    case FileVerdict::UnplayedJournal:
        if (use == JudgedFor::Import)
            return QStringLiteral("%1 stands beside the cost report file %2: the journal of a change that was stopped "
                                  "before it wrote anything into the file, which the database engine removes as it "
                                  "reads the file.%3  Open %2 in Brevane 2088 once, then import from it.")
                .arg(beside, path, then);
        if (use == JudgedFor::Replace) return {};
        return QStringLiteral("A change of the cost report file %1 begun %2 was not finished: the program writing it "
                              "was stopped (ended, or the computer went down) before it wrote anything into the "
                              "report, which is as it was last saved.  Its journal %3 puts nothing back, and the "
                              "database engine removes it as it next reads or writes the report.")
            .arg(path, detail, beside);
    case FileVerdict::InWalMode:
        if (use == JudgedFor::Import)
            return QStringLiteral("The cost report file %1 is in SQLite's WAL journal mode, which another program set "
                                  "(Brevane 2088 keeps a report in one file, with a rollback journal).%2  Open %1 in "
                                  "Brevane 2088 once, which writes what it holds into one file, then import from it.")
                .arg(path, then);
        return beside.isEmpty()
                   ? QStringLiteral("The report file %1 was in SQLite's WAL journal mode, which another program set.  "
                                    "Brevane 2088 checked it and put it back into one file with a rollback journal, as "
                                    "it keeps every report.")
                         .arg(path)
                   : QStringLiteral("The report file %1 had changes in %2 beside it, which a program that kept it in "
                                    "SQLite's WAL journal mode left there when it ended before writing them into the "
                                    "file.  Brevane 2088 checked the report with them, wrote them into the report file "
                                    "and put the file back into one file with a rollback journal, so that the file "
                                    "alone holds the whole report; %2 is gone.")
                         .arg(path, beside);
    case FileVerdict::NotAReport:
    case FileVerdict::ForeignObjects:
    case FileVerdict::MissingTables:
    case FileVerdict::BrokenFieldRules:
    case FileVerdict::BrokenContent: return detail;
    case FileVerdict::Held: return db::Database::heldFileText(path);
    case FileVerdict::NotAFileBeside:
        return QStringLiteral("%1 stands beside %2 and is %3, not a file; ").arg(beside, path, detail) +
               (use == JudgedFor::Replace ? QStringLiteral("%1 is not replaced.").arg(path)
                : use == JudgedFor::Import
                    ? QStringLiteral("the database engine would take it for part of %1, so nothing is imported from "
                                     "%1; it is left as it is.")
                          .arg(path)
                    : QStringLiteral("the database engine would take it for part of %1, so %1 is not opened; it is "
                                     "left as it is.")
                          .arg(path)) +
               (use == JudgedFor::Replace ? QString()
                                          : QStringLiteral("  Move %1 out of the folder, then try again.").arg(beside));
    case FileVerdict::ForeignJournal:
        return QStringLiteral("%1 stands beside the cost report file %2, but nothing shows it to be the journal of a "
                              "change of %2: %3.  The database engine would play it back into %2 and write over the "
                              "report pages of another file, or of %2 as it stood at another time.%4  A report "
                              "restored from a backup, or copied from elsewhere, needs no journal of a later change: "
                              "move %1 out of the folder (it may belong to a file kept elsewhere)%5.")
            .arg(beside, path, detail, then,
                 use == JudgedFor::Replace ? QString() : QStringLiteral(", then try again"));
    case FileVerdict::JournalDamages:
        return QStringLiteral("The cost report file %1 holds a change that was never finished (its journal %2, left "
                              "when a program writing it ended), and the file that journal puts back is not whole "
                              "(%3).%4%5")
            .arg(path, beside, detail, then, useABackup(use));
    case FileVerdict::ForeignWal:
        return QStringLiteral("%1 stands beside the cost report file %2, but it is none of its own: %3.  Nothing of it "
                              "is read into %2.%4%5")
            .arg(beside, path,
                 detail.isEmpty() ? QStringLiteral("%1 is kept in one file with a rollback journal, so what %2 holds "
                                                   "belongs to another file, or is in %1 already")
                                        .arg(path, beside)
                                  : detail,
                 then, tryAgain);
    case FileVerdict::WalKeptOpen:
        return QStringLiteral("Another program keeps the report file %1 open in SQLite's WAL journal mode, with %2 "
                              "beside it, so what %2 holds cannot be written into the report file.%3  Try again once "
                              "that program has let the file go.")
            .arg(path, beside, then);
    case FileVerdict::WalDamages:
        return QStringLiteral("The cost report file %1, read with the changes in %2 beside it, is not whole (%3).%4%5")
            .arg(path, beside, detail, then, useABackup(use));
    case FileVerdict::Damaged:
        return QStringLiteral("The cost report file %1 is damaged (%2).%3%4").arg(path, detail, then, useABackup(use));
    case FileVerdict::NeedsWriteAccess:
        if (beside.endsWith(QLatin1String("-journal")))
            return QStringLiteral("The cost report file %1 holds a change that was never finished (its journal %2, "
                                  "left when a program writing it ended).  Putting the file back as it was last saved "
                                  "needs the right to write in its folder, which is read-only.  Make the folder "
                                  "writable, or copy the file and its journal together to a folder where you may "
                                  "write, and open it again.")
                .arg(path, beside);
        if (!beside.isEmpty())
            return QStringLiteral("The cost report file %1 has %2 beside it, which a program left there when it ended "
                                  "before writing its changes into the file (SQLite's WAL journal mode).  Reading the "
                                  "file with it, and writing those changes into the file, needs the right to write in "
                                  "its folder, which is read-only.  Make the folder writable, or copy the file and %2 "
                                  "together to a folder where you may write, and open it again.")
                .arg(path, beside);
        return QStringLiteral("The cost report file %1 is in SQLite's WAL journal mode, which another program set.  "
                              "Putting it back into one file with a rollback journal needs the right to write in its "
                              "folder, which is read-only.  Make the folder writable, or copy the file to a folder "
                              "where you may write, and open it again.")
            .arg(path);
    case FileVerdict::ChangedMeanwhile:
        return QStringLiteral("The cost report file %1 was changed by another program while Brevane 2088 was "
                              "checking it, so what was checked is not what it holds now.%2  Try again once that "
                              "program has let the file go.")
            .arg(path, then);
    }
    return {};
}

namespace {

// The marks by which a file is known again unchanged: which file it is, its size and the times of
// its last write and change (which no program can set back).
struct StatMark {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec written{}, changed{};
    bool operator==(const StatMark& o) const {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               written.tv_sec == o.written.tv_sec && written.tv_nsec == o.written.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

StatMark markOf(const QString& path) {
    StatMark m;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return m;
    m.exists = true;
    m.device = st.st_dev;
    m.inode = st.st_ino;
    m.size = st.st_size;
    m.written = st.st_mtim;
    m.changed = st.st_ctim;
    return m;
}

const Sidecar* firstOf(const std::vector<Sidecar>& sidecars, Sidecar::Kind kind) {
    for (const Sidecar& s : sidecars)
        if (s.kind == kind) return &s;
    return nullptr;
}

// The first bytes of the file, read through the engine; empty when it cannot be read.
QByteArray headOf(const QString& path) {
    QByteArray head;
    db::Database::readFileThroughEngine(path, 100, [&](const QByteArray& piece) {
        head += piece;
        return true;
    });
    return head.size() == 100 ? head : QByteArray();
}

// When the journal at the path was begun, as a sentence says it ("on 2026-03-04 at 14:05"): the
// time it was made where the file system keeps it, else the time it was last written.
QString beganAt(const QString& journal) {
    const QFileInfo f(journal);
    const QDateTime t = f.birthTime().isValid() ? f.birthTime() : f.lastModified();
    return QStringLiteral("on %1 at %2").arg(t.toString(QStringLiteral("yyyy-MM-dd")), t.toString(QStringLiteral("HH:mm")));
}

bool marksWal(const QByteArray& head) { return head.size() >= 20 && (head.at(18) == 2 || head.at(19) == 2); }

std::optional<QByteArray> bytesOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll();
}

}  // namespace

// What stands beside a file that it needs put into it: its journal, or its "-wal" (none when the
// file is only marked for SQLite's WAL journal mode), and the marks of both as they stood when
// they were copied.
struct FamilyMarks {
    QString beside;
    bool journal = false;
    StatMark file, besideMark;
    // When the change a journal beside the file belongs to was begun, for a sentence.
    QString began;
};

namespace {

using Family = FamilyMarks;

void removeCopy(FileLock& copy) {
    const QString path = copy.path();
    copy.removeIfOurs();
    for (const char* suffix : {"-journal", "-wal", "-shm"}) RemoveRegularFile(path + QLatin1String(suffix));
}

// Writes into copy, a new file of the program's own, the file and what stands beside it that the
// engine reads with it (a journal, a "-wal"), under the copy's names for them; then puts the copy
// into one file as the engine does (the journal played back, the "-wal" written into the copy,
// the copy put back into the rollback journal). The file and what stands beside it are only
// read. False, with why, when that cannot be done; the copy is then removed.
bool copyPutTogether(const QString& path, Family& family, FileLock& copy, QString* why) {
    family.file = markOf(path);
    family.besideMark = family.beside.isEmpty() ? StatMark{} : markOf(family.beside);
    auto fail = [&](const QString& cause) {
        *why = cause;
        removeCopy(copy);
        return false;
    };
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) copy.setMode(st.st_mode & 07777);
    QString failed;
    if (!db::Database::readFileThroughEngine(
            path, -1, [&](const QByteArray& piece) { return copy.append(piece, &failed, false); }))
        return fail(failed.isEmpty() ? QStringLiteral("%1 could not be read").arg(path) : failed);
    if (!family.beside.isEmpty()) {
        const std::optional<QByteArray> bytes = bytesOf(family.beside);
        if (!bytes) return fail(QStringLiteral("%1 could not be read").arg(family.beside));
        bool taken = false;
        const QString suffix = family.journal ? QStringLiteral("-journal") : QStringLiteral("-wal");
        if (!CreateFileHolding(copy.path() + suffix, *bytes, &taken, &failed, false)) return fail(failed);
    }
    try {
        db::Database::putFamilyIntoFile(copy.path());
    } catch (const db::DbError& e) {
        return fail(e.message());
    }
    if (!SidecarsOf(copy.path()).empty())
        return fail(QStringLiteral("the database engine left part of it beside the copy"));
    return true;
}

// The checks of a report file with nothing beside it that the engine reads with it, on a
// connection through which nothing is written (kept in the judgement when they pass): the
// engine's check of the whole file in one pass, the tables every command reads, and the rules of
// its fields. named is the path the sentences name (the report's, when a copy of it is checked).
// damaged is the verdict of a file the engine's check finds damaged.
void checkFile(FileJudgement& j, const QString& path, const QString& named, JudgedFor use, FileVerdict damaged) {
    auto verdict = [&](FileVerdict v, const QString& detail) {
        j.verdict = v;
        QString text = VerdictText(v, use, named, j.beside, detail);
        if (path != named) text.replace(path, named);
        j.sentence = text;
        j.reader.reset();
    };
    try {
        // The connection that is to work on the file once it passes (nothing is written through
        // it before): the engine's check of its structure and indexes, then one pass of the field
        // rules, which reads each value against its rule once.
        j.reader = db::Database::openReport(path, db::Database::Mode::ReadWrite);
        const db::Database::WholeCheck found = j.reader->checkWhole();
        if (!found.damage.isEmpty())
            return verdict(damaged, db::describeIntegrityProblems(found.damage + found.brokenRules));
        if (const QString missing = MissingReportTables(*j.reader); !missing.isEmpty())
            return verdict(FileVerdict::MissingTables, missing);
        if (const QString broken = BrokenFieldRules(*j.reader, &found); !broken.isEmpty())
            return verdict(FileVerdict::BrokenFieldRules, broken);
        if (const QString broken = BrokenReportContent(*j.reader); !broken.isEmpty())
            return verdict(FileVerdict::BrokenContent, broken);
    } catch (const db::ForeignSchema& e) {
        return verdict(FileVerdict::ForeignObjects, e.message());
    } catch (const db::NotAReportFile& e) {
        // A file the engine finds malformed as it first reads it is damaged, not another kind of file.
        if (const int code = e.code() & 0xff; code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
            return verdict(damaged, QString::fromUtf8(sqlite3_errstr(code)));
        return verdict(FileVerdict::NotAReport, e.message());
    } catch (const db::DbError& e) {
        if (e.heldByAnotherProgram()) return verdict(FileVerdict::Held, {});
        // What the engine cannot read it is no whole file.
        return verdict(damaged, e.message());
    }
}

// The verdict on what stands beside the file, before anything reads the file: the judgement's
// verdict and sentence when it is refused; OwnJournal or InWalMode with the family to put
// together; Sound when nothing stands there that the engine reads with the file.
FileVerdict judgeBeside(const QString& path, JudgedFor use, FileJudgement& j, Family& family) {
    auto verdict = [&](FileVerdict v, const QString& beside, const QString& detail = {}) {
        j.verdict = v;
        j.beside = beside;
        j.sentence = VerdictText(v, use, path, beside, detail);
        return v;
    };
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const QString name = path + QLatin1String(suffix);
        if (const QString kind = NonFileKindAt(name); !kind.isEmpty())
            return verdict(FileVerdict::NotAFileBeside, name, kind);
    }
    const std::vector<Sidecar> sidecars = SidecarsOf(path);
    const Sidecar* journal = firstOf(sidecars, Sidecar::HotJournal);
    const Sidecar* stale = firstOf(sidecars, Sidecar::StaleJournal);
    const Sidecar* wal = firstOf(sidecars, Sidecar::Wal);
    const QByteArray head = headOf(path);
    if (!head.startsWith(QByteArrayLiteral("SQLite format 3"))) {
        // Nothing the engine plays back or reads through can be a file's own that is no database.
        const QString none = QStringLiteral("%1 is no database").arg(path);
        if (journal) return verdict(FileVerdict::ForeignJournal, journal->path, none);
        if (wal) return verdict(FileVerdict::ForeignWal, wal->path, none);
        if (use == JudgedFor::Replace) return verdict(FileVerdict::Sound, {});
        return verdict(FileVerdict::NotAReport, {},
                       QStringLiteral("The file %1 cannot be read as a cost report file.").arg(path));
    }
    const bool walMarked = marksWal(head);
    // The engine reads a "-wal" with any file it stands beside; a file kept in the rollback
    // journal has none of its own (a program that puts a file in WAL journal mode marks it so
    // at once).
    if (wal && !walMarked) return verdict(FileVerdict::ForeignWal, wal->path);
    if (journal) {
        if (wal)
            return verdict(FileVerdict::ForeignJournal, journal->path,
                           QStringLiteral("%1 stands beside it as well, and a file whose changes stand in a "
                                          "\"-wal\" keeps no such journal")
                               .arg(wal->path));
        const std::optional<QByteArray> bytes = bytesOf(journal->path);
        if (!bytes)
            return verdict(FileVerdict::ForeignJournal, journal->path, QStringLiteral("it cannot be read"));
        const std::optional<db::DatabaseHeader> header = db::DatabaseHeader::of(head);
        const db::RollbackJournal read = db::RollbackJournal::read(*bytes, header ? header->reservedBytes : 0);
        family.began = beganAt(journal->path);
        if (read.kind != db::RollbackJournal::Kind::Playable)
            return verdict(FileVerdict::UnplayedJournal, journal->path, family.began);
        const db::ReadOnlyHandle file(path);
        const db::JournalOwnership own =
            db::JournalBelongsTo(read, [&](qint64 at, qint64 size) { return file.read(at, size); });
        if (!own.own) return verdict(FileVerdict::ForeignJournal, journal->path, own.why);
        family.beside = journal->path;
        family.journal = true;
        return verdict(FileVerdict::OwnJournal, journal->path, family.began);
    }
    // A journal the engine takes no notice of is read around by the import, which only reads.
    if (stale && use == JudgedFor::Open) {
        family.began = beganAt(stale->path);
        return verdict(FileVerdict::UnplayedJournal, stale->path, family.began);
    }
    if (wal || walMarked) {
        family.beside = wal ? wal->path : QString();
        return verdict(FileVerdict::InWalMode, family.beside);
    }
    return verdict(FileVerdict::Sound, {});
}

// Puts the family into the file itself, by the database engine, once a copy has shown what it
// leaves, and only while the file and what stands beside it are as they were copied: the engine
// plays the journal back, or writes the "-wal" into the file and puts the file back into the
// rollback journal. Sound when it is done, with nothing of the engine's left beside the file but
// what it no longer reads.
FileVerdict putIntoFile(const QString& path, JudgedFor use, const Family& family, QString* sentence) {
    auto verdict = [&](FileVerdict v, const QString& beside = {}) {
        *sentence = VerdictText(v, use, path, beside.isEmpty() ? family.beside : beside);
        return v;
    };
    if (!(markOf(path) == family.file) ||
        (!family.beside.isEmpty() && !(markOf(family.beside) == family.besideMark)))
        return verdict(FileVerdict::ChangedMeanwhile);
    const QString shm = path + QStringLiteral("-shm");
    const bool shmStood = QFileInfo::exists(shm);
    try {
        db::Database::putFamilyIntoFile(path);
    } catch (const db::WalKeptByAnotherProgram&) {
        return verdict(FileVerdict::WalKeptOpen, path + QStringLiteral("-wal"));
    } catch (const db::DbError& e) {
        // The index a reading connection made beside the file goes again.
        if (!shmStood) RemoveRegularFile(shm);
        if (e.heldByAnotherProgram()) return verdict(FileVerdict::Held);
        *sentence = VerdictText(family.journal ? FileVerdict::JournalDamages : FileVerdict::WalDamages, use, path,
                                family.beside, e.message());
        return family.journal ? FileVerdict::JournalDamages : FileVerdict::WalDamages;
    }
    // A journal or "-wal" there now is another program's change under way.
    for (const Sidecar& s : SidecarsOf(path))
        if (s.kind == Sidecar::HotJournal || s.kind == Sidecar::Wal)
            return verdict(FileVerdict::ChangedMeanwhile, s.path);
    return FileVerdict::Sound;
}

}  // namespace

FileJudgement JudgeReportFile(const QString& path, JudgedFor use, bool readOnlyFolder) {
    FileJudgement j;
    Family family;
    const FileVerdict beside = judgeBeside(path, use, j, family);
    if (j.refused()) return j;
    // Nothing of such a journal reaches the file, which is checked as if it stood alone; the
    // import, which only reads, would have the engine remove it.
    if (beside == FileVerdict::UnplayedJournal) {
        if (use == JudgedFor::Open) checkFile(j, path, path, use, FileVerdict::Damaged);
        return j;
    }
    if (beside == FileVerdict::Sound) {
        // A file Close compacted from checked values and that nothing has changed since is read on
        // one connection, which becomes the working one, without its values checked again.
        // Whether it is that file is looked at once the connection has read it, so that the look
        // sees what the connection reads: a change another program made meanwhile, or anything
        // that came to stand beside it, makes it a file to check. A file that shows no such marks
        // before it is read will not show them after.
        if (use == JudgedFor::Open && IsReportAsClosed(path)) {
            try {
                j.reader = db::Database::openOwnReport(path, readOnlyFolder ? db::Database::Mode::ReadOnly
                                                                            : db::Database::Mode::ReadWrite);
                if (SidecarsOf(path).empty() && !j.reader->readsThroughWal() && !j.reader->changedByOthers() &&
                    IsReportAsClosed(path)) {
                    j.verdict = FileVerdict::AsClosed;
                    return j;
                }
            } catch (const db::DbError& e) {
                if (e.heldByAnotherProgram()) {
                    j.verdict = FileVerdict::Held;
                    j.sentence = VerdictText(j.verdict, use, path);
                    return j;
                }
            }
            j.reader.reset();
        }
        checkFile(j, path, path, use, FileVerdict::Damaged);
        return j;
    }
    // Its own journal or "-wal": the import reads a report only once Open has put it into one file.
    if (use == JudgedFor::Import) {
        j.sentence = VerdictText(beside, use, path, j.beside);
        return j;
    }
    if (readOnlyFolder) {
        j.verdict = FileVerdict::NeedsWriteAccess;
        j.sentence = VerdictText(j.verdict, use, path, j.beside);
        return j;
    }
    const FileVerdict damaged = family.journal ? FileVerdict::JournalDamages : FileVerdict::WalDamages;
    QString why;
    // The copy is made beside the file, as every file of the program's own that is to take a
    // report's name.
    j.copy = BesideFile::create(path, QStringLiteral("open"), &why);
    if (!j.copy || !copyPutTogether(path, family, *j.copy, &why)) {
        j.copy.reset();
        j.verdict = damaged;
        j.sentence = VerdictText(damaged, use, path, j.beside, why);
        return j;
    }
    checkFile(j, j.copy->path(), path, use, damaged);
    if (j.refused()) {
        removeCopy(*j.copy);
        j.copy.reset();
        return j;
    }
    j.family = std::make_shared<const FamilyMarks>(family);
    j.verdict = beside;
    j.sentence = VerdictText(beside, use, path, j.beside, family.began);
    return j;
}

FileVerdict PutFamilyIntoFile(const QString& path, FileJudgement& judged) {
    if (!judged.family) return FileVerdict::Sound;
    const FileVerdict v = putIntoFile(path, JudgedFor::Open, *judged.family, &judged.sentence);
    if (v != FileVerdict::Sound) judged.verdict = v;
    return v;
}

FileJudgement JudgeFamilyToReplace(const QString& path) {
    FileJudgement j;
    Family family;
    const FileVerdict beside = judgeBeside(path, JudgedFor::Replace, j, family);
    if (j.refused()) return j;
    // A journal the engine plays nothing of goes with the file.
    if (beside == FileVerdict::Sound || beside == FileVerdict::UnplayedJournal) {
        j.verdict = FileVerdict::Sound;
        j.sentence.clear();
        return j;
    }
    // A file only marked for WAL journal mode, with no "-wal" of changes, leaves nothing beside it
    // that a new file could meet.
    if (beside == FileVerdict::InWalMode && family.beside.isEmpty()) {
        j.verdict = FileVerdict::Sound;
        j.sentence.clear();
        return j;
    }
    const FileVerdict damaged = family.journal ? FileVerdict::JournalDamages : FileVerdict::WalDamages;
    QString why;
    // A copy made only to be checked, and removed at once: in a folder of its own among the
    // system's temporary files, where nothing takes it for a report the preparer may need, even
    // when a kill leaves it.
    const QTemporaryDir scratch(QDir(QDir::tempPath()).filePath(QStringLiteral("brevane-check-XXXXXX")));
    bool taken = false;
    const std::unique_ptr<FileLock> copy =
        scratch.isValid() ? FileLock::createNew(QDir(scratch.path()).filePath(QStringLiteral("check.CRF")), &taken, &why)
                          : nullptr;
    if (!copy && why.isEmpty()) why = QStringLiteral("no copy of it could be made to check");
    if (copy && copyPutTogether(path, family, *copy, &why)) {
        // Whether it is whole is all that counts of a file that is to be replaced.
        try {
            const db::Database::WholeCheck found =
                db::Database::openOwnReport(copy->path(), db::Database::Mode::ReadOnly)->checkWhole();
            if (!found.damage.isEmpty()) why = db::describeIntegrityProblems(found.damage);
        } catch (const db::DbError& e) {
            why = e.message();
        }
        if (!why.isEmpty()) why.replace(copy->path(), path);
        removeCopy(*copy);
    }
    if (!why.isEmpty()) {
        j.verdict = damaged;
        j.sentence = VerdictText(damaged, JudgedFor::Replace, path, j.beside, why);
        return j;
    }
    j.verdict = putIntoFile(path, JudgedFor::Replace, family, &j.sentence);
    if (j.verdict == FileVerdict::Sound) j.sentence.clear();
    return j;
}

std::unique_ptr<BesideFile> GiveReportItsMark(const QString& path, QString* why) {
    const StatMark was = markOf(path);
    std::unique_ptr<BesideFile> copy = BesideFile::create(path, QStringLiteral("mark"), why);
    auto fail = [&](const QString& cause) {
        *why = cause;
        if (copy) copy->removeIfOurs();
        return nullptr;
    };
    if (!copy) return nullptr;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) copy->setMode(st.st_mode & 07777);
    QString failed;
    if (!db::Database::readFileThroughEngine(
            path, -1, [&](const QByteArray& piece) { return copy->append(piece, &failed, false); }))
        return fail(failed.isEmpty() ? QStringLiteral("%1 could not be read").arg(path) : failed);
    try {
        db::Database::openOwnReport(copy->path(), db::Database::Mode::ReadWrite)->giveFreshMark();
    } catch (const db::DbError& e) {
        return fail(e.message());
    }
    NameForCopy where;
    where.name = path;
    where.replaces = true;
    where.whileHeld = [&] {
        return markOf(path) == was ? QString() : VerdictText(FileVerdict::ChangedMeanwhile, JudgedFor::Open, path);
    };
    const CopyNamed named = GiveCopyItsName(*copy, where);
    if (!named.named()) return fail(named.refusal.isEmpty() ? named.failure : named.refusal);
    return copy;
}

bool SameBytes(const QString& path, const BesideFile& copy) {
    qint64 at = 0;
    bool same = true;
    const bool read = db::Database::readFileThroughEngine(path, -1, [&](const QByteArray& piece) {
        QByteArray mine(piece.size(), '\0');
        same = ::pread(copy.descriptor(), mine.data(), static_cast<size_t>(mine.size()), at) == mine.size() &&
               mine == piece;
        at += piece.size();
        return same;
    });
    struct stat st {};
    return read && same && ::fstat(copy.descriptor(), &st) == 0 && st.st_size == at;
}

}  // namespace brevane
