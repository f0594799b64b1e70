/*
 * What the Windows program does that the POSIX one has no call for, run
 * under Wine: files held open by a live board, a start with no standard
 * handles, real drive letters, code page 437 names, names the system
 * would read its own way.  A few hold on every system and run there too.
 *
 * A Windows program that takes a part in a test (a board holding a
 * file, a parent that gives no handles or sets a drive's current
 * directory) is the probe that NAMECASE_TEST_PROBE names, built beside
 * the Windows program.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#ifdef __linux__
#include <sys/mount.h>
#endif
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "board.h"
#include "expect.h"

namespace {

const std::string lst = userlist({ { "SYSOP", 0 }, { "ANN LEE", 0 }, { "BOB", 0 } });
const std::string idx = nameindex({ { "BOB", 2 }, { "ANN LEE", 1 } });

enum { patiencems = 20000 };

/* The probe and the words before it, or nothing when the Windows program is not under test. */
std::vector<std::string>
probe(const std::vector<std::string> &args)
{
	std::vector<std::string> words = command();
	const char *p = getenv("NAMECASE_TEST_PROBE");

	if (!onwine() || p == nullptr || *p == '\0')
		return {};
	words.back() = p;
	words.insert(words.end(), args.begin(), args.end());
	return words;
}

/* The probe's Windows name. */
std::string
probename(void)
{
	return hostshown(getenv("NAMECASE_TEST_PROBE"));
}

/* Start words with pipes to its input and from its output, as the runner starts the utility. */
pid_t
spawn(const std::vector<std::string> &words, const std::string &dir, int &in, int &out)
{
	runopts o;

	o.program = words;
	return startpiped(dir, o, in, out);
}

/* Read from fd until its text ends with want, it ends, or patience runs out. */
std::string
readuntil(int fd, const std::string &want)
{
	struct pollfd p = { fd, POLLIN, 0 };
	std::string got;
	char buf[512];
	ssize_t n;

	while (got.find(want) == std::string::npos && poll(&p, 1, patiencems) > 0 &&
	    (n = read(fd, buf, sizeof buf)) > 0)
		got.append(buf, (size_t)n);
	return got;
}

/* The probe's words run to their end in dir: what they printed, and their status. */
outcome
runprobe(const std::string &dir, const std::vector<std::string> &args)
{
	outcome o;
	int in, out, st;
	pid_t pid;

	pid = spawn(probe(args), dir, in, out);
	if (pid < 0)
		return { -1, "", "cannot start the probe" };
	close(in);
	o.out = readuntil(out, "\n");
	close(out);
	waitpid(pid, &st, 0);
	o.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
	return o;
}

/* All that fd gives until it ends or patience runs out. */
std::string
readall(int fd)
{
	struct pollfd p = { fd, POLLIN, 0 };
	std::string got;
	char buf[512];
	ssize_t n;

	while (poll(&p, 1, patiencems) > 0 && (n = read(fd, buf, sizeof buf)) > 0)
		got.append(buf, (size_t)n);
	return got;
}

/*
 * The utility run in dir by the probe with one setting (NAME=VALUE) in
 * its environment, with input as its standard input: all it and the
 * probe printed, the probe's "status N" last.
 */
std::string
runwithsetting(const std::string &dir, const std::string &setting, const std::string &input)
{
	std::string got;
	int in, out;
	pid_t pid;

	pid = spawn(probe({ "env", setting, hostshown(dir), hostshown(command().back()) }), dir, in, out);
	if (pid < 0)
		return "cannot start the probe";
	if (write(in, input.data(), input.size()) != (ssize_t)input.size())
		got = "cannot write to the probe";
	close(in);
	got += readall(out);
	close(out);
	waitpid(pid, nullptr, 0);
	return got;
}

class win : public run {
protected:
	void SetUp() override
	{
		run::SetUp();
		if (probe({}).empty())
			GTEST_SKIP() << "for the Windows program under Wine, with NAMECASE_TEST_PROBE";
	}
};

/*
 * A file that another program holds open for writing (a board that runs)
 * is not opened for a run: the share mode lets others read a user file,
 * not write it.  The "not found" line is followed by one that says why,
 * and nothing is changed.  A preview, which lets others write, opens it,
 * warns in the run's words and lists what a run would change.
 */
TEST_F(win, fileheldbyaliveboard)
{
	const struct {
		const char *file, *key, *msg;
		std::vector<std::string> args;
	} rows[] = {
		{ "USER.LST", "y", "DATA\\USER.LST", {} },
		{ "USER.IDX", "y", "DATA\\USER.IDX", {} },
		{ "USER.LST", "", "DATA\\USER.LST", { "--dry-run" } },
		{ "USER.IDX", "", "DATA\\USER.IDX", { "--dry-run" } },
	};

	for (const auto &r : rows) {
		runopts o;
		int in, out;
		pid_t pid;

		board(lst, idx);
		pid = spawn(probe({ "hold", hostshown(at(std::string("DATA/") + r.file)) }), root, in, out);
		ASSERT_GT(pid, 0);
		ASSERT_EQ(readuntil(out, "held\r\n"), "held\r\n") << r.file;
		o.args = r.args;
		outcome got = runwith(root, r.key, o);
		close(in);
		close(out);
		waitpid(pid, nullptr, 0);

		if (r.args.empty()) {
			EXPECT_EQ(got.status, 1) << r.file;
			EXPECT_NE(got.out.find(std::string(r.msg) + " not found.\r\n" + r.msg +
			    " is open in another program; is the board running?\r\n"), std::string::npos)
			    << r.file << "\n" << got.out;
		} else {
			EXPECT_EQ(got.status, 1) << r.file << "\n" << got.out;	/* a run would stop */
			EXPECT_NE(got.out.find("\r\nWarning: " + std::string(r.msg) +
			    " is open for writing in another program; is the board running?\r\n"), std::string::npos)
			    << r.file << "\n" << got.out;
			EXPECT_NE(got.out.find("-> Ann Lee\r\n"), std::string::npos) << r.file << "\n" << got.out;
			EXPECT_EQ(got.out.find("not found"), std::string::npos) << r.file << "\n" << got.out;
		}
		EXPECT_EQ(get("DATA/USER.LST"), lst);
		EXPECT_EQ(get("DATA/USER.IDX"), idx);
	}
}

/*
 * A preview lets others write the files it reads: a board that opens a
 * user file for writing while a preview runs (here held up by a console
 * pipe that is not read) opens it.
 */
TEST_F(win, previewletsboardwrite)
{
	std::vector<std::string> words = command();
	std::string big = userbytes("SYSOP", 0, 0), bigidx;
	int in, out, hin, hout, status = -1;
	unsigned k;

	for (k = 1; k <= 5000; k++) {
		big += userbytes("USER NUMBER " + std::to_string(k) + " OF THE BOARD", 0, k);
		bigidx += entrybytes("USER NUMBER " + std::to_string(k), k, k);
	}
	board(big, bigidx);
	words.push_back("--dry-run");
	pid_t preview = spawn(words, root, in, out);
	ASSERT_GT(preview, 0);
	const std::string started = readuntil(out, " -> ");
	std::vector<std::string> held;
	for (const char *f : { "DATA/USER.LST", "DATA/USER.IDX" }) {
		pid_t board = spawn(probe({ "hold", hostshown(at(f)) }), root, hin, hout);
		held.push_back(board > 0 ? readuntil(hout, "\r\n") : "");
		close(hin);
		close(hout);
		if (board > 0)
			waitpid(board, nullptr, 0);
	}
	close(in);
	readall(out);
	close(out);
	waitpid(preview, &status, 0);

	ASSERT_NE(started.find(" -> "), std::string::npos) << started;
	EXPECT_EQ(held, std::vector<std::string>({ "held\r\n", "held\r\n" }));
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
	EXPECT_EQ(get("DATA/USER.LST"), big);
	EXPECT_EQ(get("DATA/USER.IDX"), bigidx);
}

/*
 * USER.LST and USER.IDX as one file (a hard or a symbolic link) are one
 * file twice, not a file a running board holds: the second open of a
 * file that namecase holds already is told apart by the file's identity.
 */
TEST_F(run, userfilesareonefile)
{
	for (bool hard : { true, false }) {
		board(lst, idx);
		std::filesystem::remove(at("DATA/USER.LST"));
		if (hard)
			std::filesystem::create_hard_link(at("DATA/USER.IDX"), at("DATA/USER.LST"));
		else
			std::filesystem::create_symlink("USER.IDX", at("DATA/USER.LST"));
		outcome o = yes();
		EXPECT_EQ(o.status, 1) << hard;
		EXPECT_EQ(o.out, go + "DATA\\USER.IDX and DATA\\USER.LST are one and the same file; "
		    "nothing was changed.\r\n") << hard;
		EXPECT_EQ(get("DATA/USER.IDX"), idx);
		removetree(at("DATA"));
	}
}

/*
 * Started with no standard handles at all and no console (a scheduled
 * task), the program runs without its console: with --yes the board is
 * converted exactly, and no console text reaches a user file; without,
 * there is no key to read and nothing is opened.
 */
TEST_F(win, nostandardhandles)
{
	const expected e = expectrun(lst, idx);
	outcome o;

	/* The probe's parent really gives no handles. */
	o = runprobe(root, { "bare", hostshown(root), probename(), "handles", hostshown(at("handles.txt")) });
	ASSERT_EQ(o.out, "status 0\r\n");
	EXPECT_EQ(get("handles.txt"), "0 null type 0 console 0\n1 null type 0 console 0\n"
	    "2 null type 0 console 0\nconsole window 0\n");

	board(lst, idx);
	o = runprobe(root, { "bare", hostshown(root), hostshown(command().back()), "--yes" });
	EXPECT_EQ(o.out, "status 0\r\n");
	EXPECT_TRUE(get("DATA/USER.LST") == e.lst);
	EXPECT_TRUE(get("DATA/USER.IDX") == e.idx);

	board(lst, idx);
	o = runprobe(root, { "bare", hostshown(root), hostshown(command().back()) });
	EXPECT_EQ(o.out, "status 1\r\n");
	EXPECT_EQ(get("DATA/USER.LST"), lst);
	EXPECT_EQ(get("DATA/USER.IDX"), idx);
}

/*
 * Paths on Windows: a drive letter without its variable is the real
 * drive (Wine's Z: is the host's root); a text that begins with a
 * separator is from the root of the current drive, and one that begins
 * with two is no network path; device names and upper-half bytes (code
 * page 437: 0x90 is É) are names like any other.  A path through the
 * host's tree names a directory of its own whose name DOS reads as it is
 * (NCxxxxxx; the test's own, namecase.xxxxxx, DOS reads as NAMECASE.XXX).
 */
TEST_F(win, windowspaths)
{
	std::string dos = std::filesystem::temp_directory_path().string() + "/NCXXXXXX";
	ASSERT_NE(mkdtemp(dos.data()), nullptr);
	const std::string z = hostshown(dos);
	const struct {
		std::string datadir, dir;	/* dir: below dos when it is absolute, else below the test's */
		bool absolute;
	} rows[] = {
		{ z + "\\DATA\\", "DATA", true },
		{ "z:" + z.substr(2) + "\\data\\", "DATA", true },
		{ z.substr(2) + "\\DATA\\", "DATA", true },
		{ "\\" + z.substr(2) + "\\DATA\\", "DATA", true },
		{ "AUX\\", "AUX", false },
		{ "BBS\\CON\\", "BBS/CON", false },
		{ "\x90" "COLE\\", "\u00c9COLE", false },
		{ "\x82" "cole\\", "\u00e9cole", false },
	};

	for (const auto &r : rows) {
		const std::string dir = r.absolute ? dos + "/" + r.dir : at(r.dir);

		put("SETUP.DAT", setupbytes(r.datadir, 1));
		std::filesystem::create_directories(dir);
		writefile(dir + "/USER.LST", lst);
		writefile(dir + "/USER.IDX", idx);
		outcome o = yes();
		EXPECT_EQ(o.status, 0) << r.datadir;
		EXPECT_EQ(o.out, go + processing({ "ANN LEE", "BOB" })) << r.datadir;
		EXPECT_TRUE(readfile(dir + "/USER.LST") == expectrun(lst, idx).lst) << r.datadir;
		removetree(dir);
	}
	removetree(dos);

	/* the test's own directory: DOS reads its name as another, and nothing is found */
	put("SETUP.DAT", setupbytes(hostshown(root) + "\\DATA\\", 1));
	put("DATA/USER.LST", lst);
	put("DATA/USER.IDX", idx);
	outcome o = yes();
	EXPECT_EQ(o.status, 1);
	EXPECT_EQ(o.out, go + hostshown(root) + "\\DATA\\USER.IDX not found.\r\n" + notdosname(root));
	EXPECT_EQ(get("DATA/USER.LST"), lst);
}

/*
 * Only ASCII letters are folded: ÉCOLE (0x90) and école (0x82) side by
 * side are no twins, and each datadir finds its own.
 */
TEST_F(win, upperhalfbytesarenotfolded)
{
	const expected e = expectrun(lst, idx);

	put("\u00c9COLE/USER.LST", lst);
	put("\u00c9COLE/USER.IDX", idx);
	put("\u00e9cole/USER.LST", lst);
	put("\u00e9cole/USER.IDX", idx);
	put("SETUP.DAT", setupbytes("\x90" "COLE\\", 1));
	EXPECT_EQ(yes().out, go + processing({ "ANN LEE", "BOB" }));
	EXPECT_TRUE(get("\u00c9COLE/USER.LST") == e.lst);
	EXPECT_EQ(get("\u00e9cole/USER.LST"), lst);
}

/*
 * A text that begins with a separator is from the root of the mapped
 * drive that holds the current directory: the board in its emulator's
 * folder, run from its root.
 */
TEST_F(win, rootrelativeonamappeddrive)
{
	runopts o;

	put("drive_c/BBS/SETUP.DAT", setupbytes("\\BBS\\DATA\\", 1));
	put("drive_c/BBS/DATA/USER.LST", lst);
	put("drive_c/BBS/DATA/USER.IDX", idx);
	put("BBS/DATA/USER.LST", lst);
	put("BBS/DATA/USER.IDX", idx);
	o.env = { "NAMECASE_DRIVE_C=" + hostshown(at("drive_c")) };
	outcome got = runwith(at("drive_c/BBS"), "y", o);
	EXPECT_EQ(got.out, go + processing({ "ANN LEE", "BOB" }));
	EXPECT_TRUE(get("drive_c/BBS/DATA/USER.LST") == expectrun(lst, idx).lst);
	EXPECT_EQ(get("BBS/DATA/USER.LST"), lst);
}

/*
 * No text mode anywhere: a handle holding CR, LF, 0x1A (DOS's end of
 * file) and NUL-free control bytes is written back byte for byte and
 * printed to a pipe as stored, and every "\r\n" of the program stays
 * one.
 */
TEST_F(run, controlbytesaredata)
{
	const std::string name = "A\r\nB\x1a" "C\nD\rE\x1a";
	const std::string l = userlist({ { "SYSOP", 0 }, { name, 0 } });
	const std::string i = nameindex({ { name, 1 } });

	board(l, i);
	outcome o = yes();
	EXPECT_EQ(o.status, 0);
	EXPECT_EQ(o.out, go + unseen() + "Processing: " + name + "\r\n");
	EXPECT_TRUE(get("DATA/USER.LST") == expectrun(l, i).lst);
	EXPECT_TRUE(get("DATA/USER.IDX") == expectrun(l, i).idx);
}

/*
 * A user file that can't be written (under Wine: its mode has no write
 * bits, and the run is not root's) is refused with the system's reason,
 * and a preview warns of it, from the read-only attribute that Wine
 * shows for such a mode.
 */
TEST_F(win, readonlyuserfile)
{
	runopts ro;

	board(lst, idx);
	chmod(at("DATA/USER.LST").c_str(), 0444);
	giveaway(root);
	ro.unprivileged = true;
	outcome o = runwith(root, "y", ro);
	EXPECT_EQ(o.status, 1);
	EXPECT_EQ(o.out, go + "DATA\\USER.LST not found.\r\n"
	    "DATA\\USER.LST: Access denied; namecase needs to read and write it.\r\n");
	EXPECT_EQ(get("DATA/USER.LST"), lst);
	EXPECT_EQ(get("DATA/USER.IDX"), idx);

	ro.args = { "--dry-run" };
	o = runwith(root, "", ro);
	EXPECT_NE(o.out.find("Warning: a run could not open DATA\\USER.LST for writing: Access denied.\r\n"),
	    std::string::npos) << o.out;
	EXPECT_EQ(o.out.find("USER.IDX for writing"), std::string::npos) << o.out;
}

/*
 * C:DATA\ from a current directory on another drive starts at the
 * directory that Windows keeps for drive C: (the =C: variable a shell
 * sets), or at its root when it keeps none.  An answer that is not a
 * full name on drive C: is no place to start: not found, with the
 * reason, and no board is touched, not even the one at C:\DATA.  Wine
 * answers nonsense into a name buffer one unit too long.
 */
TEST_F(win, drivecurrentdirectory)
{
	const char *prefix = getenv("WINEPREFIX");

	if (prefix == nullptr || *prefix == '\0')
		GTEST_SKIP() << "for the Wine prefix that WINEPREFIX names";
	const std::string c = std::string(prefix) + "/drive_c";
	std::string mine = c + "/namecase.XXXXXX";
	ASSERT_NE(mkdtemp(mine.data()), nullptr);
	ASSERT_FALSE(std::filesystem::exists(c + "/DATA")) << "the prefix has a C:\\DATA of its own";
	const std::string cdir = "C:\\" + std::filesystem::path(mine).filename().string() + "\\BBS";
	const std::string other = hostshown(at("BBS"));
	const std::string trees[] = { mine + "/BBS/DATA", c + "/DATA", at("BBS/DATA") };
	const expected e = expectrun(lst, idx);
	const struct {
		std::string setting, want, out;
	} rows[] = {
		{ "=C:=" + cdir, mine + "/BBS/DATA", processing({ "ANN LEE", "BOB" }) + "status 0\r\n" },
		{ "=C:=" + cdir + "\\", mine + "/BBS/DATA", processing({ "ANN LEE", "BOB" }) + "status 0\r\n" },
		{ "=C:=", c + "/DATA", processing({ "ANN LEE", "BOB" }) + "status 0\r\n" },
		{ "=C:=" + other, "", "C:DATA\\USER.IDX not found.\r\nWindows gives " + other + "\\ as the "
		    "current directory of drive C:, which is not a full name on that drive; namecase will "
		    "not guess it.\r\nstatus 1\r\n" },
	};

	put("SETUP.DAT", setupbytes("C:DATA\\", 1));
	for (const auto &r : rows) {
		for (const std::string &t : trees) {
			std::filesystem::create_directories(t);
			writefile(t + "/USER.LST", lst);
			writefile(t + "/USER.IDX", idx);
		}
		EXPECT_EQ(runwithsetting(root, r.setting, "y"), go + r.out) << r.setting;
		for (const std::string &t : trees) {
			EXPECT_TRUE(readfile(t + "/USER.LST") == (t == r.want ? e.lst : lst)) << r.setting << ": " << t;
			EXPECT_TRUE(readfile(t + "/USER.IDX") == (t == r.want ? e.idx : idx)) << r.setting << ": " << t;
		}
	}
	removetree(mine);
	removetree(c + "/DATA");
}

/*
 * A board whose folder is named like a device is a folder like any
 * other, as the current directory too: CON is no console there.
 */
TEST_F(win, devicenamedboardfolder)
{
	const expected e = expectrun(lst, idx);

	for (const char *dir : { "CON", "con", "AUX.TXT", "COM1", "NUL", "LPT1.DAT" }) {
		const std::string d = dir;

		put(d + "/SETUP.DAT", setupbytes("DATA\\", 1));
		put(d + "/DATA/USER.LST", lst);
		put(d + "/DATA/USER.IDX", idx);
		outcome o = runwith(at(d), "y", {});
		EXPECT_EQ(o.status, 0) << d;
		EXPECT_EQ(o.out, go + processing({ "ANN LEE", "BOB" })) << d;
		EXPECT_TRUE(get(d + "/DATA/USER.LST") == e.lst) << d;
		EXPECT_TRUE(get(d + "/DATA/USER.IDX") == e.idx) << d;
		removetree(at(d));
	}
}

/*
 * A datadir through the short name Windows itself gives a long folder
 * (the probe asks the system for it), for a name DOSBox would not
 * shorten the same way: the board in it is converted.
 */
TEST_F(win, windowsownshortname)
{
	const expected e = expectrun(lst, idx);
	const std::string d = "long.board.folder x";
	runopts o;

	put("drive_c/" + d + "/USER.LST", lst);
	put("drive_c/" + d + "/USER.IDX", idx);
	outcome p = runprobe(root, { "short", hostshown(at("drive_c/" + d)) });
	ASSERT_EQ(p.out.rfind("short ", 0), 0u) << p.out;
	const std::string alt = p.out.substr(6, p.out.find('\r') - 6);
	if (alt.empty())
		GTEST_SKIP() << "Wine gives " << d << " no short name here";
	put("SETUP.DAT", setupbytes("C:\\" + alt + "\\", 1));
	o.env = { "NAMECASE_DRIVE_C=" + hostshown(at("drive_c")) };
	outcome r = runwith(root, "y", o);
	EXPECT_EQ(r.status, 0) << alt;
	EXPECT_EQ(r.out, go + processing({ "ANN LEE", "BOB" })) << alt;
	EXPECT_TRUE(get("drive_c/" + d + "/USER.LST") == e.lst) << alt;
	EXPECT_TRUE(get("drive_c/" + d + "/USER.IDX") == e.idx) << alt;
}

/*
 * A folder named like a device is a folder as NAMECASE_DRIVE_C names it
 * too: the emulator's drive C: kept in a folder named CON.
 */
TEST_F(win, devicenamedmappeddrive)
{
	runopts o;

	for (const char *dir : { "CON", "COM1.DAT" }) {
		const std::string d = dir;

		put(d + "/BBS/SETUP.DAT", setupbytes("C:\\BBS\\DATA\\", 1));
		put(d + "/BBS/DATA/USER.LST", lst);
		put(d + "/BBS/DATA/USER.IDX", idx);
		o.env = { "NAMECASE_DRIVE_C=" + hostshown(at(d)) };
		outcome r = runwith(at(d + "/BBS"), "y", o);
		EXPECT_EQ(r.out, go + processing({ "ANN LEE", "BOB" })) << d;
		EXPECT_TRUE(get(d + "/BBS/DATA/USER.LST") == expectrun(lst, idx).lst) << d;
		removetree(at(d));
	}
}

/*
 * A user file with the read-only attribute is refused for writing to
 * everyone, root under Wine included, who could open it anyway: not
 * found with the system's reason, both files as they were, and the
 * preview warns of it.  (Wine shows a mode without write bits as the
 * attribute.)
 */
TEST_F(win, readonlyattribute)
{
	for (const char *file : { "USER.IDX", "USER.LST" }) {
		const std::string f = file;
		runopts o;

		board(lst, idx);
		ASSERT_EQ(chmod(at("DATA/" + f).c_str(), 0444), 0);
		outcome r = runwith(root, "y", o);
		EXPECT_EQ(r.status, 1) << f;
		EXPECT_EQ(r.out, go + "DATA\\" + f + " not found.\r\nDATA\\" + f +
		    ": Access denied; namecase needs to read and write it.\r\n") << f;
		EXPECT_EQ(get("DATA/USER.LST"), lst) << f;
		EXPECT_EQ(get("DATA/USER.IDX"), idx) << f;

		o.args = { "--dry-run" };
		r = runwith(root, "", o);
		EXPECT_NE(r.out.find("Warning: a run could not open DATA\\" + f + " for writing: Access denied.\r\n"),
		    std::string::npos) << r.out;
		chmod(at("DATA/" + f).c_str(), 0644);
		removetree(at("DATA"));
	}
}

/*
 * Closing dots: DATA.\ is the host folder DATA. when that is the only
 * one of its kind, and the preview names that folder, as the run
 * converts it, never DATA (which Wine's final names would say).
 */
TEST_F(run, closingdotsshownastheyare)
{
	const expected e = expectrun(lst, idx);

	for (const char *datadir : { "DATA.\\", "DATA\\" }) {
		runopts o;

		put("SETUP.DAT", setupbytes(datadir, 1));
		put("DATA./USER.LST", lst);
		put("DATA./USER.IDX", idx);
		o.args = { "--dry-run" };
		outcome p = runwith(root, "", o);
		const std::string dir = hostshown(std::filesystem::canonical(at("DATA.")).string());
		const std::string sep = onwine() ? "\\" : "/";
		EXPECT_NE(p.out.find("USER.IDX is " + dir + sep + "USER.IDX\r\n" + unseenfile(datadir + std::string("USER.IDX")) +
		    "USER.LST is " + dir + sep + "USER.LST\r\n" + unseenfile(datadir + std::string("USER.LST"))),
		    std::string::npos) << datadir << "\n" << p.out;
		outcome r = yes();
		EXPECT_EQ(r.out, go + unseen(datadir) + processing({ "ANN LEE", "BOB" })) << datadir;
		EXPECT_TRUE(get("DATA./USER.LST") == e.lst) << datadir;
		EXPECT_TRUE(get("DATA./USER.IDX") == e.idx) << datadir;
		removetree(at("DATA."));
	}
}

}  // namespace

namespace {

/*
 * A drive variable names the directory an emulator mounts as the drive:
 * a bare drive letter and colon is that drive's root (C: is C:\, never
 * drive C's current directory, as Win32 would read it), any other value
 * relative to a drive's current directory is refused with a line, and
 * set to nothing the drive is not mapped (never the real drive C:).  Run
 * from C:\...\BBS, where SETUP.DAT names C:\DATA\.
 */
TEST_F(win, drivevariablenamesadirectory)
{
	const char *prefix = getenv("WINEPREFIX");

	if (prefix == nullptr || *prefix == '\0')
		GTEST_SKIP() << "for the Wine prefix that WINEPREFIX names";
	const std::string c = std::string(prefix) + "/drive_c";
	std::string mine = c + "/namecase.XXXXXX";
	ASSERT_NE(mkdtemp(mine.data()), nullptr);
	ASSERT_FALSE(std::filesystem::exists(c + "/DATA")) << "the prefix has a C:\\DATA of its own";
	const std::string board = mine + "/BBS";
	const expected e = expectrun(lst, idx);
	const std::string notfound = "C:\\DATA\\USER.IDX not found.\r\n";
	const struct {
		std::string value, want, out;
	} rows[] = {
		{ "C:", c + "/DATA", processing({ "ANN LEE", "BOB" }) },
		{ "c:\\", c + "/DATA", processing({ "ANN LEE", "BOB" }) },
		{ "C:BBS", "", notfound + "NAMECASE_DRIVE_C is \"C:BBS\", a directory relative to drive C:'s current "
		    "directory, which an emulator does not mount: name it from the drive's root.\r\n" },
		{ "", "", notfound + "Drive C: is not mapped to a host directory: NAMECASE_DRIVE_C is set to nothing; set it "
		    "to the directory the emulator mounts as the drive, for example NAMECASE_DRIVE_C=/srv/dos/drive_c "
		    "namecase\r\n" },
	};

	std::filesystem::create_directories(board);
	writefile(board + "/SETUP.DAT", setupbytes("C:\\DATA\\", 1));
	for (const auto &r : rows) {
		for (const std::string &t : { c + "/DATA", board + "/DATA" }) {
			std::filesystem::create_directories(t);
			writefile(t + "/USER.LST", lst);
			writefile(t + "/USER.IDX", idx);
		}
		runopts o;
		o.env = { "NAMECASE_DRIVE_C=" + r.value };
		outcome got = runwith(board, "y", o);
		EXPECT_EQ(got.out, go + r.out) << "NAMECASE_DRIVE_C=" << r.value;
		for (const std::string &t : { c + "/DATA", board + "/DATA" })
			EXPECT_TRUE(readfile(t + "/USER.LST") == (t == r.want ? e.lst : lst)) << r.value << ": " << t;
	}
	removetree(mine);
	removetree(c + "/DATA");
}

/* A tmpfs mounted on dir (Linux, as root), for the test's life: false where it can't be. */
bool
mounttmpfs(const std::string &dir)
{
	std::filesystem::create_directories(dir);
#ifdef __linux__
	return geteuid() == 0 && mount("namecase", dir.c_str(), "tmpfs", 0, "mode=0755") == 0;
#else
	return false;
#endif
}

void
unmount(const std::string &dir)
{
#ifdef __linux__
	umount2(dir.c_str(), MNT_DETACH);
#else
	(void)dir;
#endif
}

/*
 * Two file systems below one Wine drive give the volume serial 0, and
 * their roots, and their first files, equal IDs: that alone makes no two
 * directories or files one, but with other full names there is no
 * telling them from two links to one (or a bind mount), so nothing is
 * opened, or written, on a guess.  SETUP.DAT on one beside user files on
 * the other; a board on one with drive C: mapped to the other; and two
 * links to one file.
 */
TEST_F(win, twofilesystemsbelowonedrive)
{
	const std::string e1 = at("e1"), e2 = at("e2");

	if (!mounttmpfs(e1) || !mounttmpfs(e2)) {
		unmount(e1);
		GTEST_SKIP() << "two tmpfs file systems can't be mounted here (as root only)";
	}
	/* first the files that get the same index on both: SETUP.DAT on e1, USER.IDX on e2 */
	writefile(e1 + "/SETUP.DAT", setupbytes("C:\\", 1));
	writefile(e2 + "/USER.IDX", idx);
	writefile(e2 + "/USER.LST", lst);
	struct stat a, b;
	EXPECT_EQ(stat((e1 + "/SETUP.DAT").c_str(), &a), 0);
	EXPECT_EQ(stat((e2 + "/USER.IDX").c_str(), &b), 0);
	runopts o;
	o.env = { "NAMECASE_DRIVE_C=" + hostshown(e2) };
	outcome r = runwith(e1, "y", o);
	EXPECT_EQ(r.out, go + "Could not tell whether SETUP.DAT and C:\\USER.IDX are one file: Windows gives both the "
	    "volume serial 0 and one file ID but other full names, so it can't say whether they are one.  Nothing "
	    "was changed.\r\n") << "inodes " << a.st_ino << " and " << b.st_ino;
	EXPECT_TRUE(readfile(e2 + "/USER.LST") == lst);

	/* a board on e2 below its root, drive C: mapped to e1: e2's root is no drive's */
	std::filesystem::create_directories(e1 + "/BBS/DATA");
	writefile(e1 + "/BBS/DATA/USER.LST", lst);
	writefile(e1 + "/BBS/DATA/USER.IDX", idx);
	std::filesystem::create_directories(e2 + "/sysop/board");
	writefile(e2 + "/sysop/board/SETUP.DAT", setupbytes("\\BBS\\DATA\\", 1));
	o.env = { "NAMECASE_DRIVE_C=" + hostshown(e1) };
	r = runwith(e2 + "/sysop/board", "y", o);
	EXPECT_EQ(r.status, 1) << r.out;
	EXPECT_NE(r.out.find("namecase can't tell whether a NAMECASE_DRIVE_ directory holds the current directory."),
	    std::string::npos) << r.out;
	EXPECT_TRUE(readfile(e1 + "/BBS/DATA/USER.LST") == lst) << "another file system's board was converted";

	/* two links to one file there: no telling whether they are one, so nothing is written */
	std::filesystem::create_directories(e2 + "/links/DATA");
	writefile(e2 + "/links/SETUP.DAT", setupbytes("DATA\\", 1));
	writefile(e2 + "/links/DATA/USER.IDX", idx);
	std::filesystem::create_hard_link(e2 + "/links/DATA/USER.IDX", e2 + "/links/DATA/USER.LST");
	o.env = {};
	r = runwith(e2 + "/links", "y", o);
	EXPECT_EQ(r.status, 1) << r.out;
	EXPECT_NE(r.out.find("Could not tell whether DATA\\USER.IDX and DATA\\USER.LST are one file: Windows gives both "
	    "the volume serial 0 and one file ID but other full names"), std::string::npos) << r.out;
	EXPECT_TRUE(readfile(e2 + "/links/DATA/USER.IDX") == idx);
	unmount(e1);
	unmount(e2);
}

}  // namespace
