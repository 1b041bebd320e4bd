#include "shell/closed_report_marks.h"

#include "core/settings.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>

#include <optional>

namespace brevane {

namespace {

const QString kSection = QStringLiteral("ClosedReports");

// A settings key holds no slashes: the canonical path is kept by its digest.
QString keyOf(const QString& canonicalPath) {
    return QString::fromLatin1(
        QCryptographicHash::hash(canonicalPath.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The marks of the file at the path as one text; none when it is no SQLite file or cannot be
// read.
std::optional<QString> marksOf(const QString& canonicalPath) {
    QFile f(canonicalPath);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray header = f.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArray("SQLite format 3\0", 16))) return std::nullopt;
    struct stat st {};
    if (::fstat(f.handle(), &st) != 0) return std::nullopt;
    const auto* b = reinterpret_cast<const unsigned char*>(header.constData());
    const quint32 counter = (quint32(b[24]) << 24) | (quint32(b[25]) << 16) | (quint32(b[26]) << 8) | quint32(b[27]);
    return QStringList{QString::number(counter), QString::number(st.st_size), QString::number(st.st_dev),
                       QString::number(st.st_ino), QString::number(st.st_mtim.tv_sec),
                       QString::number(st.st_mtim.tv_nsec)}
        .join(QLatin1Char(' '));
}

}  // namespace

void RecordClosedReport(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty()) return;
    const std::optional<QString> marks = marksOf(canonical);
    if (marks) UpdateSettings(setting::kApplication, kSection, {{keyOf(canonical), *marks}});
    else UpdateSettings(setting::kApplication, kSection, {}, {keyOf(canonical)});
}

bool IsReportAsClosed(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty()) return false;
    const QString recorded = GetSetting(setting::kApplication, kSection, keyOf(canonical), QString());
    if (recorded.isEmpty()) return false;
    const std::optional<QString> marks = marksOf(canonical);
    return marks && *marks == recorded;
}

}  // namespace brevane
