/*
 * The restore on the real binary: a board converted with -b, changed
 * since as a board changes it, and its handles put back from the .bak
 * files or from a copy in a folder, every file compared whole; the
 * copies it refuses, in a run and in a preview; --only; the preview,
 * which opens nothing for writing; and a restore cut short, then run
 * again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "board.h"
#include "envboard.h"
#include "expect.h"
#include "optionboard.h"
#include "records.h"
#include "restorewords.h"
#include "snapshot.h"

namespace {

const std::string nothing = "Nothing was changed.\r\n";
const std::string dryrun = "Dry run: nothing will be written.\r\n";

/* The restore's banner and prompt: from the .bak files, or with dir from the copy in that folder, as given. */
std::string
restorebanner(const std::string &dir = "")
{
	return backbanner(dir);
}

/*
 * The board before its conversion, which the copies hold: a user for
 * each way the restore takes one.
 */
const std::string longhandle = "A HANDLE OF THIRTY ONE LETTERS!";	/* fills its field: no NUL */
const std::vector<user> copyusers = {
	{ "SYSOP", 0 },			/* 0: the board's own */
	{ "THE USER NAME", 0 },		/* 1: put back, record and entry; other bytes changed since */
	{ "ANN LEE", 0 },		/* 2: renamed since */
	{ "JOHN SMITH", 0 },		/* 3: put back; its entry's text is another */
	{ "OLD TIMER", 0 },		/* 4: made inactive since */
	{ "Done Already", 0 },		/* 5: the case rule leaves it */
	{ "G\x9aNTER", 0 },		/* 6: GÜNTER, put back */
	{ "NO ENTRY", 0 },		/* 7: given an entry since */
	{ "MIXED CASE", 0 },		/* 8: its entry renamed since */
	{ "SLEEPER", 1 },		/* 9: inactive in the copy */
	{ "BOB", 0 },			/* 10: its record given the copy's handle again: the entry put back */
	{ "CAROL", 0 },			/* 11: record and entry given the copy's handle again */
	{ longhandle, 0 },		/* 12: put back, the whole field */
	{ "J\xc3\x9cRGEN", 0 },		/* 13: the UTF-8 of JÜRGEN as bytes, put back */
};
const std::vector<entry> copyentries = {
	{ "JOHN S", 3 },
	{ "THE USER NAME", 1 },
	{ "G\x9aNTER", 6 },
	{ "ANN LEE", 2 },
	{ "OLD TIMER", 4 },
	{ "Done Already", 5 },
	{ "MIXED CASE", 8 },
	{ "SLEEPER", 9 },
	{ "BOB", 10 },
	{ "CAROL", 11 },
	{ longhandle, 12 },
	{ "J\xc3\x9cRGEN", 13 },
	{ "THE OLD NAME", 1 },		/* 12: a second entry of user 1, which no run takes */
};
const std::string copylst = userlist(copyusers);
const std::string copyidx = nameindex(copyentries);

/* Where record n and entry k begin. */
size_t
recat(size_t n)
{
	return n * userrecsize;
}

size_t
entat(size_t k)
{
	return k * smalrecsize;
}

/* A handle set at off as the board sets one: its NUL after it where it is shorter than the field. */
void
sethandle(std::string &file, size_t off, const std::string &name)
{
	file.replace(off, name.size(), name);
	if (name.size() < namesize)
		file[off + name.size()] = '\0';
}

/* The bytes of name laid at off, and nothing else: what a restore writes. */
void
laybytes(std::string &file, size_t off, const std::string &name)
{
	file.replace(off, name.size(), name);
}

/*
 * The board after its conversion (lst, idx: what it made) as the board
 * changed it since: other bytes of a record and of its name field past
 * the NUL, a user renamed, one made inactive, an entry given to a user
 * who had none, an entry renamed, handles given their copy's by hand,
 * and a user added, with an entry.
 */
void
changedsince(std::string &lst, std::string &idx)
{
	lst[recat(0) + 500] ^= 0x5a;				/* the board's own record */
	lst[recat(1) + 20] ^= 0x33;				/* past the NUL of THE USER NAME */
	lst.replace(recat(1) + 425, 8, "\x01\x02\x03\x04\x05\x06\x07\x08");	/* its counters */
	lst.replace(recat(1) + 83, 9, std::string("01/02/03", 9));	/* laston, its NUL */
	sethandle(lst, recat(2), "Ann Smith");
	lst[recat(4) + userinact] |= inactive;
	sethandle(idx, entat(6), "Mixed Up");
	sethandle(lst, recat(10), "BOB");
	sethandle(lst, recat(11), "CAROL");
	sethandle(idx, entat(9), "CAROL");
	lst[recat(13) + 700] ^= 0x01;
	idx += entrybytes("No Entry", 7, 2000);			/* entry 13 */
	lst += userbytes("NEW USER", 0, 14);			/* user 14 */
	idx += entrybytes("NEW USER", 14, 2001);		/* entry 14 */
}

/* What a whole restore of that board leaves: the copy's handles laid over those it puts back. */
void
putback(std::string &lst, std::string &idx)
{
	for (size_t n : { 1, 3, 6, 12, 13 })
		laybytes(lst, recat(n), copyusers[n].name);
	for (size_t k : { 0, 1, 2, 8, 10, 11 })
		laybytes(idx, entat(k), copyentries[k].name);
}

/* The lines of that restore, after the line of the copy, and its summary. */
const std::string putlines =
    "User 1: The User Name -> THE USER NAME\r\n"
    "User 2: Ann Smith left as it is: renamed since the copy, which holds ANN LEE\r\n"
    "User 3: John Smith -> JOHN SMITH\r\n"
    "Entry 0 for user 3: John S -> JOHN S\r\n"
    "User 4: Old Timer left as it is: no longer an active user\r\n"
    "User 6: G\x9anter -> G\x9aNTER\r\n"
    "User 7: No Entry left as it is: its USER.IDX entry 13 was made since the copy, which has none for it\r\n"
    "User 8: Mixed Case left as it is: its USER.IDX entry 6 was renamed since the copy (it holds Mixed Up; "
    "the copy holds MIXED CASE)\r\n"
    "Entry 8 for user 10: Bob -> BOB\r\n"
    "User 12: A Handle Of Thirty One Letters! -> A HANDLE OF THIRTY ONE LETTERS!\r\n"
    "User 13: J\xc3\x9crgen -> J\xc3\x9cRGEN\r\n";
const std::string putsummary =
    "Put back the handles of 6 users: 5 in USER.LST, 6 in USER.IDX.\r\n"
    "4 users left as they are, for the reasons above.\r\n"
    "1 user holds the copy's handles already.\r\n";

/* The restore's board: converted, changed since, with its copies beside it or in a folder. */
class restorebin : public optionboard {
protected:
	std::string nowlst, nowidx;	/* the user files as the board left them */
	std::string backlst, backidx;	/* and as a whole restore leaves them */

	/*
	 * The board converted: with -b, or with copydir after a copy of its
	 * data directory is made there; then changed as the board changes
	 * it, and aged.
	 */
	void laidout(const std::string &copydir = "")
	{
		namespace fs = std::filesystem;
		const expected e = expectrun(copylst, copyidx);

		for (const char *d : { "DATA", "copy", "copy two" })
			fs::remove_all(at(d));
		board(copylst, copyidx);
		if (!copydir.empty())
			fs::copy(at("DATA"), at(copydir), fs::copy_options::recursive);
		outcome o = with(copydir.empty() ? std::vector<std::string>{ "-y", "-b" } : std::vector<std::string>{ "-y" });
		ASSERT_EQ(o.status, 0) << o.out;
		ASSERT_TRUE(same(get("DATA/USER.LST"), e.lst));
		ASSERT_TRUE(same(get("DATA/USER.IDX"), e.idx));
		nowlst = e.lst;
		nowidx = e.idx;
		changedsince(nowlst, nowidx);
		backlst = nowlst;
		backidx = nowidx;
		putback(backlst, backidx);
		put("DATA/USER.LST", nowlst);
		put("DATA/USER.IDX", nowidx);
		age();
	}

	/* The line that names the copies, the .bak files or those in folder dir (under the root). */
	std::string copyline(const std::string &dir = "") const
	{
		if (dir.empty())
			return "The copy: " + realname(at("DATA/USER.LST")) + ".bak and " + realname(at("DATA/USER.IDX")) +
			    ".bak.\r\n";
		return "The copy: " + realname(at(dir + "/USER.LST")) + " and " + realname(at(dir + "/USER.IDX")) + ".\r\n";
	}

	/* The start of a preview of the board. */
	std::string header() const
	{
		return dryrun + "SETUP.DAT is " + realname(at("SETUP.DAT")) + "\r\n" + "USER.IDX is " +
		    realname(at("DATA/USER.IDX")) + "\r\n" + unseenfile("DATA\\USER.IDX") + "USER.LST is " +
		    realname(at("DATA/USER.LST")) + "\r\n" + unseenfile("DATA\\USER.LST") + blindnote();
	}

	/*
	 * What a run's claim on the user files says before the refusal line
	 * of a run: nothing where a copy could not be opened, which comes
	 * first.
	 */
	static std::string claimed(const std::string &line)
	{
		return line.compare(0, 14, "Could not open") == 0 ? "" : unseen();
	}

	/*
	 * A preview's warning of the refusal line of a run: in its own words
	 * where the run says it could not, and after the files are shown
	 * only where a copy was opened (one not opened may be where the
	 * console's output goes, and ends the preview first).
	 */
	std::string refusedpreview(const std::string &line) const
	{
		const bool opened = line.compare(0, 14, "Could not open") != 0;
		const std::string head = opened ? header() : dryrun + "SETUP.DAT is " + realname(at("SETUP.DAT")) + "\r\n";

		if (line.compare(0, 5, "Could") == 0)
			return head + "Warning: a restore c" + line.substr(1) + "\r\n";
		return head + "Warning: " + line + "\r\n";
	}

	/* The user files hold what the board left, and SETUP.DAT what it held. */
	void unchanged(const std::string &why) const
	{
		EXPECT_TRUE(same(get("DATA/USER.LST"), nowlst)) << why;
		EXPECT_TRUE(same(get("DATA/USER.IDX"), nowidx)) << why;
		EXPECT_EQ(get("SETUP.DAT"), setupbytes("DATA\\", 7)) << why;
	}

	void restored(const std::string &why) const
	{
		EXPECT_TRUE(same(get("DATA/USER.LST"), backlst)) << why;
		EXPECT_TRUE(same(get("DATA/USER.IDX"), backidx)) << why;
		EXPECT_EQ(get("SETUP.DAT"), setupbytes("DATA\\", 7)) << why;
	}
};

/*
 * The restore from the .bak files -b made: the handles that still hold
 * what the conversion made put back, record and entry, only the
 * handle's bytes written, every other byte of both files as the board
 * left it; each user left said with why, in user order, and the
 * summary; the .bak files as they were.  A second restore finds every
 * handle it can take put back and writes nothing.  A key other than y
 * declines, having changed nothing.
 */
TEST_F(restorebin, restoreputsbackwhatstillholdsthecase)
{
	const struct {
		std::vector<std::string> args;
		const char *input;
		std::string start;
	} rows[] = {
		{ { "-y", "--restore" }, "", restorebanner() + "y (--yes)\r\n" },
		{ { "--restore" }, "y", restorebanner() + "\r\n" },
		{ { "--restore", "--yes" }, "n", restorebanner() + "y (--yes)\r\n" },
	};

	/* the fixture's board: its copy's handles, and what the conversion made of those it changes */
	ASSERT_EQ(longhandle.size(), (size_t)namesize);
	ASSERT_EQ(refcase(copylst.data() + recat(13)), "J\xc3\x9crgen");
	for (const auto &r : rows) {
		SCOPED_TRACE(r.args[0] + " " + r.input);
		laidout();

		const std::string lstbak = get("DATA/USER.LST.bak"), idxbak = get("DATA/USER.IDX.bak");
		ASSERT_TRUE(same(lstbak, copylst));
		ASSERT_TRUE(same(idxbak, copyidx));

		outcome o = with(r.args, r.input);
		EXPECT_EQ(o.status, 0);
		EXPECT_EQ(o.err, "");
		EXPECT_EQ(o.out, r.start + unseen() + copyline() + putlines + putsummary);
		restored(r.args[0]);
		EXPECT_TRUE(same(get("DATA/USER.LST.bak"), copylst));
		EXPECT_TRUE(same(get("DATA/USER.IDX.bak"), copyidx));

		/* again: nothing left to put back, nothing written */
		age();
		const snapshot after = snap();
		o = with({ "-y", "--restore" });
		EXPECT_EQ(o.status, 0);
		EXPECT_EQ(o.out, restorebanner() + "y (--yes)\r\n" + unseen() + copyline() +
		    "User 2: Ann Smith left as it is: renamed since the copy, which holds ANN LEE\r\n"
		    "User 4: Old Timer left as it is: no longer an active user\r\n"
		    "User 7: No Entry left as it is: its USER.IDX entry 13 was made since the copy, which has none for it\r\n"
		    "User 8: Mixed Case left as it is: its USER.IDX entry 6 was renamed since the copy (it holds Mixed "
		    "Up; the copy holds MIXED CASE)\r\n"
		    "Put back the handles of 0 users: 0 in USER.LST, 0 in USER.IDX.\r\n"
		    "4 users left as they are, for the reasons above.\r\n"
		    "7 users hold the copy's handles already.\r\n");
		EXPECT_EQ(differ(after, snap()), "");
	}

	/* declined at the prompt, or no key: nothing opened, nothing changed */
	for (const char *key : { "n", "" }) {
		SCOPED_TRACE(std::string("key ") + key);
		laidout();
		const snapshot before = snap();
		outcome o = with({ "--restore" }, key);
		EXPECT_EQ(o.status, *key == '\0' ? 1 : 0);
		EXPECT_EQ(o.out, restorebanner());
		EXPECT_EQ(differ(before, snap()), "");
	}
}

/*
 * The restore from a copy of the data directory made before the
 * conversion, in a folder named relative to the board's root, by its
 * full name, with a separator at its end, with a space in its name; and
 * where the user files have names of their own case, whose copies have
 * them too.  The copy is left as it was.
 */
TEST_F(restorebin, restorefromafolder)
{
	const struct {
		const char *what;
		std::string dir;	/* the folder made, under the root */
		std::string arg;	/* as --restore-from names it; the full name where empty */
	} rows[] = {
		{ "relative", "copy", "copy" },
		{ "full name", "copy", "" },
		{ "a separator at its end", "copy", "copy/" },
		{ "a space in its name", "copy two", "copy two" },
	};

	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		laidout(r.dir);
		const std::string arg = r.arg.empty() ? at(r.dir) : r.arg;
		const snapshot copy = snaptree(at(r.dir));

		outcome o = with({ "--restore-from", arg, "-y" });
		EXPECT_EQ(o.status, 0);
		EXPECT_EQ(o.err, "");
		EXPECT_EQ(o.out, restorebanner(arg) + "y (--yes)\r\n" + unseen() + copyline(r.dir) + putlines + putsummary);
		restored(r.what);
		EXPECT_EQ(differ(copy, snaptree(at(r.dir))), "");
		EXPECT_FALSE(std::filesystem::exists(at("DATA/USER.LST.bak")));
	}

	/* user files named in lower case: the copy's files have their names */
	std::filesystem::remove_all(at("DATA"));
	std::filesystem::remove_all(at("copy"));
	put("SETUP.DAT", setupbytes("DATA\\", 7));
	put("data/user.lst", copylst);
	put("data/user.idx", copyidx);
	std::filesystem::copy(at("data"), at("copy"));
	ASSERT_EQ(with({ "-y" }).status, 0);
	std::string lst = get("data/user.lst"), idx = get("data/user.idx");
	changedsince(lst, idx);
	put("data/user.lst", lst);
	put("data/user.idx", idx);
	putback(lst, idx);
	outcome o = with({ "-y", "--restore-from=copy" });
	EXPECT_EQ(o.status, 0);
	EXPECT_EQ(o.out, restorebanner("copy") + "y (--yes)\r\n" + unseen() + "The copy: " + realname(at("copy/user.lst")) +
	    " and " + realname(at("copy/user.idx")) + ".\r\n" + putlines + putsummary);
	EXPECT_TRUE(same(get("data/user.lst"), lst));
	EXPECT_TRUE(same(get("data/user.idx"), idx));
}

/*
 * A folder whose copy can't be taken: not there, a file, its USER.LST
 * a folder, a symbolic link, a FIFO (never waited on: the runner ends a
 * run that waits, and the status tells) or the file the console's output
 * goes to, its USER.IDX not there, the data directory itself, and a copy
 * that is a hard link to a user file.  A run says why in one line and
 * that nothing was changed, status 1, every file as it was; a preview
 * warns of it in the same words, status 1.
 */
TEST_F(restorebin, restorefolderrefused)
{
	namespace fs = std::filesystem;
	/* a FIFO is no file to look at in the board's tree: in a folder of its own */
	const struct tempdir {
		std::string dir = maketemp();
		~tempdir() { removetree(dir); }
	} aside;
	const std::string nofile = sysword("No such file or directory");
	const std::string nofolder = onwine() ? "Path not found" : nofile;	/* Windows' words for a folder not there */
	const auto cantopen = [](const std::string &file, const std::string &dir, const std::string &why) {
		return "Could not open the copy of DATA\\" + file + " in " + dir + ": " + why + ".";
	};
	const auto itself = [&](const std::string &copy, const std::string &of, const std::string &is) {
		return realname(copy) + " is not a copy of DATA\\" + of + " from before a conversion: it is DATA\\" + is +
		    " itself, under another name.";
	};
	const struct {
		const char *what;
		std::string dir;			/* --restore-from's folder */
		std::function<void()> make;		/* made of the copy in "copy", the board converted */
		std::function<std::string()> line;	/* the refusal */
		bool posix;				/* not under Wine */
		bool toout;				/* the console's output goes to copy/USER.LST */
	} rows[] = {
		{ "not there", "nowhere", [] {}, [&] { return cantopen("USER.LST", "nowhere", nofolder); }, false, false },
		{ "a file", "afile", [&] { put("afile", copylst); },
		    [&] { return cantopen("USER.LST", "afile", onwine() ? "Path not found" : "Not a directory"); }, false, false },
		{ "its USER.LST a folder", "copy", [&] { fs::remove(at("copy/USER.LST")); fs::create_directory(at("copy/USER.LST")); },
		    [&] { return cantopen("USER.LST", "copy", sysword("Is a directory")); }, false, false },
		{ "its USER.LST a symbolic link", "copy",
		    [&] { fs::rename(at("copy/USER.LST"), at("copy/real.lst")); fs::create_symlink("real.lst", at("copy/USER.LST")); },
		    [&] { return cantopen("USER.LST", "copy", "a symbolic link, not a file"); }, true, false },
		{ "its USER.LST a FIFO", aside.dir,
		    [&] {
			    ASSERT_EQ(mkfifo((aside.dir + "/USER.LST").c_str(), 0644), 0);
			    fs::copy_file(at("copy/USER.IDX"), aside.dir + "/USER.IDX");
		    },
		    [&] { return cantopen("USER.LST", aside.dir, "not a regular file"); }, false, false },
		{ "its USER.LST the console's output", "copy", [] {},
		    [&] { return cantopen("USER.LST", "copy", "the console's output goes to it"); }, false, true },
		{ "its USER.IDX not there", "copy", [&] { fs::remove(at("copy/USER.IDX")); },
		    [&] { return cantopen("USER.IDX", "copy", nofile); }, false, false },
		{ "the data directory", "DATA", [] {},
		    [&] { return itself(at("DATA/USER.LST"), "USER.LST", "USER.LST"); }, false, false },
		{ "its USER.LST a hard link to USER.LST", "copy",
		    [&] { fs::remove(at("copy/USER.LST")); fs::create_hard_link(at("DATA/USER.LST"), at("copy/USER.LST")); },
		    [&] { return itself(at("copy/USER.LST"), "USER.LST", "USER.LST"); }, false, false },
		{ "its USER.IDX a hard link to USER.IDX", "copy",
		    [&] { fs::remove(at("copy/USER.IDX")); fs::create_hard_link(at("DATA/USER.IDX"), at("copy/USER.IDX")); },
		    [&] { return itself(at("copy/USER.IDX"), "USER.IDX", "USER.IDX"); }, false, false },
		{ "its USER.IDX a hard link to USER.LST", "copy",
		    [&] { fs::remove(at("copy/USER.IDX")); fs::create_hard_link(at("DATA/USER.LST"), at("copy/USER.IDX")); },
		    [&] { return itself(at("copy/USER.IDX"), "USER.IDX", "USER.LST"); }, false, false },
	};

	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		if (r.posix && onwine())
			continue;	/* Wine shows a Windows program the file a symbolic link leads to */
		for (const char *f : { "USER.LST", "USER.IDX" })
			fs::remove(aside.dir + "/" + std::string(f));
		fs::remove(at("afile"));
		laidout("copy");
		r.make();
		age();
		const snapshot before = snap();
		const std::string line = r.line();

		for (bool preview : { false, true }) {
			runopts o;
			o.args = { "--restore-from", r.dir, preview ? "-n" : "-y" };
			if (r.toout)
				o.stdoutfile = at("copy/USER.LST");
			outcome p = runwith(root, "", o);
			/* the console's text never goes into the copy: held, it goes to standard error */
			const std::string out = r.toout ? p.err : p.out;

			EXPECT_EQ(p.status, 1) << (preview ? "preview" : "run");
			if (!r.toout) {
				EXPECT_EQ(p.err, "");
			}
			if (preview)
				EXPECT_EQ(out, refusedpreview(line));
			else
				EXPECT_EQ(out, restorebanner(r.dir) + "y (--yes)\r\n" + claimed(line) + line + "\r\n" + nothing);
			EXPECT_EQ(differ(before, snap()), "") << (preview ? "preview" : "run");
		}
	}
}

/*
 * The .bak files that can't be the copy: one not there, a .bak of
 * another board, one longer than its file, one that holds no user's
 * record or no whole entry, a symbolic link,
 * a folder, and USER.LST itself under the .bak name.  A run says why in
 * one line and that nothing was changed, status 1, every file as it
 * was; a preview warns of it in the same words, status 1.
 */
TEST_F(restorebin, restorebakrefused)
{
	namespace fs = std::filesystem;
	const std::string otherlst = userlist({ { "SYSOP", 0 }, { "SOMEONE", 0 }, { "ELSE", 0 }, { "ENTIRELY", 0 },
		{ "ON", 0 }, { "ANOTHER", 0 }, { "BOARD", 0 } });
	const std::string otheridx = nameindex({ { "SOMEONE", 1 }, { "ELSE", 2 }, { "ENTIRELY", 3 } });
	const auto bak = [&](const std::string &f) { return realname(at("DATA/" + f)) + ".bak"; };
	const auto cantopen = [&](const std::string &f, const std::string &why) {
		return "Could not open the copy of DATA\\" + f + ", " + bak(f) + ": " + why + ".";
	};
	const auto notcopy = [&](const std::string &f, const std::string &why) {
		return bak(f) + " is not a copy of DATA\\" + f + " from before a conversion: " + why + ".";
	};
	const struct {
		const char *what;
		std::function<void()> make;	/* made of the board and its .bak files, converted */
		std::function<std::string()> line;
		bool posix;	/* not under Wine */
	} rows[] = {
		{ "USER.LST.bak not there", [&] { fs::remove(at("DATA/USER.LST.bak")); },
		    [&] { return cantopen("USER.LST", sysword("No such file or directory")); }, false },
		{ "USER.IDX.bak not there", [&] { fs::remove(at("DATA/USER.IDX.bak")); },
		    [&] { return cantopen("USER.IDX", sysword("No such file or directory")); }, false },
		{ "USER.LST.bak another board's", [&] { put("DATA/USER.LST.bak", otherlst); },
		    [&] { return notcopy("USER.LST", "fewer than half of its handles are those of DATA\\USER.LST"); }, false },
		{ "USER.IDX.bak another board's", [&] { put("DATA/USER.IDX.bak", otheridx); },
		    [&] { return notcopy("USER.IDX", "fewer than half of its handles are those of DATA\\USER.IDX"); }, false },
		{ "USER.LST.bak longer", [&] { put("DATA/USER.LST.bak", nowlst + userbytes("ONE MORE", 0, 99)); },
		    [&] { return notcopy("USER.LST", "it is longer than DATA\\USER.LST"); }, false },
		{ "USER.IDX.bak longer", [&] { put("DATA/USER.IDX.bak", nowidx + entrybytes("ONE MORE", 15, 99)); },
		    [&] { return notcopy("USER.IDX", "it is longer than DATA\\USER.IDX"); }, false },
		{ "USER.LST.bak no user's record", [&] { put("DATA/USER.LST.bak", copylst.substr(0, userrecsize)); },
		    [&] { return notcopy("USER.LST", "it holds no user's record"); }, false },
		{ "USER.IDX.bak no whole entry", [&] { put("DATA/USER.IDX.bak", copyidx.substr(0, smalrecsize - 1)); },
		    [&] { return notcopy("USER.IDX", "it holds no whole entry"); }, false },
		{ "USER.LST.bak a folder", [&] { fs::remove(at("DATA/USER.LST.bak")); fs::create_directory(at("DATA/USER.LST.bak")); },
		    [&] { return cantopen("USER.LST", sysword("Is a directory")); }, false },
		{ "USER.LST.bak a symbolic link", [&] {
			  fs::rename(at("DATA/USER.LST.bak"), at("DATA/old.lst"));
			  fs::create_symlink("old.lst", at("DATA/USER.LST.bak"));
		  },
		    [&] { return cantopen("USER.LST", "a symbolic link, not a file"); }, true },
		{ "USER.LST.bak USER.LST itself", [&] {
			  fs::remove(at("DATA/USER.LST.bak"));
			  fs::create_hard_link(at("DATA/USER.LST"), at("DATA/USER.LST.bak"));
		  },
		    [&] { return notcopy("USER.LST", "it is DATA\\USER.LST itself, under another name"); }, false },
	};

	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		if (r.posix && onwine())
			continue;	/* Wine shows a Windows program the file a symbolic link leads to */
		fs::remove(at("DATA/old.lst"));
		laidout();
		r.make();
		age();
		const snapshot before = snap();
		const std::string line = r.line();

		outcome o = with({ "-y", "--restore" });
		EXPECT_EQ(o.status, 1);
		EXPECT_EQ(o.err, "");
		EXPECT_EQ(o.out, restorebanner() + "y (--yes)\r\n" + claimed(line) + line + "\r\n" + nothing);
		EXPECT_EQ(differ(before, snap()), "");

		o = with({ "--restore", "-n" });
		EXPECT_EQ(o.status, 1);
		EXPECT_EQ(o.err, "");
		EXPECT_EQ(o.out, refusedpreview(line));
		EXPECT_EQ(differ(before, snap()), "");
	}
}

/* The names of the files a run opened for writing (or to create or truncate), from strace's lines of its opens. */
std::set<std::string>
openedforwriting(const std::string &log)
{
	std::set<std::string> names;
	std::istringstream in(log);
	std::string line;

	while (std::getline(in, line)) {
		const size_t q = line.find('"'), end = q == std::string::npos ? q : line.find('"', q + 1);

		if (end == std::string::npos || line.find(" = -1 ") != std::string::npos)
			continue;
		const std::string flags = line.substr(end);
		if (flags.find("O_WRONLY") != std::string::npos || flags.find("O_RDWR") != std::string::npos ||
		    flags.find("O_CREAT") != std::string::npos || flags.find("O_TRUNC") != std::string::npos)
			names.insert(line.substr(q + 1, end - q - 1));
	}
	return names;
}

/* A preview's summary of that restore. */
const std::string wouldsummary =
    "A restore would put back the handles of 6 users: 5 in USER.LST, 6 in USER.IDX.\r\n"
    "4 users left as they are, for the reasons above.\r\n"
    "1 user holds the copy's handles already.\r\n";

/* The previews of that restore: from the .bak files, and from the folder copy; with keys it does not read. */
const struct {
	std::vector<std::string> args;
	std::string dir;
	const char *input;
} previews[] = {
	{ { "-n", "--restore" }, "", "" },
	{ { "--restore", "--dry-run" }, "", "y" },
	{ { "-ny", "--restore-from", "copy" }, "copy", "n" },
};

/*
 * A handle recased by hand since the conversion, neither the copy's nor
 * what the case rule makes of it: its user is left, with the reason, and
 * the restore goes on with the others (a .bak judged for -b refuses it).
 */
TEST_F(restorebin, restorerecasedsince)
{
	laidout();
	std::string lst = get("DATA/USER.LST");
	sethandle(lst, recat(3), "john SMITH");
	put("DATA/USER.LST", lst);

	const outcome o = with({ "-y", "--restore" });
	EXPECT_EQ(o.status, 0);
	EXPECT_NE(o.out.find("User 3: john SMITH left as it is: renamed since the copy, which holds " +
	    std::string(copylst.data() + recat(3)) + "\r\n"), std::string::npos) << o.out;
	EXPECT_EQ(get("DATA/USER.LST").substr(recat(3), namesize), lst.substr(recat(3), namesize));
	EXPECT_NE(get("DATA/USER.LST").substr(recat(1), namesize), lst.substr(recat(1), namesize));
}

/*
 * The preview of a restore: what a run would put back and leave, in the
 * run's lines, and the summary in the future tense; no key asked for,
 * status 0, and no file changed, its time either.
 */
TEST_F(restorebin, restorepreview)
{
	laidout("copy");
	std::filesystem::copy_file(at("copy/USER.LST"), at("DATA/USER.LST.bak"));
	std::filesystem::copy_file(at("copy/USER.IDX"), at("DATA/USER.IDX.bak"));
	age();
	const snapshot before = snap();

	for (const auto &r : previews) {
		SCOPED_TRACE(r.args[1]);
		outcome o = with(r.args, r.input);
		EXPECT_EQ(o.status, 0);
		EXPECT_EQ(o.err, "");
		EXPECT_EQ(o.out, header() + copyline(r.dir) + putlines + wouldsummary);
		EXPECT_EQ(differ(before, snap()), "");
	}
}

/*
 * The preview opens no file for writing, nor to create or truncate one,
 * as strace shows its opens on Linux (where strace is installed), while
 * it reads the user files and their copies.
 */
TEST_F(restorebin, restorepreviewopensnothingforwriting)
{
	const std::string strace = onpath("strace");

#ifndef __linux__
	GTEST_SKIP() << "strace is Linux's";
#endif
	if (onwine())
		GTEST_SKIP() << "strace would watch Wine's opens, not the Windows program's";
	if (strace.empty() || std::system((strace + " -f -qq -o /dev/null true").c_str()) != 0)
		GTEST_SKIP() << "strace is not installed, or may not trace here";
	laidout("copy");
	std::filesystem::copy_file(at("copy/USER.LST"), at("DATA/USER.LST.bak"));
	std::filesystem::copy_file(at("copy/USER.IDX"), at("DATA/USER.IDX.bak"));
	age();
	const snapshot before = snap();
	for (const auto &r : previews) {
		SCOPED_TRACE(r.args[1]);
		runopts o;

		o.program = { strace, "-f", "-qq", "-e", "trace=open,openat,openat2,creat", "-o", at("opens.log") };
		for (const std::string &w : command())
			o.program.push_back(w);
		o.args = r.args;
		o.env = { "ASAN_OPTIONS=detect_leaks=0" };	/* LeakSanitizer can't work under ptrace */
		outcome p = runwith(root, r.input, o);
		EXPECT_EQ(p.status, 0);
		EXPECT_EQ(p.err, "");
		EXPECT_EQ(p.out, header() + copyline(r.dir) + putlines + wouldsummary);
		const std::string log = get("opens.log");
		std::filesystem::remove(at("opens.log"));
		for (const char *f : { "\"USER.LST\"", "\"USER.IDX\"", r.dir.empty() ? "\"USER.LST.bak\"" : "\"copy\"" })
			EXPECT_NE(log.find(f), std::string::npos) << "strace saw no open of " << f << ":\n" << log;
		EXPECT_EQ(openedforwriting(log), std::set<std::string>{}) << log;
		EXPECT_EQ(differ(before, snap()), "");
	}
}

/*
 * --only FILE on the utility: only the users a line names by the
 * copy's handle (its record's, or its first entry's text) put back or
 * said left, from a file of stored bytes, of UTF-8 glyphs with a
 * byte-order mark, and of the glyphs of bytes that are UTF-8
 * themselves; a line that names no active user of the copy warned of.
 * A line of glyphs whose own bytes are a handle of the copy that no line
 * names stops a run before it writes, status 1, and is a preview's
 * warning, status 1.  The file is left as it is.
 */
TEST_F(restorebin, restoreonly)
{
	const struct {
		const char *what;
		std::string text;
		std::vector<size_t> recs, ents;	/* put back */
		std::string lines;		/* the run's, after the line of the copy */
		bool stops;
	} rows[] = {
		{ "stored bytes", "THE USER NAME\nG\x9aNTER\nANN LEE\nOLD TIMER\nNOBODY\nSLEEPER\nNEW USER\nDone Already\n",
		    { 1, 6 }, { 1, 2 },
		    "Warning: --only line 5 names no active user's handle in the copy: NOBODY\r\n"
		    "Warning: --only line 6 names no active user's handle in the copy: SLEEPER\r\n"
		    "Warning: --only line 7 names no active user's handle in the copy: NEW USER\r\n"
		    "User 1: The User Name -> THE USER NAME\r\n"
		    "User 2: Ann Smith left as it is: renamed since the copy, which holds ANN LEE\r\n"
		    "User 4: Old Timer left as it is: no longer an active user\r\n"
		    "User 6: G\x9anter -> G\x9aNTER\r\n"
		    "Put back the handles of 2 users: 2 in USER.LST, 2 in USER.IDX.\r\n"
		    "2 users left as they are, for the reasons above.\r\n", false },
		{ "UTF-8 glyphs", "\xef\xbb\xbfG\xc3\x9cNTER\r\nJ\xe2\x94\x9c\xc2\xa3RGEN\r\n", { 6, 13 }, { 2, 11 },
		    "User 6: G\x9anter -> G\x9aNTER\r\n"
		    "User 13: J\xc3\x9crgen -> J\xc3\x9cRGEN\r\n"
		    "Put back the handles of 2 users: 2 in USER.LST, 2 in USER.IDX.\r\n", false },
		{ "an entry's text and a handle done", "JOHN S\nCAROL\nBOB\n", { 3 }, { 0, 8 },
		    "User 3: John Smith -> JOHN SMITH\r\n"
		    "Entry 0 for user 3: John S -> JOHN S\r\n"
		    "Entry 8 for user 10: Bob -> BOB\r\n"
		    "Put back the handles of 2 users: 1 in USER.LST, 2 in USER.IDX.\r\n"
		    "1 user holds the copy's handles already.\r\n", false },
		{ "glyphs whose bytes are another handle", "THE USER NAME\nJ\xc3\x9cRGEN\n", {}, {},
		    "--only line 2 spells J\x9aRGEN, which is no active user's handle in the copy, in glyphs whose bytes "
		    "are the handle J\xc3\x9cRGEN (its bytes); namecase will not guess: give the one you mean as the "
		    "glyphs a preview shows for it on a UTF-8 terminal.\r\n" +
			std::string("The restore stopped there, before it wrote to USER.IDX or USER.LST.  Running\r\n"
				    "it again once the fault is mended does the job.\r\n"), true },
	};

	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		laidout();
		put("only.txt", r.text);
		age();
		const snapshot before = snap();

		/* the preview first: the run's lines, the summary in the future tense, the warnings again */
		outcome p = with({ "-n", "--restore", "--only", "only.txt" });
		EXPECT_EQ(p.status, r.stops ? 1 : 0);
		EXPECT_EQ(p.err, "");
		if (r.stops) {
			const std::string doubt = "Warning: " + r.lines.substr(0, r.lines.find("\r\n") + 2);
			EXPECT_EQ(p.out, header() + copyline() + doubt + "User 1: The User Name -> THE USER NAME\r\n"
			    "A restore would put back the handles of 1 user: 1 in USER.LST, 1 in USER.IDX.\r\n" + doubt);
		} else {
			std::string would = r.lines;
			const std::string head = "Put back the handles";
			would.replace(would.find(head), head.size(), "A restore would put back the handles");
			std::string warned;
			for (size_t at = 0; (at = r.lines.find("Warning: ", at)) != std::string::npos; at = r.lines.find("\r\n", at) + 2)
				warned += r.lines.substr(at, r.lines.find("\r\n", at) + 2 - at);
			EXPECT_EQ(p.out, header() + copyline() + would + warned);
		}
		EXPECT_EQ(differ(before, snap()), "");

		outcome o = with({ "-y", "--restore", "--only", "only.txt" });
		EXPECT_EQ(o.status, r.stops ? 1 : 0);
		EXPECT_EQ(o.err, "");
		EXPECT_EQ(o.out, restorebanner() + "y (--yes)\r\n" + unseen() + copyline() + r.lines);
		std::string lst = nowlst, idx = nowidx;
		for (size_t n : r.recs)
			laybytes(lst, recat(n), copyusers[n].name);
		for (size_t k : r.ents)
			laybytes(idx, entat(k), copyentries[k].name);
		EXPECT_TRUE(same(get("DATA/USER.LST"), lst));
		EXPECT_TRUE(same(get("DATA/USER.IDX"), idx));
		EXPECT_EQ(get("only.txt"), r.text);
		EXPECT_TRUE(same(get("DATA/USER.LST.bak"), copylst));
		EXPECT_TRUE(same(get("DATA/USER.IDX.bak"), copyidx));
	}
}

/*
 * Whether after may have come from before by a restore toward want, cut
 * short anywhere: each byte either's, and no record put back while an
 * entry is still as the conversion made it.
 */
::testing::AssertionResult
partway(const std::string &lst, const std::string &idx, const std::string &nowlst, const std::string &nowidx,
    const std::string &backlst, const std::string &backidx)
{
	size_t i;

	if (lst.size() != nowlst.size() || idx.size() != nowidx.size())
		return ::testing::AssertionFailure() << "a user file changed its size";
	for (i = 0; i < lst.size(); i++)
		if (lst[i] != nowlst[i] && lst[i] != backlst[i])
			return ::testing::AssertionFailure() << "USER.LST byte " << i << " is neither the board's nor the copy's";
	for (i = 0; i < idx.size(); i++)
		if (idx[i] != nowidx[i] && idx[i] != backidx[i])
			return ::testing::AssertionFailure() << "USER.IDX byte " << i << " is neither the board's nor the copy's";
	if (lst != nowlst && idx != backidx)
		return ::testing::AssertionFailure() << "a record put back before every entry";
	return ::testing::AssertionSuccess();
}

/*
 * A restore cut short, then run again, finishes the job: from what a run
 * stopped among the entries and among the records leaves, laid out by
 * hand, on every system.  The entries put back hold the copy's handles,
 * and the records still as the conversion made them are put back.
 */
TEST_F(restorebin, restorecutshortgoeson)
{
	const size_t order[] = { 1, 3, 6, 12, 13 };	/* the records put back, in the order a run writes them */
	const std::map<size_t, std::string> lines = {
		{ 1, "User 1: The User Name -> THE USER NAME\r\n" },
		{ 2, "User 2: Ann Smith left as it is: renamed since the copy, which holds ANN LEE\r\n" },
		{ 3, "User 3: John Smith -> JOHN SMITH\r\n" },
		{ 4, "User 4: Old Timer left as it is: no longer an active user\r\n" },
		{ 6, "User 6: G\x9anter -> G\x9aNTER\r\n" },
		{ 7, "User 7: No Entry left as it is: its USER.IDX entry 13 was made since the copy, which has none for it\r\n" },
		{ 8, "User 8: Mixed Case left as it is: its USER.IDX entry 6 was renamed since the copy (it holds Mixed Up; "
		     "the copy holds MIXED CASE)\r\n" },
		{ 12, "User 12: A Handle Of Thirty One Letters! -> A HANDLE OF THIRTY ONE LETTERS!\r\n" },
		{ 13, "User 13: J\xc3\x9crgen -> J\xc3\x9cRGEN\r\n" },
	};

	for (size_t done : { 0, 1, 2 }) {
		SCOPED_TRACE(std::to_string(done) + " records put back");
		laidout();
		std::string lst = nowlst, said;
		for (size_t i = 0; i < done; i++)
			laybytes(lst, recat(order[i]), copyusers[order[i]].name);
		for (const auto &l : lines)
			if (std::find(order, order + done, l.first) == order + done)
				said += l.second;
		put("DATA/USER.LST", lst);
		put("DATA/USER.IDX", backidx);
		outcome o = with({ "-y", "--restore" });
		EXPECT_EQ(o.status, 0);
		const std::string put = std::to_string(5 - done);
		EXPECT_EQ(o.out, restorebanner() + "y (--yes)\r\n" + unseen() + copyline() + said + "Put back the handles of " +
		    put + " users: " + put + " in USER.LST, 0 in USER.IDX.\r\n"
		    "4 users left as they are, for the reasons above.\r\n" + std::to_string(2 + done) +
		    " users hold the copy's handles already.\r\n");
		restored("run again");
	}
}

/*
 * A restore killed (SIGKILL, by the preloaded library) at each of its
 * writes, flushes and closes from its first write to a user file on
 * leaves each byte the board's or the copy's, no record put back before
 * every entry, and a second restore finishes the job; one whose flush
 * of USER.IDX fails says so and how to go on, and a second one finishes
 * it too.
 */
TEST_F(restorebin, restorekilledpartwaygoeson)
{
	if (interposer.empty())
		GTEST_SKIP() << "no preloaded library on this system";
	if (onwine())
		GTEST_SKIP() << "the preloaded library sees Wine's own calls, not the Windows host's";

	/* the events of a whole restore, as the library counts them */
	laidout();
	runopts ro;
	ro.preload = interposer;
	ro.args = { "-y", "--restore" };
	ro.env = { "NAMECASE_TEST_FILELOG=" + at("files.log") };
	ASSERT_EQ(runwith(root, "", ro).status, 0);
	restored("a whole run, preloaded");
	const std::string dir = std::filesystem::canonical(at("DATA")).string();
	std::vector<std::string> ev;
	for (const fileevent &e : fileevents(get("files.log")))
		if (e.what != "open")
			ev.push_back(e.what + " " + e.name);
	std::filesystem::remove(at("files.log"));
	size_t first = 0, writes = 0;
	for (size_t i = 0; i < ev.size(); i++) {
		if (ev[i] == "write " + dir + "/USER.LST" || ev[i] == "write " + dir + "/USER.IDX") {
			writes++;
			if (first == 0)
				first = i + 1;
		}
	}
	ASSERT_GT(first, 0u);
	EXPECT_EQ(writes, 11u) << "a write for each handle put back, record or entry";

	bool recordsleft = false;
	for (size_t p = first; p <= ev.size(); p++) {
		SCOPED_TRACE("killed at event " + std::to_string(p) + " of " + std::to_string(ev.size()) + ": " + ev[p - 1]);
		laidout();
		ro.env = { "NAMECASE_TEST_SIGNALAT=" + std::to_string(SIGKILL) + ":" + std::to_string(p) };
		outcome o = runwith(root, "", ro);
		EXPECT_EQ(o.status, 128 + SIGKILL);
		const std::string lst = get("DATA/USER.LST"), idx = get("DATA/USER.IDX");
		EXPECT_TRUE(partway(lst, idx, nowlst, nowidx, backlst, backidx));
		recordsleft = recordsleft || (lst != nowlst && lst != backlst);

		o = with({ "-y", "--restore" });
		EXPECT_EQ(o.status, 0) << o.out;
		restored("run again");
		if (HasFailure())
			return;
	}
	EXPECT_TRUE(recordsleft) << "no point left some records put back and some not";

	/* the flush of USER.IDX fails: the entries are written, no record */
	laidout();
	ro.env = { "NAMECASE_TEST_FAILSYNC=/DATA/USER.IDX" };
	outcome o = runwith(root, "", ro);
	EXPECT_EQ(o.status, 1);
	EXPECT_EQ(o.out, restorebanner() + "y (--yes)\r\n" + unseen() + copyline() +
	    "Could not flush DATA\\USER.IDX: Input/output error.\r\n"
	    "The restore stopped there, before it wrote to USER.LST; entries in USER.IDX may\r\n"
	    "be put back already.  Running it again once the fault is mended finishes the\r\n"
	    "job.\r\n");
	EXPECT_TRUE(same(get("DATA/USER.LST"), nowlst));
	EXPECT_TRUE(same(get("DATA/USER.IDX"), backidx));
	o = with({ "-y", "--restore" });
	EXPECT_EQ(o.status, 0);
	restored("run again");
}

}  // namespace
