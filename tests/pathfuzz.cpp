/*
 * Coverage-guided fuzzing of the mapping from the board's path text to
 * host names, in process, on an in-memory tree (memdirs), with either
 * system's answers: its drive_c is NAMECASE_DRIVE_C, and the same names
 * stand above it, where no drive path may reach.
 *
 *	byte 0		0x07 clear: the rest of the input, to its first NUL, is
 *			the text as it is; else a path is made from the input
 *	byte 0		0x08, with POSIX's answers: the shell reached the
 *			current directory through a symbolic link
 *	byte 1		0x01: Windows' answers, else POSIX's; the rest: the
 *			current directory
 *
 * A made path begins at a drive's root (C:\), on the drive's current
 * directory (C:), at the current drive's root (\) or at the current
 * directory, with some ".." that stay on the drive.  Then come
 * components, each a name in the tree's directory where the path is so
 * far, or a name the tree does not have anywhere; they are written out
 * with random separators, letter case, closing dots, "." and "X\.."
 * between them, a long name sometimes as its short name (STEM~1.EXT),
 * and sometimes enough ".." to leave the drive.  Where DOS reads each
 * name as the tree has it, the mapping must find exactly the file
 * chosen, or nothing when a name is not there, is one of two twins
 * (names that differ only in case or a closing dot, or long names with
 * one short form, written so, where one may have it by a rule not known
 * here), lies in a directory that can't be listed, or the path
 * leaves the drive (and then it says so); and nothing when the current
 * directory was reached through a symbolic link and the path climbs from
 * it, starts at the root of the drive that holds it, or starts on drive
 * C:'s current directory (and then it says so).
 * Whatever the text, a name
 * found for a path on drive C lies under the drive's root.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "dosmap.h"
#include "fuzzinput.h"
#include "memdirs.h"

namespace {

/* The tree below drive_c, and above it; a directory ends in '/'. */
const struct node {
	const char *path;
	bool twin;		/* another name in its directory differs only in case or a closing dot */
	bool shorttwin;		/* another long name in its directory has its short form, or may have it
				   by a rule not known here (a character or a shape not seen shortened) */
} tree[] = {
	{ "BBS/", false, false },
	{ "BBS/SETUP.DAT", false, false },
	{ "BBS/DATA/", false, false },
	{ "BBS/DATA/USER.IDX", false, false },
	{ "BBS/DATA/USER.LST", false, false },
	{ "BBS/OLD/", false, false },
	{ "BBS/OLD/USER.IDX", false, false },
	{ "data/", false, false },
	{ "data/user.idx", false, false },
	{ "data/USER.LST", true, false },
	{ "data/user.lst", true, false },
	{ "Games/", false, false },
	{ "Games/caf\xc3\xa9", false, false },
	{ "Games/CAF\xc3\x89", false, false },
	{ "Games/read me.txt", false, true },
	{ "Games/read+me/", false, false },
	{ "Twin/", true, false },
	{ "TWIN/", true, false },
	{ "Twin/USER.IDX", false, false },
	{ "TWIN/USER.IDX", false, false },
	{ "Dots/", false, false },	/* Dots.. is no name DOS reads: no twin */
	{ "Dots../", false, false },
	{ "Locked/", false, false },
	{ "Locked/USER.IDX", false, false },
	{ "Long Name/", false, false },
	{ "Long Name/USER.IDX", false, false },
	{ "user data/", false, true },
	{ "user dat2/", false, true },
	{ "user data/USER.LST", false, false },
	{ "BBS/data.files", false, true },
	{ "BBS/data~files/", false, false },
};
const int nodes = sizeof tree / sizeof tree[0];
const std::string drive = "drive_c/";
const std::string locked = "Locked/";

/* Names the tree does not have in any of its directories. */
const char *const absent[] = { "NOPE", "DAT", "USER.ID", "DATA.X", "TWINS", "caf\xc3", "b" };
const int absents = sizeof absent / sizeof absent[0];

/* Where the current directory may be. */
const char *const cwds[] = { "", "drive_c/", "drive_c/BBS/", "drive_c/BBS/DATA/", "drive_c/Games/" };
const int ncwds = sizeof cwds / sizeof cwds[0];

enum { maxparts = 6 };

const std::string ambiguous = "More than one name matches ";
const std::string linkwords = ": the current directory was reached through a symbolic link (";

/* Whether the shell reached the current directory through a symbolic link (POSIX's answers only). */
bool linked;

void
check(bool ok, const char *what, const std::string &text, const std::string &more = "")
{
	if (ok)
		return;
	fprintf(stderr, "pathfuzz: %s for \"%s\" (%s) %s\n", what, text.c_str(),
	    memwindows ? "Windows" : "POSIX", more.c_str());
	abort();
}

/* The tree, under drive_c and once more above it, with its one directory that can't be listed. */
void
maketree(void)
{
	std::vector<std::string> paths = { drive };

	for (const std::string &base : { drive, std::string() })
		for (const node &n : tree)
			paths.push_back(base + (n.path == locked ? "Locked#/" : n.path));
	memtree(paths);
	memvar('C', drive);
}

/* The tree's path below its top for full, a path from the top; "" when it is none of the tree's. */
int
nodeof(const std::string &full)
{
	std::string p = full.compare(0, drive.size(), drive) == 0 ? full.substr(drive.size()) : full;

	for (int i = 0; i < nodes; i++)
		if (p == tree[i].path || p + "/" == tree[i].path)
			return i;
	return -1;
}

std::string
leaf(const std::string &path)
{
	std::string p = path;

	if (p.back() == '/')
		p.pop_back();
	return p.substr(p.rfind('/') + 1);
}

/* A name for the component after dir (a path from the top, "" or ending in '/'). */
std::string
pick(input &in, const std::string &dir)
{
	std::vector<std::string> kids;
	unsigned b = in.byte();
	std::string inner = dir.compare(0, drive.size(), drive) == 0 ? dir.substr(drive.size()) : dir;

	for (int i = 0; i < nodes; i++) {
		std::string p = tree[i].path;

		if (p.back() == '/')
			p.pop_back();
		if (p.rfind('/') == (inner.empty() ? std::string::npos : inner.size() - 1) &&
		    p.compare(0, inner.size(), inner) == 0)
			kids.push_back(tree[i].path);
	}
	if (dir.empty())
		kids.push_back(drive);
	if (b % 8 == 0)
		return absent[(b / 8) % absents];
	if (kids.empty())	/* the path so far is no directory: the name does not matter */
		return leaf(tree[(b / 8) % nodes].path);
	return leaf(kids[(b / 8) % kids.size()]);
}

std::string
sep(input &in)
{
	unsigned b = in.byte();
	std::string s(1, b & 1 ? '/' : '\\');

	if (b & 2)
		s += b & 4 ? '/' : '\\';
	return s;
}

/* name with each ASCII letter's case from the input; other bytes as they are. */
std::string
anycase(input &in, const std::string &name)
{
	std::string s = name;
	unsigned bits = 0;
	size_t i;

	for (i = 0; i < s.size(); i++) {
		if (i % 8 == 0)
			bits = in.byte();
		if (((s[i] >= 'a' && s[i] <= 'z') || (s[i] >= 'A' && s[i] <= 'Z')) && (bits >> (i % 8) & 1))
			s[i] ^= 0x20;
	}
	return s;
}

/*
 * A host name as DOS matches it: a closing dot dropped after a short
 * extension, or none (DATA. is DATA, A.BC. is A.BC; DATA.. and
 * data.dir. are no such names).
 */
std::string
nodots(const std::string &name)
{
	if (name.size() > 1 && name.back() == '.' && name[name.size() - 2] != '.' && name.size() - name.find('.') <= 4)
		return name.substr(0, name.size() - 1);
	return name;
}

/*
 * What DOS reads of a text, as DOSBox 0.74 was seen to, told here in a
 * form of its own: the components from where the text starts ("..", one
 * directory up, among them), each upper-cased, its spaces dropped and cut
 * to 8.3; false where DOS, or namecase in DOSBox's place, finds nothing
 * whatever the host holds.  from is how long the names of the directory
 * the text starts from are, below its drive's root.
 */
bool
dosreading(const std::string &text, const std::vector<size_t> &from, std::vector<std::string> &walk)
{
	size_t start = text.size() >= 2 && text[1] == ':' ? 2 : 0, longest = 0;
	std::vector<size_t> at = from;
	std::string name;

	walk.clear();
	if ((!text.empty() && text[0] == ' ') || text.size() - start > 79)
		return false;
	for (size_t i = start; i < text.size(); i++)
		if ((unsigned char)text[i] < 0x20 || strchr("\",:;<=>[]|*?\x7f", text[i]) != nullptr)
			return false;
	for (size_t i = start; i <= text.size(); i++) {
		if (i < text.size() && text[i] != '\\' && text[i] != '/') {
			if (text[i] != ' ')
				name += text[i] >= 'a' && text[i] <= 'z' ? (char)(text[i] - 'a' + 'A') : text[i];
			continue;
		}
		size_t dot = name.find('.');

		if (name == "..") {
			walk.push_back(name);
			if (!at.empty())
				at.pop_back();
		} else if (!name.empty() && name != ".") {
			if (name.find_first_not_of('.') == std::string::npos ||
			    (dot != std::string::npos && name.find('.', dot + 1) != std::string::npos))
				return false;
			std::string cut = name.substr(0, std::min(dot, (size_t)8));

			if (dot != std::string::npos && dot + 1 < name.size())
				cut += "." + name.substr(dot + 1, 3);
			walk.push_back(cut);
			at.push_back(cut.size());
			size_t len = at.size() - 1;

			for (size_t l : at)
				len += l;
			longest = std::max(longest, len);
		}
		name.clear();
	}
	return longest <= 79;
}

/* name as the mapper compares host names: ASCII letters upper-cased, a closing dot dropped. */
std::string
folded(const std::string &name)
{
	std::string u = nodots(name);

	for (char &c : u)
		if (c >= 'a' && c <= 'z')
			c = (char)(c - 'a' + 'A');
	return u;
}

/*
 * Every name the mapper reached is DOS's reading of its component, or the
 * one long name a short name STEM~1.EXT stands for.
 */
std::vector<std::string>
finalparts(const std::vector<std::string> &walk)
{
	std::vector<std::string> parts;

	for (const std::string &w : walk)
		if (w != "..")
			parts.push_back(w);
		else if (!parts.empty())
			parts.pop_back();
	return parts;
}

void
readasdos(const std::string &text, const std::vector<std::string> &walk)
{
	const std::vector<std::string> parts = finalparts(walk);
	std::string stem, ext;
	check(memreached.size() <= parts.size(), "more names were reached than the text has", text);
	for (size_t i = 0; i < memreached.size() && i < parts.size(); i++) {
		const std::string &got = memreached[i];

		check(folded(got) == parts[i] || (dosboxshort(got, stem, ext) && stem + "~1" + (ext.empty() ? "" :
		    "." + ext) == parts[i]), "a name was reached that is not what DOS reads", text,
		    got + " for " + parts[i]);
	}
}

/* What a correct mapping of the components from base gives. */
enum { found, missing, twins, notdir, refused };

int
expect(const std::string &base, const std::vector<std::string> &parts, const std::vector<bool> &asshort,
    std::string &path)
{
	std::string p;
	bool isdir;
	int i;

	path = base;
	for (size_t k = 0; k < parts.size(); k++) {
		if (path == locked || path == drive + locked)
			return refused;
		p = path + nodots(parts[k]);
		if (path.empty() && p + "/" == drive) {
			isdir = true;
		} else {
			i = nodeof(p);
			if (i < 0)
				return missing;
			if (tree[i].twin || (asshort[k] && tree[i].shorttwin))
				return twins;
			isdir = std::string(tree[i].path).back() == '/';
		}
		if (!isdir && k + 1 < parts.size())
			return notdir;
		path = isdir ? p + "/" : p;
	}
	return found;
}

/* How deep dir lies below drive_c's root, or -1 outside it. */
int
depth(const std::string &dir)
{
	int n = 0;

	if (dir.compare(0, drive.size(), drive) != 0)
		return -1;
	for (size_t i = drive.size(); i < dir.size(); i++)
		n += dir[i] == '/';
	return n;
}

/*
 * The lengths of the names of the directory a text starts from, below
 * its drive's root: the current directory's, inside drive_c, for a text
 * that starts there.
 */
std::vector<size_t>
fromcwd(const std::string &text, const std::string &cwd)
{
	std::vector<size_t> from;
	bool isdrive = text.size() >= 2 && text[1] == ':';
	size_t i = drive.size(), j;

	if (depth(cwd) < 0 || (isdrive && (text.size() == 2 || text[2] == '\\' || text[2] == '/')) ||
	    (!isdrive && !text.empty() && (text[0] == '\\' || text[0] == '/')))
		return from;
	for (; (j = cwd.find('/', i)) != std::string::npos; i = j + 1)
		from.push_back(j - i);
	return from;
}

/* dir, up levels higher. */
std::string
climbed(std::string dir, int up)
{
	for (; up > 0; up--) {
		dir.pop_back();
		dir.resize(dir.rfind('/') == std::string::npos ? 0 : dir.rfind('/') + 1);
	}
	return dir;
}

void
rawtext(const std::string &text, const std::string &cwd)
{
	std::vector<std::string> walk;
	std::string path, hint;
	int rc = memmap(text, path, hint);
	bool isdrive = text.size() >= 2 && text[1] == ':' &&
	    ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
	char letter = isdrive ? (char)(text[0] & ~0x20) : 0;

	if (isdrive && letter != 'C' && !memwindows)
		check(rc < 0 && !hint.empty(), "a drive with no variable was mapped", text, path);
	if (isdrive && letter != 'C' && letter != 'Z' && memwindows)
		check(rc < 0 || path == "?", "a drive with nothing on it was mapped", text, path);
	if (isdrive && letter == 'C' && rc == 0)
		check(path.compare(0, drive.size(), drive) == 0, "a name outside the drive", text, path);
	if (!isdrive && (text[0] == '\\' || text[0] == '/') && depth(cwd) < 0 && !memwindows)
		check(rc < 0 && !hint.empty(), "a path from no drive's root was mapped", text, path);
	if (!dosreading(text, fromcwd(text, cwd), walk))
		check(rc < 0 && !hint.empty(), "a path DOS finds nothing for was mapped", text, path);
	else
		readasdos(text, walk);
}

/*
 * The start of a made path: its text, the directory it names and how
 * deep that lies on its drive (-1: off every drive), and the letter of
 * that drive; rootless, a path from the current drive's root on POSIX
 * outside every drive, where it is not found.
 */
struct begin {
	std::string text, dir;
	int depth;
	char letter;
	bool rootless;
};

begin
beginning(input &in, const std::string &cwd)
{
	const int cwddepth = depth(cwd);
	unsigned b = in.byte();
	begin s;
	int up;

	switch (b % 4) {
	case 0:
		s = { b & 4 ? "C:" : "c:", drive, 0, 'C', false };
		s.text += sep(in);
		break;
	case 1:
		s = { b & 4 ? "C:" : "c:", cwddepth >= 0 ? cwd : drive, cwddepth >= 0 ? cwddepth : 0, 'C', false };
		break;
	case 2:
		s = { sep(in), cwddepth >= 0 ? drive : "", 0, cwddepth >= 0 ? 'C' : 'Z', cwddepth < 0 && !memwindows };
		break;
	default:
		/* outside the drive, ".." would go up the host's tree: none is made there */
		s = { "", cwd, cwddepth, 'C', false };
		break;
	}
	if (s.depth > 0) {
		up = (int)(b / 8) % (s.depth + 1);
		for (int i = 0; i < up; i++)
			s.text += ".." + sep(in);
		s.dir = climbed(s.dir, up);
		s.depth -= up;
	}
	return s;
}

void
madetext(input &in, const std::string &cwd)
{
	std::vector<std::string> parts, walk, read;
	std::vector<bool> asshort;
	std::string text, path, name, hint, stem, ext;
	bool asread = true;
	size_t n = in.byte() % (maxparts + 1), leave = in.byte(), k;
	begin s = beginning(in, cwd);
	dospath dp;
	int want, rc;

	path = s.dir;
	for (k = 0; k < n; k++) {
		parts.push_back(pick(in, path));
		path += parts.back() + "/";
		asshort.push_back((in.byte() & 1) && dosboxshort(parts.back(), stem, ext));
	}
	want = expect(s.dir, parts, asshort, path);
	leave = leave % 4 == 0 && s.depth >= 0 ? leave / 4 % (n + 1) : SIZE_MAX;	/* where ".." leaves the drive */

	text = s.text;
	for (k = 0; k <= n; k++) {
		unsigned b = in.byte();

		if (k == n && n > 0 && (b & 0x0b || k == leave))
			text += sep(in);	/* after the last name: its end, or more to come */
		if (b & 1)
			text += "." + sep(in);
		if (b & 2)
			text += anycase(in, pick(in, "")) + sep(in) + ".." + sep(in);
		if (k == leave)
			for (size_t up = 0; up <= k + (size_t)s.depth; up++)
				text += ".." + sep(in);
		if (k == leave && (b & 4))
			text += "drive_c" + sep(in);
		if (k == n)
			break;
		if (asshort[k] && dosboxshort(parts[k], stem, ext))
			text += anycase(in, stem + "~1" + (ext.empty() ? "" : "." + ext));
		else
			text += anycase(in, parts[k]);
		if (b & 0x30)
			text += std::string((b >> 4) & 3, '.');
		if (k + 1 < n)
			text += sep(in);
	}

	rc = memmap(text, name, hint);
	dosparse(text.c_str(), dp);
	if (!dosreading(text, fromcwd(text, cwd), walk)) {
		check(rc < 0 && !hint.empty(), "a path DOS finds nothing for was mapped", text, name);
		return;
	}
	readasdos(text, walk);
	read = finalparts(walk);
	for (k = 0; k < n && k < read.size(); k++)
		if (read[k] != (asshort[k] && dosboxshort(parts[k], stem, ext) ? stem + "~1" + (ext.empty() ? "" :
		    "." + ext) : folded(parts[k])))
			asread = false;
	if (linked && (dp.oncwd || (dp.drive == 0 && (dp.rooted || dp.up > 0)))) {
		check(rc < 0, "a path that depends on a current directory reached through a link was mapped", text, name);
		check(hint.compare(0, text.size() + linkwords.size(), text + linkwords) == 0,
		    "a path that depends on a current directory reached through a link does not say so", text, hint);
	} else if (s.rootless) {
		check(rc < 0, "a path from no drive's root was mapped", text, name);
		check(hint.find("begins at the root of the current drive") != std::string::npos,
		    "a path from no drive's root does not say so", text, hint);
	} else if (leave != SIZE_MAX) {
		check(rc < 0, "a path that leaves the drive was mapped", text, name);
		check(hint.rfind(text + ": \"..\" goes above the root of drive " + s.letter + ":. ", 0) == 0, "a path that leaves the drive does not say so", text, hint);
	} else if (!asread) {
		/* DOS reads a name of the tree as another, which the tree may or may not have */
	} else if (want == found) {
		check(rc == 0, "a name in the tree was not found", text, hint);
		check(name == path, "another name was found", text, name + " for " + path);
	} else {
		check(rc < 0, "a name not in the tree was found", text, name);
		check(want != missing || hint.find(" is not in ") != std::string::npos,
		    "a missing name does not say where it was looked for", text, hint);
		check(want != twins || hint.compare(0, ambiguous.size(), ambiguous) == 0,
		    "twins do not say so", text, hint);
		check(want != notdir || hint.find("Not a directory") != std::string::npos,
		    "a file in the path does not say so", text, hint);
		check(want != refused || hint.find("Permission denied; namecase can't look inside it") !=
		    std::string::npos, "a directory that can't be listed is not named", text, hint);
	}
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	input in = { data, size };
	unsigned how = in.byte(), where = in.byte();
	const std::string cwd = cwds[(where >> 1) % ncwds];

	maketree();
	memwindows = where & 1;
	linked = !memwindows && (how & 0x08);
	memcwd(cwd, linked ? "/drive_c/LINK" : "");
	if ((how & 0x07) == 0)
		rawtext(std::string((const char *)in.p, strnlen((const char *)in.p, in.n)), cwd);
	else
		madetext(in, cwd);
	return 0;
}
