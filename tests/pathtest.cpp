/*
 * DOS paths from SETUP.DAT on a host tree: drive letters mapped through
 * NAMECASE_DRIVE_C, names found whatever their case, and the paths that
 * must not be opened.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "board.h"

namespace {

const std::string lst = userlist({ { "SYSOP", 0 }, { "ANN LEE", 0 } });
const std::string idx = nameindex({ { "ANN LEE", 1 } });
const std::string lstdone = userlist({ { "SYSOP", 0 }, { "Ann Lee", 0 } });
const std::string idxdone = nameindex({ { "Ann Lee", 1 } });

class path : public run {
protected:
	std::string drive() const { return "NAMECASE_DRIVE_C=" + at("drive_c"); }

	/* USER.LST and USER.IDX under dir, with these host names. */
	void users(const std::string &dir, const std::string &l = "USER.LST",
	    const std::string &i = "USER.IDX") const
	{
		put(dir + "/" + l, lst);
		put(dir + "/" + i, idx);
	}
	void converted(const std::string &dir, const std::string &l = "USER.LST",
	    const std::string &i = "USER.IDX") const
	{
		EXPECT_EQ(get(dir + "/" + l), lstdone) << dir;
		EXPECT_EQ(get(dir + "/" + i), idxdone) << dir;
	}
	void untouched(const std::string &dir) const
	{
		EXPECT_EQ(get(dir + "/USER.LST"), lst) << dir;
		EXPECT_EQ(get(dir + "/USER.IDX"), idx) << dir;
	}
};

/* Datadir texts that name drive_c/BBS/DATA, each on a fresh copy of the board. */
TEST_F(path, drivepaths)
{
	const char *dirs[] = {
		"C:\\BBS\\DATA\\",
		"c:\\bbs\\data\\",
		"C:BBS\\DATA\\",
		"C:/BBS/DATA/",
		"C:\\\\BBS\\\\DATA\\\\",
		"C:\\BBS\\.\\DATA\\",
		"C:\\BBS\\OLD\\..\\DATA\\",
		"C:\\BBS\\DATA",
	};

	for (const char *d : dirs) {
		std::string dir = d;

		put("SETUP.DAT", setupbytes(dir, 1));
		users("drive_c/BBS/DATA");
		std::filesystem::create_directories(at("drive_c/BBS/OLD"));
		if (dir.back() == 'A') {
			/* no closing separator: the file name joins the directory's */
			put("drive_c/BBS/DATAUSER.LST", lst);
			put("drive_c/BBS/DATAUSER.IDX", idx);
		}
		outcome o = yes({ drive() });
		EXPECT_EQ(o.status, 0) << d;
		EXPECT_EQ(o.out, go + processing({ "ANN LEE" })) << d;
		if (dir.back() == 'A')
			EXPECT_EQ(get("drive_c/BBS/DATAUSER.LST"), lstdone);
		else
			converted("drive_c/BBS/DATA");
		removetree(at("drive_c"));
	}
}

/* Host names in lower and mixed case at every level, SETUP.DAT included. */
TEST_F(path, anycaseonthehost)
{
	put("setup.dat", setupbytes("C:\\BBS\\DATA\\", 1));
	users("drive_c/bbs/Data", "user.lst", "User.Idx");
	outcome o = yes({ drive() });
	EXPECT_EQ(o.out, go + processing({ "ANN LEE" }));
	converted("drive_c/bbs/Data", "user.lst", "User.Idx");
}

/* Two names that differ in case only: neither is opened. */
TEST_F(path, ambiguousnames)
{
	put("SETUP.DAT", setupbytes("C:\\BBS\\DATA\\", 1));
	users("drive_c/BBS/data");
	users("drive_c/BBS/Data");
	outcome o = yes({ drive() });
	EXPECT_EQ(o.status, 1);
	EXPECT_EQ(o.out, go + "C:\\BBS\\DATA\\USER.IDX not found.\r\n"
	    "More than one name matches DATA in " + at("drive_c/BBS") + ": Data, data. "
	    "Rename all but one; namecase will not guess.\r\n");
	untouched("drive_c/BBS/data");
	untouched("drive_c/BBS/Data");

	/* The name as spelled is no guess. */
	users("drive_c/BBS/DATA");
	EXPECT_EQ(yes({ drive() }).out, go + processing({ "ANN LEE" }));
	converted("drive_c/BBS/DATA");
	untouched("drive_c/BBS/data");
}

TEST_F(path, unmappeddrive)
{
	put("SETUP.DAT", setupbytes("D:\\BBS\\DATA\\", 1));
	users("drive_c/BBS/DATA");
	users("BBS/DATA");
	outcome o = yes({ drive() });
	EXPECT_EQ(o.status, 1);
	EXPECT_EQ(o.out, go + "D:\\BBS\\DATA\\USER.IDX not found.\r\n"
	    "Drive D: is not mapped to a host directory: set NAMECASE_DRIVE_D, "
	    "for example NAMECASE_DRIVE_D=/srv/dos/drive_d namecase\r\n");
	untouched("drive_c/BBS/DATA");
	untouched("BBS/DATA");
}

/* '..' never leads above a drive's root, even to a tree that is there. */
TEST_F(path, dotdotstaysonthedrive)
{
	put("SETUP.DAT", setupbytes("C:\\..\\drive_c\\BBS\\DATA\\", 1));
	users("drive_c/BBS/DATA");
	users("drive_c/drive_c/BBS/DATA");
	outcome o = yes({ drive() });
	EXPECT_EQ(o.out, go + "C:\\..\\drive_c\\BBS\\DATA\\USER.IDX not found.\r\n");
	untouched("drive_c/BBS/DATA");
	untouched("drive_c/drive_c/BBS/DATA");
}

/* Without a drive: relative to the board's root, or a host path from '/'. */
TEST_F(path, relativeandabsolute)
{
	const std::string dirs[] = { "DATA\\", "data/", "BBS\\..\\DATA\\", root + "/DATA/", root + "/Data\\" };

	for (const std::string &d : dirs) {
		put("SETUP.DAT", setupbytes(d, 1));
		users("DATA");
		EXPECT_EQ(yes().out, go + processing({ "ANN LEE" })) << d;
		converted("DATA");
	}
}

TEST_F(path, symboliclinktothedata)
{
	put("SETUP.DAT", setupbytes("C:\\BBS\\DATA\\", 1));
	users("elsewhere/realdata");
	std::filesystem::create_directories(at("drive_c/bbs"));
	std::filesystem::create_directory_symlink(at("elsewhere/realdata"), at("drive_c/bbs/data"));
	EXPECT_EQ(yes({ drive() }).out, go + processing({ "ANN LEE" }));
	converted("elsewhere/realdata");
}

}  // namespace
