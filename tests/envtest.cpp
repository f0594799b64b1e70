/*
 * The real binary in a careless or hostile world: standard descriptors
 * closed when it starts or on a full disk, its output sent into a board's
 * file or a log, user files it may not open, a FIFO or a device where a
 * file should be, a disk that refuses to flush, and a drive-relative path
 * from inside the drive.  The files must end as one whole run leaves
 * them, or as they were, or as a run stopped part way may leave them;
 * never with console text in them; and the exit status must say which.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "board.h"
#include "envboard.h"
#include "expect.h"
#include "records.h"
#include "snapshot.h"

namespace {

enum {
	stdinbit = 1 << 0,	/* runopts.closed bits */
	stdoutbit = 1 << 1,
	stderrbit = 1 << 2,
};

/* Texts only the console gets. */
const char *const consoletexts[] = { "Processing", "BOSKAN util", "Continue [y/N]", "not found" };

class env : public envboard {
protected:
	/*
	 * A board of a few users, one inactive and one without an entry: its
	 * console text fits any buffer, so that a write that fails shows only
	 * at the end.
	 */
	void few()
	{
		lst = userlist({ { "SYSOP", 0 }, { "ANN LEE", 0 }, { "OLD TIMER", 1 }, { "NO ENTRY", 0 } });
		idx = nameindex({ { "ANN LEE", 1 }, { "OLD TIMER", 2 } });
		std::filesystem::remove_all(at("DATA"));
		board(lst, idx);
	}

	void noconsoletext(const std::string &why) const
	{
		for (const char *f : { "SETUP.DAT", "DATA/USER.LST", "DATA/USER.IDX" }) {
			const std::string bytes = get(f);

			for (const char *t : consoletexts)
				EXPECT_EQ(bytes.find(t), std::string::npos) << why << ": \"" << t << "\" in " << f;
		}
	}
};

/*
 * Descriptors 0, 1 and 2 really closed when the program starts, as a cron
 * job or a launcher may leave them, or standard output on a full disk
 * (/dev/full), on a crowded board and on one of a few users.  None of
 * them may go to a user file.  A run goes on
 * without its console: with standard input there it does its whole job
 * and says nothing; without it the key can't be read and nothing is
 * opened.  The preview, help and version end with status 1, as cat(1)
 * does, since their output is what they are for, and change nothing.
 */
TEST_F(env, standarddescriptorsclosedorfull)
{
	const struct {
		std::vector<std::string> args;
		const char *input;
		int closed;
		bool full;	/* standard output is /dev/full */
		int status;
		bool keyread;	/* the key is read, and the run converts */
	} rows[] = {
		{ {}, "y", stdoutbit, false, 0, true },
		{ {}, "y", stdoutbit | stderrbit, false, 0, true },
		{ {}, "y", stderrbit, false, 0, true },
		{ {}, "y", stdinbit, false, 1, false },
		{ {}, "y", stdinbit | stdoutbit, false, 1, false },
		{ {}, "y", stdinbit | stdoutbit | stderrbit, false, 1, false },
		{ { "--version" }, "", stdoutbit, false, 1, false },
		{ { "--help" }, "", stdoutbit, false, 1, false },
		{ { "-n" }, "", stdoutbit, false, 1, false },
		{ { "-n" }, "", 0, true, 1, false },
		{ { "--dry-run", "--upper-only", "--backup" }, "", 0, true, 1, false },
		{ { "-h" }, "y", 0, true, 1, false },
		{ { "--help" }, "", 0, true, 1, false },
		{ { "/?" }, "", 0, true, 1, false },
		{ { "-V" }, "y", 0, true, 1, false },
		{ { "--version" }, "", 0, true, 1, false },
		{ { "-y" }, "", 0, true, 0, true },
		{ {}, "y", 0, true, 0, true },
	};
	const bool hasfull = access("/dev/full", W_OK) == 0;

	for (bool crowded : { true, false })
		for (const auto &r : rows) {
			std::string why = r.full ? "output full" : "closed " + std::to_string(r.closed);
			runopts ro;

			for (const std::string &a : r.args)
				why += " " + a;
			why += crowded ? ", crowded" : ", a few users";
			if (r.full && !hasfull)
				continue;
			if (crowded)
				crowd();
			else
				few();
			agetree(root);
			const snapshot before = snaptree(root);
			ro.args = r.args;
			ro.closed = r.closed;
			if (r.full)
				ro.stdoutfile = "/dev/full";
			outcome o = runwith(root, r.input, ro);
			EXPECT_EQ(o.status, r.status) << why;
			const std::string shown = r.keyread ? go + unseen() + expectrun(lst, idx).out : banner;
			const bool lost = (r.closed & stdoutbit) || r.full;
			EXPECT_TRUE(o.out == (lost ? "" : shown)) << why << ": " << o.out.size();
			EXPECT_EQ(o.err, "") << why;
			if (r.keyread) {
				converted(why);
			} else {
				untouched(why);
				EXPECT_EQ(differ(before, snaptree(root)), "") << why;
			}
			noconsoletext(why);
		}
	if (!hasfull)
		GTEST_SKIP() << "this system has no /dev/full to stand for a full disk";
}

/*
 * A user file that is there but may not be read and written, for the user
 * the run has (never root, who may open anything): the not-found line,
 * then the reason naming that very file, and nothing changed.  The last
 * row shows that the same user gets through the same tree when the modes
 * allow it, so that a refusal for another cause could not pass.
 */
TEST_F(env, userfilethatcannotbeopened)
{
	const struct {
		const char *file;	/* made unusable, or nullptr */
		mode_t mode;
		const char *dos;	/* its name as the run builds it */
	} rows[] = {
		{ "DATA/USER.LST", 0444, "DATA\\USER.LST" },
		{ "DATA/USER.LST", 0200, "DATA\\USER.LST" },
		{ "DATA/USER.IDX", 0444, "DATA\\USER.IDX" },
		{ "DATA/USER.IDX", 0000, "DATA\\USER.IDX" },
		{ nullptr, 0, nullptr },
	};
	const std::vector<user> users = { { "SYSOP", 0 }, { "ANN LEE", 0 }, { "BOB", 0 } };
	const std::vector<entry> entries = { { "BOB", 2 }, { "ANN LEE", 1 } };

	for (const auto &r : rows) {
		const std::string why = r.file != nullptr ? r.file : "every file readable and writable";
		runopts ro;

		lst = userlist(users);
		idx = nameindex(entries);
		std::filesystem::remove_all(at("DATA"));
		board(lst, idx);
		giveaway(root);
		if (r.file != nullptr) {
			ASSERT_EQ(chmod(at(r.file).c_str(), r.mode), 0);
		}
		ro.unprivileged = true;
		outcome o = runwith(root, "y", ro);
		if (r.file != nullptr) {
			ASSERT_EQ(chmod(at(r.file).c_str(), 0644), 0);
		}
		if (r.file == nullptr) {
			EXPECT_EQ(o.status, 0) << why;
			EXPECT_EQ(o.out, go + unseen() + processing({ "ANN LEE", "BOB" })) << why;
			converted(why);
			continue;
		}
		EXPECT_EQ(o.status, 1) << why;
		EXPECT_EQ(o.out, go + r.dos + " not found.\r\n" + r.dos + ": " + sysword("Permission denied") +
		    "; namecase needs to read and write it.\r\n") << why;
		EXPECT_EQ(o.err, "") << why;
		untouched(why);
	}
}

/*
 * A flush the disk refuses, for either user file, through the preloaded
 * library: the file and the system's reason, the lines that say the run
 * stopped, status 1, files a stopped run may leave; and a second run on a
 * mended disk ends as one clean run.
 */
TEST_F(env, failedflush)
{
	const struct {
		const char *tail;	/* the flush of the file whose name ends so fails */
		const char *dos;
		bool index;		/* USER.IDX is flushed after its entries, before any record is written */
	} rows[] = {
		{ "/DATA/USER.LST", "DATA\\USER.LST", false },
		{ "/DATA/USER.IDX", "DATA\\USER.IDX", true },
	};

	if (interposer.empty())
		GTEST_SKIP() << "no preloaded library on this system";
	for (const auto &r : rows) {
		runopts ro;

		crowd();
		const expected e = expectrun(lst, idx);
		ro.preload = interposer;
		ro.env = { std::string("NAMECASE_TEST_FAILSYNC=") + r.tail };
		outcome o = runwith(root, "y", ro);
		EXPECT_EQ(o.status, 1) << r.tail;
		EXPECT_TRUE(o.out == go + unseen() + (r.index ? "" : e.out) + "Could not flush " + r.dos + ": " +
		    sysword("Input/output error") + ".\r\n" + (r.index ? stoppedinindex : stopped))
		    << r.tail << ": " << o.out.substr(o.out.size() < 300 ? 0 : o.out.size() - 300);
		EXPECT_EQ(o.err, "") << r.tail;
		mayhavestopped(r.tail);
		if (r.index) {
			EXPECT_TRUE(same(get("DATA/USER.LST"), lst)) << "USER.LST written after a failed flush of USER.IDX";
		}

		o = yes();
		EXPECT_EQ(o.status, 0) << r.tail;
		converted(r.tail);
	}
}

/* The events the preloaded library logged for the file of this full name. */
std::vector<std::string>
eventsof(const std::string &log, const std::string &name)
{
	std::vector<std::string> ev;

	for (const fileevent &e : fileevents(log))
		if (e.name == name)
			ev.push_back(e.what);
	return ev;
}

/*
 * A clean run flushes each user file after its last write and closes it
 * just after, once; SETUP.DAT is never written.  On POSIX each file that
 * is opened for writing is first looked at through a descriptor for
 * reading only (its flags, other writers), which is closed before the
 * file is opened again: two closes in all, the first before any write.
 * The Windows program opens each file once, and, after its writes, opens
 * its name for its attributes only to see that it still leads to the
 * file: for USER.LST after its flush; for USER.IDX after its flush in
 * the middle of the run and again after its last.
 */
TEST_F(env, userfilesflushedbeforeclose)
{
	if (interposer.empty())
		GTEST_SKIP() << "no preloaded library on this system";
	runopts ro;

	crowd();
	ro.preload = interposer;
	ro.env = { "NAMECASE_TEST_FILELOG=" + at("files.log") };
	outcome o = runwith(root, "y", ro);
	EXPECT_EQ(o.status, 0);
	EXPECT_TRUE(o.out == go + unseen() + expectrun(lst, idx).out);
	converted("with the file log");

	const std::string log = get("files.log");
	for (const char *f : { "DATA/USER.LST", "DATA/USER.IDX" }) {
		std::vector<std::string> ev = eventsof(log, std::filesystem::canonical(at(f)).string());
		const long looks = onwine() ? (std::string(f) == "DATA/USER.IDX" ? 2 : 1) : 0;

		ASSERT_GE(ev.size(), 3u) << f << "\n" << log;
		EXPECT_NE(std::find(ev.begin(), ev.end(), "write"), ev.end()) << f;
		const auto lastsync = std::find(ev.rbegin(), ev.rend(), "sync");
		ASSERT_NE(lastsync, ev.rend()) << f;
		EXPECT_EQ(std::find(ev.rbegin(), lastsync, "write"), lastsync) << f << ": a write after the last flush";
		EXPECT_EQ(std::count(ev.rbegin(), lastsync, "close"), onwine() ? 2 : 1) << f << ": after the last flush, "
		    "but the look at its name, the close";
		EXPECT_EQ(ev.back(), "close") << f;
		EXPECT_EQ(std::count(std::find(ev.begin(), ev.end(), "write"), ev.end(), "close"), 1 + looks) << f;
		EXPECT_EQ(std::count(ev.begin(), ev.end(), "close"), (onwine() ? 1 : 2) + looks) << f;
	}
	std::vector<std::string> ev = eventsof(log, std::filesystem::canonical(at("SETUP.DAT")).string());
	EXPECT_EQ(std::count(ev.begin(), ev.end(), "write"), 0) << log;
	EXPECT_EQ(std::count(ev.begin(), ev.end(), "close"), onwine() ? 1 : 2) << log;
}

/*
 * The order of the writes on disk: no name field of USER.LST is written
 * while a USER.IDX write has not yet been flushed, so that the disk can
 * never hold a converted record beside its unconverted entry, whatever a
 * power loss keeps.  Each write is one name field, at its own place, and
 * each field that changes is written once.
 */
TEST_F(env, recordswrittenafterindexflushed)
{
	if (interposer.empty())
		GTEST_SKIP() << "no preloaded library on this system";
	runopts ro;

	crowd();
	const expected e = expectrun(lst, idx);
	ro.preload = interposer;
	ro.env = { "NAMECASE_TEST_FILELOG=" + at("files.log") };
	outcome o = runwith(root, "y", ro);
	EXPECT_EQ(o.status, 0);
	converted("with the file log");

	const std::string lstname = std::filesystem::canonical(at("DATA/USER.LST")).string();
	const std::string idxname = std::filesystem::canonical(at("DATA/USER.IDX")).string();
	long idxwrites = 0, lstwrites = 0, wantidx = 0, wantlst = 0;
	bool idxdirty = false;
	size_t i;

	for (i = 0; i < lst.size(); i += userrecsize)
		wantlst += lst.compare(i, userrecsize, e.lst, i, userrecsize) != 0;
	for (i = 0; i < idx.size(); i += smalrecsize)
		wantidx += idx.compare(i, smalrecsize, e.idx, i, smalrecsize) != 0;
	for (const fileevent &ev : fileevents(get("files.log"))) {
		const bool islst = ev.name == lstname;

		if (!islst && ev.name != idxname)
			continue;
		if (ev.what == "sync" && !islst)
			idxdirty = false;
		if (ev.what != "write")
			continue;
		EXPECT_EQ(ev.len, namesize) << ev.name << " at " << ev.off;
		EXPECT_GE(ev.off, islst ? (long long)userrecsize : 0) << ev.name;
		EXPECT_EQ(ev.off % (islst ? userrecsize : smalrecsize), 0) << ev.name << " at " << ev.off;
		if (!islst) {
			idxdirty = true;
			idxwrites++;
			continue;
		}
		EXPECT_FALSE(idxdirty) << "USER.LST written at " << ev.off << " before USER.IDX was flushed";
		if (lstwrites == 0) {
			EXPECT_EQ(idxwrites, wantidx) << "USER.LST written before all of USER.IDX";
		}
		lstwrites++;
	}
	EXPECT_EQ(idxwrites, wantidx);
	EXPECT_EQ(lstwrites, wantlst);
}

}  // namespace

namespace {

/*
 * A FIFO or a device where a user file should be (a modem line, a
 * mistake): the not-found line and "not a regular file", status 1, and
 * the file is never opened, so no device sees an open and a FIFO can't
 * make the run wait.  The file log shows SETUP.DAT opened, and no open
 * of the FIFO or the device.  (Under Wine the files are opened by Wine's
 * server, which the preloaded library does not see: there nothing is
 * preloaded, and the test shows the refusal and that the run does not
 * wait.)
 */
TEST_F(env, fifoordeviceisneveropened)
{
	const struct {
		const char *file;	/* the user file that is no file */
		bool fifo;		/* a FIFO; else a link to /dev/zero */
		bool preview;
		const char *dos;
	} rows[] = {
		{ "DATA/USER.LST", true, false, "DATA\\USER.LST" },
		{ "DATA/USER.LST", true, true, "DATA\\USER.LST" },
		{ "DATA/USER.IDX", true, false, "DATA\\USER.IDX" },
		{ "DATA/USER.IDX", false, false, "DATA\\USER.IDX" },
		{ "DATA/USER.IDX", false, true, "DATA\\USER.IDX" },
		{ "DATA/USER.LST", false, false, "DATA\\USER.LST" },
	};
	const std::vector<user> users = { { "SYSOP", 0 }, { "ANN LEE", 0 } };
	const std::vector<entry> entries = { { "ANN LEE", 1 } };

	if (interposer.empty())
		GTEST_SKIP() << "no preloaded library on this system";
	for (const auto &r : rows) {
		const std::string why = std::string(r.file) + (r.fifo ? " a FIFO" : " /dev/zero") +
		    (r.preview ? ", preview" : "");
		runopts ro;

		lst = userlist(users);
		idx = nameindex(entries);
		std::filesystem::remove_all(at("DATA"));
		board(lst, idx);
		std::filesystem::remove(at(r.file));
		if (r.fifo) {
			ASSERT_EQ(mkfifo(at(r.file).c_str(), 0644), 0) << why;
		} else {
			std::filesystem::create_symlink("/dev/zero", at(r.file));
		}
		const bool islst = std::string(r.file) == "DATA/USER.LST";
		const std::string thing = r.fifo ? std::filesystem::canonical(at(r.file)).string() : "/dev/zero";
		std::filesystem::remove(at("files.log"));
		if (!onwine()) {
			ro.preload = interposer;
			ro.env = { "NAMECASE_TEST_FILELOG=" + at("files.log") };
		}
		if (r.preview)
			ro.args = { "-n" };
		outcome o = runwith(root, "y", ro);
		EXPECT_EQ(o.status, 1) << why;
		const std::string head = r.preview ? "Dry run: nothing will be written.\r\nSETUP.DAT is " +
		    hostshown(std::filesystem::canonical(at("SETUP.DAT")).string()) + "\r\n" : go;
		EXPECT_EQ(o.out, head + r.dos + " not found.\r\n" + r.dos + ": not a regular file; namecase needs to " +
		    (r.preview ? "read it" : "read and write it") + ".\r\n") << why;
		EXPECT_EQ(o.err, "") << why;
		EXPECT_TRUE(same(get("SETUP.DAT"), setupbytes("DATA\\", 7))) << why;
		EXPECT_TRUE(same(get(islst ? "DATA/USER.IDX" : "DATA/USER.LST"), islst ? idx : lst)) << why;

		if (onwine())
			continue;
		const std::string log = get("files.log");
		std::vector<std::string> ev = eventsof(log, std::filesystem::canonical(at("SETUP.DAT")).string());
		/* A run looks at a file for reading only before it opens it for writing. */
		EXPECT_EQ(std::count(ev.begin(), ev.end(), "open"), r.preview ? 1 : 2) << why << "\n" << log;
		ev = eventsof(log, thing);
		EXPECT_EQ(std::count(ev.begin(), ev.end(), "open"), 0) << why << "\n" << log;
	}
}

}  // namespace

namespace {

/*
 * C:DATA\ on DOS is DATA in the current directory of drive C:.  Run from
 * C:\BBS (inside the mapped drive), it is C:\BBS\DATA, never another
 * board's C:\DATA.
 */
TEST_F(env, driverelativepathfrominsidethedrive)
{
	const std::string other = userlist({ { "SYSOP", 0 }, { "OTHER BOARD", 0 } });
	const std::string otheridx = nameindex({ { "OTHER BOARD", 1 } });

	put("c/BBS/SETUP.DAT", setupbytes("C:DATA\\", 1));
	put("c/BBS/DATA/USER.LST", pairlst);
	put("c/BBS/DATA/USER.IDX", pairidx);
	put("c/DATA/USER.LST", other);
	put("c/DATA/USER.IDX", otheridx);
	outcome p = runprog(at("c/BBS"), "y", { "NAMECASE_DRIVE_C=" + at("c") });
	EXPECT_EQ(p.status, 0) << p.out;
	EXPECT_TRUE(get("c/DATA/USER.LST") == other) << "another board's users were converted";
	EXPECT_TRUE(get("c/DATA/USER.IDX") == otheridx);
	EXPECT_TRUE(get("c/BBS/DATA/USER.LST") == expectrun(pairlst, pairidx).lst) << "this board's users were not";
}

}  // namespace

namespace {

/*
 * Standard output or error sent into one of the board's files (namecase
 * >> DATA/USER.IDX), with the prompt or without: the file is refused
 * before a byte of the console reaches it, every file of the board keeps
 * its bytes, and the other stream says why.
 */
TEST_F(env, outputintoaboardfileisrefused)
{
	const struct {
		const char *file;
		std::string says;	/* the run's words for it */
	} files[] = {
		{ "SETUP.DAT", nosetup + "SETUP.DAT" },
		{ "DATA/USER.IDX", "DATA\\USER.IDX not found.\r\nDATA\\USER.IDX" },
		{ "DATA/USER.LST", "DATA\\USER.LST not found.\r\nDATA\\USER.LST" },
	};
	const std::string lead = ": ", tail = " goes to this file";
	const std::string yes = banner + "y (--yes)\r\n";

	for (const auto &f : files)
		for (bool intoerr : { false, true })
			for (bool prompted : { true, false }) {
				SCOPED_TRACE(std::string(f.file) + (intoerr ? " 2>>" : " >>") +
				    (prompted ? ", prompted" : ", --yes"));
				board(pairlst, pairidx);
				const std::string setup = get("SETUP.DAT");
				runopts o;

				if (!prompted)
					o.args = { "-y" };
				(intoerr ? o.stderrfile : o.stdoutfile) = at(f.file);
				outcome p = runwith(root, prompted ? "y" : "", o);
				EXPECT_EQ(p.status, 1);
				EXPECT_TRUE(get("SETUP.DAT") == setup);
				EXPECT_TRUE(get("DATA/USER.LST") == pairlst);
				EXPECT_TRUE(get("DATA/USER.IDX") == pairidx);
				/*
				 * Held for a standard output that is a file, what
				 * came after the key goes to standard error; on a
				 * pipe it is all there as it comes.
				 */
				const std::string head = !prompted ? yes : intoerr ? go : "\r\n";
				const std::string why = f.says + lead + (intoerr ? "standard error" : "standard output") + tail +
				    (std::string(f.file) == "SETUP.DAT" ? setupneeds : "; namecase needs to read and write it.\r\n");
				EXPECT_EQ(intoerr ? p.out : p.err, head + why);
				EXPECT_EQ(intoerr ? p.err : p.out, "");
			}
}

/* Both into one board file: nothing is written anywhere, not even why, and status 1 says it. */
TEST_F(env, bothoutputsintoaboardfile)
{
	for (const char *file : { "SETUP.DAT", "DATA/USER.IDX", "DATA/USER.LST" }) {
		SCOPED_TRACE(file);
		board(pairlst, pairidx);
		const std::string setup = get("SETUP.DAT");
		runopts o;

		o.stdoutfile = o.stderrfile = at(file);
		outcome p = runwith(root, "y", o);
		EXPECT_EQ(p.status, 1);
		EXPECT_TRUE(get("SETUP.DAT") == setup);
		EXPECT_TRUE(get("DATA/USER.LST") == pairlst);
		EXPECT_TRUE(get("DATA/USER.IDX") == pairidx);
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
TEST_F(env, outputintoalog)
{
	const expected e = expectrun(pairlst, pairidx);
	const struct {
		const char *what;
		std::vector<std::string> args;
		const char *key;
		bool nosetup;
		bool errtofile;
		int status;
		std::string log, err;
	} rows[] = {
		{ "a run", {}, "y", false, false, 0, go + unseen() + e.out, "" },
		{ "a run with --yes", { "-y" }, "", false, false, 0, banner + "y (--yes)\r\n" + unseen() + e.out, "" },
		{ "declined", {}, "n", false, false, 0, "", "" },
		{ "no key", {}, "", false, false, 1, "", "" },
		{ "no SETUP.DAT", {}, "y", true, false, 1, "", "\r\n" + nosetupin(root) },
		{ "no SETUP.DAT, --yes", { "-y" }, "", true, false, 1, "", banner + "y (--yes)\r\n" + nosetupin(root) },
		{ "no SETUP.DAT, errors to a file too", {}, "y", true, true, 1, "", "" },
	};

	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		std::filesystem::remove_all(root);
		board(pairlst, pairidx);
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
		EXPECT_TRUE(get("DATA/USER.LST") == (r.status == 0 && r.log != "" ? e.lst : pairlst));
	}
}

/* A preview into a log: all of it, once the files are open, and no file changed. */
TEST_F(env, previewintoalog)
{
	board(pairlst, pairidx);
	runopts o;

	o.args = { "-n" };
	outcome pipe = runwith(root, "", o);
	put("log", "");
	o.stdoutfile = at("log");
	outcome p = runwith(root, "", o);
	EXPECT_EQ(p.status, 0);
	EXPECT_EQ(pipe.status, 0);
	EXPECT_EQ(get("log"), pipe.out);
	EXPECT_NE(pipe.out.find("1 active user: "), std::string::npos) << pipe.out;
	EXPECT_TRUE(get("DATA/USER.LST") == pairlst);
	EXPECT_TRUE(get("DATA/USER.IDX") == pairidx);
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
TEST_F(env, setupthatisauserfileisrefused)
{
	std::string shared[2] = { pairlst, nameindex({ { "ANN LEE", 1 } }) };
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
				const std::string other = i == 0 ? pairidx : pairlst;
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
