/*
 * The directories the DOS path mapper stands on, on POSIX systems: each
 * an open descriptor, every name opened relative to the directory that
 * listed it.  Where the system can, a directory is opened for its place
 * only (O_PATH), so that one this user may pass through but not read
 * still leads on.  Symbolic links are followed; the shell's PWD tells
 * whether the current directory was reached through one.
 *
 * There are no drives of the system's own: a drive letter is found only
 * through its NAMECASE_DRIVE_ variable, and "/" is its own "..".
 */
#include "dirs.h"

#include "caps.h"
#include "pathsys.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

struct pdir {
	int fd;
};

#if CAP_PATHDIRS
static const int dirflags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#elif CAP_SEARCHDIRS
static const int dirflags = O_SEARCH | O_DIRECTORY | O_CLOEXEC;
#else
static const int dirflags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

static pdir *
made(int fd, int kind, pfail &f)
{
	if (fd >= 0)
		return new pdir{ fd };
	f.kind = kind;
	f.words = strerror(errno);
	return nullptr;
}

static int
fail(int kind, pfail &f)
{
	f.kind = kind;
	f.words = strerror(errno);
	return -1;
}

/* The names in path, but empty ones and "."; false when one is "..". */
static bool
split(const char *path, std::vector<std::string> &parts)
{
	std::string part;
	const char *s;

	parts.clear();
	for (s = path; s != nullptr; s++) {
		if (*s != '\0' && *s != '/') {
			part += *s;
			continue;
		}
		if (part == "..")
			return false;
		if (!part.empty() && part != ".")
			parts.push_back(part);
		part.clear();
		if (*s == '\0')
			break;
	}
	return true;
}

/*
 * The shell's name for the current directory, when it names it (the same
 * device and inode) by other names than the system's: a way through a
 * symbolic link.
 */
static std::string
shellway(int fd, const std::vector<std::string> &parts)
{
	const char *pwd = getenv("PWD");
	std::vector<std::string> p;
	struct stat a, b;

	if (pwd == nullptr || pwd[0] != '/' || stat(pwd, &a) < 0 || fstat(fd, &b) < 0)
		return "";
	if (a.st_dev != b.st_dev || a.st_ino != b.st_ino)
		return "";	/* PWD names another directory: the shell's name is stale */
	if (split(pwd, p) && p == parts)
		return "";
	return pwd;
}

/*
 * DOS reaches the current directory by its name: once a path has been
 * mapped from it, the process's directory must still have the name it
 * had (the system's, which follows the directory), or the current
 * directory was moved, or another put in its place, since.
 */
static bool
samecwd(const char *here)
{
	static std::string first;
	static bool had;

	if (!had) {
		had = true;
		first = here != nullptr ? here : "";
		return true;
	}
	return first == (here != nullptr ? here : "");
}

pdir *
pcwd(std::string &base, std::vector<std::string> &parts, std::string &via, pfail &f)
{
	char *here = getcwd(nullptr, 0);
	pdir *d;

	base = here != nullptr ? "/" : ".";
	parts.clear();
	via.clear();
	if (here != nullptr && !split(here, parts))
		parts.clear();
	d = made(open(".", dirflags), pinside, f);
	if (d != nullptr && !samecwd(here)) {
		f.kind = pinside;
		f.words = "the current directory was moved or replaced since namecase started";
		pclose(d);
		d = nullptr;
	}
	free(here);
	if (d != nullptr && base == "/")
		via = shellway(d->fd, parts);
	return d;
}

pdir *
pvar(char letter, int &set, std::string &shown, pfail &f)
{
	const std::string var = std::string("NAMECASE_DRIVE_") + letter;
	const char *v = getenv(var.c_str());
	int fd;

	set = v == nullptr ? punset : *v == '\0' ? pblank : pset;
	if (set != pset)
		return nullptr;
	shown = v;
	fd = open(v, dirflags);
	return made(fd, fd < 0 && (errno == ENOENT || errno == ENOTDIR) ? pgone : pinside, f);
}

pdir *
pdrive(char, bool, std::string &, std::vector<std::string> &, pfail &f)
{
	f = { pgone, "" };
	return nullptr;
}

pdir *
pinto(pdir *d, const std::string &name, pfail &f)
{
	return made(openat(d->fd, name.c_str(), dirflags), pnamed, f);
}

int
pparent(pdir *d, pdir *&up, pfail &f)
{
	struct stat a, b;
	int fd;

	fd = openat(d->fd, "..", dirflags);
	if (fd < 0)
		return fail(pinside, f);
	if (fstat(d->fd, &a) < 0 || fstat(fd, &b) < 0) {
		fail(pinside, f);
		close(fd);
		return -1;
	}
	if (a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
		close(fd);
		return 0;
	}
	up = new pdir{ fd };
	return 1;
}

int
ptopdrive(pdir *)
{
	return -1;
}

int
plist(pdir *d, std::vector<pname> &names, pfail &f)
{
	struct dirent *e;
	DIR *dir;
	int fd;

	names.clear();
	fd = openat(d->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return fail(pinside, f);
	dir = fdopendir(fd);
	if (dir == nullptr) {
		fail(pinside, f);
		close(fd);
		return -1;
	}
	for (;;) {
		errno = 0;
		if ((e = readdir(dir)) == nullptr)
			break;
		if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
			names.push_back({ e->d_name, "" });
	}
	if (errno != 0) {
		fail(pinside, f);
		closedir(dir);
		return -1;
	}
	if (closedir(dir) < 0)
		return fail(pinside, f);
	return 0;
}

int
preach(pdir *d, const std::string &name, pfail &f)
{
	struct stat st;

	if (fstatat(d->fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) < 0)
		return fail(pinside, f);	/* d lists but can't be entered */
	if (fstatat(d->fd, name.c_str(), &st, 0) < 0)
		return fail(plink, f);
	return 0;
}

int
psame(pdir *a, pdir *b, pfail &f)
{
	struct stat sa, sb;

	if (fstat(a->fd, &sa) < 0 || fstat(b->fd, &sb) < 0)
		return fail(pinside, f);
	return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

/* Only ever opened to find a place or read names: nothing is lost when its close fails. */
void
pclose(pdir *d)
{
	(void)close(d->fd);
	delete d;
}

std::string
phost(const std::string &text)
{
	return text;
}

const char psep = '/';

int
ptake(pdir *d)
{
	const int fd = d->fd;

	delete d;
	return fd;
}
