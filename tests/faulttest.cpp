/*
 * The run in process on the in-memory host, with one operation on a user
 * file failing at a time: every read, write, flush and close in turn.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "board.h"
#include "copyof.h"
#include "expect.h"
#include "fakehost.h"
#include "namecase.h"
#include "records.h"

namespace {

const std::string setup = setupbytes("DATA\\", 1);
const char *const paths[] = { "SETUP.DAT", "DATA\\USER.IDX", "DATA\\USER.LST" };

/* How the run names a failed operation of the host. */
std::string
verb(const std::string &op)
{
	return op == "sync" ? "flush" : op;
}

/* Enough users for several blocks of USER.LST, each with its entry. */
std::string
biglist(void)
{
	std::string b = userbytes("SYSOP", 0, 0);
	unsigned n;

	for (n = 1; n <= 150; n++)
		b += userbytes(n % 7 == 0 ? "GONE AWAY" : "USER " + std::to_string(n) + " OF MANY",
		    n % 7 == 0 ? 1 : 0, n);
	return b;
}

std::string
bigindex(void)
{
	std::string b;
	unsigned n;

	for (n = 150; n >= 1; n--)
		b += entrybytes("USER " + std::to_string(n) + " OF MANY", n, n);
	return b;
}

const struct {
	const char *what;
	std::string lst, idx;
} boards[] = {
	{ "small", userlist({ { "SYSOP", 0 }, { "ANN LEE", 0 }, { "OLD ONE", 1 }, { "Done Already", 0 },
		       { "NO ENTRY", 0 }, { "BOB-O", 0 } }) + userbytes("CUT", 0, 9).substr(0, 99),
	    nameindex({ { "BOB-O", 5 }, { "OLD ONE", 2 }, { "ANN LEE", 1 }, { "Done Already", 3 },
		{ "ANN LEE AGAIN", 1 } }) },
	{ "several blocks", biglist(), bigindex() },
};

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

	if (!endswith(fake.own, stoppedbefore) && !endswith(fake.own, stoppedinindex) && !endswith(fake.own, stopped))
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

const std::string smalllst = boards[0].lst, smallidx = boards[0].idx;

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

/* What the file system has for a backup: unnamed files, links, a rename that refuses to replace. */
struct filesystem {
	const char *what;
	bool nounnamed, nolink, norename;
};

const filesystem filesystems[] = {
	{ "every way", false, false, false },
	{ "no unnamed file", true, false, false },
	{ "no link", false, true, false },
	{ "neither unnamed files nor links (FAT)", true, true, false },
};

void
setfs(const filesystem &f)
{
	fake.nounnamed = f.nounnamed;
	fake.nolink = f.nolink;
	fake.norename = f.norename;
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
 * A backup run with each operation failing in turn, on each kind of file
 * system: either both backups are there and hold the files as they were,
 * or neither is and the user files are untouched; no copy is ever left
 * under a name of its own.
 */
TEST(faults, backupallornothing)
{
	options o = {};

	o.backup = true;
	for (const auto &f : filesystems) {
		for (const auto &b : boards) {
			fakereset(setup, b.idx, b.lst);
			setfs(f);
			ASSERT_EQ(namecase(o), 0) << b.what << ", " << f.what;
			const expected e = expectrun(b.lst, b.idx);
			ASSERT_EQ(fake.files[fakelst].bytes, e.lst);
			ASSERT_EQ(fake.files[fakeidx].bytes, e.idx);
			ASSERT_EQ(fake.files[fakelstbak].bytes, b.lst);
			ASSERT_EQ(fake.files[fakeidxbak].bytes, b.idx);
			const long total = fake.ops;

			for (int kind : { faileio, failenospc, failshort }) {
				for (long k = 1; k <= total; k++) {
					fakereset(setup, b.idx, b.lst);
					setfs(f);
					fake.failat = k;
					fake.failkind = kind;
					int rc = namecase(o);
					SCOPED_TRACE(std::string(b.what) + ", " + f.what + ", kind " + std::to_string(kind) +
					    ", operation " + std::to_string(k) + " " + fake.failed);
					if (fake.failed.empty())
						continue;
					EXPECT_EQ(rc, 1);
					EXPECT_FALSE(fake.files[fakelsttmp].present || fake.files[fakeidxtmp].present);
					bool lb = fake.files[fakelstbak].present, ib = fake.files[fakeidxbak].present;
					EXPECT_EQ(lb, ib);
					if (lb) {
						EXPECT_EQ(fake.files[fakelstbak].bytes, b.lst);
						EXPECT_EQ(fake.files[fakeidxbak].bytes, b.idx);
					} else {
						EXPECT_EQ(fake.files[fakelst].bytes, b.lst);
						EXPECT_EQ(fake.files[fakeidx].bytes, b.idx);
						EXPECT_NE(fake.out.find("Nothing was changed.\r\n"), std::string::npos) << fake.out;
					}
				}
			}
		}
	}
}

/*
 * Each way to a backup, in its order: an unnamed copy linked; where the
 * file system has no unnamed files, a named copy linked; where it has no
 * links, the copy made again under a name and renamed so that it never
 * replaces a file.  Each leaves both backups whole and the run goes on.
 * With neither links nor such a rename there is no safe way: no backup,
 * no copy left, nothing written.
 */
TEST(faults, backupfallbacks)
{
	const struct {
		filesystem fs;
		const char *ways;	/* what the run asks of the host, in order */
		bool made;
	} rows[] = {
		{ filesystems[0], "unnamed unnamed link link ", true },
		{ filesystems[1], "unnamed named unnamed named link link ", true },
		{ filesystems[2], "unnamed unnamed link named link rename link named link rename ", true },
		{ filesystems[3], "unnamed named unnamed named link rename link rename ", true },
		{ { "no such rename", false, false, true }, "unnamed unnamed link link ", true },
		{ { "neither links nor such a rename", false, true, true },
		    "unnamed unnamed link named link rename ", false },
		{ { "none of the three", true, true, true }, "unnamed named unnamed named link rename ", false },
	};
	options o = {};

	o.backup = true;
	for (const auto &r : rows) {
		SCOPED_TRACE(r.fs.what);
		fakereset(setup, boards[1].idx, boards[1].lst);
		setfs(r.fs);
		const int rc = namecase(o);
		EXPECT_EQ(fake.ways, r.ways);
		EXPECT_FALSE(fake.files[fakelsttmp].present || fake.files[fakeidxtmp].present);
		if (!r.made) {
			EXPECT_EQ(rc, 1);
			EXPECT_EQ(fake.out, go + "Could not back up DATA\\USER.LST to /board/DATA/USER.LST.bak: " +
			    "Invalid argument.\r\nNothing was changed.\r\n");
			EXPECT_FALSE(fake.files[fakelstbak].present || fake.files[fakeidxbak].present);
			EXPECT_EQ(fake.files[fakelst].bytes, boards[1].lst);
			EXPECT_EQ(fake.files[fakeidx].bytes, boards[1].idx);
			continue;
		}
		const expected e = expectrun(boards[1].lst, boards[1].idx);
		EXPECT_EQ(rc, 0);
		EXPECT_EQ(fake.out, go + "Backed up DATA\\USER.LST to /board/DATA/USER.LST.bak.\r\n"
					 "Backed up DATA\\USER.IDX to /board/DATA/USER.IDX.bak.\r\n" + e.out);
		EXPECT_EQ(fake.files[fakelstbak].bytes, boards[1].lst);
		EXPECT_EQ(fake.files[fakeidxbak].bytes, boards[1].idx);
		EXPECT_EQ(fake.files[fakelst].bytes, e.lst);
		EXPECT_EQ(fake.files[fakeidx].bytes, e.idx);
	}
}

/*
 * The name given fails (a disk error, a .bak made meanwhile by another
 * program), for either backup and on each kind of file system: no .bak
 * is left, not even the one named first, no copy, and nothing written.
 */
TEST(faults, failednamechangesnothing)
{
	options o = {};

	o.backup = true;
	for (const auto &f : filesystems) {
		for (int which : { fakelstbak, fakeidxbak }) {
			for (bool taken : { false, true }) {
				SCOPED_TRACE(std::string(f.what) + (which == fakelstbak ? ", USER.LST" : ", USER.IDX") +
				    (taken ? ", its name taken meanwhile" : ", a disk error"));
				long k;

				for (k = 1; k < 1000; k++) {
					fakereset(setup, boards[1].idx, boards[1].lst);
					setfs(f);
					fake.failat = k;
					namecase(o);
					if (fake.failed == "name" && fake.failedfile == which - fakebak + faketmp)
						break;
				}
				ASSERT_LT(k, 1000) << "the name was never given";
				fakereset(setup, boards[1].idx, boards[1].lst);
				setfs(f);
				if (taken) {
					fake.after = [&](int file, const char *what, long, long) {
						if (file == which - fakebak + faketmp && strcmp(what, "read") == 0)
							fake.files[which] = { true, "made meanwhile", false };
					};
				} else {
					fake.failat = k;
				}
				EXPECT_EQ(namecase(o), 1);
				const std::string file = which == fakelstbak ? "LST" : "IDX";
				EXPECT_EQ(fake.out, go + "Could not back up DATA\\USER." + file + " to /board/DATA/USER." +
				    file + ".bak: " + (taken ? "File exists" : "Input/output error") +
				    ".\r\nNothing was changed.\r\n");
				EXPECT_EQ(fake.files[fakelstbak].present, taken && which == fakelstbak);
				EXPECT_EQ(fake.files[fakeidxbak].present, taken && which == fakeidxbak);
				EXPECT_FALSE(fake.files[fakelsttmp].present || fake.files[fakeidxtmp].present);
				EXPECT_EQ(fake.files[fakelst].bytes, boards[1].lst);
				EXPECT_EQ(fake.files[fakeidx].bytes, boards[1].idx);
			}
		}
	}
}

/*
 * A backup is never overwritten: both names are looked up before either
 * copy starts.  One that does not read back the same is not kept.
 */
TEST(faults, backupthatcannotbetrusted)
{
	options o = {};

	o.backup = true;
	fakereset(setup, smallidx, smalllst);
	fake.files[fakeidxbak] = { true, "an older backup", false };
	EXPECT_EQ(namecase(o), 1);
	EXPECT_NE(fake.out.find("Could not back up DATA\\USER.IDX: /board/DATA/USER.IDX.bak is there already, and is not "
				"a copy of DATA\\USER.IDX from before a conversion: it holds no whole entry.\r\n"
				"To make a new backup, move it away first.\r\n"
				"Nothing was changed.\r\n"),
	    std::string::npos)
	    << fake.out;
	EXPECT_EQ(fake.ways, "") << "a copy was started before both .bak names were looked up";
	EXPECT_EQ(fake.files[fakeidxbak].bytes, "an older backup");
	EXPECT_FALSE(fake.files[fakelstbak].present);
	EXPECT_EQ(fake.files[fakelst].bytes, smalllst);
	EXPECT_EQ(fake.files[fakeidx].bytes, smallidx);

	/*
	 * One byte of a copy changes on its way to the disk: the copy is read
	 * back whole, every block of it, so the run refuses, leaves no copy
	 * and writes nothing.
	 */
	const long block = 64 * userrecsize;	/* USER.LST is copied and compared a block at a time */
	const struct {
		int file;
		long at;
	} rows[] = {
		{ fakelsttmp, 3 },
		{ fakelsttmp, block },
		{ fakelsttmp, 2 * block + 1 },
		{ fakelsttmp, (long)boards[1].lst.size() - 1 },
		{ fakeidxtmp, 0 },
		{ fakeidxtmp, (long)boards[1].idx.size() - 1 },
	};
	ASSERT_GT((long)boards[1].lst.size(), 2 * block + 1);
	for (const auto &r : rows) {
		const std::string name = r.file == fakelsttmp ? "LST" : "IDX";

		SCOPED_TRACE("USER." + name + " byte " + std::to_string(r.at));
		fakereset(setup, boards[1].idx, boards[1].lst);
		fake.after = [&](int file, const char *what, long pos, long n) {
			if (file == r.file && strcmp(what, "write") == 0 && pos <= r.at && r.at < pos + n)
				fake.files[file].bytes[(size_t)r.at] ^= 1;
		};
		EXPECT_EQ(namecase(o), 1);
		EXPECT_EQ(fake.out, go + "Could not back up DATA\\USER." + name + " to /board/DATA/USER." + name +
		    ".bak: the copy does not read back the same.\r\nNothing was changed.\r\n");
		EXPECT_FALSE(fake.files[fakelstbak].present || fake.files[fakeidxbak].present);
		EXPECT_FALSE(fake.files[fakelsttmp].present || fake.files[fakeidxtmp].present);
		EXPECT_EQ(fake.files[fakelst].bytes, boards[1].lst);
		EXPECT_EQ(fake.files[fakeidx].bytes, boards[1].idx);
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
 * A backup that can't be closed is a backup that failed: the run says
 * "Nothing was changed." and, as for every other failed copy, removes
 * the copies it made.
 */
TEST(faults, backupclosefailureistold)
{
	options o = {};
	long k;

	o.backup = true;
	for (k = 1; k < 100; k++) {
		fakereset(setup, smallidx, smalllst);
		fake.failat = k;
		namecase(o);
		if (fake.failed == "close" && (fake.failedfile == fakelstbak || fake.failedfile == fakeidxbak))
			break;
	}
	ASSERT_LT(k, 100) << "no close of a backup was found";
	SCOPED_TRACE("operation " + std::to_string(k) + ", close of file " + std::to_string(fake.failedfile));

	/*
	 * The backups are closed last, after the user files: both were
	 * flushed and read back whole before the first write, so the run's
	 * work and both backups stand, and the status tells of the close.
	 */
	fakereset(setup, smallidx, smalllst);
	fake.failat = k;
	EXPECT_EQ(namecase(o), 1);
	EXPECT_NE(fake.out.find("Could not close " + std::string(fake.failedfile == fakelstbak ?
		"/board/DATA/USER.LST.bak" : "/board/DATA/USER.IDX.bak") + ": Input/output error.\r\n"),
	    std::string::npos)
	    << fake.out;
	const expected e = expectrun(smalllst, smallidx);
	EXPECT_EQ(fake.files[fakelst].bytes, e.lst);
	EXPECT_EQ(fake.files[fakeidx].bytes, e.idx);
	EXPECT_EQ(fake.files[fakelstbak].bytes, smalllst);
	EXPECT_EQ(fake.files[fakeidxbak].bytes, smallidx);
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

enum { keptpatterns = 9 };

/*
 * The power lost before each operation k of a run with o on a board of
 * lst and idx in turn, from the first to total + 1 (after the last),
 * and for each choice of the writes kept (fakekept): f gets k, the
 * choice, and what the disk holds of a file then; fake.crashpresent
 * tells which files had their names on it.
 */
void
eachpowerloss(const options &o, const std::string &lst, const std::string &idx, long total,
    const std::function<void(long, int, const std::function<std::string(int)> &)> &f)
{
	for (long k = 1; k <= total + 1; k++) {
		fakereset(setup, idx, lst);
		fake.crashat = k;
		namecase(o);
		fakecrash();
		const std::vector<fakewrite> lost = fake.crashunflushed;
		std::string durable[fakenfiles];
		bool present[fakenfiles];

		for (int i = 0; i < fakenfiles; i++) {
			durable[i] = fake.crashdurable[i];
			present[i] = fake.crashpresent[i];
		}
		for (int p = 0; p < keptpatterns; p++) {
			fake.crashunflushed = lost;
			for (int i = 0; i < fakenfiles; i++) {
				fake.crashdurable[i] = durable[i];
				fake.crashpresent[i] = present[i];
			}
			const std::vector<bool> keep = fakekept((unsigned)p);
			const auto ondisk = [&](int file) { return fakeafterloss(file, [&](size_t i) { return (bool)keep[i]; }); };
			f(k, p, ondisk);
		}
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

namespace {

const std::string twolst = userlist({ { "SYSOP", 0 }, { "ANN LEE", 0 }, { "BOB-O", 0 } });
const std::string twoidx = nameindex({ { "BOB-O", 2 }, { "ANN LEE", 1 } });

/* What a .bak that is there gets, after its name: "" when it may be the copy. */
std::string
notcopy(const std::string &file, const std::string &why)
{
	return ", and is not a copy of DATA\\USER." + file + " from before a conversion: " + why;
}

/*
 * A .bak that is there stops a backup run before anything is made, and
 * every one is named, with whether it can be a copy of its file from
 * before a conversion and what to do: in the run's words and, in a
 * preview, in the future tense.  Going on without -b is said only where
 * both are there and may be copies: as a run that did not finish where
 * the user list still holds a handle the run would change as the copy
 * holds it, else as an earlier run's that finished.  A handle renamed
 * since does not tell against a copy, unless most are; one recased in a
 * way the case rule can't make does; so does a copy of record 0 alone.
 */
TEST(faults, backupthatisthere)
{
	const expected conv = expectrun(twolst, twoidx);
	const std::string halflst = userlist({ { "SYSOP", 0 }, { "Ann Lee", 0 }, { "BOB-O", 0 } });
	const std::string halfidx = nameindex({ { "BOB-O", 2 }, { "Ann Lee", 1 } });
	const std::string recasedlst = userlist({ { "SYSOP", 0 }, { "AnN LeE", 0 }, { "BOB-O", 0 } });
	const std::string recasedidx = nameindex({ { "BOB-O", 2 }, { "AnN LeE", 1 } });
	const std::string renamedlst = userlist({ { "SYSOP", 0 }, { "ANNE LEIGH", 0 }, { "BOB-O", 0 } });
	const std::string prefixlst = userlist({ { "SYSOP", 0 }, { "ANN LEEWAY", 0 }, { "BOB-O THE SECOND", 0 } });
	const std::string onlyzero = userlist({ { "SYSOP", 0 } });
	const std::string mixlst = userlist({ { "SYSOP", 0 }, { "ANN LEE", 0 }, { "mcDONALD", 0 } });
	const std::string mixidx = nameindex({ { "mcDONALD", 2 }, { "ANN LEE", 1 } });
	const std::string mixhalflst = userlist({ { "SYSOP", 0 }, { "Ann Lee", 0 }, { "mcDONALD", 0 } });
	const std::string mixhalfidx = nameindex({ { "Mcdonald", 2 }, { "Ann Lee", 1 } });
	enum { nowayon, notfinished, finished };
	const struct {
		const char *what;
		std::string lst, idx;		/* the user files now */
		bool haslstbak, hasidxbak;
		std::string lstbak, idxbak;	/* and the .bak files there */
		int lstisuser;			/* USER.LST.bak is this user file under another name */
		std::string lstwhy, idxwhy;	/* what is said of each after "is there already" */
		int wayon;
	} rows[] = {
		{ "both, from a run cut short before any write", twolst, twoidx, true, true, twolst, twoidx, 0,
		    "", "", notfinished },
		{ "both, from a run cut short half way", halflst, halfidx, true, true, twolst, twoidx, false, "", "",
		    notfinished },
		{ "both, from a run that finished", conv.lst, conv.idx, true, true, twolst, twoidx, false, "", "",
		    finished },
		{ "both, from a run cut short before a handle in mixed case", mixhalflst, mixhalfidx, true, true, mixlst,
		    mixidx, false, "", "", notfinished },
		{ "USER.LST.bak only, a user renamed since", renamedlst, twoidx, true, false, twolst, "", false, "",
		    "", nowayon },
		{ "USER.IDX.bak only", conv.lst, conv.idx, false, true, "", twoidx, false, "", "", nowayon },
		{ "longer than its file", twolst, twoidx, true, false, twolst + userbytes("NEW ONE", 0, 3), "",
		    false, notcopy("LST", "it is longer than DATA\\USER.LST"), "", nowayon },
		{ "recased both", recasedlst, recasedidx, true, true, twolst, twoidx, false,
		    notcopy("LST", "DATA\\USER.LST holds a handle that differs from its own in case only, but that "
				   "a conversion can't have made of it (record 1)"),
		    notcopy("IDX", "DATA\\USER.IDX holds a handle that differs from its own in case only, but that "
				   "a conversion can't have made of it (the entry of user 1)"),
		    nowayon },
		{ "another board's", twolst, twoidx, true, true,
		    userlist({ { "OPERATOR", 0 }, { "CAROL", 0 }, { "DAVE", 0 } }),
		    nameindex({ { "CAROL", 1 }, { "DAVE", 2 } }), false,
		    notcopy("LST", "fewer than half of its handles are those of DATA\\USER.LST"),
		    notcopy("IDX", "fewer than half of its handles are those of DATA\\USER.IDX"), nowayon },
		{ "every handle renamed to a longer one that begins with it", prefixlst, twoidx, true, false, twolst, "",
		    false, notcopy("LST", "fewer than half of its handles are those of DATA\\USER.LST"), "", nowayon },
		{ "record 0 alone, the index as it was", twolst, twoidx, true, true, onlyzero, twoidx, false,
		    notcopy("LST", "it holds no user's record"), "", nowayon },
		{ "no whole record", twolst, twoidx, true, false, "an older backup", "", false,
		    notcopy("LST", "it holds no user's record"), "", nowayon },
		{ "USER.LST itself", twolst, twoidx, true, false, twolst, "", fakelst,
		    notcopy("LST", "it is DATA\\USER.LST itself, under another name"), "", nowayon },
		{ "USER.IDX itself", twolst, twoidx, true, false, twolst, "", fakeidx,
		    notcopy("LST", "it is DATA\\USER.IDX itself, under another name"), "", nowayon },
	};

	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		const int baks = r.haslstbak + r.hasidxbak;
		const auto lines = [&](const std::string &head) {
			std::string s;
			if (r.haslstbak)
				s += head + "DATA\\USER.LST: /board/DATA/USER.LST.bak is there already" + r.lstwhy + ".\r\n";
			if (r.hasidxbak)
				s += head + "DATA\\USER.IDX: /board/DATA/USER.IDX.bak is there already" + r.idxwhy + ".\r\n";
			return s;
		};
		const auto setfiles = [&]() {
			fakereset(setup, r.idx, r.lst);
			if (r.haslstbak)
				fake.files[fakelstbak] = { true, r.lstbak, false };
			if (r.hasidxbak)
				fake.files[fakeidxbak] = { true, r.idxbak, false };
			fake.isuser[fakelstbak] = r.lstisuser;
		};
		const std::string moveon = std::string(baks > 1 ? "To make new backups, move them away first.\r\n" :
								 "To make a new backup, move it away first.\r\n");
		const std::string done = r.wayon == finished ?
		    "Each may be the copy an earlier run made before it converted the files; that\r\n"
		    "run finished: no handle it would convert is left as the copy holds it.\r\n" : "";
		options o = {};

		o.backup = true;
		setfiles();
		EXPECT_EQ(namecase(o), 1);
		EXPECT_EQ(fake.out, go + lines("Could not back up ") +
		    (r.wayon == notfinished ? "Each may be the copy made by a run that did not finish: running namecase "
					      "again\r\nwithout --backup goes on, and keeps them as they are.\r\n" : done) +
		    moveon + "Nothing was changed.\r\n");
		EXPECT_EQ(fake.ways, "") << "a copy was started";
		EXPECT_TRUE(fake.files[fakelst].bytes == r.lst && fake.files[fakeidx].bytes == r.idx);
		EXPECT_TRUE(fake.files[fakelstbak].bytes == r.lstbak && fake.files[fakeidxbak].bytes == r.idxbak);

		o.dryrun = true;
		setfiles();
		EXPECT_EQ(namecase(o), 1);
		EXPECT_NE(fake.out.find("(a .bak file that exists already stops it).\r\n" +
		    lines("Warning: a run with --backup would not back up ") +
		    (r.wayon == notfinished ? "Each may be the copy made by a run that did not finish: a run without "
					      "--backup\r\nwould go on, and keep them as they are.\r\n" : done) +
		    moveon), std::string::npos) << fake.out;
		EXPECT_TRUE(fake.files[fakelst].bytes == r.lst && fake.files[fakeidx].bytes == r.idx);
	}
}

/*
 * A name the system gives to another file than the copy (a /proc that
 * is not the kernel's links the user file itself) is no backup: the run
 * says what the name is and writes nothing; the next run finds the name
 * and says the same.
 */
TEST(faults, backupnamedtoanotherfile)
{
	for (int bak : { fakelstbak, fakeidxbak }) {
		const std::string path = bak == fakelstbak ? "DATA\\USER.LST" : "DATA\\USER.IDX";
		const std::string name = bak == fakelstbak ? "/board/DATA/USER.LST.bak" : "/board/DATA/USER.IDX.bak";
		options o = {};

		SCOPED_TRACE(name);
		o.backup = true;
		fakereset(setup, twoidx, twolst);
		fake.misnames = bak;
		EXPECT_EQ(namecase(o), 1);
		EXPECT_EQ(fake.out, go + "Could not back up " + path + " to " + name + ": the system gave that name to " +
		    path + " itself, not to the copy.\r\nRemove that name; " + path + " keeps its own.\r\n"
						   "Nothing was written to the user files.\r\n");
		EXPECT_TRUE(fake.files[fakelst].bytes == twolst && fake.files[fakeidx].bytes == twoidx);
		EXPECT_TRUE(fake.files[bak].present) << "the name that is not the copy's was taken away";
		EXPECT_FALSE(fake.files[bak == fakelstbak ? fakeidxbak : fakelstbak].present) << "the other backup stays";
		EXPECT_FALSE(fake.files[fakelsttmp].present || fake.files[fakeidxtmp].present);
	}
}

/* A file system that keeps no permissions (FAT) still gets its backups, with a note for each. */
TEST(faults, backupwithoutpermissions)
{
	const expected e = expectrun(twolst, twoidx);
	options o = {};

	o.backup = true;
	fakereset(setup, twoidx, twolst);
	fake.nomode = true;
	EXPECT_EQ(namecase(o), 0);
	EXPECT_EQ(fake.out, go +
	    "Note: /board/DATA/USER.LST.bak does not have the permissions of DATA\\USER.LST: Function not implemented.\r\n"
	    "Note: /board/DATA/USER.IDX.bak does not have the permissions of DATA\\USER.IDX: Function not implemented.\r\n"
	    "Backed up DATA\\USER.LST to /board/DATA/USER.LST.bak.\r\n"
	    "Backed up DATA\\USER.IDX to /board/DATA/USER.IDX.bak.\r\n" + e.out);
	EXPECT_TRUE(fake.files[fakelstbak].bytes == twolst && fake.files[fakeidxbak].bytes == twoidx);
	EXPECT_TRUE(fake.files[fakelst].bytes == e.lst && fake.files[fakeidx].bytes == e.idx);
}

/*
 * The power fails before each operation of a backup run in turn: a .bak
 * whose name is on the disk holds its file whole, whatever writes were
 * lost (the copy is flushed before it is named).  The run again with -b
 * stops; with both there, it says that each may be the copy of a run,
 * and the run without -b then finishes the job and keeps them; with one
 * alone, it says to move it away, and the backup run then does it all.
 */
TEST(faults, powerlossduringbackup)
{
	options o = {};

	o.backup = true;
	for (const auto &b : boards) {
		const expected e = expectrun(b.lst, b.idx);

		fakereset(setup, b.idx, b.lst);
		ASSERT_EQ(namecase(o), 0) << b.what;
		const long total = fake.ops;

		eachpowerloss(o, b.lst, b.idx, total, [&](long k, int p, const std::function<std::string(int)> &ondisk) {
			SCOPED_TRACE(std::string(b.what) + ", power lost before operation " + std::to_string(k) +
			    ", kept writes pattern " + std::to_string(p));
			const bool present[] = { fake.crashpresent[fakelstbak], fake.crashpresent[fakeidxbak] };
			const std::string lst = ondisk(fakelst), idx = ondisk(fakeidx);
			const std::string lstbak = ondisk(fakelstbak), idxbak = ondisk(fakeidxbak);

			if (present[0]) {
				ASSERT_TRUE(lstbak == b.lst) << "USER.LST.bak is not whole";
			}
			if (present[1]) {
				ASSERT_TRUE(idxbak == b.idx) << "USER.IDX.bak is not whole";
			}
			if (!present[0] || !present[1]) {
				EXPECT_TRUE(lst == b.lst && idx == b.idx) << "a user file written before both backups";
			}
			const auto after = [&]() {
				fakereset(setup, idx, lst);
				fake.files[fakelstbak] = { present[0], present[0] ? lstbak : "", false };
				fake.files[fakeidxbak] = { present[1], present[1] ? idxbak : "", false };
			};
			if (!present[0] && !present[1]) {
				after();
				EXPECT_EQ(namecase(o), 0);
				EXPECT_TRUE(fake.files[fakelst].bytes == e.lst && fake.files[fakeidx].bytes == e.idx);
				return;
			}
			after();
			EXPECT_EQ(namecase(o), 1);
			if (!present[0] || !present[1]) {
				/* One backup alone: the user files as they were; move it away, as the manual says. */
				EXPECT_EQ(fake.out.find("Each may be"), std::string::npos) << fake.out;
				EXPECT_NE(fake.out.find("To make a new backup, move it away first.\r\n"), std::string::npos)
				    << fake.out;
				after();
				fake.files[fakelstbak] = fake.files[fakeidxbak] = { false, "", false };
				EXPECT_EQ(namecase(o), 0);
				EXPECT_TRUE(fake.files[fakelst].bytes == e.lst && fake.files[fakeidx].bytes == e.idx);
				EXPECT_TRUE(fake.files[fakelstbak].bytes == b.lst && fake.files[fakeidxbak].bytes == b.idx);
				return;
			}
			EXPECT_NE(fake.out.find("Each may be the copy "), std::string::npos) << fake.out;
			options plain = o;
			plain.backup = false;
			after();
			EXPECT_EQ(namecase(plain), 0);
			EXPECT_TRUE(fake.files[fakelst].bytes == e.lst && fake.files[fakeidx].bytes == e.idx);
			EXPECT_TRUE(!present[0] || fake.files[fakelstbak].bytes == b.lst);
			EXPECT_TRUE(!present[1] || fake.files[fakeidxbak].bytes == b.idx);
		});
	}
}

}  // namespace

namespace {

/* A list of n users, "USER k", with the handle of record at replaced by name. */
std::string
numbered(unsigned n, unsigned at = 0, const std::string &name = "")
{
	std::vector<user> u = { { "SYSOP", 0 } };

	for (unsigned k = 1; k <= n; k++)
		u.push_back({ k == at ? name : "USER " + std::to_string(k), 0 });
	return userlist(u);
}

/*
 * The judge of a copy, called on the files as the run opens them: which
 * record or entry tells against it, and how many of its handles match.
 * A record is matched by its place in any block, an entry by the first
 * one with its number in each file, a handle by all its bytes.
 */
TEST(faults, copyjudge)
{
	const std::string full = "ABCDEFGHIJKLMNOPQRSTUVWXYZ ABCD";	/* 31 bytes, no NUL */
	const struct {
		const char *what;
		int kind;
		std::string file, copy;
		int is;
		long user, handles, matched, left;
	} rows[] = {
		{ "a record far past the first block recased", copylist, numbered(100, 70, "uSER 70"), numbered(100),
		    copyrecased, 70, 70, 69, 69 },
		{ "a copy from before a run cut short half way", copylist,
		    expectrun(numbered(100), nameindex({})).lst.substr(0, 51 * userrecsize) +
			numbered(100).substr(51 * userrecsize), numbered(100), copymaybe, 0, 100, 100, 50 },
		{ "a handle of 31 bytes whose last byte was changed", copylist,
		    userlist({ { "SYSOP", 0 }, { "Abcdefghijklmnopqrstuvwxyz AbcX", 0 } }),
		    userlist({ { "SYSOP", 0 }, { full, 0 } }), copyforeign, 0, 1, 0, 0 },
		{ "the first entry of a number is the one matched", copyindex,
		    nameindex({ { "Ann Lee", 1 }, { "aNN lEE", 1 } }), nameindex({ { "ANN LEE", 1 }, { "ANN LEE", 1 } }),
		    copymaybe, 0, 1, 1, 0 },
		{ "an index copy longer than the index", copyindex, nameindex({ { "ANN LEE", 1 } }),
		    nameindex({ { "ANN LEE", 1 }, { "BOB", 2 } }), copylonger, 0, 0, 0, 0 },
	};

	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		const bool list = r.kind == copylist;
		fakereset(setup, list ? nameindex({}) : r.file, list ? r.file : userlist({ { "SYSOP", 0 } }));
		fake.files[list ? fakelstbak : fakeidxbak] = { true, r.copy, false };
		const int h = hopen(list ? "DATA\\USER.LST" : "DATA\\USER.IDX", hreadonly);
		const int other = hopen(list ? "DATA\\USER.IDX" : "DATA\\USER.LST", hreadonly);
		const int copy = hopenby(h, ".bak");
		ASSERT_GE(copy, 0);
		copyverdict v;
		ASSERT_EQ(copyof(h, other, copy, r.kind, &v), 0);
		EXPECT_EQ(v.is, r.is);
		EXPECT_EQ(v.user, r.user);
		EXPECT_EQ(v.handles, r.handles);
		EXPECT_EQ(v.matched, r.matched);
		EXPECT_EQ(v.left, r.left);
		hclose(copy);
		hclose(other);
		hclose(h);
	}
}

}  // namespace

namespace {

/* Each copy is flushed after its last write and before it is read back to be compared. */
TEST(faults, copyflushedbeforeitisreadback)
{
	for (bool unnamed : { true, false }) {
		std::string events[fakenfiles];
		options o = {};

		SCOPED_TRACE(unnamed ? "unnamed copies" : "named copies");
		o.backup = true;
		fakereset(setup, twoidx, twolst);
		fake.nounnamed = !unnamed;
		fake.after = [&](int file, const char *what, long, long) { events[file] += what[0]; };
		ASSERT_EQ(namecase(o), 0);
		for (int f : { fakelsttmp, fakeidxtmp }) {
			const std::string &e = events[f];
			const size_t lastwrite = e.rfind('w'), firstread = e.find('r'), sync = e.find('s', lastwrite);
			ASSERT_NE(lastwrite, std::string::npos) << e;
			ASSERT_NE(firstread, std::string::npos) << e;
			EXPECT_LT(lastwrite, firstread) << e;
			EXPECT_LT(sync, firstread) << "read back before it was flushed: " << e;
		}
	}
}

}  // namespace
