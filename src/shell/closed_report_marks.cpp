#include "shell/closed_report_marks.h"

#include "core/settings.h"
#include "shell/startup.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brevane {

namespace {

const QString kHints = QStringLiteral("ClosedReports");
// The hints keep the marks of these reports closed last alone, however many reports the preparer
// has closed over the years.
constexpr size_t kRememberedReports = 64;

// A hint's key holds no path: the canonical path is kept by its digest.
QString keyOf(const QString& canonicalPath) {
    return QString::fromLatin1(
        QCryptographicHash::hash(canonicalPath.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The marks as a hint's value, with the version of the program that checked the file: another
// version may check other things.
QString textOf(const ReportFileMarks& m) {
    return QStringList{QString::number(m.changeCounter),      QString::number(m.size),
                       QString::number(m.device),             QString::number(m.inode),
                       QString::number(m.writtenSeconds),     QString::number(m.writtenNanoseconds),
                       QString::number(m.changedSeconds),     QString::number(m.changedNanoseconds),
                       VersionText()}
        .join(QLatin1Char(' '));
}

// The same content in the same file: every mark but the time of the last change on disk.
bool sameContent(const ReportFileMarks& a, const ReportFileMarks& b) {
    return a.changeCounter == b.changeCounter && a.size == b.size && a.device == b.device && a.inode == b.inode &&
           a.writtenSeconds == b.writtenSeconds && a.writtenNanoseconds == b.writtenNanoseconds;
}

// True when something stands under a name SQLite gives a file it reads with the report.
bool anythingBeside(const QString& path) {
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        struct stat st {};
        if (::lstat(QFile::encodeName(path + QLatin1String(suffix)).constData(), &st) == 0 || errno != ENOENT)
            return true;
    }
    return false;
}

void keepHint(const QString& canonicalPath, const std::optional<ReportFileMarks>& marks) {
    const QString key = keyOf(canonicalPath);
    Hints hints = ReadHints(setting::kApplication, kHints);
    std::erase_if(hints, [&](const auto& hint) { return hint.first == key; });
    if (marks) hints.insert(hints.begin(), {key, textOf(*marks)});
    if (hints.size() > kRememberedReports) hints.resize(kRememberedReports);
    SaveHints(setting::kApplication, kHints, hints);
}

}  // namespace

std::optional<ReportFileMarks> MarksOfOpenFile(int descriptor) {
    unsigned char header[100];
    if (::pread(descriptor, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
        QByteArray::fromRawData(reinterpret_cast<const char*>(header), 16) != QByteArray("SQLite format 3\0", 16))
        return std::nullopt;
    struct stat st {};
    if (::fstat(descriptor, &st) != 0) return std::nullopt;
    ReportFileMarks m;
    m.changeCounter = (std::uint32_t(header[24]) << 24) | (std::uint32_t(header[25]) << 16) |
                      (std::uint32_t(header[26]) << 8) | std::uint32_t(header[27]);
    m.size = st.st_size;
    m.device = st.st_dev;
    m.inode = st.st_ino;
    m.writtenSeconds = st.st_mtim.tv_sec;
    m.writtenNanoseconds = st.st_mtim.tv_nsec;
    m.changedSeconds = st.st_ctim.tv_sec;
    m.changedNanoseconds = st.st_ctim.tv_nsec;
    return m;
}

void RecordClosedReport(const QString& path, int descriptor, const std::optional<ReportFileMarks>& checked) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty()) return;
    // The rename gave the file a new time of change; its content and the time it was last written
    // into are what was checked, unless another program wrote meanwhile.
    std::optional<ReportFileMarks> now = MarksOfOpenFile(descriptor);
    if (!checked || !now || !sameContent(*checked, *now)) now.reset();
    keepHint(canonical, now);
}

bool IsReportAsClosed(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty()) return false;
    const QString key = keyOf(canonical);
    QString recorded;
    for (const auto& [k, value] : ReadHints(setting::kApplication, kHints))
        if (k == key) {
            recorded = value;
            break;
        }
    if (recorded.isEmpty()) return false;
    // SQLite reads a "-journal" or "-wal" file beside the report with it (it plays a hot journal
    // back, and reads pages from the "-wal" instead of the file), so the file's own marks do not
    // tell what a connection reads; a "-shm" file goes with a "-wal" file.
    if (anythingBeside(canonical)) return false;
    const int fd = ::open(QFile::encodeName(canonical).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return false;
    const std::optional<ReportFileMarks> marks = MarksOfOpenFile(fd);
    ::close(fd);
    return marks && textOf(*marks) == recorded;
}

}  // namespace brevane
