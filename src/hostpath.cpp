/*
 * From the board's DOS path text to a host file name.
 *
 * The text is first cleaned up as a DOS path: '\' and '/' both separate,
 * empty components are dropped, '.' stays where it is and '..' goes up
 * one component, never above a drive's root.  A drive letter (C:\BBS\ or
 * C:BBS\, both from the drive's root) maps to the host directory named by
 * NAMECASE_DRIVE_C; a text without one is taken from the current
 * directory, or from the host's root when it begins with a separator.
 * Then each component is looked up: as spelled first, and when no such
 * name exists, among the directory's names compared without regard to
 * the case of ASCII letters.  One match is used; none, or several (DATA
 * and data side by side, where a guess could change the wrong file), is
 * not found.
 */
#include "hostpath.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

static bool
issep(char c)
{
	return c == '\\' || c == '/';
}

static char
asciilower(char c)
{
	return c >= 'A' && c <= 'Z' ? (char)(c + ('a' - 'A')) : c;
}

static bool
sameletters(const char *a, const std::string &b)
{
	size_t i;

	for (i = 0; i < b.size(); i++)
		if (a[i] == '\0' || asciilower(a[i]) != asciilower(b[i]))
			return false;
	return a[i] == '\0';
}

static std::string
join(const std::string &dir, const std::string &name)
{
	if (dir.empty())
		return name;
	if (dir.back() == '/')
		return dir + name;
	return dir + "/" + name;
}

/* Find name in dir (empty: the current directory) and append it to dir. */
static int
lookup(std::string &dir, const std::string &name, std::string &hint)
{
	std::vector<std::string> found;
	struct stat st;
	struct dirent *e;
	DIR *d;

	if (stat(join(dir, name).c_str(), &st) == 0 || errno != ENOENT) {
		dir = join(dir, name);
		return 0;
	}
	d = opendir(dir.empty() ? "." : dir.c_str());
	if (d == nullptr)
		return -1;
	while ((e = readdir(d)) != nullptr)
		if (sameletters(e->d_name, name))
			found.push_back(e->d_name);
	closedir(d);
	if (found.size() == 1) {
		dir = join(dir, found[0]);
		return 0;
	}
	if (found.size() > 1) {
		std::sort(found.begin(), found.end());
		hint = "More than one name matches " + name + " in " + (dir.empty() ? "." : dir) + ":";
		for (size_t i = 0; i < found.size(); i++)
			hint += (i == 0 ? " " : ", ") + found[i];
		hint += ". Rename all but one; namecase will not guess.";
	}
	return -1;
}

int
hostpath(const char *text, std::string &name, std::string &hint)
{
	std::vector<std::string> parts;
	std::string base, part;
	const char *p = text;
	bool drive = false;

	hint.clear();
	if (((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':') {
		std::string var = "NAMECASE_DRIVE_";
		const char *root;

		var += (char)(p[0] & ~0x20);
		root = getenv(var.c_str());
		if (root == nullptr || *root == '\0') {
			hint = "Drive " + var.substr(var.size() - 1) + ": is not mapped to a host directory: set " +
			    var + ", for example " + var + "=/srv/dos/drive_" + (char)(p[0] | 0x20) +
			    " namecase";
			return -1;
		}
		base = root;
		drive = true;
		p += 2;
	} else if (issep(p[0])) {
		base = "/";
	}

	for (;; p++) {
		if (*p != '\0' && !issep(*p)) {
			part += *p;
			continue;
		}
		if (part == "..") {
			if (!parts.empty() && parts.back() != "..")
				parts.pop_back();
			else if (drive)
				return -1;
			else if (base.empty())
				parts.push_back(part);
		} else if (!part.empty() && part != ".") {
			parts.push_back(part);
		}
		part.clear();
		if (*p == '\0')
			break;
	}

	name = base;
	for (const std::string &c : parts)
		if (lookup(name, c, hint) < 0)
			return -1;
	return 0;
}
