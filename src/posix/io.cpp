/*
 * The POSIX host's reads and writes at an offset, flushes, and the looks
 * at whether a file is still the one its path names.
 */
#include "host.h"

#include "boardpath.h"
#include "caps.h"
#include "files.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

/*
 * To stable storage.  On macOS fsync only hands the data to the drive;
 * F_FULLFSYNC asks the drive to store it, where the file system can (on
 * one that can't, fsync is all there is).
 */
int
flushfd(int fd)
{
	int rc;

#if CAP_FULLFSYNC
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

	if (badspan(h, n, off))
		return -1;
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
	if (hostpath(handles[h].text.c_str(), dir, leaf, name, why, at) < 0) {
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
