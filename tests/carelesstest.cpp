/*
 * Runs of the real binary where the world is careless in ways the other
 * tests leave out: a closed standard output for the commands whose output
 * is the product, a user file that is a symbolic link when its backup
 * exists already, and a drive-relative path from inside the drive.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "board.h"
#include "expect.h"
#include "records.h"

namespace {

const std::string lst = userlist({ { "SYSOP", 0 }, { "ANN LEE", 0 } });
const std::string idx = nameindex({ { "ANN LEE", 1 } });

/* The preview, help and version with standard output closed: the product is lost, so status 1, as cat(1) gives. */
TEST_F(run, productoutputtoaclosedstdout)
{
	const std::vector<std::string> calls[] = { { "--version" }, { "--help" }, { "-n" } };

	board(lst, idx);
	for (const auto &args : calls) {
		runopts o;

		o.args = args;
		o.closed = 1 << STDOUT_FILENO;
		outcome p = runwith(root, "", o);
		EXPECT_EQ(p.status, 1) << args[0];
	}
}

/* A backup that exists is named in the refusal as the file that exists: beside the link, not its target. */
TEST_F(run, backuprefusalnamesthefilethatexists)
{
	board(lst, idx);
	std::filesystem::create_directories(at("store"));
	std::filesystem::rename(at("DATA/USER.LST"), at("store/real.lst"));
	std::filesystem::create_symlink("../store/real.lst", at("DATA/USER.LST"));
	put("DATA/USER.LST.bak", "an older backup");

	runopts o;
	o.args = { "-b", "-y" };
	outcome p = runwith(root, "", o);
	const std::string want = "Could not back up DATA\\USER.LST to a .bak file beside it: File exists.\r\n";
	EXPECT_EQ(p.status, 1);
	EXPECT_NE(p.out.find(want), std::string::npos) << p.out;
}

/*
 * C:DATA\ on DOS is DATA in the current directory of drive C:.  Run from
 * C:\BBS (inside the mapped drive), it is C:\BBS\DATA, never another
 * board's C:\DATA.
 */
TEST_F(run, driverelativepathfrominsidethedrive)
{
	const std::string other = userlist({ { "SYSOP", 0 }, { "OTHER BOARD", 0 } });
	const std::string otheridx = nameindex({ { "OTHER BOARD", 1 } });

	put("c/BBS/SETUP.DAT", setupbytes("C:DATA\\", 1));
	put("c/BBS/DATA/USER.LST", lst);
	put("c/BBS/DATA/USER.IDX", idx);
	put("c/DATA/USER.LST", other);
	put("c/DATA/USER.IDX", otheridx);
	outcome p = runprog(at("c/BBS"), "y", { "NAMECASE_DRIVE_C=" + at("c") });
	EXPECT_EQ(p.status, 0) << p.out;
	EXPECT_TRUE(get("c/DATA/USER.LST") == other) << "another board's users were converted";
	EXPECT_TRUE(get("c/DATA/USER.IDX") == otheridx);
	EXPECT_TRUE(get("c/BBS/DATA/USER.LST") == expectrun(lst, idx).lst) << "this board's users were not";
}

}  // namespace

namespace {

/*
 * Standard output or error sent into one of the board's files (namecase
 * >> DATA/USER.IDX), with the prompt or without: the file is refused
 * before a byte of the console reaches it, every file of the board keeps
 * its bytes, and the other stream says why.
 */
TEST_F(run, outputintoaboardfileisrefused)
{
	const struct {
		const char *file;
		std::string says;	/* the run's words for it */
	} files[] = {
		{ "SETUP.DAT", nosetup + "SETUP.DAT" },
		{ "DATA/USER.IDX", "DATA\\USER.IDX not found.\r\nDATA\\USER.IDX" },
		{ "DATA/USER.LST", "DATA\\USER.LST not found.\r\nDATA\\USER.LST" },
	};
	const std::string lead = ": ", tail = " goes to this file; namecase needs to read and write it.\r\n";
	const std::string yes = banner + "y (--yes)\r\n";

	for (const auto &f : files)
		for (bool intoerr : { false, true })
			for (bool prompted : { true, false }) {
				SCOPED_TRACE(std::string(f.file) + (intoerr ? " 2>>" : " >>") +
				    (prompted ? ", prompted" : ", --yes"));
				board(lst, idx);
				const std::string setup = get("SETUP.DAT");
				runopts o;

				if (!prompted)
					o.args = { "-y" };
				(intoerr ? o.stderrfile : o.stdoutfile) = at(f.file);
				outcome p = runwith(root, prompted ? "y" : "", o);
				EXPECT_EQ(p.status, 1);
				EXPECT_TRUE(get("SETUP.DAT") == setup);
				EXPECT_TRUE(get("DATA/USER.LST") == lst);
				EXPECT_TRUE(get("DATA/USER.IDX") == idx);
				/*
				 * Held for a standard output that is a file, what
				 * came after the key goes to standard error; on a
				 * pipe it is all there as it comes.
				 */
				const std::string head = !prompted ? yes : intoerr ? go : "\r\n";
				const std::string why = f.says + lead +
				    (intoerr ? "standard error" : "standard output") + tail;
				EXPECT_EQ(intoerr ? p.out : p.err, head + why);
				EXPECT_EQ(intoerr ? p.err : p.out, "");
			}
}

/* Both into one board file: nothing is written anywhere, not even why, and status 1 says it. */
TEST_F(run, bothoutputsintoaboardfile)
{
	for (const char *file : { "SETUP.DAT", "DATA/USER.IDX", "DATA/USER.LST" }) {
		SCOPED_TRACE(file);
		board(lst, idx);
		const std::string setup = get("SETUP.DAT");
		runopts o;

		o.stdoutfile = o.stderrfile = at(file);
		outcome p = runwith(root, "y", o);
		EXPECT_EQ(p.status, 1);
		EXPECT_TRUE(get("SETUP.DAT") == setup);
		EXPECT_TRUE(get("DATA/USER.LST") == lst);
		EXPECT_TRUE(get("DATA/USER.IDX") == idx);
	}
}

/*
 * Standard output into a file that is none of the board's (a log): the
 * text is held until the files are open, and then it is all there, as a
 * pipe gets it.  Declined, or without a key, the log gets nothing.  A
 * run that stops before its files are known writes nothing into the
 * log, which could have been one of them: what came after the key goes
 * to standard error instead, unless that is a file on disk too.
 */
TEST_F(run, outputintoalog)
{
	const expected e = expectrun(lst, idx);
	const struct {
		const char *what;
		std::vector<std::string> args;
		const char *key;
		bool nosetup;
		bool errtofile;
		int status;
		std::string log, err;
	} rows[] = {
		{ "a run", {}, "y", false, false, 0, go + e.out, "" },
		{ "a run with --yes", { "-y" }, "", false, false, 0, banner + "y (--yes)\r\n" + e.out, "" },
		{ "declined", {}, "n", false, false, 0, "", "" },
		{ "no key", {}, "", false, false, 1, "", "" },
		{ "no SETUP.DAT", {}, "y", true, false, 1, "", "\r\n" + nosetup },
		{ "no SETUP.DAT, --yes", { "-y" }, "", true, false, 1, "", banner + "y (--yes)\r\n" + nosetup },
		{ "no SETUP.DAT, errors to a file too", {}, "y", true, true, 1, "", "" },
	};

	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		std::filesystem::remove_all(root);
		board(lst, idx);
		if (r.nosetup)
			std::filesystem::remove(at("SETUP.DAT"));
		put("log", "");
		put("errlog", "");
		runopts o;

		o.args = r.args;
		o.stdoutfile = at("log");
		if (r.errtofile)
			o.stderrfile = at("errlog");
		outcome p = runwith(root, r.key, o);
		EXPECT_EQ(p.status, r.status);
		EXPECT_EQ(get("log"), r.log);
		EXPECT_EQ(r.errtofile ? get("errlog") : p.err, r.err);
		EXPECT_EQ(p.out, "");
		EXPECT_TRUE(get("DATA/USER.LST") == (r.status == 0 && r.log != "" ? e.lst : lst));
	}
}

/* A preview into a log: all of it, once the files are open, and no file changed. */
TEST_F(run, previewintoalog)
{
	board(lst, idx);
	runopts o;

	o.args = { "-n" };
	outcome pipe = runwith(root, "", o);
	put("log", "");
	o.stdoutfile = at("log");
	outcome p = runwith(root, "", o);
	EXPECT_EQ(p.status, 0);
	EXPECT_EQ(pipe.status, 0);
	EXPECT_EQ(get("log"), pipe.out);
	EXPECT_NE(pipe.out.find("active users"), std::string::npos) << pipe.out;
	EXPECT_TRUE(get("DATA/USER.LST") == lst);
	EXPECT_TRUE(get("DATA/USER.IDX") == idx);
}

}  // namespace

namespace {

/*
 * SETUP.DAT that is a user file (a link, with an empty data directory
 * that names the current directory): the run would write handles into
 * SETUP.DAT, which namecase never writes.  Refused before anything is
 * written, in a run, with a backup and in the preview; every file keeps
 * its bytes and no backup is made.
 */
TEST_F(run, setupthatisauserfileisrefused)
{
	std::string shared[2] = { lst, nameindex({ { "ANN LEE", 1 } }) };
	const char *const names[2] = { "USER.LST", "USER.IDX" };
	const std::vector<std::string> calls[] = { {}, { "-b", "-y" }, { "-n" } };

	/* The index long enough to hold the setup record's data directory. */
	for (unsigned k = 1; shared[1].size() <= statusdatadir; k++)
		shared[1] += entrybytes("NOBODY " + std::to_string(k), 1000 + k, k);
	for (std::string &f : shared)
		f[statusdatadir] = '\0';	/* an empty data directory: the current one */

	for (int i = 0; i < 2; i++) {
		for (bool hard : { true, false }) {
			for (const auto &args : calls) {
				const std::string why = std::string(names[i]) + (hard ? ", hard" : ", symbolic") +
				    (args.empty() ? "" : " " + args[0]);
				const std::string other = i == 0 ? idx : lst;
				const std::string msg = std::string("SETUP.DAT and ") + names[i] +
				    " are one and the same file; nothing was changed.\r\n";

				put(names[i], shared[i]);
				put(names[1 - i], other);
				if (hard)
					std::filesystem::create_hard_link(at(names[i]), at("SETUP.DAT"));
				else
					std::filesystem::create_symlink(names[i], at("SETUP.DAT"));
				runopts o;
				o.args = args;
				outcome p = runwith(root, "y", o);
				EXPECT_EQ(p.status, 1) << why;
				if (args.empty())
					EXPECT_EQ(p.out, go + msg) << why;
				else if (args[0] == "-b")
					EXPECT_EQ(p.out, banner + "y (--yes)\r\n" + msg) << why;
				else
					EXPECT_EQ(p.out, "Dry run: nothing will be written.\r\nSETUP.DAT is " +
					    hostshown(std::filesystem::canonical(at("SETUP.DAT")).string()) + "\r\n" + msg)
					    << why;
				EXPECT_EQ(p.err, "") << why;
				EXPECT_TRUE(get(names[i]) == shared[i]) << why;
				EXPECT_TRUE(get(names[1 - i]) == other) << why;
				EXPECT_FALSE(std::filesystem::exists(at(std::string(names[i]) + ".bak"))) << why;
				EXPECT_FALSE(std::filesystem::exists(at(std::string(names[1 - i]) + ".bak"))) << why;
				for (const char *f : { "SETUP.DAT", "USER.LST", "USER.IDX" })
					std::filesystem::remove(at(f));
			}
		}
	}
}

}  // namespace
