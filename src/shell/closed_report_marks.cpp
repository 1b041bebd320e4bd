#include "shell/closed_report_marks.h"

#include "core/db/engine_handle.h"
#include "core/db/file_format.h"
#include "core/files/sidecars.h"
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
    const FileMark& f = m.file;
    return QStringList{QString::number(m.changeCounter),      QString::number(f.size),
                       QString::number(f.device),             QString::number(f.inode),
                       QString::number(f.writtenSeconds),     QString::number(f.writtenNanoseconds),
                       QString::number(f.changedSeconds),     QString::number(f.changedNanoseconds),
                       VersionText()}
        .join(QLatin1Char(' '));
}

// The same content in the same file: every mark but the time of the last change on disk.
bool sameContent(const ReportFileMarks& a, const ReportFileMarks& b) {
    FileMark written = b.file;
    written.changedSeconds = a.file.changedSeconds;
    written.changedNanoseconds = a.file.changedNanoseconds;
    return a.changeCounter == b.changeCounter && written.unchangedSince(a.file);
}

// True when something stands under a name SQLite gives a file it reads with the report.
bool anythingBeside(const QString& path) {
    for (const QString& name : SidecarNames(path)) {
        struct stat st {};
        if (::lstat(QFile::encodeName(name).constData(), &st) == 0 || errno != ENOENT) return true;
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
    QByteArray head(100, '\0');
    if (::pread(descriptor, head.data(), static_cast<size_t>(head.size()), 0) != head.size()) return std::nullopt;
    const std::optional<db::DatabaseHeader> header = db::DatabaseHeader::of(head);
    const std::optional<FileMark> file = MarkOfOpenFile(descriptor);
    if (!header || !file) return std::nullopt;
    return ReportFileMarks{header->changeCounter, *file};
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

bool IsReportAsClosed(const QString& path, const std::optional<ReportFileMarks>& now) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty() || !now) return false;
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
    return textOf(*now) == recorded;
}

bool IsReportAsClosed(const QString& path) {
    const db::ReadOnlyHandle file(path);
    const std::optional<QByteArray> head = file.read(0, 100);
    const std::optional<db::DatabaseHeader> header = head ? db::DatabaseHeader::of(*head) : std::nullopt;
    const FileMark mark = MarkOf(path, false);
    if (!header || !mark.exists()) return false;
    return IsReportAsClosed(path, ReportFileMarks{header->changeCounter, mark});
}

}  // namespace brevane
