/*
 * The POSIX host's safe open: a user file by the board's path text, and
 * a file beside one for reading; nothing but a regular file is opened,
 * nor one the console's output goes to.
 */
#include "host.h"

#include "boardpath.h"
#include "files.h"
#include "gate.h"
#include "holders.h"
#include "hostline.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
int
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
void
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
	hintline why;
	dosplace said;
	int h, fd, dir, writers = -1;

	hsethint({}, hsaid);
	hsetnotes({}, {});
	h = freeslot();
	if (h < 0)
		return -1;
	if (hostpath(path, dir, leaf, name, why, said) < 0) {
		hsethint(why, hsaid);
		setreason(ENOENT);
		return -1;
	}
	fd = mode == hreadonly ? openregular(dir, leaf, O_RDONLY) : openwritable(dir, leaf, writers);
	if (fd == isconsole)
		intofile(intowhich);
	else if (fd < 0 && fd != flagged)
		openreason(fd, dir, leaf);
	if (fd < -1 || (fd < 0 && errno != ENOENT))
		hsethint({ { boardtext, path }, { ownwords, std::string(": ") + reason } }, hrefused);
	if (fd < 0) {
		(void)close(dir);	/* opened for its place only: nothing to lose */
		return -1;
	}
	takefile(h, fd, dir, leaf, name);
	handles[h].text = path;
	hsetnotes(said.notes, said.warnings);
	handles[h].readonly = mode == hreadonly;
	files[h].writers = writers;
	return h;
}

long
hreadfile(const char *name, char *buf, long max)
{
	long done = 0;
	ssize_t k = 0;
	int fd, e;

	fd = openregular(AT_FDCWD, name, O_RDONLY);
	if (fd < 0) {
		if (fd == isconsole)
			snprintf(reason, sizeof reason, "the console's output goes to it");
		else
			openreason(fd, AT_FDCWD, name);
		return -1;
	}
	while (done < max) {
		k = read(fd, buf + done, (size_t)(max - done));
		if (k < 0 && errno == EINTR)
			continue;
		if (k <= 0)
			break;
		done += k;
	}
	e = k < 0 ? errno : 0;
	if (close(fd) < 0 && e == 0)
		e = errno;
	if (e != 0) {
		setreason(e);
		return -1;
	}
	return done;
}

/*
 * Slot n taken for leaf in directory dir, to be shown as name, opened
 * for reading only, a symbolic link under that name not followed: n, or
 * -1 with the reason, dir closed.
 */
static int
readonlyat(int n, int dir, const std::string &leaf, const std::string &name)
{
	int fd;

	fd = openregular(dir, leaf, O_RDONLY | O_NOFOLLOW);
	if (fd < 0) {
		if (fd == -1 && errno == ELOOP)
			snprintf(reason, sizeof reason, "a symbolic link, not a file");	/* O_NOFOLLOW's refusal */
		else if (fd == isconsole)
			snprintf(reason, sizeof reason, "the console's output goes to it");
		else
			openreason(fd, dir, leaf);
		(void)close(dir);	/* opened for its place only: nothing to lose */
		return -1;
	}
	takefile(n, fd, dir, leaf, name);
	handles[n].readonly = true;
	return n;
}

/* The file beside h, for reading only; a symbolic link under its name is not followed. */
int
hopenby(int h, const char *suffix)
{
	int n, dir;

	if (badhandle(h) || (n = freeslot()) < 0)
		return -1;
	dir = fcntl(files[h].dir, F_DUPFD_CLOEXEC, 0);
	if (dir < 0) {
		setreason(errno);
		return -1;
	}
	return readonlyat(n, dir, files[h].leaf + suffix, files[h].name + suffix);
}

int
hopenin(const char *dir, int h)
{
	std::string name;
	int n, d;

	if (badhandle(h) || (n = freeslot()) < 0)
		return -1;
	d = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
	if (d < 0) {
		setreason(errno);
		return -1;
	}
	name = dir;
	if (name.empty() || name.back() != '/')
		name += '/';
	return readonlyat(n, d, files[h].leaf, name + files[h].leaf);
}
