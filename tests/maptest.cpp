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

std::string
flat(const hintline &h)
{
	std::string s;

	for (const hintpart &p : h)
		s += p.text;
	return s;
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
		{ true, "BBS/", {}, "Z:..\\..\\BBS", "", "Z:..\\..\\BBS" + abovewords('Z') },
		/* from the current drive's root, no mapped drive holding the current directory */
		{ false, "BBS/", { "C=drive_c/" }, "\\BBS\\DATA", "", "\\BBS\\DATA" + begins },
		{ true, "BBS/", { "C=drive_c/" }, "\\BBS\\DATA", "BBS/DATA/", "" },
		{ true, "BBS/", {}, "\\..\\BBS", "", "\\..\\BBS" + abovewords('Z') },
		/* ".." at the top of the host's tree */
		{ false, "BBS/", {}, "..\\..\\..\\BBS\\DATA\\USER.IDX", "BBS/DATA/USER.IDX", "" },
		{ true, "BBS/", {}, "..\\..\\..\\BBS\\DATA\\USER.IDX", "", "..\\..\\..\\BBS\\DATA\\USER.IDX" +
		    abovewords('Z') },
	};

	for (const mapcase &c : cases) {
		dosplace at;
		hintline hint;
		int rc;

		memtree(tree);
		memwindows = c.windows;
		memcwd(c.cwd);
		for (const std::string &v : c.vars)
			memvar(v[0], v.substr(2));
		rc = dosmap(c.text.c_str(), at, hint);
		EXPECT_EQ(rc, c.want.empty() ? -1 : 0) << c.text << (c.windows ? " on Windows" : "");
		if (rc == 0) {
			EXPECT_EQ(mempath(at.dir, at.leaf), c.want) << c.text;
			pclose(at.dir);
		}
		EXPECT_EQ(flat(hint), c.hint) << c.text << (c.windows ? " on Windows" : "");
	}
}

/* The rules both systems share: the deepest mapped drive, and C:DATA from the drive's current directory. */
TEST(map, sharedrules)
{
	const mapcase cases[] = {
		{ false, "drive_c/games/x/", { "C=drive_c/", "D=drive_c/games/" }, "\\x", "drive_c/games/x/", "" },
		{ false, "drive_c/games/x/", { "C=drive_c/games/", "D=drive_c/" }, "\\x", "drive_c/games/x/", "" },
		{ false, "drive_c/x/", { "C=drive_c/", "D=drive_c/games/" }, "\\x", "drive_c/x/", "" },
		{ false, "drive_c/games/x/", { "C=drive_c/", "D=drive_c/games/" }, "..\\..\\x", "",
		    "..\\..\\x" + abovewords('D') },
		{ false, "drive_c/BBS/", { "C=drive_c/" }, "C:DATA", "drive_c/BBS/DATA/", "" },
		{ false, "BBS/", { "C=drive_c/" }, "C:DATA", "drive_c/DATA/", "" },
		{ false, "drive_c/BBS/", { "C=drive_c/" }, "C:..\\..\\DATA", "", "C:..\\..\\DATA" + abovewords('C') },
		{ false, "BBS/", { "C=nowhere/" }, "\\BBS", "", "\\BBS" + begins },
		{ false, "BBS/", { "C=nowhere/" }, "C:\\BBS", "", "/nowhere/: No such file or directory; "
		    "namecase can't look inside it." },
	};

	for (bool windows : { false, true })
		for (const mapcase &c : cases) {
			dosplace at;
			hintline hint;
			int rc;

			if (windows && c.hint == "\\BBS" + begins)
				continue;	/* there, the root of the current directory's drive */
			memtree(tree);
			memwindows = windows;
			memcwd(c.cwd);
			for (const std::string &v : c.vars)
				memvar(v[0], v.substr(2));
			rc = dosmap(c.text.c_str(), at, hint);
			EXPECT_EQ(rc, c.want.empty() ? -1 : 0) << c.text << (windows ? " on Windows" : "");
			if (rc == 0) {
				EXPECT_EQ(mempath(at.dir, at.leaf), c.want) << c.text;
				pclose(at.dir);
			}
			/* a name the tree shows begins at its top, Z:/ on Windows */
			EXPECT_EQ(flat(hint), (windows && c.hint[0] == '/' ? "Z:" : "") + c.hint)
			    << c.text << (windows ? " on Windows" : "");
		}
}

}  // namespace
