/*
 * The POSIX host's files by descriptor: the handle table, the safe open,
 * the backups, positioned reads and writes, and the looks at a file's
 * name; the console is console.cpp's.
 */
#include "host.h"

#include "boardpath.h"
#include "gate.h"
#include "hostlive.h"
#include "hostline.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif
#include <unistd.h>

static char reason[256];

static void
setreason(int e)
{
	snprintf(reason, sizeof reason, "%s", strerror(e));
}

const char *
hreason(void)
{
	return reason;
}

/*
 * Files by handle.  A handle names a slot that holds the descriptor, the
 * directory the file was found in (a descriptor too) and its name there,
 * and the host name to show; reads and writes go to the offset they are
 * given with pread and pwrite.  Every later look at the file's name, and
 * the backup's names, are relative to that directory: they reach the
 * file the path found, however deep it lies and whatever directory above
 * it this user can't enter.
 */
enum { maxfiles = 8 };

static struct {
	int fd;			/* -1: the slot is free */
	int dir;		/* the directory it was found in, for its place only */
	std::string leaf;	/* its name there */
	std::string name;	/* the host name to show, as it was found */
	std::string full;	/* and its full name, links resolved */
	std::string text;	/* the board's path text it was opened by; empty for a backup */
	bool readonly;		/* opened for reading only */
	int writers;		/* another process had it open for writing: 1, 0, -1 not known */
	std::string bak;	/* made by hcreate: the name in dir hkeep gives it */
	std::string tmp;	/* and the name in dir of its own it has, if any */
	bool kept;		/* hkeep gave it the name bak */
} files[maxfiles];

static void
initslots(void)
{
	static bool done;
	int h;

	if (done)
		return;
	for (h = 0; h < maxfiles; h++)
		files[h].fd = -1;
	done = true;
}

static hintline hint;		/* what the host can add to the last "not found" */
static bool hintrefused;	/* it is the path and why the open was refused, for the run to end */

/* A handle that names no open file. */
static bool
badhandle(int h)
{
	initslots();
	if (h >= 0 && h < maxfiles && files[h].fd >= 0)
		return false;
	setreason(EBADF);
	return true;
}

static int
freeslot(void)
{
	int h;

	initslots();
	for (h = 0; h < maxfiles && files[h].fd >= 0; h++)
		;
	if (h == maxfiles) {
		setreason(EMFILE);
		return -1;
	}
	return h;
}

/* The directory a host name lies in. */
static std::string
dirof(const std::string &name)
{
	size_t slash = name.rfind('/');

	return slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
}

/* The last part of a host name. */
static std::string
baseof(const std::string &name)
{
	size_t slash = name.rfind('/');

	return slash == std::string::npos ? name : name.substr(slash + 1);
}

/* The full name of name, the links of its directory resolved; name itself when that fails. */
static std::string
fullname(const std::string &name, bool whole)
{
	std::string s;
	char *full;

	full = realpath(whole ? name.c_str() : dirof(name).c_str(), nullptr);
	if (full == nullptr)
		return name;
	s = full;
	free(full);
	if (!whole)
		s += (s == "/" ? "" : "/") + baseof(name);
	return s;
}

static int
takeslot(int h, int fd, int dir, const std::string &leaf, const std::string &name)
{
	files[h].fd = fd;
	files[h].dir = dir;
	files[h].leaf = leaf;
	files[h].name = name;
	files[h].full = fullname(name, true);
	files[h].text.clear();
	files[h].readonly = false;
	files[h].writers = -1;
	files[h].bak.clear();
	files[h].tmp.clear();
	files[h].kept = false;
	return h;
}

/*
 * Open without following the caller into a trap: O_NONBLOCK so that a
 * FIFO or a device in the file's place can't make the open wait, then
 * anything but a regular file is refused.
 */
enum {
	notregular = -2,	/* openregular: the name is not a regular file */
	isconsole = -3,		/* it is the file standard output or error goes to: intowhich */
	flagged = -4,		/* openwritable: its flags forbid writing it in place (reason) */
	leased = -5,		/* openregular: a lease holder did not let go in leasewait */
};

/*
 * A program that holds a lease on a file (a file server such as Samba,
 * for a client's cached copy) is told when another opens it in a way the
 * lease does not allow, and the open fails (O_NONBLOCK) until it lets
 * go.  It is waited for this long, in steps; the system itself breaks
 * the lease only after /proc/sys/fs/lease-break-time (45 seconds).
 */
enum { leasesteps = 50, leasestepms = 100 };	/* 5 seconds */

static int intowhich;

/* Whether st is the file that descriptor fd writes to. */
static bool
samefile(const struct stat &st, int fd)
{
	struct stat c;

	return fstat(fd, &c) == 0 && c.st_dev == st.st_dev && c.st_ino == st.st_ino;
}

/*
 * Open without following the caller into a trap: a name that is not a
 * regular file is refused before it is opened, so that no device (a
 * modem line) sees an open; O_NONBLOCK so that one that takes its place
 * meanwhile can't make the open wait, and the open file is looked at
 * again; a lease holder is given a moment to let go.  A file that the console's output goes to (namecase >>
 * USER.IDX) is refused too: its text would be written into it.
 */
static int
openregular(int dir, const std::string &leaf, int flags)
{
	struct sigaction ign, old;
	struct timespec step;
	struct stat st;
	int fd, e, tries = 0;
	bool quiet;

	if (fstatat(dir, leaf.c_str(), &st, 0) == 0 && !S_ISREG(st.st_mode))
		return S_ISDIR(st.st_mode) ? (errno = EISDIR, -1) : notregular;
	/*
	 * An open that breaks a lease this process holds itself, by a
	 * descriptor it was started with, sends it SIGIO, whose default
	 * would end it: ignored while the open is tried.
	 */
	memset(&ign, 0, sizeof ign);
	ign.sa_handler = SIG_IGN;
	sigemptyset(&ign.sa_mask);
	quiet = sigaction(SIGIO, &ign, &old) == 0;
	for (;;) {
		fd = openat(dir, leaf.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
		if (fd >= 0 || (errno != EINTR && errno != EAGAIN))
			break;
		if (errno == EAGAIN) {
			if (tries++ == leasesteps) {
				fd = leased;
				break;
			}
			step.tv_sec = 0;
			step.tv_nsec = leasestepms * 1000000L;
			while (nanosleep(&step, &step) < 0 && errno == EINTR)
				;
		}
	}
	e = errno;
	if (quiet)
		sigaction(SIGIO, &old, nullptr);
	errno = e;
	if (fd == leased)
		return leased;
	if (fd < 0)
		return -1;
	if (fstat(fd, &st) < 0)
		e = errno;
	else if (!S_ISREG(st.st_mode))
		e = notregular;
	else if ((intowhich = (samefile(st, STDOUT_FILENO) ? intoout : 0) |
		     (samefile(st, STDERR_FILENO) ? intoerr : 0)) != 0)
		e = isconsole;
	else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) < 0)
		e = errno;
	else
		return fd;
	close(fd);
	if (e < 0)
		return e;
	errno = e;
	return -1;
}

/*
 * Open name for reading and writing, having looked at it first through a
 * descriptor for reading only: whether its flags forbid writing it in
 * place (the open for writing would fail with a bare EPERM), and whether
 * another process has it open for writing, which can only be learnt
 * before this one has.  What was learnt is of the file opened, or, if
 * the name was given to another file meanwhile, not known.
 */
static int
openwritable(int dir, const std::string &leaf, int &writers)
{
	struct stat a, b;
	const char *why;
	int fd, e;

	fd = openregular(dir, leaf, O_RDONLY);
	if (fd < 0)
		return fd;
	why = fileflags(fd);
	writers = why == nullptr ? writersopen(fd) : -1;
	e = fstat(fd, &a) < 0 ? errno : 0;
	if (close(fd) < 0 && e == 0)
		e = errno;
	if (why != nullptr) {
		snprintf(reason, sizeof reason, "%s", why);
		return flagged;
	}
	if (e != 0) {
		errno = e;
		return -1;
	}
	fd = openregular(dir, leaf, O_RDWR);
	if (fd < 0)
		return fd;
	if (fstat(fd, &b) < 0) {
		e = errno;
		close(fd);
		errno = e;
		return -1;
	}
	if (a.st_dev != b.st_dev || a.st_ino != b.st_ino)
		writers = -1;
	return fd;
}

/* Standard output or error goes into the board file just refused: the gate says what to do, and why. */
static void
intofile(int which)
{
	snprintf(reason, sizeof reason, "%s", gateinto(which));
}

/* Whether the lease that kept an open out is this process's own, by a descriptor it was started with. */
static bool
leasedbyself(int dir, const std::string &leaf)
{
	struct stat st;
	hholder who;

	return fstatat(dir, leaf.c_str(), &st, 0) == 0 && leaseholder(st, &who) > 0 && who.self;
}

/* The reason for an openregular that failed with fd: its own words for its codes, else the system's. */
static void
openreason(int fd, int dir, const std::string &leaf)
{
	if (fd == notregular)
		snprintf(reason, sizeof reason, "not a regular file");
	else if (fd == leased && leasedbyself(dir, leaf))
		snprintf(reason, sizeof reason, "namecase itself was started holding a lease on it; start it without "
		    "that descriptor");
	else if (fd == leased)
		snprintf(reason, sizeof reason, "another program, such as a file server, holds a lease on it "
		    "and did not give it up within %d seconds", leasesteps * leasestepms / 1000);
	else
		setreason(errno);
}

int
hopen(const char *path, int mode)
{
	std::string leaf, name;
	dosplace said;
	int h, fd, dir, writers = -1;

	hintrefused = false;
	hsetnotes({}, {});
	h = freeslot();
	if (h < 0)
		return -1;
	if (hostpath(path, dir, leaf, name, hint, said) < 0) {
		setreason(ENOENT);
		return -1;
	}
	fd = mode == hreadonly ? openregular(dir, leaf, O_RDONLY) : openwritable(dir, leaf, writers);
	if (fd == isconsole)
		intofile(intowhich);
	else if (fd < 0 && fd != flagged)
		openreason(fd, dir, leaf);
	if (fd < -1 || (fd < 0 && errno != ENOENT)) {
		hint = { { boardtext, path }, { ownwords, std::string(": ") + reason } };
		hintrefused = true;
	}
	if (fd < 0) {
		(void)close(dir);	/* opened for its place only: nothing to lose */
		return -1;
	}
	takeslot(h, fd, dir, leaf, name);
	files[h].text = path;
	hsetnotes(said.notes, said.warnings);
	files[h].readonly = mode == hreadonly;
	files[h].writers = writers;
	return h;
}

/* Each part of the line its own way: the board's text in its DOS characters, host names in the host's. */
int
hexplain(void)
{
	if (hint.empty())
		return hnothing;
	hputline(hint);
	if (hintrefused)
		return hrefused;
	hputs("\r\n");
	return hsaid;
}

/*
 * To stable storage.  On macOS fsync only hands the data to the drive;
 * F_FULLFSYNC asks the drive to store it, where the file system can (on
 * one that can't, fsync is all there is).
 */
static int
flushfd(int fd)
{
	int rc;

#ifdef F_FULLFSYNC
	if (fcntl(fd, F_FULLFSYNC) == 0)
		return 0;
	if (errno != ENOTSUP && errno != EINVAL && errno != ENOTTY)
		return -1;
#endif
	do
		rc = fsync(fd);
	while (rc < 0 && errno == EINTR);
	return rc;
}

/*
 * Backups.  A copy is written to a file with no name (O_TMPFILE, Linux)
 * or under a fresh name of its own, and gets its .bak name only once it
 * is whole, by a link or a rename that never replaces a file: a run
 * ended part way never leaves a partial file under the .bak name.
 */
int
hfree(int h, const char *suffix)
{
	struct stat st;

	if (badhandle(h))
		return -1;
	if (fstatat(files[h].dir, (files[h].leaf + suffix).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
		setreason(EEXIST);
		return 0;
	}
	if (errno != ENOENT) {
		setreason(errno);
		return -1;
	}
	return 1;
}

const char *
hbeside(int h, const char *suffix)
{
	static std::string shown;

	if (badhandle(h))
		return "";
	shown = fullname(files[h].name + suffix, false);
	return shown.c_str();
}

/* The file beside h, for reading only; a symbolic link under its name is not followed. */
int
hopenby(int h, const char *suffix)
{
	int n, fd, dir;

	if (badhandle(h) || (n = freeslot()) < 0)
		return -1;
	fd = openregular(files[h].dir, files[h].leaf + suffix, O_RDONLY | O_NOFOLLOW);
	if (fd < 0) {
		if (fd == -1 && errno == ELOOP)
			snprintf(reason, sizeof reason, "a symbolic link, not a file");	/* O_NOFOLLOW's refusal */
		else if (fd == isconsole)
			snprintf(reason, sizeof reason, "the console's output goes to it");
		else
			openreason(fd, files[h].dir, files[h].leaf + suffix);
		return -1;
	}
	dir = fcntl(files[h].dir, F_DUPFD_CLOEXEC, 0);
	if (dir < 0) {
		setreason(errno);
		close(fd);
		return -1;
	}
	takeslot(n, fd, dir, files[h].leaf + suffix, files[h].name + suffix);
	files[n].readonly = true;
	return n;
}

/* The errors by which a system or a file system says it has no such file or call. */
static bool
notsupported(int e)
{
	return e == EOPNOTSUPP || e == ENOTSUP || e == ENOSYS || e == EINVAL;
}

/* A new file with no name in directory dir, or hcannot. */
static int
openunnamed(int dir)
{
#ifdef O_TMPFILE
	int fd, e;

	do
		fd = openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
	while (fd < 0 && errno == EINTR);
	if (fd >= 0)
		return fd;
	e = errno;
	setreason(e);
	return notsupported(e) || e == EISDIR ? hcannot : -1;	/* EISDIR: a kernel without O_TMPFILE */
#else
	(void)dir;
	setreason(EOPNOTSUPP);
	return hcannot;
#endif
}

enum { freshtries = 100 };	/* fresh names tried before giving up */

/*
 * A new file in directory dir under a fresh name, prefix and six letters
 * or digits; the name goes to tmp.  The six only need to be new there:
 * the file is made only if no file has its name.
 */
static int
opennamed(int dir, const std::string &prefix, std::string &tmp)
{
	static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
	static unsigned long seed;
	struct timespec ts;
	unsigned long v;
	int fd, i, k;

	if (seed == 0) {
		if (clock_gettime(CLOCK_REALTIME, &ts) < 0) {
			setreason(errno);
			return -1;
		}
		seed = (unsigned long)ts.tv_nsec ^ ((unsigned long)ts.tv_sec << 20) ^ (unsigned long)getpid();
	}
	for (i = 0; i < freshtries; i++) {
		seed = seed * 6364136223846793005UL + 1442695040888963407UL;
		tmp = prefix;
		for (v = seed >> 16, k = 0; k < 6; k++, v /= sizeof chars - 1)
			tmp += chars[v % (sizeof chars - 1)];
		do
			fd = openat(dir, tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
		while (fd < 0 && errno == EINTR);
		if (fd >= 0)
			return fd;
		if (errno != EEXIST)
			break;
	}
	setreason(errno);
	tmp.clear();
	return -1;
}

/* A new file for a copy of the file of h, to be named h's name with suffix. */
int
hcreate(int h, const char *suffix, int kind)
{
	std::string bak, tmp;
	int n, fd, dir;

	if (badhandle(h) || (n = freeslot()) < 0)
		return -1;
	bak = files[h].leaf + suffix;
	dir = files[h].dir;
	fd = kind == hunnamed ? openunnamed(dir) : opennamed(dir, bak + "-incomplete-", tmp);
	if (fd < 0)
		return fd;
	dir = fcntl(dir, F_DUPFD_CLOEXEC, 0);
	if (dir < 0) {
		setreason(errno);
		close(fd);
		if (!tmp.empty())
			unlinkat(files[h].dir, tmp.c_str(), 0);
		return -1;
	}
	takeslot(n, fd, dir, bak, files[h].name + suffix);
	files[n].full = fullname(files[n].name, false);
	files[n].bak = bak;
	files[n].tmp = tmp;
	return n;
}

enum { permbits = 0777 };	/* read, write and execute for owner, group and others */

int
hcopymode(int bak, int h)
{
	struct stat st;

	if (badhandle(bak) || badhandle(h))
		return -1;
	if (fstat(files[h].fd, &st) < 0 || fchmod(files[bak].fd, st.st_mode & permbits) < 0) {
		setreason(errno);
		return -1;
	}
	return 0;
}

/* Link the unnamed file of fd as name in dir: through /proc, else by AT_EMPTY_PATH (privileged). */
static int
linkunnamed(int fd, int dir, const std::string &name)
{
#ifdef O_TMPFILE
	char proc[sizeof "/proc/self/fd/" + 3 * sizeof fd];
	int e;

	snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
	if (linkat(AT_FDCWD, proc, dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
		return 0;
	e = errno;
	if (e == ENOENT && linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH) == 0)
		return 0;
	setreason(e);
	return e == EEXIST ? -1 : hcannot;
#else
	(void)fd;
	(void)dir;
	(void)name;
	setreason(EOPNOTSUPP);
	return hcannot;
#endif
}

/* Link from as to, both in dir, then remove the name from. */
static int
linknamed(int dir, const std::string &from, const std::string &to)
{
	int e;

	if (linkat(dir, from.c_str(), dir, to.c_str(), 0) < 0) {
		e = errno;
		setreason(e);
		return e == EEXIST ? -1 : hcannot;	/* EPERM: FAT */
	}
	if (unlinkat(dir, from.c_str(), 0) < 0) {
		setreason(errno);
		return 1;	/* named, but the name from is still there */
	}
	return 0;
}

#if defined(__linux__) && !defined(RENAME_NOREPLACE)
#define RENAME_NOREPLACE (1 << 0)	/* the kernel's flag, for a C library that lacks it */
#endif

/* Rename from to to, both in dir, never replacing a file. */
static int
renamenew(int dir, const std::string &from, const std::string &to)
{
	int rc, e;

#if defined(__APPLE__)
	rc = renameatx_np(dir, from.c_str(), dir, to.c_str(), RENAME_EXCL);
#elif defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 28))
	rc = renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE);
#elif defined(__linux__) && defined(SYS_renameat2)
	rc = (int)syscall(SYS_renameat2, dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE);
#else
	rc = -1;
	errno = ENOSYS;
#endif
	if (rc == 0)
		return 0;
	e = errno;
	setreason(e);
	return notsupported(e) ? hcannot : -1;
}

/* Flush a directory, so that a name given in it is still there after a power loss. */
static int
syncdir(int dir)
{
	int fd, rc;

	fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0) {
		setreason(errno);
		return -1;
	}
	rc = flushfd(fd);
	if (rc < 0)
		setreason(errno);
	if (close(fd) < 0 && rc == 0) {
		setreason(errno);
		rc = -1;
	}
	return rc;
}

/*
 * Whether the name just given to the copy of h leads to it: 0, or
 * hnotcopy, or -1 where that can't be told.  A link made through a
 * /proc that is not the kernel's, whose entries for this process's
 * descriptors lead elsewhere, names another file.
 */
static int
iscopy(int h)
{
	struct stat mine, named;

	if (fstat(files[h].fd, &mine) < 0 ||
	    fstatat(files[h].dir, files[h].bak.c_str(), &named, AT_SYMLINK_NOFOLLOW) < 0) {
		setreason(errno);
		return -1;
	}
	if (mine.st_dev != named.st_dev || mine.st_ino != named.st_ino) {
		snprintf(reason, sizeof reason, "that name leads to another file, not to the copy");
		return hnotcopy;
	}
	return 0;
}

int
hkeep(int h, int how)
{
	int rc, same;

	if (badhandle(h))
		return -1;
	if (files[h].bak.empty() || files[h].kept || (how == hbyrename && files[h].tmp.empty())) {
		setreason(EINVAL);
		return -1;
	}
	if (how == hbyrename)
		rc = renamenew(files[h].dir, files[h].tmp, files[h].bak);
	else if (files[h].tmp.empty())
		rc = linkunnamed(files[h].fd, files[h].dir, files[h].bak);
	else
		rc = linknamed(files[h].dir, files[h].tmp, files[h].bak);
	if (rc < 0)
		return rc;
	if (how == hbyrename || rc == 0)
		files[h].tmp.clear();	/* the copy has no name of its own now */
	same = iscopy(h);
	if (same == hnotcopy)
		return hnotcopy;	/* that name is not the copy's: it stays */
	files[h].kept = true;	/* the name this call gave, for hdiscard to take back */
	if (same < 0 || rc > 0)
		return -1;	/* no telling, or named but its own name could not be removed */
	return syncdir(files[h].dir);
}

int
hdiscard(int h)
{
	int rc = 0;

	if (badhandle(h))
		return -1;
	if (close(files[h].fd) < 0) {
		setreason(errno);
		rc = -1;
	}
	files[h].fd = -1;
	if (!files[h].tmp.empty() && unlinkat(files[h].dir, files[h].tmp.c_str(), 0) < 0 && rc == 0) {
		setreason(errno);
		rc = -1;
	}
	if (files[h].kept && unlinkat(files[h].dir, files[h].bak.c_str(), 0) < 0 && rc == 0) {
		setreason(errno);
		rc = -1;
	}
	(void)close(files[h].dir);	/* opened for its place only: nothing to lose */
	return rc;
}

/*
 * Move exactly n bytes at off of the file of h into buf (a read) or out
 * of it (writing), as pread and pwrite do, a part at a time: the count
 * moved, fewer only where a read meets the end of the file, or -1.  A
 * write that moves nothing finds the disk full.
 */
static long
moveat(int h, void *into, const void *from, long n, int64_t off, bool writing)
{
	long done;
	ssize_t k;

	if (badhandle(h) || n < 0)
		return -1;
	if (off < 0) {
		setreason(EINVAL);
		return -1;
	}
	for (done = 0; done < n; done += k) {
		k = writing ? pwrite(files[h].fd, static_cast<const char *>(from) + done, (size_t)(n - done),
				  (off_t)(off + done)) :
			      pread(files[h].fd, static_cast<char *>(into) + done, (size_t)(n - done), (off_t)(off + done));
		if (k < 0 && errno == EINTR) {
			k = 0;
			continue;
		}
		if (k < 0 || (k == 0 && writing)) {
			setreason(k < 0 ? errno : ENOSPC);
			return -1;
		}
		if (k == 0)
			break;
	}
	return done;
}

long
hreadat(int h, void *buf, long n, int64_t off)
{
	return moveat(h, buf, nullptr, n, off, false);
}

long
hwriteat(int h, const void *buf, long n, int64_t off)
{
	return moveat(h, nullptr, buf, n, off, true);
}

int
hsync(int h)
{
	if (badhandle(h))
		return -1;
	if (flushfd(files[h].fd) < 0) {
		setreason(errno);
		return -1;
	}
	return 0;
}

/*
 * The path is mapped again, from the start, as DOS reads it: a directory
 * on the way renamed or swapped, a link repointed, a twin put beside the
 * name, all lead elsewhere, as they would for the board.
 */
int
hstillnamed(int h)
{
	std::string leaf, name;
	struct stat a, b;
	hintline why;
	dosplace at;
	int dir, rc, e;

	if (badhandle(h))
		return -1;
	if (fstat(files[h].fd, &a) < 0) {
		setreason(errno);
		return -1;
	}
	if (hostpath(files[h].text.c_str(), dir, leaf, name, why, at) < 0) {
		snprintf(reason, sizeof reason, "its path no longer leads to that file");
		return 0;
	}
	rc = fstatat(dir, leaf.c_str(), &b, 0);
	e = errno;
	(void)close(dir);	/* opened for its place only: nothing to lose */
	if (rc < 0) {
		setreason(e);
		return e == ENOENT || e == ENOTDIR ? 0 : -1;
	}
	if (a.st_dev != b.st_dev || a.st_ino != b.st_ino) {
		snprintf(reason, sizeof reason, "another file has that path now");
		return 0;
	}
	return 1;
}

int
hsame(int a, int b)
{
	struct stat sa, sb;

	if (badhandle(a) || badhandle(b))
		return -1;
	if (fstat(files[a].fd, &sa) < 0 || fstat(files[b].fd, &sb) < 0) {
		setreason(errno);
		return -1;
	}
	return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int
hwritable(int h)
{
	const char *why;

	if (badhandle(h))
		return -1;
	why = fileflags(files[h].fd);
	if (why != nullptr) {
		snprintf(reason, sizeof reason, "%s", why);
		return 0;
	}
	if (faccessat(files[h].dir, files[h].leaf.c_str(), R_OK | W_OK, AT_EACCESS) < 0) {
		setreason(errno);
		return 0;
	}
	return 1;
}

/* A directory that is immutable takes no new name, whatever its mode says. */
int
hcanmake(int h)
{
	const char *why = nullptr;
	int fd;

	if (badhandle(h))
		return -1;
	fd = openat(files[h].dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
	if (fd >= 0) {
		why = fileflags(fd);
		(void)close(fd);	/* opened to read its flags only: nothing to lose */
	}
	if (why != nullptr && strncmp(why, "the file is immutable", 21) == 0) {
		snprintf(reason, sizeof reason, "the directory%s", why + 8);	/* "the file" */
		return 0;
	}
	if (faccessat(files[h].dir, ".", W_OK | X_OK, AT_EACCESS) < 0) {
		setreason(errno);
		return 0;
	}
	return 1;
}

/*
 * A handle opened for reading only (a preview) is asked about writers
 * now: this process does not write the file.
 */
int
hleaseheld(int h, hholder *who)
{
	struct stat st;
	int rc;

	*who = hholder{};
	if (badhandle(h))
		return -1;
	if (fstat(files[h].fd, &st) < 0) {
		setreason(errno);
		return -1;
	}
	rc = leaseholder(st, who);
	if (rc < 0)
		snprintf(reason, sizeof reason, "the system's list of leases could not be read");
	return rc;
}

/* A board that holds a file open is seen by hclaim, in a preview too. */
int
hpreviewblind(void)
{
	return 0;
}

int
hclaim(int h, hholder *who)
{
	int writers, rc;

	if (badhandle(h))
		return -1;
	writers = files[h].readonly ? writersopen(files[h].fd) : files[h].writers;
	rc = claimfd(files[h].fd, !files[h].readonly, writers, who);
	if (rc < 0)
		setreason(errno);
	return rc;
}

const char *
hname(int h)
{
	if (badhandle(h))
		return "";
	return files[h].full.c_str();
}

int
hclose(int h)
{
	int fd;

	if (badhandle(h))
		return -1;
	fd = files[h].fd;
	files[h].fd = -1;
	(void)close(files[h].dir);	/* opened for its place only: nothing to lose */
	if (close(fd) < 0) {
		setreason(errno);
		return -1;
	}
	return 0;
}
