/* The tests' own preload library: it ends a program as a kill, a crash or a power cut would, at
 * one of the steps by which the program and the database engine change the files of one folder,
 * and puts nothing else between the program and the system.
 *
 *   LD_PRELOAD=libbrevane_kill_steps.so BREVANE_STEPS_FOLDER=<folder> BREVANE_STEPS_LOG=<file>
 *     [BREVANE_STEPS_KILL_AT=<n>] [BREVANE_STEPS_FILE=<name>] [BREVANE_STEPS_KINDS=write,sync,...]
 *     [BREVANE_STEPS_WRITES=first] program ...
 *
 * A step is a call of write, pwrite, pwrite64, writev, pwritev (a "write"), fsync and fdatasync
 * (a "sync"), ftruncate and ftruncate64 (a "truncate"), rename, renameat and renameat2 (a
 * "rename"), link and linkat (a "link"), unlink and unlinkat (an "unlink") that touches the folder
 * or a file directly in it: a call on a descriptor is placed by the name /proc/self/fd gives it, a
 * call on names by the folder each name stands in. Each step counted is appended to the log
 * ("<n> write Mercy.CRF", "<n> rename .Mercy.CRF.Ab12Cd.compact Mercy.CRF", "<n> sync ." for the
 * folder itself) before it is made; the nth ends the process with SIGKILL instead, logged as
 * "<n> killed before write Mercy.CRF". Without BREVANE_STEPS_KILL_AT (or with 0) the steps are only
 * counted. BREVANE_STEPS_FILE counts only the steps on that name of the folder, BREVANE_STEPS_KINDS
 * only the kinds named, and BREVANE_STEPS_WRITES=first only the first write of each run of writes
 * to one file (any other step ends a run). With BREVANE_STEPS_FROM_ARM=1 the steps are counted only
 * once the program has called brevane_steps_arm() (which a program looks up with dlsym, so that it
 * runs alike without this library): a test's copy of the program arms it as the command it was
 * asked for begins.
 *
 * Without BREVANE_STEPS_FOLDER and BREVANE_STEPS_LOG it passes every call through untouched. The
 * settings are read at a process's first step, at brevane_steps_arm() and again in a copy of it
 * made by fork, so that a process that forks copies of itself can arm each copy by its
 * environment before it works. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static int configured = 0;  /* the settings were read in this process */
static int armed = 0;       /* brevane_steps_arm was called in this process */
static int active = 0;
static char folder[PATH_MAX];
static size_t folderLength = 0;
static char onlyFile[NAME_MAX + 1];
static char kinds[256];
static int firstWritesOnly = 0;
static long killAt = 0;
static long counted = 0;
static int logFd = -1;
static char lastWritten[PATH_MAX];

/* The system's own function of that name, looked up once. */
#define REAL(type, name, ...)                                                   \
    static type (*real)(__VA_ARGS__) = NULL;                                    \
    if (!real) *(void**)(&real) = dlsym(RTLD_NEXT, name)

static ssize_t realWrite(int fd, const void* bytes, size_t n) {
    REAL(ssize_t, "write", int, const void*, size_t);
    return real(fd, bytes, n);
}

static void afterFork(void) {
    pthread_mutex_init(&lock, NULL);
    configured = 0;
    armed = 0;
}

__attribute__((constructor)) static void installed(void) { pthread_atfork(NULL, NULL, afterFork); }

static void configure(void) {
    configured = 1;
    active = 0;
    counted = 0;
    lastWritten[0] = '\0';
    if (logFd >= 0) close(logFd);
    logFd = -1;
    const char* f = getenv("BREVANE_STEPS_FOLDER");
    const char* log = getenv("BREVANE_STEPS_LOG");
    if (!f || !*f || !log || !*log) return;
    if (!realpath(f, folder)) return;
    folderLength = strlen(folder);
    const char* file = getenv("BREVANE_STEPS_FILE");
    snprintf(onlyFile, sizeof onlyFile, "%s", file ? file : "");
    const char* k = getenv("BREVANE_STEPS_KINDS");
    snprintf(kinds, sizeof kinds, ",%s,", k ? k : "");
    const char* writes = getenv("BREVANE_STEPS_WRITES");
    firstWritesOnly = writes && strcmp(writes, "first") == 0;
    const char* at = getenv("BREVANE_STEPS_KILL_AT");
    killAt = at ? strtol(at, NULL, 10) : 0;
    const char* fromArm = getenv("BREVANE_STEPS_FROM_ARM");
    if (fromArm && strcmp(fromArm, "1") == 0 && !armed) return;
    logFd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    active = logFd >= 0;
}

/* The steps are counted from now on, the settings read again from the environment. */
EXPORT void brevane_steps_arm(void) {
    pthread_mutex_lock(&lock);
    armed = 1;
    configure();
    pthread_mutex_unlock(&lock);
}

/* The name in the folder of a path ("." for the folder itself); NULL when it is not there. */
static const char* nameInFolder(const char* path) {
    if (strncmp(path, folder, folderLength) != 0) return NULL;
    if (path[folderLength] == '\0') return ".";
    if (path[folderLength] != '/') return NULL;
    const char* name = path + folderLength + 1;
    return *name && !strchr(name, '/') ? name : NULL;
}

/* The name in the folder of the file a descriptor stands for, into out. */
static const char* nameOfDescriptor(int fd, char* out, size_t size) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, out, size - 1);
    if (n <= 0) return NULL;
    out[n] = '\0';
    static const char deleted[] = " (deleted)";
    const size_t d = sizeof deleted - 1;
    if ((size_t)n > d && strcmp(out + n - d, deleted) == 0) out[n - d] = '\0';
    const char* name = nameInFolder(out);
    if (!name) return NULL;
    memmove(out, name, strlen(name) + 1);
    return out;
}

/* The name in the folder of a path (from dirFd's folder where it is relative), into out; NULL
 * unless the folder the path leads into, its links followed, is the one watched. */
static const char* nameOfPath(int dirFd, const char* path, char* out, size_t size) {
    /* A file given a name by its descriptor (linkat of /proc/self/fd/<n>). */
    static const char byDescriptor[] = "/proc/self/fd/";
    if (strncmp(path, byDescriptor, sizeof byDescriptor - 1) == 0) {
        char* end = NULL;
        const long fd = strtol(path + sizeof byDescriptor - 1, &end, 10);
        return end && !*end ? nameOfDescriptor((int)fd, out, size) : NULL;
    }
    char whole[PATH_MAX * 2];
    if (path[0] == '/') {
        snprintf(whole, sizeof whole, "%s", path);
    } else {
        char base[PATH_MAX];
        if (dirFd == AT_FDCWD) {
            if (!getcwd(base, sizeof base)) return NULL;
        } else {
            char link[64];
            snprintf(link, sizeof link, "/proc/self/fd/%d", dirFd);
            const ssize_t n = readlink(link, base, sizeof base - 1);
            if (n <= 0) return NULL;
            base[n] = '\0';
        }
        snprintf(whole, sizeof whole, "%s/%s", base, path);
    }
    char* slash = strrchr(whole, '/');
    if (!slash || !slash[1]) return NULL;
    *slash = '\0';
    /* A folder that is gone is taken as it is named. */
    char resolved[PATH_MAX];
    const char* parent = *whole ? whole : "/";
    const char* place = realpath(parent, resolved) ? resolved : parent;
    const size_t length = strlen(slash + 1);
    if (strcmp(place, folder) != 0 || length >= size) return NULL;
    memcpy(out, slash + 1, length + 1);
    return out;
}

/* A step of that kind on the names given (one, or two for a rename or link; NULL where a name is
 * not in the folder): counted and logged, or the process ended before it. */
static void reach(const char* kind, const char* first, const char* second) {
    const int saved = errno;
    pthread_mutex_lock(&lock);
    if (!configured) configure();
    if (!active || (!first && !second)) goto done;
    if (*onlyFile && !(first && strcmp(first, onlyFile) == 0) && !(second && strcmp(second, onlyFile) == 0))
        goto done;
    char wanted[32];
    snprintf(wanted, sizeof wanted, ",%s,", kind);
    if (strcmp(kinds, ",,") != 0 && !strstr(kinds, wanted)) goto done;
    if (strcmp(kind, "write") == 0) {
        if (firstWritesOnly && strcmp(lastWritten, first) == 0) goto done;
        snprintf(lastWritten, sizeof lastWritten, "%s", first);
    } else {
        lastWritten[0] = '\0';
    }
    ++counted;
    char line[PATH_MAX * 2 + 64];
    const int killed = killAt > 0 && counted == killAt;
    const int n = snprintf(line, sizeof line, "%ld %s%s %s%s%s\n", counted, killed ? "killed before " : "", kind,
                           first ? first : "-", second ? " " : "", second ? second : "");
    realWrite(logFd, line, n < (int)sizeof line ? (size_t)n : sizeof line - 1);
    if (killed) {
        kill(getpid(), SIGKILL);
        for (;;) pause();
    }
done:
    pthread_mutex_unlock(&lock);
    errno = saved;
}

/* Quick: a process with nothing asked of it looks at no name. */
static int watching(void) {
    if (configured && !active) return 0;
    pthread_mutex_lock(&lock);
    if (!configured) configure();
    const int on = active;
    pthread_mutex_unlock(&lock);
    return on;
}

static void onDescriptor(const char* kind, int fd) {
    if (!watching()) return;
    char name[PATH_MAX];
    const int saved = errno;
    const char* n = nameOfDescriptor(fd, name, sizeof name);
    errno = saved;
    if (n) reach(kind, n, NULL);
}

static void onPaths(const char* kind, int fromDir, const char* from, int toDir, const char* to) {
    if (!watching()) return;
    char a[PATH_MAX], b[PATH_MAX];
    const int saved = errno;
    const char* first = from ? nameOfPath(fromDir, from, a, sizeof a) : NULL;
    const char* second = to ? nameOfPath(toDir, to, b, sizeof b) : NULL;
    errno = saved;
    if (first || second) reach(kind, first ? first : (second ? "-" : NULL), second);
}

EXPORT ssize_t write(int fd, const void* bytes, size_t n) {
    onDescriptor("write", fd);
    return realWrite(fd, bytes, n);
}

EXPORT ssize_t pwrite(int fd, const void* bytes, size_t n, off_t at) {
    REAL(ssize_t, "pwrite", int, const void*, size_t, off_t);
    onDescriptor("write", fd);
    return real(fd, bytes, n, at);
}

EXPORT ssize_t pwrite64(int fd, const void* bytes, size_t n, off64_t at) {
    REAL(ssize_t, "pwrite64", int, const void*, size_t, off64_t);
    onDescriptor("write", fd);
    return real(fd, bytes, n, at);
}

EXPORT ssize_t writev(int fd, const struct iovec* parts, int count) {
    REAL(ssize_t, "writev", int, const struct iovec*, int);
    onDescriptor("write", fd);
    return real(fd, parts, count);
}

EXPORT ssize_t pwritev(int fd, const struct iovec* parts, int count, off_t at) {
    REAL(ssize_t, "pwritev", int, const struct iovec*, int, off_t);
    onDescriptor("write", fd);
    return real(fd, parts, count, at);
}

EXPORT int fsync(int fd) {
    REAL(int, "fsync", int);
    onDescriptor("sync", fd);
    return real(fd);
}

EXPORT int fdatasync(int fd) {
    REAL(int, "fdatasync", int);
    onDescriptor("sync", fd);
    return real(fd);
}

EXPORT int ftruncate(int fd, off_t size) {
    REAL(int, "ftruncate", int, off_t);
    onDescriptor("truncate", fd);
    return real(fd, size);
}

EXPORT int ftruncate64(int fd, off64_t size) {
    REAL(int, "ftruncate64", int, off64_t);
    onDescriptor("truncate", fd);
    return real(fd, size);
}

EXPORT int rename(const char* from, const char* to) {
    REAL(int, "rename", const char*, const char*);
    onPaths("rename", AT_FDCWD, from, AT_FDCWD, to);
    return real(from, to);
}

EXPORT int renameat(int fromDir, const char* from, int toDir, const char* to) {
    REAL(int, "renameat", int, const char*, int, const char*);
    onPaths("rename", fromDir, from, toDir, to);
    return real(fromDir, from, toDir, to);
}

EXPORT int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    REAL(int, "renameat2", int, const char*, int, const char*, unsigned int);
    onPaths("rename", fromDir, from, toDir, to);
    return real(fromDir, from, toDir, to, flags);
}

EXPORT int link(const char* from, const char* to) {
    REAL(int, "link", const char*, const char*);
    onPaths("link", AT_FDCWD, from, AT_FDCWD, to);
    return real(from, to);
}

EXPORT int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    REAL(int, "linkat", int, const char*, int, const char*, int);
    onPaths("link", fromDir, from, toDir, to);
    return real(fromDir, from, toDir, to, flags);
}

EXPORT int unlink(const char* path) {
    REAL(int, "unlink", const char*);
    onPaths("unlink", AT_FDCWD, path, AT_FDCWD, NULL);
    return real(path);
}

EXPORT int unlinkat(int dir, const char* path, int flags) {
    REAL(int, "unlinkat", int, const char*, int);
    onPaths("unlink", dir, path, AT_FDCWD, NULL);
    return real(dir, path, flags);
}
