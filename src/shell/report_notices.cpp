#include "shell/report_notices.h"

#include "core/db/engine_handle.h"
#include "core/db/file_format.h"
#include "core/db/report_mark.h"
#include "core/files/file_create.h"
#include "core/files/file_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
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

// What tells the file a notice is of from every other that may stand under the report's name: the
// random value of the report's mark, which differs between any two reports the program made and
// any two states of one that it wrote; and, where the file bears no mark (a report of an earlier
// version), its number on the disk, which tells it from every other file there while it stands.
// (The number alone would not do: the system gives a file's number again once that file is gone, a
// file copied by hand over another keeps the number of the one it wrote over, and a FAT stick's
// files get new numbers each time it is put in.)
struct FileIdentity {
    QByteArray mark;  // 32 hexadecimal digits; empty: it bears no mark
    quint64 inode = 0;

    QByteArray written() const { return mark.isEmpty() ? "none " + QByteArray::number(inode) : mark; }
    static std::optional<FileIdentity> read(const QByteArray& text) {
        FileIdentity id;
        if (text.startsWith("none ")) {
            bool ok = false;
            id.inode = text.mid(5).toULongLong(&ok);
            if (!ok) return std::nullopt;
            return id;
        }
        static const QRegularExpression hex(QStringLiteral("\\A[0-9A-Fa-f]{32}\\z"));
        if (!hex.match(QString::fromLatin1(text)).hasMatch()) return std::nullopt;
        id.mark = text;
        return id;
    }
    bool tells(const FileIdentity& now) const {
        return mark.isEmpty() ? now.mark.isEmpty() && now.inode == inode : now.mark == mark;
    }
};

// The identity of the file at path, its mark read straight from its pages through the database
// engine's own handle of it: a journal beside it is never played back, and no hold the engine has
// on the file in this program is let go as a plain handle of it, closed, would let it go. None when
// the file cannot be read now.
std::optional<FileIdentity> identityOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    FileIdentity id;
    id.inode = static_cast<quint64>(st.st_ino);
    const db::ReadOnlyHandle file(path);
    const std::optional<qint64> size = file.isOpen() ? file.size() : std::nullopt;
    const std::optional<QByteArray> head = size ? file.read(0, 100) : std::nullopt;
    if (!head) return std::nullopt;
    // No database, or not one laid out as the format allows: no mark.
    const std::optional<db::DatabaseHeader> header = db::DatabaseHeader::of(*head);
    if (!header || header->pageSize == 0) return id;
    db::PageLayout layout;
    layout.pageSize = header->pageSize;
    layout.usable = header->usableSize();
    layout.pages = *size / layout.pageSize;
    if (!layout.sound()) return id;
    // A page the handle could not read says nothing of the file; one that is not as the format
    // lays out the schema's tree or the mark's page says there is no whole mark.
    bool unread = false;
    const db::PageReader through = db::PagesThroughHandle(file.file(), layout);
    const db::PageReader pages = [&](qint64 page, QByteArray* into) {
        if (through(page, into)) return true;
        unread = true;
        return false;
    };
    const QByteArray table = db::kReportMarkTable.toUtf8();
    qint64 root = 0;
    db::ForEachTableRecord(layout, pages, 1, [&](std::int64_t, const QByteArray& record) {
        const std::optional<std::vector<db::StoredValue>> v = db::RecordValues(record);
        if (!v || v->size() < 4) return true;
        const auto* type = std::get_if<QByteArray>(&(*v)[0]);
        const auto* name = std::get_if<QByteArray>(&(*v)[1]);
        const auto* page = std::get_if<std::int64_t>(&(*v)[3]);
        if (!type || *type != "table" || !name || *name != table || !page) return true;
        root = *page;
        return false;
    });
    QByteArray page;
    if (root >= 2 && root <= layout.pages && pages(root, &page))
        if (const std::optional<db::ReportMark> mark =
                db::MarkOnPage(page, static_cast<std::uint32_t>(root), static_cast<std::uint32_t>(layout.usable)))
            id.mark = mark->random;
    if (unread) return std::nullopt;
    return id;
}

// A notice as its file holds it: the first block what it tells and of what, each block after it
// (added once it was kept) another file it tells of, or that it tells nothing.
struct NoticeRead {
    bool whole = false;
    bool nothingToTell = false;
    QString title, text;
    QString journal;  // the journal it tells of, as a name in the notice's folder
    FileMark journalMark;
    QString copy;  // Open's copy that was to take the report's name, as such a name
    std::vector<FileIdentity> of;
};

NoticeRead readNotice(const QByteArray& bytes) {
    NoticeRead n;
    const std::vector<QList<QByteArray>> blocks = JournalBlocks(bytes);
    if (blocks.empty()) return n;
    const QList<QByteArray>& lines = blocks.front();
    const auto title = lines.size() >= 3 && lines[0] == kFirstLine ? JournalValue(lines[1], "title") : std::nullopt;
    const auto text = title ? JournalValue(lines[2], "text") : std::nullopt;
    if (!text) return n;
    n.title = QUrl::fromPercentEncoding(*title);
    n.text = QUrl::fromPercentEncoding(*text);
    // Every line after those is whole, or the notice is not.
    auto rest = [&](const QByteArray& line) {
        if (const auto told = JournalValue(line, "journal")) {
            const qsizetype gap = told->indexOf(' ');
            n.journal = gap > 0 ? NameInJournal(told->left(gap)) : QString();
            const std::optional<FileMark> mark = gap > 0 ? MarkInJournal(told->mid(gap + 1)) : std::nullopt;
            if (n.journal.isEmpty() || !mark || !mark->exists()) return false;
            n.journalMark = *mark;
        } else if (const auto copy = JournalValue(line, "copy")) {
            n.copy = NameInJournal(*copy);
            if (n.copy.isEmpty()) return false;
        } else if (const auto report = JournalValue(line, "report")) {
            const std::optional<FileIdentity> id = FileIdentity::read(*report);
            if (!id) return false;
            n.of.push_back(*id);
        } else if (line == "nothing") {
            n.nothingToTell = true;
        } else {
            return false;
        }
        return true;
    };
    for (qsizetype i = 3; i < lines.size(); ++i)
        if (!rest(lines[i])) return n;
    for (size_t b = 1; b < blocks.size(); ++b)
        for (const QByteArray& line : blocks[b])
            if (!rest(line)) return n;
    // A notice that names no file it tells of tells of none.
    n.whole = !n.of.empty();
    return n;
}

// What the notice is to the report at path in the folder dir.
NoticeStanding standingOf(const NoticeRead& n, const QDir& dir, const QString& path) {
    if (!n.whole || n.nothingToTell) return NoticeStanding::Void;
    // What waited for a copy that never took the report's name did not come to pass.
    struct stat st {};
    const bool copyGone =
        ::lstat(QFile::encodeName(dir.filePath(n.copy)).constData(), &st) != 0 && errno == ENOENT;
    if (!n.copy.isEmpty() && !copyGone) return NoticeStanding::Void;
    const std::optional<FileIdentity> now = identityOf(path);
    if (!now) return NoticeStanding::Unknown;
    const bool itsOwn =
        std::any_of(n.of.begin(), n.of.end(), [&](const FileIdentity& id) { return id.tells(*now); });
    return itsOwn ? NoticeStanding::Owed : NoticeStanding::Void;
}

// The bytes of the notice file at path; none when it cannot be read, or is larger than any notice.
QByteArray noticeBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.size() <= kLargestJournal ? f.readAll() : QByteArray();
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
    // The file it tells of: the copy about to take the report's name, or the report as it stands.
    const QString of = copy.isEmpty() ? path : copy;
    std::optional<FileIdentity> identity = identityOf(of);
    if (!identity) {
        // Its mark could not be read: it is known by its number on the disk alone.
        struct stat st {};
        if (::stat(QFile::encodeName(of).constData(), &st) != 0) {
            if (error) *error = errno;
            return nullptr;
        }
        identity = FileIdentity{{}, static_cast<quint64>(st.st_ino)};
    }
    lines += "report " + identity->written() + '\n';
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
        notice->bytes_ = bytes;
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
        notice->bytes_ = noticeBytes(notice->path_);
        const NoticeRead read = readNotice(notice->bytes_);
        switch (standingOf(read, dir, path)) {
        case NoticeStanding::Void:
            // The program's own, and nothing to tell: it goes.
            notice->settle(false);
            continue;
        case NoticeStanding::Unknown: continue;
        case NoticeStanding::Owed: break;
        }
        notice->title_ = read.title;
        notice->text_ = read.text;
        if (!read.journal.isEmpty()) {
            notice->journal_ = dir.filePath(read.journal);
            notice->journalStands_ = MarkOf(notice->journal_) == read.journalMark;
        }
        found.push_back(std::move(notice));
    }
    return found;
}

void OwedNotice::settleAllOf(const QString& path) {
    // Those of another file than the one under the name now go as they are found.
    for (const std::shared_ptr<OwedNotice>& notice : owed(path)) notice->settle(false);
}

void OwedNotice::alsoOf(const QString& path) {
    const std::optional<FileIdentity> identity = identityOf(path);
    if (!file_ || !identity) return;
    const QByteArray block = JournalBlock(bytes_, "report " + identity->written() + '\n');
    // Not synced, as the notice itself is not.
    if (file_->append(block, nullptr, false)) bytes_ += block;
}

void OwedNotice::settle(bool told) {
    // A notice that stays is still named by its journal, so that it is not left where nothing looks:
    // told, it is told again by the next Open of the file it tells of; of what did not come to
    // pass, it says so, and goes with the next look at the folder, unsaid.
    const bool gone = !file_ || file_->removeIfOurs();
    if (!gone && !told) {
        const QByteArray block = JournalBlock(bytes_, "nothing\n");
        if (file_->append(block, nullptr, false)) bytes_ += block;
    }
    file_.reset();
    if (gone && journalFile_) journalFile_->removeIfOurs();
    journalFile_.reset();
}

NoticesGiven::~NoticesGiven() {
    for (const std::shared_ptr<OwedNotice>& notice : notices_) notice->settle();
}

bool IsOpensNotice(const QString& path) {
    static const QRegularExpression shape(QStringLiteral("\\A\\..+\\.[A-Za-z0-9]{6}\\.%1\\z").arg(kNoticeKind));
    return shape.match(QFileInfo(path).fileName()).hasMatch();
}

NoticeStanding StandingOfNotice(const QString& path, const QString& report) {
    return standingOf(readNotice(noticeBytes(path)), QFileInfo(path).dir(), report);
}

}  // namespace brevane
