/*
 * The POSIX host's backups: a copy made beside its file with no name or
 * a fresh one, given its .bak name only once whole, or taken away.
 */
#include "host.h"

#include "caps.h"
#include "files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
#if CAP_UNNAMED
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
	takefile(n, fd, dir, bak, files[h].name + suffix);
	handles[n].full = fullname(files[n].name, false);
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
#if CAP_UNNAMED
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

#if (CAP_RENAMEAT2 || CAP_SYSRENAMEAT2) && !defined(RENAME_NOREPLACE)
#define RENAME_NOREPLACE (1 << 0)	/* the kernel's flag, for a C library that lacks it */
#endif

/* Rename from to to, both in dir, never replacing a file. */
static int
renamenew(int dir, const std::string &from, const std::string &to)
{
	int rc, e;

#if CAP_RENAMEXNP
	rc = renameatx_np(dir, from.c_str(), dir, to.c_str(), RENAME_EXCL);
#elif CAP_RENAMEAT2
	rc = renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE);
#elif CAP_SYSRENAMEAT2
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
	handles[h].open = false;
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
