/*
 * The passes and sweeps that convert: one read of the index, one of the
 * user list, the sweep that converts the entries and flushes the index,
 * and the sweep that converts the records, in that order.  The two reads
 * and the record sweep serve the preview too: its sequence hands the
 * record sweep its own look at each user, and makes no index sweep.
 *
 * The order of the writes is what keeps the files whole on a power loss:
 * no record is written before every entry is on disk, so the disk never
 * holds a converted record beside its unconverted entry, which a second
 * run with -u would not take again.  The progress lines are made in the
 * record sweep, each just before its record is looked at and written.
 */
#include <cstring>
#include <functional>

#include "keep.h"
#include "run.h"
#include "titlecase.h"

/* What the run does with the record at rec: passed over, counted but left (-u), kept (--keep), or taken. */
static int
classify(const unsigned char *rec)
{
	const char *name = reinterpret_cast<const char *>(rec);

	if (rec[userinact] & inactive)
		return nouser;
	if (opt.keep != nullptr && keeping(*opt.keep, name) >= 0)
		return kept;
	if (opt.upperonly && lowerin(name))
		return counted;
	return taken;
}

int
indexwalk(int h, const char *path, int64_t *first, blocks &blk,
    const std::function<void(unsigned, const unsigned char *)> &found)
{
	const long want = idxblockrecs * smalrecsize;
	int64_t entry = 0;
	long n, i;

	memset(first, 0xff, numbers * sizeof *first);	/* every slot -1 */
	do {
		n = readat(h, path, blk.file, want, entry * smalrecsize);
		if (n < 0)
			return -1;
		for (i = 0; i + smalrecsize <= n; i += smalrecsize, entry++) {
			unsigned number = gbit16(blk.file + i + smalnumber);

			if (first[number] < 0) {
				first[number] = entry;
				found(number, blk.file + i);
			}
		}
	} while (n == want);
	return 0;
}

/* Find each number's first entry, in the order of the file, and the --keep line that names its text. */
static int
indexpass(const boardfiles &b, entrymap &m, blocks &blk)
{
	m.n = 0;
	return indexwalk(b.idx, b.idxpath, m.first, blk, [&m](unsigned number, const unsigned char *at) {
		m.byentry[m.n++] = number;
		m.keepat[number] = opt.keep != nullptr ? keeping(*opt.keep, reinterpret_cast<const char *>(at)) : -1;
	});
}

/* An active user's handle, at name: each line read as glyphs whose own bytes it is, marked doubted. */
static void
doubts(userlist &u, const char *name)
{
	const auto bytes = opt.keep->asbytes.find(std::string(name, strnlen(name, namesize)));

	if (bytes != opt.keep->asbytes.end())
		u.doubted[bytes->second] = 1;
}

/*
 * Active user usernum, whose record the first read classified st: kept
 * where a --keep line names its handle or the text of its first entry,
 * which the index pass found (a record and its entry never part), with
 * each such line marked as naming one.
 */
static int
keepsof(const entrymap &m, userlist &u, long usernum, int st)
{
	const long byname = st == kept ? keeping(*opt.keep, u.name[usernum]) : -1;
	const long byentry = st != nouser && m.first[usernum] >= 0 ? m.keepat[usernum] : -1;

	if (byname >= 0)
		u.named[byname] = 1;
	if (byentry >= 0)
		u.named[byentry] = 1;
	u.keepat[usernum] = byname >= 0 ? byname : byentry;
	if (st != nouser)
		doubts(u, u.name[usernum]);
	return byentry >= 0 ? kept : st;
}

/*
 * The first read of USER.LST: which users the run takes, and their names
 * as read, up to the last number an entry can hold; and which lines of
 * --keep name an active user's handle or its entry, past that number
 * too (where no entry can be).  Record 0 is the board's own.
 */
static int
listpass(const boardfiles &b, const entrymap &m, userlist &u, blocks &blk)
{
	int64_t pos;
	long got, i, usernum;

	memset(u.state, nouser, sizeof u.state);
	u.named.assign(opt.keep != nullptr ? opt.keep->lines.size() : 0, 0);
	u.doubted.assign(u.named.size(), 0);
	usernum = 0;
	for (pos = 0;; pos += got) {
		got = readat(b.lst, b.lstpath, blk.file, sizeof blk.file, pos);
		if (got < 0)
			return -1;
		for (i = 0; i + userrecsize <= got; i += userrecsize, usernum++) {
			if (usernum == 0)
				continue;
			if (usernum >= numbers) {	/* no state: the record sweep classifies it again */
				const int st = classify(blk.file + i);

				if (st == kept)
					u.named[keeping(*opt.keep, reinterpret_cast<const char *>(blk.file + i))] = 1;
				if (st != nouser && opt.keep != nullptr)
					doubts(u, reinterpret_cast<const char *>(blk.file + i));
				continue;
			}
			u.state[usernum] = (unsigned char)classify(blk.file + i);
			if (u.state[usernum] != nouser)
				memcpy(u.name[usernum], blk.file + i, namesize);
			if (opt.keep != nullptr)
				u.state[usernum] = (unsigned char)keepsof(m, u, usernum, u.state[usernum]);
		}
		if (got < (long)sizeof blk.file) {
			u.nrecords = usernum;
			u.partialbytes = got % userrecsize;
			return 0;
		}
	}
}

/* The index pass, then the list's first read: 0, or -1 at the first that did not do its part. */
int
readusers(const boardfiles &b, entrymap &m, userlist &u, blocks &blk)
{
	return indexpass(b, m, blk) < 0 || listpass(b, m, u, blk) < 0 ? -1 : 0;
}

/*
 * The entry of a taken user, in the block of USER.IDX just read again:
 * converted from its own text, and its name field written, if it still
 * holds the user's number.  If it does not (the board moved it), the
 * user's record is left alone too: a converted record beside an entry
 * that is not would be passed over by a second run with -u.
 */
static int
convertentry(const boardfiles &b, const entrymap &m, userlist &u, unsigned number, const unsigned char *at,
    long room)
{
	const int64_t entry = m.first[number];
	char name[namesize];

	if (room < smalrecsize || gbit16(at + smalnumber) != number) {
		moved(entry, number);
		u.state[number] = entryleft;
		return 0;
	}
	if (opt.keep != nullptr && keeping(*opt.keep, reinterpret_cast<const char *>(at)) >= 0) {
		keptnow(entry, number);	/* the board gave it a handle to keep since the first read */
		u.state[number] = entryleft;
		return 0;
	}
	memcpy(name, at, namesize);
	titlecase(name);
	if (memcmp(name, at, namesize) == 0)
		return 0;
	if (writeat(b.idx, b.idxpath, name, namesize, entry * smalrecsize) < 0)
		return -1;
	u.state[number] = entrywritten;
	return 0;
}

int
entrysweep(const boardfiles &b, const entrymap &m, progress &p, blocks &blk, const std::function<bool(unsigned)> &wants,
    const std::function<int(unsigned, const unsigned char *, long)> &step)
{
	int64_t start = -1;	/* first entry of the block in hand */
	int64_t at;
	long got = 0, off, i;
	unsigned number;

	p.written = inindex;
	for (i = 0; i < m.n; i++) {
		number = m.byentry[i];
		if (!wants(number))
			continue;
		at = m.first[number];
		if (start < 0 || at >= start + idxblockrecs) {
			start = at / idxblockrecs * idxblockrecs;
			got = readat(b.idx, b.idxpath, blk.file, idxblockrecs * smalrecsize, start * smalrecsize);
			if (got < 0)
				return -1;
		}
		off = (long)(at - start) * smalrecsize;
		if (step(number, blk.file + off, got - off) < 0)
			return -1;
	}
	if (hsync(b.idx) < 0) {
		ioerr("flush", b.idxpath);
		return -1;
	}
	return stillnamed(b.idx, b.idxpath, p.replacedidx, p);	/* no record beside entries written to a file gone */
}

/* The entries of every user the run takes, converted. */
static int
indexsweep(const boardfiles &b, const entrymap &m, userlist &u, progress &p, blocks &blk)
{
	return entrysweep(b, m, p, blk, [&u](unsigned number) { return u.state[number] == taken; },
	    [&](unsigned number, const unsigned char *at, long room) {
		    return convertentry(b, m, u, number, at, room);
	    });
}

/*
 * Whether a record, as read again, still holds, whole, the active user
 * whose name the first read found: the board may have renamed, removed or
 * cut off the user since.
 */
bool
recordstill(const unsigned char *rec, long room, const char *name)
{
	return room >= userrecsize && !(rec[userinact] & inactive) && memcmp(rec, name, namesize) == 0;
}

/*
 * The run's step for each user the record sweep takes: reported with the
 * handle old as the first read found it; its entry is converted and on
 * disk already.  Unless the board changed the record since (at rec, with
 * room bytes of the block), its name field is written back to its own
 * place if its text changes; a name that does not change is not written.
 */
static int
convertuser(const boardfiles &b, const entrymap &m, const userlist &u, tally &t, long usernum, const char *old,
    const char *name, const unsigned char *rec, long room)
{
	say("Processing: %s\r\n", old, strnlen(old, namesize));
	if (usernum >= numbers || m.first[usernum] < 0)
		noentry(usernum, t);
	if (memcmp(old, name, namesize) == 0)
		return 0;
	if (!recordstill(rec, room, old)) {
		leftalone(m, u, usernum);
		return 0;
	}
	return writeat(b.lst, b.lstpath, name, namesize, (int64_t)usernum * userrecsize);
}

/*
 * The record of user usernum in the second read of USER.LST, read again
 * just now: counted if active, and handed to each if the first read took
 * it, with the name as first read and its title case, or to left, where
 * there is one, if the first read passed it over (-u, --keep).  A user numbered
 * past what an entry can hold has no entry, and this read is its first.
 */
static int
sweepuser(const boardfiles &b, const entrymap &m, const userlist &u, tally &t, long usernum,
    const unsigned char *rec, long room, userstep *each, keptstep *left)
{
	char old[namesize], name[namesize];
	int st;

	if (usernum < numbers) {
		st = u.state[usernum];
		memcpy(old, u.name[usernum], namesize);
	} else {
		if (room < userrecsize)
			return 0;
		st = classify(rec);
		memcpy(old, rec, namesize);
	}
	if (st != nouser)
		t.active++;
	if (st == nouser || st == entryleft)
		return 0;
	if ((st == counted || st == kept) && left == nullptr)
		return 0;
	memcpy(name, old, namesize);
	titlecase(name);
	if (st == counted) {
		left(t, usernum, st, -1, old, name);	/* -u: there may be no list at all */
		return 0;
	}
	if (st == kept) {
		left(t, usernum, st, usernum < numbers ? u.keepat[usernum] : keeping(*opt.keep, old), old, name);
		return 0;
	}
	return each(b, m, u, t, usernum, old, name, rec, room);
}

/*
 * The second read of USER.LST, a block at a time, up to where the first
 * read ended, each user it takes handed to each, the run's step or the
 * preview's.
 */
int
recordsweep(const boardfiles &b, const entrymap &m, const userlist &u, blocks &blk, tally &t, userstep *each,
    keptstep *left)
{
	int64_t pos;
	long got, i, usernum;

	usernum = 0;
	for (pos = 0; usernum < u.nrecords; pos += (long)sizeof blk.file) {
		got = readat(b.lst, b.lstpath, blk.file, sizeof blk.file, pos);
		if (got < 0)
			return -1;
		for (i = 0; i < (long)sizeof blk.file && usernum < u.nrecords; i += userrecsize, usernum++)
			if (usernum > 0 && sweepuser(b, m, u, t, usernum, blk.file + i, got - i, each, left) < 0)
				return -1;
	}
	if (u.partialbytes != 0 && u.nrecords > 0)
		putf("USER.LST ends in a partial record of %ld bytes (record %ld); it was left alone.\r\n",
		    u.partialbytes, u.nrecords);
	return 0;
}

/*
 * The run's sweeps, once readusers did its part: the index sweep, then
 * the record sweep, which writes: 0, or -1 at the first that did not do
 * its part.
 */
int
convert(const boardfiles &b, const entrymap &m, userlist &u, progress &p, blocks &blk, tally &t)
{
	if (indexsweep(b, m, u, p, blk) < 0)
		return -1;
	p.written = inlist;
	return recordsweep(b, m, u, blk, t, convertuser, nullptr);
}
