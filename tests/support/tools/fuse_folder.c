// A folder for tests of what a slow or failing share does to the program: a FUSE file system that
// passes every call through to a backing folder, after a delay, or fails chosen calls with a
// chosen errno, and notes each call with the thread that made it.
//
//     fuse_folder BACKING MOUNTPOINT CONTROL LOG
//
// CONTROL is read again whenever it changes (size or time), one rule a line:
//     delay MIN_MS MAX_MS          every call waits a time between the two first
//     block                        every call waits until the rule is gone (a hard-mounted share
//                                  whose server has gone), or until its caller is killed
//     fail OP ERRNO [PART]         OP (a name below, or "*") fails with ERRNO (a number or a name
//                                  such as EIO) on paths that hold PART
// LOG gets "<thread id> <op> <path>" for every call, the thread being the caller's in the kernel
// (for a program's main thread, its process id). The kernel is told to keep no attributes or
// names, so that every call of the program reaches this process, and the backing folder's inode
// numbers are passed on. Runs in the foreground until unmounted or ended by a signal.
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

static int gBacking = -1; // the backing folder, opened
static const char* gControl;
static int gLog = -1;

enum { kMaxFails = 32 };
struct Fail {
    char op[32];
    int error;
    char part[256];
};
static struct {
    pthread_mutex_t lock;
    struct timespec mtime;
    off_t size;
    int delayMin, delayMax;
    int block;
    int fails;
    struct Fail fail[kMaxFails];
} gRules = { .lock = PTHREAD_MUTEX_INITIALIZER, .size = -1 };

static int ErrnoByName(const char* s)
{
    static const struct {
        const char* name;
        int value;
    } names[] = { { "EIO", EIO }, { "ESTALE", ESTALE }, { "ENOTCONN", ENOTCONN },
        { "ENOSPC", ENOSPC }, { "EDQUOT", EDQUOT }, { "EACCES", EACCES }, { "EPERM", EPERM },
        { "EROFS", EROFS }, { "ENOENT", ENOENT }, { "EFBIG", EFBIG }, { "ETIMEDOUT", ETIMEDOUT },
        { "EHOSTDOWN", EHOSTDOWN }, { "ENOMEM", ENOMEM }, { "EAGAIN", EAGAIN } };
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
        if (strcmp(names[i].name, s) == 0)
            return names[i].value;
    return atoi(s);
}

// Reads the rules again when the control file changed since the last call.
static void LoadRules(void)
{
    struct stat st;
    if (stat(gControl, &st) != 0) {
        st.st_size = 0;
        st.st_mtim.tv_sec = 0;
        st.st_mtim.tv_nsec = 0;
    }
    if (st.st_size == gRules.size && st.st_mtim.tv_sec == gRules.mtime.tv_sec
        && st.st_mtim.tv_nsec == gRules.mtime.tv_nsec)
        return;
    gRules.size = st.st_size;
    gRules.mtime = st.st_mtim;
    gRules.delayMin = gRules.delayMax = 0;
    gRules.block = 0;
    gRules.fails = 0;
    FILE* f = fopen(gControl, "r");
    if (!f)
        return;
    char line[512];
    while (fgets(line, sizeof line, f)) {
        char word[32] = "", op[32] = "", err[32] = "", part[256] = "";
        int a = 0, b = 0;
        if (sscanf(line, "%31s", word) != 1)
            continue;
        if (strcmp(word, "block") == 0) {
            gRules.block = 1;
        } else if (strcmp(word, "delay") == 0 && sscanf(line, "%*s %d %d", &a, &b) == 2) {
            gRules.delayMin = a < 0 ? 0 : a;
            gRules.delayMax = b < gRules.delayMin ? gRules.delayMin : b;
        } else if (strcmp(word, "fail") == 0 && gRules.fails < kMaxFails
            && sscanf(line, "%*s %31s %31s %255s", op, err, part) >= 2) {
            struct Fail* fail = &gRules.fail[gRules.fails++];
            snprintf(fail->op, sizeof fail->op, "%s", op);
            fail->error = ErrnoByName(err);
            snprintf(fail->part, sizeof fail->part, "%s", part);
        }
    }
    fclose(f);
}

// Notes the call, waits as the rules say, and gives the errno the call is to fail with (0 to go
// on).
static int Enter(const char* op, const char* path)
{
    const struct fuse_context* context = fuse_get_context();
    if (gLog >= 0) {
        char line[4200];
        const int n = snprintf(
            line, sizeof line, "%d %s %s\n", context ? (int)context->pid : 0, op, path ? path : "");
        if (n > 0 && write(gLog, line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1) < 0)
            (void)0;
    }
    pthread_mutex_lock(&gRules.lock);
    LoadRules();
    int delay = gRules.delayMin;
    if (gRules.delayMax > gRules.delayMin)
        delay += rand() % (gRules.delayMax - gRules.delayMin + 1);
    int error = 0;
    for (int i = 0; i < gRules.fails && !error; ++i) {
        const struct Fail* fail = &gRules.fail[i];
        if ((strcmp(fail->op, "*") == 0 || strcmp(fail->op, op) == 0)
            && (!fail->part[0] || (path && strstr(path, fail->part))))
            error = fail->error;
    }
    int blocked = gRules.block;
    pthread_mutex_unlock(&gRules.lock);
    // A blocked call answers once the rule goes; a caller killed meanwhile interrupts it (the
    // kernel asks), as a share mounted hard lets a killed process go.
    while (blocked) {
        if (fuse_interrupted())
            return EINTR;
        struct timespec t = { 0, 10 * 1000000L };
        nanosleep(&t, NULL);
        pthread_mutex_lock(&gRules.lock);
        LoadRules();
        blocked = gRules.block;
        pthread_mutex_unlock(&gRules.lock);
    }
    if (delay > 0) {
        struct timespec t = { delay / 1000, (long)(delay % 1000) * 1000000L };
        while (nanosleep(&t, &t) != 0 && errno == EINTR)
            ;
    }
    return error;
}

// The path inside the backing folder: "." for the root.
static const char* In(const char* path)
{
    while (*path == '/')
        ++path;
    return *path ? path : ".";
}

#define ENTER(op, path)                                                                            \
    do {                                                                                           \
        const int failed_ = Enter(op, path);                                                       \
        if (failed_)                                                                               \
            return -failed_;                                                                       \
    } while (0)
#define RESULT(call) ((call) < 0 ? -errno : 0)

static void* Init(struct fuse_conn_info* conn, struct fuse_config* cfg)
{
    (void)conn;
    cfg->use_ino = 1;
    cfg->attr_timeout = 0;
    cfg->entry_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->nullpath_ok = 0;
    // A file removed while it is open is removed at once, not renamed aside by the library: a
    // rule that fails the program's renames would fail its removals too.
    cfg->hard_remove = 1;
    return NULL;
}

static int GetAttr(const char* path, struct stat* st, struct fuse_file_info* fi)
{
    ENTER("getattr", path);
    if (fi)
        return RESULT(fstat((int)fi->fh, st));
    return RESULT(fstatat(gBacking, In(path), st, AT_SYMLINK_NOFOLLOW));
}

static int Access(const char* path, int mask)
{
    ENTER("access", path);
    return RESULT(faccessat(gBacking, In(path), mask, 0));
}

static int ReadLink(const char* path, char* buf, size_t size)
{
    ENTER("readlink", path);
    const ssize_t n = readlinkat(gBacking, In(path), buf, size - 1);
    if (n < 0)
        return -errno;
    buf[n] = '\0';
    return 0;
}

static int OpenDir(const char* path, struct fuse_file_info* fi)
{
    ENTER("opendir", path);
    const int fd = openat(gBacking, In(path), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return -errno;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        const int e = errno;
        close(fd);
        return -e;
    }
    fi->fh = (uint64_t)(uintptr_t)dir;
    return 0;
}

static int ReadDir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset,
    struct fuse_file_info* fi, enum fuse_readdir_flags flags)
{
    (void)offset;
    (void)flags;
    ENTER("readdir", path);
    DIR* dir = (DIR*)(uintptr_t)fi->fh;
    rewinddir(dir);
    for (struct dirent* e = readdir(dir); e; e = readdir(dir)) {
        struct stat st;
        memset(&st, 0, sizeof st);
        st.st_ino = e->d_ino;
        st.st_mode = (mode_t)(DTTOIF(e->d_type));
        if (fill(buf, e->d_name, &st, 0, 0))
            break;
    }
    return 0;
}

static int ReleaseDir(const char* path, struct fuse_file_info* fi)
{
    (void)path;
    closedir((DIR*)(uintptr_t)fi->fh);
    return 0;
}

static int MkNod(const char* path, mode_t mode, dev_t rdev)
{
    ENTER("mknod", path);
    return RESULT(mknodat(gBacking, In(path), mode, rdev));
}

static int MkDir(const char* path, mode_t mode)
{
    ENTER("mkdir", path);
    return RESULT(mkdirat(gBacking, In(path), mode));
}

static int Unlink(const char* path)
{
    ENTER("unlink", path);
    return RESULT(unlinkat(gBacking, In(path), 0));
}

static int RmDir(const char* path)
{
    ENTER("rmdir", path);
    return RESULT(unlinkat(gBacking, In(path), AT_REMOVEDIR));
}

static int SymLink(const char* target, const char* path)
{
    ENTER("symlink", path);
    return RESULT(symlinkat(target, gBacking, In(path)));
}

static int Rename(const char* from, const char* to, unsigned int flags)
{
    ENTER("rename", from);
    return RESULT(renameat2(gBacking, In(from), gBacking, In(to), flags));
}

static int Link(const char* from, const char* to)
{
    ENTER("link", to);
    return RESULT(linkat(gBacking, In(from), gBacking, In(to), 0));
}

static int ChMod(const char* path, mode_t mode, struct fuse_file_info* fi)
{
    ENTER("chmod", path);
    if (fi)
        return RESULT(fchmod((int)fi->fh, mode));
    return RESULT(fchmodat(gBacking, In(path), mode, 0));
}

static int ChOwn(const char* path, uid_t uid, gid_t gid, struct fuse_file_info* fi)
{
    ENTER("chown", path);
    if (fi)
        return RESULT(fchown((int)fi->fh, uid, gid));
    return RESULT(fchownat(gBacking, In(path), uid, gid, AT_SYMLINK_NOFOLLOW));
}

static int Truncate(const char* path, off_t size, struct fuse_file_info* fi)
{
    ENTER("truncate", path);
    if (fi)
        return RESULT(ftruncate((int)fi->fh, size));
    const int fd = openat(gBacking, In(path), O_WRONLY);
    if (fd < 0)
        return -errno;
    const int r = RESULT(ftruncate(fd, size));
    close(fd);
    return r;
}

static int UTimeNs(const char* path, const struct timespec tv[2], struct fuse_file_info* fi)
{
    ENTER("utimens", path);
    if (fi)
        return RESULT(futimens((int)fi->fh, tv));
    return RESULT(utimensat(gBacking, In(path), tv, AT_SYMLINK_NOFOLLOW));
}

static int Create(const char* path, mode_t mode, struct fuse_file_info* fi)
{
    ENTER("create", path);
    const int fd = openat(gBacking, In(path), fi->flags, mode);
    if (fd < 0)
        return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int Open(const char* path, struct fuse_file_info* fi)
{
    ENTER("open", path);
    const int fd = openat(gBacking, In(path), fi->flags & ~O_NOFOLLOW);
    if (fd < 0)
        return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int Read(const char* path, char* buf, size_t size, off_t at, struct fuse_file_info* fi)
{
    ENTER("read", path);
    const ssize_t n = pread((int)fi->fh, buf, size, at);
    return n < 0 ? -errno : (int)n;
}

static int Write(
    const char* path, const char* buf, size_t size, off_t at, struct fuse_file_info* fi)
{
    ENTER("write", path);
    const ssize_t n = pwrite((int)fi->fh, buf, size, at);
    return n < 0 ? -errno : (int)n;
}

static int StatFs(const char* path, struct statvfs* st)
{
    ENTER("statfs", path);
    return RESULT(fstatvfs(gBacking, st));
}

static int Flush(const char* path, struct fuse_file_info* fi)
{
    (void)fi;
    ENTER("flush", path);
    return 0;
}

static int Release(const char* path, struct fuse_file_info* fi)
{
    (void)path;
    close((int)fi->fh);
    return 0;
}

static int FSync(const char* path, int datasync, struct fuse_file_info* fi)
{
    ENTER("fsync", path);
    return RESULT(datasync ? fdatasync((int)fi->fh) : fsync((int)fi->fh));
}

static int FAllocate(const char* path, int mode, off_t at, off_t length, struct fuse_file_info* fi)
{
    ENTER("fallocate", path);
    return RESULT(fallocate((int)fi->fh, mode, at, length));
}

static const struct fuse_operations kOperations = {
    .init = Init,
    .getattr = GetAttr,
    .access = Access,
    .readlink = ReadLink,
    .opendir = OpenDir,
    .readdir = ReadDir,
    .releasedir = ReleaseDir,
    .mknod = MkNod,
    .mkdir = MkDir,
    .unlink = Unlink,
    .rmdir = RmDir,
    .symlink = SymLink,
    .rename = Rename,
    .link = Link,
    .chmod = ChMod,
    .chown = ChOwn,
    .truncate = Truncate,
    .utimens = UTimeNs,
    .create = Create,
    .open = Open,
    .read = Read,
    .write = Write,
    .statfs = StatFs,
    .flush = Flush,
    .release = Release,
    .fsync = FSync,
    .fallocate = FAllocate,
};

int main(int argc, char** argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: %s BACKING MOUNTPOINT CONTROL LOG\n", argv[0]);
        return 2;
    }
    gBacking = open(argv[1], O_RDONLY | O_DIRECTORY);
    if (gBacking < 0) {
        perror(argv[1]);
        return 1;
    }
    gControl = argv[3];
    gLog = open(argv[4], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // Foreground, several threads (a delayed call holds up no other); every user reaches the
    // folder, the kernel checking the permissions the backing files have.
    char* args[] = { argv[0], argv[2], "-f", "-o",
        geteuid() == 0 ? "default_permissions,allow_other,fsname=vt-test-folder,max_threads=64"
                       : "default_permissions,fsname=vt-test-folder,max_threads=64",
        NULL };
    umask(0);
    return fuse_main(5, args, &kOperations, NULL);
}
