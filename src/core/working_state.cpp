/*
 * Keeps the one process-wide record of the open report, built on the first call of ws() and shared
 * by reference from then on. Opening paths go in through setPath, and releaseReport empties them
 * again and moves the serial on.
 */
#include "core/working_state.h"

#include <QDir>
#include <QFileInfo>

namespace brevane {

namespace {
quint64 reportSerial = 1;
}  // namespace

quint64 OpenReportSerial() { return reportSerial; }

WorkingState& ws() {
    static WorkingState state;
    return state;
}

db::Database& WorkingState::db() const {
    if (!CrfDatabase) throw db::DbError(QStringLiteral("No cost report file is open."));
    return *CrfDatabase;
}

QString folderOfPath(const QString& path) {
    const QString p = QDir::fromNativeSeparators(path);
    const qsizetype i = p.lastIndexOf(QLatin1Char('/'));
    if (i < 0) return QDir::rootPath();
    if (i == 0) return QStringLiteral("/");
    return p.left(i);
}

void WorkingState::setPath(const QString& path) {
    CrfPath = path;
    CrfFolder = folderOfPath(path);
    CrfFileTitle = QFileInfo(path).fileName();
}

bool ReportOnlyInProgram() {
    const auto& s = ws();
    // An empty currentPath tells a file that is gone from one that was merely moved.
    return s.CrfDatabase && s.CrfLock && !s.CrfLock->isAt(s.CrfPath) && s.CrfLock->currentPath().isEmpty();
}

void WorkingState::releaseReport() {
    ++reportSerial;
    // The database goes before its lock, so the file is never open here without the lock.
    CrfDatabase.reset();
    CrfLock.reset();
    CrfPath.clear();
}

}  // namespace brevane
