#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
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
    // made; taken: something stood under the name, or the name was taken from it before it was
    // locked (another copy of the program removed it).
    static std::unique_ptr<FileLock> createNew(const QString& path, bool* taken, QString* why = nullptr);
    // Makes a new file without a name in the folder and locks it, readable and writable by its
    // owner only: it is written, then named with linkAs. Null when the folder or its file
    // system makes no such file.
    static std::unique_ptr<FileLock> createUnnamed(const QString& folder);

    virtual ~FileLock();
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
    // Where the locked file stands now (after a move by another program, say); empty when no
    // name this program can reach leads to it: it has none, its file system was detached (a
    // stick pulled), or the system does not tell.
    QString currentPath() const;
    // True when the path (a folder, say) lies on the file system the file was on when it was
    // locked: a folder left behind by a file system that went (the empty mount folder of a
    // pulled stick) lies on another.
    bool onFileSystemOf(const QString& path) const;
    // Renames the locked file over target in one step (a file there is replaced) and makes
    // the change durable: the data of the file and the folder entry reach the disk.
    bool renameOver(const QString& target, QString* why = nullptr);
    // The same, only when nothing stands at target: false with taken set when something does.
    bool renameToFree(const QString& target, bool* taken, QString* why = nullptr);
    // The system's error number of the sync of the folder after the file took its last name,
    // which failed: the file stands under the name, but the name may not outlast a power cut,
    // which the caller tells; 0 when it passed, or before the file took a name.
    int nameSyncFailure() const { return nameSyncFailure_; }
    // Gives a file made without a name (createUnnamed) the name, only when nothing stands
    // there, and, with sync, makes the name reach the disk: false with taken set when something
    // does.
    bool linkAs(const QString& path, bool* taken, QString* why = nullptr, bool sync = true);
    // Writes the file's data to the disk; false, with the cause in why, when it could not. The
    // system tells a failed write-back once only, to the first sync that meets it: once a sync or
    // a write of the file failed, every later sync fails with that cause without asking the
    // system again, and the file never takes a name (renameOver, renameToFree).
    bool sync(QString* why = nullptr);
    // The same in two parts, for a sync that runs beside the windows while the windows' thread
    // goes on (RunBesideTheWindows, std::async): the step is taken here (SyncToDiskLater), and the
    // returned work, which the file must outlive, brings the data to the disk and answers 0 or the
    // system's error number, which the file keeps as sync does.
    std::function<int()> syncLater();
    // Adds the bytes at the end of the file and, with sync, makes them reach the disk; false
    // with why set when they could not be written (and the file then never takes a name).
    bool append(const QByteArray& bytes, QString* why = nullptr, bool sync = true);
    // The permission bits of the file.
    bool setMode(unsigned mode);
    unsigned mode() const;
    // Deletes the file, only when its path still names it; what was kept for it until it took
    // its name (the journal of a file made beside another) goes as well, once the file and what
    // goes with it are gone (othersGone): what could not be removed stays named by it, for the
    // next look at the folder's leftovers. False when something could not be removed.
    bool removeIfOurs();

    // Permission bits a new file gets from the user's file-creation mask.
    static unsigned newFileMode();

protected:
    FileLock(int fd, QString path);
    // Takes over the other's file and lock; the other holds nothing afterwards.
    FileLock(FileLock&& other) noexcept;
    // The file's data is on the disk and it is about to take a new name; false, with the cause,
    // when what must reach the disk first could not: the file keeps the name it has.
    virtual bool takingName(QString* /*why*/) { return true; }
    // The file has taken its name, or has been removed.
    virtual void settled() {}
    // The file has been removed: what goes with it is removed too. False when something of it
    // could not be, which keeps what names it (settled is not called).
    virtual bool othersGone() { return true; }

private:
    // Brings the file's data to the disk before a rename; false, with the cause, if it cannot.
    bool readyForName(QString* why);
    // The file stands under target now: the folder entry is made to last.
    void tookName(const QString& target);

    int fd_ = -1;
    QString path_;
    // The file system the file was on when it was locked; kept, so that nothing later (a file
    // system detached under it) changes what it is compared with.
    unsigned long long device_ = 0;
    // This handle removed the file's name (removeIfOurs): what goes with it is still its own.
    bool removed_ = false;
    int nameSyncFailure_ = 0;
    // The system's error number of the first write or sync of the file that failed; 0 while none
    // did. Set by a sync that may run on another thread (syncLater).
    std::atomic<int> failed_{0};
};

// Makes the folder entries of the folder that holds path reach the disk (a new name, a rename);
// false, with errno set, when they could not.
bool SyncFolderOf(const QString& path);

// Gives the file the first of the names nameFor(1), nameFor(2), ... nameFor(999) under which
// nothing stands, nor beside it a journal or WAL file of the database engine's (which a report
// given that name would meet), replacing nothing (renameToFree); an empty name ends the list.
// The name it took; empty when no name was free, with why when a rename failed for another
// reason.
QString RenameToFirstFreeName(FileLock& file, const std::function<QString(int n)>& nameFor, QString* why = nullptr);

// The disk syncs of files and folders that the program's file layer asked for since it started
// (the database engine's own are not among them), for a count of what a command costs.
long long FileSyncCount();

// The program's one disk sync of a file's data (every sync of the program's own goes through it):
// counted (FileSyncCount), its step taken where it is called (FileStepHooks), so on the windows'
// thread, while the returned work, which may run beside the windows, brings the data of the file
// open at fd to the disk and answers 0, or the system's error number. A failure is told once only:
// the caller stops what rests on it and never takes a later sync of that file for a mend.
std::function<int()> SyncToDiskLater(int fd, const QString& path);
// Both parts at once: 0, or the system's error number.
int SyncToDisk(int fd, const QString& path);

// Removes the name of the regular file at path (a link, a folder or anything else stays); false
// with errno set when there was none or it could not be removed.
bool RemoveRegularFile(const QString& path);

// The system's call that makes a file without a name in a folder (open(2) with O_TMPFILE), for
// FileLock::createUnnamed: a test puts in its place one that fails as a file system without such
// files does (EOPNOTSUPP on a FAT or exFAT stick), where files are made under their names.
extern std::function<int(const char* folder)> UnnamedFileCall;

// Called before each write, sync, rename, link and unlink that the file layer makes, with what
// it is about to do ("write", "sync", "rename", "link", "unlink") and the path: a test ends the
// program there, as a kill would, to see what every instant of a command leaves.
struct FileStepHooks {
    static inline std::function<void(const char* step, const QString& path)> before;
    // Asked after before: a system error number has the step fail with it instead of being taken,
    // as a failing disk fails it (EIO, ENOSPC, EFBIG; a sync's failure told to that sync alone),
    // 0 has it taken; a test sees what each failing step leaves.
    static inline std::function<int(const char* step, const QString& path)> fails;
};

}  // namespace brevane
