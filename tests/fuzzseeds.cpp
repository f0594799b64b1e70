/*
 * The run target's seed inputs: the boards of the fault tables with each
 * option, failure, power cut and board write those tables try, in the
 * target's input form (fuzzinput.h); and restores of those boards, with
 * the board's edits since the conversion, faults, power cuts, board
 * writes and --only lists.
 */
#include "fuzzseeds.h"

#include "fuzzinput.h"
#include "records.h"

namespace {

std::string
rec(const std::string &name, unsigned inact, unsigned seed)
{
	std::string r = name.substr(0, namesize);

	r.resize(namesize, '\0');
	return r + (char)inact + (char)seed;
}

std::string
entry(const std::string &name, unsigned number)
{
	std::string e = name.substr(0, namesize);

	e.resize(smalrecsize, '\0');
	pbit16(reinterpret_cast<unsigned char *>(&e[smalnumber]), number);
	return e;
}

struct bw {
	unsigned op, kind, a, b;
	std::string name = "";
};

/* A line of a list of handles to keep: its kind, and the record it is made of or its bytes. */
struct kl {
	unsigned kind, rec;
	std::string bytes = "";
};

/* An edit of the board between a conversion and a restore. */
struct ed {
	unsigned kind, a, b;
	std::string name = "";
};

/*
 * What a seed chooses besides its board; with fzkeep in opts, the list's
 * lines and how its file is written; with fzrestore, the board's edits.
 */
struct run {
	unsigned opts = 0, files = 0, fault = 0, ways = 0, arg = 0, crash = 0, kept = 0, again = 0;
	std::vector<bw> writes = {};
	std::vector<kl> keep = {};
	unsigned keepflags = 0;
	std::vector<ed> edits = {};
};

std::string
word(unsigned n)
{
	return std::string(1, (char)(n & 0xff)) + (char)(n >> 8 & 0xff);
}

std::string
encode(const run &r, const std::string &dir, const std::string &entries, const std::string &records)
{
	std::string s;

	s += (char)r.opts;
	s += (char)r.files;
	s += (char)r.fault;
	s += (char)r.ways;
	s += word(r.arg) + word(r.crash);
	s += (char)r.kept;
	s += (char)r.again;
	s += (char)r.writes.size();
	for (const bw &w : r.writes) {
		s += word(w.op) + (char)w.kind + (char)w.a + (char)w.b;
		if (w.kind == bwrename || w.kind == bwrewrite)
			s += (char)w.name.size() + w.name;
	}
	if (r.opts & fzkeep) {
		s += (char)(r.keep.size() | r.keepflags);
		for (const kl &k : r.keep)
			s += k.kind == kpbytes ? (char)k.kind + std::string(1, (char)k.bytes.size()) + k.bytes :
						 std::string(1, (char)k.kind) + (char)k.rec;
	}
	if (r.opts & fzrestore) {
		s += (char)r.edits.size();
		for (const ed &e : r.edits) {
			s += std::string(1, (char)e.kind) + (char)e.a + (char)e.b;
			if (e.kind == edrename || e.kind == edrenameentry || e.kind == edadduser || e.kind == edaddentry)
				s += (char)e.name.size() + e.name;
		}
	}
	return s + (char)dir.size() + dir + (char)(entries.size() / smalrecsize) + entries + '\0' + records;
}

}  // namespace

std::vector<std::string>
runseeds(void)
{
	/* The fault tables' small board, and one of several blocks. */
	const std::string small = rec("SYSOP", 0, 0) + rec("ANN LEE", 0, 1) + rec("OLD ONE", 1, 2) +
	    rec("Done Already", 0, 3) + rec("NO ENTRY", 0, 4) + rec("BOB-O", 0, 5) + std::string(2, 'C');
	const std::string smallidx = entry("BOB-O", 5) + entry("OLD ONE", 2) + entry("ANN LEE", 1) +
	    entry("Done Already", 3) + entry("ANN LEE AGAIN", 1);
	std::string big = rec("SYSOP", 0, 0), bigidx;
	for (unsigned n = 1; n <= 70; n++)
		big += rec(n % 7 == 0 ? "GONE AWAY" : "USER " + std::to_string(n) + " OF MANY", n % 7 == 0, n);
	for (unsigned n = 70; n >= 1; n--)
		bigidx += entry("USER " + std::to_string(n) + " OF MANY", n);
	const std::string odd = rec("S", 0, 0) + rec("ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE", 0, 7) +
	    rec("\x90" "COLE \x1b[2J", 0, 8) + rec("McDONALD", 0, 9) + rec("A B", 0, 10);
	const std::string oddidx = entry("A B", 5) + entry("McDONALD", 4) + entry("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1);

	std::vector<std::string> seeds;
	const auto add = [&](const run &r) {
		seeds.push_back(encode(r, "DATA\\", smallidx, small));
	};

	for (unsigned opts : { 0u, (unsigned)fzupper, (unsigned)fzbackup, (unsigned)fzdryrun,
		 (unsigned)(fzdryrun | fzbackup), (unsigned)fzyes, (unsigned)(fzbackup | fzupper),
		 (unsigned)(fzkeyY << fzkeyshift), (unsigned)(fzkeyn << fzkeyshift),
		 (unsigned)(fzkeyend << fzkeyshift) })
		add({ opts });
	for (unsigned files : { (unsigned)fzsetupcut, (unsigned)fznoidx, (unsigned)fznolst, (unsigned)fznosetup,
		 (unsigned)fzidxreadonly, (unsigned)fzlstreadonly })
		add({ 0, files });
	add({ fzbackup, fzlstbak | fzidxbak });
	add({ fzbackup | fzdryrun, fzlstbak });
	/* Each operation in turn fails each way, in a plain run and in one with --backup. */
	for (unsigned fault : { (unsigned)fzeio, (unsigned)fzenospc, (unsigned)fzshort, (unsigned)fzsilent })
		for (unsigned at = 1; at <= 40; at++)
			for (unsigned opts : { 0u, (unsigned)fzbackup })
				add({ opts, 0, fault, 0, at });
	for (unsigned fault = fzsetupread; fault <= fzblind; fault++)
		for (unsigned arg : { 0u, 1u, 6u })
			add({ fault == fzblind || fault == fzcanmake ? (unsigned)(fzdryrun | fzbackup) :
				fault == fzmisnames ? (unsigned)fzbackup : 0u, 0, fault, 0, arg });
	for (unsigned ways : { (unsigned)fznounnamed, (unsigned)fznolink, (unsigned)(fznolink | fznounnamed),
		 (unsigned)(fznolink | fznorename), (unsigned)fznomode })
		add({ fzbackup, 0, 0, ways });
	/* The power fails before each operation in turn, with a choice of the writes kept. */
	for (unsigned crash = 1; crash <= 40; crash++)
		for (unsigned opts : { 0u, (unsigned)fzupper, (unsigned)fzbackup })
			add({ opts, 0, 0, 0, 0, crash, crash % 7, crash % 2 });

	/* The live-board tables: a byte past a name, entries moved, a record renamed, deactivated, cut off, added. */
	const std::string anntobob = rec("SYSOP", 0, 0) + rec("ANN", 0, 1) + rec("BOB", 0, 2) + rec("CAT", 0, 3) +
	    rec("DAN", 0, 4) + rec("EVE", 0, 5);
	const std::string anntobobidx = entry("BOB", 2) + entry("ANN", 1) + entry("CAT", 3) + entry("DAN", 4) +
	    entry("EVE", 5);
	const std::vector<run> live = {
		{ 0, 0, 0, 0, 0, 0, 0, 0, { { 3, bwother, 4, 0 }, { 2, bwmove, 0, 1 } } },
		{ fzdryrun, 0, 0, 0, 0, 0, 0, 0, { { 3, bwmove, 0, 1 } } },
		{ 0, 0, 0, 0, 0, 0, 0, 0, { { 3, bwdeactivate, 1, 0 } } },
		{ 0, 0, 0, 0, 0, 0, 0, 0, { { 3, bwother, 1, 0 } } },
		{ 0, 0, 0, 0, 0, 0, 0, 0, { { 3, bwrename, 2, 0, "CATHERINE NEW" }, { 3, bwrewrite, 2, 3, "CATHERINE NEW" } } },
		{ 0, 0, 0, 0, 0, 0, 0, 0, { { 6, bwrename, 2, 0, "CATHERINE NEW" }, { 6, bwrewrite, 2, 3, "CATHERINE NEW" } } },
		{ 0, 0, 0, 0, 0, 0, 0, 0, { { 3, bwcut, 2, 0 } } },
		{ 0, 0, 0, 0, 0, 0, 0, 0, { { 3, bwcut, 2, 8 } } },
		{ 0, 0, 0, 0, 0, 0, 0, 0, { { 3, bwgrow, 1, 9 } } },
		{ fzupper, 0, 0, 0, 0, 0, 0, 0, { { 4, bwentrytail, 1, 5 } } },
		{ 0, 0, 0, 0, 0, 9, 1, 1, { { 3, bwrename, 3, 0, "DAN THE MAN" } } },
	};
	for (const run &r : live)
		seeds.push_back(encode(r, "DATA\\", anntobobidx, anntobob));

	seeds.push_back(encode({}, "", entry("A B", 1), rec("S", 0, 0) + rec("a b", 0, 1) + "\x01\x02"));
	seeds.push_back(encode({}, "C:\\BBS\\DATA\\", smallidx.substr(0, 2 * smalrecsize), small));
	seeds.push_back(encode({}, std::string(datadirsize, 'D'), smallidx, small));
	seeds.push_back(encode({}, "DATA\\", oddidx, odd));
	seeds.push_back(encode({ fzupper }, "DATA\\", oddidx, odd));
	seeds.push_back(encode({ fzdryrun }, "DATA\\", oddidx, odd));
	seeds.push_back(encode({}, "DATA\\", bigidx, big));
	seeds.push_back(encode({ fzbackup }, "DATA\\", bigidx, big));
	seeds.push_back(encode({ 0, 0, fzeio, 0, 80 }, "DATA\\", bigidx, big));
	seeds.push_back(encode({ fzupper, 0, 0, 0, 0, 70, 6, 1 }, "DATA\\", bigidx, big));
	/* An index whose entries lie in two of the run's blocks of it, and past its first. */
	seeds.push_back(encode({ 0, 0, 0, 0, 0, 0, 0, 2u << fzfillshift }, "DATA\\", bigidx, big));
	seeds.push_back(encode({ fzbackup | fzupper, 0, 0, 0, 0, 0, 0, 3u << fzfillshift,
				   { { 9, bwmove, 3, 60 }, { 12, bwcutidx, 200, 7 } } }, "DATA\\", bigidx, big));

	/*
	 * Lists of handles to keep on the small board: a handle's bytes, its
	 * glyphs, an inactive user's, one with a space more, the title case,
	 * other bytes; with each option, in a file of each kind, with a
	 * failure, a power cut, and board writes that rename a kept user and
	 * give another the kept handle.
	 */
	const std::vector<kl> smallkeep = { { kphandle, 0 }, { kpglyphs, 4 }, { kphandle, 1 }, { kpspace, 3 },
		{ kptitled, 0 }, { kpbytes, 0, "NOBODY" } };
	const auto keep = [&](run r, const std::string &dir, const std::string &entries, const std::string &records) {
		r.opts |= fzkeep;
		seeds.push_back(encode(r, dir, entries, records));
	};
	for (unsigned opts : { 0u, (unsigned)fzupper, (unsigned)fzbackup, (unsigned)fzdryrun, (unsigned)fzyes,
		 (unsigned)(fzdryrun | fzupper), (unsigned)(fzbackup | fzupper | fzyes) })
		keep({ opts, 0, 0, 0, 0, 0, 0, 0, {}, smallkeep }, "DATA\\", smallidx, small);
	for (unsigned flags : { (unsigned)fzkeepcrlf, (unsigned)(fzkeepbom | fzkeepblank), (unsigned)fzkeepopen,
		 (unsigned)(fzkeepcrlf | fzkeepbom | fzkeepblank | fzkeepopen) })
		keep({ 0, 0, 0, 0, 0, 0, 0, 0, {}, smallkeep, flags }, "DATA\\", smallidx, small);
	for (unsigned at : { 3u, 8u, 12u, 20u })
		keep({ 0, 0, fzeio, 0, at, 0, 0, 0, {}, smallkeep }, "DATA\\", smallidx, small);
	for (unsigned crash : { 4u, 9u, 14u })
		keep({ 0, 0, 0, 0, 0, crash, crash % 7, crash % 2, {}, smallkeep }, "DATA\\", smallidx, small);
	keep({ 0, 0, 0, 0, 0, 0, 0, 0, { { 3, bwrename, 1, 0, "BOBBY" }, { 3, bwrename, 2, 0, "BOB" } },
		 { { kphandle, 1 } } }, "DATA\\", anntobobidx, anntobob);
	keep({ 0, 0, 0, 0, 0, 0, 0, 0, { { 6, bwrewrite, 0, 1, "BOB" }, { 3, bwmove, 1, 2 } },
		 { { kphandle, 0 }, { kpglyphs, 2 } } }, "DATA\\", anntobobidx, anntobob);
	/* glyphs of a control byte and of É, a handle of 31 bytes with a space more, UTF-16 at the start */
	keep({ 0, 0, 0, 0, 0, 0, 0, 0, {}, { { kpglyphs, 1 }, { kphandle, 2 }, { kpglyphs, 0 } } }, "DATA\\", oddidx, odd);
	keep({ 0, 0, 0, 0, 0, 0, 0, 0, {}, { { kpspace, 0 } } }, "DATA\\", oddidx, odd);
	keep({ 0, 0, 0, 0, 0, 0, 0, 0, {}, { { kpbytes, 0, "\xff\xfe" "A" }, { kphandle, 2 } } }, "DATA\\", oddidx, odd);
	keep({ fzupper, 0, 0, 0, 0, 0, 0, 2u << fzfillshift, {}, { { kphandle, 5 }, { kpglyphs, 40 }, { kphandle, 6 },
		 { kptitled, 9 } } }, "DATA\\", bigidx, big);

	/*
	 * Lines of entries' texts: one whose user's handle differs, a user's
	 * second entry, an inactive user's; with each option.
	 */
	const std::string renamed = rec("SYSOP", 0, 0) + rec("NEW NAME", 0, 1) + rec("BOB", 0, 2) + rec("GONE", 1, 3) +
	    rec("eve", 0, 4);
	const std::string renamedidx = entry("OLD NAME", 1) + entry("BOB", 2) + entry("BOB AGAIN", 2) +
	    entry("GONE ENTRY", 3) + entry("EVE OLD", 4);
	for (unsigned opts : { 0u, (unsigned)fzupper, (unsigned)fzdryrun, (unsigned)(fzdryrun | fzupper),
		 (unsigned)fzbackup })
		keep({ opts, 0, 0, 0, 0, 0, 0, 0, {}, { { kpentry, 0 }, { kpentry, 2 }, { kpentry, 3 }, { kpentry, 4 } } },
		    "DATA\\", renamedidx, renamed);
	/*
	 * The board gives a user's entry, and its record, a listed handle after
	 * the list's first read, before the index sweep (the third operation);
	 * the entry alone; and before the index pass, where the user is kept
	 * from the start.
	 */
	for (unsigned op : { 3u, 1u })
		keep({ 0, 0, 0, 0, 0, 0, 0, 0, { { op, bwrename, 1, 0, "ZED" }, { op, bwrewrite, 0, 2, "ZED" } },
			 { { kpbytes, 0, "ZED" } } }, "DATA\\", anntobobidx, anntobob);
	keep({ 0, 0, 0, 0, 0, 0, 0, 0, { { 3, bwrewrite, 0, 2, "ZED" } }, { { kpbytes, 0, "ZED" } } }, "DATA\\",
	    anntobobidx, anntobob);
	keep({ 0, 0, 0, 0, 0, 9, 1, 1, { { 3, bwrewrite, 0, 2, "ZED" } }, { { kpbytes, 0, "ZED" } } }, "DATA\\",
	    anntobobidx, anntobob);

	/*
	 * A line of one handle's glyphs whose bytes are another's: a run, a
	 * preview, with -b, -u and -y; the other handle inactive, where there
	 * is no doubt; the board making one during the run, before the list's
	 * first read and after it.
	 */
	const std::string twice = rec("SYSOP", 0, 0) + rec("G\x9aNTER", 0, 1) + rec("G\xc3\x9cNTER", 0, 2) +
	    rec("BOB", 0, 3);
	const std::string twiceidx = entry("G\x9aNTER", 1) + entry("G\xc3\x9cNTER", 2) + entry("BOB", 3);
	for (unsigned opts : { 0u, (unsigned)fzdryrun, (unsigned)fzbackup, (unsigned)(fzupper | fzyes) })
		keep({ opts, 0, 0, 0, 0, 0, 0, 0, {}, { { kpglyphs, 0 }, { kpbytes, 0, "NOBODY" } } }, "DATA\\", twiceidx,
		    twice);
	keep({ 0, 0, 0, 0, 0, 0, 0, 0, {}, { { kpglyphs, 0 } } }, "DATA\\", twiceidx,
	    rec("SYSOP", 0, 0) + rec("G\x9aNTER", 0, 1) + rec("G\xc3\x9cNTER", 1, 2) + rec("BOB", 0, 3));
	for (unsigned op : { 1u, 3u })
		keep({ 0, 0, 0, 0, 0, 0, 0, 0, { { op, bwrename, 2, 0, "G\xc3\x9cNTER" } }, { { kpglyphs, 0 } } },
		    "DATA\\", twiceidx, rec("SYSOP", 0, 0) + rec("G\x9aNTER", 0, 1) + rec("ANN", 0, 2) + rec("BOB", 0, 3));

	/* CRs in the lines: inside one, doubled before LF, ending the file; and one before LF, a CR LF line end */
	keep({ 0, 0, 0, 0, 0, 0, 0, 0, {}, { { kpbytes, 0, "A\rB" }, { kphandle, 0 } } }, "DATA\\", smallidx, small);
	keep({ 0, 0, 0, 0, 0, 0, 0, 0, {}, { { kphandle, 0 }, { kpbytes, 0, "ANN\r" } }, fzkeepcrlf }, "DATA\\",
	    smallidx, small);
	keep({ 0, 0, 0, 0, 0, 0, 0, 0, {}, { { kphandle, 0 }, { kpbytes, 0, "ANN\r" } }, fzkeepopen }, "DATA\\",
	    smallidx, small);
	keep({ 0, 0, 0, 0, 0, 0, 0, 0, {}, { { kpbytes, 0, "ANN LEE\r" }, { kphandle, 3 } } }, "DATA\\", smallidx, small);

	/*
	 * Restores, from the .bak files and from a folder, of the small board
	 * converted (with -u too): with each option and key, a copy missing,
	 * a copy a user file, both copies one file.
	 */
	const auto back = [&](run r, const std::string &entries, const std::string &records) {
		r.opts |= fzrestore;
		seeds.push_back(encode(r, "DATA\\", entries, records));
	};
	for (unsigned from : { 0u, (unsigned)fzbackup })
		for (unsigned opts : { 0u, (unsigned)fzdryrun, (unsigned)fzyes, (unsigned)fzupper,
			 (unsigned)(fzkeyn << fzkeyshift), (unsigned)(fzkeyend << fzkeyshift) })
			back({ from | opts }, smallidx, small);
	for (unsigned files : { (unsigned)fznocopylst, (unsigned)fznocopyidx })
		for (unsigned opts : { 0u, (unsigned)fzdryrun })
			back({ opts, files }, smallidx, small);
	for (unsigned arg : { 0u, 1u, 2u })
		back({ 0, 0, fzmisnames, 0, arg }, smallidx, small);
	back({ fzbackup, 0, fzcanmake }, smallidx, small);
	back({ fzdryrun, 0, fzcanmake }, smallidx, small);
	for (unsigned files : { (unsigned)fzsetupcut, (unsigned)fznoidx, (unsigned)fznolst, (unsigned)fznosetup,
		 (unsigned)fzidxreadonly, (unsigned)fzlstreadonly })
		for (unsigned opts : { 0u, (unsigned)fzdryrun })
			back({ opts, files }, smallidx, small);
	for (unsigned fault = fzsetupread; fault <= fzblind; fault++)
		for (unsigned arg : { 0u, 1u, 6u })
			back({ fault == fzblind ? (unsigned)fzdryrun : 0u, 0, fault, 0, arg }, smallidx, small);

	/*
	 * The board's edits after the conversion: a user renamed, an entry's
	 * text, a user and an entry added, a user made inactive, a byte past a
	 * name and after an entry's NUL, a letter recased in a record and in an
	 * entry, the index sorted each way, a user's handles put back by hand
	 * (its record, and its entry too), a user number changed, each file cut
	 * short; several together.
	 */
	const std::vector<std::vector<ed>> edits = {
		{ { edrename, 0, 0, "SOMEONE ELSE" } },
		{ { edrenameentry, 2, 0, "ANN LEE NEW" } },
		{ { edadduser, 0, 7, "NEW USER" } },
		{ { edaddentry, 0, 4, "NO ENTRY" } },
		{ { edaddentry, 0, 1, "ANN LEE" } },
		{ { edinactive, 0, 0 } },
		{ { edinactive, 1, 0 } },
		{ { edbyte, 0, 9 }, { edbyte, 4, 200 } },
		{ { edentrytail, 0, 3 }, { edentrytail, 2, 8 } },
		{ { edrecase, 0, 1 } },
		{ { edrecase, 2, 4 } },
		{ { edsort, 0, 0 } },
		{ { edsort, 1, 0 } },
		{ { edsort, 2, 0 } },
		{ { edundo, 4, 1 } },
		{ { edundo, 0, 0 } },
		{ { edundo, 0, 1 }, { edundo, 3, 0 } },
		{ { ednumber, 0, 4 } },
		{ { edcut, 1, 0 } },
		{ { edcut, 0, 32 } },
		{ { edadduser, 0, 9, "ZED" }, { edcut, 1, 40 } },
		{ { edrename, 3, 0, "NO ENTRY" }, { edaddentry, 0, 5, "BOB-O" }, { edsort, 0, 0 }, { edinactive, 2, 0 } },
	};
	for (const std::vector<ed> &e : edits)
		for (unsigned opts : { 0u, (unsigned)fzdryrun })
			back({ opts, 0, 0, 0, 0, 0, 0, 0, {}, {}, 0, e }, smallidx, small);
	for (const std::vector<ed> &e : edits)
		back({ fzbackup | fzupper, 0, 0, 0, 0, 0, 0, 0, {}, {}, 0, e }, smallidx, small);

	/*
	 * Each operation of a restore in turn fails each way; the power fails
	 * before each, with a choice of the writes kept.  After a write cut
	 * short (at 18, the first entry's), a second restore refuses the copy.
	 */
	const std::vector<ed> renamed1 = { { edrename, 1, 0, "BOBBY" }, { edundo, 0, 0 } };
	for (unsigned fault : { (unsigned)fzeio, (unsigned)fzshort })
		for (unsigned at = 1; at <= 30; at++)
			back({ 0, 0, fault, 0, at, 0, 0, 0, {}, {}, 0, at % 2 ? renamed1 : std::vector<ed>{} }, smallidx, small);
	for (unsigned crash = 1; crash <= 30; crash++)
		back({ crash % 3 == 0 ? (unsigned)fzbackup : 0u, 0, 0, 0, 0, crash, crash % 7, 0, {}, {}, 0,
			 crash % 2 ? renamed1 : std::vector<ed>{} }, smallidx, small);
	for (unsigned at : { 3u, 9u, 17u, 40u, 80u, 150u })
		back({ 0, 0, fzeio, 0, at, 0, 0, 2u << fzfillshift }, bigidx, big);
	for (unsigned crash : { 12u, 30u, 75u, 140u })
		back({ 0, 0, 0, 0, 0, crash, crash % 7, 2u << fzfillshift }, bigidx, big);
	back({ fzbackup | fzupper, 0, 0, 0, 0, 0, 0, 3u << fzfillshift, {}, {}, 0,
		 { { edsort, 0, 0 }, { edrename, 9, 0, "OTHER" }, { edundo, 20, 1 } } }, bigidx, big);
	back({ fzdryrun }, bigidx, big);

	/*
	 * The board writes during a restore: before the copies are judged,
	 * while they are, between the first reads and the sweeps, among the
	 * sweeps' reads.
	 */
	for (unsigned op : { 1u, 3u, 7u, 13u, 15u, 16u, 17u, 18u, 19u, 20u, 21u, 23u })
		for (const std::vector<bw> &b : std::vector<std::vector<bw>>{ { { op, bwrename, 0, 0, "ANN LEE" } },
			 { { op, bwdeactivate, 4, 0 } }, { { op, bwmove, 2, 0 } }, { { op, bwrewrite, 2, 1, "ANN LEE" } },
			 { { op, bwother, 3, 1 } }, { { op, bwentrytail, 0, 5 } }, { { op, bwgrow, 1, 3 } },
			 { { op, bwcut, 5, 2 } }, { { op, bwcutidx, 4, 3 } } })
			back({ 0, 0, 0, 0, 0, 0, 0, 0, b }, smallidx, small);
	/* Entries of two users that the conversion made one text, traded by the board: each user's copy is another. */
	const std::string alike = rec("SYSOP", 0, 0) + rec("ANN", 0, 1) + rec("ann", 0, 2) + rec("BOB", 0, 3);
	const std::string alikeidx = entry("ANN", 1) + entry("ann", 2) + entry("BOB", 3);
	for (unsigned op = 10; op <= 20; op++)
		back({ 0, 0, 0, 0, 0, 0, 0, 0, { { op, bwmove, 0, 1 } } }, alikeidx, alike);

	/*
	 * --only: a copy user's handle as its bytes and as its glyphs, the
	 * text of its entry, a line that names nobody; in a run and a preview,
	 * from each place.  A line of one handle's glyphs whose bytes are
	 * another's stops a run; the other inactive in the copy, it does not.
	 */
	const std::vector<kl> only = { { kphandle, 0 }, { kpglyphs, 4 }, { kpentry, 0 }, { kpbytes, 0, "NOBODY" } };
	for (unsigned opts : { 0u, (unsigned)fzdryrun, (unsigned)fzbackup, (unsigned)(fzdryrun | fzbackup) })
		back({ opts | fzkeep, 0, 0, 0, 0, 0, 0, 0, {}, only }, smallidx, small);
	back({ fzkeep, 0, fzeio, 0, 12, 0, 0, 0, {}, only }, smallidx, small);
	back({ fzkeep, 0, 0, 0, 0, 14, 1, 0, {}, only, 0, renamed1 }, smallidx, small);
	back({ fzkeep, 0, 0, 0, 0, 0, 0, 0, {}, { { kpentry, 2 }, { kptitled, 0 } } }, smallidx, small);
	back({ fzkeep, 0, 0, 0, 0, 0, 0, 0, {}, { { kpspace, 4 } }, fzkeepcrlf | fzkeepbom }, smallidx, small);
	for (unsigned opts : { 0u, (unsigned)fzdryrun })
		back({ opts | fzkeep, 0, 0, 0, 0, 0, 0, 0, {}, { { kpglyphs, 0 }, { kphandle, 2 } } }, twiceidx, twice);
	back({ fzkeep, 0, 0, 0, 0, 0, 0, 0, {}, { { kpglyphs, 0 } } }, twiceidx,
	    rec("SYSOP", 0, 0) + rec("G\x9aNTER", 0, 1) + rec("G\xc3\x9cNTER", 1, 2) + rec("BOB", 0, 3));

	/* The odd board's handles, a renamed board's entries, one of a handle with no letter to change. */
	back({}, oddidx, odd);
	back({ fzdryrun }, oddidx, odd);
	back({}, renamedidx, renamed);
	back({ fzkeep, 0, 0, 0, 0, 0, 0, 0, {}, { { kpentry, 0 }, { kpentry, 4 } } }, renamedidx, renamed);
	back({}, anntobobidx, anntobob);
	return seeds;
}
