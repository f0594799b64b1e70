/*
 * The DOS path rules on an in-memory tree, with each system's answers
 * where they differ by design: a drive letter that no variable maps, a
 * path from the current drive's root with no mapped drive holding the
 * current directory, and ".." at the top of the host's tree.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dosmap.h"
#include "memdirs.h"

namespace {

const std::vector<std::string> tree = {
	"BBS/", "BBS/DATA/", "BBS/DATA/USER.IDX",
	"drive_c/", "drive_c/BBS/", "drive_c/BBS/DATA/", "drive_c/BBS/DATA/USER.IDX", "drive_c/DATA/",
	"drive_c/games/", "drive_c/games/x/", "drive_c/x/",
};

struct mapcase {
	bool windows;
	std::string cwd;
	std::vector<std::string> vars;	/* "C=dir" */
	std::string text;
	std::string want;		/* the node found, or "" for none */
	std::string hint;		/* the line, or "" */
};

/* Map c's text on its tree (the one above when it gives none) with its system's answers. */
void
expectmap(const mapcase &c, const std::vector<std::string> &nodes = tree)
{
	const char *on = c.windows ? " on Windows" : "";
	std::string path, hint;
	int rc;

	memtree(nodes);
	memwindows = c.windows;
	memcwd(c.cwd);
	for (const std::string &v : c.vars)
		memvar(v[0], v.substr(2));
	rc = memmap(c.text, path, hint);
	EXPECT_EQ(rc, c.want.empty() ? -1 : 0) << c.text << on;
	EXPECT_EQ(path, rc == 0 ? c.want : "") << c.text << on;
	EXPECT_EQ(hint, c.hint) << c.text << on;
}

/* A line that shows the tree's top, as Windows' answers show it: Z:/. */
std::string
onz(std::string hint)
{
	size_t at = hint.find(" in /");

	if (at != std::string::npos)
		hint.insert(at + 4, "Z:");
	return hint;
}

/* The line for a text whose ".." goes above the root of drive X:, where DOSBox reads reads. */
std::string
above(const std::string &text, char drive, const std::string &reads)
{
	return text + ": \"..\" goes above the root of drive " + drive + ":. DOSBox stays at the root there and "
	    "reads " + reads + ", DOS may not; namecase will not guess.";
}

const std::string begins = " begins at the root of the current drive, but no NAMECASE_DRIVE_ variable names a "
    "directory that holds the current directory: set one, for example NAMECASE_DRIVE_C=/srv/dos/drive_c namecase";

TEST(map, eachsystemsanswers)
{
	const mapcase cases[] = {
		/* a drive no variable maps: the system's own, or none */
		{ false, "", {}, "D:\\BBS", "", "Drive D: is not mapped to a host directory: set NAMECASE_DRIVE_D, "
		    "for example NAMECASE_DRIVE_D=/srv/dos/drive_d namecase" },
		{ true, "", {}, "D:\\BBS", "", "" },
		{ true, "", {}, "Z:\\BBS\\DATA\\USER.IDX", "BBS/DATA/USER.IDX", "" },
		{ true, "BBS/", {}, "Z:DATA\\USER.IDX", "BBS/DATA/USER.IDX", "" },
		{ true, "BBS/", {}, "Z:..\\..\\BBS", "", above("Z:..\\..\\BBS", 'Z', "Z:\\BBS") },
		/* from the current drive's root, no mapped drive holding the current directory */
		{ false, "BBS/", { "C=drive_c/" }, "\\BBS\\DATA", "", "\\BBS\\DATA" + begins },
		{ true, "BBS/", { "C=drive_c/" }, "\\BBS\\DATA", "BBS/DATA/", "" },
		{ true, "BBS/", {}, "\\..\\BBS", "", above("\\..\\BBS", 'Z', "Z:\\BBS") },
		/* ".." at the top of the host's tree */
		{ false, "BBS/", {}, "..\\..\\..\\BBS\\DATA\\USER.IDX", "BBS/DATA/USER.IDX", "" },
		{ true, "BBS/", {}, "..\\..\\..\\BBS\\DATA\\USER.IDX", "", above("..\\..\\..\\BBS\\DATA\\USER.IDX", 'Z',
		    "Z:\\BBS\\DATA\\USER.IDX") },
	};

	for (const mapcase &c : cases)
		expectmap(c);
}

/* The rules both systems share: the deepest mapped drive, and C:DATA from the drive's current directory. */
TEST(map, sharedrules)
{
	const mapcase cases[] = {
		{ false, "drive_c/games/x/", { "C=drive_c/", "D=drive_c/games/" }, "\\x", "drive_c/games/x/", "" },
		{ false, "drive_c/games/x/", { "C=drive_c/games/", "D=drive_c/" }, "\\x", "drive_c/games/x/", "" },
		{ false, "drive_c/x/", { "C=drive_c/", "D=drive_c/games/" }, "\\x", "drive_c/x/", "" },
		{ false, "drive_c/games/x/", { "C=drive_c/", "D=drive_c/games/" }, "..\\..\\x", "",
		    above("..\\..\\x", 'D', "D:\\X") },
		{ false, "drive_c/BBS/", { "C=drive_c/" }, "C:DATA", "drive_c/BBS/DATA/", "" },
		{ false, "BBS/", { "C=drive_c/" }, "C:DATA", "drive_c/DATA/", "" },
		{ false, "drive_c/BBS/", { "C=drive_c/" }, "C:..\\..\\DATA", "", above("C:..\\..\\DATA", 'C', "C:\\DATA") },
		{ false, "BBS/", { "C=nowhere/" }, "\\BBS", "", "\\BBS" + begins },
		{ false, "BBS/", { "C=nowhere/" }, "C:\\BBS", "", "/nowhere/: No such file or directory; "
		    "namecase can't look inside it." },
	};

	for (bool windows : { false, true })
		for (mapcase c : cases) {
			if (windows && c.hint == "\\BBS" + begins)
				continue;	/* there, the root of the current directory's drive */
			c.windows = windows;
			if (windows && c.hint[0] == '/')
				c.hint = "Z:" + c.hint;	/* a name the tree shows begins at its top, Z:/ on Windows */
			expectmap(c);
		}
}

}  // namespace

namespace {

/* The short forms DOSBox 0.74 was seen to give each name alone in its directory ("": none, the name fits 8.3 or is not one DOSBox was seen to shorten so). */
TEST(map, dosboxshortforms)
{
	const struct {
		const char *name, *stem, *ext;
	} cases[] = {
		{ "user data", "USERDA", "" },
		{ "data.files", "DATA", "FIL" },
		{ "a b.c d", "AB", "CD" },
		{ "user.list.file", "USER", "FIL" },
		{ "abcdefgh.ijkl", "ABCDEF", "IJK" },
		{ "abcdefghij", "ABCDEF", "" },
		{ "ab.cdef", "AB", "CDE" },
		{ "abc.de f", "ABC", "DEF" },
		{ "ab cd.e f g h", "ABCD", "EFG" },
		{ "Mixed Case Name", "MIXEDC", "" },
		{ "my-dir name", "MY-DIR", "" },
		{ "a(b) c", "A(B)C", "" },
		{ "12345678901", "123456", "" },
		{ "trailing.", "", "" },
		{ "x.y", "", "" },
		{ "DATA", "", "" },
		{ "abcdefgh.ijk", "", "" },
		{ "a.b.c", "", "" },
		{ "abc..def", "", "" },
		{ ".hidden", "", "" },
		{ "~tilde name", "", "" },
		{ "a+b c", "", "" },
		{ "abcdefgh.i.j", "", "" },
		{ "caf\xc3\xa9 au lait", "", "" },
	};

	for (const auto &c : cases) {
		std::string stem, ext;
		bool got = dosboxshort(c.name, stem, ext);

		EXPECT_EQ(got, *c.stem != '\0') << c.name;
		if (got) {
			EXPECT_EQ(stem, c.stem) << c.name;
			EXPECT_EQ(ext, c.ext) << c.name;
		}
	}
}

/*
 * A short name finds the one entry it may mean: its own name, a long
 * name as ~1, or on Windows the name the system gives it; with more
 * than one, nothing, and the line names them.
 */
TEST(map, shortnames)
{
	const struct {
		std::vector<std::string> tree;
		std::string text, want, hint;
	} cases[] = {
		{ { "user data/", "user data/USER.IDX" }, "USERDA~1\\USER.IDX", "user data/USER.IDX", "" },
		{ { "user data/", "user data/USER.IDX" }, "userda~1\\user.idx", "user data/USER.IDX", "" },
		{ { "data.files/" }, "DATA~1.FIL", "data.files/", "" },
		{ { "a b.c d/" }, "AB~1.CD", "a b.c d/", "" },
		{ { "user.list.file" }, "USER~1.FIL", "user.list.file", "" },
		{ { "abcdefgh.ijkl/" }, "ABCDEF~1.IJK", "abcdefgh.ijkl/", "" },
		{ { "user data/", "data.files/" }, "DATA~1", "", "DATA~1 is not in /." },
		{ { "userda~1/" }, "USERDA~1", "userda~1/", "" },
		{ { "userda~2/" }, "USERDA~2", "userda~2/", "" },
		{ { "user data/", "userda~1/" }, "USERDA~1", "", "More than one name matches USERDA~1 in /: "
		    "user data, userda~1. Rename all but one; namecase will not guess." },
		{ { "user data/", "user dat2/" }, "USERDA~1", "", "More than one name matches USERDA~1 in /: "
		    "user dat2, user data. Rename all but one; namecase will not guess." },
		{ { "user data/" }, "USERDA~2", "", "USERDA~2 in / could only be user data, which namecase takes "
		    "only as USERDA~1: the number a DOS emulator gives depends on the other names; namecase "
		    "will not guess." },
		{ { "a.b.c/" }, "A~1.C", "", "A~1.C in / could only be a.b.c, whose short name namecase can't "
		    "tell; namecase will not guess." },
		/* a long name DOSBox may shorten by a rule not known here: one more candidate, never opened */
		{ { "userdata+c/", "userdata_c/" }, "USERDA~1", "", "More than one name matches USERDA~1 in /: "
		    "userdata+c, userdata_c. Rename all but one; namecase will not guess." },
		{ { "userdata\xc3\xa9x/", "userdata_c/" }, "USERDA~1", "", "More than one name matches USERDA~1 "
		    "in /: userdata_c, userdata\xc3\xa9x. Rename all but one; namecase will not guess." },
		{ { ".userdata x/", "userdata_c/" }, "USERDA~1", "", "More than one name matches USERDA~1 in /: "
		    ".userdata x, userdata_c. Rename all but one; namecase will not guess." },
		{ { "userdata~x/", "userdata_c/" }, "USERDA~1", "", "More than one name matches USERDA~1 in /: "
		    "userdata_c, userdata~x. Rename all but one; namecase will not guess." },
		{ { "user data/", "u.ser.data/" }, "USERDA~1", "", "More than one name matches USERDA~1 in /: "
		    "u.ser.data, user data. Rename all but one; namecase will not guess." },
		{ { "data.files/", "data~xyzw.lst/" }, "DATA~1.FIL", "", "More than one name matches DATA~1.FIL in /: "
		    "data.files, data~xyzw.lst. Rename all but one; namecase will not guess." },
		{ { "user data/", "user+data/" }, "USERDA~2", "", "More than one name matches USERDA~2 in /: "
		    "user data, user+data. Rename all but one; namecase will not guess." },
		{ { "userdata+c/" }, "USERDA~1", "", "USERDA~1 in / could only be userdata+c, whose short name "
		    "namecase can't tell; namecase will not guess." },
		{ { "abcdefgh.i.j/" }, "ABCDEF~1.J", "", "ABCDEF~1.J in / could only be abcdefgh.i.j, whose short "
		    "name namecase can't tell; namecase will not guess." },
		/* DOSBox numbers the long names of one stem together, whatever their extension */
		{ { "user data.t/", "user data.x/", "user datb/" }, "USERDA~1", "", "More than one name matches "
		    "USERDA~1 in /: user data.t, user data.x, user datb. Rename all but one; namecase will not guess." },
		{ { "data.files/", "data.other/" }, "DATA~1.FIL", "", "More than one name matches DATA~1.FIL in /: "
		    "data.files, data.other. Rename all but one; namecase will not guess." },
		/* DOS numbers from 1, without a leading zero: ABCD~01 is only a name of its own */
		{ { "ab cd/" }, "ABCD~01", "", "ABCD~01 is not in /." },
		{ { "ab cd/", "abcd~01/" }, "ABCD~01", "abcd~01/", "" },
		/* names that can't have the stem, or that DOSBox leaves as they are */
		{ { "user data/", "userx+c/" }, "USERDA~1", "user data/", "" },
		{ { "user data/", "usr~data/" }, "USERDA~1", "user data/", "" },
		{ { "user data/", "userda/", "userda.x/", "userdata/" }, "USERDA~1", "user data/", "" },
		{ { "user data/", "userda~2/", "userda$.~x/" }, "USERDA~1", "user data/", "" },
	};

	for (bool windows : { false, true })
		for (const auto &c : cases)
			expectmap({ windows, "", {}, c.text, c.want,
			    windows ? onz(c.hint) : c.hint }, c.tree);
}

/*
 * A current directory the shell reached through a symbolic link, by
 * /drive_c/BBS: a path that climbs from it or starts on its drive's
 * current directory is not mapped, and the line says why; one that only
 * descends, or starts at a root, is as without the link.
 */
TEST(map, cwdthroughalink)
{
	const std::vector<std::string> nodes = { "drive_c/", "drive_c/DATA/", "drive_c/boards/", "drive_c/boards/DATA/",
		"drive_c/boards/one/", "drive_c/boards/one/DATA/" };
	const std::string why = ": the current directory was reached through a symbolic link (/drive_c/BBS is "
	    "/drive_c/boards/one), so where this leads is not sure; cd -P to it first, or name the path from "
	    "the drive's root.";
	const struct {
		std::string via, text, want, hint;
	} cases[] = {
		{ "/drive_c/BBS", "..\\DATA\\", "", "..\\DATA\\" + why },
		{ "/drive_c/BBS", "C:DATA\\", "", "C:DATA\\" + why },
		{ "/drive_c/BBS", "c:..\\DATA", "", "c:..\\DATA" + why },
		{ "/drive_c/BBS", "BBS\\..\\..\\DATA", "", "BBS\\..\\..\\DATA" + why },
		{ "/drive_c/BBS", "DATA\\", "drive_c/boards/one/DATA/", "" },
		{ "/drive_c/BBS", "DATA\\..\\DATA\\", "drive_c/boards/one/DATA/", "" },
		{ "/drive_c/BBS", "C:\\DATA\\", "drive_c/DATA/", "" },
		{ "/drive_c/BBS", "\\DATA\\", "", "\\DATA\\" + why },
		{ "", "..\\DATA\\", "drive_c/boards/DATA/", "" },
		{ "", "C:DATA\\", "drive_c/boards/one/DATA/", "" },
	};

	for (const auto &c : cases) {
		std::string path, hint;
		int rc;

		memtree(nodes);
		memwindows = false;
		memcwd("drive_c/boards/one/", c.via);
		memvar('C', "drive_c/");
		rc = memmap(c.text, path, hint);
		EXPECT_EQ(rc, c.want.empty() ? -1 : 0) << c.text << " by " << c.via;
		EXPECT_EQ(path, c.want) << c.text << " by " << c.via;
		EXPECT_EQ(hint, c.hint) << c.text << " by " << c.via;
	}
}

/* On Windows, the short name the system gives is one more candidate. */
TEST(map, windowsshortnames)
{
	const struct {
		std::vector<std::string> tree;
		std::string text, want, hint;
	} cases[] = {
		{ { "user data|USERDA~2/" }, "USERDA~2", "user data/", "" },
		{ { "long.board.folder x|LONG~L40.FOL/" }, "long~l40.fol", "long.board.folder x/", "" },
		{ { "Program Files|PROGRA~1/" }, "progra~1", "Program Files/", "" },
		{ { "abcdefgh.ijk.lm n|ABCDEF~1.LMN/" }, "ABCDEF~1.LMN", "abcdefgh.ijk.lm n/", "" },
		{ { "user data|USERDA~2/", "user dat2|USERDA~1/" }, "USERDA~1", "", "More than one name matches "
		    "USERDA~1 in Z:/: user dat2, user data. Rename all but one; namecase will not guess." },
		{ { "user data|USERDA~2/", "userda~1/" }, "USERDA~2", "user data/", "" },
	};

	for (const auto &c : cases)
		expectmap({ true, "", {}, c.text, c.want, c.hint }, c.tree);
}

}  // namespace
