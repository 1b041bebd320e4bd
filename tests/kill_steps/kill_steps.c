/* The tests' own preload library: it ends a program as a kill, a crash or a power cut would, at
 * one of the steps by which the program and the database engine change the files of one folder,
 * and puts nothing else between the program and the system.
 *
 *   LD_PRELOAD=libbrevane_kill_steps.so BREVANE_STEPS_FOLDER=<folder> BREVANE_STEPS_LOG=<file>
 *     [BREVANE_STEPS_KILL_AT=<n>] [BREVANE_STEPS_FILE=<name>] [BREVANE_STEPS_KINDS=write,sync,...]
 *     [BREVANE_STEPS_WRITES=first] [BREVANE_STEPS_FAIL_AT=<n> BREVANE_STEPS_FAIL_ERRNO=EIO|ENOSPC|EDQUOT|EFBIG]
 *     program ...
 *
 * A step is a call that changes a file of the folder or the folder itself:
 *   "write"     write, pwrite, writev, pwritev, pwritev2, sendfile and copy_file_range (the file
 *               written to), fallocate and posix_fallocate;
 *   "sync"      fsync and fdatasync;
 *   "truncate"  ftruncate, truncate by name, and open, openat and creat with O_TRUNC; and a write
 *               that puts zeros over the header of a "-journal" that had one, which is how the
 *               engine's persistent journal mode ends a change (the journal holds nothing since);
 *   "rename"    rename, renameat and renameat2;
 *   "link"      link and linkat;
 *   "unlink"    unlink and unlinkat;
 * with their 64 variants. A call on a descriptor is placed by the name /proc/self/fd gives it (a
 * file made without a name shows as "#<inode>", which the link that names it logs), a call on
 * names by the folder each name stands in. Each step counted is appended to the log ("<n> write
 * Mercy.CRF", "<n> rename .Mercy.CRF.Ab12Cd.compact Mercy.CRF", "<n> sync ." for the folder
 * itself) before it is made, a blank, a backslash, a tab or a line end in a name written as its
 * octal escape ("Mercy\040-\040A.pdf"); the nth ends the process with SIGKILL instead, logged as
 * "<n> killed before write Mercy.CRF". Steps that threads make at once may stand in the log out
 * of their order, each with its number. A step numbered after the one that ends the process ends
 * it too, logged the same way, whatever thread reaches it first: the thread that counted the kill
 * may have been stopped by a signal handler before it could end the process, and the handler's
 * step must not wait on it. Without BREVANE_STEPS_KILL_AT (or with 0) the steps are only
 * counted. BREVANE_STEPS_FILE counts only the steps on that name of the folder,
 * BREVANE_STEPS_KINDS only the kinds named, and BREVANE_STEPS_WRITES=first only the first write
 * of each run of writes to one file (any other step ends a run). With BREVANE_STEPS_FROM_ARM=1
 * the steps are counted only once the program has called brevane_steps_arm() (which a program
 * looks up with dlsym, so that it runs alike without this library): a test's copy of the program
 * arms it as the command it was asked for begins.
 *
 * With BREVANE_STEPS_FAIL_AT (and no kill) the nth step fails instead of running, as a failing
 * disk fails it: the call does nothing and returns -1 with BREVANE_STEPS_FAIL_ERRNO (EIO where
 * none is named; posix_fallocate returns the number), logged as "<n> failed EIO sync Mercy.CRF";
 * the process goes on. A sync fails once: a later sync of the same file passes through and
 * succeeds, as Linux tells a failed write-back once to each open file and then reports all is
 * well. A full disk stays full: once a step has failed with ENOSPC, every later write that would
 * grow a file of the folder (past its size, or a fallocate, sendfile or copy into it) fails with
 * ENOSPC too, logged the same way, until the process ends, while a write within a file's size and
 * every other step still run, as on a disk with no free block left; so does a user's share of the
 * disk used up (EDQUOT), with EDQUOT. EIO (a sector or a write-back the disk refused) and EFBIG
 * (the first write past a limit on a file's size) fail that one step: whatever the program does
 * next with that file is judged from the log, where its failure stands.
 *
 * Without BREVANE_STEPS_FOLDER and BREVANE_STEPS_LOG it passes every call through untouched. The
 * settings are read as the library is loaded, at brevane_steps_arm(), and again at the first step
 * of a copy of the process made by fork, so that a process that forks copies of itself can arm
 * each copy by its environment before it works.
 *
 * What a step does here is safe in a signal handler, which may write while the thread it stopped
 * is in the middle of a step: no lock, no allocation, nothing but the system's own calls; and
 * every call passed through sees the errno it would have seen without the library. */

#define _GNU_SOURCE
/* The library defines open and its kin itself: no checking wrappers of the C library over them. */
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

/* ---- The system's own functions, looked up as the library is loaded (a signal handler may not
 * look one up) ---- */

static struct {
    ssize_t (*write)(int, const void*, size_t);
    ssize_t (*pwrite)(int, const void*, size_t, off_t);
    ssize_t (*pwrite64)(int, const void*, size_t, off64_t);
    ssize_t (*writev)(int, const struct iovec*, int);
    ssize_t (*pwritev)(int, const struct iovec*, int, off_t);
    ssize_t (*pwritev64)(int, const struct iovec*, int, off64_t);
    ssize_t (*pwritev2)(int, const struct iovec*, int, off_t, int);
    ssize_t (*pwritev64v2)(int, const struct iovec*, int, off64_t, int);
    ssize_t (*sendfile)(int, int, off_t*, size_t);
    ssize_t (*sendfile64)(int, int, off64_t*, size_t);
    ssize_t (*copy_file_range)(int, off64_t*, int, off64_t*, size_t, unsigned int);
    int (*fallocate)(int, int, off_t, off_t);
    int (*fallocate64)(int, int, off64_t, off64_t);
    int (*posix_fallocate)(int, off_t, off_t);
    int (*posix_fallocate64)(int, off64_t, off64_t);
    int (*fsync)(int);
    int (*fdatasync)(int);
    int (*ftruncate)(int, off_t);
    int (*ftruncate64)(int, off64_t);
    int (*truncate)(const char*, off_t);
    int (*truncate64)(const char*, off64_t);
    int (*open)(const char*, int, ...);
    int (*open64)(const char*, int, ...);
    int (*openat)(int, const char*, int, ...);
    int (*openat64)(int, const char*, int, ...);
    int (*open_2)(const char*, int);
    int (*open64_2)(const char*, int);
    int (*openat_2)(int, const char*, int);
    int (*openat64_2)(int, const char*, int);
    int (*creat)(const char*, mode_t);
    int (*creat64)(const char*, mode_t);
    int (*rename)(const char*, const char*);
    int (*renameat)(int, const char*, int, const char*);
    int (*renameat2)(int, const char*, int, const char*, unsigned int);
    int (*link)(const char*, const char*);
    int (*linkat)(int, const char*, int, const char*, int);
    int (*unlink)(const char*);
    int (*unlinkat)(int, const char*, int);
} real;

/* The function of that name after this library's; looked up here only when a library's own
 * start calls it before this one has started. */
#define REAL(name) (real.name ? real.name : (*(void**)(&real.name) = dlsym(RTLD_NEXT, #name), real.name))
#define REAL_AS(field, symbol) \
    (real.field ? real.field : (*(void**)(&real.field) = dlsym(RTLD_NEXT, symbol), real.field))

static void lookUpAll(void) {
    (void)REAL(write), (void)REAL(pwrite), (void)REAL(pwrite64), (void)REAL(writev), (void)REAL(pwritev);
    (void)REAL(pwritev64), (void)REAL(pwritev2), (void)REAL(pwritev64v2), (void)REAL(sendfile);
    (void)REAL(sendfile64), (void)REAL(copy_file_range), (void)REAL(fallocate), (void)REAL(fallocate64);
    (void)REAL(posix_fallocate), (void)REAL(posix_fallocate64), (void)REAL(fsync), (void)REAL(fdatasync);
    (void)REAL(ftruncate), (void)REAL(ftruncate64), (void)REAL(truncate), (void)REAL(truncate64);
    (void)REAL(open), (void)REAL(open64), (void)REAL(openat), (void)REAL(openat64);
    (void)REAL_AS(open_2, "__open_2"), (void)REAL_AS(open64_2, "__open64_2");
    (void)REAL_AS(openat_2, "__openat_2"), (void)REAL_AS(openat64_2, "__openat64_2");
    (void)REAL(creat), (void)REAL(creat64), (void)REAL(rename), (void)REAL(renameat), (void)REAL(renameat2);
    (void)REAL(link), (void)REAL(linkat), (void)REAL(unlink), (void)REAL(unlinkat);
}

/* ---- The settings ---- */

/* The settings as read at one time, and the steps counted under them. Each reading of the
 * settings fills a slot of its own and then makes it the current one, so that a step under way
 * meanwhile reads the settings it began with and nothing changes under it; a slot is filled again
 * only after seven more readings. */
struct Settings {
    int active;
    char folder[PATH_MAX];
    size_t folderLength;
    char onlyFile[NAME_MAX + 1];
    char kinds[256];
    int firstWritesOnly;
    long killAt;
    long failAt;
    int failErrno;
    atomic_int full; /* a step failed with ENOSPC or EDQUOT: every later write that grows a file fails so */
    int logFd;
    atomic_long counted;
    atomic_ullong lastWritten; /* a digest of the name of the file of the last write; 0 none */
};
enum { kSlots = 8 };
static struct Settings slots[kSlots];
static unsigned filled = 0;
static _Atomic(struct Settings*) current = NULL;
static int armed = 0; /* brevane_steps_arm was called in this process */

/* A copy of the text into a buffer of that size, cut short where it is longer. */
static void copyText(char* out, size_t size, const char* text) {
    size_t i = 0;
    for (; text && text[i] && i + 1 < size; ++i) out[i] = text[i];
    out[i] = '\0';
}

/* The text a symbolic link holds (/proc/self/fd/<n>, /proc/self/cwd), into out; 0 when none. */
static size_t linkText(const char* link, char* out, size_t size) {
    const ssize_t n = readlink(link, out, size - 1);
    if (n <= 0) return 0;
    out[n] = '\0';
    return (size_t)n;
}

/* ---- Lines of the log, made without the C library's formatting ---- */

struct Line {
    char* at;
    char* end;
};
static void put(struct Line* l, const char* text) {
    while (*text && l->at < l->end) *l->at++ = *text++;
}
static void putNumber(struct Line* l, long n) {
    char digits[24];
    int i = 0;
    unsigned long u = n < 0 ? 0UL - (unsigned long)n : (unsigned long)n;
    do {
        digits[i++] = (char)('0' + u % 10);
        u /= 10;
    } while (u);
    if (n < 0 && l->at < l->end) *l->at++ = '-';
    while (i > 0 && l->at < l->end) *l->at++ = digits[--i];
}
/* A name, each blank, backslash, tab and line end written as a backslash and three octal digits. */
static void putName(struct Line* l, const char* name) {
    for (; *name && l->at < l->end; ++name) {
        const unsigned char c = (unsigned char)*name;
        if (c == ' ' || c == '\\' || c == '\t' || c == '\n') {
            if (l->end - l->at < 4) break;
            *l->at++ = '\\';
            *l->at++ = (char)('0' + (c >> 6));
            *l->at++ = (char)('0' + ((c >> 3) & 7));
            *l->at++ = (char)('0' + (c & 7));
        } else {
            *l->at++ = (char)c;
        }
    }
}

/* "/proc/self/fd/<fd>" into out. */
static void descriptorLink(int fd, char* out, size_t size) {
    struct Line l = {out, out + size - 1};
    put(&l, "/proc/self/fd/");
    putNumber(&l, fd);
    *l.at = '\0';
}

/* The folder a path names, its links followed, into out (as named where it is gone); 0 when it
 * cannot be said. */
static size_t folderOf(const char* path, char* out, size_t size) {
    const int fd = REAL(open)(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        copyText(out, size, path);
        return strlen(out);
    }
    char link[64];
    descriptorLink(fd, link, sizeof link);
    const size_t n = linkText(link, out, size);
    close(fd);
    return n;
}

static void configure(void) {
    const int saved = errno;
    struct Settings* s = &slots[filled++ % kSlots];
    if (s->active) close(s->logFd);
    s->active = 0;
    s->logFd = -1;
    atomic_store(&s->counted, 0);
    atomic_store(&s->lastWritten, 0);
    atomic_store(&s->full, 0);
    const char* f = getenv("BREVANE_STEPS_FOLDER");
    const char* log = getenv("BREVANE_STEPS_LOG");
    const char* fromArm = getenv("BREVANE_STEPS_FROM_ARM");
    if (f && *f && log && *log && (s->folderLength = folderOf(f, s->folder, sizeof s->folder)) > 0 &&
        !(fromArm && strcmp(fromArm, "1") == 0 && !armed)) {
        copyText(s->onlyFile, sizeof s->onlyFile, getenv("BREVANE_STEPS_FILE"));
        const char* k = getenv("BREVANE_STEPS_KINDS");
        struct Line l = {s->kinds, s->kinds + sizeof s->kinds - 1};
        put(&l, ",");
        put(&l, k ? k : "");
        put(&l, ",");
        *l.at = '\0';
        const char* writes = getenv("BREVANE_STEPS_WRITES");
        s->firstWritesOnly = writes && strcmp(writes, "first") == 0;
        const char* at = getenv("BREVANE_STEPS_KILL_AT");
        s->killAt = at ? strtol(at, NULL, 10) : 0;
        const char* failAt = getenv("BREVANE_STEPS_FAIL_AT");
        s->failAt = failAt ? strtol(failAt, NULL, 10) : 0;
        const char* failErrno = getenv("BREVANE_STEPS_FAIL_ERRNO");
        s->failErrno = failErrno && strcmp(failErrno, "ENOSPC") == 0   ? ENOSPC
                       : failErrno && strcmp(failErrno, "EDQUOT") == 0 ? EDQUOT
                       : failErrno && strcmp(failErrno, "EFBIG") == 0  ? EFBIG
                                                                        : EIO;
        s->logFd = REAL(open)(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        s->active = s->logFd >= 0;
    }
    atomic_store_explicit(&current, s, memory_order_release);
    errno = saved;
}

/* In a copy made by fork the settings are read again at its first step, once it has had the
 * time to set its environment; -1 while no thread is reading them, else the thread that is. */
static atomic_long reading = -1;

static void afterFork(void) {
    armed = 0;
    atomic_store(&reading, -1);
    atomic_store_explicit(&current, NULL, memory_order_release);
}

__attribute__((constructor)) static void installed(void) {
    lookUpAll();
    configure();
    pthread_atfork(NULL, NULL, afterFork);
}

/* The steps are counted from now on, the settings read again from the environment. */
EXPORT void brevane_steps_arm(void) {
    armed = 1;
    configure();
}

/* ---- Steps ---- */

/* The settings that count steps; NULL when nothing is asked of this process. The first step of a
 * copy made by fork reads them; another thread's step waits until they are read, and a step of a
 * signal handler that stopped the thread reading them is not counted (that thread cannot go on
 * until the handler returns). */
static struct Settings* watching(void) {
    struct Settings* s = atomic_load_explicit(&current, memory_order_acquire);
    if (!s) {
        const long self = (long)gettid();
        long none = -1;
        if (atomic_compare_exchange_strong(&reading, &none, self)) {
            configure();
        } else if (none == self) {
            return NULL;
        } else {
            while (!atomic_load_explicit(&current, memory_order_acquire)) sched_yield();
        }
        s = atomic_load_explicit(&current, memory_order_acquire);
    }
    return s->active ? s : NULL;
}

/* The name in the folder of a path ("." for the folder itself); NULL when it is not there. */
static const char* nameInFolder(const struct Settings* s, const char* path) {
    if (strncmp(path, s->folder, s->folderLength) != 0) return NULL;
    if (path[s->folderLength] == '\0') return ".";
    if (path[s->folderLength] != '/') return NULL;
    const char* name = path + s->folderLength + 1;
    return *name && !strchr(name, '/') ? name : NULL;
}

/* The name in the folder of the file a descriptor stands for, into out. */
static const char* nameOfDescriptor(const struct Settings* s, int fd, char* out, size_t size) {
    char link[64];
    descriptorLink(fd, link, sizeof link);
    const size_t n = linkText(link, out, size);
    if (n == 0) return NULL;
    static const char deleted[] = " (deleted)";
    const size_t d = sizeof deleted - 1;
    if (n > d && strcmp(out + n - d, deleted) == 0) out[n - d] = '\0';
    const char* name = nameInFolder(s, out);
    if (!name) return NULL;
    memmove(out, name, strlen(name) + 1);
    return out;
}

/* The name in the folder of a path (from dirFd's folder where it is relative), into out; NULL
 * unless the folder the path leads into, its links followed, is the one watched. */
static const char* nameOfPath(const struct Settings* s, int dirFd, const char* path, char* out, size_t size) {
    /* A file given a name by its descriptor (linkat of /proc/self/fd/<n>). */
    static const char byDescriptor[] = "/proc/self/fd/";
    if (strncmp(path, byDescriptor, sizeof byDescriptor - 1) == 0) {
        long fd = 0;
        const char* d = path + sizeof byDescriptor - 1;
        if (!*d) return NULL;
        for (; *d >= '0' && *d <= '9'; ++d) fd = fd * 10 + (*d - '0');
        return *d ? NULL : nameOfDescriptor(s, (int)fd, out, size);
    }
    char whole[PATH_MAX * 2];
    struct Line l = {whole, whole + sizeof whole - 1};
    if (path[0] != '/') {
        char base[PATH_MAX];
        char link[64];
        if (dirFd == AT_FDCWD) copyText(link, sizeof link, "/proc/self/cwd");
        else descriptorLink(dirFd, link, sizeof link);
        if (!linkText(link, base, sizeof base)) return NULL;
        put(&l, base);
        put(&l, "/");
    }
    put(&l, path);
    *l.at = '\0';
    char* slash = strrchr(whole, '/');
    if (!slash || !slash[1]) return NULL;
    *slash = '\0';
    char place[PATH_MAX];
    if (!folderOf(*whole ? whole : "/", place, sizeof place) || strcmp(place, s->folder) != 0) return NULL;
    copyText(out, size, slash + 1);
    return strlen(slash + 1) < size ? out : NULL;
}

/* A digest of a name (FNV-1a), never 0. */
static unsigned long long digestOf(const char* name) {
    unsigned long long h = 14695981039346656037ULL;
    for (; *name; ++name) h = (h ^ (unsigned char)*name) * 1099511628211ULL;
    return h ? h : 1;
}

/* The name of an errno the library fails a step with. */
static const char* errnoName(int e) {
    return e == ENOSPC ? "ENOSPC" : e == EDQUOT ? "EDQUOT" : e == EFBIG ? "EFBIG" : "EIO";
}

/* A step of that kind on the names given (one, or two for a rename or link; NULL where a name is
 * not in the folder): counted and logged, or the process ended before it; grows: a write that
 * would make its file larger. Returns the errno the step fails with instead of running, 0 where
 * it runs. */
static int reach(struct Settings* s, const char* kind, const char* first, const char* second, int grows) {
    if (!first && !second) return 0;
    if (*s->onlyFile && !(first && strcmp(first, s->onlyFile) == 0) && !(second && strcmp(second, s->onlyFile) == 0))
        return 0;
    char wanted[32];
    struct Line w = {wanted, wanted + sizeof wanted - 1};
    put(&w, ",");
    put(&w, kind);
    put(&w, ",");
    *w.at = '\0';
    if (strcmp(s->kinds, ",,") != 0 && !strstr(s->kinds, wanted)) return 0;
    if (strcmp(kind, "write") == 0) {
        const unsigned long long name = digestOf(first);
        if (atomic_exchange(&s->lastWritten, name) == name && s->firstWritesOnly) return 0;
    } else {
        atomic_store(&s->lastWritten, 0);
    }
    const long n = atomic_fetch_add(&s->counted, 1) + 1;
    /* The kill comes first, whatever thread reaches it: a step past the kill step ends the process
     * as well, for the thread that counted the kill may be the one a signal handler stopped to
     * make this very step, and would never go on to end it. */
    const int ends = s->killAt > 0 && n >= s->killAt;
    int fails = 0;
    if (!ends && s->failAt > 0 && n == s->failAt) fails = s->failErrno;
    else if (!ends && grows && atomic_load(&s->full)) fails = atomic_load(&s->full);
    if (fails == ENOSPC || fails == EDQUOT) atomic_store(&s->full, fails);
    char text[PATH_MAX * 2 + 64];
    struct Line l = {text, text + sizeof text - 1};
    putNumber(&l, n);
    if (ends) {
        put(&l, " killed before ");
    } else if (fails) {
        put(&l, " failed ");
        put(&l, errnoName(fails));
        put(&l, " ");
    } else {
        put(&l, " ");
    }
    put(&l, kind);
    put(&l, " ");
    putName(&l, first ? first : "-");
    if (second) {
        put(&l, " ");
        putName(&l, second);
    }
    put(&l, "\n");
    REAL(write)(s->logFd, text, (size_t)(l.at - text));
    if (ends) {
        kill(getpid(), SIGKILL);
        for (;;) pause();
    }
    return fails;
}

/* Whether a write of those bytes at that place (-1: the descriptor's own) puts zeros over the
 * header a "-journal" holds: how the engine's persistent journal mode ends a change. A new
 * change's header, which the engine writes with zeros for its first bytes too, goes where no
 * header stands. */
static int endsJournal(int fd, const char* name, off64_t at, const void* bytes, size_t n) {
    static const char suffix[] = "-journal";
    const size_t length = strlen(name), s = sizeof suffix - 1;
    if (!bytes || n < 4 || length <= s || strcmp(name + length - s, suffix) != 0) return 0;
    const unsigned char* b = bytes;
    if (b[0] | b[1] | b[2] | b[3]) return 0;
    if (at < 0) at = lseek64(fd, 0, SEEK_CUR);
    unsigned char header[4];
    return at == 0 && pread64(fd, header, sizeof header, 0) == (ssize_t)sizeof header &&
           (header[0] | header[1] | header[2] | header[3]) != 0;
}

/* Whether a write of n bytes at that place (-1: at the descriptor's place; -2: anywhere, a
 * fallocate, sendfile or copy) would make the file of the descriptor larger. */
static int growsFile(int fd, off64_t at, size_t n) {
    if (at == -2) return 1;
    struct stat64 st;
    if (fstat64(fd, &st) != 0) return 1;
    if (at < 0) {
        const int flags = fcntl(fd, F_GETFL);
        at = flags >= 0 && (flags & O_APPEND) ? st.st_size : lseek64(fd, 0, SEEK_CUR);
    }
    return at < 0 || at + (off64_t)n > st.st_size;
}

/* A step of that kind on the file of a descriptor; for a write, where it writes (-1: at the
 * descriptor's place; -2: anywhere) and its first bytes, which may end a journal. Returns the
 * errno the call fails with instead of running, 0 where it runs. */
static int onDescriptor(const char* kind, int fd, off64_t at, const void* bytes, size_t n) {
    struct Settings* s = watching();
    if (!s) return 0;
    const int saved = errno;
    char name[PATH_MAX];
    int fails = 0;
    if (nameOfDescriptor(s, fd, name, sizeof name)) {
        const int writing = strcmp(kind, "write") == 0;
        const int grows = writing && atomic_load(&s->full) && growsFile(fd, at, n);
        fails = reach(s, writing && endsJournal(fd, name, at, bytes, n) ? "truncate" : kind, name, NULL, grows);
    }
    errno = saved;
    return fails;
}

static int onPaths(const char* kind, int fromDir, const char* from, int toDir, const char* to) {
    struct Settings* s = watching();
    if (!s) return 0;
    const int saved = errno;
    char a[PATH_MAX], b[PATH_MAX];
    const char* first = from ? nameOfPath(s, fromDir, from, a, sizeof a) : NULL;
    const char* second = to ? nameOfPath(s, toDir, to, b, sizeof b) : NULL;
    int fails = 0;
    if (first || second) fails = reach(s, kind, first ? first : (second ? "-" : NULL), second, 0);
    errno = saved;
    return fails;
}

/* An open that empties the file it opens (O_TRUNC) is a truncation of it. */
static int onOpen(int dir, const char* path, int flags) {
    return flags & O_TRUNC ? onPaths("truncate", dir, path, AT_FDCWD, NULL) : 0;
}

/* Returns from a call that fails instead of running: -1, errno set. */
#define FAIL_IF(e)   \
    do {             \
        const int failure = (e); \
        if (failure) {           \
            errno = failure;     \
            return -1;           \
        }                        \
    } while (0)

/* The first bytes a list of pieces writes, where the first piece holds them. */
static const void* firstBytes(const struct iovec* parts, int count, size_t* n) {
    *n = count > 0 ? parts[0].iov_len : 0;
    return count > 0 ? parts[0].iov_base : NULL;
}

/* ---- The calls ---- */

EXPORT ssize_t write(int fd, const void* bytes, size_t n) {
    FAIL_IF(onDescriptor("write", fd, -1, bytes, n));
    return REAL(write)(fd, bytes, n);
}

EXPORT ssize_t pwrite(int fd, const void* bytes, size_t n, off_t at) {
    FAIL_IF(onDescriptor("write", fd, at, bytes, n));
    return REAL(pwrite)(fd, bytes, n, at);
}

EXPORT ssize_t pwrite64(int fd, const void* bytes, size_t n, off64_t at) {
    FAIL_IF(onDescriptor("write", fd, at, bytes, n));
    return REAL(pwrite64)(fd, bytes, n, at);
}

EXPORT ssize_t writev(int fd, const struct iovec* parts, int count) {
    size_t n;
    const void* bytes = firstBytes(parts, count, &n);
    FAIL_IF(onDescriptor("write", fd, -1, bytes, n));
    return REAL(writev)(fd, parts, count);
}

EXPORT ssize_t pwritev(int fd, const struct iovec* parts, int count, off_t at) {
    size_t n;
    const void* bytes = firstBytes(parts, count, &n);
    FAIL_IF(onDescriptor("write", fd, at, bytes, n));
    return REAL(pwritev)(fd, parts, count, at);
}

EXPORT ssize_t pwritev64(int fd, const struct iovec* parts, int count, off64_t at) {
    size_t n;
    const void* bytes = firstBytes(parts, count, &n);
    FAIL_IF(onDescriptor("write", fd, at, bytes, n));
    return REAL(pwritev64)(fd, parts, count, at);
}

EXPORT ssize_t pwritev2(int fd, const struct iovec* parts, int count, off_t at, int flags) {
    size_t n;
    const void* bytes = firstBytes(parts, count, &n);
    FAIL_IF(onDescriptor("write", fd, at, bytes, n));
    return REAL(pwritev2)(fd, parts, count, at, flags);
}

EXPORT ssize_t pwritev64v2(int fd, const struct iovec* parts, int count, off64_t at, int flags) {
    size_t n;
    const void* bytes = firstBytes(parts, count, &n);
    FAIL_IF(onDescriptor("write", fd, at, bytes, n));
    return REAL(pwritev64v2)(fd, parts, count, at, flags);
}

EXPORT ssize_t sendfile(int to, int from, off_t* at, size_t n) {
    FAIL_IF(onDescriptor("write", to, -2, NULL, 0));
    return REAL(sendfile)(to, from, at, n);
}

EXPORT ssize_t sendfile64(int to, int from, off64_t* at, size_t n) {
    FAIL_IF(onDescriptor("write", to, -2, NULL, 0));
    return REAL(sendfile64)(to, from, at, n);
}

EXPORT ssize_t copy_file_range(int from, off64_t* fromAt, int to, off64_t* toAt, size_t n, unsigned int flags) {
    FAIL_IF(onDescriptor("write", to, -2, NULL, 0));
    return REAL(copy_file_range)(from, fromAt, to, toAt, n, flags);
}

EXPORT int fallocate(int fd, int mode, off_t at, off_t n) {
    FAIL_IF(onDescriptor("write", fd, -2, NULL, 0));
    return REAL(fallocate)(fd, mode, at, n);
}

EXPORT int fallocate64(int fd, int mode, off64_t at, off64_t n) {
    FAIL_IF(onDescriptor("write", fd, -2, NULL, 0));
    return REAL(fallocate64)(fd, mode, at, n);
}

EXPORT int posix_fallocate(int fd, off_t at, off_t n) {
    const int fails = onDescriptor("write", fd, -2, NULL, 0);
    if (fails) return fails;
    return REAL(posix_fallocate)(fd, at, n);
}

EXPORT int posix_fallocate64(int fd, off64_t at, off64_t n) {
    const int fails = onDescriptor("write", fd, -2, NULL, 0);
    if (fails) return fails;
    return REAL(posix_fallocate64)(fd, at, n);
}

EXPORT int fsync(int fd) {
    FAIL_IF(onDescriptor("sync", fd, 0, NULL, 0));
    return REAL(fsync)(fd);
}

EXPORT int fdatasync(int fd) {
    FAIL_IF(onDescriptor("sync", fd, 0, NULL, 0));
    return REAL(fdatasync)(fd);
}

EXPORT int ftruncate(int fd, off_t size) {
    FAIL_IF(onDescriptor("truncate", fd, 0, NULL, 0));
    return REAL(ftruncate)(fd, size);
}

EXPORT int ftruncate64(int fd, off64_t size) {
    FAIL_IF(onDescriptor("truncate", fd, 0, NULL, 0));
    return REAL(ftruncate64)(fd, size);
}

EXPORT int truncate(const char* path, off_t size) {
    FAIL_IF(onPaths("truncate", AT_FDCWD, path, AT_FDCWD, NULL));
    return REAL(truncate)(path, size);
}

EXPORT int truncate64(const char* path, off64_t size) {
    FAIL_IF(onPaths("truncate", AT_FDCWD, path, AT_FDCWD, NULL));
    return REAL(truncate64)(path, size);
}

/* The mode an open takes only where it makes a file. */
#define MODE_OF(flags)                                                             \
    mode_t mode = 0;                                                               \
    if (((flags) & O_CREAT) || ((flags) & O_TMPFILE) == O_TMPFILE) {               \
        va_list more;                                                              \
        va_start(more, flags);                                                     \
        mode = va_arg(more, mode_t);                                               \
        va_end(more);                                                              \
    }

EXPORT int open(const char* path, int flags, ...) {
    MODE_OF(flags);
    FAIL_IF(onOpen(AT_FDCWD, path, flags));
    return REAL(open)(path, flags, mode);
}

EXPORT int open64(const char* path, int flags, ...) {
    MODE_OF(flags);
    FAIL_IF(onOpen(AT_FDCWD, path, flags));
    return REAL(open64)(path, flags, mode);
}

EXPORT int openat(int dir, const char* path, int flags, ...) {
    MODE_OF(flags);
    FAIL_IF(onOpen(dir, path, flags));
    return REAL(openat)(dir, path, flags, mode);
}

EXPORT int openat64(int dir, const char* path, int flags, ...) {
    MODE_OF(flags);
    FAIL_IF(onOpen(dir, path, flags));
    return REAL(openat64)(dir, path, flags, mode);
}

/* What a program built with the C library's checks calls for an open without a mode. */
EXPORT int __open_2(const char* path, int flags) {
    FAIL_IF(onOpen(AT_FDCWD, path, flags));
    return REAL_AS(open_2, "__open_2")(path, flags);
}

EXPORT int __open64_2(const char* path, int flags) {
    FAIL_IF(onOpen(AT_FDCWD, path, flags));
    return REAL_AS(open64_2, "__open64_2")(path, flags);
}

EXPORT int __openat_2(int dir, const char* path, int flags) {
    FAIL_IF(onOpen(dir, path, flags));
    return REAL_AS(openat_2, "__openat_2")(dir, path, flags);
}

EXPORT int __openat64_2(int dir, const char* path, int flags) {
    FAIL_IF(onOpen(dir, path, flags));
    return REAL_AS(openat64_2, "__openat64_2")(dir, path, flags);
}

EXPORT int creat(const char* path, mode_t mode) {
    FAIL_IF(onOpen(AT_FDCWD, path, O_TRUNC));
    return REAL(creat)(path, mode);
}

EXPORT int creat64(const char* path, mode_t mode) {
    FAIL_IF(onOpen(AT_FDCWD, path, O_TRUNC));
    return REAL(creat64)(path, mode);
}

EXPORT int rename(const char* from, const char* to) {
    FAIL_IF(onPaths("rename", AT_FDCWD, from, AT_FDCWD, to));
    return REAL(rename)(from, to);
}

EXPORT int renameat(int fromDir, const char* from, int toDir, const char* to) {
    FAIL_IF(onPaths("rename", fromDir, from, toDir, to));
    return REAL(renameat)(fromDir, from, toDir, to);
}

EXPORT int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    FAIL_IF(onPaths("rename", fromDir, from, toDir, to));
    return REAL(renameat2)(fromDir, from, toDir, to, flags);
}

EXPORT int link(const char* from, const char* to) {
    FAIL_IF(onPaths("link", AT_FDCWD, from, AT_FDCWD, to));
    return REAL(link)(from, to);
}

EXPORT int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    FAIL_IF(onPaths("link", fromDir, from, toDir, to));
    return REAL(linkat)(fromDir, from, toDir, to, flags);
}

EXPORT int unlink(const char* path) {
    FAIL_IF(onPaths("unlink", AT_FDCWD, path, AT_FDCWD, NULL));
    return REAL(unlink)(path);
}

EXPORT int unlinkat(int dir, const char* path, int flags) {
    FAIL_IF(onPaths("unlink", dir, path, AT_FDCWD, NULL));
    return REAL(unlinkat)(dir, path, flags);
}
