// The program's file layer in front of the engine's own: each method passes the call through to
// the engine's "unix" layer and, where it fails, keeps the system's error number it left, read at
// once. Nothing else is added: a successful call costs one call more.
#include "core/db/engine_files.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>

namespace brevane::db {

namespace {

// ---- The failures kept ----

struct Failure {
    int code = SQLITE_OK;
    int error = 0;
};

// The last failures of the engine's file calls on one thread, and how many there were: a cause is
// asked within one call of the engine, whose failures are few (one, and those of undoing its
// change), so that the first of them is still there.
constexpr int kFailuresKept = 16;
struct Failures {
    std::uint64_t made = 0;
    Failure kept[kFailuresKept];
};
thread_local Failures failures;

// Whether a code a file call answers is a failure of the call (the system refused it), not a
// state the engine meets on its ordinary road: a read past the file's end, a file to remove that
// is not there, a lock another connection holds.
bool failed(int code) {
    switch (code & 0xff) {
    case SQLITE_IOERR: return code != SQLITE_IOERR_SHORT_READ && code != SQLITE_IOERR_DELETE_NOENT;
    case SQLITE_FULL:
    case SQLITE_CANTOPEN: return true;
    default: return false;
    }
}

void keep(int code, int error) {
    if (!failed(code)) return;
    // The engine's layer answers a full disk as SQLITE_FULL, without the error number of a write
    // that wrote less than it was given.
    if ((code & 0xff) == SQLITE_FULL && error != ENOSPC && error != EDQUOT) error = ENOSPC;
    failures.kept[failures.made % kFailuresKept] = {code, error};
    ++failures.made;
}

// Makes a call of the engine's layer, keeping its failure with the error number it left.
template <class Call>
int passed(Call&& call) {
    errno = 0;
    const int code = call();
    if (code != SQLITE_OK) keep(code, errno);
    return code;
}

// ---- The files ----

sqlite3_vfs* engine = nullptr;

// A file as the program's layer hands it to the engine: its methods, the engine's own file behind.
struct File {
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
const sqlite3_io_methods& methods(sqlite3_file* f) { return *real(f)->pMethods; }

int close(sqlite3_file* f) { return passed([&] { return methods(f).xClose(real(f)); }); }
int read(sqlite3_file* f, void* bytes, int n, sqlite3_int64 at) {
    return passed([&] { return methods(f).xRead(real(f), bytes, n, at); });
}
int write(sqlite3_file* f, const void* bytes, int n, sqlite3_int64 at) {
    return passed([&] { return methods(f).xWrite(real(f), bytes, n, at); });
}
int truncate(sqlite3_file* f, sqlite3_int64 size) { return passed([&] { return methods(f).xTruncate(real(f), size); }); }
int sync(sqlite3_file* f, int flags) { return passed([&] { return methods(f).xSync(real(f), flags); }); }
int fileSize(sqlite3_file* f, sqlite3_int64* size) { return passed([&] { return methods(f).xFileSize(real(f), size); }); }
int lock(sqlite3_file* f, int level) { return passed([&] { return methods(f).xLock(real(f), level); }); }
int unlock(sqlite3_file* f, int level) { return passed([&] { return methods(f).xUnlock(real(f), level); }); }
int reserved(sqlite3_file* f, int* out) { return passed([&] { return methods(f).xCheckReservedLock(real(f), out); }); }
int control(sqlite3_file* f, int op, void* arg) {
    const int code = passed([&] { return methods(f).xFileControl(real(f), op, arg); });
    // The layers a file goes through, the program's first, as the engine's own shims name them.
    if (op == SQLITE_FCNTL_VFSNAME && code == SQLITE_OK && arg) {
        char*& name = *static_cast<char**>(arg);
        char* both = sqlite3_mprintf("%s/%s", kEngineFilesName, name ? name : "");
        sqlite3_free(name);
        name = both;
    }
    return code;
}
int sectorSize(sqlite3_file* f) { return methods(f).xSectorSize(real(f)); }
int characteristics(sqlite3_file* f) { return methods(f).xDeviceCharacteristics(real(f)); }
int shmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    return passed([&] { return methods(f).xShmMap(real(f), page, size, extend, out); });
}
int shmLock(sqlite3_file* f, int offset, int n, int flags) {
    return passed([&] { return methods(f).xShmLock(real(f), offset, n, flags); });
}
void shmBarrier(sqlite3_file* f) { methods(f).xShmBarrier(real(f)); }
int shmUnmap(sqlite3_file* f, int deleteFlag) { return passed([&] { return methods(f).xShmUnmap(real(f), deleteFlag); }); }
int fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
    return passed([&] { return methods(f).xFetch(real(f), at, n, out); });
}
int unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) { return passed([&] { return methods(f).xUnfetch(real(f), at, p); }); }

constexpr sqlite3_io_methods methodsOf(int version) {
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

// The methods of the version the engine's own file has: the engine calls none it lacks (a version
// 1 file keeps no WAL index, one of 2 maps no pages).
const sqlite3_io_methods* methodsOfVersion(int version) {
    static constexpr sqlite3_io_methods kVersions[] = {methodsOf(1), methodsOf(2), methodsOf(3)};
    return &kVersions[std::clamp(version, 1, 3) - 1];
}

// ---- The layer ----

int openFile(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    auto* file = reinterpret_cast<File*>(f);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    const int code = passed([&] { return engine->xOpen(engine, name, file->real, flags, outFlags); });
    // Closed by the engine only where it has methods: as the engine's own file has them.
    file->base.pMethods = file->real->pMethods ? methodsOfVersion(file->real->pMethods->iVersion) : nullptr;
    return code;
}
int remove(sqlite3_vfs*, const char* name, int syncFolder) {
    return passed([&] { return engine->xDelete(engine, name, syncFolder); });
}
int access(sqlite3_vfs*, const char* name, int flags, int* out) {
    return passed([&] { return engine->xAccess(engine, name, flags, out); });
}
int fullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return passed([&] { return engine->xFullPathname(engine, name, n, out); });
}
void* dlOpen(sqlite3_vfs*, const char* name) { return engine->xDlOpen(engine, name); }
void dlError(sqlite3_vfs*, int n, char* out) { engine->xDlError(engine, n, out); }
void (*dlSym(sqlite3_vfs*, void* lib, const char* symbol))(void) { return engine->xDlSym(engine, lib, symbol); }
void dlClose(sqlite3_vfs*, void* lib) { engine->xDlClose(engine, lib); }
int randomness(sqlite3_vfs*, int n, char* out) { return engine->xRandomness(engine, n, out); }
int sleep(sqlite3_vfs*, int us) { return engine->xSleep(engine, us); }
int currentTime(sqlite3_vfs*, double* out) { return engine->xCurrentTime(engine, out); }
int lastError(sqlite3_vfs*, int n, char* out) { return engine->xGetLastError(engine, n, out); }
int currentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return engine->xCurrentTimeInt64(engine, out); }
int setSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr call) {
    return engine->xSetSystemCall(engine, name, call);
}
sqlite3_syscall_ptr getSystemCall(sqlite3_vfs*, const char* name) { return engine->xGetSystemCall(engine, name); }
const char* nextSystemCall(sqlite3_vfs*, const char* name) { return engine->xNextSystemCall(engine, name); }

sqlite3_vfs layer;

bool made() {
    engine = sqlite3_vfs_find("unix");
    if (!engine || engine->iVersion < 3) return false;
    layer.iVersion = 3;
    // Each file of the program's layer holds the engine's own right after it.
    layer.szOsFile = static_cast<int>(sizeof(File)) + engine->szOsFile;
    layer.mxPathname = engine->mxPathname;
    layer.zName = kEngineFilesName;
    layer.xOpen = openFile;
    layer.xDelete = remove;
    layer.xAccess = access;
    layer.xFullPathname = fullPathname;
    layer.xDlOpen = dlOpen;
    layer.xDlError = dlError;
    layer.xDlSym = dlSym;
    layer.xDlClose = dlClose;
    layer.xRandomness = randomness;
    layer.xSleep = sleep;
    layer.xCurrentTime = currentTime;
    layer.xGetLastError = lastError;
    layer.xCurrentTimeInt64 = currentTimeInt64;
    layer.xSetSystemCall = setSystemCall;
    layer.xGetSystemCall = getSystemCall;
    layer.xNextSystemCall = nextSystemCall;
    return sqlite3_vfs_register(&layer, 1) == SQLITE_OK;
}

// Made as the program starts, before any connection is opened.
[[maybe_unused]] const bool madeAtStart = UseEngineFiles();

}  // namespace

bool UseEngineFiles() {
    static const bool done = made();
    return done;
}

EngineFailureCause::EngineFailureCause() : from_(failures.made) {}

int EngineFailureCause::of(int code) const {
    // A failure of the engine's own (a constraint, a file held, a database at its largest) has no
    // call behind it.
    if (!failed(code)) return 0;
    const std::uint64_t made = failures.made;
    // Only those still kept: the first of many failures is lost first.
    const std::uint64_t first = std::max(from_, made > kFailuresKept ? made - kFailuresKept : 0);
    const auto at = [](std::uint64_t i) -> const Failure& { return failures.kept[i % kFailuresKept]; };
    for (std::uint64_t i = first; i < made; ++i)
        if (at(i).code == code) return at(i).error;
    for (std::uint64_t i = first; i < made; ++i)
        if ((at(i).code & 0xff) == (code & 0xff)) return at(i).error;
    return first < made ? at(first).error : 0;
}

}  // namespace brevane::db
