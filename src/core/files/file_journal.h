#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

#include <memory>
#include <optional>
#include <vector>

namespace brevane {

class FileLock;

// A journal is a small file in which the program writes down what it is about to do with files
// of its own, before it does it, so that what a kill leaves is finished or removed afterwards,
// and only that. It is written in blocks of lines, each ended by a line "check" with the digest
// of every byte of the journal before that line, so that a block cut short by a kill, or a file
// that only looks like a journal, counts for nothing.

// The one kind of mark by which the program knows a file again.
//  - What a file was when a journal wrote it down: its length and the SHA-256 digest of its first
//    and last 64 KB (the whole of a smaller file). A print file runs to hundreds of megabytes. It
//    tells a file of the program's own from another put under its name; it never proves that a
//    file holds what another holds (a change in the middle leaves it as it was). Marks compare
//    equal by these two.
//  - Which file it is and the times it was last written into and last changed on disk (which no
//    program can set back): a file unchanged since it was marked, in the same run of the program
//    (unchangedSince). A journal keeps none of these.
struct FileMark {
    qint64 size = -1;   // -1: no file stood there
    QByteArray digest;  // hexadecimal digits, "-" when the file could not be read; empty when not taken
    std::uint64_t device = 0, inode = 0;
    std::int64_t writtenSeconds = 0, writtenNanoseconds = 0;
    std::int64_t changedSeconds = 0, changedNanoseconds = 0;
    bool exists() const { return size >= 0; }
    friend bool operator==(const FileMark& a, const FileMark& b) { return a.size == b.size && a.digest == b.digest; }
    // The same file, neither written into nor changed since the earlier mark was taken.
    bool unchangedSince(const FileMark& earlier) const;
};

// The mark of the file at path; no file (size -1) when no regular file stands there. Without
// its digest, nothing of the file is read.
FileMark MarkOf(const QString& path, bool withDigest = true);
// The mark of the file open at the descriptor (without its digest); none when the system cannot
// tell.
std::optional<FileMark> MarkOfOpenFile(int descriptor);

// A journal is a few hundred bytes; anything much larger is not one.
constexpr qint64 kLargestJournal = 64 * 1024;

// The lines of a block (each ended by a line break) followed by its check line, to follow the
// bytes already in the journal.
QByteArray JournalBlock(const QByteArray& before, const QByteArray& lines);
// The lines of each whole, checked block of the journal, in order, up to the first that is not.
std::vector<QList<QByteArray>> JournalBlocks(const QByteArray& bytes);
// The value of a line "<key> <value>", or nothing.
std::optional<QByteArray> JournalValue(const QByteArray& line, const char* key);
// A file's name as a journal writes it (percent-encoded, so that no name can break a line), and
// back: a plain name of a file in the journal's folder, or empty.
QByteArray JournalName(const QString& name);
QString NameInJournal(const QByteArray& text);
// A mark as a journal writes it ("<size> <digest>", or "none"), and back.
QByteArray JournalMark(const FileMark& mark);
std::optional<FileMark> MarkInJournal(const QByteArray& text);
// Six letters or digits, at random: the tag that makes the names of one change unique.
QString NewJournalTag();

// The bytes of the journal at path, locked into lock while they are read and after; none when
// another copy of the program holds it (a change still under way), or it cannot be read or is
// too large to be one.
std::optional<QByteArray> ReadJournal(const QString& path, std::unique_ptr<FileLock>* lock);

// The journal of one file the program makes beside another (BesideFile): a compaction copy, a
// new report under construction, a Save As copy, a print or a PDF before it takes its name. It
// stands beside that file as "<file's name>.brevane-journal". Its first block names the file
// and is on the disk before the file is made; the second, written once the file is whole and
// before it takes its name, holds the file's mark. What a run that ended left of a report is
// judged by what the file holds (RemoveOwnLeftovers), not by how far its journal got. A copy of
// another file (Save As copies the open report beside the name chosen) names that file in its
// first block too, so that a copy of it is known for one; a journal of an earlier version of the
// program names none.
struct BesideFileJournal {
    QString fileName;  // in the journal's folder
    QString source;    // the whole path of the file it copies; empty when it copies none
    FileMark whole;    // none until the file is whole

    QByteArray firstBlock() const;
    // The second block, to follow the first.
    QByteArray wholeBlock(const QByteArray& before) const;
    // The journal in these bytes; none when its first block is not whole and checked.
    static std::optional<BesideFileJournal> read(const QByteArray& bytes);
    // The journal's name for a file of that name.
    static QString nameFor(const QString& fileName);
};

// The names of the regular files in the folder (no link, no folder, nothing else) that are hidden
// and end as a journal's name does: the only ones whose names the program's looks at a folder
// (the leftovers of killed runs, the notices Open owes, the ECR pairs' changes of names) hold
// further against their shapes. Sorted as QDir sorts names. A folder of many reports, prints and
// PDFs costs a glance at each name, not a look at each file: only a name kept is looked up where
// the folder does not tell what it names.
QStringList HiddenJournalNamesIn(const QString& folder);

}  // namespace brevane
