/*
 * The run in process on the in-memory host, with one operation on a user
 * file failing at a time: every read, seek, write and close in turn.
 */
#include <gtest/gtest.h>

#include <string>

#include "board.h"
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
	return op == "seek" ? "seek in" : op == "sync" ? "flush" : op;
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
 * The board writes while the run is under way: a field of a later record
 * changes after the run has read its block, and two entries trade places
 * after the run has learnt where each user's entry lies.  Only name
 * fields are written, so the board's field survives; an entry that no
 * longer holds its user is left alone, with a warning.
 */
TEST(faults, liveboardwritessurvive)
{
	const std::string lst = userlist({ { "SYSOP", 0 }, { "ANN", 0 }, { "BOB", 0 }, { "CAT", 0 },
	    { "DAN", 0 }, { "EVE", 0 } });
	const std::string idx = nameindex({ { "BOB", 2 }, { "ANN", 1 }, { "CAT", 3 }, { "DAN", 4 }, { "EVE", 5 } });
	const size_t field = 5 * userrecsize + 500;	/* EVE's, far from the name */
	bool lstdone = false, idxdone = false;

	fakereset(setup, idx, lst);
	fake.after = [&](int file, const char *what, long pos, long) {
		std::string &b = fake.files[file].bytes;

		if (strcmp(what, "read") != 0 || pos != 0)
			return;
		if (file == fakelst && !lstdone) {
			b[field] = (char)~b[field];
			lstdone = true;
		} else if (file == fakeidx && !idxdone) {
			std::string first = b.substr(0, smalrecsize);

			b.replace(0, smalrecsize, b, smalrecsize, smalrecsize);
			b.replace(smalrecsize, smalrecsize, first);
			idxdone = true;
		}
	};
	EXPECT_EQ(namecase(options{}), 0);
	EXPECT_EQ(fake.out, go + "Processing: ANN\r\n"
	    "USER.IDX entry 1 no longer holds user 1; it was left alone.\r\n"
	    "Processing: BOB\r\n"
	    "USER.IDX entry 0 no longer holds user 2; it was left alone.\r\n"
	    "Processing: CAT\r\nProcessing: DAN\r\nProcessing: EVE\r\n");
	std::string want = userlist({ { "SYSOP", 0 }, { "Ann", 0 }, { "Bob", 0 }, { "Cat", 0 }, { "Dan", 0 },
	    { "Eve", 0 } });
	want[field] = (char)~want[field];
	EXPECT_EQ(fake.files[fakelst].bytes, want);
	EXPECT_EQ(fake.files[fakeidx].bytes,
	    nameindex({ { "ANN", 1 }, { "BOB", 2 }, { "Cat", 3 }, { "Dan", 4 }, { "Eve", 5 } }).replace(0, 2 * smalrecsize,
		idx.substr(smalrecsize, smalrecsize) + idx.substr(0, smalrecsize)));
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
	EXPECT_NE(fake.out.find("Could not back up DATA\\USER.IDX to a .bak file beside it: File exists.\r\n"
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

/* The preview opens every file for reading only and says what a run would do. */
TEST(faults, previewwritesnothing)
{
	options o = {};

	o.dryrun = true;
	o.backup = true;
	fakereset(setup, smallidx, smalllst);
	fake.files[fakelst].readonly = true;
	fake.key = -1;
	EXPECT_EQ(namecase(o), 0);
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
			    "1 users have no index entry.\r\n");
	EXPECT_EQ(fake.files[fakelst].bytes, smalllst);
	EXPECT_EQ(fake.files[fakeidx].bytes, smallidx);
	EXPECT_FALSE(fake.files[fakelstbak].present || fake.files[fakeidxbak].present);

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
 * The board renames a later user (record and entry) after the run has
 * read that user's block.  The run must not write the name it read
 * earlier over the board's new one: the record would lose the rename and
 * disagree with its own index entry.
 */
TEST(faults, liveboardrenamesalateruser)
{
	const std::string lst = userlist({ { "SYSOP", 0 }, { "ANN", 0 }, { "BOB", 0 }, { "CAT", 0 } });
	const std::string idx = nameindex({ { "ANN", 1 }, { "BOB", 2 }, { "CAT", 3 } });
	const char renamed[] = "CATHERINE NEW";
	bool done = false;

	fakereset(setup, idx, lst);
	fake.after = [&](int file, const char *what, long pos, long) {
		if (done || file != fakelst || strcmp(what, "read") != 0 || pos != 0)
			return;
		std::string &l = fake.files[fakelst].bytes, &x = fake.files[fakeidx].bytes;
		l.replace(3 * userrecsize, namesize, std::string(renamed) + std::string(namesize - strlen(renamed), '\0'));
		x.replace(2 * smalrecsize, namesize, std::string(renamed) + std::string(namesize - strlen(renamed), '\0'));
		done = true;
	};
	EXPECT_EQ(namecase(options{}), 0);
	const std::string rec = fake.files[fakelst].bytes.substr(3 * userrecsize, namesize);
	const std::string ent = fake.files[fakeidx].bytes.substr(2 * smalrecsize, namesize);
	EXPECT_NE(std::string(rec.c_str()), "Cat") << "the board's rename was written over";
	EXPECT_EQ(std::string(rec.c_str()), std::string(ent.c_str())) << "USER.LST and USER.IDX now disagree";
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
 * The board shortens USER.LST (a pack of deleted users) after the run has
 * read its block.  The files keep their sizes: a name field must never be
 * written past the end of the file as it now is, which would leave a cut
 * record of zeros and one name at its end.
 */
TEST(faults, liveboardshortensthelist)
{
	const std::string lst = userlist({ { "SYSOP", 0 }, { "ANN", 0 }, { "BOB", 0 }, { "CAT", 0 }, { "DAN", 0 } });
	const std::string idx = nameindex({ { "ANN", 1 }, { "BOB", 2 }, { "CAT", 3 }, { "DAN", 4 } });
	const size_t kept = 2 * userrecsize;
	bool done = false;

	fakereset(setup, idx, lst);
	fake.after = [&](int file, const char *what, long pos, long) {
		if (done || file != fakelst || strcmp(what, "read") != 0 || pos != 0)
			return;
		fake.files[fakelst].bytes.resize(kept);
		done = true;
	};
	namecase(options{});
	EXPECT_EQ(fake.files[fakelst].bytes.size(), kept) << "USER.LST grew past the board's end";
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
