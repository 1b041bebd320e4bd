#include "core/files/sidecars.h"

#include <QFile>

#include <optional>

#include <sys/stat.h>

namespace brevane {

namespace {


// The size of the regular file at the path; -1 when none stands there, -2 when something else does
// (a link that leads nowhere included).
qint64 sizeAt(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return S_ISREG(st.st_mode) ? static_cast<qint64>(st.st_size) : -2;
}

// The engine takes up a journal whose first byte is not zero (and plays back what of it it can);
// one whose header was cleared, or never written, it takes no notice of. None when no journal
// stands there by the time it is opened: another program's change that ended as it was looked at
// removed it (the engine takes up none then either).
std::optional<bool> takenUp(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (sizeAt(path) == -1) return std::nullopt;
        return true;  // what cannot be read is not taken for stale
    }
    const QByteArray first = f.read(1);
    return first.isEmpty() || first.at(0) != 0;
}

}  // namespace

QStringList SidecarNames(const QString& path) { return {JournalOf(path), WalOf(path), ShmOf(path)}; }
QString JournalOf(const QString& path) { return path + QStringLiteral("-journal"); }
QString WalOf(const QString& path) { return path + QStringLiteral("-wal"); }
QString ShmOf(const QString& path) { return path + QStringLiteral("-shm"); }

std::vector<Sidecar> SidecarsOf(const QString& path) {
    std::vector<Sidecar> found;
    const QString journal = JournalOf(path);
    if (const qint64 size = sizeAt(journal); size != -1) {
        const std::optional<bool> hot = size > 0 ? takenUp(journal) : std::optional<bool>(size != 0);
        if (hot) found.push_back({journal, *hot ? Sidecar::HotJournal : Sidecar::StaleJournal});
    }
    const QString wal = WalOf(path);
    if (const qint64 size = sizeAt(wal); size != -1)
        found.push_back({wal, size == 0 ? Sidecar::StaleWal : Sidecar::Wal});
    const QString shm = ShmOf(path);
    if (sizeAt(shm) != -1) found.push_back({shm, Sidecar::StaleWal});
    return found;
}

}  // namespace brevane
