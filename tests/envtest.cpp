/*
 * The real binary in a careless or hostile world: standard descriptors
 * closed when it starts or on a full disk, its output sent into a board's
 * file or a log, user files it may not open, a FIFO or a device where a
 * file should be, a disk that refuses to flush, a file system that can't
 * name a backup safely, a backup run ended by a signal, a user file that
 * is a symbolic link when its backup exists already, and a drive-relative
 * path from inside the drive.  The files
 * must end as one whole run leaves them, or as they were, or as a run
 * stopped part way may leave them; never with console text in them; and
 * the exit status must say which.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "board.h"
#include "expect.h"
#include "records.h"
#include "snapshot.h"

#ifndef NAMECASE_INTERPOSE
#define NAMECASE_INTERPOSE ""	/* no library can be preloaded here */
#endif

namespace {

const std::string interposer = NAMECASE_INTERPOSE;

enum {
	crowdsize = 400,	/* users: their console text outgrows any console buffer */
	mostusers = 32767,	/* users a board can number */
	stdinbit = 1 << 0,	/* runopts.closed bits */
	stdoutbit = 1 << 1,
	stderrbit = 1 << 2,
};

/* Texts only the console gets. */
const char *const consoletexts[] = { "Processing", "BOSKAN util", "Continue [y/N]", "not found" };

class env : public run {
protected:
	std::string lst, idx;

	/*
	 * A board of crowdsize users, every seventh inactive, and an index in
	 * shuffled order: the "Processing" lines come to more than 8 KB, so
	 * console text sent into a user file would reach it during the run.
	 */
	void crowd()
	{
		std::mt19937 g(7);
		std::vector<unsigned> order;
		unsigned n;

		lst = userbytes("BOARD RECORD ZERO", 0, 0);
		for (n = 1; n <= crowdsize; n++) {
			lst += userbytes("USER NUMBER " + std::to_string(n) + " OF THE BOARD", n % 7 == 0, n);
			order.push_back(n);
		}
		std::shuffle(order.begin(), order.end(), g);
		idx.clear();
		for (unsigned k : order)
			idx += entrybytes("USER NUMBER " + std::to_string(k), k, k);
		std::filesystem::remove_all(at("DATA"));
		board(lst, idx);
	}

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

	void untouched(const std::string &why) const
	{
		EXPECT_TRUE(same(get("DATA/USER.LST"), lst)) << why;
		EXPECT_TRUE(same(get("DATA/USER.IDX"), idx)) << why;
		EXPECT_TRUE(same(get("SETUP.DAT"), setupbytes("DATA\\", 7))) << why;
	}

	void converted(const std::string &why) const
	{
		const expected e = expectrun(lst, idx);

		EXPECT_TRUE(same(get("DATA/USER.LST"), e.lst)) << why;
		EXPECT_TRUE(same(get("DATA/USER.IDX"), e.idx)) << why;
		EXPECT_TRUE(same(get("SETUP.DAT"), setupbytes("DATA\\", 7))) << why;
	}

	/* What a run stopped anywhere may leave. */
	void mayhavestopped(const std::string &why) const
	{
		std::string how;

		EXPECT_TRUE(mayfollow(lst, get("DATA/USER.LST"), userrecsize, 1, how)) << why << ": " << how;
		EXPECT_TRUE(mayfollow(idx, get("DATA/USER.IDX"), smalrecsize, 0, how)) << why << ": " << how;
		EXPECT_TRUE(same(get("SETUP.DAT"), setupbytes("DATA\\", 7))) << why;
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
			const std::string shown = r.keyread ? go + expectrun(lst, idx).out : banner;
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
			EXPECT_EQ(o.out, go + processing({ "ANN LEE", "BOB" })) << why;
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
		EXPECT_TRUE(o.out == go + (r.index ? "" : e.out) + "Could not flush " + r.dos + ": " +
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

/* One event of the preloaded library's file log. */
struct fileevent {
	std::string what;	/* "open", "write", "sync", "close", "name" or "noname" */
	long long off;		/* where a pwrite wrote, or -1 */
	long long len;		/* bytes written */
	std::string name;	/* the file's full name */
};

std::vector<fileevent>
fileevents(const std::string &log)
{
	std::vector<fileevent> ev;
	std::istringstream in(log);
	std::string line;

	while (std::getline(in, line)) {
		std::istringstream l(line);
		fileevent e;

		if (l >> e.what >> e.off >> e.len && l.get() == ' ' && std::getline(l, e.name))
			ev.push_back(e);
		else
			ADD_FAILURE() << "a line the file log should not hold: " << line;
	}
	return ev;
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
	EXPECT_TRUE(o.out == go + expectrun(lst, idx).out);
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

/*
 * The events of the file log that the preloaded library counts for
 * NAMECASE_TEST_SIGNALAT, all but the opens, each as "what name".
 */
std::vector<std::string>
loglines(const std::string &log)
{
	std::vector<std::string> v;

	for (const fileevent &e : fileevents(log))
		if (e.what != "open")
			v.push_back(e.what + " " + e.name);
	return v;
}

/* The names in a directory. */
std::vector<std::string>
namesin(const std::string &dir)
{
	std::vector<std::string> v;

	for (const auto &e : std::filesystem::directory_iterator(dir))
		v.push_back(e.path().filename().string());
	return v;
}

/* Whether name is a copy's own name: its user file's, ".bak-incomplete-", six characters. */
bool
tempname(const std::string &name)
{
	const std::string tails[] = { "USER.LST.bak-incomplete-", "USER.IDX.bak-incomplete-" };

	for (const std::string &t : tails)
		if (name.size() == t.size() + 6 && name.compare(0, t.size(), t) == 0)
			return true;
	return false;
}

/* The file systems the preloaded library can make of this one. */
const struct {
	const char *refuse;	/* NAMECASE_TEST_REFUSE */
	const char *what;
} refusals[] = {
	{ "", "unnamed files and links" },
	{ "tmpfile", "no unnamed files" },
	{ "link", "no links" },
	{ "tmpfile link", "neither unnamed files nor links (FAT)" },
};

/*
 * Each backup gets its name only once whole, flushed after its last
 * write and before any copy is named, and the directory is
 * flushed after each name is given and before the first write to a user
 * file, on each kind of file system, and for a user without privileges
 * too, whose unnamed copies are linked all the same (through /proc;
 * AT_EMPTY_PATH needs a privilege before Linux 6.10): no byte is ever
 * written or flushed under a .bak name, and a power loss after the
 * run's first write still finds both backups.
 */
TEST_F(env, backupnamedwholeandflushed)
{
	namespace fs = std::filesystem;

	if (interposer.empty())
		GTEST_SKIP() << "no preloaded library on this system";
	if (onwine())
		GTEST_SKIP() << "the preloaded library sees Wine's own calls, not the Windows host's";
	for (const auto &r : refusals) {
		for (bool unprivileged : { false, true }) {
			SCOPED_TRACE(std::string(r.what) + (unprivileged ? ", unprivileged" : ""));
			runopts ro;

			crowd();
			fs::remove(at("files.log"));
			if (unprivileged)
				giveaway(root);
			ro.unprivileged = unprivileged;
			ro.preload = interposer;
			ro.args = { "-b", "-y" };
			ro.env = { "NAMECASE_TEST_FILELOG=" + at("files.log"), std::string("NAMECASE_TEST_REFUSE=") + r.refuse };
			outcome o = runwith(root, "", ro);
			EXPECT_EQ(o.status, 0);
			converted(r.what);
			EXPECT_TRUE(same(get("DATA/USER.LST.bak"), lst));
			EXPECT_TRUE(same(get("DATA/USER.IDX.bak"), idx));

			const std::string dir = fs::canonical(at("DATA")).string();
			const std::string baks[] = { dir + "/USER.LST.bak", dir + "/USER.IDX.bak" };
			const std::vector<std::string> ev = loglines(get("files.log"));
			size_t first = ev.size(), i, k;

			for (i = 0; i < ev.size() && first == ev.size(); i++)
				if (ev[i] == "write " + dir + "/USER.LST" || ev[i] == "write " + dir + "/USER.IDX")
					first = i;
			ASSERT_LT(first, ev.size()) << "no write to a user file";
			for (const std::string &b : baks) {
				size_t named = ev.size(), flushed = ev.size();

				for (i = 0; i < ev.size(); i++) {
					if (ev[i] == "name " + b)
						named = i;
					EXPECT_NE(ev[i], "write " + b) << "written under its .bak name";
				}
				ASSERT_LT(named, first) << b << " not named before the first write to a user file";
				for (k = named + 1; k < first && flushed == ev.size(); k++) {
					if (ev[k].compare(0, 5, "name ") == 0)
						break;
					if (ev[k] == "sync " + dir)
						flushed = k;
				}
				EXPECT_LT(flushed, first) << "the directory of " << b << " is not flushed after its name is given";
			}
			if (*r.refuse == '\0') {
				for (const std::string &l : ev)
					EXPECT_EQ(l.find("-incomplete-"), std::string::npos) << "an unnamed copy was not linked: " << l;
			}

			/* Each copy (a file written that is no user file) is flushed after its last write, before any name. */
			std::map<std::string, size_t> lastwrite;
			size_t firstname = ev.size();
			for (i = 0; i < ev.size() && firstname == ev.size(); i++) {
				if (ev[i].compare(0, 5, "name ") == 0)
					firstname = i;
				else if (ev[i].compare(0, 6, "write ") == 0 && ev[i] != "write " + dir + "/USER.LST" &&
				    ev[i] != "write " + dir + "/USER.IDX" && ev[i].find(dir) != std::string::npos)
					lastwrite[ev[i].substr(6)] = i;
			}
			EXPECT_GE(lastwrite.size(), 2u) << "not two copies written before the first name";
			for (const auto &w : lastwrite) {
				bool flushed = false;
				for (k = w.second + 1; k < firstname; k++)
					flushed = flushed || ev[k] == "sync " + w.first;
				EXPECT_TRUE(flushed) << "the copy " << w.first << " is not flushed before it is named";
			}
		}
	}
}

/*
 * A backup that can't be named safely or durably changes nothing: on a
 * file system with neither links nor a rename that refuses to replace,
 * or when the directory can't be flushed after the name is given, the
 * run refuses with the system's reason, removes its copies, the one it
 * named too, and writes nothing.
 */
TEST_F(env, backupnamefailurechangesnothing)
{
	namespace fs = std::filesystem;
	const struct {
		const char *refuse, *failsync, *reason;
	} rows[] = {
		{ "link rename", "", "Invalid argument" },
		{ "tmpfile link rename", "", "Invalid argument" },
		{ "", "/DATA", "Input/output error" },
		{ "tmpfile", "/DATA", "Input/output error" },
	};

	if (interposer.empty())
		GTEST_SKIP() << "no preloaded library on this system";
	if (onwine())
		GTEST_SKIP() << "the preloaded library sees Wine's own calls, not the Windows host's";
	for (const auto &r : rows) {
		SCOPED_TRACE(std::string(r.refuse) + ", flush of " + r.failsync + " fails");
		runopts ro;

		crowd();
		ro.preload = interposer;
		ro.args = { "-b", "-y" };
		ro.env = { std::string("NAMECASE_TEST_REFUSE=") + r.refuse,
			std::string("NAMECASE_TEST_FAILSYNC=") + r.failsync };
		outcome o = runwith(root, "", ro);
		EXPECT_EQ(o.status, 1);
		EXPECT_EQ(o.out, banner + "y (--yes)\r\nCould not back up DATA\\USER.LST to " +
		    fs::canonical(at("DATA")).string() + "/USER.LST.bak: " + r.reason + ".\r\nNothing was changed.\r\n");
		untouched(r.refuse);
		EXPECT_EQ(namesin(at("DATA")).size(), 2u) << "a copy or a backup was left behind";
	}
}

/*
 * A backup run ended by a signal anywhere from its first write to its
 * first write to a user file, at the most users a board can have, on a
 * file system with unnamed files and on one without them (where a copy
 * has a name of its own while it is made): at each name given, at the
 * first write to a user file, and at random points of the copies, each
 * by one of SIGTERM, SIGKILL and SIGINT in turn.  (A signal at the
 * directory's flush leaves what one at the next event does; that the
 * flush is there, backupnamedwholeandflushed shows.)  Each .bak that is there holds its file byte for byte;
 * without both the user files are untouched; anything else is a copy
 * under its own name.  Once a lone .bak is moved away, as the manual
 * says, a second backup run does the whole job beside any copy left
 * over (tried for the first lone .bak and the first leftover copy: each
 * such run copies and converts 54 MB).
 */
TEST_F(env, backupendedpartway)
{
	namespace fs = std::filesystem;
	const int sigs[] = { SIGTERM, SIGKILL, SIGINT };
	enum { randompoints = 3 };

	if (interposer.empty())
		GTEST_SKIP() << "no preloaded library on this system";
	if (onwine())
		GTEST_SKIP() << "the preloaded library sees Wine's own calls, not the Windows host's";
	lst = userbytes("BOARD RECORD ZERO", 0, 0);
	idx.clear();
	for (unsigned n = 1; n <= mostusers; n++) {
		lst += userbytes("USER NUMBER " + std::to_string(n), n % 9 == 0, n);
		idx += entrybytes("USER NUMBER " + std::to_string(n), n, n);
	}
	const expected e = expectrun(lst, idx);
	std::mt19937 g(11);
	int turn = 0;

	bool dirty = true, lonemended = false, tempmended = false;

	for (const char *refuse : { "", "tmpfile" }) {
		runopts ro;

		/* The events of a whole run, as the library counts them. */
		fs::remove_all(at("DATA"));
		board(lst, idx);
		ro.preload = interposer;
		ro.args = { "-b", "-y" };
		ro.env = { "NAMECASE_TEST_FILELOG=" + at("files.log"), std::string("NAMECASE_TEST_REFUSE=") + refuse };
		fs::remove(at("files.log"));
		ASSERT_EQ(runwith(root, "", ro).status, 0);
		ASSERT_TRUE(same(get("DATA/USER.LST"), e.lst));
		dirty = true;
		const std::string dir = fs::canonical(at("DATA")).string();
		const std::vector<std::string> ev = loglines(get("files.log"));
		std::vector<size_t> points;
		size_t first = 0;

		for (size_t i = 0; i < ev.size() && first == 0; i++) {
			if (ev[i] == "write " + dir + "/USER.LST" || ev[i] == "write " + dir + "/USER.IDX")
				first = i + 1;
			else if (ev[i].compare(0, 5, "name ") == 0)
				points.push_back(i + 1);
		}
		ASSERT_GT(first, 0u);
		points.push_back(first);
		for (int k = 0; k < randompoints; k++)
			points.push_back(std::uniform_int_distribution<size_t>(1, first)(g));

		for (size_t p : points) {
			const int sig = sigs[turn++ % 3];
			const std::string why = std::string(refuse) + " signal " + std::to_string(sig) + " at event " +
			    std::to_string(p) + " of " + std::to_string(first);
			std::vector<std::string> temps;
			bool lstbak = false, idxbak = false;
			SCOPED_TRACE(why);

			for (const std::string &f : namesin(at("DATA")))
				if (f != "USER.LST" && f != "USER.IDX")
					fs::remove(at("DATA/" + f));
			fs::remove_all(at("moved"));
			if (dirty)
				board(lst, idx);
			dirty = false;
			ro.env = { "NAMECASE_TEST_SIGNALAT=" + std::to_string(sig) + ":" + std::to_string(p),
				std::string("NAMECASE_TEST_REFUSE=") + refuse };
			outcome o = runwith(root, "", ro);
			EXPECT_TRUE(o.status == 128 + sig || o.status == 1) << o.status;

			for (const std::string &f : namesin(at("DATA"))) {
				if (f == "USER.LST.bak") {
					lstbak = true;
					EXPECT_TRUE(same(get("DATA/" + f), lst)) << f;
				} else if (f == "USER.IDX.bak") {
					idxbak = true;
					EXPECT_TRUE(same(get("DATA/" + f), idx)) << f;
				} else if (tempname(f)) {
					temps.push_back(f);
				} else {
					EXPECT_TRUE(f == "USER.LST" || f == "USER.IDX") << f;
				}
			}
			if (lstbak && idxbak) {
				mayhavestopped(why);
				dirty = get("DATA/USER.LST") != lst || get("DATA/USER.IDX") != idx;
			} else {
				untouched(why);
			}
			if (*refuse == '\0') {
				EXPECT_TRUE(temps.empty()) << "an unnamed copy has a name";
			}
			if (!(lstbak != idxbak && !lonemended) && !(!temps.empty() && !tempmended))
				continue;
			lonemended = lonemended || lstbak != idxbak;
			tempmended = tempmended || !temps.empty();

			/* What the manual tells the operator: move a .bak away; a leftover copy may stay. */
			dirty = true;
			fs::create_directories(at("moved"));
			for (const char *b : { "USER.LST.bak", "USER.IDX.bak" })
				if (fs::exists(at(std::string("DATA/") + b)))
					fs::rename(at(std::string("DATA/") + b), at(std::string("moved/") + b));
			std::vector<std::string> tempbytes;
			for (const std::string &f : temps)
				tempbytes.push_back(get("DATA/" + f));
			const std::string lstnow = get("DATA/USER.LST"), idxnow = get("DATA/USER.IDX");
			runopts again;
			again.args = { "-b", "-y" };
			o = runwith(root, "", again);
			EXPECT_EQ(o.status, 0);
			EXPECT_TRUE(same(get("DATA/USER.LST"), e.lst));
			EXPECT_TRUE(same(get("DATA/USER.IDX"), e.idx));
			EXPECT_TRUE(same(get("DATA/USER.LST.bak"), lstnow));
			EXPECT_TRUE(same(get("DATA/USER.IDX.bak"), idxnow));
			for (size_t k = 0; k < temps.size(); k++)
				EXPECT_TRUE(same(get("DATA/" + temps[k]), tempbytes[k])) << "a leftover copy was touched";
		}
	}
	EXPECT_TRUE(lonemended) << "no point left a lone .bak";
	EXPECT_TRUE(tempmended) << "no point left a copy under its own name";
}

/*
 * The look at a backup's name once it is given fails (the system can't
 * say where the name leads): the run stops having written nothing, and
 * takes the name it gave back, on a file system with unnamed files and
 * on one without.
 */
TEST_F(env, backupnamethatcantbelookedat)
{
	if (interposer.empty())
		GTEST_SKIP() << "no preloaded library on this system";
	if (onwine())
		GTEST_SKIP() << "the preloaded library sees Wine's own calls, not the Windows host's";
	for (const char *refuse : { "", "tmpfile" }) {
		SCOPED_TRACE(refuse);
		runopts ro;

		std::filesystem::remove_all(at("DATA"));
		crowd();
		ro.preload = interposer;
		ro.args = { "-b", "-y" };
		ro.env = { "NAMECASE_TEST_FAILSTAT=USER.LST.bak:2", std::string("NAMECASE_TEST_REFUSE=") + refuse };
		outcome o = runwith(root, "", ro);
		EXPECT_EQ(o.status, 1);
		EXPECT_NE(o.out.find("Could not back up DATA\\USER.LST to " + std::filesystem::canonical(at("DATA")).string() +
		    "/USER.LST.bak: Input/output error.\r\nNothing was changed.\r\n"), std::string::npos) << o.out;
		untouched(refuse);
		EXPECT_EQ(namesin(at("DATA")).size(), 2u) << "a name was left behind";
	}
}

/*
 * A file system that keeps no permissions, as a kernel vfat mount
 * (EPERM for a mode it can't store) or a FUSE FAT one (ENOSYS) refuses
 * them: each backup is made all the same, with a note.
 */
TEST_F(env, backupwherepermissionsarerefused)
{
	const struct {
		const char *refuse, *reason;
	} rows[] = {
		{ "mode", "Operation not permitted" },
		{ "modesys", "Function not implemented" },
		{ "mode tmpfile link", "Operation not permitted" },
	};

	if (interposer.empty())
		GTEST_SKIP() << "no preloaded library on this system";
	if (onwine())
		GTEST_SKIP() << "the preloaded library sees Wine's own calls, not the Windows host's";
	for (const auto &r : rows) {
		SCOPED_TRACE(r.refuse);
		runopts ro;

		std::filesystem::remove_all(at("DATA"));
		crowd();
		ro.preload = interposer;
		ro.args = { "-b", "-y" };
		ro.env = { std::string("NAMECASE_TEST_REFUSE=") + r.refuse };
		outcome o = runwith(root, "", ro);
		const std::string dir = std::filesystem::canonical(at("DATA")).string();
		EXPECT_EQ(o.status, 0);
		EXPECT_NE(o.out.find("Continue [y/N]: y (--yes)\r\nNote: " + dir + "/USER.LST.bak does not have the permissions of DATA\\USER.LST: " +
		    r.reason + ".\r\nNote: " + dir + "/USER.IDX.bak does not have the permissions of DATA\\USER.IDX: " +
		    r.reason + ".\r\nBacked up DATA\\USER.LST to " + dir + "/USER.LST.bak.\r\n"), std::string::npos) << o.out;
		converted(r.refuse);
		EXPECT_TRUE(same(get("DATA/USER.LST.bak"), lst));
		EXPECT_TRUE(same(get("DATA/USER.IDX.bak"), idx));
	}
}

/*
 * Under Wine, a file system without links (vfat's link fails with
 * EPERM, which reaches the Windows program as access denied): each copy
 * gets its name by the move that never replaces a file instead.  Wine's
 * server makes the links, so the preloaded library must be in it: the
 * run gets a prefix of its own, and so a server of its own, started with
 * the library (its registry copied from the suite's prefix, its drive C:
 * the same).
 */
TEST_F(env, backupwithoutlinksunderwine)
{
	namespace fs = std::filesystem;

	if (!onwine())
		GTEST_SKIP() << "for the Windows program: backupnamedwholeandflushed refuses links on POSIX";
	if (interposer.empty())
		GTEST_SKIP() << "no preloaded library on this system";
	const char *suite = getenv("WINEPREFIX");
	if (suite == nullptr || !fs::is_directory(std::string(suite) + "/drive_c"))
		GTEST_SKIP() << "no Wine prefix named by WINEPREFIX to take the registry from";
	const std::string prefix = at("prefix");
	fs::create_directories(prefix + "/dosdevices");
	for (const char *f : { "system.reg", "user.reg", "userdef.reg", ".update-timestamp" })
		fs::copy_file(std::string(suite) + "/" + f, prefix + "/" + f);
	for (const auto &d : fs::directory_iterator(std::string(suite) + "/dosdevices"))
		fs::copy_symlink(d.path(), prefix + "/dosdevices/" + d.path().filename().string());
	fs::create_directory_symlink(fs::canonical(std::string(suite) + "/drive_c"), prefix + "/drive_c");
	runopts ro;

	crowd();
	ro.preload = interposer;
	ro.args = { "-b" };
	ro.env = { "NAMECASE_TEST_REFUSE=link", "WINEPREFIX=" + prefix };
	outcome o = runwith(root, "y", ro);
	std::system(("WINEPREFIX='" + prefix + "' wineserver -k 2>/dev/null").c_str());
	const std::string dir = hostshown(fs::canonical(at("DATA")).string());
	EXPECT_EQ(o.status, 0);
	EXPECT_NE(o.out.find(go + "Backed up DATA\\USER.LST to " + dir + "\\USER.LST.bak.\r\nBacked up DATA\\USER.IDX to " +
	    dir + "\\USER.IDX.bak.\r\n"), std::string::npos) << o.out;
	converted("links refused");
	EXPECT_TRUE(same(get("DATA/USER.LST.bak"), lst));
	EXPECT_TRUE(same(get("DATA/USER.IDX.bak"), idx));
	EXPECT_EQ(namesin(at("DATA")).size(), 4u) << "a copy was left behind";
}

/*
 * A /proc that is not the kernel's, whose entries for namecase's own
 * descriptors lead to USER.LST (a tmpfs over /proc, or over the
 * process's own fd folder, which leaves statfs saying procfs): the link
 * of an unnamed copy through it names USER.LST itself.  The run says so,
 * writes nothing to the user files, and a second run finds the name and
 * says what it is.  Made in a mount namespace of its own, as root.
 */
TEST_F(env, backupthroughafalseproc)
{
	const struct {
		const char *what, *script;
	} rows[] = {
		{ "a tmpfs over /proc", "mount -t tmpfs none /proc && mkdir -p /proc/self/fd && "
					"for i in $(seq 0 63); do ln -s \"$0\" /proc/self/fd/$i; done && exec \"$@\"" },
		{ "a tmpfs over its own fd folder", "mount -t tmpfs none /proc/$$/fd && "
						    "for i in $(seq 0 63); do ln -s \"$0\" /proc/$$/fd/$i; done && exec \"$@\"" },
	};
	const std::string unshare = onpath("unshare");

	if (onwine())
		GTEST_SKIP() << "a POSIX host's names for its open files";
	if (geteuid() != 0 || unshare.empty() || std::system((unshare + " -m true 2>/dev/null").c_str()) != 0)
		GTEST_SKIP() << "no mount namespace can be made here (it needs root and unshare)";
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		runopts ro;

		std::filesystem::remove_all(at("DATA"));
		crowd();
		const std::string list = std::filesystem::canonical(at("DATA/USER.LST")).string();
		const std::string dir = std::filesystem::canonical(at("DATA")).string();
		ro.program = { unshare, "-m", "sh", "-c", r.script, list };
		for (const std::string &w : command())
			ro.program.push_back(w);
		ro.args = { "-b" };
		outcome o = runwith(root, "y", ro);
		EXPECT_EQ(o.status, 1);
		EXPECT_EQ(o.out, go + "Could not back up DATA\\USER.LST to " + dir + "/USER.LST.bak: the system gave "
		    "that name to DATA\\USER.LST itself, not to the copy.\r\n"
		    "Remove that name; DATA\\USER.LST keeps its own.\r\n"
		    "Nothing was written to the user files.\r\n");
		untouched(r.what);
		EXPECT_FALSE(std::filesystem::exists(at("DATA/USER.IDX.bak")));

		runopts again;
		again.args = { "-b" };
		o = runwith(root, "y", again);
		EXPECT_EQ(o.status, 1);
		EXPECT_EQ(o.out, go + "Could not back up DATA\\USER.LST: " + dir + "/USER.LST.bak is there already, and "
		    "is not a copy of DATA\\USER.LST from before a conversion: it is DATA\\USER.LST itself, under "
		    "another name.\r\nTo make a new backup, move it away first.\r\nNothing was changed.\r\n");
		untouched(r.what);
	}
}

/*
 * A backup run cut short once both backups are named (killed at its
 * first write to a user file; under Wine, where the preloaded library
 * can't stop the Windows program there, the files it leaves are laid
 * out by hand): the same run again stops, names both .bak files, and
 * says that they may be its copies and how to go on; the preview says
 * it in the future tense; the run without -b finishes the job and keeps
 * the .bak files as they are.
 */
TEST_F(env, backedupruncutshortgoeson)
{
	crowd();
	const std::string dir = hostshown(std::filesystem::canonical(at("DATA")).string()) + (onwine() ? "\\" : "/");
	if (onwine() || interposer.empty()) {
		put("DATA/USER.LST.bak", lst);
		put("DATA/USER.IDX.bak", idx);
		put("DATA/USER.IDX", expectrun(lst, idx).idx);
	} else {
		runopts ro;

		ro.preload = interposer;
		ro.args = { "-b", "-y" };
		ro.env = { "NAMECASE_TEST_FILELOG=" + at("files.log") };
		ASSERT_EQ(runwith(root, "", ro).status, 0);
		const std::string full = std::filesystem::canonical(at("DATA")).string();
		const std::vector<std::string> ev = loglines(get("files.log"));
		size_t first = 0;
		for (size_t i = 0; i < ev.size() && first == 0; i++)
			if (ev[i] == "write " + full + "/USER.LST" || ev[i] == "write " + full + "/USER.IDX")
				first = i + 1;
		ASSERT_GT(first, 0u);
		std::filesystem::remove(at("DATA/USER.LST.bak"));
		std::filesystem::remove(at("DATA/USER.IDX.bak"));
		board(lst, idx);
		ro.env = { "NAMECASE_TEST_SIGNALAT=" + std::to_string(SIGKILL) + ":" + std::to_string(first) };
		ASSERT_EQ(runwith(root, "", ro).status, 128 + SIGKILL);
	}
	const std::string lstnow = get("DATA/USER.LST"), idxnow = get("DATA/USER.IDX");
	const std::string there = "DATA\\USER.LST: " + dir + "USER.LST.bak is there already.\r\n";
	const std::string thereidx = "DATA\\USER.IDX: " + dir + "USER.IDX.bak is there already.\r\n";

	runopts ro;
	ro.args = { "-b" };
	outcome o = runwith(root, "y", ro);
	EXPECT_EQ(o.status, 1);
	EXPECT_EQ(o.out, go + "Could not back up " + there + "Could not back up " + thereidx +
	    "Each may be the copy made by a run that did not finish: running namecase again\r\n"
	    "without --backup goes on, and keeps them as they are.\r\n"
	    "To make new backups, move them away first.\r\nNothing was changed.\r\n");
	EXPECT_TRUE(same(get("DATA/USER.LST"), lstnow) && same(get("DATA/USER.IDX"), idxnow));

	ro.args = { "-b", "-n" };
	o = runwith(root, "", ro);
	EXPECT_EQ(o.status, 1) << "a preview of what a run would stop at";
	EXPECT_NE(o.out.find("(a .bak file that exists already stops it).\r\n"
			     "Warning: a run with --backup would not back up " + there +
			     "Warning: a run with --backup would not back up " + thereidx +
			     "Each may be the copy made by a run that did not finish: a run without --backup\r\n"
			     "would go on, and keep them as they are.\r\n"
			     "To make new backups, move them away first.\r\n"), std::string::npos) << o.out;

	ro.args = { "-y" };
	o = runwith(root, "", ro);
	EXPECT_EQ(o.status, 0);
	converted("the run without -b");
	EXPECT_TRUE(same(get("DATA/USER.LST.bak"), lst));
	EXPECT_TRUE(same(get("DATA/USER.IDX.bak"), idx));
}

}  // namespace

namespace {

const std::string pairlst = userlist({ { "SYSOP", 0 }, { "ANN LEE", 0 } });
const std::string pairidx = nameindex({ { "ANN LEE", 1 } });

/* A backup that exists is named in the refusal as the file that exists: beside the link, not its target. */
TEST_F(env, backuprefusalnamesthefilethatexists)
{
	board(pairlst, pairidx);
	std::filesystem::create_directories(at("store"));
	std::filesystem::rename(at("DATA/USER.LST"), at("store/real.lst"));
	std::filesystem::create_symlink("../store/real.lst", at("DATA/USER.LST"));
	put("DATA/USER.LST.bak", "an older backup");

	runopts o;
	o.args = { "-b", "-y" };
	outcome p = runwith(root, "", o);
	const std::string want = "Could not back up DATA\\USER.LST: " + hostshown(std::filesystem::canonical(at("DATA")).string() +
	    "/USER.LST.bak") + " is there already, and is not a copy of DATA\\USER.LST from before a conversion: it "
	    "holds no user's record.\r\n";
	EXPECT_EQ(p.status, 1);
	EXPECT_NE(p.out.find(want), std::string::npos) << p.out;
}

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
		{ "a run", {}, "y", false, false, 0, go + e.out, "" },
		{ "a run with --yes", { "-y" }, "", false, false, 0, banner + "y (--yes)\r\n" + e.out, "" },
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
