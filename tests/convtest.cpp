/*
 * The utility as an operator runs it: a board root in a fresh directory,
 * the key piped in, and every file compared whole afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "board.h"
#include "expect.h"
#include "records.h"

namespace {

TEST_F(run, anykeybutyendstherun)
{
	const char *keys[] = { "n", "N", "\r", "\n", "\x1b", "\x03", " " };

	for (const char *k : keys) {
		outcome o = runprog(root, k);
		EXPECT_EQ(o.status, 0) << (int)k[0];
		EXPECT_EQ(o.out, banner) << (int)k[0];
	}
}

/* No key at all is no answer: nothing is opened, and the status says the run did not happen. */
TEST_F(run, endofinputattheprompt)
{
	board(userlist({ { "SYSOP", 0 }, { "ANN", 0 } }), nameindex({ { "ANN", 1 } }));
	outcome o = runprog(root, "");
	EXPECT_EQ(o.status, 1);
	EXPECT_EQ(o.out, banner);
	EXPECT_EQ(get("DATA/USER.LST"), userlist({ { "SYSOP", 0 }, { "ANN", 0 } }));
}

TEST_F(run, yandYgoon)
{
	for (const char *k : { "y", "Y" }) {
		outcome o = runprog(root, k);
		EXPECT_EQ(o.status, 1);
		EXPECT_EQ(o.out, go + nosetupin(root));
	}
}

TEST_F(run, setupthatcannotbeopened)
{
	const std::string why = sysword("Is a directory");

	std::filesystem::create_directory(at("SETUP.DAT"));
	outcome o = yes();
	EXPECT_EQ(o.status, 1);
	EXPECT_EQ(o.out, go + nosetup + "SETUP.DAT: " + why + setupneeds);
}

/* A preview needs only to read a file, and says so of one it can't open. */
TEST_F(run, previewofsetupthatcannotbeopened)
{
	runopts o;

	std::filesystem::create_directory(at("SETUP.DAT"));
	o.args = { "--dry-run" };
	outcome p = runwith(root, "", o);
	EXPECT_EQ(p.status, 1);
	EXPECT_EQ(p.out, "Dry run: nothing will be written.\r\n" + nosetup +
	    "SETUP.DAT: " + sysword("Is a directory") + "; namecase needs to read it.\r\n");
}

TEST_F(run, setupreadonly)
{
	const std::string lst = userlist({ { "SYSOP", 0 }, { "ANN", 0 } });
	const std::string idx = nameindex({ { "ANN", 1 } });
	runopts ro;

	board(lst, idx);
	giveaway(root);
	ASSERT_EQ(chmod(at("SETUP.DAT").c_str(), 0444), 0);
	ro.unprivileged = true;
	outcome o = runwith(root, "y", ro);
	EXPECT_EQ(o.status, 1);
	EXPECT_EQ(o.out, go + nosetup + "SETUP.DAT: " + sysword("Permission denied") + setupneeds);
	EXPECT_EQ(get("SETUP.DAT"), setupbytes("DATA\\", 7));
	EXPECT_EQ(get("DATA/USER.LST"), lst);
	EXPECT_EQ(get("DATA/USER.IDX"), idx);

	/* The same user gets through the same tree once the file may be written. */
	ASSERT_EQ(chmod(at("SETUP.DAT").c_str(), 0644), 0);
	o = runwith(root, "y", ro);
	EXPECT_EQ(o.status, 0);
	EXPECT_EQ(o.out, go + unseen() + processing({ "ANN" }));
	EXPECT_EQ(get("DATA/USER.LST"), userlist({ { "SYSOP", 0 }, { "Ann", 0 } }));
}

TEST_F(run, userfilesmissing)
{
	const std::string lst = userlist({ { "SYSOP", 0 }, { "ANN", 0 } });
	const std::string idx = nameindex({ { "ANN", 1 } });

	put("SETUP.DAT", setupbytes("DATA\\", 1));
	outcome o = yes();
	EXPECT_EQ(o.status, 1);
	EXPECT_EQ(o.out, go + "DATA\\USER.IDX not found.\r\nDATA is not in " + hostshown(root) + ".\r\n");

	put("DATA/USER.IDX", idx);
	o = yes();
	EXPECT_EQ(o.status, 1);
	EXPECT_EQ(o.out, go + "DATA\\USER.LST not found.\r\nUSER.LST is not in " + hostshown(at("DATA")) + ".\r\n");
	EXPECT_EQ(get("DATA/USER.IDX"), idx);

	put("DATA/USER.LST", lst);
	std::filesystem::remove(at("DATA/USER.IDX"));
	o = yes();
	EXPECT_EQ(o.out, go + "DATA\\USER.IDX not found.\r\nUSER.IDX is not in " + hostshown(at("DATA")) + ".\r\n");
	EXPECT_EQ(get("DATA/USER.LST"), lst);
}

TEST_F(run, pathsaretakenverbatim)
{
	const std::string drive = " (drive C:, NAMECASE_DRIVE_C).\r\n";
	const struct {
		const char *dir;
		std::string msg;
	} rows[] = {
		{ "C:\\BBS\\DATA\\", "C:\\BBS\\DATA\\USER.IDX not found.\r\nBBS is not in " + hostshown(root) + drive },
		{ "C:\\BBS\\DATA", "C:\\BBS\\DATAUSER.IDX not found.\r\nBBS is not in " + hostshown(root) + drive },
		{ "", "USER.IDX not found.\r\nUSER.IDX is not in " + hostshown(root) + ".\r\n" },
	};

	for (const auto &r : rows) {
		put("SETUP.DAT", setupbytes(r.dir, 3));
		EXPECT_EQ(yes({ "NAMECASE_DRIVE_C=" + root }).out, go + r.msg) << r.dir;
	}
}

/*
 * One board that shows the whole pass: record 0 left alone, inactive users
 * skipped while later users keep their numbers, other bits of inact kept,
 * an index out of order with entry 0 ordinary, a duplicate number, an
 * entry of an inactive user, an index name that differs from the user's,
 * a name already in title case, and every byte after each NUL kept.
 */
TEST_F(run, convertsactiveusersinbothfiles)
{
	board(userlist({
		    { "SYSOP RECORD", 0 },
		    { "THE USER NAME", 0 },
		    { "OLD TIMER", 0x01 },
		    { "JEAN-LUC", 0x80 },
		    { "GONE BUT KEPT", 0x03 },
		    { "Already Done", 0 },
		    { "R2D2  O'BRIEN", 0xfe },
		    { "\x90" "COLE", 0 },
		}),
	    nameindex({
		    { "\x90" "COLE", 7 },
		    { "JEAN-LUC", 3 },
		    { "OLD TIMER", 2 },
		    { "THE USER", 1 },
		    { "JEAN-LUC TWICE", 3 },
		    { "Already Done", 5 },
		    { "R2D2  O'BRIEN", 6 },
		    { "GONE BUT KEPT", 4 },
	    }));

	outcome o = yes();
	EXPECT_EQ(o.status, 0);
	EXPECT_EQ(o.out, go + unseen() + processing({ "THE USER NAME", "JEAN-LUC", "Already Done",
	    "R2D2  O'BRIEN", "\x90" "COLE" }));
	EXPECT_EQ(get("DATA/USER.LST"), userlist({
		    { "SYSOP RECORD", 0 },
		    { "The User Name", 0 },
		    { "OLD TIMER", 0x01 },
		    { "Jean-luc", 0x80 },
		    { "GONE BUT KEPT", 0x03 },
		    { "Already Done", 0 },
		    { "R2d2  O'brien", 0xfe },
		    { "\x90" "cole", 0 },
	    }));
	EXPECT_EQ(get("DATA/USER.IDX"), nameindex({
		    { "\x90" "cole", 7 },
		    { "Jean-luc", 3 },
		    { "OLD TIMER", 2 },
		    { "The User", 1 },
		    { "JEAN-LUC TWICE", 3 },
		    { "Already Done", 5 },
		    { "R2d2  O'brien", 6 },
		    { "GONE BUT KEPT", 4 },
	    }));
	EXPECT_EQ(get("SETUP.DAT"), setupbytes("DATA\\", 7));
}

TEST_F(run, nousersafterrecordzero)
{
	const std::string idx = nameindex({ { "ANN", 1 } });

	for (const std::string &lst : { std::string(), userlist({ { "SYSOP", 0 } }) }) {
		board(lst, idx);
		outcome o = yes();
		EXPECT_EQ(o.status, 0);
		EXPECT_EQ(o.out, go + unseen());
		EXPECT_EQ(get("DATA/USER.LST"), lst);
		EXPECT_EQ(get("DATA/USER.IDX"), idx);
	}
}

TEST_F(run, datadirinthecurrentdirectoryandasahostpath)
{
	const std::string lst = userlist({ { "SYSOP", 0 }, { "ANN LEE", 0 } });
	const std::string idx = nameindex({ { "ANN LEE", 1 } });
	const std::string want = userlist({ { "SYSOP", 0 }, { "Ann Lee", 0 } });

	put("SETUP.DAT", setupbytes("", 1));
	put("USER.LST", lst);
	put("USER.IDX", idx);
	EXPECT_EQ(yes().out, go + unseen("") + processing({ "ANN LEE" }));
	EXPECT_EQ(get("USER.LST"), want);

	/*
	 * A host path, from the root of a drive that maps the host's own
	 * root: found where DOS reads each of its names as the host has it,
	 * as in the test's own directory, whose name DOS does not read so
	 * (namecase.XXXXXX is NAMECASE.XXX to DOS).
	 */
	put("SETUP.DAT", setupbytes(root + "/data/", 1));
	put("data/USER.LST", lst);
	put("data/USER.IDX", idx);
	EXPECT_EQ(yes({ "NAMECASE_DRIVE_C=/" }).out, go + root + "/data/USER.IDX not found.\r\n" + notdosname(root));
	EXPECT_EQ(get("data/USER.LST"), lst);
	put("SETUP.DAT", setupbytes("/data/", 1));
	EXPECT_EQ(yes({ "NAMECASE_DRIVE_C=" + root }).out, go + unseen("/data/") + processing({ "ANN LEE" }));
	EXPECT_EQ(get("data/USER.LST"), want);
	EXPECT_EQ(get("data/USER.IDX"), nameindex({ { "Ann Lee", 1 } }));
}

/* A user with no index entry: a warning, and the run goes on to the next. */
TEST_F(run, userwithoutindexentry)
{
	board(userlist({ { "SYSOP", 0 }, { "ANN", 0 }, { "BOB", 0 } }), nameindex({ { "BOB", 2 } }));
	outcome o = yes();
	EXPECT_EQ(o.status, 0);
	EXPECT_EQ(o.out, go + unseen() + "Processing: ANN\r\n"
	    "No USER.IDX entry for user 1; the index is left alone for that user.\r\n"
	    "Processing: BOB\r\n");
	EXPECT_EQ(get("DATA/USER.LST"), userlist({ { "SYSOP", 0 }, { "Ann", 0 }, { "Bob", 0 } }));
	EXPECT_EQ(get("DATA/USER.IDX"), nameindex({ { "Bob", 2 } }));
}

/* A name that fills its field with no NUL ends at the field's end. */
TEST_F(run, unterminatedname)
{
	const std::string full = "ABCDEFGHIJKLMNOPQRSTUVWXYZ ABCD";	/* 31 bytes */

	ASSERT_EQ(full.size(), (size_t)namesize);
	board(userlist({ { "SYSOP", 0 }, { full, 0 } }), nameindex({ { full, 1 } }));
	outcome o = yes();
	EXPECT_EQ(o.out, go + unseen() + processing({ full }));
	EXPECT_EQ(get("DATA/USER.LST"),
	    userlist({ { "SYSOP", 0 }, { "Abcdefghijklmnopqrstuvwxyz Abcd", 0 } }));
	EXPECT_EQ(get("DATA/USER.IDX"), nameindex({ { "Abcdefghijklmnopqrstuvwxyz Abcd", 1 } }));

	/* With -u, a lower-case letter in its last byte makes it mixed case: left, with its entry. */
	const std::string last = "ABCDEFGHIJKLMNOPQRSTUVWXYZ ABCd";
	const std::string lst = userlist({ { "SYSOP", 0 }, { last, 0 } }), idx = nameindex({ { last, 1 } });
	board(lst, idx);
	runopts u;
	u.args = { "-u" };
	o = runwith(root, "y", u);
	EXPECT_EQ(o.status, 0);
	EXPECT_EQ(o.out, go + unseen());
	EXPECT_EQ(get("DATA/USER.LST"), lst);
	EXPECT_EQ(get("DATA/USER.IDX"), idx);
}

TEST_F(run, datadirwithoutanend)
{
	const std::string lst = userlist({ { "SYSOP", 0 }, { "ANN", 0 } });
	const std::string idx = nameindex({ { "ANN", 1 } });
	const std::string msg =
	    "SETUP.DAT holds no data directory: the file is too short or its\r\n"
	    "data directory text has no end.  No user file was opened.\r\n";
	std::string unended = setupbytes("", 1);

	unended.replace(statusdatadir, datadirsize, std::string(datadirsize, 'D'));
	const std::string setups[] = {
		unended,
		setupbytes("DATA\\", 1).substr(0, statusdatadir + 5),
		std::string(),
	};
	board(lst, idx);
	for (const std::string &setup : setups) {
		put("SETUP.DAT", setup);
		outcome o = yes();
		EXPECT_EQ(o.status, 1);
		EXPECT_EQ(o.out, go + msg) << setup.size();
	}
	EXPECT_EQ(get("DATA/USER.LST"), lst);
	EXPECT_EQ(get("DATA/USER.IDX"), idx);
}

/*
 * A SETUP.DAT cut short after the datadir's NUL still names the directory,
 * and a datadir as long as DOS takes it, with the file's name, is used
 * whole; one character more and DOS finds no such path.
 */
TEST_F(run, longandshortsetup)
{
	std::string dir = "C:\\";

	while (dir.size() < 2 + 79 - 8)
		dir += "DEEP\\";
	ASSERT_EQ(dir.size(), 2u + 79 - 8);	/* C: and 79 characters, USER.IDX included */
	std::string host = dir.substr(3);
	std::replace(host.begin(), host.end(), '\\', '/');
	put(host + "USER.LST", userlist({ { "SYSOP", 0 }, { "ANN", 0 } }));
	put(host + "USER.IDX", nameindex({ { "ANN", 1 } }));
	put("SETUP.DAT", setupbytes(dir, 1).substr(0, statusdatadir + dir.size() + 1));
	outcome o = yes({ "NAMECASE_DRIVE_C=" + root });
	EXPECT_EQ(o.status, 0);
	EXPECT_EQ(o.out, go + unseen(dir) + processing({ "ANN" }));
	EXPECT_EQ(get(host + "USER.IDX"), nameindex({ { "Ann", 1 } }));

	dir.insert(dir.size() - 1, "X");
	put(host.substr(0, host.size() - 1) + "X/USER.IDX", nameindex({ { "ANN", 1 } }));
	put(host.substr(0, host.size() - 1) + "X/USER.LST", userlist({ { "SYSOP", 0 }, { "ANN", 0 } }));
	put("SETUP.DAT", setupbytes(dir, 1));
	o = yes({ "NAMECASE_DRIVE_C=" + root });
	EXPECT_EQ(o.status, 1);
	EXPECT_EQ(o.out, go + dir + "USER.IDX not found.\r\n" + dir + "USER.IDX: DOS takes at most 79 characters "
	    "after the drive, and this path has 80, so DOS finds no such path.\r\n");
	EXPECT_EQ(get(host.substr(0, host.size() - 1) + "X/USER.IDX"), nameindex({ { "ANN", 1 } }));
}

TEST_F(run, partiallastrecord)
{
	const std::string tail = userbytes("CUT SHORT", 0, 99).substr(0, 700);

	board(userlist({ { "SYSOP", 0 }, { "ANN", 0 } }) + tail,
	    nameindex({ { "ANN", 1 }, { "CUT SHORT", 2 } }));
	outcome o = yes();
	EXPECT_EQ(o.status, 0);
	EXPECT_EQ(o.out, go + unseen() + "Processing: ANN\r\n"
	    "USER.LST ends in a partial record of 700 bytes (record 2); it was left alone.\r\n");
	EXPECT_EQ(get("DATA/USER.LST"), userlist({ { "SYSOP", 0 }, { "Ann", 0 } }) + tail);
	EXPECT_EQ(get("DATA/USER.IDX"), nameindex({ { "Ann", 1 }, { "CUT SHORT", 2 } }));
}

/* A partial last index entry is never matched and never written. */
TEST_F(run, partiallastentry)
{
	const std::string tail = entrybytes("ANN", 1, 5).substr(0, smalrecsize - 1);
	const std::string idx = nameindex({ { "BOB", 2 } }) + tail;

	board(userlist({ { "SYSOP", 0 }, { "ANN", 0 } }), idx);
	outcome o = yes();
	EXPECT_EQ(o.out, go + unseen() + "Processing: ANN\r\n"
	    "No USER.IDX entry for user 1; the index is left alone for that user.\r\n");
	EXPECT_EQ(get("DATA/USER.IDX"), idx);
}

/*
 * User numbers past 32767 keep counting, and past 65535 match no entry:
 * user 65536 is not taken for the entry numbered 0.
 */
TEST_F(run, largeusernumbers)
{
	const long last = 65536;
	std::string lst, want;
	long n;

	lst.reserve((size_t)(last + 1) * userrecsize);
	for (n = 0; n <= last; n++) {
		bool active = n == 32768 || n == last;
		lst += userbytes(active ? "BIG NUMBER" : "IDLE", active ? 0 : 1, (unsigned)n);
	}
	want = lst;
	want.replace((size_t)32768 * userrecsize, 10, "Big Number");
	want.replace((size_t)last * userrecsize, 10, "Big Number");
	board(lst, nameindex({ { "ZERO", 0 }, { "BIG NUMBER", 32768 } }));

	outcome o = yes();
	EXPECT_EQ(o.status, 0);
	EXPECT_EQ(o.out, go + unseen() + "Processing: BIG NUMBER\r\nProcessing: BIG NUMBER\r\n"
	    "No USER.IDX entry for user 65536; the index is left alone for that user.\r\n");
	EXPECT_TRUE(get("DATA/USER.LST") == want);
	EXPECT_EQ(get("DATA/USER.IDX"), nameindex({ { "ZERO", 0 }, { "Big Number", 32768 } }));
}

/*
 * A write the system refuses (here past the file size limit, which falls
 * inside a name that changes, with SIGXFSZ at its default: it would end
 * the program) is reported with the file and the reason, and the run
 * ends with status 1 there.  The users before it are
 * converted, nothing past the limit changes, and the rest is what a run
 * stopped part way may leave; a second run without the limit ends as one
 * clean run.
 */
TEST_F(run, failedwrite)
{
	const std::string lst = userlist({ { "SYSOP", 0 }, { "ANN", 0 }, { "BOB BROWN", 0 }, { "CY", 0 } });
	const std::string idx = nameindex({ { "ANN", 1 }, { "BOB BROWN", 2 }, { "CY", 3 } });
	const long cut = 2 * userrecsize + 6;	/* "BOB BR" lies before it, "OWN" after */
	const expected e = expectrun(lst, idx);
	const std::string reason = sysword("File too large");
	std::string why;

	board(lst, idx);
	outcome o = runprog(root, "y", {}, cut);
	EXPECT_EQ(o.status, 1);
	EXPECT_EQ(o.out, go + unseen() + "Processing: ANN\r\nProcessing: BOB BROWN\r\n"
	    "Could not write DATA\\USER.LST: " + reason + ".\r\n" + stopped);
	const std::string lstcut = get("DATA/USER.LST"), idxcut = get("DATA/USER.IDX");
	EXPECT_TRUE(mayfollow(lst, lstcut, userrecsize, 1, why)) << why;
	EXPECT_TRUE(mayfollow(idx, idxcut, smalrecsize, 0, why)) << why;
	EXPECT_TRUE(lstcut.compare(0, 2 * userrecsize, e.lst, 0, 2 * userrecsize) == 0);
	EXPECT_TRUE(lstcut.compare(cut, std::string::npos, lst, cut, std::string::npos) == 0);
	/* every entry is written before the first record */
	EXPECT_EQ(idxcut, e.idx);

	o = yes();
	EXPECT_EQ(o.status, 0);
	EXPECT_EQ(o.out, go + unseen() + expectrun(lstcut, idxcut).out);
	EXPECT_TRUE(get("DATA/USER.LST") == e.lst);
	EXPECT_TRUE(get("DATA/USER.IDX") == e.idx);
}

}  // namespace
