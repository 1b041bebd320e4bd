#include "core/files/file_kinds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <climits>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// Whether the system, following the symbolic links on the way to the path, gives up because they
// lead round in a loop.
bool leadsRoundInALoop(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) != 0 && errno == ELOOP;
}

// A symbolic link on the way to a path (the path itself included) that leads to nothing: the
// link, and where it leads as written in it (made absolute against the link's folder).
struct DeadLink {
    QString link;
    QString target;
};

// The first name on the way to the path that leads to nothing, where that name is a symbolic link;
// none where every name on the way is found, or the first missing one is no link.
std::optional<DeadLink> deadLinkOnTheWay(const QString& path) {
    const QString whole = QFileInfo(path).absoluteFilePath();
    QString on;
    for (const QString& name : whole.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        on += QLatin1Char('/') + name;
        const QByteArray at = QFile::encodeName(on);
        struct stat st {};
        if (::lstat(at.constData(), &st) != 0) return std::nullopt;
        if (!S_ISLNK(st.st_mode)) continue;
        if (::stat(at.constData(), &st) == 0) continue;
        if (errno != ENOENT) return std::nullopt;
        std::array<char, PATH_MAX> target{};
        const ssize_t size = ::readlink(at.constData(), target.data(), target.size() - 1);
        if (size < 0) return std::nullopt;
        const QString leadsTo = QFile::decodeName(QByteArray(target.data(), size));
        return DeadLink{QDir::toNativeSeparators(on),
                        QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(on).dir().absoluteFilePath(leadsTo)))};
    }
    return std::nullopt;
}

}  // namespace

QString MissingFolderText(const QString& path) {
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (folder.isDir()) return {};
    const QString shown = QDir::toNativeSeparators(folder.absoluteFilePath());
    if (leadsRoundInALoop(shown))
        return QStringLiteral("The folder %1 cannot be reached: the symbolic links on the way to it lead round in a "
                              "loop, so nothing can be written there.  Choose another folder.")
            .arg(shown);
    // A link that leads nowhere leads to no folder either: the folder missing is the one it names.
    if (const std::optional<DeadLink> dead = deadLinkOnTheWay(shown)) {
        const QString reached = dead->link == shown
                                    ? QStringLiteral("The folder %1 is a symbolic link to %2").arg(shown, dead->target)
                                    : QStringLiteral("The folder %1 cannot be reached: the symbolic link %2 on the way "
                                                     "to it leads to %3")
                                          .arg(shown, dead->link, dead->target);
        return reached + QStringLiteral(", which does not exist, so nothing can be written there.  Choose a folder "
                                        "that exists, or make %1 first.")
                             .arg(dead->target);
    }
    if (!folder.exists())
        return QStringLiteral("The folder %1 does not exist, so nothing can be written there.  Choose a folder that "
                              "exists, or make this one first.")
            .arg(shown);
    const QString kind = NonRegularFileKind(shown);
    return QStringLiteral("%1 is %2, not a folder, so nothing can be written there.  Choose a folder.")
        .arg(shown, kind.isEmpty() ? QStringLiteral("a file") : kind);
}

QString MissingFileText(const QString& path) {
    if (QFileInfo::exists(path)) return {};
    if (leadsRoundInALoop(path))
        return QStringLiteral("The file %1 cannot be reached: the symbolic links on the way to it lead round in a loop.")
            .arg(path);
    return QStringLiteral("The file %1 does not exist.").arg(path);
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
