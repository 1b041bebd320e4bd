#pragma once

// Counts the disk syncs SQLite asks of the file system: a file system of its own in front of
// the engine's own, passing everything through, made the default while a test holds a
// CountingFileLayer, and only for the connections opened meanwhile. A sync of a file counts one,
// and so does the sync of a folder that a deleted journal asks for. It can also let SQLite's
// writes past a file-size limit (SpareReportsFromFileSizeLimit), so that a test makes the disk
// full for every other file only, and tell a test of each read, write, sync, truncation and
// removal before it is made, and of each look at whether a program holds a file's reserved lock
// and each lock taken (OnDatabaseFileRead, OnDatabaseFileStep, OnDatabaseFileLockLook,
// OnDatabaseFileLock).
//
// The program has no such layer: every other test runs with the program's own in front of the
// engine's ("brevane" over "unix", core/db/engine_files.h), as the program ships, and only a test
// that counts syncs, spares the reports from a disk limit or watches the engine's reads and writes
// holds one, for as long as it needs it, in front of the program's.

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include <sys/resource.h>

#include <gtest/gtest.h>

namespace brevane::test {

namespace disk_syncs_detail {

inline long long count = 0;
inline sqlite3_vfs* parent = nullptr;
inline bool spared = false;
inline std::function<void(const char* step, const char* file)> beforeStep;
inline std::function<void(const char* file)> beforeRead;
inline std::function<void(const char* file)> beforeLockLook;
inline std::function<void(const char* file, int level)> beforeLock;

inline void step(const char* what, const char* file) {
    if (beforeStep) beforeStep(what, file ? file : "");
}

// Runs a write of SQLite's, past the file-size limit while SQLite's files are spared.
template <class F>
int unlimited(F&& write) {
    if (!spared) return write();
    rlimit limited{};
    getrlimit(RLIMIT_FSIZE, &limited);
    rlimit open = limited;
    open.rlim_cur = open.rlim_max;
    setrlimit(RLIMIT_FSIZE, &open);
    const int rc = write();
    setrlimit(RLIMIT_FSIZE, &limited);
    return rc;
}

// The file as this file system hands it to SQLite: its own methods, the real file behind it.
struct File {
    sqlite3_file base;
    sqlite3_file* real;
    const char* name;
};

inline sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

inline int close(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
inline int read(sqlite3_file* f, void* b, int n, sqlite3_int64 at) {
    if (beforeRead) beforeRead(reinterpret_cast<File*>(f)->name);
    return real(f)->pMethods->xRead(real(f), b, n, at);
}
inline int write(sqlite3_file* f, const void* b, int n, sqlite3_int64 at) {
    step("write", reinterpret_cast<File*>(f)->name);
    return unlimited([&] { return real(f)->pMethods->xWrite(real(f), b, n, at); });
}
inline int truncate(sqlite3_file* f, sqlite3_int64 size) {
    step("truncate", reinterpret_cast<File*>(f)->name);
    return unlimited([&] { return real(f)->pMethods->xTruncate(real(f), size); });
}
inline int sync(sqlite3_file* f, int flags) {
    step("sync", reinterpret_cast<File*>(f)->name);
    ++count;
    return real(f)->pMethods->xSync(real(f), flags);
}
inline int fileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
inline int lock(sqlite3_file* f, int level) {
    if (beforeLock) beforeLock(reinterpret_cast<File*>(f)->name, level);
    return real(f)->pMethods->xLock(real(f), level);
}
inline int unlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
inline int reserved(sqlite3_file* f, int* out) {
    if (beforeLockLook) beforeLockLook(reinterpret_cast<File*>(f)->name);
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
inline int control(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
inline int sectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
inline int characteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
inline int shmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
}
inline int shmLock(sqlite3_file* f, int offset, int n, int flags) {
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
inline void shmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
inline int shmUnmap(sqlite3_file* f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); }
inline int fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
    return real(f)->pMethods->xFetch(real(f), at, n, out);
}
inline int unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) { return real(f)->pMethods->xUnfetch(real(f), at, p); }

inline sqlite3_io_methods methodsOf(int version) {
    sqlite3_io_methods m{};
    m.iVersion = version;
    m.xClose = close;
    m.xRead = read;
    m.xWrite = write;
    m.xTruncate = truncate;
    m.xSync = sync;
    m.xFileSize = fileSize;
    m.xLock = lock;
    m.xUnlock = unlock;
    m.xCheckReservedLock = reserved;
    m.xFileControl = control;
    m.xSectorSize = sectorSize;
    m.xDeviceCharacteristics = characteristics;
    if (version >= 2) {
        m.xShmMap = shmMap;
        m.xShmLock = shmLock;
        m.xShmBarrier = shmBarrier;
        m.xShmUnmap = shmUnmap;
    }
    if (version >= 3) {
        m.xFetch = fetch;
        m.xUnfetch = unfetch;
    }
    return m;
}

// The methods of the version the real file's methods have: SQLite calls no method they lack.
inline const sqlite3_io_methods* methodsOfVersion(int version) {
    static const sqlite3_io_methods tables[] = {methodsOf(1), methodsOf(2), methodsOf(3)};
    return &tables[std::clamp(version, 1, 3) - 1];
}

inline int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    auto* file = reinterpret_cast<File*>(f);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->name = name;
    const int rc = parent->xOpen(parent, name, file->real, flags, outFlags);
    file->base.pMethods = file->real->pMethods ? methodsOfVersion(file->real->pMethods->iVersion) : nullptr;
    return rc;
}
inline int remove(sqlite3_vfs*, const char* name, int syncFolder) {
    step("unlink", name);
    if (syncFolder) ++count;
    return parent->xDelete(parent, name, syncFolder);
}
inline int access(sqlite3_vfs*, const char* name, int flags, int* out) {
    return parent->xAccess(parent, name, flags, out);
}
inline int fullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return parent->xFullPathname(parent, name, n, out);
}
inline void* dlOpen(sqlite3_vfs*, const char* name) { return parent->xDlOpen(parent, name); }
inline void dlError(sqlite3_vfs*, int n, char* out) { parent->xDlError(parent, n, out); }
inline void (*dlSym(sqlite3_vfs*, void* lib, const char* symbol))(void) { return parent->xDlSym(parent, lib, symbol); }
inline void dlClose(sqlite3_vfs*, void* lib) { parent->xDlClose(parent, lib); }
inline int randomness(sqlite3_vfs*, int n, char* out) { return parent->xRandomness(parent, n, out); }
inline int sleep(sqlite3_vfs*, int us) { return parent->xSleep(parent, us); }
inline int currentTime(sqlite3_vfs*, double* out) { return parent->xCurrentTime(parent, out); }
inline int lastError(sqlite3_vfs*, int n, char* out) { return parent->xGetLastError(parent, n, out); }
inline int currentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return parent->xCurrentTimeInt64(parent, out); }

inline sqlite3_vfs vfs;
inline int holders = 0;

// Made once, in front of the default (the program's own); a connection opened through it keeps it.
inline bool install() {
    if (parent) return sqlite3_vfs_register(&vfs, 1) == SQLITE_OK;
    parent = sqlite3_vfs_find(nullptr);
    if (!parent) return false;
    std::memset(&vfs, 0, sizeof vfs);
    vfs.iVersion = 2;
    vfs.szOsFile = static_cast<int>(sizeof(File)) + parent->szOsFile;
    vfs.mxPathname = parent->mxPathname;
    vfs.zName = "brevane-counting-syncs";
    vfs.xOpen = open;
    vfs.xDelete = remove;
    vfs.xAccess = access;
    vfs.xFullPathname = fullPathname;
    vfs.xDlOpen = dlOpen;
    vfs.xDlError = dlError;
    vfs.xDlSym = dlSym;
    vfs.xDlClose = dlClose;
    vfs.xRandomness = randomness;
    vfs.xSleep = sleep;
    vfs.xCurrentTime = currentTime;
    vfs.xGetLastError = lastError;
    vfs.xCurrentTimeInt64 = currentTimeInt64;
    return sqlite3_vfs_register(&vfs, 1) == SQLITE_OK;
}

}  // namespace disk_syncs_detail

// While it lives, the counting file layer is the default one: the connections opened meanwhile
// go through it (and keep it, as a connection keeps its file layer). When it ends, the program's
// own is the default again.
class CountingFileLayer {
public:
    CountingFileLayer() {
        using namespace disk_syncs_detail;
        if (holders++ == 0) {
            EXPECT_TRUE(install()) << "the counting file layer could not be put in front";
        }
    }
    ~CountingFileLayer() {
        using namespace disk_syncs_detail;
        if (--holders > 0 || !parent) return;
        sqlite3_vfs_register(parent, 1);
        sqlite3_vfs_unregister(&vfs);
    }
    CountingFileLayer(const CountingFileLayer&) = delete;
    CountingFileLayer& operator=(const CountingFileLayer&) = delete;
};

// Whether a CountingFileLayer lives now.
inline bool CountingFileLayerHeld() { return disk_syncs_detail::holders > 0; }

// The syncs asked for through the counting file layer since the program started.
inline long long DiskSyncs() { return disk_syncs_detail::count; }

// While on, the files SQLite writes through the counting file layer (the reports, their journals)
// take no notice of a file-size limit the test set.
inline void SpareReportsFromFileSizeLimit(bool on) { disk_syncs_detail::spared = on; }

// Called before each write, sync, truncation and removal of a file of SQLite's through the
// counting file layer (a report, its journal, a copy being written) with the step ("write", "sync", "truncate", "unlink") and the
// file's name; empty: nothing is called.
inline void OnDatabaseFileStep(std::function<void(const char* step, const char* file)> hook) {
    disk_syncs_detail::beforeStep = std::move(hook);
}

// Called before each read of a file of SQLite's through the counting file layer, on the thread that
// reads, with the file's name; empty: nothing is called.
inline void OnDatabaseFileRead(std::function<void(const char* file)> hook) {
    disk_syncs_detail::beforeRead = std::move(hook);
}

// Called before each look through the counting file layer at whether a program holds a file's
// reserved lock (a change of it under way: the engine's look for a journal to play back, the
// program's own), on the thread that looks, with the file's name; empty: nothing is called.
inline void OnDatabaseFileLockLook(std::function<void(const char* file)> hook) {
    disk_syncs_detail::beforeLockLook = std::move(hook);
}

// Called before each lock the engine takes of a file through the counting file layer (the
// engine's look at whether another program holds it), on the thread that takes it, with the
// file's name and the lock's level; empty: nothing is called.
inline void OnDatabaseFileLock(std::function<void(const char* file, int level)> hook) {
    disk_syncs_detail::beforeLock = std::move(hook);
}

}  // namespace brevane::test
