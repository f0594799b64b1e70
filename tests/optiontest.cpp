/*
 * The command line on the real binary: the preview, upper case only, no
 * prompt, help and version, and the command lines it refuses.
 * Each test looks at every file of the board afterwards, bytes and times.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "board.h"
#include "envboard.h"
#include "expect.h"
#include "keepboard.h"
#include "optionboard.h"
#include "randomboard.h"
#include "records.h"
#include "snapshot.h"

namespace {

const std::string dryrun = "Dry run: nothing will be written.\r\n";
const std::string wouldback =
    "With --backup, a run would first copy each user file to a .bak file beside it\r\n"
    "(a .bak file that exists already stops it).\r\n";

/* Which of the three files a run could not open for writing. */
enum { rosetup = 1, roidx = 2, rolst = 4 };

/* What a preview of the small board says after the files it names. */
const std::string smallbody =
    "User 1: THE USER NAME -> The User Name\r\n"
    "Entry 2 for user 3: ANN LEE -> Ann Lee\r\n"
    "User 4: JOHN SMITH -> John Smith\r\n"
    "Entry 3 for user 4: JOHN S -> John S\r\n"
    "User 5: NO ENTRY -> No Entry\r\n"
    "No USER.IDX entry for user 5; the index is left alone for that user.\r\n"
    "5 active users: 3 handles would change in USER.LST, 3 entries in USER.IDX; "
    "1 user has no index entry.\r\n";

/* The lines of a console text, each without its "\r\n". */
std::vector<std::string>
lines(const std::string &text)
{
	std::vector<std::string> v;
	size_t at = 0, end;

	while ((end = text.find("\r\n", at)) != std::string::npos) {
		v.push_back(text.substr(at, end - at));
		at = end + 2;
	}
	if (at < text.size())
		v.push_back(text.substr(at));
	return v;
}

bool
startswith(const std::string &s, const std::string &head)
{
	return s.compare(0, head.size(), head) == 0;
}

/* The handle in a name field, as the console shows it: up to its NUL or the field's end. */
std::string
fieldname(const std::string &file, size_t off)
{
	return std::string(file.data() + off, strnlen(file.data() + off, namesize));
}

bool
haslower(const std::string &name)
{
	return std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

/*
 * What a run with --upper-only leaves: a whole run over a list in which
 * each handle that holds a lower-case letter belongs to an inactive user,
 * with the inact bytes put back.
 */
expected
expectupper(const std::string &lst, const std::string &idx)
{
	std::string marked = lst;
	size_t n;

	for (n = 1; (n + 1) * userrecsize <= lst.size(); n++)
		if (haslower(fieldname(lst, n * userrecsize)))
			marked[n * userrecsize + userinact] |= inactive;
	expected e = expectrun(marked, idx);
	for (n = 1; (n + 1) * userrecsize <= lst.size(); n++)
		e.lst[n * userrecsize + userinact] = lst[n * userrecsize + userinact];
	return e;
}

class option : public optionboard {
protected:
	/* One of the preview's lines that name a resolved file, with its warning when asked. */
	std::string resolved(const std::string &what, const std::string &host, const std::string &path,
	    bool readonly) const
	{
		std::string s = what + " is " + realname(at(host)) + "\r\n";

		if (readonly)
			s += "Warning: a run could not open " + path + " for writing: " + sysword("Permission denied") +
			    (path == "SETUP.DAT" ? "; a run opens it so, as the board does, but never writes it.\r\n" : ".\r\n");
		return s;
	}

	/* What a preview says again after its summary: the warnings of the files a run could not write. */
	std::string warnedagain(int readonly) const
	{
		std::string s;
		const char *const paths[] = { "SETUP.DAT", "DATA\\USER.IDX", "DATA\\USER.LST" };

		for (int i = 0; i < 3; i++)
			if (readonly & (1 << i))
				s += std::string("Warning: a run could not open ") + paths[i] + " for writing: " +
				    sysword("Permission denied") +
				    (i == 0 ? "; a run opens it so, as the board does, but never writes it.\r\n" : ".\r\n");
		return s;
	}

	/* The start of a preview of the board of board(). */
	std::string header(int readonly = 0) const
	{
		return dryrun + resolved("SETUP.DAT", "SETUP.DAT", "SETUP.DAT", readonly & rosetup) +
		    resolved("USER.IDX", "DATA/USER.IDX", "DATA\\USER.IDX", readonly & roidx) + unseenfile("DATA\\USER.IDX") +
		    resolved("USER.LST", "DATA/USER.LST", "DATA\\USER.LST", readonly & rolst) + unseenfile("DATA\\USER.LST") +
		    blindnote();
	}
};

/*
 * What a preview lists, set against what a real run then changes on the
 * same board: a "User" line for exactly each record whose name field
 * changes, an "Entry" line for exactly each changed entry whose own text
 * differs from its user's handle, the run's warnings, the handles among
 * those changed whose case the run loses, and a summary whose counts the
 * files bear out (with --upper-only, a user whose handle is left alone is
 * counted as active, and for nothing else, and has a "kept" line of its
 * own among the "User" lines where the case rule would change its handle,
 * counted after the summary).  The preview changes no byte and no time.
 */
void
checkpreview(const std::string &lst, const std::string &idx, const std::string &lstafter,
    const std::string &idxafter, const std::string &preview, const std::string &head,
    const std::string &runout, bool upper)
{
	std::vector<std::string> wantusers, gotusers, wantentries, gotentries, wantrest, gotrest;
	std::set<unsigned> numbers;
	size_t users = lst.size() / userrecsize, entries = idx.size() / smalrecsize, n, k;
	std::vector<change> changes;
	long active = 0, changed = 0, entrieschanged = 0, noentry = 0, leftas = 0;

	for (k = 0; k < entries; k++)
		numbers.insert(gbit16((const unsigned char *)idx.data() + k * smalrecsize + smalnumber));
	for (n = 1; n < users; n++) {
		const size_t off = n * userrecsize;

		if (lst[off + userinact] & inactive)
			continue;
		active++;
		if (upper && haslower(fieldname(lst, off))) {
			if (refcase(lst.data() + off) != fieldname(lst, off)) {
				leftas++;
				wantusers.push_back("User " + std::to_string(n) + ": " + fieldname(lst, off) +
				    " kept (-u: it holds a lower-case letter)");
			}
			continue;
		}
		if (n >= 65536 || numbers.count((unsigned)n) == 0)
			noentry++;
		if (lst.compare(off, namesize, lstafter, off, namesize) == 0)
			continue;
		changed++;
		wantusers.push_back("User " + std::to_string(n) + ": " + fieldname(lst, off) + " -> " +
		    fieldname(lstafter, off));
		changes.push_back({ (long)n, fieldname(lst, off), fieldname(lstafter, off) });
	}
	for (k = 0; k < entries; k++) {
		const size_t off = k * smalrecsize;
		const unsigned number = gbit16((const unsigned char *)idx.data() + off + smalnumber);

		if (idx.compare(off, namesize, idxafter, off, namesize) == 0)
			continue;
		entrieschanged++;
		EXPECT_LT(number, users) << "entry " << k << " changed for no user";
		if (number < users && fieldname(idx, off) == fieldname(lst, number * userrecsize))
			continue;
		wantentries.push_back("Entry " + std::to_string(k) + " for user " + std::to_string(number) +
		    ": " + fieldname(idx, off) + " -> " + fieldname(idxafter, off));
	}

	wantrest = lines(head);
	for (const std::string &l : lines(runout))
		if (!startswith(l, "Processing: "))
			wantrest.push_back(l);
	for (const std::string &l : lines(caseloss(changes)))
		wantrest.push_back(l);
	wantrest.push_back(std::to_string(active) + (active == 1 ? " active user: " : " active users: ") +
	    std::to_string(changed) + (changed == 1 ? " handle" : " handles") + " would change in USER.LST, " +
	    std::to_string(entrieschanged) + (entrieschanged == 1 ? " entry" : " entries") + " in USER.IDX; " +
	    std::to_string(noentry) + (noentry == 1 ? " user has" : " users have") + " no index entry.");
	if (leftas > 0)
		wantrest.push_back(std::to_string(leftas) + (leftas == 1 ? " handle that would change is kept as it is." :
		    " handles that would change are kept as they are."));

	for (const std::string &l : lines(preview)) {
		if (startswith(l, "User "))
			gotusers.push_back(l);
		else if (startswith(l, "Entry "))
			gotentries.push_back(l);
		else
			gotrest.push_back(l);
	}
	std::sort(wantentries.begin(), wantentries.end());
	std::sort(gotentries.begin(), gotentries.end());
	EXPECT_EQ(gotusers, wantusers);
	EXPECT_EQ(gotentries, wantentries);
	EXPECT_EQ(gotrest, wantrest);
	EXPECT_TRUE(preview.size() >= 2 && preview.compare(preview.size() - 2, 2, "\r\n") == 0);
}

/*
 * On a live board most entries hold their user's handle: the name field
 * of about half the entries of a random board is made its user's.
 */
void
likeaboard(tree &t, unsigned seed)
{
	std::mt19937 g(seed);
	const size_t users = t.lst.size() / userrecsize;
	size_t k;

	for (k = 0; (k + 1) * smalrecsize <= t.idx.size(); k++) {
		const unsigned n = gbit16((const unsigned char *)t.idx.data() + k * smalrecsize + smalnumber);

		if (n < users && g() % 2 == 0)
			t.idx.replace(k * smalrecsize, namesize, t.lst, n * userrecsize, namesize);
	}
}

TEST_F(option, previewlistswhatarunchanges)
{
	const struct {
		std::vector<std::string> preview, run;
		bool upper;
	} modes[] = {
		{ { "-n" }, {}, false },
		{ { "--dry-run", "--upper-only" }, { "-u" }, true },
	};

	for (unsigned seed = 1; seed <= 150; seed++) {
		for (const auto &m : modes) {
			tree t = randomtree(seed);
			likeaboard(t, seed);
			const std::string data = t.dir.empty() ? "" : "DATA/";

			SCOPED_TRACE("seed " + std::to_string(seed) + (m.upper ? ", upper only" : ""));
			std::filesystem::remove_all(at("DATA"));
			put("SETUP.DAT", setupbytes(t.dir, seed));
			const std::string head = dryrun + "SETUP.DAT is " + realname(root + "/SETUP.DAT") + "\r\n";
			put(data + "USER.LST", t.lst);
			put(data + "USER.IDX", t.idx);
			age();
			const snapshot before = snap();

			outcome p = with(m.preview, "");
			ASSERT_EQ(p.status, 0) << p.out;
			ASSERT_EQ(p.err, "");
			ASSERT_EQ(differ(before, snap()), "");

			runopts o;
			o.args = m.run;
			outcome r = runwith(root, "y", o);
			const expected e = m.upper ? expectupper(t.lst, t.idx) : expectrun(t.lst, t.idx);
			ASSERT_EQ(r.status, 0) << r.out << r.err;
			ASSERT_EQ(r.out, go + unseen(t.dir) + e.out);
			const std::string lstafter = get(data + "USER.LST"), idxafter = get(data + "USER.IDX");
			ASSERT_TRUE(lstafter == e.lst);
			ASSERT_TRUE(idxafter == e.idx);

			checkpreview(t.lst, t.idx, lstafter, idxafter, p.out,
			    head + "USER.IDX is " + realname(at(data + "USER.IDX")) + "\r\n" + unseenfile(t.dir + "USER.IDX") +
				"USER.LST is " + realname(at(data + "USER.LST")) + "\r\n" + unseenfile(t.dir + "USER.LST") +
				blindnote(),
			    r.out.substr(go.size() + unseen(t.dir).size()), m.upper);
			if (HasFailure())
				return;
		}
	}
}

/* The preview reads no key, whatever the input holds or lacks, and writes nothing. */
TEST_F(option, previewasksnothingandchangesnothing)
{
	const struct {
		std::vector<std::string> args;
		const char *input;
		int closed;
		bool backup;
	} rows[] = {
		{ { "-n" }, "", 0, false },
		{ { "--dry-run" }, "", 1, false },
		{ { "-n" }, "y", 0, false },
		{ { "--dry-run" }, "n", 0, false },
		{ { "-nb" }, "", 0, true },
		{ { "--backup", "--dry-run" }, "y", 0, true },
		{ { "-n", "-y" }, "", 1, false },
	};

	aged(smalllst, smallidx);
	const snapshot before = snap();
	for (const auto &r : rows) {
		runopts o;

		o.args = r.args;
		o.closed = r.closed;
		outcome p = runwith(root, r.input, o);
		SCOPED_TRACE(r.args[0] + (r.closed ? " with no input" : std::string(" with input ") + r.input));
		EXPECT_EQ(p.status, 0);
		EXPECT_EQ(p.out, header() + (r.backup ? wouldback : "") + smallbody);
		EXPECT_EQ(p.err, "");
		EXPECT_EQ(differ(before, snap()), "");
	}
}

/* The preview names the files it resolved as they are on the host: cases as found, links followed. */
TEST_F(option, previewnamestherealfiles)
{
	namespace fs = std::filesystem;

	put("setup.real", setupbytes("DATA\\", 3));
	fs::create_symlink("setup.real", at("SETUP.DAT"));
	put("data/user.idx", smallidx);
	put("store/list.bin", smalllst);
	fs::create_symlink("../store/list.bin", at("data/user.lst"));
	age();
	const snapshot before = snap();

	outcome p = with({ "-n" });
	EXPECT_EQ(p.status, 0);
	EXPECT_EQ(p.out, dryrun + "SETUP.DAT is " + realname(root + "/setup.real") + "\r\n" +
	    "USER.IDX is " + realname(root + "/data/user.idx") + "\r\n" + unseenfile("DATA\\USER.IDX") +
	    "USER.LST is " + realname(root + "/store/list.bin") + "\r\n" + unseenfile("DATA\\USER.LST") + blindnote() +
	    smallbody);
	EXPECT_EQ(differ(before, snap()), "");
}

/*
 * As a user who may only read the files (or some of them): the preview
 * still works, writes nothing, and warns for each file that a run could
 * not open for writing; a run then indeed stops at the first of them.
 */
TEST_F(option, previewonreadonlyfiles)
{
	const expected e = expectrun(smalllst, smallidx);
	const std::string denied = ": " + sysword("Permission denied") + "; namecase needs to read and write it.\r\n";
	const struct {
		int readonly;
		std::string runout;
	} rows[] = {
		{ rosetup | roidx | rolst, go + nosetup + "SETUP.DAT: " + sysword("Permission denied") + setupneeds },
		{ rosetup, go + nosetup + "SETUP.DAT: " + sysword("Permission denied") + setupneeds },
		{ roidx, go + "DATA\\USER.IDX not found.\r\nDATA\\USER.IDX" + denied },
		{ rolst, go + "DATA\\USER.LST not found.\r\nDATA\\USER.LST" + denied },
		{ 0, go + unseen() + e.out },
	};
	const char *const files[] = { "SETUP.DAT", "DATA/USER.IDX", "DATA/USER.LST" };

	for (const auto &r : rows) {
		SCOPED_TRACE("read-only files " + std::to_string(r.readonly));
		std::filesystem::remove_all(at("DATA"));
		std::filesystem::remove(at("SETUP.DAT"));
		aged(smalllst, smallidx);
		for (int i = 0; i < 3; i++)
			ASSERT_EQ(chmod(at(files[i]).c_str(), r.readonly & (1 << i) ? 0444 : 0644), 0);
		giveaway(root);
		const snapshot before = snap();

		runopts o;
		o.args = { "--dry-run" };
		o.unprivileged = true;
		outcome p = runwith(root, "", o);
		EXPECT_EQ(p.status, r.readonly ? 1 : 0);
		EXPECT_EQ(p.out, header(r.readonly) + smallbody + warnedagain(r.readonly));
		EXPECT_EQ(p.err, "");
		EXPECT_EQ(differ(before, snap()), "");

		o.args = {};
		outcome u = runwith(root, "y", o);
		EXPECT_EQ(u.status, r.readonly ? 1 : 0);
		EXPECT_EQ(u.out, r.runout);
		if (r.readonly)
			EXPECT_EQ(differ(before, snap()), "");
		else
			EXPECT_TRUE(get("DATA/USER.LST") == e.lst && get("DATA/USER.IDX") == e.idx);
	}
}

/*
 * Only handles with no lower-case letter change; a mixed-case handle
 * stays, and so does its entry, even one in upper case.  An entry follows
 * its record's decision, not its own text.
 */
const std::vector<user> upperusers = {
	{ "SYSOP", 0 },
	{ "McDonald", 0 },
	{ "iCE", 0 },
	{ "DarkStar", 0 },
	{ "THE USER NAME", 0 },
	{ "R2D2 AND C3PO", 0 },
	{ "1999 - 2024", 0 },
	{ "\x84" "BC", 0 },
	{ "NO ENTRY", 0 },
	{ "mixed NO ENTRY", 0 },
	{ "OLD TIMER", 1 },
};
const std::vector<entry> upperentries = {
	{ "MCDONALD", 1 },
	{ "iCE", 2 },
	{ "darkstar", 3 },
	{ "the USER name", 4 },
	{ "R2D2 AND C3PO", 5 },
	{ "1999 - 2024", 6 },
	{ "\x84" "BC", 7 },
	{ "OLD TIMER", 10 },
};

TEST_F(option, upperonly)
{
	const std::string lst = userlist(upperusers), idx = nameindex(upperentries);
	const std::string wantlst = userlist({
		{ "SYSOP", 0 },
		{ "McDonald", 0 },
		{ "iCE", 0 },
		{ "DarkStar", 0 },
		{ "The User Name", 0 },
		{ "R2d2 And C3po", 0 },
		{ "1999 - 2024", 0 },
		{ "\x84" "bc", 0 },
		{ "No Entry", 0 },
		{ "mixed NO ENTRY", 0 },
		{ "OLD TIMER", 1 },
	});
	const std::string wantidx = nameindex({
		{ "MCDONALD", 1 },
		{ "iCE", 2 },
		{ "darkstar", 3 },
		{ "The User Name", 4 },
		{ "R2d2 And C3po", 5 },
		{ "1999 - 2024", 6 },
		{ "\x84" "bc", 7 },
		{ "OLD TIMER", 10 },
	});
	const std::string runout = processing({ "THE USER NAME", "R2D2 AND C3PO", "1999 - 2024", "\x84" "BC",
	    "NO ENTRY" }) + "No USER.IDX entry for user 8; the index is left alone for that user.\r\n";
	const struct {
		std::vector<std::string> args;
		const char *input;
		std::string start;
	} rows[] = {
		{ { "-u" }, "y", go },
		{ { "--upper-only" }, "Y", go },
		{ { "-uy" }, "", yesline },
		{ { "--yes", "--upper-only" }, "", yesline },
	};

	ASSERT_EQ(expectupper(lst, idx).lst, wantlst);
	ASSERT_EQ(expectupper(lst, idx).idx, wantidx);
	for (const auto &r : rows) {
		SCOPED_TRACE(r.args[0]);
		board(lst, idx);
		outcome o = with(r.args, r.input);
		EXPECT_EQ(o.status, 0);
		EXPECT_EQ(o.out, r.start + unseen() + runout);
		EXPECT_EQ(get("DATA/USER.LST"), wantlst);
		EXPECT_EQ(get("DATA/USER.IDX"), wantidx);
		EXPECT_EQ(get("SETUP.DAT"), setupbytes("DATA\\", 7));
	}
}

/*
 * The preview with -u: what would change, and each handle -u keeps
 * where the case rule would change it, among them in the users' order,
 * counted after the summary.
 */
TEST_F(option, upperonlypreview)
{
	std::vector<std::string> keeps;

	/* the handles kept here are those the rule keeps */
	for (const user &u : upperusers)
		if (u.inact == 0 && haslower(u.name) && refcase(u.name.c_str()) != u.name)
			keeps.push_back(u.name);
	ASSERT_EQ(keeps, (std::vector<std::string>{ "McDonald", "iCE", "DarkStar", "mixed NO ENTRY" }));
	aged(userlist(upperusers), nameindex(upperentries));
	const snapshot before = snap();

	for (const char *u : { "-u", "--upper-only" }) {
		outcome o = with({ "-n", u });
		EXPECT_EQ(o.status, 0);
		EXPECT_EQ(o.out, header() +
		    "User 1: McDonald kept (-u: it holds a lower-case letter)\r\n"
		    "User 2: iCE kept (-u: it holds a lower-case letter)\r\n"
		    "User 3: DarkStar kept (-u: it holds a lower-case letter)\r\n"
		    "User 4: THE USER NAME -> The User Name\r\n"
		    "Entry 3 for user 4: the USER name -> The User Name\r\n"
		    "User 5: R2D2 AND C3PO -> R2d2 And C3po\r\n"
		    "User 7: \x84" "BC -> \x84" "bc\r\n"
		    "User 8: NO ENTRY -> No Entry\r\n"
		    "No USER.IDX entry for user 8; the index is left alone for that user.\r\n"
		    "User 9: mixed NO ENTRY kept (-u: it holds a lower-case letter)\r\n"
		    "9 active users: 4 handles would change in USER.LST, 3 entries in USER.IDX; "
		    "1 user has no index entry.\r\n"
		    "4 handles that would change are kept as they are.\r\n");
		EXPECT_EQ(differ(before, snap()), "");
	}
}

/* No prompt: the run converts with no input at all, or with a key that would have declined it. */
TEST_F(option, yeswithoutinput)
{
	const struct {
		const char *arg, *input;
		int closed;
	} rows[] = {
		{ "-y", "", 0 },
		{ "--yes", "", 1 },
		{ "-y", "n", 0 },
		{ "--yes", "\x03", 0 },
	};
	const expected e = expectrun(smalllst, smallidx);

	for (const auto &r : rows) {
		SCOPED_TRACE(std::string(r.arg) + (r.closed ? " with stdin closed" : " with input"));
		board(smalllst, smallidx);
		runopts o;
		o.args = { r.arg };
		o.closed = r.closed;
		outcome p = runwith(root, r.input, o);
		EXPECT_EQ(p.status, 0);
		EXPECT_EQ(p.out, yesline + unseen() + e.out);
		EXPECT_EQ(p.err, "");
		EXPECT_TRUE(get("DATA/USER.LST") == e.lst);
		EXPECT_TRUE(get("DATA/USER.IDX") == e.idx);
		EXPECT_EQ(get("SETUP.DAT"), setupbytes("DATA\\", 7));
	}
}

/* Help, usage and version: on standard output, status 0, and no file is opened, even with y piped. */
TEST_F(option, helpandversion)
{
	const struct {
		std::vector<std::string> args;
		bool help;
	} rows[] = {
		{ { "-h" }, true },
		{ { "--help" }, true },
		{ { "/?" }, true },
		{ { "-y", "--help" }, true },
		{ { "--keep", "absent.txt", "-h" }, true },	/* the file is not read */
		{ { "--restore", "-h" }, true },
		{ { "--restore-from", "absent", "--help" }, true },	/* the folder is not looked at */
		{ { "--restore", "--only", "absent.txt", "-h" }, true },	/* the file is not read */
		{ { "--restore", "-V" }, false },
		{ { "-V" }, false },
		{ { "--version" }, false },
	};
	const char *const named[] = { "-n, --dry-run", "-u, --upper-only", "-y, --yes", "-b, --backup",
		"-h, --help", "-V, --version", "--restore", "--restore-from DIR", "--only FILE", "NAMECASE_DRIVE_C",
		"man namecase" };

	aged(smalllst, smallidx);
	const snapshot before = snap();
	const std::string help = with({ "--help" }, "y").out;

	EXPECT_TRUE(startswith(help, "usage: namecase ")) << help;
	for (const char *n : named)
		EXPECT_NE(help.find(n), std::string::npos) << n;
	for (const auto &r : rows) {
		SCOPED_TRACE(r.args.back());
		outcome o = with(r.args, "y");
		EXPECT_EQ(o.status, 0);
		EXPECT_EQ(o.out, r.help ? help : "namecase " NAMECASE_VERSION "\n");
		EXPECT_EQ(o.err, "");
		EXPECT_EQ(differ(before, snap()), "");
	}
}

/*
 * Help, version and usage are no run: they go where the caller sent
 * them, into a file too (namecase can't know the board's files without
 * reading SETUP.DAT), and no file of the board is opened.
 */
TEST_F(option, helpversionandusageintoafile)
{
	const struct {
		std::vector<std::string> args;
		bool toerr;
		int status;
	} rows[] = {
		{ { "--help" }, false, 0 },
		{ { "-V" }, false, 0 },
		{ { "--bogus" }, true, 2 },
	};

	aged(smalllst, smallidx);
	const snapshot before = snap();
	for (const auto &r : rows) {
		SCOPED_TRACE(r.args[0]);
		const outcome piped = with(r.args, "y");
		runopts o;

		writefile(root + "/log", "");
		o.args = r.args;
		(r.toerr ? o.stderrfile : o.stdoutfile) = root + "/log";
		outcome p = runwith(root, "y", o);
		EXPECT_EQ(p.status, r.status);
		EXPECT_EQ(piped.status, r.status);
		EXPECT_FALSE((r.toerr ? piped.err : piped.out).empty());
		EXPECT_EQ(readfile(root + "/log"), r.toerr ? piped.err : piped.out);
		EXPECT_EQ(r.toerr ? p.err : p.out, "");
		std::filesystem::remove(root + "/log");
		EXPECT_EQ(differ(before, snap()), "");
	}
}

/*
 * A command line it does not take: a line on standard error that starts
 * "namecase: " and names the word, then the usage; status 2; nothing on
 * standard output and nothing opened, even with y piped.  The whole line
 * is looked at before -h or -V is acted on, and a long option is its
 * whole name only: --ye is no --yes.
 */
TEST_F(option, badcommandlines)
{
	const struct {
		std::vector<std::string> args;
		const char *line;	/* the first line of standard error */
		const char *names;	/* or, when line is null, a word the first line must hold */
	} rows[] = {
		{ { "-x" }, "namecase: unknown option -x", nullptr },
		{ { "--bogus" }, "namecase: unknown option --bogus", nullptr },
		{ { "-nx" }, "namecase: unknown option -x (in -nx)", nullptr },
		{ { "-bakup" }, "namecase: unknown option -a (in -bakup)", nullptr },
		{ { "-y", "-bx" }, "namecase: unknown option -x (in -bx)", nullptr },
		{ { "-ba", "-na" }, "namecase: unknown option -a (in -ba)", nullptr },
		{ { "-x", "-bx" }, "namecase: unknown option -x", nullptr },
		{ { "-bx", "-x" }, "namecase: unknown option -x (in -bx)", nullptr },
		{ { "-n", "DATA", "-xb" }, "namecase: unexpected argument DATA", nullptr },
		{ { "-+" }, "namecase: unknown option -+", nullptr },
		{ { "--yes", "--bogus" }, "namecase: unknown option --bogus", nullptr },
		{ { "DATA" }, "namecase: unexpected argument DATA", nullptr },
		{ { "-y", "DATA" }, "namecase: unexpected argument DATA", nullptr },
		{ { "-" }, "namecase: unexpected argument -", nullptr },
		{ { "/?", "-y" }, "namecase: unexpected argument /?", nullptr },
		{ { "--dry-run=yes" }, nullptr, "--dry-run" },
		{ { "--yes=1" }, nullptr, "--yes" },
		{ { "-h", "foo" }, "namecase: unexpected argument foo", nullptr },
		{ { "--help", "-x" }, "namecase: unknown option -x", nullptr },
		{ { "-V", "--bogus" }, "namecase: unknown option --bogus", nullptr },
		{ { "--version", "DATA" }, "namecase: unexpected argument DATA", nullptr },
		{ { "-h", "-V" }, "namecase: -h and -V can't be given together", nullptr },
		{ { "--ye" }, "namecase: unknown option --ye", nullptr },
		{ { "--dry" }, "namecase: unknown option --dry", nullptr },
		{ { "--back" }, "namecase: unknown option --back", nullptr },
		{ { "-n", "--up" }, "namecase: unknown option --up", nullptr },
		{ { "--vers" }, "namecase: unknown option --vers", nullptr },
		{ { "--keep" }, "namecase: option needs a file: --keep", nullptr },
		{ { "-n", "--keep" }, "namecase: option needs a file: --keep", nullptr },
		{ { "--keep", "absent.txt", "--keep", "absent.txt" }, "namecase: --keep given twice", nullptr },
		{ { "--keep=absent.txt", "-n", "--keep", "other.txt" }, "namecase: --keep given twice", nullptr },
		{ { "--kee", "absent.txt" }, "namecase: unknown option --kee", nullptr },
		{ { "--kee=absent.txt" }, "namecase: unknown option --kee=absent.txt", nullptr },
		{ { "--keep", "absent.txt", "DATA" }, "namecase: unexpected argument DATA", nullptr },
		{ { "--keep", "absent.txt", "-x" }, "namecase: unknown option -x", nullptr },
		{ { "--only", "absent.txt" }, "namecase: --only is for a restore: --restore or --restore-from DIR", nullptr },
		{ { "-n", "--only=absent.txt" }, "namecase: --only is for a restore: --restore or --restore-from DIR", nullptr },
		{ { "--restore", "--restore-from", "x" }, "namecase: --restore and --restore-from can't be given together",
		    nullptr },
		{ { "--restore-from=x", "--restore" }, "namecase: --restore and --restore-from can't be given together",
		    nullptr },
		{ { "--restore", "--restore" }, "namecase: --restore given twice", nullptr },
		{ { "--restore-from", "x", "--restore-from=x" }, "namecase: --restore-from given twice", nullptr },
		{ { "--restore", "-u" }, "namecase: -u and --restore can't be given together", nullptr },
		{ { "-u", "--restore-from", "x" }, "namecase: -u and --restore-from can't be given together", nullptr },
		{ { "--restore", "-b" }, "namecase: -b and --restore can't be given together", nullptr },
		{ { "-by", "--restore-from", "x" }, "namecase: -b and --restore-from can't be given together", nullptr },
		{ { "--restore", "--keep", "absent.txt" }, "namecase: --keep and --restore can't be given together", nullptr },
		{ { "--restore-from" }, "namecase: option needs a folder: --restore-from", nullptr },
		{ { "-n", "--restore-from" }, "namecase: option needs a folder: --restore-from", nullptr },
		{ { "--restore-from=" }, "namecase: option needs a folder: --restore-from", nullptr },
		{ { "-y", "--restore-from", "" }, "namecase: option needs a folder: --restore-from", nullptr },
		{ { "--restore", "--only" }, "namecase: option needs a file: --only", nullptr },
		{ { "--restore", "--only", "absent.txt", "--only", "absent.txt" }, "namecase: --only given twice", nullptr },
		{ { "--restore", "--only", "absent.txt" }, nullptr, "--only absent.txt: the file can't be read: " },
		{ { "-n", "--restore-from", "x", "--only", "DATA" }, nullptr, "--only DATA: the file can't be read: " },
		{ { "--restore=yes" }, nullptr, "--restore" },
		{ { "--restore", "DATA" }, "namecase: unexpected argument DATA", nullptr },
		{ { "--resto" }, "namecase: unknown option --resto", nullptr },
		{ { "--restore-fro", "x" }, "namecase: unknown option --restore-fro", nullptr },
		{ { "--restore", "--onl", "absent.txt" }, "namecase: unknown option --onl", nullptr },
	};

	aged(smalllst, smallidx);
	const snapshot before = snap();
	const std::string help = with({ "--help" }).out;
	const std::string usage = help.substr(0, help.find("\n\n") + 1);

	ASSERT_TRUE(startswith(usage, "usage: namecase ")) << usage;
	for (const auto &r : rows) {
		std::string all;

		for (const std::string &a : r.args)
			all += a + " ";
		SCOPED_TRACE(all);
		outcome o = with(r.args, "y");
		const std::string first = o.err.substr(0, o.err.find('\n'));
		EXPECT_EQ(o.status, 2);
		EXPECT_EQ(o.out, "");
		if (r.line != nullptr) {
			EXPECT_EQ(o.err, r.line + ("; namecase --help lists the options\n" + usage));
		} else {
			EXPECT_TRUE(startswith(first, "namecase: ")) << first;
			EXPECT_NE(first.find(r.names), std::string::npos) << first;
			EXPECT_EQ(o.err.substr(first.size()), "\n" + usage);
		}
		EXPECT_EQ(differ(before, snap()), "");
	}
}

/* The file of handles to keep, beside the board, as the utility is given it. */
const std::string keepfile = "keep.txt";

/*
 * A run with --keep FILE: the users the file names passed over whole,
 * record and entry, a line that names no active user warned of before
 * the first user, the rest converted, as the rules give; with a file of
 * the bytes a preview sent to a file writes, of UTF-8 glyphs, and of the
 * glyphs of bytes that are UTF-8 themselves; as --keep=FILE; and with
 * -u, -b and -y.  The file is left as it is.
 */
TEST_F(option, keep)
{
	const struct {
		const char *what;
		std::vector<std::string> args;
		std::string text;
		std::vector<keepname> names;
		bool upper, backup, yes;
	} rows[] = {
		{ "stored bytes", { "--keep", keepfile }, "G\x9aNTER\nMcDonald\nWH\x99\n",
		    { { 1, "G\x9aNTER" }, { 2, "McDonald" }, { 3, "WH\x99" } }, false, false, false },
		{ "UTF-8 glyphs", { "--keep", keepfile }, keeptext, keepnames, false, false, false },
		{ "glyphs of UTF-8 bytes", { "--keep", keepfile }, "J\xe2\x94\x9c\xc2\xa3RGEN\r\n",	/* J├£RGEN */
		    { { 1, "J\xc3\x9cRGEN", "J\xe2\x94\x9c\xc2\xa3RGEN" } }, false, false, false },
		{ "--keep=FILE", { "--keep=" + keepfile }, keeptext, keepnames, false, false, false },
		{ "-u", { "-u", "--keep", keepfile }, keeptext, keepnames, true, false, false },
		{ "-b", { "--keep", keepfile, "--backup" }, keeptext, keepnames, false, true, false },
		{ "-y", { "-y", "--keep", keepfile }, keeptext, keepnames, false, false, true },
		{ "-buy", { "-buy", "--keep=" + keepfile }, keeptext, keepnames, true, true, true },
	};

	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		std::filesystem::remove_all(at("DATA"));
		board(keeplst, keepidx);
		put(keepfile, r.text);
		const expected e = expectrun(keeplst, keepidx, r.upper, r.names);
		const std::string backedup = !r.backup ? "" :
		    "Backed up DATA\\USER.LST to " + realname(at("DATA/USER.LST")) + ".bak.\r\n" +
			"Backed up DATA\\USER.IDX to " + realname(at("DATA/USER.IDX")) + ".bak.\r\n";

		outcome o = with(r.args, r.yes ? "" : "y");
		EXPECT_EQ(o.status, 0);
		EXPECT_EQ(o.err, "");
		EXPECT_EQ(o.out, (r.yes ? yesline : go) + unseen() + backedup + e.out);
		EXPECT_TRUE(same(get("DATA/USER.LST"), e.lst));
		EXPECT_TRUE(same(get("DATA/USER.IDX"), e.idx));
		EXPECT_EQ(get("SETUP.DAT"), setupbytes("DATA\\", 7));
		EXPECT_EQ(get(keepfile), r.text);
		if (r.backup) {
			EXPECT_TRUE(same(get("DATA/USER.LST.bak"), keeplst));
			EXPECT_TRUE(same(get("DATA/USER.IDX.bak"), keepidx));
		}
	}
	/* the rows' files keep what the rules say they keep */
	EXPECT_TRUE(same(expectrun(keeplst, keepidx, false, rows[0].names).lst.substr(0, 3 * userrecsize),
	    userlist({ { "SYSOP", 0 }, { "G\x9aNTER", 0 }, { "J\xc3\x9crgen", 0 } })));
	EXPECT_TRUE(same(expectrun(keeplst, keepidx, false, rows[2].names).lst.substr(0, 3 * userrecsize),
	    userlist({ { "SYSOP", 0 }, { "G\x9anter", 0 }, { "J\xc3\x9cRGEN", 0 } })));
}

/*
 * The preview with --keep FILE: the warnings of the lines that name no
 * active user, each kept user whose handle would change with the line
 * that keeps it, whose case a run would lose, the summary with the kept
 * ones, and the warnings again; status 0, nothing changed.
 */
TEST_F(option, keeppreview)
{
	const struct {
		std::vector<std::string> args;
		bool backup;
	} rows[] = {
		{ { "-n", "--keep", keepfile }, false },
		{ { "--keep=" + keepfile, "--dry-run" }, false },
		{ { "-nb", "--keep", keepfile }, true },
	};

	aged(keeplst, keepidx);
	put(keepfile, keeptext);
	age();
	const snapshot before = snap();
	for (const auto &r : rows) {
		SCOPED_TRACE(r.args[0]);
		outcome o = with(r.args);
		EXPECT_EQ(o.status, 0);
		EXPECT_EQ(o.err, "");
		EXPECT_EQ(o.out, header() + (r.backup ? wouldback : "") + keepwarned + keepbody + keepwarned);
		EXPECT_EQ(differ(before, snap()), "");
	}
}

/*
 * A line of glyphs whose own bytes are another active user's handle, on
 * the utility: a run says which line names two users and stops before it
 * writes, status 1, the files as they were, with -y too; a preview warns
 * of it, says it again at its end, status 1.
 */
TEST_F(option, keeptwousers)
{
	const std::string lst = userlist({ { "SYSOP", 0 }, { "G\x9aNTER", 0 }, { "G\xc3\x9cNTER", 0 }, { "BOB", 0 } });
	const std::string idx = nameindex({ { "G\x9aNTER", 1 }, { "G\xc3\x9cNTER", 2 }, { "BOB", 3 } });
	const std::vector<keepname> names = { { 1, "G\x9aNTER", "G\xc3\x9cNTER" } };
	const std::string twousers = "--keep line 1 names two active users' handles: G\x9aNTER (the glyphs it spells) and "
				     "G\xc3\x9cNTER (its bytes); namecase will not guess: give the one you mean as the "
				     "glyphs a preview shows for it on a UTF-8 terminal.\r\n";
	const expected e = expectrun(lst, idx, false, names);

	ASSERT_EQ(e.out, twousers + stoppedbefore);
	aged(lst, idx);
	put(keepfile, "G\xc3\x9cNTER\n");
	age();
	const snapshot before = snap();
	for (bool yes : { false, true }) {
		SCOPED_TRACE(yes ? "-y" : "");
		outcome o = yes ? with({ "-y", "--keep", keepfile }) : with({ "--keep", keepfile }, "y");
		EXPECT_EQ(o.status, 1);
		EXPECT_EQ(o.err, "");
		EXPECT_EQ(o.out, (yes ? yesline : go) + unseen() + e.out);
		EXPECT_EQ(differ(before, snap()), "");
	}
	outcome p = with({ "-n", "--keep", keepfile });
	EXPECT_EQ(p.status, 1);
	EXPECT_EQ(p.err, "");
	EXPECT_EQ(p.out, header() + "Warning: " + twousers +
	    "User 1: G\x9aNTER kept (--keep line 1)\r\n"
	    "User 2: G\xc3\x9cNTER -> G\xc3\x9cnter\r\n"
	    "User 3: BOB -> Bob\r\n"
	    "3 active users: 2 handles would change in USER.LST, 2 entries in USER.IDX; 0 users have no index entry.\r\n"
	    "1 handle that would change is kept as it is.\r\n"
	    "Warning: " + twousers);
	EXPECT_EQ(differ(before, snap()), "");
}

/*
 * A file of handles that can't be taken: not there, a directory, a
 * device, a pipe (which must not make the utility wait for a writer),
 * the file the standard output goes to, UTF-16 either way round, a line
 * longer than a handle, a NUL, a CR that ends no line, more than 1 MiB;
 * on Windows a device name.  One line on standard error that names the file and says why,
 * the usage, status 2, nothing on standard output, and no file of the
 * board opened or changed.  The Windows program under Wine is given the
 * device and the pipe by their POSIX names, which Wine maps to them.
 */
TEST_F(option, keepfilerefused)
{
	const std::string cantread = "the file can't be read: ";
	const std::string utf16 = "the file is UTF-16, not text of one byte a character: save it as UTF-8";
	/* a pipe is no file to look at in the board's tree: in a directory of its own */
	const struct tempdir {
		std::string dir = maketemp();
		~tempdir() { removetree(dir); }
	} pipedir;
	const std::string aside = pipedir.dir;
	const struct {
		const char *what;
		std::string name;	/* the file, as the utility is given it */
		const char *text;	/* what it holds, when it is a file made here */
		size_t n;
		std::string why;
	} rows[] = {
		{ "not there", "absent.txt", nullptr, 0, cantread + sysword("No such file or directory") },
		{ "a directory", "DATA", nullptr, 0, cantread + sysword("Is a directory") },
		{ "a device", "/dev/null", nullptr, 0, cantread + "not a regular file" },
		{ "a pipe", aside + "/fifo", nullptr, 0, cantread + "not a regular file" },
		{ "the standard output's", "out.txt", nullptr, 0, cantread + "the console's output goes to it" },
		{ "UTF-16, little-endian", keepfile, "\xff\xfe" "A\0N\0N\0\n\0", 10, utf16 },
		{ "UTF-16, big-endian", keepfile, "\xfe\xff\0A\0N\0N\0\n", 10, utf16 },
		{ "a long line", keepfile, "ANN\nABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF\n", 36,
		    "line 2 is longer than a handle (31 characters)" },
		{ "a NUL", keepfile, "ANN\n\0\n", 6, "the file is not text: it holds a NUL byte" },
		{ "CR line ends", keepfile, "ANN\rBOB\r", 8,
		    "line 1 holds a CR that ends no line: save the file with LF or CR LF line ends" },
		{ "a CR doubled before LF", keepfile, "ANN\r\nBOB\r\r\n", 11,
		    "line 2 holds a CR that ends no line: save the file with LF or CR LF line ends" },
		{ "more than 1 MiB", keepfile, nullptr, 0, "the file is longer than 1024 KiB: no list of handles is as long" },
		{ "a device name", "NUL", nullptr, 0, onwine() ?
		    cantread + "a device or a name in the system's own spelling, not a file" :
		    cantread + "No such file or directory" },
	};

	ASSERT_EQ(mkfifo((aside + "/fifo").c_str(), 0644), 0);
	const std::string help = with({ "--help" }).out;
	const std::string usage = help.substr(0, help.find("\n\n") + 1);
	ASSERT_TRUE(startswith(usage, "usage: namecase [-bnuy] [--keep FILE]")) << usage;
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		for (const char *opt : { "", "-n" }) {
			std::filesystem::remove_all(at("DATA"));
			std::filesystem::remove(at(keepfile));
			std::filesystem::remove(at("out.txt"));
			std::filesystem::remove(at("files.log"));
			board(smalllst, smallidx);
			if (r.text != nullptr)
				put(keepfile, std::string(r.text, r.n));
			else if (std::string(r.what) == "more than 1 MiB")
				put(keepfile, "ANN\n" + std::string((size_t)1 << 20, '\n'));
			put("out.txt", "ANN\n");
			age();
			const snapshot before = snap();

			runopts ro;
			ro.args = { "--keep", r.name };
			if (*opt != '\0')
				ro.args.insert(ro.args.begin(), opt);
			if (r.name == "out.txt")
				ro.stdoutfile = at("out.txt");
			const bool logged = !interposer.empty() && !onwine();
			if (logged) {
				ro.preload = interposer;
				ro.env = { "NAMECASE_TEST_FILELOG=" + at("files.log") };
			}
			outcome o = runwith(root, "y", ro);
			EXPECT_EQ(o.status, 2) << opt;
			EXPECT_EQ(o.out, "") << opt;
			EXPECT_EQ(o.err, "namecase: --keep " + r.name + ": " + r.why + "\n" + usage) << opt;
			if (logged) {
				/* nothing logged where nothing was opened: no log then */
				const std::string dir = std::filesystem::canonical(root).string();
				const std::string log = std::filesystem::exists(at("files.log")) ? get("files.log") : "";
				bool readkeep = false;

				for (const fileevent &e : fileevents(log)) {
					EXPECT_FALSE(e.what == "open" && (e.name == dir + "/SETUP.DAT" ||
						       e.name.compare(0, dir.size() + 6, dir + "/DATA/") == 0))
					    << opt << ": " << e.name << " opened";
					readkeep = readkeep || (e.what == "open" && e.name == dir + "/" + keepfile);
				}
				EXPECT_EQ(readkeep, r.name == keepfile) << opt << ": the file log\n" << log;
				std::filesystem::remove(at("files.log"));
			}
			EXPECT_EQ(differ(before, snap()), "") << opt;
		}
	}
}

}  // namespace
