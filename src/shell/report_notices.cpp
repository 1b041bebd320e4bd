#include "shell/report_notices.h"

#include "core/files/file_create.h"
#include "core/files/file_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <cerrno>

#include <sys/stat.h>

namespace brevane {

namespace {

const QLatin1String kNoticeKind("notice");
const QByteArray kFirstLine = "Brevane 2088 notice 1";

// Another copy of the program may have taken the name drawn: a few are tried.
constexpr int kAttempts = 5;

// The name of a notice kept beside the report named reportName: ".<reportName>.<tag>.notice".
QRegularExpression noticeName(const QString& reportName) {
    return QRegularExpression(QStringLiteral("\\A\\.%1\\.[A-Za-z0-9]{6}\\.%2\\z")
                                  .arg(QRegularExpression::escape(reportName), kNoticeKind));
}

}  // namespace

OwedNotice::~OwedNotice() = default;

std::shared_ptr<OwedNotice> OwedNotice::keep(const QString& path, const QString& title, const QString& text,
                                             const QString& journal, const QString& copy, int* error) {
    if (error) *error = 0;
    const QFileInfo report(path);
    const QDir dir(report.absolutePath());
    QByteArray lines = kFirstLine + "\ntitle " + QUrl::toPercentEncoding(title) + "\ntext " +
                       QUrl::toPercentEncoding(text) + '\n';
    // The journal as it stands now, so that a later Open that finds it as it was knows it for the
    // one the notice tells of.
    const FileMark journalMark = journal.isEmpty() ? FileMark{} : MarkOf(journal);
    if (journalMark.exists())
        lines += "journal " + JournalName(QFileInfo(journal).fileName()) + ' ' + JournalMark(journalMark) + '\n';
    if (!copy.isEmpty()) lines += "copy " + JournalName(QFileInfo(copy).fileName()) + '\n';
    const QByteArray bytes = JournalBlock({}, lines);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const QString name = QLatin1Char('.') + report.fileName() + QLatin1Char('.') + NewJournalTag() +
                             QLatin1Char('.') + kNoticeKind;
        BesideFileJournal j;
        j.fileName = name;
        // The journal first, as for every file the program makes beside a report, so that what a kill
        // leaves is known for the program's own. Neither is synced: a kill loses nothing written, and
        // a notice is no part of the report.
        bool taken = false;
        std::unique_ptr<FileLock> journalFile =
            CreateFileHolding(dir.filePath(BesideFileJournal::nameFor(name)), j.firstBlock(), &taken, nullptr, false);
        if (!journalFile) {
            if (taken) continue;
            if (error) *error = errno;
            return nullptr;
        }
        std::unique_ptr<FileLock> file = CreateFileHolding(dir.filePath(name), bytes, &taken, nullptr, false);
        if (!file) {
            const int failed = errno;
            journalFile->removeIfOurs();
            if (taken) continue;
            if (error) *error = failed;
            return nullptr;
        }
        auto notice = std::shared_ptr<OwedNotice>(new OwedNotice);
        notice->file_ = std::move(file);
        notice->journalFile_ = std::move(journalFile);
        notice->path_ = dir.filePath(name);
        notice->title_ = title;
        notice->text_ = text;
        if (journalMark.exists()) notice->journal_ = journal;
        return notice;
    }
    if (error) *error = EEXIST;
    return nullptr;
}

std::vector<std::shared_ptr<OwedNotice>> OwedNotice::owed(const QString& path) {
    std::vector<std::shared_ptr<OwedNotice>> found;
    const QFileInfo report(path);
    const QDir dir(report.absolutePath());
    const QRegularExpression shape = noticeName(report.fileName());
    for (const QString& name : HiddenJournalNamesIn(report.absolutePath())) {
        if (!name.endsWith(BesideFileJournal::nameFor({})) ||
            !shape.match(name.chopped(BesideFileJournal::nameFor({}).size())).hasMatch())
            continue;
        auto notice = std::shared_ptr<OwedNotice>(new OwedNotice);
        const std::optional<QByteArray> journalBytes = ReadJournal(dir.filePath(name), &notice->journalFile_);
        if (!journalBytes) continue;
        // Only a journal whose own name is the one its notice gives it is the program's, and a notice
        // never takes another name.
        const std::optional<BesideFileJournal> j = BesideFileJournal::read(*journalBytes);
        if (!j || BesideFileJournal::nameFor(j->fileName) != name || j->whole.exists()) continue;
        notice->path_ = dir.filePath(j->fileName);
        struct stat st {};
        if (::lstat(QFile::encodeName(notice->path_).constData(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        FileLock::Outcome outcome = FileLock::Outcome::Failed;
        notice->file_ = FileLock::lockExisting(notice->path_, &outcome);
        if (!notice->file_) continue;
        QFile f(notice->path_);
        const QByteArray bytes =
            f.open(QIODevice::ReadOnly) && f.size() <= kLargestJournal ? f.readAll() : QByteArray();
        const std::vector<QList<QByteArray>> blocks = JournalBlocks(bytes);
        const QList<QByteArray> lines = blocks.empty() ? QList<QByteArray>() : blocks.front();
        const auto title = lines.size() >= 3 && lines[0] == kFirstLine ? JournalValue(lines[1], "title") : std::nullopt;
        const auto text = title ? JournalValue(lines[2], "text") : std::nullopt;
        // What is not a whole notice tells nothing, and what waited for a copy that never took the
        // report's name did not come to pass: either is the program's own, and goes.
        bool whole = text.has_value(), cameToPass = true;
        for (qsizetype i = 3; whole && i < lines.size(); ++i) {
            if (const auto told = JournalValue(lines[i], "journal")) {
                const qsizetype gap = told->indexOf(' ');
                const QString journal = gap > 0 ? NameInJournal(told->left(gap)) : QString();
                const std::optional<FileMark> mark = gap > 0 ? MarkInJournal(told->mid(gap + 1)) : std::nullopt;
                whole = !journal.isEmpty() && mark && mark->exists();
                if (!whole) break;
                notice->journal_ = dir.filePath(journal);
                notice->journalStands_ = MarkOf(notice->journal_) == *mark;
            } else if (const auto copy = JournalValue(lines[i], "copy")) {
                const QString copyName = NameInJournal(*copy);
                struct stat copyStat {};
                whole = !copyName.isEmpty();
                cameToPass = whole && ::lstat(QFile::encodeName(dir.filePath(copyName)).constData(), &copyStat) != 0 &&
                             errno == ENOENT;
            } else {
                whole = false;
            }
        }
        if (!whole || !cameToPass) {
            notice->settle(false);
            continue;
        }
        notice->title_ = QUrl::fromPercentEncoding(*title);
        notice->text_ = QUrl::fromPercentEncoding(*text);
        found.push_back(std::move(notice));
    }
    return found;
}

void OwedNotice::settle(bool told) {
    // A notice told that stays is still named by its journal, and told again by the next Open; one
    // of what did not come to pass is named by nothing that would tell it.
    const bool gone = !file_ || file_->removeIfOurs();
    file_.reset();
    if ((gone || !told) && journalFile_) journalFile_->removeIfOurs();
    journalFile_.reset();
}

NoticesGiven::~NoticesGiven() {
    for (const std::shared_ptr<OwedNotice>& notice : notices_) notice->settle();
}

bool IsOpensNotice(const QString& path) {
    static const QRegularExpression shape(QStringLiteral("\\A\\..+\\.[A-Za-z0-9]{6}\\.%1\\z").arg(kNoticeKind));
    return shape.match(QFileInfo(path).fileName()).hasMatch();
}

}  // namespace brevane
