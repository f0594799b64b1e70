/*
 * The run in process on the in-memory host, with one operation on a user
 * file failing at a time: every read, write, flush and close in turn.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "board.h"
#include "expect.h"
#include "fakehost.h"
#include "faultboards.h"
#include "namecase.h"
#include "records.h"

namespace {

const char *const paths[] = { "SETUP.DAT", "DATA\\USER.IDX", "DATA\\USER.LST" };

/* How the run names a failed operation of the host. */
std::string
verb(const std::string &op)
{
	return op == "sync" ? "flush" : op;
}

bool
endswith(const std::string &s, const std::string &tail)
{
	return s.size() >= tail.size() && s.compare(s.size() - tail.size(), std::string::npos, tail) == 0;
}

/* Whether a run that stopped ends with its closing lines, and the files are as they say. */
::testing::AssertionResult
astold(const std::string &out, const std::string &lst, const std::string &idx, const expected &e)
{
	std::string why;

	if (!endswith(out, stoppedbefore) && !endswith(out, stoppedinindex) && !endswith(out, stopped))
		return ::testing::AssertionFailure() << "no closing lines: " << out;
	if (toldtrue(fake.own, lst, idx, fake.files[fakelst].bytes, fake.files[fakeidx].bytes, e, why))
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << why << ": " << out;
}

TEST(faults, everyoperationinturn)
{
	for (const auto &b : boards) {
		fakereset(setup, b.idx, b.lst);
		ASSERT_EQ(namecase(options{}), 0) << b.what;
		const expected e = expectrun(b.lst, b.idx);
		ASSERT_EQ(fake.files[fakelst].bytes, e.lst) << b.what;
		ASSERT_EQ(fake.files[fakeidx].bytes, e.idx) << b.what;
		const long total = fake.ops;

		for (int kind : { faileio, failenospc, failshort }) {
			for (long k = 1; k <= total; k++) {
				std::string why;

				fakereset(setup, b.idx, b.lst);
				fake.failat = k;
				fake.failkind = kind;
				int rc = namecase(options{});
				SCOPED_TRACE(std::string(b.what) + ", kind " + std::to_string(kind) +
				    ", operation " + std::to_string(k) + " " + fake.failed);
				if (fake.failed.empty()) {
					EXPECT_EQ(rc, 0);
					EXPECT_EQ(fake.files[fakelst].bytes, e.lst);
					EXPECT_EQ(fake.files[fakeidx].bytes, e.idx);
					continue;
				}
				EXPECT_EQ(rc, 1);
				std::string msg = "Could not " + verb(fake.failed) + " " + paths[fake.failedfile] + ": " +
				    strerror(kind == faileio ? EIO : ENOSPC) + ".\r\n";
				EXPECT_NE(fake.out.find(msg), std::string::npos) << fake.out;
				EXPECT_TRUE(mayfollow(b.lst, fake.files[fakelst].bytes, userrecsize, 1, why)) << why;
				EXPECT_TRUE(mayfollow(b.idx, fake.files[fakeidx].bytes, smalrecsize, 0, why)) << why;
				EXPECT_EQ(fake.files[fakesetup].bytes, setup);
				EXPECT_TRUE(astold(fake.out, b.lst, b.idx, e));

				/* A second run, with the fault mended, finishes the job. */
				fake.failat = 0;
				fake.out.clear();
				EXPECT_EQ(namecase(options{}), 0);
				EXPECT_EQ(fake.files[fakelst].bytes, e.lst);
				EXPECT_EQ(fake.files[fakeidx].bytes, e.idx);
			}
		}
	}
}

/* The in-memory run prints what a run on the real files prints. */
TEST(faults, cleanrunmatchestheexpectation)
{
	for (const auto &b : boards) {
		fakereset(setup, b.idx, b.lst);
		ASSERT_EQ(namecase(options{}), 0);
		EXPECT_EQ(fake.out, go + expectrun(b.lst, b.idx).out) << b.what;
	}
}

}  // namespace

namespace {

/* A failure on SETUP.DAT, or in closing USER.IDX when USER.LST is missing, is reported and changes nothing. */
TEST(faults, setupandclosefailures)
{
	const struct {
		const char *setupfails;
		bool nolst;
		long failat;
		const char *msg;
	} rows[] = {
		{ "read", false, 0, "Could not read SETUP.DAT: Input/output error.\r\n" },
		{ "close", false, 0, "Could not close SETUP.DAT: Input/output error.\r\n" },
		{ "", true, 1, "DATA\\USER.LST not found.\r\nCould not close DATA\\USER.IDX: Input/output error.\r\n" },
	};

	for (const auto &r : rows) {
		fakereset(setup, smallidx, smalllst);
		fake.setupfails = r.setupfails;
		fake.files[fakelst].present = !r.nolst;
		fake.failat = r.failat;
		EXPECT_EQ(namecase(options{}), 1) << r.msg;
		EXPECT_EQ(fake.out, go + r.msg);
		EXPECT_EQ(fake.files[fakelst].bytes, smalllst);
		EXPECT_EQ(fake.files[fakeidx].bytes, smallidx);
	}
}

/*
 * The board writes while the run is under way: the byte just after a later
 * record's name field changes after the run has read that record for the
 * last time before it writes the names, and two entries trade places
 * after the run has learnt where each user's entry lies.  Only name
 * fields are written, 31 bytes each, so the board's byte survives; an
 * entry that no longer holds its user is left alone, with a warning, when
 * the entries are converted, before any record.
 */
TEST(faults, liveboardwritessurvive)
{
	const std::string lst = userlist({ { "SYSOP", 0 }, { "ANN", 0 }, { "BOB", 0 }, { "CAT", 0 },
	    { "DAN", 0 }, { "EVE", 0 } });
	const std::string idx = nameindex({ { "BOB", 2 }, { "ANN", 1 }, { "CAT", 3 }, { "DAN", 4 }, { "EVE", 5 } });
	const size_t field = 5 * userrecsize + namesize;	/* the first byte after EVE's name */
	int lstreads = 0;	/* reads of USER.LST's first block: the first read, then the one before the writes */
	bool idxdone = false;

	fakereset(setup, idx, lst);
	fake.after = [&](int file, const char *what, long pos, long) {
		std::string &b = fake.files[file].bytes;

		if (strcmp(what, "read") != 0 || pos != 0)
			return;
		if (file == fakelst && ++lstreads == 2) {
			b[field] = (char)~b[field];
		} else if (file == fakeidx && !idxdone) {
			std::string first = b.substr(0, smalrecsize);

			b.replace(0, smalrecsize, b, smalrecsize, smalrecsize);
			b.replace(smalrecsize, smalrecsize, first);
			idxdone = true;
		}
	};
	EXPECT_EQ(namecase(options{}), 0);
	EXPECT_EQ(lstreads, 2);
	EXPECT_EQ(fake.out, go + "USER.IDX entry 0 no longer holds user 2; it was left alone, and so is USER.LST "
	    "record 2.\r\nUSER.IDX entry 1 no longer holds user 1; it was left alone, and so is USER.LST record 1.\r\n"
	    "Processing: CAT\r\nProcessing: DAN\r\nProcessing: EVE\r\n");
	std::string want = userlist({ { "SYSOP", 0 }, { "ANN", 0 }, { "BOB", 0 }, { "Cat", 0 }, { "Dan", 0 },
	    { "Eve", 0 } });
	want[field] = (char)~want[field];
	EXPECT_TRUE(fake.files[fakelst].bytes == want) << "a record was converted beside an entry left alone";
	const std::string moved = nameindex({ { "ANN", 1 }, { "BOB", 2 }, { "Cat", 3 }, { "Dan", 4 }, { "Eve", 5 } })
	    .replace(0, 2 * smalrecsize, idx.substr(smalrecsize, smalrecsize) + idx.substr(0, smalrecsize));
	EXPECT_EQ(fake.files[fakeidx].bytes, moved);

	/* and a second run, with -u, as the board left the files, finishes the job */
	options u = {};
	u.upperonly = true;
	fakereset(setup, moved, want);
	EXPECT_EQ(namecase(u), 0);
	std::string done = userlist({ { "SYSOP", 0 }, { "Ann", 0 }, { "Bob", 0 }, { "Cat", 0 }, { "Dan", 0 },
	    { "Eve", 0 } });
	done[field] = (char)~done[field];
	EXPECT_TRUE(fake.files[fakelst].bytes == done);
	EXPECT_EQ(fake.files[fakeidx].bytes, std::string(moved).replace(0, 3, "Ann").replace(smalrecsize, 3, "Bob"));
}

/*
 * A preview on the same schedule as a run whose entries the board moves
 * during its first read of USER.LST: it says what the run would do,
 * leaving those users' entries and records alone, and counts neither.
 */
TEST(faults, previewofmovedentries)
{
	const std::string lst = userlist({ { "SYSOP", 0 }, { "ANN", 0 }, { "BOB", 0 }, { "CAT", 0 } });
	const std::string idx = nameindex({ { "BOB", 2 }, { "ANN", 1 }, { "CAT", 3 } });
	options o = {};
	bool done = false;

	o.dryrun = true;
	fakereset(setup, idx, lst);
	fake.after = [&](int file, const char *what, long pos, long) {
		if (file != fakelst || strcmp(what, "read") != 0 || pos != 0 || done)
			return;
		std::string &b = fake.files[fakeidx].bytes, first = b.substr(0, smalrecsize);

		b.replace(0, smalrecsize, b, smalrecsize, smalrecsize);
		b.replace(smalrecsize, smalrecsize, first);
		done = true;
	};
	EXPECT_EQ(namecase(o), 0);
	const std::string &out = fake.out;
	EXPECT_NE(out.find("USER.IDX entry 1 no longer holds user 1; it was left alone, and so is USER.LST record 1.\r\n"
	    "USER.IDX entry 0 no longer holds user 2; it was left alone, and so is USER.LST record 2.\r\nUser 3: CAT -> "
	    "Cat\r\n"), std::string::npos) << out;
	EXPECT_NE(out.find("3 active users: 1 handle would change in USER.LST, 1 entry in USER.IDX; 0 users have no "
	    "index entry.\r\n"), std::string::npos) << out;
	EXPECT_TRUE(fake.files[fakelst].bytes == lst);
}

/*
 * What the re-read of a record just before its write must see: a board
 * that deactivates the user, or rewrites only the bytes after the
 * handle's NUL, between the first read of USER.LST and the write, has
 * the record left alone, with every byte it wrote; the user's entry was
 * converted already, and the warning says so.
 */
TEST(faults, recordchangedbeforeitswrite)
{
	const std::string lst = userlist({ { "SYSOP", 0 }, { "ANN", 0 }, { "BOB", 0 }, { "CAT", 0 } });
	const std::string idx = nameindex({ { "ANN", 1 }, { "BOB", 2 }, { "CAT", 3 } });
	const struct {
		const char *what;
		size_t at;	/* the byte of USER.LST the board changes */
		char to;
	} rows[] = {
		{ "deactivated", 2 * userrecsize + userinact, (char)(lst[2 * userrecsize + userinact] | inactive) },
		{ "after the NUL", 2 * userrecsize + namesize - 2, (char)~lst[2 * userrecsize + namesize - 2] },
	};

	for (const auto &r : rows) {
		int reads = 0;

		fakereset(setup, idx, lst);
		fake.after = [&](int file, const char *what, long pos, long) {
			if (file == fakelst && strcmp(what, "read") == 0 && pos == 0 && ++reads == 1)
				fake.files[fakelst].bytes[r.at] = r.to;
		};
		EXPECT_EQ(namecase(options{}), 0) << r.what;
		EXPECT_EQ(fake.out, go + "Processing: ANN\r\nProcessing: BOB\r\nUSER.LST record 2 changed during the "
		    "run; it was left alone, but its USER.IDX entry 1 was converted already.\r\nProcessing: CAT\r\n")
		    << r.what;
		std::string want = userlist({ { "SYSOP", 0 }, { "Ann", 0 }, { "BOB", 0 }, { "Cat", 0 } });
		want[r.at] = r.to;
		EXPECT_TRUE(fake.files[fakelst].bytes == want) << r.what << ": the board's write was undone";
	}
}

/*
 * A user file another program replaced during the run (a copy renamed
 * into place, or the file moved away), whenever that happens: what the
 * run wrote went to a file the board no longer opens, and the run does
 * not say it went through.  Each replaced file is named, and the advice
 * fits what was written: USER.IDX replaced by the time its entries are
 * flushed stops the run before any record is written; replaced after
 * records were, a second run with -u would pass those users over.
 */
TEST(faults, userfilereplacedduringtherun)
{
	const std::string lst = userlist({ { "SYSOP", 0 }, { "ANN", 0 } });
	const std::string idx = nameindex({ { "ANN", 1 } });
	const std::string was = " was replaced or moved during the run (another file has that path now): what the "
	    "run wrote to it went to a file that no longer has that name.\r\n";
	const std::string lstgone = "DATA\\USER.LST" + was, idxgone = "DATA\\USER.IDX" + was;
	const std::string advice = "Take the board down, then run namecase again: it converts the files that have "
	    "the names now";
	const struct {
		int file;		/* the operation on this file after which files are replaced */
		const char *what;
		bool lst, idx;		/* which */
		bool upperonly;
		std::string out;
		bool recordswritten;
	} rows[] = {
		/* in the flush of USER.IDX, before the records */
		{ fakeidx, "sync", true, false, false, go + "Processing: ANN\r\n" + lstgone + advice + ".\r\n", true },
		{ fakeidx, "sync", false, true, false, go + idxgone + advice + ".\r\n", false },
		/* in the last flush */
		{ fakelst, "sync", false, true, false, go + "Processing: ANN\r\n" + idxgone + advice + ".\r\n", true },
		{ fakelst, "sync", true, true, false, go + "Processing: ANN\r\n" + lstgone + idxgone + advice + ".\r\n",
		    true },
		/* as a record is written, with -u */
		{ fakelst, "write", false, true, true, go + "Processing: ANN\r\n" + idxgone + advice + ", but without -u: "
		    "with -u, the users whose records this run converted would be passed over (without it, handles in "
		    "mixed case are converted too).\r\n", true },
	};

	for (const auto &r : rows) {
		options o = {};

		o.upperonly = r.upperonly;
		fakereset(setup, idx, lst);
		fake.after = [&](int file, const char *what, long, long) {
			if (file == r.file && strcmp(what, r.what) == 0) {
				fake.replaced[fakelst] = fake.replaced[fakelst] || r.lst;
				fake.replaced[fakeidx] = fake.replaced[fakeidx] || r.idx;
			}
		};
		EXPECT_EQ(namecase(o), 1) << r.file << r.what;
		EXPECT_EQ(fake.out, r.out) << r.file << r.what;
		EXPECT_EQ(fake.files[fakelst].bytes != lst, r.recordswritten) << r.file << r.what;
	}

	/*
	 * A run that stops at a fault after the index was replaced says so,
	 * not that its entries are converted: here USER.IDX is replaced as
	 * the first record is written, and the second record's write fails.
	 */
	fakereset(setup, nameindex({ { "ANN", 1 }, { "BOB", 2 } }), userlist({ { "SYSOP", 0 }, { "ANN", 0 }, { "BOB", 0 } }));
	fake.after = [&](int file, const char *what, long, long) {
		if (file == fakelst && strcmp(what, "write") == 0 && !fake.replaced[fakeidx]) {
			fake.replaced[fakeidx] = true;
			fake.failat = fake.ops + 1;
		}
	};
	EXPECT_EQ(namecase(options{}), 1);
	EXPECT_EQ(fake.failed, "write") << fake.out;
	EXPECT_NE(fake.out.find(idxgone + advice + ".\r\n"), std::string::npos) << fake.out;
	EXPECT_EQ(fake.out.find("Every USER.IDX entry it takes is converted"), std::string::npos) << fake.out;

	/* with -b, the backups this run made are in the way of the next */
	options b = {};
	b.backup = true;
	fakereset(setup, idx, lst);
	fake.after = [&](int file, const char *what, long, long) {
		if (file == fakeidx && strcmp(what, "sync") == 0)
			fake.replaced[fakelst] = true;
	};
	EXPECT_EQ(namecase(b), 1);
	EXPECT_NE(fake.out.find(lstgone + advice + " (move the .bak files this run made away first: they hold the "
	    "files as they were before it).\r\n"), std::string::npos) << fake.out;

	/* a name that can't be looked at is no replacement: the run stopped there */
	fakereset(setup, idx, lst);
	fake.namedfails = true;
	EXPECT_EQ(namecase(options{}), 1);
	EXPECT_EQ(fake.out, go + "Could not tell whether DATA\\USER.IDX still has its name: Input/output error.\r\n" +
	    stoppedinindex);
	EXPECT_TRUE(fake.files[fakelst].bytes == lst);
}

TEST(faults, onefiletwice)
{
	fakereset(setup, smallidx, smalllst);
	fake.onefile = true;
	EXPECT_EQ(namecase(options{}), 1);
	EXPECT_EQ(fake.out, go + "DATA\\USER.IDX and DATA\\USER.LST are one and the same file; nothing was changed.\r\n");
	EXPECT_EQ(fake.files[fakelst].bytes, smalllst);
	EXPECT_EQ(fake.files[fakeidx].bytes, smallidx);
}

/*
 * SETUP.DAT is never written, so a user file that is SETUP.DAT (an empty
 * data directory and a link) is refused like one file twice, in a run
 * and in the preview, and so is a host that can't tell.
 */
TEST(faults, setupisauserfile)
{
	const struct {
		int setupis;
		bool unsure;
		const char *msg;
	} rows[] = {
		{ fakeidx, false, "SETUP.DAT and DATA\\USER.IDX are one and the same file; nothing was changed.\r\n" },
		{ fakelst, false, "SETUP.DAT and DATA\\USER.LST are one and the same file; nothing was changed.\r\n" },
		{ -1, true, "Could not tell whether SETUP.DAT and DATA\\USER.IDX are one file: "
			    "Input/output error.  Nothing was changed.\r\n" },
	};

	for (const auto &r : rows) {
		for (bool dry : { false, true }) {
			options o = {};

			o.dryrun = dry;
			o.backup = !dry;
			fakereset(setup, smallidx, smalllst);
			fake.setupis = r.setupis;
			fake.unsure = r.unsure;
			EXPECT_EQ(namecase(o), 1) << r.msg;
			EXPECT_EQ(fake.out, (dry ? "Dry run: nothing will be written.\r\n"
						   "SETUP.DAT is /board/SETUP.DAT\r\n" : go) + r.msg);
			EXPECT_EQ(fake.files[fakesetup].bytes, setup);
			EXPECT_EQ(fake.files[fakelst].bytes, smalllst);
			EXPECT_EQ(fake.files[fakeidx].bytes, smallidx);
			EXPECT_FALSE(fake.files[fakelstbak].present);
			EXPECT_FALSE(fake.files[fakeidxbak].present);
		}
	}
}

/*
 * Another program on a user file, as the host tells it: the run stops
 * before it backs up or writes anything, saying who in its own words,
 * and claims USER.LST only once USER.IDX is its own; a preview warns in
 * the same words and goes on, says the warning again after its summary,
 * and ends with status 1, as a run would stop.  A lease another program
 * holds is seen by a preview only (a run's open breaks it).  Processes
 * the host could not look at are told, as a note when nothing was seen.
 */
TEST(faults, heldfiles)
{
	const std::string stopit = "Stop it, then run namecase again.  Nothing was changed.\r\n";
	const struct {
		int file, kind;
		hholder who;
		const char *claimed, *says;
	} rows[] = {
		{ fakelst, hwriter, { 4242, "dosbox", 0, hprocall, false }, "LST",
		    "DATA\\USER.LST is open for writing in another program (dosbox, process 4242); is the board running?\r\n" },
		{ fakelst, hwriter, { 0, "", 3, hprocall, false }, "LST",
		    "DATA\\USER.LST is open for writing in another program (not found which: 3 processes could "
		    "not be looked at); is the board running?\r\n" },
		{ fakeidx, hwriter, { 0, "", 0, hprocall, false }, "IDX",
		    "DATA\\USER.IDX is open for writing in another program; is the board running?\r\n" },
		{ fakelst, hwriter, { 31, "", 0, hprocall, false }, "LST",
		    "DATA\\USER.LST is open for writing in another program (process 31); is the board running?\r\n" },
		{ fakeidx, hlocked, { 17, "emu", 0, hprocall, false }, "IDX",
		    "DATA\\USER.IDX is locked by another program (emu, process 17); is the board running?\r\n" },
		{ fakeidx, hrival, { 99, "namecase", 0, hprocall, false }, "IDX",
		    "DATA\\USER.IDX is in use by another namecase (process 99).\r\n" },
		{ fakelst, hwriter, { 0, "", 0, hprocsome, false }, "LST",
		    "DATA\\USER.LST is open for writing in another program (not found which: the system may show "
		    "namecase only some of its processes); is the board running?\r\n" },
		{ fakeidx, hwriter, { 0, "", 0, hprocnone, false }, "IDX",
		    "DATA\\USER.IDX is open for writing in another program (not found which: there is no list of "
		    "processes at /proc); is the board running?\r\n" },
		{ fakelst, hwriter, { 77, "namecase", 0, hprocall, true }, "LST",
		    "namecase itself was started holding DATA\\USER.LST open for writing; start it without that "
		    "descriptor.\r\n" },
		{ fakeidx, hlocked, { 77, "namecase", 0, hprocall, true }, "IDX",
		    "namecase itself was started holding a lock on DATA\\USER.IDX; start it without that "
		    "descriptor.\r\n" },
		{ fakelst, -1, { 0, "", 0, hprocall, false }, "LST", "Could not lock DATA\\USER.LST: No locks available.\r\n" },
		{ fakelst, hleased, { 4242, "smbd", 0, hprocall, false }, "LST",
		    "another program holds a lease on DATA\\USER.LST, as a file server does (smbd, process 4242): a run "
		    "waits 5 seconds for it to give the lease up, and stops if it does not.\r\n" },
		{ fakesetup, hleased, { 4242, "smbd", 0, hprocall, false }, "LST",
		    "another program holds a lease on SETUP.DAT, as a file server does (smbd, process 4242): a run "
		    "waits 5 seconds for it to give the lease up, and stops if it does not.\r\n" },
		{ fakeidx, hleased, { 77, "namecase", 0, hprocall, true }, "IDX",
		    "namecase itself was started holding a lease on DATA\\USER.IDX; start it without that "
		    "descriptor.\r\n" },
	};

	for (const auto &r : rows) {
		SCOPED_TRACE(r.says);
		const std::string claimed = std::string("/board/DATA/USER.IDX:rw ") +
		    (std::string(r.claimed) == "LST" ? "/board/DATA/USER.LST:rw " : "");
		const std::string after = r.who.self ? "Nothing was changed.\r\n" :
		    r.kind == hrival ? "Let that run finish; this one changed nothing.\r\n" : r.kind < 0 ? "" : stopit;
		options o = {};

		o.backup = true;
		if (r.kind != hleased) {
			fakereset(setup, smallidx, smalllst);
			fake.held[r.file] = r.kind;
			fake.holder = r.who;
			EXPECT_EQ(namecase(o), 1);
			EXPECT_EQ(fake.out, go + r.says + after);
			EXPECT_EQ(fake.claimed, claimed);
			EXPECT_EQ(fake.files[fakelst].bytes, smalllst);
			EXPECT_EQ(fake.files[fakeidx].bytes, smallidx);
			EXPECT_FALSE(fake.files[fakelstbak].present || fake.files[fakeidxbak].present);
		}
		if (r.kind < 0)
			continue;
		o = {};
		o.dryrun = true;
		fakereset(setup, smallidx, smalllst);
		fake.held[r.file] = r.kind;
		fake.holder = r.who;
		/* A lease holder is asked to give it up: a run goes on where it does. */
		EXPECT_EQ(namecase(o), r.kind == hleased && !r.who.self ? 0 : 1);
		const std::string shown = std::string(r.file == fakelst ? "USER.LST is /board/DATA/USER.LST\r\n" :
		    r.file == fakesetup ? "SETUP.DAT is /board/SETUP.DAT\r\n" : "USER.IDX is /board/DATA/USER.IDX\r\n") +
		    "Warning: " + r.says;
		EXPECT_NE(fake.out.find(shown), std::string::npos) << fake.out;
		const std::string again = std::string("no index entry.\r\nWarning: ") + r.says;
		EXPECT_EQ(fake.out.size() - std::min(fake.out.size(), again.size()), fake.out.rfind(again)) << fake.out;
		EXPECT_EQ(fake.out.find("Stop it"), std::string::npos) << fake.out;
		EXPECT_EQ(fake.out.find("Let that run"), std::string::npos) << fake.out;
		EXPECT_EQ(fake.out.find("Nothing was changed"), std::string::npos) << fake.out;
		EXPECT_EQ(fake.claimed, "/board/DATA/USER.IDX:r /board/DATA/USER.LST:r ") << "SETUP.DAT is not claimed";
	}

	fakereset(setup, smallidx, smalllst);
	fake.unseen = 5;
	EXPECT_EQ(namecase(options{}), 0);
	const expected e = expectrun(smalllst, smallidx);
	EXPECT_EQ(fake.out, go +
	    "Note: no other program was seen holding DATA\\USER.IDX open for writing, but 5 processes could not be looked at.\r\n"
	    "Note: no other program was seen holding DATA\\USER.LST open for writing, but 5 processes could not be looked at.\r\n" +
	    e.out);
	EXPECT_EQ(fake.files[fakelst].bytes, e.lst);
	EXPECT_EQ(fake.files[fakeidx].bytes, e.idx);

	/* A system that shows only some processes, or none, is told as such a note, and the run goes on. */
	const struct {
		int procs;
		long unseen;
		const char *but;
	} notes[] = {
		{ hprocsome, 0, "the system may show namecase only some of its processes: a board among the others "
		    "would not be seen.\r\n" },
		{ hprocnone, 0, "there is no list of processes at /proc: a board would not be seen.\r\n" },
		{ hprocsome, 2, "2 processes could not be looked at; and the system may show namecase only some of "
		    "its processes: a board among the others would not be seen.\r\n" },
	};
	for (const auto &n : notes) {
		fakereset(setup, smallidx, smalllst);
		fake.procs = n.procs;
		fake.unseen = n.unseen;
		EXPECT_EQ(namecase(options{}), 0) << n.but;
		EXPECT_EQ(fake.out, go + "Note: no other program was seen holding DATA\\USER.IDX open for writing, but " +
		    n.but + "Note: no other program was seen holding DATA\\USER.LST open for writing, but " + n.but +
		    e.out);
		EXPECT_EQ(fake.files[fakelst].bytes, e.lst) << n.but;
		EXPECT_EQ(fake.files[fakeidx].bytes, e.idx) << n.but;
	}
}

/*
 * The preview opens every file for reading only and says what a run
 * would do; each warning again after its summary, and status 1 where a
 * run would stop at one.
 */
TEST(faults, previewwritesnothing)
{
	options o = {};

	o.dryrun = true;
	o.backup = true;
	fakereset(setup, smallidx, smalllst);
	fake.files[fakelst].readonly = true;
	fake.key = -1;
	EXPECT_EQ(namecase(o), 1);
	EXPECT_EQ(fake.opened, "SETUP.DAT:r DATA\\USER.IDX:r DATA\\USER.LST:r ");
	EXPECT_EQ(fake.out, "Dry run: nothing will be written.\r\n"
			    "SETUP.DAT is /board/SETUP.DAT\r\n"
			    "USER.IDX is /board/DATA/USER.IDX\r\n"
			    "USER.LST is /board/DATA/USER.LST\r\n"
			    "Warning: a run could not open DATA\\USER.LST for writing: Permission denied.\r\n"
			    "With --backup, a run would first copy each user file to a .bak file beside it\r\n"
			    "(a .bak file that exists already stops it).\r\n"
			    "User 1: ANN LEE -> Ann Lee\r\n"
			    "User 4: NO ENTRY -> No Entry\r\n"
			    "No USER.IDX entry for user 4; the index is left alone for that user.\r\n"
			    "User 5: BOB-O -> Bob-o\r\n"
			    "USER.LST ends in a partial record of 99 bytes (record 6); it was left alone.\r\n"
			    "4 active users: 3 handles would change in USER.LST, 2 entries in USER.IDX; "
			    "1 user has no index entry.\r\n"
			    "Warning: a run could not open DATA\\USER.LST for writing: Permission denied.\r\n");
	EXPECT_EQ(fake.files[fakelst].bytes, smalllst);
	EXPECT_EQ(fake.files[fakeidx].bytes, smallidx);
	EXPECT_FALSE(fake.files[fakelstbak].present || fake.files[fakeidxbak].present);

	/*
	 * What a run would stop at, in its own words: a .bak that is there
	 * already, and, where the host can't see every holder without
	 * opening for writing, a note that says so.
	 */
	for (int bak : { fakeidxbak, fakelstbak }) {
		const std::string path = bak == fakeidxbak ? "DATA\\USER.IDX" : "DATA\\USER.LST";
		const std::string bakname = bak == fakeidxbak ? "DATA/USER.IDX.bak" : "DATA/USER.LST.bak";

		fakereset(setup, smallidx, smalllst);
		fake.files[bak].present = true;
		fake.previewblind = hblindholder;
		EXPECT_EQ(namecase(o), 1);
		EXPECT_NE(fake.out.find("USER.LST is /board/DATA/USER.LST\r\n"
			  "Note: the one thing a preview can't tell here: a program that holds a user\r\n"
			  "file open and lets no other program write it; a run would find it and stop.\r\n"
			  "With --backup, a run would first copy each user file to a .bak file beside it\r\n"
			  "(a .bak file that exists already stops it).\r\n"
			  "Warning: a run with --backup would not back up " + path + ": /board/" + bakname +
			  " is there already, and is not a copy of " + path + " from before a conversion: it holds "
			  "no " + std::string(bak == fakeidxbak ? "whole entry" : "user's record") + ".\r\n"
			  "To make a new backup, move it away first.\r\n"
			  "User 1: ANN LEE"), std::string::npos) << fake.out;
		const size_t first = fake.out.find("Warning: a run"), again = fake.out.find("Warning: a run", first + 1);
		EXPECT_EQ(fake.out.find("Warning: a run", again + 1), std::string::npos) << fake.out;
		const std::string end = "no index entry.\r\n";
		EXPECT_EQ(fake.out.compare(again - end.size(), end.size(), end), 0) << "not said again after the summary";
		EXPECT_EQ(fake.out.compare(again, std::string::npos, fake.out, first, fake.out.find("\r\n", first) + 2 - first), 0)
		    << fake.out;
		EXPECT_EQ(fake.files[fakelst].bytes, smalllst);
		EXPECT_EQ(fake.files[fakeidx].bytes, smallidx);
	}

	/* An entry whose own text differs from the handle gets a line of its own. */
	o.backup = false;
	fakereset(setup, nameindex({ { "JOHN S", 1 } }), userlist({ { "SYSOP", 0 }, { "JOHN SMITH", 0 } }));
	EXPECT_EQ(namecase(o), 0);
	EXPECT_NE(fake.out.find("User 1: JOHN SMITH -> John Smith\r\nEntry 0 for user 1: JOHN S -> John S\r\n"),
	    std::string::npos)
	    << fake.out;

	fakereset(setup, smallidx, smalllst);
	fake.consolefull = true;
	EXPECT_EQ(namecase(o), 1);
}

}  // namespace

namespace {

/*
 * The board renames a later user, record and entry, after the run's first
 * read of USER.LST: before the run converts the entries, or after it has
 * converted and flushed them.  The run must not write the name it read
 * first over the board's new one: the record would lose the rename and
 * disagree with its own index entry.  The record is left alone, and the
 * warning says whether its entry was converted (from the board's new
 * text, the entry's own) before the record was found changed.
 */
TEST(faults, liveboardrenamesalateruser)
{
	const std::string lst = userlist({ { "SYSOP", 0 }, { "ANN", 0 }, { "BOB", 0 }, { "CAT", 0 } });
	const std::string idx = nameindex({ { "ANN", 1 }, { "BOB", 2 }, { "CAT", 3 } });
	const std::string renamed = "CATHERINE NEW";
	const struct {
		const char *when;	/* "read" of USER.LST, or "sync" of USER.IDX */
		int file;
		const char *entry;	/* what entry 2 ends with */
	} rows[] = {
		{ "read", fakelst, "Catherine New" },
		{ "sync", fakeidx, "CATHERINE NEW" },
	};

	for (const auto &r : rows) {
		bool done = false;

		fakereset(setup, idx, lst);
		fake.after = [&](int file, const char *what, long, long) {
			if (done || file != r.file || strcmp(what, r.when) != 0)
				return;
			std::string &l = fake.files[fakelst].bytes, &x = fake.files[fakeidx].bytes;
			l.replace(3 * userrecsize, namesize, renamed + std::string(namesize - renamed.size(), '\0'));
			x.replace(2 * smalrecsize, namesize, renamed + std::string(namesize - renamed.size(), '\0'));
			done = true;
		};
		EXPECT_EQ(namecase(options{}), 0) << r.when;
		EXPECT_EQ(fake.out, go + "Processing: ANN\r\nProcessing: BOB\r\nProcessing: CAT\r\n"
		    "USER.LST record 3 changed during the run; it was left alone, but its USER.IDX entry 2 "
		    "was converted already.\r\n") << r.when;
		const std::string rec = fake.files[fakelst].bytes.substr(3 * userrecsize, namesize);
		const std::string ent = fake.files[fakeidx].bytes.substr(2 * smalrecsize, namesize);
		EXPECT_EQ(std::string(rec.c_str()), renamed) << r.when << ": the board's rename was written over";
		EXPECT_EQ(std::string(ent.c_str()), r.entry) << r.when;
		EXPECT_EQ(fake.files[fakelst].bytes.substr(0, 3 * userrecsize),
		    userlist({ { "SYSOP", 0 }, { "Ann", 0 }, { "Bob", 0 } })) << r.when;
	}
}

/*
 * The board shortens USER.LST (a pack of deleted users) after the run's
 * first read, at a record's end or inside a record past its name.  The
 * files keep the board's sizes: a name field must never be written past
 * the end of the file as it now is, which would leave a cut record of
 * zeros and one name at its end, nor into a record that is no longer
 * whole.  Each user cut off is told, with the entry already converted.
 */
TEST(faults, liveboardshortensthelist)
{
	const std::string lst = userlist({ { "SYSOP", 0 }, { "ANN", 0 }, { "BOB", 0 }, { "CAT", 0 }, { "DAN", 0 } });
	const std::string idx = nameindex({ { "ANN", 1 }, { "BOB", 2 }, { "CAT", 3 }, { "DAN", 4 } });
	const size_t cuts[] = { 2 * userrecsize, 2 * userrecsize + 100 };

	for (size_t kept : cuts) {
		bool done = false;

		fakereset(setup, idx, lst);
		fake.after = [&](int file, const char *what, long pos, long) {
			if (done || file != fakelst || strcmp(what, "read") != 0 || pos != 0)
				return;
			fake.files[fakelst].bytes.resize(kept);
			done = true;
		};
		EXPECT_EQ(namecase(options{}), 0) << kept;
		std::string want = lst.substr(0, kept);
		want.replace(userrecsize, 3, "Ann");
		EXPECT_TRUE(fake.files[fakelst].bytes == want) << kept << ": size " << fake.files[fakelst].bytes.size();
		EXPECT_EQ(fake.files[fakeidx].bytes, expectrun(lst, idx).idx) << kept;
		EXPECT_EQ(fake.out, go + "Processing: ANN\r\n"
		    "Processing: BOB\r\nUSER.LST record 2 changed during the run; it was left alone, "
		    "but its USER.IDX entry 1 was converted already.\r\n"
		    "Processing: CAT\r\nUSER.LST record 3 changed during the run; it was left alone, "
		    "but its USER.IDX entry 2 was converted already.\r\n"
		    "Processing: DAN\r\nUSER.LST record 4 changed during the run; it was left alone, "
		    "but its USER.IDX entry 3 was converted already.\r\n") << kept;
	}
}

/*
 * With --upper-only, a run that stopped at a fault is run again, as the
 * message says, once the fault is mended: the two runs must end as one
 * clean --upper-only run does.
 */
TEST(faults, upperonlyrunagainfinishesthejob)
{
	options o = {};
	long k, total;

	o.upperonly = true;
	fakereset(setup, smallidx, smalllst);
	ASSERT_EQ(namecase(o), 0);
	const std::string wantlst = fake.files[fakelst].bytes, wantidx = fake.files[fakeidx].bytes;
	total = fake.ops;
	for (k = 1; k <= total; k++) {
		fakereset(setup, smallidx, smalllst);
		fake.failat = k;
		namecase(o);
		if (fake.failed.empty())
			continue;
		SCOPED_TRACE("operation " + std::to_string(k) + " " + fake.failed);
		fake.failat = 0;
		fake.out.clear();
		EXPECT_EQ(namecase(o), 0);
		EXPECT_TRUE(fake.files[fakelst].bytes == wantlst);
		EXPECT_TRUE(fake.files[fakeidx].bytes == wantidx) << "an index entry was left as it was";
	}
}

}  // namespace

namespace {

/*
 * The console is let out (hconsoleok) once SETUP.DAT and both user files
 * are open and known to be three files, before any word about them, and
 * never in a run that stops before that or is declined.  A run that a
 * board's hold on a file stops after that has its words let out.
 */
TEST(faults, consoleletoutoncethefilesareopen)
{
	const struct {
		const char *what;
		bool dryrun;
		int key;
		int absent;		/* the file hopen does not find, or -1 */
		bool onefile;
		int held;		/* what hclaim tells of USER.LST */
		std::string before;	/* all the console held when it was let out; "-": never */
	} rows[] = {
		{ "a run", false, 'y', -1, false, hunheld, go },
		{ "a preview", true, 'y', -1, false, hunheld,
		    "Dry run: nothing will be written.\r\nSETUP.DAT is /board/SETUP.DAT\r\n" },
		{ "declined", false, 'n', -1, false, hunheld, "-" },
		{ "no key", false, -1, -1, false, hunheld, "-" },
		{ "no SETUP.DAT", false, 'y', fakesetup, false, hunheld, "-" },
		{ "no USER.IDX", false, 'y', fakeidx, false, hunheld, "-" },
		{ "no USER.LST", true, 'y', fakelst, false, hunheld, "-" },
		{ "one file twice", false, 'y', -1, true, hunheld, "-" },
		{ "a board holds USER.LST", false, 'y', -1, false, hwriter, go },
		{ "USER.LST can't be locked", false, 'y', -1, false, -1, go },
	};

	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		options o = {};

		o.dryrun = r.dryrun;
		fakereset(setup, boards[0].idx, boards[0].lst);
		fake.key = r.key;
		fake.onefile = r.onefile;
		fake.held[fakelst] = r.held;
		if (r.absent >= 0)
			fake.files[r.absent].present = false;
		namecase(o);
		if (r.before == "-")
			EXPECT_EQ(fake.consoleok, -1);
		else
			EXPECT_EQ(fake.out.substr(0, (size_t)fake.consoleok), r.before);
	}
}

/*
 * The power fails before each operation in turn, and after the last: the
 * disk keeps each file as of its last flush, with any choice of the
 * writes made since.  A second run, with the same options, then leaves
 * both files as one whole run would have, with and without --upper-only.
 */
TEST(faults, powerlossatanypoint)
{
	for (const auto &b : boards) {
		for (bool upper : { false, true }) {
			options o = {};

			o.upperonly = upper;
			const expected e = expectrun(b.lst, b.idx, upper);
			const std::string &wantlst = e.lst, &wantidx = e.idx;

			fakereset(setup, b.idx, b.lst);
			ASSERT_EQ(namecase(o), 0) << b.what;
			ASSERT_TRUE(fake.files[fakelst].bytes == wantlst) << b.what;
			ASSERT_TRUE(fake.files[fakeidx].bytes == wantidx) << b.what;
			ASSERT_EQ(fake.out, go + e.out) << b.what;
			const long total = fake.ops;

			eachpowerloss(o, b.lst, b.idx, total, [&](long k, int p, const std::function<std::string(int)> &ondisk) {
				const std::string lst = ondisk(fakelst), idx = ondisk(fakeidx);

				SCOPED_TRACE(std::string(b.what) + (upper ? ", -u" : "") + ", power lost before operation " +
				    std::to_string(k) + ", kept writes pattern " + std::to_string(p));
				fakereset(setup, idx, lst);
				EXPECT_EQ(namecase(o), 0);
				EXPECT_TRUE(fake.files[fakelst].bytes == wantlst) << "USER.LST";
				EXPECT_TRUE(fake.files[fakeidx].bytes == wantidx) << "USER.IDX";
			});
		}
	}
}

}  // namespace
