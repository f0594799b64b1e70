/*
 * From the board's DOS path text to a host file name.
 *
 * The text is first read as DOS reads a path (dosparse).  Then its start
 * is found on the host:
 *
 *	C:\BBS		the directory NAMECASE_DRIVE_C names
 *	C:BBS		the current directory, when drive C holds it;
 *			else, as DOS starts on a drive, its root
 *	\BBS		the root of the drive that holds the current
 *			directory: the NAMECASE_DRIVE_ directory that
 *			contains it, the deepest if several do
 *	BBS		the current directory
 *
 * A leading ".." never goes above a drive's root: such a path is not
 * found, as on DOS, and the hint says why.  Outside every mapped drive
 * it goes up the host's tree as it always does.
 *
 * Then each component is looked up by listing its directory: every name
 * that equals it once ASCII letters are folded and closing dots dropped
 * is a candidate, whatever the spelling.  DOS upper-cases a name before
 * it looks and reads DATA. as DATA, and an emulator picks between DATA,
 * data and DATA. by rules of its own, so with more than one candidate
 * there is no telling which copy the board uses: the path is not found,
 * and nothing is opened.
 */
#include "hostpath.h"

#include "dospath.h"
#include "titlecase.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

typedef std::vector<std::string> names;

static std::string
join(const std::string &dir, const std::string &name)
{
	if (!dir.empty() && dir.back() == '/')
		return dir + name;
	return dir + "/" + name;
}

/* The components of an absolute host name. */
static names
split(const char *s)
{
	names parts;
	std::string part;

	for (;; s++) {
		if (*s != '\0' && *s != '/') {
			part += *s;
			continue;
		}
		if (!part.empty())
			parts.push_back(part);
		part.clear();
		if (*s == '\0')
			return parts;
	}
}

/*
 * The same name once ASCII letters are folded and the host name's closing
 * dots are dropped, as DOS drops them from the board's; other bytes as
 * they are.
 */
static bool
sameletters(const char *a, const std::string &b)
{
	size_t i, n = strlen(a);

	while (n > 0 && a[n - 1] == '.')
		n--;
	if (n != b.size())
		return false;
	for (i = 0; i < n; i++)
		if (locase(a[i]) != locase(b[i]))
			return false;
	return true;
}

static std::string
drivevar(char letter)
{
	return std::string("NAMECASE_DRIVE_") + upcase(letter);
}

/*
 * The mapped drive that holds the current directory (cwd, its physical
 * components), the deepest if several do, or drive letter only when
 * letter is not 0: its letter, its root as the variable names it, and
 * the components of cwd below that root.  A variable often names a
 * symbolic link, so it is resolved before the two are compared.  1 when
 * one holds it, 0 when none does, -1 when a variable can't be resolved,
 * so that there is no telling (hint says which).
 */
static int
cwddrive(const names &cwd, char letter, char &which, std::string &root, names &below, hintline &hint)
{
	size_t depth = 0;
	bool found = false;
	char l, *real;
	const char *v;

	for (l = 'A'; l <= 'Z'; l++) {
		if (letter != 0 && l != letter)
			continue;
		v = getenv(drivevar(l).c_str());
		if (v == nullptr || *v == '\0')
			continue;
		real = realpath(v, nullptr);
		if (real == nullptr && (errno == ENOENT || errno == ENOTDIR))
			continue;	/* no such directory holds anything */
		if (real == nullptr) {
			const int e = errno;

			hint = { { ownwords, drivevar(l) + " names " }, { hostname, v },
				{ ownwords, std::string(", which can't be looked at: ") + strerror(e) +
					"; namecase can't tell whether that drive holds the current directory." } };
			return -1;
		}
		names r = split(real);
		free(real);
		if (r.size() > cwd.size() || !std::equal(r.begin(), r.end(), cwd.begin()))
			continue;
		if (found && r.size() <= depth)
			continue;
		found = true;
		depth = r.size();
		which = l;
		root = v;
		below.assign(cwd.begin() + (long)depth, cwd.end());
	}
	return found ? 1 : 0;
}

/* The current directory's components, or false when it can't be had. */
static bool
cwdparts(names &cwd)
{
	char *here = getcwd(nullptr, 0);

	if (here == nullptr)
		return false;
	cwd = split(here);
	free(here);
	return true;
}

/* dir: root and below, less up components; -1 when that is above the root. */
static int
climb(std::string &dir, const std::string &root, names below, int up)
{
	if ((size_t)up > below.size())
		return -1;
	below.resize(below.size() - (size_t)up);
	dir = root;
	for (const std::string &c : below)
		dir = join(dir, c);
	return 0;
}

/* No place for text: its ".." goes above the root of its drive (0: the current one). */
static int
above(const char *text, char drive, hintline &hint)
{
	hint = { { boardtext, text }, { ownwords, abovewords(drive) } };
	return -1;
}

/* Where a text with drive letter p.drive starts. */
static int
drivestart(const dospath &p, const char *text, std::string &dir, hintline &hint)
{
	std::string var = drivevar(p.drive), root;
	const char *v = getenv(var.c_str());
	names cwd, below;
	char which = 0;
	int held;

	if (v == nullptr || *v == '\0') {
		hint = { { ownwords, "Drive " + std::string(1, p.drive) + ": is not mapped to a host directory: set " +
			var + ", for example " + var + "=/srv/dos/drive_" + locase(p.drive) + " namecase" } };
		return -1;
	}
	held = p.oncwd && cwdparts(cwd) ? cwddrive(cwd, p.drive, which, root, below, hint) : 0;
	if (held < 0)
		return -1;
	if (held > 0)
		return climb(dir, root, below, p.up) < 0 ? above(text, p.drive, hint) : 0;
	dir = v;
	return p.up > 0 ? above(text, p.drive, hint) : 0;
}

/*
 * Where the text's components start, its leading ".." taken: -1 when
 * there is no such place, or it would be above a drive's root (the hint
 * says so).  The components that lead to the current directory are
 * where the process is already, so they are not looked up again.
 */
static int
start(const dospath &p, const char *text, std::string &dir, hintline &hint)
{
	std::string root;
	names cwd, below;
	bool known, ondrive;
	char which = 0;
	int i, held;

	if (p.drive != 0)
		return drivestart(p, text, dir, hint);
	known = cwdparts(cwd);
	/*
	 * Which drive holds the current directory matters to a text that
	 * begins at a root or climbs; for one that does neither, any answer
	 * gives the same place.
	 */
	held = known ? cwddrive(cwd, 0, which, root, below, hint) : 0;
	if (held < 0 && (p.rooted || p.up > 0))
		return -1;
	hint.clear();
	ondrive = held > 0;
	if (p.rooted && !ondrive) {
		hint = { { boardtext, text }, { ownwords, " begins at the root of the current drive, but no "
			"NAMECASE_DRIVE_ variable names a directory that holds the current directory: "
			"set one, for example NAMECASE_DRIVE_C=/srv/dos/drive_c namecase" } };
		return -1;
	}
	if (p.rooted) {
		dir = root;
		return p.up > 0 ? above(text, which, hint) : 0;
	}
	if (ondrive)
		return climb(dir, root, below, p.up) < 0 ? above(text, which, hint) : 0;
	if (!known) {
		dir = ".";
		for (i = 0; i < p.up; i++)
			dir += "/..";
		return 0;
	}
	/* outside every mapped drive: the host's root is its own ".." */
	if ((size_t)p.up > cwd.size())
		cwd.clear();
	return climb(dir, "/", cwd, (int)std::min((size_t)p.up, cwd.size()));
}

static void
refused(const std::string &dir, int e, hintline &hint)
{
	hint = { { hostname, dir }, { ownwords, std::string(": ") + strerror(e) + "; namecase can't look inside it." } };
}

static void
ambiguous(const std::string &dir, const std::string &name, names &found, hintline &hint)
{
	std::sort(found.begin(), found.end());
	hint = { { ownwords, "More than one name matches " }, { boardtext, name }, { ownwords, " in " },
		{ hostname, dir }, { ownwords, ":" } };
	for (size_t i = 0; i < found.size(); i++) {
		hint.push_back({ ownwords, i == 0 ? " " : ", " });
		hint.push_back({ hostname, found[i] });
	}
	hint.push_back({ ownwords, ". Rename all but one; namecase will not guess." });
}

/* Find name among the names in dir, and append it to dir. */
static int
lookup(std::string &dir, const std::string &name, hintline &hint)
{
	names found;
	std::string full;
	struct dirent *e;
	struct stat st;
	DIR *d;

	d = opendir(dir.c_str());
	if (d == nullptr) {
		refused(dir, errno, hint);
		return -1;
	}
	for (;;) {
		errno = 0;
		if ((e = readdir(d)) == nullptr)
			break;
		if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0 &&
		    sameletters(e->d_name, name))
			found.push_back(e->d_name);
	}
	if (errno != 0) {
		refused(dir, errno, hint);
		closedir(d);
		return -1;
	}
	closedir(d);
	if (found.size() > 1)
		ambiguous(dir, name, found, hint);
	if (found.size() != 1)
		return -1;
	full = join(dir, found[0]);
	if (lstat(full.c_str(), &st) < 0) {
		refused(dir, errno, hint);	/* dir lists but can't be entered */
		return -1;
	}
	if (stat(full.c_str(), &st) < 0) {
		hint = { { hostname, full }, { ownwords, std::string(": ") + strerror(errno) +
			"; namecase can't follow the link." } };
		return -1;
	}
	dir = full;
	return 0;
}

int
hostpath(const char *text, std::string &name, hintline &hint)
{
	dospath p;

	hint.clear();
	dosparse(text, p);
	if (start(p, text, name, hint) < 0)
		return -1;
	for (const std::string &c : p.parts)
		if (lookup(name, c, hint) < 0)
			return -1;
	return 0;
}
