/*
 * Marks files by size, edge digest and stat times, and writes and reads journals as blocks of
 * lines sealed by running checks. A writer passes the bytes already written to the next block,
 * since each check covers the journal from its first byte. Reading goes the other way: ReadJournal
 * locks and loads, JournalBlocks keeps what the checks confirm, and BesideFileJournal::read turns
 * the lines back into names and a mark. HiddenJournalNamesIn finds candidates by name and type
 * alone, without opening them.
 */
#include "core/files/file_journal.h"

#include "core/files/file_lock.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace brevane {

namespace {

constexpr qint64 kMarkedEnds = 64 * 1024;

QByteArray sha256Hex(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

const QByteArray kBesideFirstLine = "Brevane 2088 file journal 1";
const QString kBesideSuffix = QStringLiteral(".brevane-journal");

}  // namespace

namespace {

// Leaves digest empty, since a stat reads none of the content.
FileMark markOfStat(const struct stat& st) {
    FileMark m;
    m.size = st.st_size;
    m.device = st.st_dev;
    m.inode = st.st_ino;
    m.writtenSeconds = st.st_mtim.tv_sec;
    m.writtenNanoseconds = st.st_mtim.tv_nsec;
    m.changedSeconds = st.st_ctim.tv_sec;
    m.changedNanoseconds = st.st_ctim.tv_nsec;
    return m;
}

}  // namespace

bool FileMark::unchangedSince(const FileMark& earlier) const {
    // The digest takes no part, so marks taken without one can be compared here, unlike with
    // operator==.
    return size == earlier.size && device == earlier.device && inode == earlier.inode &&
           writtenSeconds == earlier.writtenSeconds && writtenNanoseconds == earlier.writtenNanoseconds &&
           changedSeconds == earlier.changedSeconds && changedNanoseconds == earlier.changedNanoseconds;
}

// Follows the handle and not a name, so a rename meanwhile cannot bring in another file; the type
// is not checked.
std::optional<FileMark> MarkOfOpenFile(int descriptor) {
    struct stat st {};
    if (::fstat(descriptor, &st) != 0) return std::nullopt;
    return markOfStat(st);
}

FileMark MarkOf(const QString& path, bool withDigest) {
    struct stat st {};
    // The type is settled before the open below, which on a named pipe could wait for a writer.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    FileMark m = markOfStat(st);
    if (!withDigest) return m;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // Not left empty: the file still exists, and MarkInJournal refuses a mark whose digest is
        // empty.
        m.digest = "-";
        return m;
    }
    QByteArray ends = f.read(kMarkedEnds);
    // Up to 131072 bytes the second read simply goes on where the first stopped, so the whole file
    // is digested. At 200000 bytes it starts at 134464, and the middle is skipped.
    if (m.size > 2 * kMarkedEnds) {
        if (!f.seek(m.size - kMarkedEnds)) {
            m.digest = "-";
            return m;
        }
    }
    ends += f.read(kMarkedEnds);
    m.digest = sha256Hex(ends);
    return m;
}

QByteArray JournalBlock(const QByteArray& before, const QByteArray& lines) {
    // The digest covers before as well as lines, so a block put after any other bytes fails its
    // check.
    return lines + "check " + sha256Hex(before + lines) + '\n';
}

std::vector<QList<QByteArray>> JournalBlocks(const QByteArray& bytes) {
    std::vector<QList<QByteArray>> blocks;
    QList<QByteArray> lines;
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype end = bytes.indexOf('\n', at);
        if (end < 0) break;  // a line cut short
        const QByteArray line = bytes.mid(at, end - at);
        if (const auto check = JournalValue(line, "check")) {
            // at is where the check line starts, so the digest takes in the earlier check lines
            // too. One mismatch ends the reading, as later checks cover the same bytes.
            if (*check != sha256Hex(bytes.left(at))) break;
            blocks.push_back(lines);
            lines.clear();
        } else {
            lines.push_back(line);
        }
        at = end + 1;
    }
    // Lines gathered since the last good check are dropped here.
    return blocks;
}

std::optional<QByteArray> JournalValue(const QByteArray& line, const char* key) {
    // The space belongs to the match: "filed x" is no value of "file", and "file " gives an empty
    // value, not none.
    const QByteArray k = QByteArray(key) + ' ';
    if (!line.startsWith(k)) return std::nullopt;
    return line.mid(k.size());
}

QByteArray JournalName(const QString& name) { return QUrl::toPercentEncoding(name); }

QString NameInJournal(const QByteArray& text) {
    const QString name = QUrl::fromPercentEncoding(text);
    // Tested after decoding, so that "%2F" is caught as a slash: a name from a journal must not
    // lead out of its folder.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return {};
    return name;
}

QByteArray JournalMark(const FileMark& m) {
    // The mark must carry a digest: without one the text ends in the space, and MarkInJournal
    // refuses it.
    return m.exists() ? QByteArray::number(m.size) + ' ' + m.digest : QByteArray("none");
}

std::optional<FileMark> MarkInJournal(const QByteArray& text) {
    // A missing file is a valid answer, a mark of size -1; nullopt is kept for text that is no
    // mark.
    if (text == "none") return FileMark{};
    const QList<QByteArray> parts = text.split(' ');
    if (parts.size() != 2 || parts[1].isEmpty()) return std::nullopt;
    bool ok = false;
    const qint64 size = parts[0].toLongLong(&ok);
    if (!ok || size < 0) return std::nullopt;
    return FileMark{size, parts[1]};
}

// Nothing here checks that the tag is free; 62 signs in six places give about 57 billion tags.
QString NewJournalTag() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString tag;
    for (int i = 0; i < 6; ++i) tag += QLatin1Char(letters[QRandomGenerator::system()->bounded(62)]);
    return tag;
}

std::optional<QByteArray> ReadJournal(const QString& path, std::unique_ptr<FileLock>* lock) {
    // A journal another copy of the program holds belongs to a change still under way.
    *lock = FileLock::lockExisting(path, nullptr);
    // A null lock means the journal could not be locked; on the failures below the caller still
    // holds it.
    if (!*lock) return std::nullopt;
    // A second handle: closing it leaves the lock in place, as flock ties that to the handle
    // FileLock opened.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kLargestJournal) return std::nullopt;
    return f.readAll();
}

QByteArray BesideFileJournal::firstBlock() const {
    QByteArray lines = kBesideFirstLine + "\nfile " + JournalName(fileName) + '\n';
    // Left out when empty, so the block has two or three lines, the counts read accepts.
    if (!source.isEmpty()) lines += "source " + JournalName(source) + '\n';
    return JournalBlock({}, lines);
}

// before must be the exact bytes of the first block as written, or the check fails and the mark is
// lost on reading.
QByteArray BesideFileJournal::wholeBlock(const QByteArray& before) const {
    return JournalBlock(before, "whole " + JournalMark(whole) + '\n');
}

std::optional<BesideFileJournal> BesideFileJournal::read(const QByteArray& bytes) {
    const std::vector<QList<QByteArray>> blocks = JournalBlocks(bytes);
    if (blocks.empty() || blocks[0].size() < 2 || blocks[0].size() > 3 || blocks[0][0] != kBesideFirstLine)
        return std::nullopt;
    const auto file = JournalValue(blocks[0][1], "file");
    BesideFileJournal j;
    j.fileName = file ? NameInJournal(*file) : QString();
    if (j.fileName.isEmpty()) return std::nullopt;
    if (blocks[0].size() == 3) {
        // A whole path: what is no such path names no file, and the journal is none of the program's.
        const auto source = JournalValue(blocks[0][2], "source");
        j.source = source ? QUrl::fromPercentEncoding(*source) : QString();
        if (!j.source.startsWith(QLatin1Char('/')) || j.source.contains(QChar(0)) ||
            j.source.contains(QLatin1Char('\n')))
            return std::nullopt;
    }
    // Any line after the mark is not read: what becomes of a whole file rests on what it holds.
    if (blocks.size() > 1 && !blocks[1].isEmpty()) {
        // A second block that is malformed or says "none" does not void the journal: whole keeps
        // size -1, as if the file were never finished.
        const auto value = JournalValue(blocks[1][0], "whole");
        const auto mark = value ? MarkInJournal(*value) : std::nullopt;
        if (mark && mark->exists()) j.whole = *mark;
    }
    return j;
}

QString BesideFileJournal::nameFor(const QString& fileName) { return fileName + kBesideSuffix; }

QStringList HiddenJournalNamesIn(const QString& folder) {
    QStringList names;
    // No name is the working folder, as QDir takes it.
    DIR* dir = ::opendir(folder.isEmpty() ? "." : QFile::encodeName(folder).constData());
    if (!dir) return names;
    const QByteArray suffix = QFile::encodeName(kBesideSuffix);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (!name.startsWith('.') || !name.endsWith(suffix)) continue;
        bool regular = entry->d_type == DT_REG;
        // Some file systems leave the type unknown; the lookup does not follow links, so a link is
        // passed over here as it is by DT_REG.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            regular = ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
        }
        if (regular) names << QFile::decodeName(entry->d_name);
    }
    ::closedir(dir);
    // readdir gives names in no set order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace brevane
