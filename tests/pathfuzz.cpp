/*
 * Coverage-guided fuzzing of the mapping from the board's path text to
 * host names, in process, on a small tree made once in a temporary
 * directory: its drive_c is NAMECASE_DRIVE_C, and the same names stand
 * above it, where no drive path may reach.
 *
 *	byte 0		0x07 clear: the rest of the input, to its first NUL, is
 *			the text as it is; else a path is made from the input
 *
 * A made path is chosen as components first, each a name in the tree's
 * directory where the path is so far, or a name the tree does not have
 * anywhere; then they are written out with random
 * separators, letter case, closing dots, "." and "X\.." between them,
 * and sometimes enough ".." to leave the drive.  The mapping must find
 * exactly the file chosen, or nothing when a name is not there, is one of
 * two twins (names that differ only in case or closing dots), or the path
 * leaves the drive (and then it says so).  Whatever the text, a name found for a
 * drive path lies under the drive's root.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "fixture.h"
#include "fuzzinput.h"
#include "hostpath.h"

namespace {

/* The tree below drive_c; a directory ends in '/'. */
const struct node {
	const char *path;
	bool twin;		/* another name in its directory differs only in case or closing dots */
} tree[] = {
	{ "BBS/", false },
	{ "BBS/SETUP.DAT", false },
	{ "BBS/DATA/", false },
	{ "BBS/DATA/USER.IDX", false },
	{ "BBS/DATA/USER.LST", false },
	{ "BBS/OLD/", false },
	{ "BBS/OLD/USER.IDX", false },
	{ "data/", false },
	{ "data/user.idx", false },
	{ "data/USER.LST", true },
	{ "data/user.lst", true },
	{ "Games/", false },
	{ "Games/caf\xc3\xa9", false },
	{ "Games/CAF\xc3\x89", false },
	{ "Games/read me.txt", false },
	{ "Twin/", true },
	{ "TWIN/", true },
	{ "Twin/USER.IDX", false },
	{ "TWIN/USER.IDX", false },
	{ "Dots/", true },
	{ "Dots../", true },
};
const int nodes = sizeof tree / sizeof tree[0];

/* Names the tree does not have in any of its directories. */
const char *const absent[] = { "NOPE", "DAT", "USER.ID", "DATA.X", "TWINS", "caf\xc3", "b" };
const int absents = sizeof absent / sizeof absent[0];

enum { maxparts = 6 };

const std::string ambiguous = "More than one name matches ";

std::string top;		/* the temporary directory */
std::string drive;		/* its drive_c, as NAMECASE_DRIVE_C names it */
std::string realdrive;		/* and resolved */

void
check(bool ok, const char *what, const std::string &text, const std::string &more = "")
{
	if (ok)
		return;
	fprintf(stderr, "pathfuzz: %s for \"%s\" %s\n", what, text.c_str(), more.c_str());
	abort();
}

void
removetop(void)
{
	std::error_code ec;

	std::filesystem::remove_all(top, ec);
}

/* name with its links resolved, or empty when it names nothing. */
std::string
resolved(const std::string &name)
{
	char *real = realpath(name.c_str(), nullptr);
	std::string r = real != nullptr ? real : "";

	free(real);
	return r;
}

/* The tree, under drive_c and once more above it. */
void
maketree(void)
{
	std::string t = std::filesystem::temp_directory_path().string() + "/pathfuzz.XXXXXX";
	struct stat st;

	if (mkdtemp(t.data()) == nullptr) {
		perror("pathfuzz: mkdtemp");
		exit(1);
	}
	top = t;
	atexit(removetop);
	drive = top + "/drive_c";
	for (const std::string &base : { drive, top })
		for (const node &n : tree) {
			std::string p = base + "/" + n.path;

			if (p.back() == '/')
				std::filesystem::create_directories(p);
			else
				writefile(p, p);
		}
	if (stat((drive + "/data/USER.IDX").c_str(), &st) == 0) {
		fprintf(stderr, "pathfuzz: %s does not tell case twins apart\n", top.c_str());
		exit(1);
	}
	realdrive = resolved(drive);
	for (char c = 'A'; c <= 'Z'; c++)
		unsetenv((std::string("NAMECASE_DRIVE_") + c).c_str());
	setenv("NAMECASE_DRIVE_C", drive.c_str(), 1);
}

/* The node that path (below drive_c, no closing '/') is, or -1. */
int
nodeof(const std::string &path)
{
	for (int i = 0; i < nodes; i++)
		if (path == tree[i].path || path + "/" == tree[i].path)
			return i;
	return -1;
}

std::string
leaf(int i)
{
	std::string p = tree[i].path;

	if (p.back() == '/')
		p.pop_back();
	return p.substr(p.rfind('/') + 1);
}

/* A name for the component after path (empty: the drive's root). */
std::string
pick(input &in, const std::string &path)
{
	std::vector<int> kids;
	unsigned b = in.byte();

	for (int i = 0; i < nodes; i++) {
		std::string p = tree[i].path;

		if (p.back() == '/')
			p.pop_back();
		if (p.rfind('/') == (path.empty() ? std::string::npos : path.size()) &&
		    p.compare(0, path.size(), path) == 0)
			kids.push_back(i);
	}
	if (b % 8 == 0)
		return absent[(b / 8) % absents];
	if (kids.empty())	/* the path so far is no directory: the name does not matter */
		return leaf((int)(b / 8) % nodes);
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

/* name as DOS reads it: its closing dots dropped. */
std::string
nodots(const std::string &name)
{
	size_t n = name.find_last_not_of('.');

	return n == std::string::npos ? name : name.substr(0, n + 1);
}

/* What a correct mapping of the components gives. */
enum { found, missing, twins, notdir };

int
expect(const std::vector<std::string> &parts, std::string &path)
{
	int i;

	path.clear();
	for (size_t k = 0; k < parts.size(); k++) {
		path += (k == 0 ? "" : "/") + nodots(parts[k]);
		i = nodeof(path);
		if (i < 0)
			return missing;
		if (tree[i].twin)
			return twins;
		if (k + 1 < parts.size() && std::string(tree[i].path).back() != '/')
			return notdir;
	}
	return found;
}

/* Whether host name lies in the drive, resolved. */
bool
indrive(const std::string &name)
{
	std::string r = resolved(name);

	return r == realdrive || r.compare(0, realdrive.size() + 1, realdrive + "/") == 0;
}

/* The hint's parts as one line. */
std::string
flat(const hintline &h)
{
	std::string s;

	for (const hintpart &p : h)
		s += p.text;
	return s;
}

void
rawtext(const std::string &text)
{
	std::string name;
	hintline hint;
	int rc = hostpath(text.c_str(), name, hint);
	bool isdrive = text.size() >= 2 && text[1] == ':' &&
	    ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));

	if (isdrive && (text[0] | 0x20) != 'c')
		check(rc < 0 && !hint.empty(), "a drive with no variable was mapped", text, name);
	if (isdrive && rc == 0)
		check(indrive(name), "a name outside the drive", text, name);
	if (!isdrive && (text[0] == '\\' || text[0] == '/'))
		check(rc < 0 && !hint.empty(), "a path from no drive's root was mapped", text, name);
}

void
madetext(input &in)
{
	std::vector<std::string> parts;
	std::string text, path, name, hint;
	hintline why;
	size_t n = in.byte() % (maxparts + 1), leave = in.byte(), k;
	int want, rc;

	for (k = 0; k < n; k++) {
		parts.push_back(pick(in, path));
		path += (k == 0 ? "" : "/") + parts.back();
	}
	want = expect(parts, path);
	leave = leave % 4 == 0 ? leave / 4 % (n + 1) : SIZE_MAX;	/* where ".." leaves the drive */

	text = in.byte() & 1 ? "C:" : "c:";
	if (in.byte() & 1)
		text += sep(in);
	for (k = 0; k <= n; k++) {
		unsigned b = in.byte();

		if (k == n && n > 0 && (b & 0x0b || k == leave))
			text += sep(in);	/* after the last name: its end, or more to come */
		if (b & 1)
			text += "." + sep(in);
		if (b & 2)
			text += anycase(in, pick(in, "")) + sep(in) + ".." + sep(in);
		if (k == leave)
			for (size_t up = 0; up <= k; up++)
				text += ".." + sep(in);
		if (k == leave && (b & 4))
			text += "drive_c" + sep(in);
		if (k == n)
			break;
		text += anycase(in, parts[k]);
		if (b & 0x30)
			text += std::string((b >> 4) & 3, '.');
		if (k + 1 < n)
			text += sep(in);
	}

	rc = hostpath(text.c_str(), name, why);
	hint = flat(why);
	if (leave != SIZE_MAX) {
		check(rc < 0, "a path that leaves the drive was mapped", text, name);
		check(hint == text + abovewords('C'), "a path that leaves the drive does not say so", text, hint);
	} else if (want == found) {
		check(rc == 0, "a name in the tree was not found", text, hint);
		check(resolved(name) == realdrive + (path.empty() ? "" : "/" + path),
		    "another name was found", text, name);
	} else {
		check(rc < 0, "a name not in the tree was found", text, name);
		check(want != missing || hint.empty(), "a missing name has a reason", text, hint);
		check(want != twins || hint.compare(0, ambiguous.size(), ambiguous) == 0,
		    "twins do not say so", text, hint);
		check(want != notdir || hint.find("Not a directory") != std::string::npos,
		    "a file in the path does not say so", text, hint);
	}
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	input in = { data, size };

	if (top.empty())
		maketree();
	if ((in.byte() & 0x07) == 0)
		rawtext(std::string((const char *)in.p, strnlen((const char *)in.p, in.n)));
	else
		madetext(in);
	return 0;
}
