/*
 * The handles to keep (--keep FILE), in process on the in-memory host:
 * the file read into its lines, the run and the preview with a list,
 * alone and with -u, -b and -y, and the case rule's losses the preview
 * reports.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "board.h"
#include "expect.h"
#include "fakehost.h"
#include "faultboards.h"
#include "keep.h"
#include "keepboard.h"
#include "namecase.h"
#include "records.h"
#include "titlecase.h"

namespace {

const std::string dryhead = "Dry run: nothing will be written.\r\n"
			    "SETUP.DAT is /board/SETUP.DAT\r\n"
			    "USER.IDX is /board/DATA/USER.IDX\r\n"
			    "USER.LST is /board/DATA/USER.LST\r\n";

keeplist
parsed(const std::string &text)
{
	keeplist k;
	std::string why;

	EXPECT_EQ(keepparse(text.data(), (long)text.size(), k, why), 0) << why;
	return k;
}

options
with(const keeplist &k)
{
	options o = {};

	o.keep = &k;
	return o;
}

/* Each line of a file read, as its number, the bytes it names and whether it was read as glyphs. */
struct readline {
	long line;
	std::string name;
	bool glyphs;

	bool operator==(const readline &o) const { return line == o.line && name == o.name && glyphs == o.glyphs; }
};

std::vector<readline>
readlines(const keeplist &k)
{
	std::vector<readline> v;

	for (const keepline &l : k.lines)
		v.push_back({ l.line, l.name, l.glyphs });
	return v;
}

void
PrintTo(const readline &l, std::ostream *os)
{
	*os << "{" << l.line << ", " << ::testing::PrintToString(l.name) << ", " << l.glyphs << "}";
}

/*
 * The lines of a file of handles: line ends, blank lines, the byte-order
 * mark, and which lines are read as glyphs of code page 437 (UTF-8 with
 * a character outside ASCII, every character a glyph) and which as the
 * bytes they hold.
 */
TEST(keep, filelines)
{
	std::string u31;
	for (int i = 0; i < 31; i++)
		u31 += "\xc3\x9c";
	const struct {
		const char *what;
		std::string text;
		std::vector<readline> lines;
	} rows[] = {
		{ "empty", "", {} },
		{ "blank lines only", "\n\r\n\n", {} },
		{ "a byte-order mark only", "\xef\xbb\xbf", {} },
		{ "a byte-order mark", "\xef\xbb\xbf" "ANN\n", { { 1, "ANN", false } } },
		{ "CR LF, no last line end", "ANN\r\nBOB", { { 1, "ANN", false }, { 2, "BOB", false } } },
		{ "a trailing space", "ANN \n", { { 1, "ANN ", false } } },
		{ "spaces only", "   \n", { { 1, "   ", false } } },
		{ "numbered past blank lines", "\n\r\nANN\n", { { 3, "ANN", false } } },
		{ "UTF-8 glyphs", "G\xc3\x9cNTER\n", { { 1, "G\x9aNTER", true } } },
		{ "the byte itself", "G\x9aNTER\n", { { 1, "G\x9aNTER", false } } },
		{ "a question mark", "WHO?\n", { { 1, "WHO?", false } } },
		{ "a control byte's glyph", "\xe2\x98\xba" "ACE\n", { { 1, "\x01" "ACE", true } } },
		{ "the no-break space, 0xFF", "\xc2\xa0X\n", { { 1, "\xffX", true } } },
		{ "UTF-8 that is no glyph (the euro)", "\xe2\x82\xac" "URO\n", { { 1, "\xe2\x82\xac" "URO", false } } },
		{ "a glyph beside a tab, which has none", "\xc3\x9c\t\n", { { 1, "\xc3\x9c\t", false } } },
		{ "a byte-order mark after the start", "A\n\xef\xbb\xbf" "B\n",
		    { { 1, "A", false }, { 2, "\xef\xbb\xbf" "B", false } } },
		{ "31 bytes", std::string(31, 'A') + "\r\n", { { 1, std::string(31, 'A'), false } } },
		{ "31 glyphs in 62 bytes", u31 + "\n", { { 1, std::string(31, '\x9a'), true } } },
		{ "a duplicate", "ANN\nANN\n", { { 1, "ANN", false }, { 2, "ANN", false } } },
	};

	for (const auto &r : rows) {
		keeplist k;
		std::string why;

		SCOPED_TRACE(r.what);
		ASSERT_EQ(keepparse(r.text.data(), (long)r.text.size(), k, why), 0) << why;
		EXPECT_EQ(readlines(k), r.lines);
	}
}

/* Why a file whose line n holds a CR that ends no line is refused. */
std::string
crinline(long n)
{
	return "line " + std::to_string(n) + " holds a CR that ends no line: save the file with LF or CR LF line ends";
}

/*
 * A file that is not text, a line longer than a handle in the reading
 * taken, or a CR that ends no line (where the lines the program reads
 * would not be the lines an editor shows): refused, with why.
 */
TEST(keep, filerefused)
{
	const std::string toolong = "line 1 is longer than a handle (31 characters)";
	std::string u32, e11;
	for (int i = 0; i < 32; i++)
		u32 += "\xc3\x9c";
	for (int i = 0; i < 11; i++)
		e11 += "\xe2\x82\xac";	/* 11 euros: 33 bytes, and no glyph */
	const struct {
		const char *what;
		std::string text, why;
	} rows[] = {
		{ "32 bytes", std::string(32, 'A') + "\n", toolong },
		{ "32 bytes at the end, no line end", "ANN\n\nBOB\n" + std::string(32, 'A'),
		    "line 4 is longer than a handle (31 characters)" },
		{ "32 glyphs", u32 + "\n", toolong },
		{ "32 glyphs and a CR", u32 + "\r\n", toolong },
		{ "33 bytes of UTF-8 that are no glyphs", e11 + "\n", toolong },
		{ "16 glyphs beside a byte that is none", u32.substr(0, 32) + "\t\n", toolong },
		{ "a NUL", std::string("ANN\n\0BOB\n", 9), "the file is not text: it holds a NUL byte" },
		{ "UTF-16, little-endian", std::string("\xff\xfe" "A\0N\0N\0\n\0", 10),
		    "the file is UTF-16, not text of one byte a character: save it as UTF-8" },
		{ "UTF-16, big-endian", std::string("\xfe\xff\0A\0N\0N\0\n", 10),
		    "the file is UTF-16, not text of one byte a character: save it as UTF-8" },
		{ "UTF-16 mark alone", "\xff\xfe", "the file is UTF-16, not text of one byte a character: save it as UTF-8" },
		{ "a CR inside a line", "A\rB\n", crinline(1) },
		{ "CR line ends", "ANN\rBOB\rCAT\r", crinline(1) },
		{ "a CR doubled before LF", "ANN\n\nBOB\r\r\n", crinline(3) },
		{ "a CR at a line's start", "ANN\r\n\rBOB\n", crinline(2) },
		{ "a CR ending the file", "ANN\r\nBOB\r", crinline(2) },
		{ "a CR alone after the last line end", "ANN\n\r", crinline(2) },
		{ "a CR before a line too long", "A\r" + std::string(32, 'B') + "\n", crinline(1) },
	};

	for (const auto &r : rows) {
		keeplist k;
		std::string why;

		SCOPED_TRACE(r.what);
		EXPECT_EQ(keepparse(r.text.data(), (long)r.text.size(), k, why), -1);
		EXPECT_EQ(why, r.why);
	}
}

/* The file read whole through the host: up to 1 MiB, and one that is not there. */
TEST(keep, fileread)
{
	const std::string mib(1 << 20, '\n');
	keeplist k;
	std::string why;

	fakereset(setup, smallidx, smalllst);
	fake.ownfiles["mib"] = mib.substr(0, mib.size() - 4) + "ANN\n";
	fake.ownfiles["more"] = mib + "\n";
	EXPECT_EQ(keepread("mib", k, why), 0) << why;
	EXPECT_EQ(readlines(k), (std::vector<readline>{ { (1 << 20) - 3, "ANN", false } }));
	EXPECT_EQ(keepread("more", k, why), -1);
	EXPECT_EQ(why, "the file is longer than 1024 KiB: no list of handles is as long");
	EXPECT_EQ(keepread("absent", k, why), -1);
	EXPECT_EQ(why, "the file can't be read: No such file or directory");
	EXPECT_EQ(fake.opened, "") << "a board file opened to read the list";
}

/*
 * The run with the list: each user a line names, by its handle or by
 * the text of its first entry, is passed over whole, its record and its
 * entry as they are, whatever its entry holds; the UTF-8 line names the
 * handle of its glyphs, not the one of its bytes (an inactive user's,
 * which is no doubt); the others are converted; each line that names no
 * active user is warned of, before the first user.
 */
TEST(keep, run)
{
	const keeplist k = parsed(keeptext);

	ASSERT_EQ(readlines(k).size(), keepnames.size());
	for (size_t i = 0; i < keepnames.size(); i++) {
		EXPECT_EQ(k.lines[i].line, keepnames[i].line);
		EXPECT_EQ(k.lines[i].name, keepnames[i].name);
		EXPECT_EQ(k.lines[i].glyphs, !keepnames[i].bytes.empty());
		if (k.lines[i].glyphs) {
			EXPECT_EQ(k.lines[i].bytes, keepnames[i].bytes);
		}
	}
	const expected e = expectrun(keeplst, keepidx, false, keepnames);
	const std::string wantlst = userlist({ { "SYSOP", 0 }, { "G\x9aNTER", 0 }, { "J\xc3\x9crgen", 0 },
	    { "McDonald", 0 }, { "Dj Kool", 0 }, { "ANN LEE ", 0 }, { "WHO?", 0 }, { "Who\xa8", 0 },
	    { "OLD TIMER", 1 }, { "NO ENTRY", 0 }, { "KEPT ONE", 0 }, { "\x8fsa Berg", 0 }, { "Bj\x99rk", 0 },
	    { "Mixed Case", 0 }, { "Already Fine", 0 }, { "G\xc3\x9cNTER", 1 }, { "RENAMED", 0 } });
	const std::string wantidx = nameindex({ { "G\x9aNTER", 1 }, { "MCDONALD", 3 }, { "J\xc3\x9crgen", 2 },
	    { "Dj Kool", 4 }, { "ANN LEE ", 5 }, { "WHO?", 6 }, { "Who\xa8", 7 }, { "OLD TIMER", 8 },
	    { "kept ONE", 10 }, { "\x8fsa Berg", 11 }, { "Bj\x99rk", 12 }, { "Mixed Case", 13 },
	    { "Already Fine", 14 }, { "McDONALD AGAIN", 3 }, { "FORMER NAME", 16 } });
	const std::string processed = processing({ "J\xc3\x9cRGEN", "DJ KOOL", "WHO\xa8", "\x8fSA BERG", "BJ\x99RK",
	    "mixed CASE" });

	ASSERT_TRUE(same(e.lst, wantlst));
	ASSERT_TRUE(same(e.idx, wantidx));
	ASSERT_EQ(e.out, keepwarned + processed);
	ASSERT_FALSE(e.stops);

	fakereset(setup, keepidx, keeplst);
	EXPECT_EQ(namecase(with(k)), 0);
	EXPECT_EQ(fake.out, go + keepwarned + processed);
	EXPECT_TRUE(same(fake.files[fakelst].bytes, wantlst));
	EXPECT_TRUE(same(fake.files[fakeidx].bytes, wantidx));
	EXPECT_EQ(fake.files[fakesetup].bytes, setup);
}

/*
 * Each write of a run with the list is a name field of a user it takes:
 * never a kept user's record or entry, whatever the entry holds (KEPT
 * ONE's entry is "kept ONE", which the rule would change too), nor those
 * of a user kept by its entry's text (RENAMED), and with -u none of a
 * handle in mixed case either.
 */
TEST(keep, keptneverwritten)
{
	const keeplist k = parsed(keeptext);
	const struct {
		bool upper;
		std::set<long> records, entries;	/* the user numbers and entries written */
	} rows[] = {
		{ false, { 2, 4, 7, 11, 12, 13 }, { 2, 3, 6, 9, 10, 11 } },
		{ true, { 2, 4, 7, 11, 12 }, { 2, 3, 6, 9, 10 } },
	};

	for (const auto &r : rows) {
		std::set<long> records, entries;
		options o = with(k);

		o.upperonly = r.upper;
		fakereset(setup, keepidx, keeplst);
		fake.before = [&](int file, const char *what, long pos, const char *, long n) {
			if (strcmp(what, "write") != 0)
				return;
			EXPECT_EQ(n, (long)namesize);
			if (file == fakelst) {
				EXPECT_EQ(pos % userrecsize, 0);
				records.insert(pos / userrecsize);
			} else if (file == fakeidx) {
				EXPECT_EQ(pos % smalrecsize, 0);
				entries.insert(pos / smalrecsize);
			}
		};
		EXPECT_EQ(namecase(o), 0);
		fake.before = nullptr;
		EXPECT_EQ(records, r.records) << (r.upper ? "-u" : "");
		EXPECT_EQ(entries, r.entries) << (r.upper ? "-u" : "");
		const expected e = expectrun(keeplst, keepidx, r.upper, keepnames);
		EXPECT_TRUE(same(fake.files[fakelst].bytes, e.lst));
		EXPECT_TRUE(same(fake.files[fakeidx].bytes, e.idx));
	}
}

/* The list with -u, -b and -y: the files as the rules give, each a whole run; -b's copies the files as they were. */
TEST(keep, withotheroptions)
{
	const keeplist k = parsed(keeptext);
	const struct {
		bool upper, backup, yes;
	} rows[] = {
		{ true, false, false },
		{ false, true, false },
		{ false, false, true },
		{ true, true, true },
	};

	for (const auto &r : rows) {
		options o = with(k);

		o.upperonly = r.upper;
		o.backup = r.backup;
		o.yes = r.yes;
		SCOPED_TRACE(std::string(r.upper ? "-u " : "") + (r.backup ? "-b " : "") + (r.yes ? "-y" : ""));
		fakereset(setup, keepidx, keeplst);
		if (r.yes)
			fake.key = -1;
		const expected e = expectrun(keeplst, keepidx, r.upper, keepnames);
		EXPECT_EQ(namecase(o), 0) << fake.out;
		EXPECT_TRUE(same(fake.files[fakelst].bytes, e.lst));
		EXPECT_TRUE(same(fake.files[fakeidx].bytes, e.idx));
		EXPECT_EQ(fake.out.substr(0, banner.size()), banner);
		EXPECT_TRUE(fake.out.size() >= e.out.size() &&
		    fake.out.compare(fake.out.size() - e.out.size(), std::string::npos, e.out) == 0) << fake.out;
		if (r.yes) {
			EXPECT_EQ(fake.out.compare(banner.size(), 11, "y (--yes)\r\n"), 0) << fake.out;
		}
		if (r.backup) {
			EXPECT_TRUE(same(fake.files[fakelstbak].bytes, keeplst));
			EXPECT_TRUE(same(fake.files[fakeidxbak].bytes, keepidx));
		} else {
			EXPECT_EQ(fake.out, (r.yes ? banner + "y (--yes)\r\n" : go) + e.out);
		}
	}
}

/*
 * The preview with the list: the warnings for the lines that name no
 * active user, then each user whose handle would change, each user the
 * list keeps with the line that keeps it (the first, of duplicates; its
 * handle's, else its entry's), a kept handle the rule would leave as it
 * is too, and with -u those -u keeps whose handle would change.  Then
 * the handles whose case a run would lose, the summary, which counts no
 * kept user for its handle, its entry or a missing entry, the kept ones
 * that would change, and the warnings again.  Status 0: a line that
 * names nobody stops no run.
 */
TEST(keep, preview)
{
	const keeplist k = parsed(keeptext);
	const struct {
		bool upper;
		std::string body;
	} rows[] = {
		{ false, keepbody },
		{ true,
		    keepfirst +
		    "User 13: mixed CASE kept (-u: it holds a lower-case letter)\r\n"
		    "User 14: Already Fine kept (--keep line 12)\r\n"
		    "User 16: RENAMED kept (--keep line 13)\r\n"
		    "1 handle would keep capitals from 0x80 up beside letters made lower case:\r\n"
		    "  User 12: BJ\x99RK -> Bj\x99rk\r\n" +
			lossadvice +
			"14 active users: 5 handles would change in USER.LST, 5 entries in USER.IDX; 0 users have no "
			"index entry.\r\n"
			"8 handles that would change are kept as they are.\r\n" },
	};

	for (const auto &r : rows) {
		options o = with(k);

		o.dryrun = true;
		o.upperonly = r.upper;
		fakereset(setup, keepidx, keeplst);
		EXPECT_EQ(namecase(o), 0);
		EXPECT_EQ(fake.out, dryhead + keepwarned + r.body + keepwarned) << (r.upper ? "-u" : "");
		EXPECT_EQ(fake.openedrw, 0);
		EXPECT_TRUE(same(fake.files[fakelst].bytes, keeplst));
		EXPECT_TRUE(same(fake.files[fakeidx].bytes, keepidx));
	}
}

/* One handle kept: the summary's line in the singular, and no warning where every line names a user. */
TEST(keep, previewonekept)
{
	const keeplist k = parsed("ANN LEE\n");
	options o = with(k);

	o.dryrun = true;
	fakereset(setup, nameindex({ { "ANN LEE", 1 } }), userlist({ { "SYSOP", 0 }, { "ANN LEE", 0 }, { "BOB", 0 } }));
	EXPECT_EQ(namecase(o), 0);
	EXPECT_EQ(fake.out, dryhead +
	    "User 1: ANN LEE kept (--keep line 1)\r\n"
	    "User 2: BOB -> Bob\r\n"
	    "No USER.IDX entry for user 2; the index is left alone for that user.\r\n"
	    "2 active users: 1 handle would change in USER.LST, 0 entries in USER.IDX; 1 user has no index entry.\r\n"
	    "1 handle that would change is kept as it is.\r\n");
}

/*
 * The case the rule would lose, as the preview counts it: at most five
 * of each kind shown, then how many more; a handle of both kinds in
 * both; a kept one in neither.
 */
TEST(keep, previewcaseloss)
{
	std::vector<user> users = { { "SYSOP", 0 } };
	std::vector<change> changes;
	std::string body;

	for (int i = 1; i <= 7; i++)
		users.push_back({ "McNAME " + std::to_string(i), 0 });
	users.push_back({ "MxM\x9aLLER", 0 });	/* MxMÜLLER: both kinds */
	users.push_back({ "McKEPT", 0 });
	users.push_back({ "SV\x90N", 0 });		/* SVÉN */
	const std::string lst = userlist(users);
	for (size_t n = 1; n < users.size(); n++) {
		const std::string was = users[n].name, now = refcase(was.c_str());

		if (was == "McKEPT") {
			body += "User " + std::to_string(n) + ": McKEPT kept (--keep line 1)\r\n";
			continue;
		}
		body += "User " + std::to_string(n) + ": " + was + " -> " + now + "\r\nNo USER.IDX entry for user " +
		    std::to_string(n) + "; the index is left alone for that user.\r\n";
		changes.push_back({ (long)n, was, now });
	}
	const std::string loss = caseloss(changes);
	ASSERT_EQ(loss,
	    "8 handles in mixed case would lose their capitals:\r\n"
	    "  User 1: McNAME 1 -> Mcname 1\r\n"
	    "  User 2: McNAME 2 -> Mcname 2\r\n"
	    "  User 3: McNAME 3 -> Mcname 3\r\n"
	    "  User 4: McNAME 4 -> Mcname 4\r\n"
	    "  User 5: McNAME 5 -> Mcname 5\r\n"
	    "  and 3 more\r\n"
	    "2 handles would keep capitals from 0x80 up beside letters made lower case:\r\n"
	    "  User 8: MxM\x9aLLER -> Mxm\x9aller\r\n"
	    "  User 10: SV\x90N -> Sv\x90n\r\n" + lossadvice);

	const keeplist k = parsed("McKEPT\n");
	options o = with(k);
	o.dryrun = true;
	fakereset(setup, "", lst);
	EXPECT_EQ(namecase(o), 0);
	EXPECT_EQ(fake.out, dryhead + body + loss +
	    "10 active users: 9 handles would change in USER.LST, 0 entries in USER.IDX; 9 users have no index "
	    "entry.\r\n"
	    "1 handle that would change is kept as it is.\r\n");

	/* nothing lost: no report at all */
	fakereset(setup, "", userlist({ { "SYSOP", 0 }, { "DJ KOOL", 0 }, { "\x8fSA", 0 } }));
	o.keep = nullptr;
	EXPECT_EQ(namecase(o), 0);
	EXPECT_EQ(fake.out.find("capitals"), std::string::npos) << fake.out;
	EXPECT_EQ(fake.out.find(lossadvice), std::string::npos) << fake.out;
}

/*
 * What the case rule loses, as flattens and strands tell it and as the
 * tests' own rule does: mixed case whose capitals are lowered; a capital
 * from 0x80 up left inside a word whose letters are lowered.
 */
TEST(keep, caselosskinds)
{
	const struct {
		const char *old, *now;
		bool flat, strand;
	} rows[] = {
		{ "McDonald", "Mcdonald", true, false },
		{ "DJ KOOL", "Dj Kool", false, false },
		{ "G\x9aNTER", "G\x9anter", false, true },
		{ "\x8fSA", "\x8fsa", false, false },			/* ÅSA: the capital starts its word */
		{ "mcDONALD", "Mcdonald", true, false },
		{ "Mc Donald", "Mc Donald", false, false },		/* title case already */
		{ "iCE", "Ice", true, false },
		{ "mixed Case", "Mixed Case", false, false },		/* no capital lowered */
		{ "\x99" "DE", "\x99" "de", false, false },		/* ÖDE */
		{ "DE\x99", "De\x99", false, true },
		{ "OLA \x99\x99", "Ola \x99\x99", false, false },	/* ÖÖ: nothing lowered in that word */
		{ "\x99\x99 OLA", "\x99\x99 Ola", false, false },	/* nor here: OLA has no high capital */
		{ "A\xe4" "B", "A\xe4" "b", false, true },		/* AΣB */
		{ "G\x81NTER", "G\x81nter", false, false },		/* ü is no capital */
		{ "GxM\x9aLLER", "Gxm\x9aller", true, true },
		{ "", "", false, false },
	};

	for (const auto &r : rows) {
		char field[namesize] = {};

		SCOPED_TRACE(r.old);
		strncpy(field, r.old, namesize - 1);
		titlecase(field);
		ASSERT_STREQ(field, r.now);
		EXPECT_EQ(flattens(r.old, r.now), r.flat);
		EXPECT_EQ(strands(r.old, r.now), r.strand);
		EXPECT_EQ(flattened(r.old), r.flat);
		EXPECT_EQ(stranded(r.old), r.strand);
	}
}

/* The user numbers and the entries a run writes, from each write it makes to a user file. */
struct writes {
	std::set<long> records, entries;
};

void
watchwrites(writes &w)
{
	fake.before = [&w](int file, const char *what, long pos, const char *, long n) {
		if (strcmp(what, "write") != 0 || (file != fakelst && file != fakeidx))
			return;
		EXPECT_EQ(n, (long)namesize);
		if (file == fakelst)
			w.records.insert(pos / userrecsize);
		else
			w.entries.insert(pos / smalrecsize);
	};
}

/*
 * A user is kept where a line names the text of its first entry, though
 * its handle differs: record and entry as they are, also with -u for a
 * handle -u would keep too.  A line that names a user's second entry, or
 * an inactive user's entry, names nobody.  Where lines name both a
 * user's handle and its entry's text, the preview gives the handle's.
 */
TEST(keep, keptbyentry)
{
	const std::string lst = userlist({ { "SYSOP", 0 }, { "NEW NAME", 0 }, { "BOB", 0 }, { "CAT", 0 }, { "GONE", 1 },
	    { "DAN", 0 }, { "eve", 0 } });
	const std::string idx = nameindex({ { "OLD NAME", 1 }, { "BOB", 2 }, { "CAT", 3 }, { "OLD CAT", 3 },
	    { "GONE ENTRY", 4 }, { "DANNY", 5 }, { "EVE OLD", 6 } });
	const keeplist k = parsed("OLD NAME\nOLD CAT\nDANNY\nDAN\nGONE ENTRY\nEVE OLD\n");
	const std::vector<keepname> names = { { 1, "OLD NAME" }, { 2, "OLD CAT" }, { 3, "DANNY" }, { 4, "DAN" },
		{ 5, "GONE ENTRY" }, { 6, "EVE OLD" } };
	const std::string warned = "Warning: --keep line 2 names no active user's handle: OLD CAT\r\n"
				   "Warning: --keep line 5 names no active user's handle: GONE ENTRY\r\n";
	const std::string wantlst = userlist({ { "SYSOP", 0 }, { "NEW NAME", 0 }, { "Bob", 0 }, { "Cat", 0 },
	    { "GONE", 1 }, { "DAN", 0 }, { "eve", 0 } });
	const std::string wantidx = nameindex({ { "OLD NAME", 1 }, { "Bob", 2 }, { "Cat", 3 }, { "OLD CAT", 3 },
	    { "GONE ENTRY", 4 }, { "DANNY", 5 }, { "EVE OLD", 6 } });
	const expected e = expectrun(lst, idx, false, names);

	ASSERT_EQ(keptusers(lst, idx, names), (std::vector<long>{ -1, 0, -1, -1, -1, 3, 5 }));
	ASSERT_TRUE(same(e.lst, wantlst));
	ASSERT_TRUE(same(e.idx, wantidx));
	ASSERT_EQ(e.out, warned + processing({ "BOB", "CAT" }));
	for (bool upper : { false, true }) {
		SCOPED_TRACE(upper ? "-u" : "");
		options o = with(k);
		writes w;

		o.upperonly = upper;
		fakereset(setup, idx, lst);
		watchwrites(w);
		EXPECT_EQ(namecase(o), 0);
		fake.before = nullptr;
		EXPECT_EQ(fake.out, go + e.out);
		EXPECT_TRUE(same(fake.files[fakelst].bytes, wantlst));
		EXPECT_TRUE(same(fake.files[fakeidx].bytes, wantidx));
		EXPECT_EQ(w.records, (std::set<long>{ 2, 3 }));
		EXPECT_EQ(w.entries, (std::set<long>{ 1, 2 }));

		o.dryrun = true;
		fakereset(setup, idx, lst);
		EXPECT_EQ(namecase(o), 0);
		EXPECT_EQ(fake.out, dryhead + warned +
		    "User 1: NEW NAME kept (--keep line 1)\r\n"
		    "User 2: BOB -> Bob\r\n"
		    "User 3: CAT -> Cat\r\n"
		    "User 5: DAN kept (--keep line 4)\r\n"
		    "User 6: eve kept (--keep line 6)\r\n"
		    "5 active users: 2 handles would change in USER.LST, 2 entries in USER.IDX; 0 users have no index "
		    "entry.\r\n"
		    "3 handles that would change are kept as they are.\r\n" + warned);
	}
}

/*
 * The board gives a user's entry a handle the list holds after the run
 * chose its users, before it converts the entries: the entry is left, and
 * so is its record, whether the board renamed the record too or not, as
 * a run that found them so from the start would leave them; a second run
 * with the list leaves them again.
 */
TEST(keep, keptnow)
{
	const std::string lst = userlist({ { "SYSOP", 0 }, { "ANN", 0 }, { "BOB", 0 }, { "CAT", 0 } });
	const std::string idx = nameindex({ { "BOB", 2 }, { "ANN", 1 }, { "CAT", 3 } });
	const keeplist k = parsed("ZED\n");
	const std::vector<keepname> names = { { 1, "ZED" } };
	const std::string left = "USER.IDX entry 0 for user 2 holds a handle --keep lists now; it was left alone, and so "
				 "is USER.LST record 2.\r\n";
	const struct {
		const char *what;
		bool record;	/* the board renames the record too */
		std::string lst, idx;	/* what the run leaves */
	} rows[] = {
		{ "record and entry", true, userlist({ { "SYSOP", 0 }, { "Ann", 0 }, { "ZED", 0 }, { "Cat", 0 } }),
		    nameindex({ { "ZED", 2 }, { "Ann", 1 }, { "Cat", 3 } }) },
		{ "the entry alone", false, userlist({ { "SYSOP", 0 }, { "Ann", 0 }, { "BOB", 0 }, { "Cat", 0 } }),
		    nameindex({ { "ZED", 2 }, { "Ann", 1 }, { "Cat", 3 } }) },
	};

	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		std::string renamedlst = lst, renamedidx = idx;
		bool listread = false, renamed = false;

		if (r.record)
			renamedlst.replace(2 * userrecsize, 3, "ZED");	/* over BOB: the bytes after its NUL stay */
		renamedidx.replace(0, 3, "ZED");
		const expected e = expectrun(renamedlst, renamedidx, false, names);
		ASSERT_TRUE(same(e.lst, r.lst));
		ASSERT_TRUE(same(e.idx, r.idx));

		fakereset(setup, idx, lst);
		fake.before = [&](int file, const char *what, long, const char *, long) {
			if (strcmp(what, "read") != 0)
				return;
			if (file == fakelst)
				listread = true;
			else if (file == fakeidx && listread && !renamed) {	/* the index sweep's read */
				fake.files[fakelst].bytes = renamedlst;
				fake.files[fakeidx].bytes = renamedidx;
				renamed = true;
			}
		};
		EXPECT_EQ(namecase(with(k)), 0);
		fake.before = nullptr;
		EXPECT_TRUE(renamed);
		EXPECT_EQ(fake.out, go + "Warning: --keep line 1 names no active user's handle: ZED\r\n" + left +
		    processing({ "ANN", "CAT" }));
		EXPECT_TRUE(same(fake.files[fakelst].bytes, r.lst));
		EXPECT_TRUE(same(fake.files[fakeidx].bytes, r.idx));

		const expected again = expectrun(r.lst, r.idx, false, names);
		writes w;
		ASSERT_TRUE(same(again.lst, r.lst));
		ASSERT_TRUE(same(again.idx, r.idx));
		fakereset(setup, r.idx, r.lst);
		watchwrites(w);
		EXPECT_EQ(namecase(with(k)), 0);
		fake.before = nullptr;
		EXPECT_EQ(fake.out, go + processing({ "Ann", "Cat" }));
		EXPECT_TRUE(same(fake.files[fakelst].bytes, r.lst));
		EXPECT_TRUE(same(fake.files[fakeidx].bytes, r.idx));
		EXPECT_TRUE(w.records.empty() && w.entries.empty());
	}
}

/* The line of a list that names two users, in a run; a preview's warning has "Warning: " before it. */
std::string
twousers(long line, const std::string &glyphs, const std::string &bytes)
{
	return "--keep line " + std::to_string(line) + " names two active users' handles: " + glyphs +
	    " (the glyphs it spells) and " + bytes + " (its bytes); namecase will not guess: give the one you mean "
	    "as the glyphs a preview shows for it on a UTF-8 terminal.\r\n";
}

/*
 * A line of glyphs whose own bytes are an active user's handle, while
 * its glyphs name another active user by its handle or its entry's
 * text, can't be told which was meant: the run says so for each such
 * line after the other warnings and stops before it writes, status 1;
 * with -b, after the backup.  The preview warns of it as of what stops
 * a run, status 1.
 */
TEST(keep, twousers)
{
	const std::string lst = userlist({ { "SYSOP", 0 }, { "G\x9aNTER", 0 }, { "G\xc3\x9cNTER", 0 }, { "BOB", 0 } });
	const std::string idx = nameindex({ { "G\x9aNTER", 1 }, { "G\xc3\x9cNTER", 2 }, { "BOB", 3 } });
	/* GUNTER's entry holds GÜNTER: the glyphs name GUNTER by its entry */
	const std::string bylst = userlist({ { "SYSOP", 0 }, { "GUNTER", 0 }, { "G\xc3\x9cNTER", 0 }, { "BOB", 0 } });
	const keeplist k = parsed("G\xc3\x9cNTER\nNOBODY\nG\xc3\x9cNTER\n");
	const std::vector<keepname> names = { { 1, "G\x9aNTER", "G\xc3\x9cNTER" }, { 2, "NOBODY" },
		{ 3, "G\x9aNTER", "G\xc3\x9cNTER" } };
	const std::string warned = "Warning: --keep line 2 names no active user's handle: NOBODY\r\n";
	const std::string doubts = twousers(1, "G\x9aNTER", "G\xc3\x9cNTER") + twousers(3, "G\x9aNTER", "G\xc3\x9cNTER");
	const std::string previewdoubts = "Warning: " + twousers(1, "G\x9aNTER", "G\xc3\x9cNTER") + "Warning: " +
	    twousers(3, "G\x9aNTER", "G\xc3\x9cNTER");

	for (const std::string &l : { lst, bylst }) {
		SCOPED_TRACE(l == lst ? "by handle" : "by entry");
		const expected e = expectrun(l, idx, false, names);

		ASSERT_TRUE(e.stops);
		ASSERT_EQ(e.out, warned + doubts + stoppedbefore);
		ASSERT_EQ(keepdoubts(l, idx, names, true), previewdoubts);
		for (bool backup : { false, true }) {
			SCOPED_TRACE(backup ? "-b" : "");
			options o = with(k);
			writes w;

			o.backup = backup;
			fakereset(setup, idx, l);
			watchwrites(w);
			EXPECT_EQ(namecase(o), 1);
			fake.before = nullptr;
			if (!backup) {
				EXPECT_EQ(fake.out, go + e.out);
			} else {
				EXPECT_TRUE(fake.out.size() > e.out.size() &&
				    fake.out.compare(fake.out.size() - e.out.size(), std::string::npos, e.out) == 0)
				    << fake.out;
				EXPECT_TRUE(same(fake.files[fakelstbak].bytes, l));
				EXPECT_TRUE(same(fake.files[fakeidxbak].bytes, idx));
			}
			EXPECT_TRUE(same(fake.files[fakelst].bytes, l));
			EXPECT_TRUE(same(fake.files[fakeidx].bytes, idx));
			EXPECT_TRUE(w.records.empty() && w.entries.empty());
		}

		options o = with(k);
		o.dryrun = true;
		fakereset(setup, idx, l);
		EXPECT_EQ(namecase(o), 1);
		EXPECT_EQ(fake.out, dryhead + warned + previewdoubts +
		    "User 1: " + l.substr(userrecsize, 6) + " kept (--keep line 1)\r\n"
		    "User 2: G\xc3\x9cNTER -> G\xc3\x9cnter\r\n"
		    "User 3: BOB -> Bob\r\n"
		    "3 active users: 2 handles would change in USER.LST, 2 entries in USER.IDX; 0 users have no index "
		    "entry.\r\n"
		    "1 handle that would change is kept as it is.\r\n" + warned + previewdoubts);
	}
}

/*
 * No doubt where the glyphs name no active user, though the bytes are a
 * handle: the line names the handle of its glyphs, and the user whose
 * handle is its bytes is converted; nor for a line of the bytes
 * themselves, which is read so.
 */
TEST(keep, glyphsnamenobody)
{
	const std::string lst = userlist({ { "SYSOP", 0 }, { "ANN", 0 }, { "G\xc3\x9cNTER", 0 }, { "REN\x82", 0 },
	    { "REN\xc3\xa9", 0 } });
	const std::string idx = nameindex({ { "ANN", 1 }, { "G\xc3\x9cNTER", 2 }, { "REN\x82", 3 }, { "REN\xc3\xa9", 4 } });
	const std::string doubt = "--keep line 1 spells G\x9aNTER, which is no active user's handle, in glyphs whose "
	    "bytes are the handle G\xc3\x9cNTER (its bytes); namecase will not guess: give the one you mean as the "
	    "glyphs a preview shows for it on a UTF-8 terminal.\r\n";
	const struct {
		std::string text;
		std::vector<keepname> names;
		std::string out;
		bool stops;
	} rows[] = {
		/* Its glyphs name no one, its bytes a user: which was meant can't be told. */
		{ "G\xc3\x9cNTER\n", { { 1, "G\x9aNTER", "G\xc3\x9cNTER" } }, doubt + stoppedbefore, true },
		/* The glyphs of the user's own bytes name it as it is. */
		{ "G\xe2\x94\x9c\xc2\xa3NTER\n", { { 1, "G\xc3\x9cNTER", "G\xe2\x94\x9c\xc2\xa3NTER" } },
		    processing({ "ANN", "REN\x82", "REN\xc3\xa9" }), false },
		/* Both users listed, each by glyphs of its own: no doubt, both kept. */
		{ "REN\xc3\xa9\nREN\xe2\x94\x9c\xe2\x8c\x90\n",
		    { { 1, "REN\x82", "REN\xc3\xa9" }, { 2, "REN\xc3\xa9", "REN\xe2\x94\x9c\xe2\x8c\x90" } },
		    processing({ "ANN", "G\xc3\x9cNTER" }), false },
	};

	for (const auto &r : rows) {
		const keeplist k = parsed(r.text);
		const expected e = expectrun(lst, idx, false, r.names);

		SCOPED_TRACE(r.text);
		ASSERT_EQ(e.stops, r.stops);
		ASSERT_EQ(e.out, r.out);
		fakereset(setup, idx, lst);
		EXPECT_EQ(namecase(with(k)), r.stops ? 1 : 0);
		EXPECT_EQ(fake.out, go + e.out);
		EXPECT_TRUE(same(fake.files[fakelst].bytes, e.lst));
		EXPECT_TRUE(same(fake.files[fakeidx].bytes, e.idx));
		if (r.stops) {
			EXPECT_EQ(fake.files[fakelst].bytes, lst);
			EXPECT_EQ(fake.files[fakeidx].bytes, idx);
		}
	}
}

/*
 * The preview names each user the list keeps, by handle or by entry,
 * also where the rule would leave the handle as it is, but counts only
 * those that would change; with -u, a user -u passes over is named only
 * where its handle would change, and one the list names is the list's.
 */
TEST(keep, previewunchanged)
{
	const std::string lst = userlist({ { "SYSOP", 0 }, { "Ann Lee", 0 }, { "BOB", 0 }, { "Mixed Fine", 0 },
	    { "lower case", 0 }, { "Done", 0 } });
	const std::string idx = nameindex({ { "Ann Lee", 1 }, { "BOB", 2 }, { "Mixed Fine", 3 }, { "lower case", 4 },
	    { "DONE OLD", 5 } });
	const keeplist k = parsed("Ann Lee\nDONE OLD\n");
	const struct {
		bool upper;
		std::string body;
	} rows[] = {
		{ false,
		    "User 1: Ann Lee kept (--keep line 1)\r\n"
		    "User 2: BOB -> Bob\r\n"
		    "User 4: lower case -> Lower Case\r\n"
		    "User 5: Done kept (--keep line 2)\r\n"
		    "5 active users: 2 handles would change in USER.LST, 2 entries in USER.IDX; 0 users have no index "
		    "entry.\r\n" },
		{ true,
		    "User 1: Ann Lee kept (--keep line 1)\r\n"
		    "User 2: BOB -> Bob\r\n"
		    "User 4: lower case kept (-u: it holds a lower-case letter)\r\n"
		    "User 5: Done kept (--keep line 2)\r\n"
		    "5 active users: 1 handle would change in USER.LST, 1 entry in USER.IDX; 0 users have no index "
		    "entry.\r\n"
		    "1 handle that would change is kept as it is.\r\n" },
	};

	for (const auto &r : rows) {
		options o = with(k);

		o.dryrun = true;
		o.upperonly = r.upper;
		fakereset(setup, idx, lst);
		EXPECT_EQ(namecase(o), 0);
		EXPECT_EQ(fake.out, dryhead + r.body) << (r.upper ? "-u" : "");
	}
}

/*
 * A user numbered past what an entry can hold (65536) is a user too: the
 * line that names only that user's handle is no line that names nobody,
 * and the user is kept, in the run and in the preview.
 */
TEST(keep, largeusernumber)
{
	const long last = 65536;
	std::string lst;

	lst.reserve((size_t)(last + 1) * userrecsize);
	lst += userbytes("SYSOP", 0, 0);
	for (long n = 1; n < last; n++)
		lst += userbytes("IDLE", n == 40000 ? 0 : 1, (unsigned)n);
	lst += userbytes("FAR AWAY", 0, 7);
	const keeplist k = parsed("FAR AWAY\n");
	const std::vector<keepname> names = { { 1, "FAR AWAY" } };
	const expected e = expectrun(lst, "", false, names);

	ASSERT_EQ(e.out, "Processing: IDLE\r\nNo USER.IDX entry for user 40000; the index is left alone for that user.\r\n");
	fakereset(setup, "", lst);
	EXPECT_EQ(namecase(with(k)), 0);
	EXPECT_EQ(fake.out, go + e.out);
	EXPECT_TRUE(same(fake.files[fakelst].bytes, e.lst));

	options o = with(k);
	o.dryrun = true;
	fakereset(setup, "", lst);
	EXPECT_EQ(namecase(o), 0);
	EXPECT_EQ(fake.out, dryhead +
	    "User 40000: IDLE -> Idle\r\n"
	    "No USER.IDX entry for user 40000; the index is left alone for that user.\r\n"
	    "User 65536: FAR AWAY kept (--keep line 1)\r\n"
	    "2 active users: 1 handle would change in USER.LST, 0 entries in USER.IDX; 1 user has no index entry.\r\n"
	    "1 handle that would change is kept as it is.\r\n");
}

/*
 * A user numbered past what an entry can hold whose handle holds a
 * lower-case letter: with -u, a preview names it as -u's to keep, with
 * a list or without one.
 */
TEST(keep, largeusernumberupper)
{
	const long last = 65536;
	std::string lst;

	lst.reserve((size_t)(last + 1) * userrecsize);
	lst += userbytes("SYSOP", 0, 0);
	for (long n = 1; n < last; n++)
		lst += userbytes("IDLE", 1, (unsigned)n);
	lst += userbytes("far away", 0, 7);
	const keeplist k = parsed("NOBODY\n");

	for (bool list : { false, true }) {
		SCOPED_TRACE(list ? "with a list" : "without a list");
		options o = {};

		o.keep = list ? &k : nullptr;
		o.dryrun = true;
		o.upperonly = true;
		fakereset(setup, "", lst);
		EXPECT_EQ(namecase(o), 0);
		const std::string warned = list ? "Warning: --keep line 1 names no active user's handle: NOBODY\r\n" : "";
		EXPECT_EQ(fake.out, dryhead + warned +
		    "User 65536: far away kept (-u: it holds a lower-case letter)\r\n"
		    "1 active user: 0 handles would change in USER.LST, 0 entries in USER.IDX; 0 users have no index "
		    "entry.\r\n"
		    "1 handle that would change is kept as it is.\r\n" + warned);
	}
}

/*
 * A line that names two users where one of them is numbered past what an
 * entry can hold, either of them: the run stops before it writes, as
 * anywhere on the board.
 */
TEST(keep, largeusernumbertwousers)
{
	const long last = 65536;
	const keeplist k = parsed("G\xc3\x9cNTER\n");
	const std::vector<keepname> names = { { 1, "G\x9aNTER", "G\xc3\x9cNTER" } };

	for (bool glyphsfar : { false, true }) {
		SCOPED_TRACE(glyphsfar ? "the glyphs' user far" : "the bytes' user far");
		std::string lst;

		lst.reserve((size_t)(last + 1) * userrecsize);
		lst += userbytes("SYSOP", 0, 0);
		for (long n = 1; n < last; n++)
			lst += n == 40000 ? userbytes(glyphsfar ? "G\xc3\x9cNTER" : "G\x9aNTER", 0, (unsigned)n) :
					    userbytes("IDLE", 1, (unsigned)n);
		lst += userbytes(glyphsfar ? "G\x9aNTER" : "G\xc3\x9cNTER", 0, 7);
		const expected e = expectrun(lst, "", false, names);

		ASSERT_EQ(e.out, "--keep line 1 names two active users' handles: G\x9aNTER (the glyphs it spells) and "
				 "G\xc3\x9cNTER (its bytes); namecase will not guess: give the one you mean as the glyphs a "
				 "preview shows for it on a UTF-8 terminal.\r\n" + stoppedbefore);
		fakereset(setup, "", lst);
		EXPECT_EQ(namecase(with(k)), 1);
		EXPECT_EQ(fake.out, go + e.out);
		EXPECT_TRUE(same(fake.files[fakelst].bytes, lst));
	}
}

/*
 * With -b, both .bak files there as copies of the files before any run:
 * a handle the list keeps, left as the copy holds it, is no sign of a
 * run that did not finish; one it does not keep is.
 */
TEST(keep, backupjudge)
{
	const std::string lst = userlist({ { "SYSOP", 0 }, { "ANN LEE", 0 }, { "Done Already", 0 } });
	const std::string idx = nameindex({ { "ANN LEE", 1 }, { "Done Already", 2 } });
	const std::string unfinished = "Each may be the copy made by a run that did not finish: a run without --backup\r\n"
				       "would go on, and keep them as they are.\r\n";
	const std::string finished = "Each may be the copy an earlier run made before it converted the files; that\r\n"
				     "run finished: no handle it would convert is left as the copy holds it.\r\n";
	const keeplist k = parsed("ANN LEE\n");

	for (bool keep : { false, true }) {
		options o = {};

		o.dryrun = true;
		o.backup = true;
		o.keep = keep ? &k : nullptr;
		fakereset(setup, idx, lst);
		fake.files[fakelstbak] = { true, lst, false };
		fake.files[fakeidxbak] = { true, idx, false };
		EXPECT_EQ(namecase(o), 1);
		EXPECT_NE(fake.out.find(keep ? finished : unfinished), std::string::npos) << fake.out;
		EXPECT_EQ(fake.out.find(keep ? unfinished : finished), std::string::npos) << fake.out;
	}
}

}  // namespace
