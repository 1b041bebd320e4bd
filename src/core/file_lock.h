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
    // Makes a new, empty file at exactly this path (nothing that stands there is opened or
    // replaced) and locks it, readable and writable by its owner only. Null when it cannot be
    // made; taken: something stood under the name.
    static std::unique_ptr<FileLock> createNew(const QString& path, bool* taken, QString* why = nullptr);
    // A new file under a hidden name of the program's own beside a file,
    // ".<name>.<tag>.<kind>" (kind in small letters), journaled: its journal
    // (BesideFileJournal) names it and is on the disk before the file is made, records its
    // length and digest once it is whole (as renameOver or renameToFree begins), and goes when
    // the file has taken its name or has been removed, so that RemoveOwnLeftovers removes what
    // a killed run left of it and nothing else. Let go before either, the file is removed.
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
    // Adds the bytes at the end of the file and makes them reach the disk; false with why set
    // when they could not be written.
    bool append(const QByteArray& bytes, QString* why = nullptr);
    // The permission bits of the file.
    bool setMode(unsigned mode);
    unsigned mode() const;
    // Deletes the file, only when its path still names it (and its journal, for a file made
    // beside another).
    void removeIfOurs();

    // Permission bits a new file gets from the user's file-creation mask.
    static unsigned newFileMode();

private:
    FileLock(int fd, QString path) : fd_(fd), path_(std::move(path)) {}
    // A file made beside another is whole and about to take its name: the journal says so.
    void journalWhole();
    // The file has taken its name or is gone: its journal goes.
    void dropJournal();

    int fd_ = -1;
    QString path_;
    std::unique_ptr<FileLock> journal_;  // of a file made beside another, until it is settled
    QByteArray journalBytes_;
    bool journaledWhole_ = false;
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

// Opens the regular file at path for writing, made when missing with the permissions any new
// file of the user's gets, emptied (or, with append, written after what it holds). Only a file
// is written: a name that holds a symbolic link (whose target would get the bytes), a named pipe
// (which would hold the program until a reader came), a device or a folder is not, and the open
// never waits. What is opened is checked again from its handle, so that nothing put under the
// name between the look and the open is written to. Returns the descriptor, whose writes then
// wait as a file's do; -1 with kind set to what stands there (NonFileKindAt's words), or with
// why set when the file could not be opened.
int OpenFileForWriting(const QString& path, bool append, QString* kind, QString* why);

// Leftovers of this program's own that a killed run left in a folder: the files made beside a
// report, a print or a PDF (FileLock::createBeside) whose journals stand there, with the
// database engine's "-journal", "-wal" and "-shm" files of theirs. A file is removed only when
// its journal is whole, checked and held by no running copy of the program, and it is a
// regular file the run had not finished (the journal holds its name only) or one whose length
// and digest are those the journal recorded; the journal goes once its file is dealt with.
// Every other file stays exactly as it is, whatever its name. Returns the names removed.
QStringList RemoveOwnLeftovers(const QString& folder);

}  // namespace brevane
