#pragma once

#include <QString>

#include <memory>

namespace brevane {

// A file this copy of the program holds: an exclusive lock on the file itself (not on its
// name), which the system lets go when the file is released or the program ends, however it
// ends. Another copy that asks for the same file learns that it is busy. The lock stays with
// the file when the file is renamed, so a copy built under a name of our own keeps its lock
// when it takes the report's name.
class FileLock {
public:
    enum class Outcome { Locked, Busy, Failed };

    // Locks an existing file. Busy: another copy of the program holds it. why says what went
    // wrong when the file could not be locked.
    static std::unique_ptr<FileLock> lockExisting(const QString& path, Outcome* outcome, QString* why = nullptr);
    // Makes a new, empty file whose name is the pattern with its "XXXXXX" replaced by
    // characters that make it unique in its folder, and locks it. The file is readable and
    // writable by its owner only until setMode says otherwise. Null when none can be made.
    static std::unique_ptr<FileLock> createUnique(const QString& pattern, QString* why = nullptr);
    // createUnique with a hidden name of the program's own beside a file, ".<name>.XXXXXX.<kind>":
    // the shape RemoveOwnLeftovers knows for the kinds it names.
    static std::unique_ptr<FileLock> createBeside(const QString& file, const QString& kind, QString* why = nullptr);
    // Makes a new file at exactly this path that holds these bytes from the moment its name
    // appears, written to the disk with its name, so that a kill never leaves it empty or cut
    // short: made unnamed and then named where the file system can (ext4, XFS, tmpfs...),
    // elsewhere (a FAT drive) written the moment it is made. Readable and writable by its owner
    // only. Null when it cannot be made; taken: a file of that name was there.
    static std::unique_ptr<FileLock> createHolding(const QString& path, const QByteArray& bytes, bool* taken,
                                                   QString* why = nullptr);

    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    QString path() const { return path_; }
    // The open handle of the locked file, for writing into it; it stays the lock's.
    int descriptor() const { return fd_; }
    // True when the path names the locked file (and not another file put in its place).
    bool isAt(const QString& path) const;
    // True when no name on disk leads to the locked file any more (it was deleted, or its folder
    // removed): it lives on only in this handle, and is lost when the handle is let go.
    bool isNameless() const;
    // Where the locked file stands now (after a move by another program, say); empty when it
    // has no name or the system does not tell.
    QString currentPath() const;
    // Renames the locked file over target in one step (a file there is replaced) and makes
    // the change durable: the data of the file and the folder entry reach the disk.
    bool renameOver(const QString& target, QString* why = nullptr);
    // The same, only when nothing stands at target: false with taken set when something does.
    bool renameToFree(const QString& target, bool* taken, QString* why = nullptr);
    // Writes the file's data to the disk.
    bool sync();
    // The permission bits of the file.
    bool setMode(unsigned mode);
    unsigned mode() const;
    // Deletes the file, only when its path still names it.
    void removeIfOurs();

    // Permission bits a new file gets from the user's file-creation mask.
    static unsigned newFileMode();

private:
    FileLock(int fd, QString path) : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    QString path_;
};

// Makes the folder entries of the folder that holds path reach the disk (a new name, a rename).
void SyncFolderOf(const QString& path);

// What stands at the path when it is not a regular file, for a message ("a named pipe", "a
// folder", ...), with a symbolic link followed; empty for a regular file and when nothing
// stands there. Nothing is opened: opening a pipe or a device to read it can wait forever or
// act on the device.
QString NonRegularFileKind(const QString& path);
// The same for a name the program would write a file of its own under, where a link is not
// followed: "a symbolic link" (whatever it leads to, nowhere included), "a folder", "a named
// pipe", "a socket", "a device". Nothing is opened.
QString NonFileKindAt(const QString& path);
// What a file's type bits (st_mode) make it when it is no regular file, in the words above;
// empty for a regular file: for a file already open, whose type is read from its handle.
QString NonRegularKindOfMode(unsigned mode);
// The refusal of a name that holds something other than a file, for a message: "<named> is a
// named pipe, not a file; it is not replaced." named is how the sentence names the path ("The
// print file /x/A.prt").
QString NotReplacedText(const QString& named, const QString& kind);

// Leftovers of this program's own beside a report that a killed run left in a folder: a new
// report under construction (".X.CRF.XXXXXX.building"), a Save As copy (".X.CRF.XXXXXX.part" and
// the older ".X.CRF.part"), a compaction copy (".X.CRF.XXXXXX.compact"), with their database
// journals. A file is removed only when no copy of the program holds it and it is empty or a
// database; anything else is left alone. Returns the names removed.
QStringList RemoveOwnLeftovers(const QString& folder);

}  // namespace brevane
