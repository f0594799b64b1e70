/*
 * DOS paths from SETUP.DAT on a host tree: drive letters mapped through
 * NAMECASE_DRIVE_C, paths from the root of the current drive, names found
 * whatever their case, and the paths that must not be opened.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <climits>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "board.h"

namespace {

const std::string lst = userlist({ { "SYSOP", 0 }, { "ANN LEE", 0 } });
const std::string idx = nameindex({ { "ANN LEE", 1 } });
const std::string lstdone = userlist({ { "SYSOP", 0 }, { "Ann Lee", 0 } });
const std::string idxdone = nameindex({ { "Ann Lee", 1 } });
const std::string converts = processing({ "ANN LEE" });
const std::string refusal = ": " + sysword("Permission denied") + "; namecase can't look inside it.\r\n";

/* The line that follows a path from the root of a drive that holds no current directory. */
std::string
nodrive(const std::string &path)
{
	if (onwine())	/* On Windows, the root of the current drive (the host's root, Wine's Z:), which has no BBS */
		return path + " not found.\r\n" + path.substr(1, path.find('\\', 1) - 1) + " is not in Z:\\.\r\n";
	return path + " not found.\r\n" + path + " begins at the root of the current drive, "
	    "but no NAMECASE_DRIVE_ variable names a directory that holds the current directory: "
	    "set one, for example NAMECASE_DRIVE_C=/srv/dos/drive_c namecase\r\n";
}

/*
 * The lines for a path whose ".." goes above the root of drive X: the
 * files are there, but DOS may not reach them; DOSBox reads the path
 * reads.
 */
std::string
abovedrive(const std::string &path, char drive, const std::string &reads)
{
	return path + " not found.\r\n" + path + ": \"..\" goes above the root of drive " + drive +
	    ":. DOSBox stays at the root there and reads " + reads + ", DOS may not; namecase will not guess.\r\n";
}

std::string
twins(const std::string &name, const std::string &dir, const std::string &names)
{
	return "More than one name matches " + name + " in " + hostshown(dir) + ": " + names +
	    ". Rename all but one; namecase will not guess.\r\n";
}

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
	void untouched(const std::string &dir, const std::string &l = "USER.LST",
	    const std::string &i = "USER.IDX") const
	{
		EXPECT_EQ(get(dir + "/" + l), lst) << dir;
		EXPECT_EQ(get(dir + "/" + i), idx) << dir;
	}
	outcome yesin(const std::string &dir, const std::vector<std::string> &env) const
	{
		return runprog(at(dir), "y", env);
	}

	/* Whether names that differ only in case are different files here. */
	bool casesensitive() const
	{
		struct stat st;
		bool two;

		put("case.probe", "");
		two = stat(at("CASE.PROBE").c_str(), &st) < 0;
		std::filesystem::remove(at("case.probe"));
		return two;
	}
	std::string real(const std::string &rel) const
	{
		return std::filesystem::canonical(at(rel)).string();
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
		EXPECT_EQ(o.out, go + unseen(dir) + converts) << d;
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
	EXPECT_EQ(o.out, go + unseen("C:\\BBS\\DATA\\") + converts);
	converted("drive_c/bbs/Data", "user.lst", "User.Idx");
}

/*
 * Names that differ in case only: nothing is opened, whichever of them
 * SETUP.DAT spells exactly, and the line names them all.
 */
TEST_F(path, casetwins)
{
	struct copy {
		const char *dir, *lst, *idx;
	};
	const struct {
		const char *datadir;
		std::vector<copy> copies;
		const char *name, *in, *names;	/* the line: name, its directory, the twins */
	} cases[] = {
		{ "C:\\BBS\\DATA\\", { { "BBS/data", "USER.LST", "USER.IDX" }, { "BBS/Data", "USER.LST", "USER.IDX" } },
		    "DATA", "BBS", "Data, data" },
		{ "C:\\BBS\\DATA\\", { { "BBS/DATA", "USER.LST", "USER.IDX" }, { "BBS/data", "USER.LST", "USER.IDX" } },
		    "DATA", "BBS", "DATA, data" },
		{ "C:\\BBS\\data\\", { { "BBS/DATA", "USER.LST", "USER.IDX" }, { "BBS/data", "USER.LST", "USER.IDX" } },
		    "data", "BBS", "DATA, data" },
		{ "C:\\bbs\\DATA\\", { { "BBS/DATA", "USER.LST", "USER.IDX" }, { "bbs/DATA", "USER.LST", "USER.IDX" } },
		    "bbs", "", "BBS, bbs" },
		{ "C:\\BBS\\DATA\\", { { "BBS/DATA", "USER.LST", "USER.IDX" }, { "BBS/DATA", "user.lst", "user.idx" } },
		    "USER.IDX", "BBS/DATA", "USER.IDX, user.idx" },
	};

	if (!casesensitive())
		GTEST_SKIP() << "the file system here does not tell DATA from data";
	for (const auto &c : cases) {
		put("SETUP.DAT", setupbytes(c.datadir, 1));
		for (const copy &k : c.copies)
			users("drive_c/" + std::string(k.dir), k.lst, k.idx);
		outcome o = yes({ drive() });
		EXPECT_EQ(o.status, 1) << c.datadir;
		EXPECT_EQ(o.out, go + c.datadir + "USER.IDX not found.\r\n" +
		    twins(c.name, at("drive_c") + (*c.in ? "/" : "") + c.in, c.names)) << c.datadir;
		for (const copy &k : c.copies)
			untouched("drive_c/" + std::string(k.dir), k.lst, k.idx);
		removetree(at("drive_c"));
	}
}

/* The same for USER.LST once USER.IDX is found, and for SETUP.DAT itself. */
TEST_F(path, casetwinsofeachfile)
{
	if (!casesensitive())
		GTEST_SKIP() << "the file system here does not tell DATA from data";
	put("SETUP.DAT", setupbytes("DATA\\", 1));
	users("DATA");
	put("DATA/user.lst", lst);
	outcome o = yes();
	EXPECT_EQ(o.status, 1);
	EXPECT_EQ(o.out, go + "DATA\\USER.LST not found.\r\n" +
	    twins("USER.LST", real("DATA"), "USER.LST, user.lst"));
	untouched("DATA");
	EXPECT_EQ(get("DATA/user.lst"), lst);

	put("setup.dat", setupbytes("DATA\\", 1));
	o = yes();
	EXPECT_EQ(o.status, 1);
	EXPECT_EQ(o.out, go + nosetup + twins("SETUP.DAT", real("."), "SETUP.DAT, setup.dat"));
	untouched("DATA");
}

/*
 * A component's closing dot ends an empty extension, as DOS reads it:
 * DATA.\ is DATA, on the board's side and on the host's, so that names
 * that differ only by it are twins and nothing is opened; two closing
 * dots are no name DOS reads.  Every tree holds a board; only want (none
 * when it is empty) may change.
 */
TEST_F(path, closingdots)
{
	const std::string dot = real(".");
	const struct {
		const char *datadir;
		std::vector<std::string> trees;
		std::string want, out;
	} cases[] = {
		{ "DATA.\\", { "DATA" }, "DATA", converts },
		{ "data...\\", { "DATA" }, "", "data...\\USER.IDX not found.\r\ndata...\\USER.IDX: data... has more than "
		    "one dot, and DOS finds no name that has, so it finds no such path.\r\n" },
		{ "DATA\\", { "DATA." }, "DATA.", converts },
		{ "BBS.\\..\\DATA.\\", { "DATA" }, "DATA", converts },
		{ "DATA.\\", { "DATA", "DATA." }, "",
		    "DATA.\\USER.IDX not found.\r\n" + twins("DATA", dot, "DATA, DATA.") },
		/* DOS drops one closing dot of a host name, not two: data.. is no DATA */
		{ "DATA\\", { "DATA", "data.." }, "DATA", converts },
		{ "DATA\\", { "data.." }, "", "DATA\\USER.IDX not found.\r\nDATA is not in " + hostshown(dot) + ".\r\n" },
	};

	for (const auto &c : cases) {
		put("SETUP.DAT", setupbytes(c.datadir, 1));
		for (const std::string &t : c.trees)
			users(t);
		outcome o = yes();
		EXPECT_EQ(o.status, c.want.empty() ? 1 : 0) << c.datadir;
		EXPECT_EQ(o.out, go + (c.want.empty() ? "" : unseen(c.datadir)) + c.out) << c.datadir;
		for (const std::string &t : c.trees)
			if (t == c.want)
				converted(t);
			else
				untouched(t);
		for (const std::string &t : c.trees)
			removetree(at(t));
	}
}

/*
 * A folder of SETUP.DAT's spelling beside the one DOS reads: the preview
 * says what DOS reads and that the other folder is not the board's; the
 * run warns of it too, converts the board DOS reads and leaves the other
 * as it is.  With only the spelling's folder there, nothing is converted,
 * and the line says where the name DOS reads was looked for.
 */
TEST_F(path, dosreadsanothername)
{
	const std::string board = hostshown(at("drive_c/BBS/DATAFILE")), other = hostshown(at("drive_c/BBS/datafiles"));
	const std::string note = "Note: DATAFILES is DATAFILE to DOS: namecase reads " + board + ".\r\n";
	const std::string warn = "Warning: " + other + " is not the board's: DOS reads DATAFILES as DATAFILE, and "
	    "namecase leaves that folder alone.\r\n";
	runopts o;

	if (!casesensitive())
		GTEST_SKIP() << "the file system here does not tell DATAFILE from datafile";
	put("SETUP.DAT", setupbytes("C:\\BBS\\DATAFILES\\", 1));
	users("drive_c/BBS/DATAFILE");
	users("drive_c/BBS/datafiles");
	o.env = { drive() };
	o.args = { "-n" };
	outcome r = runwith(root, "", o);
	EXPECT_EQ(r.status, 0) << r.out;
	EXPECT_NE(r.out.find("SETUP.DAT is " + hostshown(real("SETUP.DAT")) + "\r\n" + note + warn +
	    "USER.IDX is " + hostshown(at("drive_c/BBS/DATAFILE/USER.IDX")) + "\r\n"),
	    std::string::npos) << r.out;
	untouched("drive_c/BBS/DATAFILE");
	untouched("drive_c/BBS/datafiles");

	outcome y = yes({ drive() });
	EXPECT_EQ(y.status, 0) << y.out;
	EXPECT_EQ(y.out, go + warn + unseen("C:\\BBS\\DATAFILES\\") + converts);
	converted("drive_c/BBS/DATAFILE");
	untouched("drive_c/BBS/datafiles");

	removetree(at("drive_c/BBS/DATAFILE"));
	y = yes({ drive() });
	EXPECT_EQ(y.status, 1);
	EXPECT_EQ(y.out, go + "C:\\BBS\\DATAFILES\\USER.IDX not found.\r\nDATAFILES is DATAFILE to DOS, and DATAFILE is "
	    "not in " + hostshown(at("drive_c/BBS")) + "; " + other + " is not that name to DOS.\r\n");
	untouched("drive_c/BBS/datafiles");

	/* a drive variable that names the wrong directory: the line says where the name was looked for */
	y = yes({ "NAMECASE_DRIVE_C=" + at("drive_c/BBS") });
	EXPECT_EQ(y.out, go + "C:\\BBS\\DATAFILES\\USER.IDX not found.\r\nBBS is not in " + hostshown(at("drive_c/BBS")) +
	    " (drive C:, NAMECASE_DRIVE_C).\r\n");
}

/*
 * The same for the user files, where DOS takes a host name's closing dot
 * only after a short extension: USER.ID. beside USER.ID are twins, but
 * USER.IDX. is no USER.IDX to DOS (DOSBox gives it a short name), so the
 * one beside it is the board's.
 */
TEST_F(path, closingdotsofeachfile)
{
	put("SETUP.DAT", setupbytes("DATA\\", 1));
	users("DATA");
	put("DATA/USER.IDX.", idx);
	outcome o = yes();
	EXPECT_EQ(o.status, 0) << o.out;
	converted("DATA");
	EXPECT_EQ(get("DATA/USER.IDX."), idx);
	removetree(at("DATA"));

	users("DATA");
	put("DATA/USER.IDX.", idx);
	std::filesystem::remove(at("DATA/USER.IDX"));
	o = yes();
	EXPECT_EQ(o.status, 1);
	EXPECT_EQ(o.out, go + "DATA\\USER.IDX not found.\r\nUSER.IDX is not in " + hostshown(real("DATA")) + ".\r\n");
}

/*
 * A datadir through short names, as a DOS program under DOSBox names long
 * host names: the one long name each may mean is used; with two that may
 * be meant (two long names with one stem, or a name of that form itself
 * beside the long one), nothing is opened and the line names them.
 * Every tree holds a board; only want (none when it is empty) may change.
 */
TEST_F(path, shortnames)
{
	const struct {
		const char *datadir;
		std::vector<std::string> trees;
		std::string want, out;
	} cases[] = {
		{ "C:\\USERDA~1\\", { "user data" }, "user data", converts },
		{ "C:\\PROGRA~1\\BBS\\DATA\\", { "Program Files/BBS/DATA" }, "Program Files/BBS/DATA", converts },
		{ "C:\\BBS\\DATA~1.FIL\\", { "BBS/data.files" }, "BBS/data.files", converts },
		{ "C:\\AB~1.CD\\", { "a b.c d" }, "a b.c d", converts },
		{ "C:\\USERDA~1\\", { "user data", "user dat2" }, "", "C:\\USERDA~1\\USER.IDX not found.\r\n" +
		    twins("USERDA~1", at("drive_c"), "user dat2, user data") },
		{ "C:\\USERDA~1\\", { "user data", "userda~1" }, "", "C:\\USERDA~1\\USER.IDX not found.\r\n" +
		    twins("USERDA~1", at("drive_c"), "user data, userda~1") },
		{ "C:\\USERDA~2\\", { "user data" }, "", "C:\\USERDA~2\\USER.IDX not found.\r\n"
		    "USERDA~2 in " + hostshown(at("drive_c")) + " could only be user data, which namecase takes "
		    "only as USERDA~1: the number a DOS emulator gives depends on the other names; namecase "
		    "will not guess.\r\n" },
		/* a name DOSBox may shorten so, by a rule not known here, beside one it is known to */
		{ "C:\\USERDA~1\\", { "userdata+c", "userdata_c" }, "", "C:\\USERDA~1\\USER.IDX not found.\r\n" +
		    twins("USERDA~1", at("drive_c"), "userdata+c, userdata_c") },
		{ "C:\\USERDA~1\\", { "userdata~x", "userdata_c" }, "", "C:\\USERDA~1\\USER.IDX not found.\r\n" +
		    twins("USERDA~1", at("drive_c"), "userdata_c, userdata~x") },
		{ "C:\\USERDA~1\\", { ".userdata x", "userdata_c" }, "", "C:\\USERDA~1\\USER.IDX not found.\r\n" +
		    twins("USERDA~1", at("drive_c"), ".userdata x, userdata_c") },
	};

	for (const auto &c : cases) {
		put("SETUP.DAT", setupbytes(c.datadir, 1));
		for (const std::string &t : c.trees)
			users("drive_c/" + t);
		outcome o = yes({ drive() });
		EXPECT_EQ(o.status, c.want.empty() ? 1 : 0) << c.datadir;
		EXPECT_EQ(o.out, go + (c.want.empty() ? "" : unseen(c.datadir)) + c.out) << c.datadir;
		for (const std::string &t : c.trees)
			if (t == c.want)
				converted("drive_c/" + t);
			else
				untouched("drive_c/" + t);
		removetree(at("drive_c"));
	}
}

TEST_F(path, unmappeddrive)
{
	put("SETUP.DAT", setupbytes("D:\\BBS\\DATA\\", 1));
	users("drive_c/BBS/DATA");
	users("BBS/DATA");
	outcome o = yes({ drive() });
	EXPECT_EQ(o.status, 1);
	if (onwine())	/* On Windows it is the real drive D:, which holds no board. */
		EXPECT_EQ(o.out, go + "D:\\BBS\\DATA\\USER.IDX not found.\r\n");
	else
		EXPECT_EQ(o.out, go + "D:\\BBS\\DATA\\USER.IDX not found.\r\n"
		    "Drive D: is not mapped to a host directory: set NAMECASE_DRIVE_D, "
		    "for example NAMECASE_DRIVE_D=/srv/dos/drive_d namecase\r\n");
	untouched("drive_c/BBS/DATA");
	untouched("BBS/DATA");
}

/*
 * '..' never leads above a drive's root, even to a tree that is there,
 * and the line after "not found" says why: the files exist on the host.
 */
TEST_F(path, dotdotstaysonthedrive)
{
	for (const char *dir : { "C:\\..\\drive_c\\BBS\\DATA\\", "C:\\BBS\\..\\..\\drive_c\\BBS\\DATA\\" }) {
		put("SETUP.DAT", setupbytes(dir, 1));
		users("drive_c/BBS/DATA");
		users("drive_c/drive_c/BBS/DATA");
		outcome o = yes({ drive() });
		EXPECT_EQ(o.status, 1) << dir;
		EXPECT_EQ(o.out, go + abovedrive(dir + std::string("USER.IDX"), 'C', "C:\\DRIVE_C\\BBS\\DATA\\USER.IDX")) << dir;
		untouched("drive_c/BBS/DATA");
		untouched("drive_c/drive_c/BBS/DATA");
	}
}

/*
 * Paths without a drive letter, run from cwd with the drives given (each
 * "X=dir", dir under the test's directory unless it begins with '/').
 * Every tree holds a board; only the one in want (none when it is empty)
 * may change, and out is what follows the banner.
 */
struct place {
	std::vector<std::string> drives;
	std::string cwd, datadir;
	std::vector<std::string> trees;
	std::string want, out;
};

class current : public path {
protected:
	void SetUp() override
	{
		path::SetUp();
		std::filesystem::create_directories(at("drive_c"));
		std::filesystem::create_directory_symlink(at("drive_c"), at("link"));
	}
	void check(const place &p) const
	{
		std::vector<std::string> env;

		for (const std::string &d : p.drives)
			env.push_back("NAMECASE_DRIVE_" + d.substr(0, 2) +
			    (d[2] == '/' ? d.substr(2) : at(d.substr(2))));
		for (const std::string &t : p.trees)
			users(t);
		put(p.cwd + "/SETUP.DAT", setupbytes(p.datadir, 1));
		outcome o = yesin(p.cwd, env);
		EXPECT_EQ(o.status, p.want.empty() ? 1 : 0) << p.datadir << " in " << p.cwd;
		EXPECT_EQ(o.out, go + (p.want.empty() ? "" : unseen(p.datadir)) + p.out) << p.datadir << " in " << p.cwd;
		for (const std::string &t : p.trees)
			if (t == p.want)
				converted(t);
			else
				untouched(t);
	}
};

/* A path that begins with a separator starts at the root of the drive that holds cwd. */
TEST_F(current, fromthedriveroot)
{
	const std::vector<std::string> nested = { "drive_c/BBS/DATA", "drive_c/games/d/BBS/DATA" };
	const std::vector<std::string> both = { "drive_c/BBS/DATA", "drive_c2/BBS/DATA" };
	const std::string top = "\\BBS\\DATA\\USER.IDX";
	const place cases[] = {
		{ { "C=drive_c" }, "drive_c/BBS", "\\BBS\\DATA\\", { "drive_c/BBS/DATA", "BBS/DATA" },
		    "drive_c/BBS/DATA", converts },
		{ { "C=drive_c" }, "drive_c/BBS/DATA", "/bbs/data/", { "drive_c/BBS/DATA", "BBS/DATA" },
		    "drive_c/BBS/DATA", converts },
		{ { "C=drive_c" }, "drive_c", "\\BBS\\OLD\\..\\DATA\\", { "drive_c/BBS/DATA" },
		    "drive_c/BBS/DATA", converts },
		/* the deepest drive that holds cwd, whatever the letters */
		{ { "C=drive_c", "D=drive_c/games/d" }, "drive_c/games/d/BBS", "\\BBS\\DATA\\", nested,
		    "drive_c/games/d/BBS/DATA", converts },
		{ { "C=drive_c/games/d", "D=drive_c" }, "drive_c/games/d/BBS", "\\BBS\\DATA\\", nested,
		    "drive_c/games/d/BBS/DATA", converts },
		{ { "C=drive_c", "D=drive_c/games/d" }, "drive_c/BBS", "\\BBS\\DATA\\", nested,
		    "drive_c/BBS/DATA", converts },
		/* a variable that names a link, and a cwd reached through one */
		{ { "C=link" }, "drive_c/BBS", "\\BBS\\DATA\\", { "drive_c/BBS/DATA" },
		    "drive_c/BBS/DATA", converts },
		{ { "C=drive_c" }, "link/BBS", "\\BBS\\DATA\\", { "drive_c/BBS/DATA" },
		    "drive_c/BBS/DATA", converts },
		/* a host path, on a drive that maps the host's root: DOS reads the test's directory as another name */
		{ { "C=/" }, "BBS", root + "/BBS/DATA/", { "BBS/DATA" }, "", root + "/BBS/DATA/USER.IDX not found.\r\n" +
		    notdosname(root) },
		/* drive_c does not hold drive_c2 */
		{ { "C=drive_c" }, "drive_c2/BBS", "\\BBS\\DATA\\", both, "", nodrive(top) },
		{ {}, "drive_c/BBS", "\\BBS\\DATA\\", { "drive_c/BBS/DATA" }, "", nodrive(top) },
		{ { "C=nowhere" }, "drive_c/BBS", "\\BBS\\DATA\\", { "drive_c/BBS/DATA" }, "", nodrive(top) },
		{ {}, "BBS", root + "/BBS/DATA/", { "BBS/DATA" }, "", onwine() ? root + "/BBS/DATA/USER.IDX not found.\r\n" +
		    notdosname(root) : nodrive(root + "/BBS/DATA/USER.IDX") },
		/* nothing above the root */
		{ { "C=drive_c" }, "drive_c/BBS", "\\..\\drive_c\\BBS\\DATA\\", { "drive_c/BBS/DATA" }, "",
		    abovedrive("\\..\\drive_c\\BBS\\DATA\\USER.IDX", 'C', "C:\\DRIVE_C\\BBS\\DATA\\USER.IDX") },
	};

	for (const place &p : cases) {
		check(p);
		removetree(at("drive_c/BBS"));
		removetree(at("drive_c/games"));
		removetree(at("drive_c2"));
		removetree(at("BBS"));
	}
}

/* Without a leading separator: from cwd, and '..' stops at the root of the drive that holds it. */
TEST_F(current, fromthecurrentdirectory)
{
	const place cases[] = {
		{ {}, ".", "DATA\\", { "DATA" }, "DATA", converts },
		{ {}, ".", "data/", { "DATA" }, "DATA", converts },
		{ {}, ".", "BBS\\..\\DATA\\", { "DATA" }, "DATA", converts },
		/* with no drive that holds it, a climb has no place to stop but the system's drive's root */
		{ {}, "BBS", "..\\DATA\\", { "DATA", "BBS/DATA" }, onwine() ? "DATA" : "", onwine() ? converts :
		    "..\\DATA\\USER.IDX not found.\r\n..\\DATA\\USER.IDX climbs from the current directory, but no "
		    "NAMECASE_DRIVE_ variable names a directory that holds it, so where DOS stops is not known: set one, "
		    "for example NAMECASE_DRIVE_C=/srv/dos/drive_c namecase\r\n" },
		{ { "C=drive_c" }, "drive_c/BBS", "DATA\\", { "drive_c/BBS/DATA" }, "drive_c/BBS/DATA", converts },
		{ { "C=drive_c" }, "drive_c/BBS/DATA", "..\\DATA\\", { "drive_c/BBS/DATA" },
		    "drive_c/BBS/DATA", converts },
		{ { "C=link" }, "drive_c/BBS/DATA", "..\\..\\BBS\\DATA\\", { "drive_c/BBS/DATA", "BBS/DATA" },
		    "drive_c/BBS/DATA", converts },
		/* the same tree above the drive's root stays as it is */
		{ { "C=drive_c" }, "drive_c/BBS", "..\\..\\BBS\\DATA\\", { "drive_c/BBS/DATA", "BBS/DATA" }, "",
		    abovedrive("..\\..\\BBS\\DATA\\USER.IDX", 'C', "C:\\BBS\\DATA\\USER.IDX") },
		{ { "C=drive_c" }, "drive_c/BBS", "DATA\\..\\..\\..\\drive_c\\BBS\\DATA\\", { "drive_c/BBS/DATA" },
		    "", abovedrive("DATA\\..\\..\\..\\drive_c\\BBS\\DATA\\USER.IDX", 'C', "C:\\DRIVE_C\\BBS\\DATA\\USER.IDX") },
	};

	for (const place &p : cases) {
		check(p);
		removetree(at("drive_c/BBS"));
		removetree(at("DATA"));
		removetree(at("BBS"));
	}
}

/*
 * The deepest drive is the deepest directory, links resolved, whatever
 * depth its variable is written with: D names drive_c/games/d through a
 * link at the test's top, no deeper there than C's drive_c.  From the
 * board under D, "\" and ".." are D's, never C's.
 */
TEST_F(current, deepestdrivethroughalink)
{
	const std::vector<std::string> nested = { "drive_c/BBS/DATA", "drive_c/games/d/BBS/DATA" };
	const place cases[] = {
		{ { "C=drive_c", "D=dlink" }, "drive_c/games/d/BBS", "\\BBS\\DATA\\", nested,
		    "drive_c/games/d/BBS/DATA", converts },
		{ { "C=drive_c", "D=dlink" }, "drive_c/games/d/BBS", "..\\..\\..\\BBS\\DATA\\", nested,
		    "", abovedrive("..\\..\\..\\BBS\\DATA\\USER.IDX", 'D', "D:\\BBS\\DATA\\USER.IDX") },
	};

	std::filesystem::create_directory_symlink(at("drive_c/games/d"), at("dlink"));
	for (const place &p : cases) {
		check(p);
		removetree(at("drive_c/BBS"));
		removetree(at("drive_c/games"));
	}
}

/*
 * A drive whose root this user can pass through but not read still holds
 * the current directory: ".." stops at its root, and the board above it
 * is not touched.  Where directories are opened for reading (the
 * macOS-like build, as the macOS programs, built for macOS 11.7, whose
 * headers have no O_SEARCH), such a root can't be looked at, and the
 * run says so.
 */
TEST_F(path, unreadabledriveroot)
{
	runopts o;

	users("drive_c/BBS/DATA");
	users("BBS/DATA");
	put("drive_c/BBS/SETUP.DAT", setupbytes("..\\..\\BBS\\DATA\\", 1));
	giveaway(root);
	ASSERT_EQ(chmod(at("drive_c").c_str(), 0311), 0);
	o.env = { drive() };
	o.unprivileged = true;
	outcome r = runwith(at("drive_c/BBS"), "y", o);
	chmod(at("drive_c").c_str(), 0755);
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.out.rfind(go + "..\\..\\BBS\\DATA\\USER.IDX not found.\r\n", 0), 0u) << r.out;
	if (maclike()) {
		EXPECT_EQ(r.out, go + "..\\..\\BBS\\DATA\\USER.IDX not found.\r\nNAMECASE_DRIVE_C names " + at("drive_c") +
		    ", which can't be looked at: Permission denied; namecase can't tell whether that drive holds the "
		    "current directory.\r\n");
	} else if (!onwine()) {	/* Wine can't resolve a directory it may pass through but not read, and says so */
		EXPECT_EQ(r.out, go + abovedrive("..\\..\\BBS\\DATA\\USER.IDX", 'C', "C:\\BBS\\DATA\\USER.IDX"));
	}
	untouched("drive_c/BBS/DATA");
	untouched("BBS/DATA");
}

TEST_F(path, symboliclinktothedata)
{
	put("SETUP.DAT", setupbytes("C:\\BBS\\DATA\\", 1));
	users("elsewhere/realdata");
	std::filesystem::create_directories(at("drive_c/bbs"));
	std::filesystem::create_directory_symlink(at("elsewhere/realdata"), at("drive_c/bbs/data"));
	EXPECT_EQ(yes({ drive() }).out, go + unseen("C:\\BBS\\DATA\\") + converts);
	converted("elsewhere/realdata");
}

/*
 * A directory on the way that can't be listed, or lists but can't be
 * entered, as a user without privileges: not found, and the line names
 * the directory that refused.
 */
/*
 * A current directory the shell reached through a symbolic link: c/BBS
 * leads to c/boards/one or to elsewhere/bbs, and PWD says c/BBS.  DOS
 * takes ".." and C: by name from c/BBS, the system from the directory
 * itself, so a path that depends on where the current directory lies is
 * not opened, and a line says why: one that climbs from it, starts on
 * its drive's current directory, or starts at the root of the drive that
 * holds it (the system may say another drive than DOS).  One that only
 * descends from it, or starts at a named drive's root, is opened.
 * Windows keeps the current directory by name, as DOS does.
 */
TEST_F(path, currentdirectorythroughalink)
{
	const struct {
		std::string target, datadir, pwd;
		std::string want, wine;	/* the board converted, "" for none */
	} cases[] = {
		{ "boards/one", "..\\DATA\\", "c/BBS", "", "c/DATA" },
		{ "elsewhere/bbs", "..\\DATA\\", "c/BBS", "", "c/DATA" },
		{ "boards/one", "C:DATA\\", "c/BBS", "", "c/boards/one/DATA" },
		{ "elsewhere/bbs", "C:DATA\\", "c/BBS", "", "elsewhere/bbs/DATA" },
		{ "elsewhere/bbs", "C:..\\DATA\\", "c/BBS", "", "c/DATA" },
		{ "boards/one", "DATA\\", "c/BBS", "c/boards/one/DATA", "c/boards/one/DATA" },
		{ "boards/one", "DATA\\..\\DATA\\", "c/BBS", "c/boards/one/DATA", "c/boards/one/DATA" },
		{ "boards/one", "C:\\DATA\\", "c/BBS", "c/DATA", "c/DATA" },
		{ "boards/one", "\\DATA\\", "c/BBS", "", "c/DATA" },
		/* a PWD that names another directory, or none: the directory itself */
		{ "boards/one", "..\\DATA\\", "c", "c/boards/DATA", "" },
		{ "boards/one", "..\\DATA\\", "", "c/boards/DATA", "" },
	};
	const std::vector<std::string> boards = { "c/DATA", "c/boards/DATA", "c/boards/one/DATA", "elsewhere/DATA",
		"elsewhere/bbs/DATA" };

	for (const auto &c : cases) {
		const std::string target = c.target[0] == 'e' ? at(c.target) : c.target;
		const std::string file = c.datadir + "USER.IDX";
		std::string want = onwine() ? c.wine : c.want;

		if (onwine() && c.pwd != "c/BBS")
			continue;	/* Wine's own way to the current directory */
		for (const std::string &b : boards)
			users(b);
		std::filesystem::create_directory_symlink(target, at("c/BBS"));
		put("c/BBS/SETUP.DAT", setupbytes(c.datadir, 1));
		outcome o = yesin("c/BBS", { "NAMECASE_DRIVE_C=" + at("c"), "PWD=" + (c.pwd.empty() ? "" : at(c.pwd)) });
		EXPECT_EQ(o.status, want.empty() ? 1 : 0) << c.datadir << " in " << c.target;
		if (want.empty())
			EXPECT_EQ(o.out, go + file + " not found.\r\n" + file + ": the current directory was "
			    "reached through a symbolic link (" + at("c/BBS") + " is " + real("c/BBS") + "), so "
			    "where this leads is not sure; cd -P to it first, or name the path from the drive's "
			    "root.\r\n") << c.datadir << " in " << c.target;
		else
			EXPECT_EQ(o.out, go + unseen(c.datadir) + converts) << c.datadir << " in " << c.target;
		for (const std::string &b : boards)
			if (b == want)
				converted(b);
			else
				untouched(b);
		removetree(at("c"));
		removetree(at("elsewhere"));
	}
}

TEST_F(path, refuseddirectories)
{
	const struct {
		const char *datadir, *dir;	/* dir: given mode; "." is the board's root */
		unsigned mode;
		std::string out;
	} cases[] = {
		{ "C:\\BBS\\DATA\\", "drive_c/BBS", 0311,
		    "C:\\BBS\\DATA\\USER.IDX not found.\r\n" + hostshown(at("drive_c/BBS")) + refusal },
		{ "C:\\BBS\\DATA\\", "drive_c/BBS", 0644,
		    "C:\\BBS\\DATA\\USER.IDX not found.\r\n" + hostshown(at("drive_c/BBS")) + refusal },
		{ "C:\\BBS\\DATA\\", "drive_c/BBS/DATA", 0311,
		    "C:\\BBS\\DATA\\USER.IDX not found.\r\n" + hostshown(at("drive_c/BBS/DATA")) + refusal },
		{ "C:\\BBS\\DATA\\", "drive_c/BBS/DATA", 0644,
		    "C:\\BBS\\DATA\\USER.IDX not found.\r\n" + hostshown(at("drive_c/BBS/DATA")) + refusal },
		/* Wine lists no link whose target it can't reach: the name is not there */
		{ "C:\\BBS\\LINK\\", "locked", 0644, "C:\\BBS\\LINK\\USER.IDX not found.\r\n" +
		    (onwine() ? "LINK is not in " + hostshown(at("drive_c/BBS")) + ".\r\n" : at("drive_c/BBS/LINK") +
		    ": Permission denied; namecase can't follow the link.\r\n") },
		/*
		 * and starts no program in a directory it can't list, but in its
		 * own, C:\; where directories are opened for reading (the
		 * macOS-like build, as the macOS programs), the current one is
		 * refused as it is opened, by the name "."
		 */
		{ "C:\\BBS\\DATA\\", ".", 0311, nosetup + (onwine() ? "SETUP.DAT is not in C:\\.\r\n" :
		    maclike() ? "." + refusal : real(".") + refusal) },
	};
	runopts o;

	o.env = { drive() };
	o.unprivileged = true;
	for (const auto &c : cases) {
		put("SETUP.DAT", setupbytes(c.datadir, 1));
		users("drive_c/BBS/DATA");
		users("locked/data");
		std::filesystem::create_directory_symlink(at("locked/data"), at("drive_c/BBS/LINK"));
		giveaway(root);
		ASSERT_EQ(chmod(at(c.dir).c_str(), c.mode), 0);
		outcome r = runwith(root, "y", o);
		chmod(at(c.dir).c_str(), 0755);
		EXPECT_EQ(r.status, 1) << c.dir;
		EXPECT_EQ(r.out, go + c.out) << c.dir;
		untouched("drive_c/BBS/DATA");
		untouched("locked/data");
		removetree(at("drive_c"));
		removetree(at("locked"));
	}
}

/*
 * Run as a user who can't enter a directory above the board (sudo -u
 * from inside a board below a private home): the board is found from the
 * current directory, and a directory in it that refuses is the one the
 * line names.  The test's own directory is root's, closed to others.
 */
TEST_F(path, belowadirectorythatrefuses)
{
	const struct {
		const char *dir;	/* given mode 0311, or none */
		std::string out;
	} cases[] = {
		{ "", converts },
		{ "gate/board/DATA", "DATA\\USER.IDX not found.\r\n" + hostshown(at("gate/board/DATA")) + refusal },
	};
	runopts o;

	if (geteuid() != 0)
		GTEST_SKIP() << "needs root, to run as a user who can't enter a directory above the board";
	if (onwine())
		GTEST_SKIP() << "Wine reaches a file by its full host name, through the directory this user can't enter";
	o.unprivileged = true;
	o.enterfirst = true;
	for (const auto &c : cases) {
		put("gate/board/SETUP.DAT", setupbytes("DATA\\", 1));
		users("gate/board/DATA");
		giveaway(at("gate/board"));
		ASSERT_EQ(chmod(at("gate").c_str(), 0700), 0);
		if (*c.dir) {
			ASSERT_EQ(chmod(at(c.dir).c_str(), 0311), 0);
		}
		outcome r = runwith(at("gate/board"), "y", o);
		if (*c.dir)
			chmod(at(c.dir).c_str(), 0755);
		EXPECT_EQ(r.status, *c.dir ? 1 : 0) << c.dir;
		EXPECT_EQ(r.out, go + (*c.dir ? "" : unseen()) + c.out) << c.dir;
		if (*c.dir)
			untouched("gate/board/DATA");
		else
			converted("gate/board/DATA");
		removetree(at("gate"));
	}
}

/* Files below dir, a directory descriptor, by names relative to it: deeper than names may reach. */
void
putat(int dir, const std::string &rel, const std::string &bytes)
{
	int fd = openat(dir, rel.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

	ASSERT_GE(fd, 0) << rel;
	ASSERT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size()) << rel;
	ASSERT_EQ(close(fd), 0) << rel;
}

std::string
getat(int dir, const std::string &rel)
{
	std::string s;
	char buf[4096];
	ssize_t n;
	int fd = openat(dir, rel.c_str(), O_RDONLY | O_CLOEXEC);

	if (fd < 0)
		return "(" + rel + ": " + strerror(errno) + ")";
	while ((n = read(fd, buf, sizeof buf)) > 0)
		s.append(buf, (size_t)n);
	close(fd);
	return s;
}

/* Remove name in dir and all below it, a directory at a time. */
void
wipeat(int dir, const char *name)
{
	struct dirent *e;
	DIR *d;
	int fd;

	fd = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
	if (fd < 0) {
		unlinkat(dir, name, 0);
		return;
	}
	d = fdopendir(fd);
	if (d == nullptr) {
		close(fd);
		return;
	}
	while ((e = readdir(d)) != nullptr)
		if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
			wipeat(dirfd(d), e->d_name);
	closedir(d);
	unlinkat(dir, name, AT_REMOVEDIR);
}

/*
 * A board deeper than the longest name the system takes: found from the
 * current directory a directory at a time, named whole in the preview,
 * backed up beside its files and converted.
 */
TEST_F(path, deeperthanthelongestname)
{
	const std::string part(200, 'd');
	std::string dir = root;
	int fd, next, top;

	if (onwine())
		GTEST_SKIP() << "Wine starts no program in a directory deeper than the longest host name (it crashes)";
	top = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	ASSERT_GE(top, 0);
	fd = dup(top);
	while (dir.size() <= PATH_MAX + part.size()) {
		ASSERT_EQ(mkdirat(fd, part.c_str(), 0755), 0);
		next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
		ASSERT_GE(next, 0);
		close(fd);
		fd = next;
		dir += "/" + part;
	}
	putat(fd, "SETUP.DAT", setupbytes("DATA\\", 1));
	ASSERT_EQ(mkdirat(fd, "DATA", 0755), 0);
	putat(fd, "DATA/USER.LST", lst);
	putat(fd, "DATA/USER.IDX", idx);
	runopts b;
	b.args = { "-n" };
	outcome o = runwith(dir, "", b);
	EXPECT_EQ(o.status, 0) << o.err;
	EXPECT_NE(o.out.find("USER.IDX is " + dir + "/DATA/USER.IDX\r\n"), std::string::npos) << o.out;
	b.args = { "-b", "-y" };
	o = runwith(dir, "", b);
	EXPECT_EQ(o.status, 0) << o.out << o.err;
	EXPECT_EQ(getat(fd, "DATA/USER.LST"), lstdone);
	EXPECT_EQ(getat(fd, "DATA/USER.IDX"), idxdone);
	EXPECT_EQ(getat(fd, "DATA/USER.LST.bak"), lst);
	EXPECT_EQ(getat(fd, "DATA/USER.IDX.bak"), idx);
	close(fd);
	wipeat(top, part.c_str());
	close(top);
}

/*
 * mktree writes under its root whatever the datadir, and refuses one that
 * would leave it.  The rooted texts name this test's directory, so that a
 * tool that took them from the host's root would write beside the tree.
 */
TEST_F(path, mktreestaysinitsroot)
{
	std::string back = root;

	for (char &c : back)
		if (c == '/')
			c = '\\';
	const struct {
		std::string datadir, dir;	/* dir: where the user files go; empty: refused */
	} cases[] = {
		{ "DATA\\", "DATA" },
		{ root + "/DATA/", root.substr(1) + "/DATA" },
		{ back + "\\DATA\\", root.substr(1) + "/DATA" },
		{ "C:\\BBS\\DATA\\", "BBS/DATA" },
		{ "c:BBS/DATA", "BBS/DATA" },
		{ "C:" + root + "\\\\DATA\\.\\", root.substr(1) + "/DATA" },
		{ "", "." },
		{ "..\\DATA\\", "" },
		{ root + "/../" + std::filesystem::path(root).filename().string() + "/DATA/", "" },
		{ "C:..\\DATA", "" },
		{ "BBS/../DATA/", "" },
	};

	for (const auto &c : cases) {
		const std::string desc = at("board.txt"), tree = at("tree");
		runopts o;

		put("board.txt", "datadir " + c.datadir + "\nuser 0 \"SYSOP\"\nentry 1 \"ANN\"\n");
		o.program = { MKTREE_BIN, desc, tree };
		const outcome r = runwith(root, "", o);
		if (c.dir.empty()) {
			EXPECT_EQ(r.status, 1) << c.datadir;
			EXPECT_FALSE(std::filesystem::exists(tree)) << c.datadir;
		} else {
			EXPECT_EQ(r.status, 0) << c.datadir << ": " << r.err;
			EXPECT_EQ(get("tree/SETUP.DAT"), setupbytes(c.datadir, 1)) << c.datadir;
			EXPECT_EQ(get("tree/" + c.dir + "/USER.LST"), userbytes("SYSOP", 0, 0)) << c.datadir;
			EXPECT_EQ(get("tree/" + c.dir + "/USER.IDX"), entrybytes("ANN", 1, 1000)) << c.datadir;
		}
		std::filesystem::remove(desc);
		removetree(tree);
		EXPECT_TRUE(std::filesystem::is_empty(root)) << c.datadir << ": written outside its root";
		removetree(at("DATA"));
	}
}

}  // namespace
