/*
 * The restore (--restore, --restore-from DIR) in process on the
 * in-memory host: the handles a conversion made put back from the copy
 * made before it, on boards that changed since; --only; the copy in a
 * folder; each refusal; every operation failing in turn and the power
 * lost before each; the order of the writes; the board writing during
 * the restore; the preview; and when the console is let out.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "board.h"
#include "fakehost.h"
#include "faultboards.h"
#include "keep.h"
#include "namecase.h"
#include "records.h"
#include "restoreboard.h"

namespace {

const std::string dryhead = "Dry run: nothing will be written.\r\n"
			    "SETUP.DAT is /board/SETUP.DAT\r\n"
			    "USER.IDX is /board/DATA/USER.IDX\r\n"
			    "USER.LST is /board/DATA/USER.LST\r\n";
const std::string dircopy = "The copy: /copy/USER.LST and /copy/USER.IDX.\r\n";

/* A restore from the copy beside the files, or from the folder /copy. */
options
restoring(int from = frombak)
{
	options o = {};

	o.restore = from;
	o.restoredir = from == fromdir ? "/copy" : nullptr;
	return o;
}

/* The board's files now, and the copy where a restore from there looks for it. */
void
lay(const std::string &lst, const std::string &idx, const std::string &copylst, const std::string &copyidx,
    int from = frombak)
{
	const int l = from == frombak ? fakelstbak : fakelstdir, i = from == frombak ? fakeidxbak : fakeidxdir;

	fakereset(setup, idx, lst);
	fake.files[l] = { true, copylst, false };
	fake.files[i] = { true, copyidx, false };
	fake.durable[l] = copylst;
	fake.durable[i] = copyidx;
}

void
lay(const backboard &b, int from = frombak)
{
	lay(b.lst, b.idx, b.copylst, b.copyidx, from);
}

/* Each operation the host is asked for, in order, with a write's bytes. */
struct hostop {
	int file;
	std::string what;
	long pos, n;
	std::string bytes;
};

void
watch(std::vector<hostop> &ops)
{
	ops.clear();
	fake.before = [&ops](int file, const char *what, long pos, const char *bytes, long n) {
		ops.push_back({ file, what, pos, n, strcmp(what, "write") == 0 ? std::string(bytes, (size_t)n) : "" });
	};
}

long
writesin(const std::vector<hostop> &ops)
{
	long n = 0;

	for (const hostop &o : ops)
		n += o.what == "write";
	return n;
}

/* The handle in the name field at off of a file, up to its NUL. */
std::string
handleat(const std::string &file, size_t off)
{
	const std::string field = file.substr(off, namesize);

	return field.substr(0, field.find('\0'));
}

/*
 * Whether got holds, unit by unit (size bytes each, a partial last one
 * too), either the unit the board left or the one a whole restore
 * leaves; done gets those put back.
 */
::testing::AssertionResult
unitwise(const std::string &now, const std::string &want, const std::string &got, size_t size, std::set<long> &done)
{
	done.clear();
	if (got.size() != now.size())
		return ::testing::AssertionFailure() << "size " << got.size() << ", not " << now.size();
	for (size_t at = 0; at < got.size(); at += size) {
		const std::string g = got.substr(at, size), n = now.substr(at, size), w = want.substr(at, size);

		if (g == w && w != n)
			done.insert((long)(at / size));
		else if (g != n)
			return ::testing::AssertionFailure() << "unit " << at / size << " is neither as the board left it "
			    "nor put back whole";
	}
	return ::testing::AssertionSuccess();
}

/*
 * Files a restore that stopped left: each record and entry as the board
 * left it or put back whole, and no record put back beside an entry of
 * its user that is not.  records and entries get those put back.
 */
::testing::AssertionResult
partlyback(const backboard &b, const std::string &lst, const std::string &idx, std::set<long> &records,
    std::set<long> &entries)
{
	::testing::AssertionResult a = unitwise(b.lst, wantlst(b), lst, userrecsize, records);

	if (!a)
		return a << " (USER.LST)";
	a = unitwise(b.idx, wantidx(b), idx, smalrecsize, entries);
	if (!a)
		return a << " (USER.IDX)";
	for (const backpair &p : b.pairs)
		if (records.count(p.record) && !entries.count(p.entry))
			return ::testing::AssertionFailure() << "record " << p.record << " put back, but not its entry " <<
			    p.entry;
	return ::testing::AssertionSuccess();
}

/*
 * The weaker claim for a write that stored only some of its bytes: every byte
 * that differs from the board's is one of the copy's handle in a field
 * to be put back, and no record holds the copy's handle beside an entry
 * of its user that does not.
 */
::testing::AssertionResult
bytewise(const backboard &b, const std::string &lst, const std::string &idx)
{
	const struct {
		const std::string &now, &got;
		const std::vector<backfield> &fields;
		size_t size;
		const char *name;
	} files[] = { { b.lst, lst, b.records, userrecsize, "USER.LST" }, { b.idx, idx, b.entries, smalrecsize, "USER.IDX" } };

	for (const auto &f : files) {
		std::string may = f.now;	/* each byte that may differ: the handle's */
		std::vector<bool> field(f.now.size());

		if (f.got.size() != f.now.size())
			return ::testing::AssertionFailure() << f.name << ": size " << f.got.size();
		for (const backfield &x : f.fields)
			for (size_t i = 0; i < x.handle.size(); i++) {
				may[(size_t)x.at * f.size + i] = x.handle[i];
				field[(size_t)x.at * f.size + i] = true;
			}
		for (size_t i = 0; i < f.now.size(); i++)
			if (f.got[i] != f.now[i] && (!field[i] || f.got[i] != may[i]))
				return ::testing::AssertionFailure() << f.name << ": byte " << i << " was written";
	}
	for (const backpair &p : b.pairs) {
		const std::string was = handleat(b.copylst, (size_t)p.record * userrecsize);

		if (handleat(lst, (size_t)p.record * userrecsize) == was &&
		    handleat(idx, (size_t)p.entry * smalrecsize) != handleat(wantidx(b), (size_t)p.entry * smalrecsize))
			return ::testing::AssertionFailure() << "record " << p.record << " put back, but not its entry " <<
			    p.entry;
	}
	return ::testing::AssertionSuccess();
}

bool
endswith(const std::string &s, const std::string &tail)
{
	return s.size() >= tail.size() && s.compare(s.size() - tail.size(), std::string::npos, tail) == 0;
}

/* The users whose "User N: NOW -> COPY" line out holds, in order. */
std::vector<long>
shown(const std::string &out)
{
	std::vector<long> users;
	size_t at = 0, end;

	for (; (end = out.find("\r\n", at)) != std::string::npos; at = end + 2) {
		const std::string line = out.substr(at, end - at);

		if (line.compare(0, 5, "User ") == 0 && line.find(" -> ") != std::string::npos)
			users.push_back(std::stol(line.substr(5)));
	}
	return users;
}

/*
 * Whether files left by a restore that stopped are as its last lines
 * say: nothing written (a refusal, or stopped before it wrote), no
 * record written (stopped among the entries), or every entry put back
 * and the record of each user shown before the last.
 */
::testing::AssertionResult
astold(const backboard &b, const std::string &out, const std::set<long> &records, const std::set<long> &entries)
{
	if (endswith(out, "Nothing was changed.\r\n") || endswith(out, backstoppedbefore)) {
		if (!records.empty() || !entries.empty())
			return ::testing::AssertionFailure() << "written, though it says not: " << out;
	} else if (endswith(out, backstoppedinindex)) {
		if (!records.empty())
			return ::testing::AssertionFailure() << "a record written, though it says not: " << out;
	} else if (endswith(out, backstopped)) {
		if (entries.size() != b.entries.size())
			return ::testing::AssertionFailure() << "not every entry put back: " << out;
		std::vector<long> users = shown(out);
		if (!users.empty())
			users.pop_back();
		for (long u : users)
			if (!records.count(u))
				return ::testing::AssertionFailure() << "record " << u << " not put back: " << out;
	}
	return ::testing::AssertionSuccess();
}

/*
 * A whole restore on each board, converted by a real run with -b, then
 * changed by the board: exactly the handles of the users that still
 * hold what the conversion made are put back, record and entry, each up
 * to its NUL; every other byte stays as the board left it; each user a
 * conversion may have changed and that is left is named, with why; the
 * users added since, the second entry of a user and the partial record
 * at the end are left alone; status 0.
 */
TEST(restore, putsback)
{
	for (const backboard &b : { smallboard(), manyboard() }) {
		SCOPED_TRACE(b.what);
		options conv = {};

		conv.backup = true;
		fakereset(setup, b.copyidx, b.copylst);
		ASSERT_EQ(namecase(conv), 0) << fake.out;
		ASSERT_TRUE(same(fake.files[fakelst].bytes, b.convlst));
		ASSERT_TRUE(same(fake.files[fakeidx].bytes, b.convidx));
		ASSERT_TRUE(same(fake.files[fakelstbak].bytes, b.copylst));
		ASSERT_TRUE(same(fake.files[fakeidxbak].bytes, b.copyidx));
		const std::string baklst = fake.files[fakelstbak].bytes, bakidx = fake.files[fakeidxbak].bytes;

		lay(b.lst, b.idx, baklst, bakidx);
		EXPECT_EQ(namecase(restoring()), 0);
		EXPECT_EQ(fake.out, backgo + bakcopy + b.lines + "Put back " + b.summary);
		EXPECT_TRUE(same(fake.files[fakelst].bytes, wantlst(b)));
		EXPECT_TRUE(same(fake.files[fakeidx].bytes, wantidx(b)));
		EXPECT_EQ(fake.files[fakesetup].bytes, setup);
		EXPECT_TRUE(fake.files[fakelstbak].bytes == b.copylst && fake.files[fakeidxbak].bytes == b.copyidx);
	}
}

/*
 * A handle recased since the conversion, by the sysop mending the case
 * the rule lost or by its user, is no sign of another board's copy: its
 * user is left, record and entry, with the reason, and the rest are put
 * back.  A handle part the copy's and part its title case is a write cut
 * short only where the order of the writes can leave one: a restore's
 * in an entry beside its record as the conversion made it, a
 * conversion's in a record beside its entry converted; the line says so.
 */
TEST(restore, recasedsince)
{
	const std::string copylst = userlist({ { "SYSOP", 0 }, { "JEAN-LUC PICARD", 0 }, { "DJ KOOL", 0 },
	    { "JOHN SMITH", 0 } });
	const std::string copyidx = nameindex({ { "JEAN-LUC PICARD", 1 }, { "DJ KOOL", 2 }, { "JOHN SMITH", 3 } });
	const std::string sysop = "User 1: Jean-Luc Picard left as it is: renamed since the copy, which holds "
				  "JEAN-LUC PICARD\r\n";
	const std::string john = "User 3: John Smith -> JOHN SMITH\r\n";
	const std::string cut = " (a write of namecase's was cut short there)\r\n";
	const struct {
		const char *what;
		const char *name[3];	/* each user's handle now, record */
		const char *entry[3];	/* and entry */
		std::string lines;	/* between the copy's line and the summary */
		long users, left;	/* put back, record and entry each; left */
		const char *wantname[3];	/* each user's handle after, record */
		const char *wantentry[3];	/* and entry */
	} rows[] = {
		{ "the sysop mends a case the rule lost, record and entry",
		    { "Jean-Luc Picard", "Dj Kool", "John Smith" }, { "Jean-Luc Picard", "Dj Kool", "John Smith" },
		    sysop + "User 2: Dj Kool -> DJ KOOL\r\n" + john, 2, 1,
		    { "Jean-Luc Picard", "DJ KOOL", "JOHN SMITH" }, { "Jean-Luc Picard", "DJ KOOL", "JOHN SMITH" } },
		{ "a user recases record and entry as a write cut short could",
		    { "Jean-luc Picard", "DJ Kool", "John Smith" }, { "Jean-luc Picard", "DJ Kool", "John Smith" },
		    "User 1: Jean-luc Picard -> JEAN-LUC PICARD\r\n"
		    "User 2: DJ Kool left as it is: renamed since the copy, which holds DJ KOOL\r\n" + john, 2, 1,
		    { "JEAN-LUC PICARD", "DJ Kool", "JOHN SMITH" }, { "JEAN-LUC PICARD", "DJ Kool", "JOHN SMITH" } },
		{ "a record so recased beside its entry as the conversion made it",
		    { "Jean-luc Picard", "DJ Kool", "John Smith" }, { "Jean-luc Picard", "Dj Kool", "John Smith" },
		    "User 1: Jean-luc Picard -> JEAN-LUC PICARD\r\n"
		    "User 2: DJ Kool left as it is: renamed since the copy, which holds DJ KOOL\r\n" + john, 2, 1,
		    { "JEAN-LUC PICARD", "DJ Kool", "JOHN SMITH" }, { "JEAN-LUC PICARD", "Dj Kool", "JOHN SMITH" } },
		{ "an entry so recased beside its record as the conversion made it: a write cut short",
		    { "Jean-luc Picard", "Dj Kool", "John Smith" }, { "Jean-luc Picard", "DJ Kool", "John Smith" },
		    "User 1: Jean-luc Picard -> JEAN-LUC PICARD\r\nUser 2: Dj Kool -> DJ KOOL\r\n"
		    "Entry 1 for user 2: DJ Kool -> DJ KOOL" + cut + john, 3, 0,
		    { "JEAN-LUC PICARD", "DJ KOOL", "JOHN SMITH" }, { "JEAN-LUC PICARD", "DJ KOOL", "JOHN SMITH" } },
		{ "a record a conversion's write cut short, beside its entry converted",
		    { "Jean-luc Picard", "Dj Kool", "John SMITH" }, { "Jean-luc Picard", "Dj Kool", "John Smith" },
		    "User 1: Jean-luc Picard -> JEAN-LUC PICARD\r\nUser 2: Dj Kool -> DJ KOOL\r\n"
		    "User 3: John SMITH -> JOHN SMITH" + cut + "Entry 2 for user 3: John Smith -> JOHN SMITH\r\n", 3, 0,
		    { "JEAN-LUC PICARD", "DJ KOOL", "JOHN SMITH" }, { "JEAN-LUC PICARD", "DJ KOOL", "JOHN SMITH" } },
		{ "the same beside its entry recased too",
		    { "Jean-luc Picard", "Dj Kool", "John SMITH" }, { "Jean-luc Picard", "Dj Kool", "John SMITH" },
		    "User 1: Jean-luc Picard -> JEAN-LUC PICARD\r\nUser 2: Dj Kool -> DJ KOOL\r\n"
		    "User 3: John SMITH left as it is: renamed since the copy, which holds JOHN SMITH\r\n", 2, 1,
		    { "JEAN-LUC PICARD", "DJ KOOL", "John SMITH" }, { "JEAN-LUC PICARD", "DJ KOOL", "John SMITH" } },
	};

	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		const auto lst = [](const char *const name[3]) {
			return userlist({ { "SYSOP", 0 }, { name[0], 0 }, { name[1], 0 }, { name[2], 0 } });
		};
		const auto idx = [](const char *const name[3]) {
			return nameindex({ { name[0], 1 }, { name[1], 2 }, { name[2], 3 } });
		};

		lay(lst(r.name), idx(r.entry), copylst, copyidx);
		EXPECT_EQ(namecase(restoring()), 0);
		EXPECT_EQ(fake.out, backgo + bakcopy + r.lines + "Put back the handles of " + std::to_string(r.users) +
		    " users: " + std::to_string(r.users) + " in USER.LST, " + std::to_string(r.users) +
		    " in USER.IDX.\r\n" + (r.left > 0 ? "1 user left as it is, for the reasons above.\r\n" : ""));
		EXPECT_TRUE(same(fake.files[fakelst].bytes, lst(r.wantname)));
		EXPECT_TRUE(same(fake.files[fakeidx].bytes, idx(r.wantentry)));
	}
}

/*
 * From a named folder: the copy there, under the user files' own names,
 * whatever the .bak files beside them hold (here another board's); the
 * banner and the line of the copy name the folder.
 */
TEST(restore, fromdirectory)
{
	const std::string otherlst = userlist({ { "OPERATOR", 0 }, { "CAROL", 0 }, { "DAVE", 0 } });
	const std::string otheridx = nameindex({ { "CAROL", 1 }, { "DAVE", 2 } });

	for (const backboard &b : { smallboard(), manyboard() }) {
		for (bool baks : { false, true }) {
			SCOPED_TRACE(std::string(b.what) + (baks ? ", another board's .bak files beside" : ""));
			lay(b, fromdir);
			if (baks) {
				fake.files[fakelstbak] = { true, otherlst, false };
				fake.files[fakeidxbak] = { true, otheridx, false };
			}
			EXPECT_EQ(namecase(restoring(fromdir)), 0);
			EXPECT_EQ(fake.out, backbanner("/copy") + "\r\n" + dircopy + b.lines + "Put back " + b.summary);
			EXPECT_TRUE(same(fake.files[fakelst].bytes, wantlst(b)));
			EXPECT_TRUE(same(fake.files[fakeidx].bytes, wantidx(b)));
		}
	}
}

/* A file of handles for --only, read as the command line reads it. */
keeplist
onlylist(const std::string &text)
{
	keeplist k;
	std::string why;

	fake.ownfiles["only.txt"] = text;
	EXPECT_EQ(keepread("only.txt", k, why), 0) << why;
	return k;
}

/*
 * --only FILE: only the users a line names by the copy's handle, or by
 * the text of the copy's first entry with the user's number, are put
 * back, or left with why; every other user stays as the board left it.
 * A line that names no active user's handle in the copy (the handle as
 * the conversion made it, an inactive user's, nobody's) is warned of
 * before the first user, and again after a preview's summary.
 */
TEST(restore, only)
{
	const backboard b = smallboard();
	const std::string text = "ANN LEE\n"		/* 1: user 1, by its handle in the copy */
				 "HAL OLD\r\n"		/* 2: user 10, by the copy's entry */
				 "NOBODY\n"		/* 3 */
				 "Ann Lee\n"		/* 4: user 1's handle now, not the copy's */
				 "BOB SMITH\n"		/* 5: left: renamed since */
				 "OLD INACTIVE\n"	/* 6: inactive in the copy */
				 "KEN\n"		/* 7: holds the copy's handle already */
				 "Already Fine\n";	/* 8: the conversion left it */
	const std::string warned =
	    "Warning: --only line 3 names no active user's handle in the copy: NOBODY\r\n"
	    "Warning: --only line 4 names no active user's handle in the copy: Ann Lee\r\n"
	    "Warning: --only line 6 names no active user's handle in the copy: OLD INACTIVE\r\n";
	const std::string lines =
	    "User 1: Ann Lee -> ANN LEE\r\n"
	    "User 2: ROBERT SMITH left as it is: renamed since the copy, which holds BOB SMITH\r\n"
	    "User 10: Hal -> HAL\r\n"
	    "Entry 9 for user 10: Hal Old -> HAL OLD\r\n"
	    "USER.LST ends in a partial record of 99 bytes (record 17); it was left alone.\r\n";
	const std::string summary = "the handles of 2 users: 2 in USER.LST, 2 in USER.IDX.\r\n"
				    "1 user left as it is, for the reasons above.\r\n"
				    "1 user holds the copy's handles already.\r\n";
	const std::string lst = laid(b.lst, { { 1, "ANN LEE" }, { 10, "HAL" } }, userrecsize);
	const std::string idx = laid(b.idx, { { 2, "ANN LEE" }, { 9, "HAL OLD" } }, smalrecsize);

	lay(b);
	const keeplist k = onlylist(text);
	options o = restoring();
	o.only = &k;
	EXPECT_EQ(namecase(o), 0);
	EXPECT_EQ(fake.out, backgo + bakcopy + warned + lines + "Put back " + summary);
	EXPECT_TRUE(same(fake.files[fakelst].bytes, lst));
	EXPECT_TRUE(same(fake.files[fakeidx].bytes, idx));

	std::vector<hostop> ops;
	o.dryrun = true;
	lay(b);
	watch(ops);
	EXPECT_EQ(namecase(o), 0);
	fake.before = nullptr;
	EXPECT_EQ(fake.out, dryhead + bakcopy + warned + lines + "A restore would put back " + summary + warned);
	EXPECT_EQ(writesin(ops), 0);
	EXPECT_TRUE(fake.files[fakelst].bytes == b.lst && fake.files[fakeidx].bytes == b.idx);
}

/*
 * A --only line of glyphs whose own bytes are a handle in the copy that
 * no line names: which user was meant can't be told, whether its glyphs
 * name another user or none.  A run says so and stops before it writes,
 * status 1; a preview warns of it as of what stops a run, status 1.
 */
TEST(restore, onlydoubt)
{
	const std::string doubt = " (its bytes); namecase will not guess: give the one you mean as the glyphs a "
				  "preview shows for it on a UTF-8 terminal.\r\n";
	const struct {
		const char *what;
		std::string copylst, copyidx, lst, idx;
		std::string line, lines, summary;
	} rows[] = {
		{ "the glyphs name another user",
		    userlist({ { "SYSOP", 0 }, { "G\x9aNTER", 0 }, { "G\xc3\x9cNTER", 0 }, { "BOB", 0 } }),
		    nameindex({ { "G\x9aNTER", 1 }, { "G\xc3\x9cNTER", 2 }, { "BOB", 3 } }),
		    userlist({ { "SYSOP", 0 }, { "G\x9anter", 0 }, { "G\xc3\x9cnter", 0 }, { "Bob", 0 } }),
		    nameindex({ { "G\x9anter", 1 }, { "G\xc3\x9cnter", 2 }, { "Bob", 3 } }),
		    "--only line 1 names two active users' handles in the copy: G\x9aNTER (the glyphs it spells) and "
		    "G\xc3\x9cNTER" + doubt,
		    "User 1: G\x9anter -> G\x9aNTER\r\n",
		    "A restore would put back the handles of 1 user: 1 in USER.LST, 1 in USER.IDX.\r\n" },
		{ "the glyphs name nobody",
		    userlist({ { "SYSOP", 0 }, { "G\xc3\x9cNTER", 0 }, { "BOB", 0 } }),
		    nameindex({ { "G\xc3\x9cNTER", 1 }, { "BOB", 2 } }),
		    userlist({ { "SYSOP", 0 }, { "G\xc3\x9cnter", 0 }, { "Bob", 0 } }),
		    nameindex({ { "G\xc3\x9cnter", 1 }, { "Bob", 2 } }),
		    "--only line 1 spells G\x9aNTER, which is no active user's handle in the copy, in glyphs whose bytes "
		    "are the handle G\xc3\x9cNTER" + doubt,
		    "", "A restore would put back the handles of 0 users: 0 in USER.LST, 0 in USER.IDX.\r\n" },
	};

	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		std::vector<hostop> ops;

		lay(r.lst, r.idx, r.copylst, r.copyidx);
		const keeplist k = onlylist("G\xc3\x9cNTER\n");
		options o = restoring();
		o.only = &k;
		watch(ops);
		EXPECT_EQ(namecase(o), 1);
		fake.before = nullptr;
		EXPECT_EQ(fake.out, backgo + bakcopy + r.line + backstoppedbefore);
		EXPECT_EQ(writesin(ops), 0);
		EXPECT_TRUE(fake.files[fakelst].bytes == r.lst && fake.files[fakeidx].bytes == r.idx);

		o.dryrun = true;
		lay(r.lst, r.idx, r.copylst, r.copyidx);
		EXPECT_EQ(namecase(o), 1);
		EXPECT_EQ(fake.out, dryhead + bakcopy + "Warning: " + r.line + r.lines + r.summary + "Warning: " + r.line);
	}
}

/*
 * A conversion's entry whose copy's text differs from the copy's
 * handle, though both now hold one text: the run and the preview show
 * the entry's line too, as the entry does not become the record's
 * handle.
 */
TEST(restore, entrylinewherecopiesdiffer)
{
	const std::string copylst = userlist({ { "SYSOP", 0 }, { "DJ KOOL", 0 } });
	const std::string copyidx = nameindex({ { "dj kool", 1 } });
	const std::string lst = userlist({ { "SYSOP", 0 }, { "Dj Kool", 0 } });
	const std::string idx = nameindex({ { "Dj Kool", 1 } });
	options conv = {};

	fakereset(setup, copyidx, copylst);
	ASSERT_EQ(namecase(conv), 0);
	ASSERT_TRUE(fake.files[fakelst].bytes == lst && fake.files[fakeidx].bytes == idx);
	lay(lst, idx, copylst, copyidx);
	EXPECT_EQ(namecase(restoring()), 0);
	EXPECT_EQ(fake.out, backgo + bakcopy + "User 1: Dj Kool -> DJ KOOL\r\nEntry 0 for user 1: Dj Kool -> dj kool\r\n"
	    "Put back the handles of 1 user: 1 in USER.LST, 1 in USER.IDX.\r\n");
	EXPECT_TRUE(fake.files[fakelst].bytes == copylst && fake.files[fakeidx].bytes == copyidx);
}

/*
 * Users numbered past what an entry can hold are judged by their record
 * alone: put back, or left with why, also by --only; a user added past
 * the copy is left alone.
 */
TEST(restore, largeusernumber)
{
	const long last = 65537;
	std::string copylst, lst;

	copylst.reserve((size_t)(last + 1) * userrecsize);
	copylst += userbytes("SYSOP", 0, 0);
	for (long n = 1; n < 65536; n++)
		copylst += n == 40000 ? userbytes("IDLE ONE", 0, (unsigned)n) : userbytes("IDLE", 1, (unsigned)n);
	copylst += userbytes("FAR AWAY", 0, 7) + userbytes("FAR LEFT", 0, 8);
	lst = copylst;
	lst.replace(40000L * userrecsize, 8, "Idle One");
	lst.replace(65536L * userrecsize, 8, "Far Away");
	newname(lst, 65537L * userrecsize, "SOMEONE ELSE");
	lst += userbytes("FAR NEW", 0, 9);
	const std::string copyidx = nameindex({ { "IDLE ONE", 40000 } }), idx = nameindex({ { "Idle One", 40000 } });
	std::string want = lst;
	want.replace(40000L * userrecsize, 8, "IDLE ONE");
	want.replace(65536L * userrecsize, 8, "FAR AWAY");

	lay(lst, idx, copylst, copyidx);
	EXPECT_EQ(namecase(restoring()), 0);
	EXPECT_EQ(fake.out, backgo + bakcopy +
	    "User 40000: Idle One -> IDLE ONE\r\n"
	    "User 65536: Far Away -> FAR AWAY\r\n"
	    "User 65537: SOMEONE ELSE left as it is: renamed since the copy, which holds FAR LEFT\r\n"
	    "Put back the handles of 2 users: 2 in USER.LST, 1 in USER.IDX.\r\n"
	    "1 user left as it is, for the reasons above.\r\n");
	EXPECT_TRUE(same(fake.files[fakelst].bytes, want));
	EXPECT_TRUE(fake.files[fakeidx].bytes == copyidx);

	lay(lst, idx, copylst, copyidx);
	const keeplist k = onlylist("FAR AWAY\n");
	options o = restoring();
	o.only = &k;
	EXPECT_EQ(namecase(o), 0);
	EXPECT_EQ(fake.out, backgo + bakcopy + "User 65536: Far Away -> FAR AWAY\r\n"
	    "Put back the handles of 1 user: 1 in USER.LST, 0 in USER.IDX.\r\n");
	std::string onlywant = lst;
	onlywant.replace(65536L * userrecsize, 8, "FAR AWAY");
	EXPECT_TRUE(same(fake.files[fakelst].bytes, onlywant));
	EXPECT_TRUE(fake.files[fakeidx].bytes == idx);
}

/*
 * Each operation on a file failing in turn, with an error or a full
 * disk: status 1, the fault said, and the files only partly restored
 * as the last lines say, each handle the board's or the copy's whole,
 * and never a record put back beside an entry that is not; a second
 * restore with the fault mended leaves exactly what one whole restore
 * does.
 */
TEST(restore, everyoperationinturn)
{
	for (const backboard &b : { smallboard(), manyboard() }) {
		lay(b);
		ASSERT_EQ(namecase(restoring()), 0) << b.what;
		const long total = fake.ops;

		for (int kind : { faileio, failenospc }) {
			for (long k = 1; k <= total; k++) {
				std::set<long> records, entries;

				lay(b);
				fake.failat = k;
				fake.failkind = kind;
				const int rc = namecase(restoring());
				if (fake.failed.empty())
					continue;
				SCOPED_TRACE(std::string(b.what) + ", kind " + std::to_string(kind) + ", operation " +
				    std::to_string(k) + " " + fake.failed + " of file " + std::to_string(fake.failedfile));
				EXPECT_EQ(rc, 1);
				EXPECT_NE(fake.out.find("Could not "), std::string::npos) << fake.out;
				EXPECT_EQ(fake.out.find("Put back the handles"), std::string::npos) << fake.out;
				const std::string lst = fake.files[fakelst].bytes, idx = fake.files[fakeidx].bytes;
				EXPECT_TRUE(partlyback(b, lst, idx, records, entries));
				EXPECT_TRUE(astold(b, fake.out, records, entries));

				lay(lst, idx, b.copylst, b.copyidx);
				EXPECT_EQ(namecase(restoring()), 0) << fake.out;
				EXPECT_TRUE(same(fake.files[fakelst].bytes, wantlst(b)));
				EXPECT_TRUE(same(fake.files[fakeidx].bytes, wantidx(b)));
			}
		}
	}
}

/*
 * A write that stores only the first half of its bytes (a disk that
 * fills up on the way): no byte but a handle's is written, and no record
 * holds the copy's handle beside an entry that does not; a second
 * restore with the fault mended finishes the job, as its closing lines
 * say and as a second conversion would after such a write.
 */
TEST(restore, shortwrite)
{
	const backboard b = smallboard();

	lay(b);
	ASSERT_EQ(namecase(restoring()), 0);
	const long total = fake.ops;

	for (long k = 1; k <= total; k++) {
		lay(b);
		fake.failat = k;
		fake.failkind = failshort;
		const int rc = namecase(restoring());
		if (fake.failed.empty())
			continue;
		SCOPED_TRACE("operation " + std::to_string(k) + " " + fake.failed + " of file " +
		    std::to_string(fake.failedfile));
		EXPECT_EQ(rc, 1);
		const std::string lst = fake.files[fakelst].bytes, idx = fake.files[fakeidx].bytes;
		EXPECT_TRUE(bytewise(b, lst, idx));

		lay(lst, idx, b.copylst, b.copyidx);
		EXPECT_EQ(namecase(restoring()), 0) << fake.out;
		EXPECT_TRUE(same(fake.files[fakelst].bytes, wantlst(b)));
		EXPECT_TRUE(same(fake.files[fakeidx].bytes, wantidx(b))) << fake.out;
	}
}

/* How a fault's line names the operation, and the file. */
std::string
verb(const std::string &op)
{
	return op == "sync" ? "flush" : op;
}

std::string
nameof(int file)
{
	switch (file) {
	case fakeidx: return "DATA\\USER.IDX";
	case fakelst: return "DATA\\USER.LST";
	case fakeidxbak: return "/board/DATA/USER.IDX.bak";
	case fakelstbak: return "/board/DATA/USER.LST.bak";
	default: return "?";
	}
}

/*
 * The line of each fault names the operation and the file it failed
 * on: a user file by the path SETUP.DAT gives, a copy by its name, also
 * while the copy is judged against its file.
 */
TEST(restore, faultnamesitsfile)
{
	const backboard b = smallboard();

	lay(b);
	ASSERT_EQ(namecase(restoring()), 0);
	const long total = fake.ops;

	for (long k = 1; k <= total; k++) {
		lay(b);
		fake.failat = k;
		namecase(restoring());
		ASSERT_FALSE(fake.failed.empty());
		SCOPED_TRACE("operation " + std::to_string(k) + " " + fake.failed + " of file " +
		    std::to_string(fake.failedfile));
		const std::string line = "Could not " + verb(fake.failed) + " " + nameof(fake.failedfile) +
		    ": Input/output error.\r\n";
		EXPECT_NE(fake.out.find(line), std::string::npos) << fake.out;
	}
}

/*
 * The power fails before each operation in turn, and after the last:
 * the disk keeps each file as of its last flush, with any choice of the
 * writes since.  The files are then the board's or partly restored, never
 * a record put back beside an entry that is not; a second restore
 * leaves exactly what one whole restore does.
 */
TEST(restore, powerlossatanypoint)
{
	for (const backboard &b : { smallboard(), manyboard() }) {
		lay(b);
		ASSERT_EQ(namecase(restoring()), 0) << b.what;
		const long total = fake.ops;

		for (long k = 1; k <= total + 1; k++) {
			lay(b);
			fake.crashat = k;
			namecase(restoring());
			fakecrash();
			const std::vector<fakewrite> lost = fake.crashunflushed;
			const std::string durablelst = fake.crashdurable[fakelst], durableidx = fake.crashdurable[fakeidx];

			for (unsigned p = 0; p < keptpatterns; p++) {
				SCOPED_TRACE(std::string(b.what) + ", power lost before operation " + std::to_string(k) +
				    ", kept writes pattern " + std::to_string(p));
				std::set<long> records, entries;

				fake.crashunflushed = lost;
				fake.crashdurable[fakelst] = durablelst;
				fake.crashdurable[fakeidx] = durableidx;
				const std::vector<bool> keep = fakekept(p);
				const auto kept = [&](size_t i) { return (bool)keep[i]; };
				const std::string lst = fakeafterloss(fakelst, kept), idx = fakeafterloss(fakeidx, kept);

				EXPECT_TRUE(partlyback(b, lst, idx, records, entries));
				lay(lst, idx, b.copylst, b.copyidx);
				EXPECT_EQ(namecase(restoring()), 0) << fake.out;
				EXPECT_TRUE(same(fake.files[fakelst].bytes, wantlst(b)));
				EXPECT_TRUE(same(fake.files[fakeidx].bytes, wantidx(b)));
			}
		}
	}
}

/*
 * The order of the writes: every USER.IDX write before the flush of
 * USER.IDX, and that before the first USER.LST write; each write the
 * copy's handle, its bytes up to its NUL, at the start of the name field
 * of a record or entry to be put back, and each block read again after
 * the first reads and before its writes.  Nothing is written to the
 * copy.
 */
TEST(restore, writeorder)
{
	for (const backboard &b : { smallboard(), manyboard() }) {
		SCOPED_TRACE(b.what);
		std::vector<hostop> ops;
		std::set<long> records, entries, wantrecords, wantentries;
		long idxsync = -1, firstlst = -1, lastidx = -1, lastcopyread = -1;

		lay(b);
		watch(ops);
		ASSERT_EQ(namecase(restoring()), 0);
		fake.before = nullptr;
		for (const backfield &f : b.records)
			wantrecords.insert(f.at);
		for (const backfield &f : b.entries)
			wantentries.insert(f.at);
		for (long i = 0; i < (long)ops.size(); i++) {
			const hostop &o = ops[(size_t)i];

			if (o.file == fakeidx && o.what == "sync" && idxsync < 0)
				idxsync = i;
			if (o.what != "write") {
				if (o.file == fakelstbak && o.what == "read" && firstlst < 0)
					lastcopyread = i;
				continue;
			}
			ASSERT_TRUE(o.file == fakeidx || o.file == fakelst) << "a write to file " << o.file;
			const size_t size = o.file == fakeidx ? smalrecsize : userrecsize;
			const std::vector<backfield> &fields = o.file == fakeidx ? b.entries : b.records;
			const long at = o.pos / (long)size;
			std::string handle;

			EXPECT_EQ(o.pos % (long)size, 0) << "a write inside a record or entry";
			for (const backfield &f : fields)
				if (f.at == at)
					handle = f.handle;
			EXPECT_EQ(o.bytes, handle) << (o.file == fakeidx ? "entry " : "record ") << at;
			EXPECT_EQ(o.bytes.find('\0'), std::string::npos);
			/* the block read again: the last read of the file before this write holds it, after the first reads */
			long read = i - 1;
			while (read >= 0 && !(ops[(size_t)read].file == o.file && ops[(size_t)read].what == "read"))
				read--;
			ASSERT_GE(read, 0);
			EXPECT_TRUE(ops[(size_t)read].pos <= o.pos && o.pos + o.n <= ops[(size_t)read].pos + ops[(size_t)read].n)
			    << "write at " << o.pos << " not in the block read last";
			if (o.file == fakeidx) {
				lastidx = i;
				entries.insert(at);
				EXPECT_GT(read, lastcopyread) << "entry " << at << " written from the first read";
			} else {
				if (firstlst < 0)
					firstlst = i;
				records.insert(at);
				EXPECT_GT(read, idxsync) << "record " << at << " written from a read before the entries";
			}
		}
		EXPECT_EQ(records, wantrecords);
		EXPECT_EQ(entries, wantentries);
		ASSERT_GE(idxsync, 0);
		EXPECT_LT(lastidx, idxsync) << "an entry written after USER.IDX was flushed";
		EXPECT_LT(idxsync, firstlst) << "a record written before USER.IDX was flushed";
	}
}

/*
 * The board writes during the restore, between its first reads and the
 * entry sweep's, or after the entries are flushed, before the record
 * sweep: an entry that no longer holds its user, or holds another text,
 * is left, and so is its user's record; a record renamed, made inactive
 * or with other bytes after the NUL of its name field is left, and said
 * so, with whether its entry was put back; a byte past the name field is
 * kept whatever is put back.  Everything else is put back.
 */
TEST(restore, boardwritesduringtherestore)
{
	const backboard b = smallboard();
	const std::string rec1 = "User 1: Ann Lee -> ANN LEE\r\n";
	const auto without = [&](const std::string &line) {
		std::string s = b.lines;
		return s.erase(s.find(line), line.size());
	};
	const auto after = [&](const std::string &line, const std::string &more) {
		std::string s = b.lines;
		return s.insert(s.find(line) + line.size(), more);
	};
	const std::string leftone = "Put back the handles of 6 users: 5 in USER.LST, 4 in USER.IDX.\r\n"
				    "5 users left as they are, for the reasons above.\r\n"
				    "1 user holds the copy's handles already.\r\n";
	const std::string recordleft = "Put back the handles of 6 users: 5 in USER.LST, 5 in USER.IDX.\r\n"
				       "5 users left as they are, for the reasons above.\r\n"
				       "1 user holds the copy's handles already.\r\n";
	enum { beforeentries, beforerecords };
	const struct {
		const char *what;
		int when;
		std::function<void(std::string &lst, std::string &idx)> board;
		std::set<long> records, entries;	/* those not put back */
		std::string out;			/* after the line of the copy */
	} rows[] = {
		{ "a user renamed, entry then record", beforeentries,
		    [](std::string &lst, std::string &idx) {
			    newname(idx, 2 * smalrecsize, "ANNIE");
			    newname(lst, userrecsize, "ANNIE");
		    },
		    { 1 }, { 2 },
		    "USER.IDX entry 2 for user 1 changed during the restore; it was left alone, and so is USER.LST "
		    "record 1.\r\n" + without(rec1) + leftone },
		{ "an entry moved", beforeentries,
		    [](std::string &, std::string &idx) {
			    const std::string one = entryof(idx, 1);
			    idx.replace(smalrecsize, smalrecsize, entryof(idx, 2));
			    idx.replace(2 * smalrecsize, smalrecsize, one);
		    },
		    { 1 }, { 2 },
		    "USER.IDX entry 2 no longer holds user 1; it was left alone, and so is USER.LST record 1.\r\n" +
			without(rec1) + leftone },
		{ "the record alone renamed before the entries", beforeentries,
		    [](std::string &lst, std::string &) { newname(lst, userrecsize, "ANNIE"); }, { 1 }, {},
		    after(rec1, "USER.LST record 1 changed during the restore; it was left alone, but its USER.IDX entry "
				"2 was put back already.\r\n") + recordleft },
		{ "a record renamed after the entries", beforerecords,
		    [](std::string &lst, std::string &) { newname(lst, 5 * userrecsize, "EVELYN"); }, { 5 }, {},
		    after("User 5: Eve -> EVE\r\n", "USER.LST record 5 changed during the restore; it was left alone, but "
						    "its USER.IDX entry 7 was put back already.\r\n") + recordleft },
		{ "a record made inactive after the entries", beforerecords,
		    [](std::string &lst, std::string &) { lst[10 * userrecsize + userinact] |= inactive; }, { 10 }, {},
		    after("Entry 9 for user 10: Hal Old -> HAL OLD\r\n", "USER.LST record 10 changed during the restore; "
		        "it was left alone, but its USER.IDX entry 9 was put back already.\r\n") + recordleft },
		{ "a byte after the NUL of a name field", beforerecords,
		    [](std::string &lst, std::string &) { lst[14 * userrecsize + 20] = (char)~lst[14 * userrecsize + 20]; },
		    { 14 }, {},
		    after("User 14: Len -> LEN\r\n", "USER.LST record 14 changed during the restore; it was left "
						     "alone.\r\n") +
			"Put back the handles of 6 users: 5 in USER.LST, 5 in USER.IDX.\r\n"
			"5 users left as they are, for the reasons above.\r\n"
			"1 user holds the copy's handles already.\r\n" },
		{ "a byte past the name field", beforerecords,
		    [](std::string &lst, std::string &) { lst[7 * userrecsize + 500] = (char)~lst[7 * userrecsize + 500]; },
		    {}, {}, b.lines + "Put back " + b.summary },
	};

	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		bool copyidxread = false, listread = false, done = false;
		long writes = 0;

		lay(b);
		fake.before = [&](int file, const char *what, long, const char *, long) {
			const bool read = strcmp(what, "read") == 0;

			writes += strcmp(what, "write") == 0;
			if (done)
				return;
			/*
			 * Once the copy's index is read, the next read of USER.LST is the first
			 * reads' last pass, and the next operation on USER.IDX the entry sweep's.
			 */
			if (file == fakeidxbak && read)
				copyidxread = true;
			if (file == fakelst && read && copyidxread)
				listread = true;
			if ((r.when == beforeentries && file == fakeidx && listread) ||
			    (r.when == beforerecords && file == fakeidx && strcmp(what, "sync") == 0)) {
				EXPECT_EQ(writes, r.when == beforeentries ? 0 : (long)b.entries.size());
				r.board(fake.files[fakelst].bytes, fake.files[fakeidx].bytes);
				done = true;
			}
		};
		EXPECT_EQ(namecase(restoring()), 0);
		fake.before = nullptr;
		EXPECT_TRUE(done);
		EXPECT_EQ(fake.out, backgo + bakcopy + r.out);

		std::string lst = b.lst, idx = b.idx;
		std::vector<backfield> records, entries;
		r.board(lst, idx);
		for (const backfield &f : b.records)
			if (!r.records.count(f.at))
				records.push_back(f);
		for (const backfield &f : b.entries)
			if (!r.entries.count(f.at))
				entries.push_back(f);
		EXPECT_TRUE(same(fake.files[fakelst].bytes, laid(lst, records, userrecsize)));
		EXPECT_TRUE(same(fake.files[fakeidx].bytes, laid(idx, entries, smalrecsize)));
	}
}

/*
 * Each copy a restore refuses, with the one line that says why, then
 * "Nothing was changed.", status 1 and nothing written; in a preview the
 * same line as a warning, status 1.
 */
TEST(restore, refusals)
{
	const backboard b = smallboard();
	const std::string other = userlist({ { "OPERATOR", 0 }, { "CAROL", 0 }, { "DAVE", 0 }, { "ERIN", 0 },
	    { "FRANK", 0 }, { "GRACE", 0 }, { "HEIDI", 0 }, { "IVAN", 0 }, { "JUDY", 0 }, { "MALLORY", 0 },
	    { "NIAJ", 0 }, { "OLIVIA", 0 }, { "PEGGY", 0 }, { "RUPERT", 0 }, { "SYBIL", 0 } });
	const std::string otheridx = nameindex({ { "CAROL", 1 }, { "DAVE", 2 }, { "ERIN", 3 }, { "FRANK", 4 },
	    { "GRACE", 5 }, { "HEIDI", 6 }, { "IVAN", 7 }, { "JUDY", 8 }, { "MALLORY", 9 }, { "NIAJ", 10 },
	    { "OLIVIA", 11 }, { "PEGGY", 12 }, { "RUPERT", 13 }, { "SYBIL", 14 } });
	const std::string lstbak = "/board/DATA/USER.LST.bak", idxbak = "/board/DATA/USER.IDX.bak";
	const std::string notlst = " is not a copy of DATA\\USER.LST from before a conversion: ";
	const std::string notidx = " is not a copy of DATA\\USER.IDX from before a conversion: ";
	const struct {
		const char *what;
		int from;
		std::function<void()> set;
		std::string line;
	} rows[] = {
		{ "no USER.LST.bak", frombak, [] { fake.files[fakelstbak].present = false; },
		    "Could not open the copy of DATA\\USER.LST, " + lstbak + ": No such file or directory" },
		{ "no USER.IDX.bak", frombak, [] { fake.files[fakeidxbak].present = false; },
		    "Could not open the copy of DATA\\USER.IDX, " + idxbak + ": No such file or directory" },
		{ "no USER.LST in the folder", fromdir, [] { fake.files[fakelstdir].present = false; },
		    "Could not open the copy of DATA\\USER.LST in /copy: No such file or directory" },
		{ "no USER.IDX in the folder", fromdir, [] { fake.files[fakeidxdir].present = false; },
		    "Could not open the copy of DATA\\USER.IDX in /copy: No such file or directory" },
		{ "no such folder", fromdir, [] { fake.copydir = "/elsewhere"; },
		    "Could not open the copy of DATA\\USER.LST in /copy: No such file or directory" },
		{ "USER.LST.bak is USER.LST", frombak, [] { fake.isuser[fakelstbak] = fakelst; },
		    lstbak + notlst + "it is DATA\\USER.LST itself, under another name" },
		{ "USER.LST.bak is USER.IDX", frombak, [] { fake.isuser[fakelstbak] = fakeidx; },
		    lstbak + notlst + "it is DATA\\USER.IDX itself, under another name" },
		{ "USER.IDX.bak is USER.IDX", frombak, [] { fake.isuser[fakeidxbak] = fakeidx; },
		    idxbak + notidx + "it is DATA\\USER.IDX itself, under another name" },
		{ "the folder's USER.LST is USER.LST", fromdir, [] { fake.isuser[fakelstdir] = fakelst; },
		    "/copy/USER.LST" + notlst + "it is DATA\\USER.LST itself, under another name" },
		{ "USER.LST.bak longer", frombak,
		    [&] { fake.files[fakelstbak].bytes = b.copylst + userbytes("X", 0, 40) + userbytes("Y", 0, 41) +
			      userbytes("Z", 0, 42); },
		    lstbak + notlst + "it is longer than DATA\\USER.LST" },
		{ "USER.IDX.bak longer", frombak,
		    [&] { fake.files[fakeidxbak].bytes = b.copyidx + nameindex({ { "X", 20 }, { "Y", 21 }, { "Z", 22 } }); },
		    idxbak + notidx + "it is longer than DATA\\USER.IDX" },
		{ "USER.LST.bak another board's", frombak, [&] { fake.files[fakelstbak].bytes = other; },
		    lstbak + notlst + "fewer than half of its handles are those of DATA\\USER.LST" },
		{ "USER.IDX.bak another board's", frombak, [&] { fake.files[fakeidxbak].bytes = otheridx; },
		    idxbak + notidx + "fewer than half of its handles are those of DATA\\USER.IDX" },
		{ "USER.LST.bak of record 0 alone", frombak,
		    [] { fake.files[fakelstbak].bytes = userbytes("SYSOP", 0, 0); },
		    lstbak + notlst + "it holds no user's record" },
		{ "USER.IDX.bak empty", frombak, [] { fake.files[fakeidxbak].bytes = ""; },
		    idxbak + notidx + "it holds no whole entry" },
		{ "the copies one file", frombak, [] { fake.isuser[fakeidxbak] = fakelstbak; },
		    lstbak + " and " + idxbak + " are one file, or could not be told apart" },
		{ "a copy that can't be read", frombak, [] { fake.failat = 1; },
		    "Could not read " + lstbak + ": Input/output error" },
	};

	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		for (bool dry : { false, true }) {
			std::vector<hostop> ops;
			options o = restoring(r.from);

			o.dryrun = dry;
			lay(b, r.from);
			r.set();
			const std::string lst = fake.files[fakelst].bytes, idx = fake.files[fakeidx].bytes;
			watch(ops);
			EXPECT_EQ(namecase(o), 1) << (dry ? "preview" : "run");
			fake.before = nullptr;
			if (dry) {
				/* a copy not opened ends a preview before it shows the user files: it may be the console's */
				const bool opened = r.line.compare(0, 14, "Could not open") != 0;
				const bool could = r.line.compare(0, 5, "Could") == 0;

				EXPECT_EQ(fake.out, (opened ? dryhead : dryhead.substr(0, dryhead.find("USER.IDX is"))) +
				    "Warning: " + (could ? "a restore c" + r.line.substr(1) : r.line) + ".\r\n");
			} else {
				EXPECT_EQ(fake.out, backbanner(r.from == fromdir ? "/copy" : "") + "\r\n" + r.line +
				    ".\r\nNothing was changed.\r\n");
			}
			EXPECT_EQ(writesin(ops), 0);
			EXPECT_TRUE(fake.files[fakelst].bytes == lst && fake.files[fakeidx].bytes == idx);
			if (dry) {
				EXPECT_EQ(fake.openedrw, 0);
			}
		}
	}
}

/*
 * Another program on a user file: the run stops before it reads a copy
 * (each is open already, so that no console text goes into one), in the
 * conversion's words; a preview warns and goes on, says the warning
 * again after its summary, and ends with status 1.
 */
TEST(restore, liveboard)
{
	const backboard b = smallboard();
	const struct {
		int file;
		std::string says;
	} rows[] = {
		{ fakeidx, "DATA\\USER.IDX is open for writing in another program; is the board running?\r\n" },
		{ fakelst, "DATA\\USER.LST is open for writing in another program; is the board running?\r\n" },
	};

	for (const auto &r : rows) {
		SCOPED_TRACE(r.says);
		std::vector<hostop> ops;

		lay(b);
		fake.held[r.file] = hwriter;
		watch(ops);
		EXPECT_EQ(namecase(restoring()), 1);
		fake.before = nullptr;
		EXPECT_EQ(fake.out, backgo + r.says + "Stop it, then run namecase again.  Nothing was changed.\r\n");
		for (const hostop &op : ops)
			EXPECT_TRUE(op.what == "close" && (op.file == fakelst || op.file == fakeidx || op.file == fakelstbak ||
					op.file == fakeidxbak))
			    << op.what << " of file " << op.file;
		EXPECT_TRUE(fake.files[fakelst].bytes == b.lst && fake.files[fakeidx].bytes == b.idx);

		options o = restoring();
		o.dryrun = true;
		lay(b);
		fake.held[r.file] = hwriter;
		EXPECT_EQ(namecase(o), 1);
		const std::string head = r.file == fakeidx ?
		    "USER.IDX is /board/DATA/USER.IDX\r\nWarning: " + r.says + "USER.LST is /board/DATA/USER.LST\r\n" :
		    "USER.IDX is /board/DATA/USER.IDX\r\nUSER.LST is /board/DATA/USER.LST\r\nWarning: " + r.says;
		EXPECT_EQ(fake.out, "Dry run: nothing will be written.\r\nSETUP.DAT is /board/SETUP.DAT\r\n" + head +
		    bakcopy + b.lines + "A restore would put back " + b.summary + "Warning: " + r.says);
		EXPECT_TRUE(fake.files[fakelst].bytes == b.lst && fake.files[fakeidx].bytes == b.idx);
	}
}

/*
 * The preview: the lines a run says, of what it would put back and what
 * it would leave, on files opened for reading only, with nothing
 * written; status 0.  A restore after a whole one has nothing to put
 * back: the users hold the copy's handles already, and those left are
 * left again.
 */
TEST(restore, previewandagain)
{
	for (const backboard &b : { smallboard(), manyboard() }) {
		SCOPED_TRACE(b.what);
		std::vector<hostop> ops;
		options o = restoring();

		o.dryrun = true;
		lay(b);
		watch(ops);
		EXPECT_EQ(namecase(o), 0);
		fake.before = nullptr;
		EXPECT_EQ(fake.out, dryhead + bakcopy + b.lines + "A restore would put back " + b.summary);
		EXPECT_EQ(writesin(ops), 0);
		EXPECT_EQ(fake.openedrw, 0);
		EXPECT_TRUE(fake.files[fakelst].bytes == b.lst && fake.files[fakeidx].bytes == b.idx);

		/* again, after a whole restore: the users left are left again, with the partial record */
		std::string left;
		long nleft = 0;
		size_t at = 0, end;
		for (; (end = b.lines.find("\r\n", at)) != std::string::npos; at = end + 2) {
			const std::string line = b.lines.substr(at, end + 2 - at);
			const bool isleft = line.find(" left as it is: ") != std::string::npos;

			nleft += isleft;
			if (isleft || line.compare(0, 9, "USER.LST ") == 0)
				left += line;
		}
		const std::string summary = " the handles of 0 users: 0 in USER.LST, 0 in USER.IDX.\r\n" +
		    std::to_string(nleft) + " users left as they are, for the reasons above.\r\n" +
		    std::to_string(b.heldafter) + " users hold the copy's handles already.\r\n";
		const std::string lst = wantlst(b), idx = wantidx(b);
		for (bool dry : { false, true }) {
			o.dryrun = dry;
			lay(lst, idx, b.copylst, b.copyidx);
			watch(ops);
			EXPECT_EQ(namecase(o), 0);
			fake.before = nullptr;
			EXPECT_EQ(fake.out, (dry ? dryhead : backgo) + bakcopy + left + (dry ? "A restore would put back" :
			    "Put back") + summary);
			EXPECT_EQ(writesin(ops), 0);
			EXPECT_TRUE(fake.files[fakelst].bytes == lst && fake.files[fakeidx].bytes == idx);
		}
	}
}

/*
 * The console is let out (hconsoleok) once SETUP.DAT and both user files
 * are open and known to be three files, before any word about them or
 * the copy, and never in a restore declined or with no key, which end
 * with status 0 and 1 and read nothing.
 */
TEST(restore, consoleletout)
{
	const backboard b = smallboard();
	const struct {
		const char *what;
		bool dryrun, yes;
		int key;
		bool nocopy;
		std::string before;	/* all the console held when it was let out; "-": never, nor anything
					   read; "held": never, the copy missing (it may be where the console goes) */
		int status;
	} rows[] = {
		{ "a run", false, false, 'y', false, backgo, 0 },
		{ "with -y", false, true, -1, false, backbanner() + "y (--yes)\r\n", 0 },
		{ "a preview", true, false, 'y', false,
		    "Dry run: nothing will be written.\r\nSETUP.DAT is /board/SETUP.DAT\r\n", 0 },
		{ "no copy", false, false, 'y', true, "held", 1 },
		{ "declined", false, false, 'n', false, "-", 0 },
		{ "no key", false, false, -1, false, "-", 1 },
	};

	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		options o = restoring();

		o.dryrun = r.dryrun;
		o.yes = r.yes;
		lay(b);
		fake.key = r.key;
		if (r.nocopy)
			fake.files[fakelstbak].present = false;
		EXPECT_EQ(namecase(o), r.status);
		if (r.before == "-") {
			EXPECT_EQ(fake.consoleok, -1);
			EXPECT_EQ(fake.out, backbanner());
			EXPECT_EQ(fake.ops, 0);
			EXPECT_EQ(fake.opened, "");
		} else if (r.before == "held") {
			EXPECT_EQ(fake.consoleok, -1);
			EXPECT_EQ(fake.out, backgo + "Could not open the copy of DATA\\USER.LST, /board/DATA/USER.LST.bak: No "
						 "such file or directory.\r\nNothing was changed.\r\n");
		} else {
			EXPECT_EQ(fake.out.substr(0, (size_t)fake.consoleok), r.before);
		}
		if (r.status == 0 && !r.dryrun && r.before != "-") {
			EXPECT_TRUE(same(fake.files[fakelst].bytes, wantlst(b)));
		} else {
			EXPECT_TRUE(fake.files[fakelst].bytes == b.lst && fake.files[fakeidx].bytes == b.idx);
		}
	}
}

}  // namespace
