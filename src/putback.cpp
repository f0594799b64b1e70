/*
 * The restore's passes and sweeps: one read of each index and of both
 * user lists, file and copy side by side, that judges each user; the
 * sweep that puts entries back and flushes the index; and the sweep that
 * puts records back, in that order, as a conversion writes: no record
 * is written before every entry is on disk, so that a restore cut short
 * leaves no record put back beside an entry that is not, and a second
 * restore finds the rest still as the conversion made it.
 */
#include <cstring>

#include "keep.h"
#include "restore.h"
#include "titlecase.h"

/*
 * What a part of a user, record or entry, holds now against its copy's
 * handle: the copy's; what the case rule makes of it; the one up to a
 * place and the other from there (partsplit, the ways in split), as a
 * write of either over the other leaves it when cut short, and as a
 * hand that recased it may too; or another.  partnone: an entry the file
 * has not.
 */
enum { partsame, partmade, partsplit, partother, partnone };

static int
partof(const char *was, const char *now, int &split)
{
	char made[namesize];

	split = 0;
	if (samehandle(was, now))
		return partsame;
	memcpy(made, was, namesize);
	titlecase(made);
	if (samehandle(made, now))
		return partmade;
	split = splitof(was, now);
	return split != 0 ? partsplit : partother;
}

/*
 * Whether a record split as split tells beside an entry that holds
 * entry is a write cut short, as the order of the writes can leave one:
 * a conversion's (entries written and flushed before the first record),
 * beside its entry as the rule made it; a restore's, beside its entry
 * put back already; either, for a user with no entry, where nothing
 * tells otherwise.  Anywhere else it is a handle recased since, by a
 * hand or the board.
 */
static bool
recordcut(int split, int entry)
{
	return ((split & cutmade) && (entry == partmade || entry == partnone)) ||
	    ((split & cutback) && (entry == partsame || entry == partnone));
}

/*
 * Whether an entry split as split tells beside a record that holds rec
 * is a write cut short: a conversion's, beside its record not yet
 * written (still the copy's); a restore's, beside its record not yet
 * put back (the rule's, or the copy's where it needs no write).
 */
static bool
entrycut(int split, int rec)
{
	return ((split & cutmade) && rec == partsame) || ((split & cutback) && (rec == partmade || rec == partsame));
}

/* Whether a conversion changes handle was. */
static bool
changes(const char *was)
{
	char made[namesize];

	memcpy(made, was, namesize);
	titlecase(made);
	return !samehandle(made, was);
}

/*
 * What the restore does with a user active in the copy, whose record's
 * handle is was there and now in the file (nowactive: still active),
 * and whose first entry's text is entrywas and entrynow in each, null
 * where it has none: the state, and why where it is left.
 */
static int
judge(const char *was, const char *now, bool nowactive, const char *entrywas, const char *entrynow, int &why,
    int &cut)
{
	int rec, entry, recsplit, entrysplit;

	cut = 0;
	if (!changes(was) && (entrywas == nullptr || !changes(entrywas)))
		return backnone;	/* no conversion changed it: nothing to put back */
	why = nowactive ? entrynow != nullptr && entrywas == nullptr ? whynewentry : -1 : whyinactive;
	if (why >= 0)
		return backleft;
	rec = partof(was, now, recsplit);
	entry = entrynow != nullptr ? partof(entrywas, entrynow, entrysplit) : partnone;
	cut = (rec == partsplit && recordcut(recsplit, entry) ? cutrecord : 0) |
	    (entry == partsplit && entrycut(entrysplit, rec) ? cutentry : 0);
	rec = rec != partsplit ? rec : cut & cutrecord ? partmade : partother;
	entry = entry == partnone ? partsame : entry != partsplit ? entry : cut & cutentry ? partmade : partother;
	if (rec == partother || entry == partother) {
		why = rec == partother ? whyrenamed : whyentryrenamed;
		return backleft;
	}
	return rec == partsame && entry == partsame ? backdone : backput;
}

/*
 * Whether --only, if given, takes the user whose handle the copy holds
 * as name, and its first entry's text as entry (or null): each line
 * that names either marked as naming one, and a line read as glyphs
 * whose own bytes are the handle marked doubted.
 */
static bool
onlytakes(backplan &pl, const char *name, const char *entry)
{
	const long byname = keeping(*opt.only, name);
	const long byentry = entry != nullptr ? keeping(*opt.only, entry) : -1;
	const auto bytes = opt.only->asbytes.find(std::string(name, handlelen(name)));

	if (byname >= 0)
		pl.named[byname] = 1;
	if (byentry >= 0)
		pl.named[byentry] = 1;
	if (bytes != opt.only->asbytes.end())
		pl.doubted[bytes->second] = 1;
	return byname >= 0 || byentry >= 0;
}

/* Whether the record at rec, room bytes whole, is an active user's. */
static bool
activeat(const unsigned char *rec, long room)
{
	return room >= userrecsize && !(rec[userinact] & inactive);
}

/*
 * User usernum, whose whole record is at rec in the file and at was in
 * the copy (room and copyroom bytes of each block from there), judged as
 * the first reads found it; past the last number an entry can hold,
 * only the --only lines that name it are marked.
 */
static void
planuser(const entrymap &m, backplan &pl, long usernum, const unsigned char *rec, long room,
    const unsigned char *was, long copyroom)
{
	const char *copyname = reinterpret_cast<const char *>(was);
	const char *entrywas;
	int why = -1, cut = 0;

	if (usernum >= numbers) {
		if (opt.only != nullptr && activeat(was, copyroom))
			onlytakes(pl, copyname, nullptr);
		return;
	}
	pl.state[usernum] = backnone;
	memcpy(pl.name[usernum], rec, namesize);
	if (!activeat(was, copyroom))
		return;
	memcpy(pl.copyname[usernum], was, namesize);
	entrywas = pl.copyfirst[usernum] >= 0 ? pl.copyentry[usernum] : nullptr;
	if (opt.only != nullptr && !onlytakes(pl, copyname, entrywas))
		return;
	pl.state[usernum] = (unsigned char)judge(pl.copyname[usernum], pl.name[usernum], activeat(rec, room), entrywas,
	    m.first[usernum] >= 0 ? pl.fileentry[usernum] : nullptr, why, cut);
	pl.why[usernum] = (unsigned char)(why < 0 ? 0 : why);
	pl.cut[usernum] = (unsigned char)cut;
}

/*
 * The first read of both user lists side by side, a block at a time:
 * each user judged, up to where USER.LST ends.  Record 0 is the
 * board's own.
 */
static int
listsof(const boardfiles &b, const backups &c, const entrymap &m, backplan &pl, blocks &blk)
{
	int64_t pos;
	long got, copygot, i, usernum = 0;

	memset(pl.state, backnone, sizeof pl.state);
	for (pos = 0;; pos += got) {
		got = readat(b.lst, b.lstpath, blk.file, sizeof blk.file, pos);
		copygot = got < 0 ? -1 : readat(c.file[0], nullptr, blk.bak, sizeof blk.bak, pos);
		if (copygot < 0)
			return -1;
		for (i = 0; i + userrecsize <= got; i += userrecsize, usernum++)
			if (usernum > 0)
				planuser(m, pl, usernum, blk.file + i, got - i, blk.bak + i, copygot - i);
		if (got < (long)sizeof blk.file) {
			pl.nrecords = usernum;
			pl.partialbytes = got % userrecsize;
			return 0;
		}
	}
}

int
readback(const boardfiles &b, const backups &c, entrymap &m, backplan &pl, blocks &blk)
{
	const size_t lines = opt.only != nullptr ? opt.only->lines.size() : 0;

	pl.named.assign(lines, 0);
	pl.doubted.assign(lines, 0);
	m.n = 0;
	if (indexwalk(b.idx, b.idxpath, m.first, blk, [&m, &pl](unsigned number, const unsigned char *at) {
		    m.byentry[m.n++] = number;
		    memcpy(pl.fileentry[number], at, namesize);
	    }) < 0)
		return -1;
	if (indexwalk(c.file[1], nullptr, pl.copyfirst, blk, [&pl](unsigned number, const unsigned char *at) {
		    memcpy(pl.copyentry[number], at, namesize);
	    }) < 0)
		return -1;
	return listsof(b, c, m, pl, blk);
}

/*
 * The entry of user number, to be put back, in the block of USER.IDX
 * just read again (at, room bytes from there): its copy's handle
 * written over it, if it still holds the user and the text the first
 * read found.  If it does not (the board moved or renamed it), the
 * user's record is left alone too.
 */
static int
putentry(const boardfiles &b, const entrymap &m, backplan &pl, unsigned number, const unsigned char *at, long room)
{
	const int64_t entry = m.first[number];

	if (room < smalrecsize || gbit16(at + smalnumber) != number) {
		moved(entry, number);
		pl.state[number] = backentryleft;
		return 0;
	}
	if (!samehandle(reinterpret_cast<const char *>(at), pl.fileentry[number])) {
		entrychanged(entry, number);
		pl.state[number] = backentryleft;
		return 0;
	}
	if (writeat(b.idx, b.idxpath, pl.copyentry[number], (long)handlelen(pl.copyentry[number]),
	    entry * smalrecsize) < 0)
		return -1;
	pl.state[number] = backentryput;
	return 0;
}

/* The entries of every user to be put back whose entry holds what the conversion made, put back. */
int
putentries(const boardfiles &b, const entrymap &m, backplan &pl, progress &p, blocks &blk)
{
	return entrysweep(b, m, p, blk,
	    [&pl](unsigned number) {
		    return pl.state[number] == backput && !samehandle(pl.fileentry[number], pl.copyentry[number]);
	    },
	    [&](unsigned number, const unsigned char *at, long room) { return putentry(b, m, pl, number, at, room); });
}

/*
 * User usernum as the sweep hands it on: from the first reads' judgement,
 * or past the last number an entry can hold, judged now from its record
 * at rec and its copy's at was (room and copyroom bytes from each).
 */
static backuser
userat(const entrymap &m, const backplan &pl, long usernum, const unsigned char *rec, long room,
    const unsigned char *was, long copyroom)
{
	backuser u = { usernum, backnone, 0, 0, nullptr, nullptr, -1, nullptr, nullptr };

	if (usernum >= numbers) {
		u.now = reinterpret_cast<const char *>(rec);
		u.was = reinterpret_cast<const char *>(was);
		if (activeat(was, copyroom) && room >= userrecsize &&
		    (opt.only == nullptr || keeping(*opt.only, u.was) >= 0))
			u.state = judge(u.was, u.now, activeat(rec, room), nullptr, nullptr, u.why, u.cut);
		return u;
	}
	u.state = pl.state[usernum];
	u.why = pl.why[usernum];
	u.cut = pl.cut[usernum];
	u.now = pl.name[usernum];
	u.was = pl.copyname[usernum];
	if (m.first[usernum] >= 0) {
		u.entry = m.first[usernum];
		u.entrynow = pl.fileentry[usernum];
	}
	if (pl.copyfirst[usernum] >= 0)
		u.entrywas = pl.copyentry[usernum];
	return u;
}

/*
 * The second read of USER.LST, with its copy, a block at a time, up to
 * where the first read ended: each user to be put back handed to each,
 * the run's step or the preview's, each left said, in user order.
 */
int
putrecords(const boardfiles &b, const backups &c, const entrymap &m, backplan &pl, blocks &blk, backtally &t,
    backstep *each)
{
	int64_t pos;
	long got, copygot, i, usernum = 0;

	for (pos = 0; usernum < pl.nrecords; pos += (long)sizeof blk.file) {
		got = readat(b.lst, b.lstpath, blk.file, sizeof blk.file, pos);
		copygot = got < 0 ? -1 : readat(c.file[0], nullptr, blk.bak, sizeof blk.bak, pos);
		if (copygot < 0)
			return -1;
		for (i = 0; i < (long)sizeof blk.file && usernum < pl.nrecords; i += userrecsize, usernum++) {
			if (usernum == 0)
				continue;
			const backuser u = userat(m, pl, usernum, blk.file + i, got - i, blk.bak + i, copygot - i);

			if (u.state == backdone)
				t.done++;
			if (u.state == backleft)
				leftline(u);
			t.left += u.state == backleft || u.state == backentryleft;	/* said so as its entry was read again */
			if ((u.state == backput || u.state == backentryput) && each(b, u, t, blk.file + i, got - i) < 0)
				return -1;
		}
	}
	if (pl.partialbytes != 0 && pl.nrecords > 0)
		putf("USER.LST ends in a partial record of %ld bytes (record %ld); it was left alone.\r\n",
		    pl.partialbytes, pl.nrecords);
	return 0;
}
