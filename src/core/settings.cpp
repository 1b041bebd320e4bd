#include "core/settings.h"

#include "core/files/file_kinds.h"
#include "core/helpers.h"
#include "core/working_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>

#include <cerrno>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brevane {

namespace {

// Every application name of the program keeps its file in one folder of the user's
// configuration, so that the program's settings stay together.
constexpr auto kSettingsFolder = "Brevane";

QString keyPath(const QString& section, const QString& key) { return section + QLatin1Char('/') + key; }

// The folder of the user's settings (the user's configuration folder, or wherever the settings
// were pointed), as the settings store places its files there. A store is read as it is made,
// so the folder is asked of one under names that no file has: none of the program's own
// settings files is opened to find it.
QString userSettingsFolder() {
    const QSettings probe(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brevane settings folder"),
                          QStringLiteral("none"));
    // "<folder>/<organization>/<application>.ini"
    return QFileInfo(QFileInfo(probe.fileName()).absolutePath()).absolutePath();
}

// The settings file of an application name.
QString settingsFilePath(const QString& application) {
    return userSettingsFolder() + QLatin1Char('/') + QLatin1String(kSettingsFolder) + QLatin1Char('/') + application +
           QStringLiteral(".ini");
}

// The program keeps a few kilobytes of settings; a file far larger is not one it wrote, and
// reading one of hundreds of megabytes would hold the program for a minute.
constexpr qint64 kLargestSettingsFile = 1024 * 1024;

// Why the settings file at the path is not read, as a sentence for the preparer; empty when it
// is read (and when nothing stands there). Nothing is opened to find out: a named pipe under the
// name would hold the open, and with it the program's start, until some program wrote to it.
QString settingsRefusal(const QString& path) {
    QString what;
    if (const QString kind = NonRegularFileKind(path); !kind.isEmpty()) {
        what = QStringLiteral("is %1, not a file").arg(kind);
    } else {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0 || st.st_size <= kLargestSettingsFile) return {};
        what = QStringLiteral("holds %1, far more than the few kilobytes Brevane 2088 writes to one")
                   .arg(QLocale::c().formattedDataSize(st.st_size, 0, QLocale::DataSizeTraditionalFormat));
    }
    return QStringLiteral("The settings file %1 %2, so Brevane 2088 does not read it and works with its default "
                          "settings; what it would remember (the folder of the last report, the printer chosen) is "
                          "not kept while that stands there.  It is left as it is: remove it, and Brevane 2088 makes "
                          "a new settings file.")
        .arg(QDir::toNativeSeparators(path), what);
}

// The settings file of an application name, read as it is made and written when synced or
// destroyed, and only once something was set or removed; none when the file is not read
// (settingsRefusal), so that nothing is read from it or written over it.
std::unique_ptr<QSettings> settingsFile(const QString& application) {
    const QString path = settingsFilePath(application);
    // Looked at just before the store opens it.
    if (!settingsRefusal(path).isEmpty()) return nullptr;
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

// The file of a list of hints: beside the application's settings file, wherever the settings
// are kept.
QString hintsFile(const QString& application, const QString& name) {
    const QFileInfo settings(settingsFilePath(application));
    return settings.dir().filePath(application + QLatin1Char(' ') + name + QStringLiteral(".hints"));
}

// The first line of a hints file; a file without it (cut short, or another program's) holds no
// hint.
constexpr char kHintsHeading[] = "Brevane hints 1\n";

bool keepable(const QString& text) {
    return !text.contains(QLatin1Char('\t')) && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'));
}

// The program keeps a few kilobytes of hints; a file far larger is not one it wrote.
constexpr qint64 kLargestHintsFile = 1024 * 1024;

// The bytes of the hints file; none when it is not a regular file of a size the program writes.
// Nothing else is opened: a named pipe under the name would hold the open (and Open with it)
// until some program wrote to it, and a device may act on being opened or never end (a link to
// /dev/zero). The open does not wait either, and what it opened is checked again from its
// handle, for whatever was put under the name between the look and the open.
QByteArray readHintsFile(const QString& path) {
    if (!NonRegularFileKind(path).isEmpty()) return {};
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {};
    QByteArray bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && NonRegularKindOfMode(st.st_mode).isEmpty() && st.st_size <= kLargestHintsFile) {
        // One byte more than the largest file tells a file that grew past it meanwhile.
        bytes.resize(kLargestHintsFile + 1);
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += n;
        }
        bytes.resize(done > kLargestHintsFile ? 0 : done);
    }
    ::close(fd);
    return bytes;
}

}  // namespace

QString GetSetting(const QString& application, const QString& section, const QString& key,
                   const QString& defaultValue) {
    const std::unique_ptr<QSettings> s = settingsFile(application);
    return s ? s->value(keyPath(section, key), defaultValue).toString() : defaultValue;
}

void SaveSetting(const QString& application, const QString& section, const QString& key,
                 const QString& value) {
    UpdateSettings(application, section, {{key, value}});
}

std::map<QString, QString> SectionSettings(const QString& application, const QString& section) {
    std::map<QString, QString> out;
    const std::unique_ptr<QSettings> s = settingsFile(application);
    if (!s) return out;
    s->beginGroup(section);
    for (const QString& key : s->childKeys()) out[key] = s->value(key).toString();
    return out;
}

void UpdateSettings(const QString& application, const QString& section, const std::map<QString, QString>& values,
                    const QStringList& removed) {
    const std::unique_ptr<QSettings> s = settingsFile(application);
    if (!s) return;
    s->beginGroup(section);
    bool changed = false;
    for (const auto& [key, value] : values) {
        if (s->contains(key) && s->value(key).toString() == value) continue;
        s->setValue(key, value);
        changed = true;
    }
    for (const QString& key : removed) {
        if (!s->contains(key)) continue;
        s->remove(key);
        changed = true;
    }
    s->endGroup();
    if (changed) s->sync();
}

QStringList SettingsFilesNotRead() {
    QStringList refused;
    for (const QString& application : {setting::kApplication, setting::kPrintApplication})
        if (const QString why = settingsRefusal(settingsFilePath(application)); !why.isEmpty()) refused << why;
    return refused;
}

bool DebugSettingOn() {
    return GetSetting(setting::kApplication, setting::kStartup, setting::kDebug, QStringLiteral("False")) ==
           QLatin1String("True");
}

QString LastReportFolder() {
    return GetSetting(setting::kApplication, setting::kStartup, setting::kCrfLoc, QStringLiteral("None"));
}

void SaveLastReportFolder(const QString& folder) {
    SaveSetting(setting::kApplication, setting::kStartup, setting::kCrfLoc, folder);
}

void RememberReportFolder(const QString& reportPath) {
    const QString folder = folderOfPath(reportPath);
    if (!IsOnRemovableMedia(folder)) SaveLastReportFolder(folder);
}

QString ReportDialogFolder() {
    // A folder removed since would be taken by a dialog for a name.
    if (const QString last = LastReportFolder(); last != QLatin1String("None") && QFileInfo(last).isDir()) return last;
    if (ws().isOpen() && QFileInfo(ws().CrfFolder).isDir()) return ws().CrfFolder;
    return QDir::homePath();
}

bool HighQualityPrinting() {
    return GetSetting(setting::kPrintApplication, setting::kPrinting, setting::kPrintQuality,
                      QStringLiteral("True")) == QLatin1String("True");
}

Hints ReadHints(const QString& application, const QString& name) {
    const QByteArray bytes = readHintsFile(hintsFile(application, name));
    if (!bytes.startsWith(kHintsHeading)) return {};
    Hints hints;
    // Only whole lines count: a line without its end was cut short.
    qsizetype at = qsizetype(sizeof kHintsHeading) - 1;
    for (qsizetype end = bytes.indexOf('\n', at); end >= 0; at = end + 1, end = bytes.indexOf('\n', at)) {
        const QString line = QString::fromUtf8(bytes.mid(at, end - at));
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab <= 0) continue;
        hints.emplace_back(line.left(tab), line.mid(tab + 1));
    }
    return hints;
}

void SaveHints(const QString& application, const QString& name, const Hints& hints) {
    const QString path = hintsFile(application, name);
    // Only the program's own file is replaced: a link, a pipe, a device or a folder under the
    // name is left as it stands, and the hints go unkept.
    if (!NonFileKindAt(path).isEmpty()) return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray bytes(kHintsHeading);
    for (const auto& [key, value] : hints)
        if (!key.isEmpty() && keepable(key) && keepable(value))
            bytes += key.toUtf8() + '\t' + value.toUtf8() + '\n';
    // Written under a name of its own beside the file and renamed over it, so that a reader
    // finds the earlier list or this one; not synced (QSaveFile would), since a lost hint costs
    // only the work it spares.
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return;
    bool written = true;
    for (qsizetype done = 0; written && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) done += n;
    }
    written = ::close(fd) == 0 && written;
    // A list of hints that cannot be written or removed costs only the work the hints spare.
    if (!written || std::rename(temporary.constData(), target.constData()) != 0) ::unlink(temporary.constData());
}

}  // namespace brevane
