#include "core/files/file_kinds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace brevane {

QString NonRegularKindOfMode(unsigned mode) {
    const auto m = static_cast<mode_t>(mode);
    if (S_ISREG(m)) return {};
    if (S_ISLNK(m)) return QStringLiteral("a symbolic link");
    if (S_ISDIR(m)) return QStringLiteral("a folder");
    if (S_ISFIFO(m)) return QStringLiteral("a named pipe");
    if (S_ISSOCK(m)) return QStringLiteral("a socket");
    if (S_ISCHR(m) || S_ISBLK(m)) return QStringLiteral("a device");
    return QStringLiteral("no regular file");
}

QString NonRegularFileKind(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return NonRegularKindOfMode(st.st_mode);
}

QString NonFileKindAt(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return NonRegularKindOfMode(st.st_mode);
}

QString NotReplacedText(const QString& named, const QString& kind) {
    return QStringLiteral("%1 is %2, not a file; it is not replaced.").arg(named, kind);
}

QString MissingFolderText(const QString& path) {
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (folder.isDir()) return {};
    const QString shown = QDir::toNativeSeparators(folder.absoluteFilePath());
    // A link that leads nowhere leads to no folder either.
    if (!folder.exists())
        return QStringLiteral("The folder %1 does not exist, so nothing can be written there.  Choose a folder that "
                              "exists, or make this one first.")
            .arg(shown);
    const QString kind = NonRegularFileKind(shown);
    return QStringLiteral("%1 is %2, not a folder, so nothing can be written there.  Choose a folder.")
        .arg(shown, kind.isEmpty() ? QStringLiteral("a file") : kind);
}

QString WithFolderResolved(const QString& path) {
    const QFileInfo f(path);
    const QString folder = QFileInfo(f.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? f.absoluteFilePath() : QDir(folder).filePath(f.fileName());
}

QDateTime MadeAt(const QString& path) {
    const QFileInfo f(path);
    return f.birthTime().isValid() ? f.birthTime() : f.lastModified();
}

}  // namespace brevane
