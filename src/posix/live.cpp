/*
 * The POSIX host's looks at a live board: whether a user file can be
 * written in place and a backup made beside it, and who else has it.
 */
#include "host.h"

#include "files.h"
#include "holders.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
	writers = handles[h].readonly ? writersopen(files[h].fd) : files[h].writers;
	rc = claimfd(files[h].fd, !handles[h].readonly, writers, who);
	if (rc < 0)
		setreason(errno);
	return rc;
}
