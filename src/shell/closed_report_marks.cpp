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
// The keys of the reports closed last, most recent first: the settings file keeps the marks of
// these alone, however many reports the preparer has closed over the years.
const QString kOrder = QStringLiteral("Order");
constexpr int kRememberedReports = 64;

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
                       QString::number(st.st_ino), QString::number(st.st_ctim.tv_sec),
                       QString::number(st.st_ctim.tv_nsec)}
        .join(QLatin1Char(' '));
}

}  // namespace

void RecordClosedReport(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty()) return;
    const QString key = keyOf(canonical);
    const std::map<QString, QString> stored = SectionSettings(setting::kApplication, kSection);
    const auto orderNow = stored.find(kOrder);
    QStringList order =
        orderNow == stored.end() ? QStringList() : orderNow->second.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    order.removeAll(key);
    std::map<QString, QString> values;
    QStringList removed;
    if (const std::optional<QString> marks = marksOf(canonical)) {
        order.prepend(key);
        values[key] = *marks;
    } else {
        removed << key;
    }
    while (order.size() > kRememberedReports) order.removeLast();
    values[kOrder] = order.join(QLatin1Char(' '));
    // The marks of reports closed longest ago, and any the order does not hold, go.
    for (const auto& [name, value] : stored)
        if (name != kOrder && name != key && !order.contains(name)) removed << name;
    UpdateSettings(setting::kApplication, kSection, values, removed);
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
