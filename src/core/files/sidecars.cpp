#include "core/files/sidecars.h"

#include <QFile>

#include <sys/stat.h>

namespace brevane {

namespace {

// The first bytes of a rollback journal the engine plays back; a journal whose header was
// cleared (or that is empty) is not played back.
constexpr unsigned char kJournalMagic[] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};

// The size of the regular file at the path; -1 when none stands there, -2 when something else does
// (a link that leads nowhere included).
qint64 sizeAt(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return S_ISREG(st.st_mode) ? static_cast<qint64>(st.st_size) : -2;
}

bool holdsJournalHeader(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return true;  // what cannot be read is not taken for stale
    return f.read(sizeof kJournalMagic) ==
           QByteArray(reinterpret_cast<const char*>(kJournalMagic), sizeof kJournalMagic);
}

}  // namespace

std::vector<Sidecar> SidecarsOf(const QString& path) {
    std::vector<Sidecar> found;
    const QString journal = path + QStringLiteral("-journal");
    if (const qint64 size = sizeAt(journal); size != -1) {
        const bool stale = size == 0 || (size > 0 && !holdsJournalHeader(journal));
        found.push_back({journal, stale ? Sidecar::StaleJournal : Sidecar::HotJournal});
    }
    const QString wal = path + QStringLiteral("-wal");
    if (const qint64 size = sizeAt(wal); size != -1)
        found.push_back({wal, size == 0 ? Sidecar::StaleWal : Sidecar::Wal});
    const QString shm = path + QStringLiteral("-shm");
    if (sizeAt(shm) != -1) found.push_back({shm, Sidecar::StaleWal});
    return found;
}

}  // namespace brevane
