/*
 * Loaded into the utility by LD_PRELOAD, so that a test can watch what it
 * asks of the system and make the system refuse.  Each part is asked for
 * by a setting in the environment:
 *
 *   NAMECASE_TEST_FAILSYNC=text  fsync and fdatasync of a file whose full
 *                                name ends in text fail with EIO
 *   NAMECASE_TEST_FAILSTAT=text:n  the n-th fstatat of a name that ends
 *                                in text (counted from 1) fails with EIO
 *   NAMECASE_TEST_OUTLOG=file    each write to standard output is added
 *                                to file as "<count>:<bytes written>"
 *   NAMECASE_TEST_FILELOG=file   each open that succeeds, and each write
 *                                to, flush of and close of a descriptor,
 *                                is added to file as a line
 *                                "open|write|sync|close <offset> <bytes>
 *                                <full name>": for a pwrite the offset and
 *                                the bytes it wrote, for a write -1 and its
 *                                bytes, for an open, a flush or a close -1 0;
 *                                and each name given to a file by a link
 *                                or a rename as "name -1 0 <full new
 *                                name>" (or "noname -1 0 <new name>" when
 *                                it failed)
 *   NAMECASE_TEST_REFUSE=words   the system refuses as a FAT file system
 *                                does: "tmpfile", an open with O_TMPFILE
 *                                (EOPNOTSUPP); "link", linkat and link
 *                                (EPERM); "rename", renameat2 with flags
 *                                (EINVAL, as a file system without them);
 *                                "mode", fchmod (EPERM, as a kernel vfat
 *                                mount refuses a mode it can't store);
 *                                "modesys", fchmod (ENOSYS, as a FUSE FAT
 *                                file system)
 *   NAMECASE_TEST_SIGNALAT=s:n   the process gets signal s just before its
 *                                n-th write, flush, close or naming (the
 *                                events of the file log but the opens,
 *                                counted from 1)
 *   NAMECASE_TEST_SIGNALATREAD=s:n:text  the process gets signal s just
 *                                before its n-th pread of a file whose full
 *                                name ends in text (SIGSTOP: a test acts as
 *                                the board, then lets it go on)
 *
 * It is built without the sanitizers: their runtime wants to be the first
 * library of the process, and this one is loaded before it.
 */
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

enum {
	namemax = 4096,		/* a full name from /proc */
	linemax = namemax + 64,	/* one line of the file log: a word, two numbers, a name */
};

enum { outlog, filelog, nlogs };

static const char *const logvars[nlogs] = { "NAMECASE_TEST_OUTLOG", "NAMECASE_TEST_FILELOG" };
static int logfd[nlogs] = { -1, -1 };

typedef ssize_t writefn(int, const void *, size_t);
typedef ssize_t pwritefn(int, const void *, size_t, off_t);
typedef ssize_t pwrite64fn(int, const void *, size_t, off64_t);
typedef ssize_t preadfn(int, void *, size_t, off_t);
typedef ssize_t pread64fn(int, void *, size_t, off64_t);
typedef int fdfn(int);
typedef int openfn(const char *, int, ...);
typedef int openatfn(int, const char *, int, ...);
typedef int open2fn(const char *, int);
typedef int linkatfn(int, const char *, int, const char *, int);
typedef int linkfn(const char *, const char *);
typedef int renameat2fn(int, const char *, int, const char *, unsigned);
typedef int renameatfn(int, const char *, int, const char *);

static void *
real(const char *name)
{
	void *f = dlsym(RTLD_NEXT, name);

	if (f == nullptr)
		abort();
	return f;
}

static bool
islog(int fd)
{
	return fd >= 0 && (fd == logfd[outlog] || fd == logfd[filelog]);
}

/* The log asked for, opened on first use, or -1. */
static int
logof(int which)
{
	const char *path;

	if (logfd[which] >= 0)
		return logfd[which];
	path = getenv(logvars[which]);
	if (path == nullptr || *path == '\0')
		return -1;
	logfd[which] = ((openfn *)real("open"))(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
	return logfd[which];
}

static void
putlog(int which, const char *p, size_t n)
{
	static writefn *w;
	int fd = logof(which);
	ssize_t k;

	if (fd < 0)
		return;
	if (w == nullptr)
		w = (writefn *)real("write");
	for (; n > 0; p += k, n -= (size_t)k)
		if ((k = w(fd, p, n)) <= 0)
			abort();
}

/* The full name of the file of fd, as /proc shows it; "" when it has none. */
static void
nameof(int fd, char *name)
{
	char link[32];
	ssize_t n;

	snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
	n = readlink(link, name, namemax - 1);
	name[n > 0 ? n : 0] = '\0';
}

/* Count an event; the one NAMECASE_TEST_SIGNALAT names gets its signal before it happens. */
static void
tick(void)
{
	static long count, at = -1;
	static int sig;
	const char *s;

	if (at < 0) {
		s = getenv("NAMECASE_TEST_SIGNALAT");
		at = 0;
		if (s != nullptr && sscanf(s, "%d:%ld", &sig, &at) != 2)
			abort();
	}
	if (++count == at)
		raise(sig);
}

static void
logline(const char *what, long long off, ssize_t len, const char *name)
{
	char line[linemax];
	int n;

	if (logof(filelog) < 0)
		return;
	n = snprintf(line, sizeof line, "%s %lld %zd %s\n", what, off, len, name);
	if (n > 0)
		putlog(filelog, line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
}

static void
event(const char *what, int fd, long long off, ssize_t len)
{
	char name[namemax];

	if (islog(fd) || logof(filelog) < 0)
		return;
	nameof(fd, name);
	logline(what, off, len, name);
}

/* A name given by a link or a rename, relative to dir ("name"), or refused ("noname"). */
static void
named(int rc, int dir, const char *path)
{
	const char *what = rc == 0 ? "name" : "noname";
	char name[namemax], full[2 * namemax];

	if (path[0] != '/' && dir != AT_FDCWD) {
		nameof(dir, name);
		snprintf(full, sizeof full, "%s/%s", name, path);
	} else {
		snprintf(full, sizeof full, "%s", path);
	}
	if (rc != 0 || realpath(full, name) == nullptr) {
		logline(what, -1, 0, full);
		return;
	}
	logline(what, -1, 0, name);
}

/* Whether NAMECASE_TEST_REFUSE holds word. */
static bool
refused(const char *word)
{
	const char *s = getenv("NAMECASE_TEST_REFUSE"), *p;
	size_t n = strlen(word);

	if (s == nullptr)
		return false;
	for (p = strstr(s, word); p != nullptr; p = strstr(p + 1, word))
		if ((p == s || p[-1] == ' ') && (p[n] == '\0' || p[n] == ' '))
			return true;
	return false;
}

/* Whether a flush of fd is to fail. */
static bool
failsync(int fd)
{
	const char *tail = getenv("NAMECASE_TEST_FAILSYNC");
	char name[namemax];
	size_t n, t;

	if (tail == nullptr || *tail == '\0')
		return false;
	nameof(fd, name);
	n = strlen(name);
	t = strlen(tail);
	return n >= t && strcmp(name + n - t, tail) == 0;
}

static int
flush(int fd, const char *name)
{
	tick();
	event("sync", fd, -1, 0);
	if (failsync(fd)) {
		errno = EIO;
		return -1;
	}
	return ((fdfn *)real(name))(fd);
}

extern "C" ssize_t
write(int fd, const void *buf, size_t n)
{
	static writefn *w;
	char head[32];
	ssize_t k;
	int len, saved;

	if (w == nullptr)
		w = (writefn *)real("write");
	if (!islog(fd))
		tick();
	k = w(fd, buf, n);
	saved = errno;
	if (k > 0 && fd == STDOUT_FILENO && logof(outlog) >= 0) {
		len = snprintf(head, sizeof head, "%zd:", k);
		putlog(outlog, head, (size_t)len);
		putlog(outlog, static_cast<const char *>(buf), (size_t)k);
	}
	event("write", fd, -1, k);
	errno = saved;
	return k;
}

extern "C" ssize_t
pwrite(int fd, const void *buf, size_t n, off_t off)
{
	static pwritefn *w;
	ssize_t k;
	int saved;

	if (w == nullptr)
		w = (pwritefn *)real("pwrite");
	tick();
	k = w(fd, buf, n, off);
	saved = errno;
	event("write", fd, (long long)off, k);
	errno = saved;
	return k;
}

extern "C" ssize_t
pwrite64(int fd, const void *buf, size_t n, off64_t off)
{
	static pwrite64fn *w;
	ssize_t k;
	int saved;

	if (w == nullptr)
		w = (pwrite64fn *)real("pwrite64");
	tick();
	k = w(fd, buf, n, off);
	saved = errno;
	event("write", fd, (long long)off, k);
	errno = saved;
	return k;
}

/* Count a read of fd; the one NAMECASE_TEST_SIGNALATREAD names gets its signal before it happens. */
static void
readtick(int fd)
{
	static long count, at = -1;
	static int sig;
	static char tail[namemax];
	char name[namemax];
	const char *s;
	size_t n, t;

	if (at < 0) {
		s = getenv("NAMECASE_TEST_SIGNALATREAD");
		at = 0;
		if (s != nullptr && sscanf(s, "%d:%ld:%4095s", &sig, &at, tail) != 3)
			abort();
	}
	if (at == 0)
		return;
	nameof(fd, name);
	n = strlen(name);
	t = strlen(tail);
	if (n >= t && strcmp(name + n - t, tail) == 0 && ++count == at)
		raise(sig);
}

extern "C" ssize_t
pread(int fd, void *buf, size_t n, off_t off)
{
	static preadfn *r;

	if (r == nullptr)
		r = (preadfn *)real("pread");
	readtick(fd);
	return r(fd, buf, n, off);
}

extern "C" ssize_t
pread64(int fd, void *buf, size_t n, off64_t off)
{
	static pread64fn *r;

	if (r == nullptr)
		r = (pread64fn *)real("pread64");
	readtick(fd);
	return r(fd, buf, n, off);
}

extern "C" int
fsync(int fd)
{
	return flush(fd, "fsync");
}

extern "C" int
fdatasync(int fd)
{
	return flush(fd, "fdatasync");
}

extern "C" int
close(int fd)
{
	static fdfn *c;

	if (c == nullptr)
		c = (fdfn *)real("close");
	if (!islog(fd))
		tick();
	event("close", fd, -1, 0);
	return c(fd);
}

/*
 * The opens: each that succeeds is logged by the name the descriptor
 * has.  glibc may reach them by any of these names (__open_2 where the
 * flags are not known when the program is built).
 */
static int
opened(int fd)
{
	int saved = errno;

	if (fd >= 0)
		event("open", fd, -1, 0);
	errno = saved;
	return fd;
}

/* The mode that follows the flags, when they ask for one. */
static mode_t
modearg(int flags, va_list ap)
{
	if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE)
		return (mode_t)va_arg(ap, int);
	return 0;
}

/* An open with O_TMPFILE, refused as a file system without unnamed files refuses it. */
static bool
notmpfile(int flags)
{
	if ((flags & O_TMPFILE) != O_TMPFILE || !refused("tmpfile"))
		return false;
	errno = EOPNOTSUPP;
	return true;
}

extern "C" int
open(const char *path, int flags, ...)
{
	va_list ap;
	mode_t mode;

	va_start(ap, flags);
	mode = modearg(flags, ap);
	va_end(ap);
	if (notmpfile(flags))
		return -1;
	return opened(((openfn *)real("open"))(path, flags, mode));
}

extern "C" int
open64(const char *path, int flags, ...)
{
	va_list ap;
	mode_t mode;

	va_start(ap, flags);
	mode = modearg(flags, ap);
	va_end(ap);
	if (notmpfile(flags))
		return -1;
	return opened(((openfn *)real("open64"))(path, flags, mode));
}

extern "C" int
openat(int dir, const char *path, int flags, ...)
{
	va_list ap;
	mode_t mode;

	va_start(ap, flags);
	mode = modearg(flags, ap);
	va_end(ap);
	if (notmpfile(flags))
		return -1;
	return opened(((openatfn *)real("openat"))(dir, path, flags, mode));
}

extern "C" int
openat64(int dir, const char *path, int flags, ...)
{
	va_list ap;
	mode_t mode;

	va_start(ap, flags);
	mode = modearg(flags, ap);
	va_end(ap);
	if (notmpfile(flags))
		return -1;
	return opened(((openatfn *)real("openat64"))(dir, path, flags, mode));
}

extern "C" int
__open_2(const char *path, int flags)
{
	return opened(((open2fn *)real("__open_2"))(path, flags));
}

extern "C" int
__open64_2(const char *path, int flags)
{
	return opened(((open2fn *)real("__open64_2"))(path, flags));
}

extern "C" int
linkat(int olddir, const char *from, int newdir, const char *to, int flags)
{
	int rc, saved;

	tick();
	if (refused("link")) {
		named(-1, newdir, to);
		errno = EPERM;
		return -1;
	}
	rc = ((linkatfn *)real("linkat"))(olddir, from, newdir, to, flags);
	saved = errno;
	named(rc, newdir, to);
	errno = saved;
	return rc;
}

extern "C" int
link(const char *from, const char *to)
{
	int rc, saved;

	tick();
	if (refused("link")) {
		named(-1, AT_FDCWD, to);
		errno = EPERM;
		return -1;
	}
	rc = ((linkfn *)real("link"))(from, to);
	saved = errno;
	named(rc, AT_FDCWD, to);
	errno = saved;
	return rc;
}

extern "C" int
renameat2(int olddir, const char *from, int newdir, const char *to, unsigned flags)
{
	int rc, saved;

	tick();
	if (flags != 0 && refused("rename")) {
		named(-1, newdir, to);
		errno = EINVAL;
		return -1;
	}
	rc = ((renameat2fn *)real("renameat2"))(olddir, from, newdir, to, flags);
	saved = errno;
	named(rc, newdir, to);
	errno = saved;
	return rc;
}

typedef int fchmodfn(int, mode_t);
typedef int fstatatfn(int, const char *, struct stat *, int);

extern "C" int
fstatat(int dir, const char *path, struct stat *st, int flags)
{
	static long count;
	const char *s = getenv("NAMECASE_TEST_FAILSTAT"), *colon;
	size_t n = strlen(path), t;

	if (s != nullptr && (colon = strrchr(s, ':')) != nullptr) {
		t = (size_t)(colon - s);
		if (n >= t && strncmp(path + n - t, s, t) == 0 && ++count == atol(colon + 1)) {
			errno = EIO;
			return -1;
		}
	}
	return ((fstatatfn *)real("fstatat"))(dir, path, st, flags);
}

extern "C" int
fchmod(int fd, mode_t mode)
{
	if (refused("mode") || refused("modesys")) {
		errno = refused("mode") ? EPERM : ENOSYS;
		return -1;
	}
	return ((fchmodfn *)real("fchmod"))(fd, mode);
}

extern "C" int
renameat(int olddir, const char *from, int newdir, const char *to)
{
	int rc, saved;

	tick();
	rc = ((renameatfn *)real("renameat"))(olddir, from, newdir, to);
	saved = errno;
	named(rc, newdir, to);
	errno = saved;
	return rc;
}

extern "C" int
rename(const char *from, const char *to)
{
	int rc, saved;

	tick();
	rc = ((linkfn *)real("rename"))(from, to);
	saved = errno;
	named(rc, AT_FDCWD, to);
	errno = saved;
	return rc;
}
