/*
 * The backup on the in-memory host: each operation failing in turn on
 * each kind of file system, each way to a backup's name and each way it
 * can fail, a copy that reads back otherwise, the power lost before each
 * step, a .bak there already and the judge of whether it is a copy.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "board.h"
#include "copyof.h"
#include "expect.h"
#include "fakehost.h"
#include "faultboards.h"
#include "namecase.h"
#include "records.h"

namespace {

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
TEST(backup, backupallornothing)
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
TEST(backup, backupfallbacks)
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
TEST(backup, failednamechangesnothing)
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
TEST(backup, backupthatcannotbetrusted)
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
 * A backup that can't be closed is a backup that failed: the run says
 * "Nothing was changed." and, as for every other failed copy, removes
 * the copies it made.
 */
TEST(backup, backupclosefailureistold)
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
TEST(backup, backupthatisthere)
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
TEST(backup, backupnamedtoanotherfile)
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
TEST(backup, backupwithoutpermissions)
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
TEST(backup, powerlossduringbackup)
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
TEST(backup, copyjudge)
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

	static copywork work;	/* large: not on the stack */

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
		ASSERT_EQ(copyof(h, other, copy, r.kind, nullptr, &v, work), 0);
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
TEST(backup, copyflushedbeforeitisreadback)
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
