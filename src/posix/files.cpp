/*
 * The POSIX host's table of files: the system's part of each, the
 * reason for the last failure, and the full names shown.
 */
#include "files.h"

#include "host.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

char reason[reasonsize];

void
setreason(int e)
{
	snprintf(reason, sizeof reason, "%s", strerror(e));
}

const char *
hreason(void)
{
	return reason;
}

void
sysreason(int why)
{
	static const int code[] = { EBADF, EMFILE, EINVAL };	/* nohandle, nomore, badoffset */

	setreason(code[why]);
}

sysfile files[maxfiles];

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

std::string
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

int
takefile(int h, int fd, int dir, const std::string &leaf, const std::string &name)
{
	takeslot(h, fullname(name, true));
	files[h] = sysfile{};
	files[h].fd = fd;
	files[h].dir = dir;
	files[h].leaf = leaf;
	files[h].name = name;
	return h;
}

int
sysclose(int h)
{
	(void)close(files[h].dir);	/* opened for its place only: nothing to lose */
	if (close(files[h].fd) < 0) {
		setreason(errno);
		return -1;
	}
	return 0;
}
