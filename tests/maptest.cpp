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
		/* a variable set to nothing: no drive, on either system, never the real one */
		{ false, "", { "C==" }, "C:\\BBS", "", "Drive C: is not mapped to a host directory: NAMECASE_DRIVE_C is set "
		    "to nothing; set it to the directory the emulator mounts as the drive, for example "
		    "NAMECASE_DRIVE_C=/srv/dos/drive_c namecase" },
		{ true, "", { "Z==" }, "Z:\\BBS\\DATA\\USER.IDX", "", "Drive Z: is not mapped to a host directory: "
		    "NAMECASE_DRIVE_Z is set to nothing; set it to the directory the emulator mounts as the drive, for "
		    "example NAMECASE_DRIVE_Z=/srv/dos/drive_z namecase" },
		{ true, "BBS/", { "Z==" }, "\\BBS\\DATA\\USER.IDX", "", "Drive Z: is not mapped to a host directory: "
		    "NAMECASE_DRIVE_Z is set to nothing; set it to the directory the emulator mounts as the drive, for "
		    "example NAMECASE_DRIVE_Z=/srv/dos/drive_z namecase" },
		{ true, "BBS/", { "Z==" }, "..\\BBS\\DATA\\USER.IDX", "", "Drive Z: is not mapped to a host directory: "
		    "NAMECASE_DRIVE_Z is set to nothing; set it to the directory the emulator mounts as the drive, for "
		    "example NAMECASE_DRIVE_Z=/srv/dos/drive_z namecase" },
		/* the system's own drive mapped to a directory that does not hold the current directory */
		{ true, "BBS/", { "Z=drive_c/" }, "\\BBS\\DATA\\USER.IDX", "", "\\BBS\\DATA\\USER.IDX starts from the "
		    "current directory's drive, Z:, but NAMECASE_DRIVE_Z maps that drive to Z:/drive_c/, which does not "
		    "hold the current directory: run namecase from the board's root below it." },
		{ true, "", {}, "Z:\\BBS\\DATA\\USER.IDX", "BBS/DATA/USER.IDX", "" },
		{ true, "BBS/", {}, "Z:DATA\\USER.IDX", "BBS/DATA/USER.IDX", "" },
		{ true, "BBS/", {}, "Z:..\\..\\BBS", "", above("Z:..\\..\\BBS", 'Z', "Z:\\BBS") },
		/* from the current drive's root, no mapped drive holding the current directory */
		{ false, "BBS/", { "C=drive_c/" }, "\\BBS\\DATA", "", "\\BBS\\DATA" + begins },
		{ true, "BBS/", { "C=drive_c/" }, "\\BBS\\DATA", "BBS/DATA/", "" },
		{ true, "BBS/", {}, "\\..\\BBS", "", above("\\..\\BBS", 'Z', "Z:\\BBS") },
		/* ".." at the top of the host's tree */
		{ false, "BBS/", {}, "..\\..\\..\\BBS\\DATA\\USER.IDX", "", "..\\..\\..\\BBS\\DATA\\USER.IDX climbs "
		    "from the current directory, but no NAMECASE_DRIVE_ variable names a directory that holds it, so "
		    "where DOS stops is not known: set one, for example NAMECASE_DRIVE_C=/srv/dos/drive_c namecase" },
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

namespace {

/*
 * Each name of the text read as DOS reads it before any host name is
 * looked at, as DOSBox 0.74 was seen to read it: cut to 8.3, spaces
 * dropped, letters upper-cased.  The host folder of the spelling beside
 * the one DOS reads is never it, and is named; a folder only the host's
 * reading reaches is not found; a character, a shape or a length DOS
 * refuses is not found whatever the host holds, and the line says which.
 */
TEST(map, asdosreadsit)
{
	const std::vector<std::string> nodes = {
		"drive_c/", "drive_c/BBS/", "drive_c/BBS/DATAFILE/", "drive_c/BBS/datafiles/", "drive_c/BBS/USERDATA/",
		"drive_c/BBS/user data/", "drive_c/BBS/DATA.FIL/", "drive_c/BBS/data.files/", "drive_c/BBS/.DAT/",
		"drive_c/BBS/.DATA/", "drive_c/BBS/A+B/", "drive_c/BBS/\xe5X/", "drive_c/LONG/", "drive_c/LONG/datafiles/",
		"drive_c/LONG/user data/", "drive_c/LONG/x.y.z/", "drive_c/LONG/A=B/", "drive_c/LONG/A,B/",
		"drive_c/LONG/A;B/", "drive_c/LONG/A[B/", "drive_c/LONG/A]B/", "drive_c/LONG/A\"B/", "drive_c/LONG/A|B/",
		"drive_c/LONG/A\tB/", "drive_c/LONG/DAT*/", "drive_c/LONG/DATA../", "drive_c/LONG/.../",
	};
	const std::string bbs = "/drive_c/BBS", notb = ", and namecase leaves that folder alone.";
	const struct {
		std::string text, want, hint;
		std::vector<std::string> said;
	} cases[] = {
		{ "C:\\BBS\\DATAFILES", "drive_c/BBS/DATAFILE/", "", { "Note: DATAFILES is DATAFILE to DOS: namecase reads " +
		    bbs + "/DATAFILE.", "Warning: " + bbs + "/datafiles is not the board's: DOS reads DATAFILES as "
		    "DATAFILE" + notb } },
		{ "C:\\BBS\\USER DATA", "drive_c/BBS/USERDATA/", "", { "Note: USER DATA is USERDATA to DOS: namecase reads " +
		    bbs + "/USERDATA.", "Warning: " + bbs + "/user data is not the board's: DOS reads USER DATA as "
		    "USERDATA" + notb } },
		{ "C:\\BBS\\DATA.FILES", "drive_c/BBS/DATA.FIL/", "", { "Note: DATA.FILES is DATA.FIL to DOS: namecase "
		    "reads " + bbs + "/DATA.FIL.", "Warning: " + bbs + "/data.files is not the board's: DOS reads "
		    "DATA.FILES as DATA.FIL" + notb } },
		{ "C:\\BBS\\USERDATA2024", "drive_c/BBS/USERDATA/", "", { "Note: USERDATA2024 is USERDATA to DOS: "
		    "namecase reads " + bbs + "/USERDATA." } },
		{ "C:\\BBS\\.DATA", "drive_c/BBS/.DAT/", "", { "Note: .DATA is .DAT to DOS: namecase reads " + bbs +
		    "/.DAT.", "Warning: " + bbs + "/.DATA is not the board's: DOS reads .DATA as .DAT" + notb } },
		{ "C: \\bbs\\datafile\\", "drive_c/BBS/DATAFILE/", "", {} },
		{ "C:\\BBS\\A+B", "drive_c/BBS/A+B/", "", {} },
		{ "C:\\BBS\\\xe5x", "drive_c/BBS/\xe5X/", "", {} },
		{ "C:\\BBS\\ \\DATAFILE", "drive_c/BBS/DATAFILE/", "", {} },
		/* only the host's reading reaches these */
		{ "C:\\LONG\\DATAFILES", "", "DATAFILES is DATAFILE to DOS, and DATAFILE is not in /drive_c/LONG; "
		    "/drive_c/LONG/datafiles is not that name to DOS.", {} },
		{ "C:\\LONG\\User Data", "", "User Data is USERDATA to DOS, and USERDATA is not in /drive_c/LONG; "
		    "/drive_c/LONG/user data is not that name to DOS.", {} },
		{ "C:\\NONE", "", "NONE is not in /drive_c/ (drive C:, NAMECASE_DRIVE_C).", {} },
		/* what DOS finds nothing for, whatever the host holds */
		{ "C:\\LONG\\x.y.z", "", "C:\\LONG\\x.y.z: x.y.z has more than one dot, and DOS finds no name that has, "
		    "so it finds no such path.", {} },
		{ "C:\\LONG\\DATA..", "", "C:\\LONG\\DATA..: DATA.. has more than one dot, and DOS finds no name that "
		    "has, so it finds no such path.", {} },
		{ "C:\\LONG\\A=B\\..\\..\\BBS\\DATAFILE", "", "C:\\LONG\\A=B\\..\\..\\BBS\\DATAFILE: \"=\" is a "
		    "character DOS takes in no name, so DOS finds no such path.", {} },
		{ "C:\\LONG\\A\tB", "", "C:\\LONG\\A\tB: the control character 0x09 is a character DOS takes in no "
		    "name, so DOS finds no such path.", {} },
		{ " C:\\BBS\\DATAFILE", "", " C:\\BBS\\DATAFILE: it begins with a space, and DOS reads no path that "
		    "does.", {} },
		/* and where DOSBox finds what DOS may not */
		{ "C:\\LONG\\DAT*", "", "C:\\LONG\\DAT*: \"*\" is a wildcard: DOSBox opens a host name spelled with it, "
		    "DOS none; namecase will not guess.", {} },
		{ "C:\\LONG\\...\\BBS", "", "C:\\LONG\\...\\BBS: DOSBox reads ... as more than one directory up, DOS "
		    "may not; namecase will not guess.", {} },
	};

	for (bool windows : { false, true })
		for (const auto &c : cases) {
			const char *on = windows ? " on Windows" : "";
			std::vector<std::string> said = c.said;
			std::string hint = c.hint;

			for (std::string *s : { &hint })
				for (size_t at; windows && (at = s->find(" /drive_c")) != std::string::npos;)
					s->insert(at + 1, "Z:");
			for (std::string &s : said)
				for (size_t at = 0; windows && (at = s.find(" /drive_c", at)) != std::string::npos; at += 4)
					s.insert(at + 1, "Z:");
			expectmap({ windows, "", { "C=drive_c/" }, c.text, c.want, hint }, nodes);
			EXPECT_EQ(memsaid, said) << c.text << on;
		}
	for (const char *ch : { "=", ",", ";", "[", "]", "\"", "|" }) {
		const std::string text = std::string("C:\\LONG\\A") + ch + "B";

		expectmap({ false, "", { "C=drive_c/" }, text, "", text + ": \"" + ch + "\" is a character DOS takes in "
		    "no name, so DOS finds no such path." }, nodes);
	}
}

/*
 * The whole path DOS makes of the text, from its drive's root and with
 * the current directory where the text starts there, is at most 79
 * characters, and so is the text after its drive; a long name in the
 * current directory counts as its short name, or where that can't be
 * told, at the longest short name, 12.
 */
TEST(map, pathlength)
{
	const std::string deep = "drive_c/AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG/";	/* 62 below C:\ */
	std::vector<std::string> nodes = { "drive_c/" };
	const std::string y = "X\\" + std::string(8, 'Y') + "\\YYYYYYYY\\YYYYYYYY\\YYYYYYYY\\YYYYYYYY\\YYYYYYYY\\YYYYYYYY\\YY";
	const std::string ylong = "X\\" + std::string(8, 'Y') + "\\YYYYYYYY\\YYYYYYYY\\YYYYYYYY\\YYYYYYYY\\YYYYYYYY\\YYYYYYYY\\YYYYYY";

	for (size_t at = deep.find('/'); (at = deep.find('/', at + 1)) != std::string::npos;)
		nodes.push_back(deep.substr(0, at + 1));
	for (const std::string &n : { deep + "QQQQQQ/", deep + "QQQQQQ/Q/", deep + "QQQQQQ/Q/WHO.TXT", deep + "QQQQQQQ/",
		 deep + "QQQQQQQ/Q/", deep + "QQQQQQQ/Q/WHO.TXT", std::string("drive_c/Long Name/"), std::string("drive_c/Long+Name/"),
		 std::string("drive_c/X/") })
		nodes.push_back(n);
	const std::string made = ": DOS makes a path of 80 characters of it from the root of its drive, the current "
	    "directory included, more than the 79 it takes, so DOS finds no such path.";
	const mapcase cases[] = {
		{ false, deep, { "C=drive_c/" }, "QQQQQQ\\Q\\WHO.TXT", deep + "QQQQQQ/Q/WHO.TXT", "" },	/* 79 */
		{ false, deep, { "C=drive_c/" }, "QQQQQQQ\\Q\\WHO.TXT", "", "QQQQQQQ\\Q\\WHO.TXT" + made },
		{ false, deep, { "C=drive_c/" }, "C:QQQQQQQ\\Q\\WHO.TXT", "", "C:QQQQQQQ\\Q\\WHO.TXT" + made },
		/* a name a ".." takes away again counts while it is there */
		{ false, deep, { "C=drive_c/" }, "QQQQQQQ\\Q\\WHO.TXT\\..\\..\\..\\QQQQQQ", "",
		    "QQQQQQQ\\Q\\WHO.TXT\\..\\..\\..\\QQQQQQ" + made },
		{ false, deep, { "C=drive_c/" }, "..\\GGGGGGGG\\QQQQQQ\\Q\\WHO.TXT", deep + "QQQQQQ/Q/WHO.TXT", "" },
		/* from the drive's root, the current directory does not count */
		{ false, deep, { "C=drive_c/" }, "C:\\X", "drive_c/X/", "" },
		/* a long name of the current directory counts as its short name, LONGNA~1 */
		{ false, "drive_c/Long Name/", { "C=drive_c/" }, ylong, "", ylong + ": DOS makes a path of 80 characters "
		    "of it from the root of its drive, the current directory included, more than the 79 it takes, so "
		    "DOS finds no such path." },
		/* one whose short name can't be told counts at the longest */
		{ false, "drive_c/Long+Name/", { "C=drive_c/" }, y, "", y + ": DOS makes a path of up to 80 characters of it from the root of its "
		    "drive, the current directory included (a long name counted at the longest short name, 12), "
		    "more than the 79 it takes; namecase will not guess." },
		{ false, "drive_c/", { "C=drive_c/" }, "\\" + std::string(79, 'X'), "", "\\" + std::string(79, 'X') +
		    ": DOS takes at most 79 characters after the drive, and this path has 80, so DOS finds no such path." },
	};

	for (bool windows : { false, true })
		for (mapcase c : cases) {
			c.windows = windows;
			expectmap(c, nodes);
		}
}

}  // namespace
