/*
 * Coverage-guided fuzzing of the whole run, in process on the in-memory
 * host.  The input (fuzzinput.h) chooses the board, the options and the
 * key, an operation that fails and how, what else the host can't do, a
 * power cut with the writes the disk keeps, what the board writes during
 * the run, and a second run on what the first left.
 *
 * The input may give the run a list of handles to keep (--keep), read
 * from a file it makes of some of the board's handles, as their bytes
 * or their glyphs, of entries' texts, and of other lines; a line of a
 * handle's glyphs must read back as that handle, and a file with a CR
 * that ends no line is refused.
 *
 * Each write the run makes is checked as it is made: a user file is
 * written only in the name field of a whole record or entry, with the
 * title case of what the field holds then; never the record or the
 * entry of a user the list keeps, by the handle the run's first read of
 * USER.LST found or by the text its index pass found in the user's
 * first entry, nor an entry, or its user's record, that holds a listed
 * handle when the index sweep reads it; nothing once a line of the list
 * names two users (its glyphs one, its bytes another); an entry only at
 * its user's first as the index pass found it; a record only while it
 * is active, never before every entry written is flushed, never once
 * USER.IDX was found replaced or not known to be its own, and never
 * beside an entry left as it was or moved before the index sweep read
 * it; nothing before both backups have their names; a backup named only
 * once it is flushed and holds its file as the file was at some moment;
 * and a preview writes, flushes and makes nothing.
 *
 * After the run: SETUP.DAT as it was; the user files as the board left
 * them but for name fields that hold their title case; a .bak that was
 * there as it was; the status true to what failed and to what a preview
 * warned of, nothing unflushed after status 0, a preview's summary, and
 * the closing lines true to what was written; the lines of a list that
 * name two users said exactly where there are any, and the run stopped
 * with status 1; a whole run on a board left alone, exactly the files
 * and the lines a search from the start of USER.IDX for each user
 * gives, the kept users passed over whole.
 * Then, on the files as the run left them, or as the disk held
 * them after the power failed, a second run must do exactly that, and
 * finish the first one's job.
 *
 * Or the input makes the run a restore: the board it lays out is the
 * copy, from before a conversion that made the user files of it, which
 * the board's edits then change; the list, if any, is --only's.  Each
 * write is checked as it is made (checkputback), and after the run the
 * files are held to what the restore's rules make of them
 * (expectrestore), where nothing was in its way, and a second restore
 * to finishing the first one's job.
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board.h"
#include "expect.h"
#include "fakehost.h"
#include "fuzzinput.h"
#include "glyphs.h"
#include "keep.h"
#include "namecase.h"
#include "records.h"

namespace {

void
check(bool ok, const char *what, const std::string &why = "")
{
	if (ok)
		return;
	fprintf(stderr, "fuzz: %s %s\n", what, why.c_str());
	abort();
}

struct boardwrite {
	long op;		/* made before this operation */
	unsigned kind, a, b;
	std::string name;
};

/* What the board did between the conversion and the restore (edrename ...). */
struct boardedit {
	unsigned kind, a, b;
	std::string name;
};

/* One input, read. */
struct scenario {
	options o;
	unsigned key, files, fault, ways;
	long arg, crashat;
	unsigned kept;
	bool againupper;
	std::vector<boardwrite> writes;	/* in the order they are made */
	std::string setup, idx, lst;
	bool setupopens;	/* SETUP.DAT is whole up to a data directory's NUL */
	std::string keeptext;	/* with fzkeep, the file of handles to keep */
	bool haskeep;		/* and the run has its list: the file was taken */
	keeplist keep;
	std::vector<keepname> keepnames;	/* each line of it, as read */
	std::vector<std::string> keephandles;	/* and the handles they name */
	bool restore;		/* fzrestore: the run is a restore, the list its --only list */
	std::string copylst, copyidx;	/* its copy: the board the input lays out */
	bool convupper;		/* the conversion that made the user files of it was -u's */
	std::vector<boardedit> edits;	/* and the board's edits after it */
};

/* A line of the file of handles, to be made once the records are read: kind, and a record or bytes. */
struct keepmade {
	unsigned kind, rec;
	std::string bytes;
};

/* The handle in a record's name field, and whether its bytes are printable ASCII, which reads the same either way. */
std::string
handleof(const char *field)
{
	return std::string(field, strnlen(field, namesize));
}

bool
plainascii(const std::string &h)
{
	return std::all_of(h.begin(), h.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

/* Whether text holds a CR that ends no line: one not just before an LF. */
bool
lonecr(const std::string &text)
{
	for (size_t i = 0; i < text.size(); i++)
		if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
			return true;
	return false;
}

/* A line the list must read as it was made: its number, the handle it names, and its bytes. */
struct madeline {
	long line;
	std::string handle, bytes;
};

/*
 * The file of handles the list's lines make on the board of s, and the
 * list read from it; each line of a record's glyphs, or of its bytes or
 * an entry's where they are printable ASCII, is checked to name that
 * handle; a file with a CR that ends no line is refused.
 */
void
makekeep(scenario &s, unsigned flags, const std::vector<keepmade> &lines)
{
	const size_t recs = s.lst.size() / userrecsize, ents = s.idx.size() / smalrecsize;
	const std::string end = flags & fzkeepcrlf ? "\r\n" : "\n";
	std::vector<madeline> named;
	std::string why;
	long line = 1;

	s.keeptext = flags & fzkeepbom ? "\xef\xbb\xbf" : "";
	for (const keepmade &l : lines) {
		std::string t = l.bytes;

		if (flags & fzkeepblank) {
			s.keeptext += end;
			line++;
		}
		if (l.kind == kpentry) {
			if (ents == 0)
				continue;
			t = handleof(s.idx.data() + l.rec % ents * smalrecsize);
			if (plainascii(t))
				named.push_back({ line, t, t });
		} else if (l.kind != kpbytes) {
			if (recs < 2)
				continue;
			const char *field = s.lst.data() + (1 + l.rec % (recs - 1)) * userrecsize;
			const std::string h = handleof(field);

			switch (l.kind) {
			case kphandle:
				t = h;
				if (plainascii(h))
					named.push_back({ line, h, t });
				break;
			case kpglyphs:
				t.clear();
				for (char c : h)
					t += cp437[(unsigned char)c];
				named.push_back({ line, h, t });
				break;
			case kpspace:
				t = h + " ";
				break;
			default:
				t = refcase(field);
				break;
			}
		}
		s.keeptext += t + end;
		line += (long)std::count(t.begin(), t.end(), '\n') + 1;
	}
	if ((flags & fzkeepopen) && !lines.empty() && s.keeptext.size() >= end.size() &&
	    s.keeptext.compare(s.keeptext.size() - end.size(), end.size(), end) == 0)
		s.keeptext.resize(s.keeptext.size() - end.size());

	s.haskeep = keepparse(s.keeptext.data(), (long)s.keeptext.size(), s.keep, why) == 0;
	if (!s.haskeep) {
		/* a line of glyphs or bytes is never longer than its handle; a space more may be */
		check(why.find("UTF-16") != std::string::npos || why.find("longer than a handle") != std::string::npos ||
			(lonecr(s.keeptext) && why.find("holds a CR that ends no line") != std::string::npos),
		    "a list of handles refused:", why);
		return;
	}
	check(!lonecr(s.keeptext), "a list of handles with a CR that ends no line taken");
	for (const keepline &l : s.keep.lines) {
		s.keepnames.push_back({ l.line, l.name, l.glyphs ? l.bytes : "" });
		s.keephandles.push_back(l.name);
	}
	for (const madeline &n : named) {
		const auto it = std::find_if(s.keep.lines.begin(), s.keep.lines.end(),
		    [&](const keepline &l) { return l.line == n.line; });

		if (n.handle.empty()) {
			check(it == s.keep.lines.end(), "an empty line read as a handle:", std::to_string(n.line));
			continue;
		}
		check(it != s.keep.lines.end() && it->name == n.handle && it->glyphs == !plainascii(n.handle) &&
			it->bytes == n.bytes,
		    "a line of a handle does not name it:", std::to_string(n.line));
	}
}

void restoreboard(scenario &s);

/* The folder a restore's copy is in, with fzbackup. */
const char copydir[] = "/copy";

scenario
readinput(const uint8_t *data, size_t size)
{
	input in = { data, size };
	scenario s;
	unsigned b0 = in.byte(), n, i;
	size_t avail;

	s.o = {};
	s.o.dryrun = b0 & fzdryrun;
	s.o.backup = b0 & fzbackup;
	s.o.upperonly = b0 & fzupper;
	s.o.yes = b0 & fzyes;
	s.key = (b0 >> fzkeyshift) & 3;
	s.restore = b0 & fzrestore;
	if (s.restore) {
		s.convupper = s.o.upperonly;
		s.o.restore = s.o.backup ? fromdir : frombak;
		s.o.restoredir = s.o.backup ? copydir : nullptr;
		s.o.backup = s.o.upperonly = false;
	}
	s.files = in.byte();
	s.fault = in.byte() % fzfaults;
	s.ways = in.byte();
	s.arg = in.word();
	s.crashat = in.word();
	s.kept = in.byte();
	const unsigned again = in.byte();
	s.againupper = again & fzagainupper;
	const unsigned fill = (again >> fzfillshift & fzfillmask) * fzfiller;
	n = in.byte() % (fzmaxwrites + 1);
	for (i = 0; i < n; i++) {
		boardwrite w;

		w.op = in.word();
		w.kind = in.byte() % bwkinds;
		w.a = in.byte();
		w.b = in.byte();
		if (w.kind == bwrename || w.kind == bwrewrite)
			w.name = in.take(in.byte() % namesize);
		s.writes.push_back(w);
	}
	std::stable_sort(s.writes.begin(), s.writes.end(),
	    [](const boardwrite &x, const boardwrite &y) { return x.op < y.op; });
	std::vector<keepmade> keeps;
	const unsigned keepflags = b0 & fzkeep ? in.byte() : 0;
	n = (keepflags & fzkeepmask) % (fzmaxkeep + 1);
	for (i = 0; i < n; i++) {
		keepmade l = { in.byte() % kpkinds, 0, "" };

		if (l.kind == kpbytes) {
			l.bytes = in.take(in.byte() % (namesize + 1));
			std::replace(l.bytes.begin(), l.bytes.end(), '\0', '\x01');
		} else {
			l.rec = in.byte();
		}
		keeps.push_back(l);
	}
	n = s.restore ? in.byte() % (fzmaxedits + 1) : 0;
	for (i = 0; i < n; i++) {
		boardedit e = { in.byte() % edkinds, in.byte(), in.byte(), "" };

		if (e.kind == edrename || e.kind == edrenameentry || e.kind == edadduser || e.kind == edaddentry)
			e.name = in.take(in.byte() % (namesize + 1));
		s.edits.push_back(e);
	}

	const std::string dir = in.take(in.byte() % (datadirsize + 1));
	s.setup.assign(statusrecsize, '\x5a');
	s.setup.replace(statusdatadir, dir.size(), dir);
	if (dir.size() < (size_t)datadirsize)
		s.setup[statusdatadir + dir.size()] = '\0';
	if (s.files & fzsetupcut)
		s.setup.resize(statusdatadir + in.byte());
	avail = std::min(s.setup.size() - std::min(s.setup.size(), (size_t)statusdatadir), (size_t)datadirsize);
	s.setupopens = !(s.files & fznosetup) && avail > 0 &&
	    memchr(s.setup.data() + statusdatadir, '\0', avail) != nullptr;

	n = in.byte();
	for (i = 0; i < fill; i++)
		s.idx += entrybytes("FILLER", 0xffff, i);
	s.idx += in.take(n * smalrecsize);
	s.idx += in.take(in.byte() % smalrecsize);
	while (in.n >= (size_t)smalrecsize) {
		std::string r = in.take(smalrecsize);
		std::string rec = userbytes("", 0, (unsigned char)r[namesize + 1]);

		rec.replace(0, namesize, r, 0, namesize);
		rec[userinact] = r[namesize];
		s.lst += rec;
	}
	if (in.n > 0)
		s.lst += userbytes("", 0, (unsigned)in.n).substr(0, in.n * 50);
	s.haskeep = false;
	if (b0 & fzkeep)
		makekeep(s, keepflags, keeps);	/* of a restore's copy, the board laid out */
	if (s.restore)
		restoreboard(s);
	return s;
}

/* A name field with its handle title-cased, the bytes after its NUL as they are. */
std::string
titled(const std::string &field)
{
	std::string t = refcase(field.data()), r = field;

	return r.replace(0, t.size(), t);
}

/* The first entry of idx that holds user number, or -1. */
long
firstentry(const std::string &idx, unsigned number)
{
	size_t k;

	for (k = 0; (k + 1) * smalrecsize <= idx.size(); k++)
		if (gbit16(reinterpret_cast<const unsigned char *>(idx.data()) + k * smalrecsize + smalnumber) == number)
			return (long)k;
	return -1;
}

/* Edit e of the board, made to the user files of s after the conversion. */
void
makeedit(const boardedit &e, scenario &s)
{
	std::string &lst = s.lst, &idx = s.idx;
	const size_t recs = lst.size() / userrecsize, ents = idx.size() / smalrecsize;
	const size_t r = recs > 1 ? 1 + e.a % (recs - 1) : 0, k = ents > 0 ? e.a % ents : 0;
	std::string field = e.name;
	size_t z, j;

	field.resize(namesize, '\0');
	switch (e.kind) {
	case edrename:
		if (r > 0)
			lst.replace(r * userrecsize, namesize, field);
		break;
	case edrenameentry:
		if (ents > 0)
			idx.replace(k * smalrecsize, namesize, field);
		break;
	case edadduser:
		lst += userbytes(e.name, 0, e.b);
		break;
	case edaddentry:
		idx += entrybytes(e.name, e.b % (unsigned)(recs + 1), e.b);
		break;
	case edinactive:
		if (r > 0)
			lst[r * userrecsize + userinact] ^= inactive;
		break;
	case edbyte:
		if (r > 0)
			lst[r * userrecsize + namesize + e.b * 7 % (userrecsize - namesize)] ^= (char)(e.b | 1);
		break;
	case edentrytail:
		if (ents > 0) {
			z = strnlen(idx.data() + k * smalrecsize, namesize);
			if (z + 1 < (size_t)namesize)
				idx[k * smalrecsize + z + 1 + e.b % (namesize - z - 1)] ^= (char)(e.b | 1);
		}
		break;
	case edrecase:
		if (e.b & 1 ? r > 0 : ents > 0) {
			char *f = e.b & 1 ? &lst[r * userrecsize] : &idx[k * smalrecsize];
			const size_t len = strnlen(f, namesize);

			for (j = 0; j < len; j++) {
				char &c = f[(e.b / 2 + j) % len];

				if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
					c ^= 0x20;
					break;
				}
			}
		}
		break;
	case edsort: {
		std::vector<std::string> all;

		for (j = 0; j < ents; j++)
			all.push_back(idx.substr(j * smalrecsize, smalrecsize));
		if (e.a % 3 == 0)
			std::stable_sort(all.begin(), all.end(), [](const std::string &x, const std::string &y) {
				return x.compare(0, namesize, y, 0, namesize) < 0;
			});
		else if (e.a % 3 == 1)
			std::stable_sort(all.begin(), all.end(), [](const std::string &x, const std::string &y) {
				return gbit16(reinterpret_cast<const unsigned char *>(x.data()) + smalnumber) <
				    gbit16(reinterpret_cast<const unsigned char *>(y.data()) + smalnumber);
			});
		else
			std::reverse(all.begin(), all.end());
		for (j = 0; j < ents; j++)
			idx.replace(j * smalrecsize, smalrecsize, all[j]);
		break;
	}
	case edundo:
		if (r > 0 && (r + 1) * userrecsize <= s.copylst.size()) {
			const long fe = firstentry(idx, (unsigned)r), ce = firstentry(s.copyidx, (unsigned)r);

			lst.replace(r * userrecsize, namesize, s.copylst, r * userrecsize, namesize);
			if ((e.b & 1) && fe >= 0 && ce >= 0)
				idx.replace((size_t)fe * smalrecsize, namesize, s.copyidx, (size_t)ce * smalrecsize, namesize);
		}
		break;
	case ednumber:
		if (ents > 0)
			pbit16(reinterpret_cast<unsigned char *>(&idx[k * smalrecsize + smalnumber]), e.b % (unsigned)(recs + 1));
		break;
	case edcut: {
		std::string &f = e.a & 1 ? lst : idx;

		f.resize(f.size() - std::min(f.size(), (size_t)(e.b % 64 + 1)));
		break;
	}
	}
}

/*
 * A restore's board: the board laid out is the copy, from before the
 * conversion (its oracle's, -u's where chosen) that made the user files,
 * which the board's edits then change.
 */
void
restoreboard(scenario &s)
{
	s.copylst = s.lst;
	s.copyidx = s.idx;
	const expected c = expectrun(s.copylst, s.copyidx, s.convupper);
	s.lst = c.lst;
	s.idx = c.idx;
	for (const boardedit &e : s.edits)
		makeedit(e, s);
}

/* Bytes the board wrote: a file (0 USER.LST, 1 USER.IDX), from lo, up to hi (npos: to the end, a cut). */
struct span {
	int file;
	size_t lo, hi;
};

/*
 * Board write w, made to a pair of user files: each file is changed by
 * what it holds, so that the board's view of the files and the files the
 * run writes too take the same change.  Returns the bytes it wrote.
 */
std::vector<span>
makewrite(const boardwrite &w, std::string &lst, std::string &idx)
{
	std::vector<span> wrote;
	const size_t recs = lst.size() / userrecsize, ents = idx.size() / smalrecsize;
	std::string field = w.name;
	size_t r, k, z;

	field.resize(namesize, '\0');
	r = recs > 1 ? 1 + w.a % (recs - 1) : 0;
	k = ents > 0 ? w.a % ents : 0;
	switch (w.kind) {
	case bwrename:
		if (r > 0) {
			lst.replace(r * userrecsize, namesize, field);
			wrote.push_back({ 0, r * userrecsize, r * userrecsize + namesize });
		}
		break;
	case bwdeactivate:
		if (r > 0) {
			lst[r * userrecsize + userinact] ^= inactive;
			wrote.push_back({ 0, r * userrecsize + userinact, r * userrecsize + userinact + 1 });
		}
		break;
	case bwother:
		if (r > 0) {
			z = r * userrecsize + namesize + w.b * 7 % (userrecsize - namesize);
			lst[z] ^= (char)(w.b | 1);
			wrote.push_back({ 0, z, z + 1 });
		}
		break;
	case bwcut:
		lst.resize(std::min(lst.size(), (w.a % (recs + 1)) * userrecsize + w.b * 13 % userrecsize));
		wrote.push_back({ 0, lst.size(), std::string::npos });
		break;
	case bwgrow:
		z = lst.size();
		for (r = 0; r <= w.a % 4; r++)
			lst += userbytes("NEW USER " + std::to_string(r), 0, w.b + (unsigned)r);
		wrote.push_back({ 0, z, lst.size() });
		break;
	case bwmove:
		if (ents > 1) {
			std::string x = idx.substr(k * smalrecsize, smalrecsize);
			const size_t j = w.b % ents;

			idx.replace(k * smalrecsize, smalrecsize, idx, j * smalrecsize, smalrecsize);
			idx.replace(j * smalrecsize, smalrecsize, x);
			wrote.push_back({ 1, k * smalrecsize, (k + 1) * smalrecsize });
			wrote.push_back({ 1, j * smalrecsize, (j + 1) * smalrecsize });
		}
		break;
	case bwrewrite:
		if (ents > 0) {
			const unsigned number = recs > 0 ? w.b % (unsigned)recs : w.b;

			idx.replace(k * smalrecsize, smalrecsize, field + "nn");
			pbit16(reinterpret_cast<unsigned char *>(&idx[k * smalrecsize + smalnumber]), number);
			wrote.push_back({ 1, k * smalrecsize, (k + 1) * smalrecsize });
		}
		break;
	case bwcutidx:
		idx.resize(std::min(idx.size(), k * smalrecsize + w.b % smalrecsize));
		wrote.push_back({ 1, idx.size(), std::string::npos });
		break;
	case bwentrytail:
		if (ents > 0) {
			z = strnlen(idx.data() + k * smalrecsize, namesize);
			if (z + 1 < (size_t)namesize) {
				z = k * smalrecsize + z + 1 + w.b % (namesize - z - 1);
				idx[z] ^= (char)(w.b | 1);
				wrote.push_back({ 1, z, z + 1 });
			}
		}
		break;
	}
	return wrote;
}

/* The two user files, as the run's host numbers them: USER.LST's first. */
const int userfiles[] = { fakelst, fakeidx };

/* What is seen of one run as it goes. */
struct watch {
	const scenario *s;
	options o;
	std::string shadow[2];	/* the user files as the board has them: without the run's writes */
	std::vector<std::string> versions[2];	/* each the board has had */
	size_t made;		/* board writes made */
	bool lsttouched, idxtouched;
	std::vector<bool> touched;	/* records of USER.LST the board wrote or cut */
	std::string atcrash[2];	/* shadow when the power failed */
	bool crashseen;
	long boardwrote[2];	/* board writes that changed each file */
	long copyfrom[2];	/* boardwrote of a file when its copy was made */
	bool whole[2];		/* the board wrote nothing to that file while its copy was made */
	std::string idxseen;	/* USER.IDX as the run's reads last found each byte */
	std::string idxfrom0;	/* as the reads since the last from its start found it */
	std::string idxpass;	/* and as its index pass found it: idxfrom0 when USER.LST is read next */
	int lastread;		/* the file read last */
	bool passed;		/* idxpass is taken */
	std::string lstpass;	/* USER.LST as the list's first read found it, which chooses the users */
	bool lstended;		/* that read reached the file's end: lstpass is whole */
	bool listdone;		/* that read is over: USER.IDX was read after it */
	bool twousers;		/* a line of the list names two users, as that read and the index pass tell */
	bool wrote;		/* the run wrote a user file */
	bool nocopy, stops;	/* a restore's copy is none, as the oracle judges the files the board first
				   had, or a line of --only names two users */
	long lastentry, lastrecord;	/* the last entry and record a restore wrote, or -1 */
} w;

/*
 * What the board wrote of one user file (the span wrote, in now), made
 * on the disk at once: those bytes go to the durable file, and a write of
 * the run not yet flushed over any of them is gone, as a cache holds only
 * the later bytes; the run's other writes stay as unflushed as they were.
 */
void
boardondisk(int file, const span &wrote, const std::string &now)
{
	std::string &d = fake.durable[file];
	const size_t hi = std::min(wrote.hi, std::max(now.size(), d.size()));

	if (wrote.hi == std::string::npos) {
		d.resize(std::min(d.size(), now.size()));
	} else {
		if (d.size() < now.size())
			d.resize(now.size(), '\0');
		d.replace(wrote.lo, wrote.hi - wrote.lo, now, wrote.lo, wrote.hi - wrote.lo);
	}
	fake.unflushed.erase(std::remove_if(fake.unflushed.begin(), fake.unflushed.end(),
				 [&](const fakewrite &u) {
					 return u.file == file && (size_t)u.pos < hi &&
					     (size_t)u.pos + u.bytes.size() > wrote.lo;
				 }),
	    fake.unflushed.end());
	w.boardwrote[file == fakelst ? 0 : 1]++;
}

void
boardnow(void)
{
	while (w.made < w.s->writes.size() && w.s->writes[w.made].op <= fake.ops + 1) {
		const boardwrite &b = w.s->writes[w.made++];
		const size_t before = w.shadow[0].size();

		makewrite(b, w.shadow[0], w.shadow[1]);
		for (const span &x : makewrite(b, fake.files[fakelst].bytes, fake.files[fakeidx].bytes))
			boardondisk(userfiles[x.file], x, fake.files[userfiles[x.file]].bytes);
		if (b.kind >= bwmove) {
			w.idxtouched = true;
			w.versions[1].push_back(w.shadow[1]);
			continue;
		}
		w.lsttouched = true;
		w.versions[0].push_back(w.shadow[0]);
		const size_t recs = std::max(before, w.shadow[0].size()) / userrecsize + 1;
		if (w.touched.size() < recs)
			w.touched.resize(recs, false);
		if (b.kind == bwcut || b.kind == bwgrow) {
			for (size_t r = std::min(before, w.shadow[0].size()) / userrecsize; r < recs; r++)
				w.touched[r] = true;
		} else if (before / userrecsize > 1) {
			w.touched[1 + b.a % (before / userrecsize - 1)] = true;
		}
	}
}

bool
aversion(int user, const std::string &bytes)
{
	const std::vector<std::string> &v = w.versions[user == fakelst ? 0 : 1];

	return std::find(v.begin(), v.end(), bytes) != v.end();
}

bool
unflushed(int file)
{
	for (const fakewrite &u : fake.unflushed)
		if (u.file == file)
			return true;
	return false;
}

void
checkwrite(int file, long pos, const char *bytes, long n)
{
	const bool lst = file == fakelst;
	const long size = lst ? userrecsize : smalrecsize;
	const std::string &cur = fake.files[file].bytes, where = std::to_string(pos) + " of " + std::to_string(n);

	check(n == namesize && pos % size == 0 && pos >= (lst ? size : 0) && pos + size <= (long)cur.size(),
	    lst ? "USER.LST written outside a whole record's name field:" : "USER.IDX written outside a whole entry's name field:",
	    where);
	const std::string field = cur.substr((size_t)pos, namesize), want = titled(field);
	check(std::string(bytes, (size_t)n) == want, "a name field written with what is not its title case:", where);
	check(want != field, "a name field written with what it holds:", where);
	check(!w.o.backup || (fake.files[fakelstbak].present && fake.files[fakeidxbak].present),
	    "a user file written before both backups have their names");
	check(!w.twousers, "a user file written though a line of the list names two users");
	w.wrote = true;
	if (lst) {
		check(!(cur[pos + userinact] & inactive), "an inactive user's record written:", where);
		check(!w.o.upperonly || !haslower(field.data()), "-u: a handle with a lower-case letter written:", where);
		check(!kept(w.s->keephandles, field.data()), "the record of a handle the list keeps written:", where);
		check(!unflushed(fakeidx), "a record written while writes to USER.IDX are not flushed");
		check(!fake.replaced[fakeidx], "a record written after USER.IDX was found replaced");
		check(!fake.namedfails, "a record written though whether USER.IDX still has its name could not be told");
		const long e0 = firstentry(w.idxpass, (unsigned)(pos / size));
		check(e0 < 0 || ((size_t)(e0 + 1) * smalrecsize <= w.idxseen.size() &&
				    gbit16(reinterpret_cast<const unsigned char *>(w.idxseen.data()) + e0 * smalrecsize +
					smalnumber) == (unsigned)(pos / size)),
		    "a record written whose entry no longer held its user when the entries were converted:", where);
		check(e0 < 0 || !kept(w.s->keephandles, w.idxpass.data() + e0 * smalrecsize),
		    "the record of a user whose entry's text the list keeps written:", where);
		check(e0 < 0 || !kept(w.s->keephandles, w.idxseen.data() + e0 * smalrecsize),
		    "a record written whose entry held a handle the list keeps when the entries were converted:", where);
		if (!w.idxtouched) {
			const std::string &idx = fake.files[fakeidx].bytes;
			const long e = firstentry(idx, (unsigned)(pos / size));
			const std::string ef = e < 0 ? "" : idx.substr((size_t)e * smalrecsize, namesize);

			check(e < 0 || titled(ef) == ef, "a record written beside its entry not converted:", where);
		}
		return;
	}
	const unsigned number = gbit16(reinterpret_cast<const unsigned char *>(cur.data()) + pos + smalnumber);
	const size_t rec = (size_t)number * userrecsize;
	check(w.listdone, "an entry written before the list's first read was over:", where);
	check(rec + userrecsize > w.lstpass.size() || !kept(w.s->keephandles, w.lstpass.data() + rec),
	    "the entry of a user whose handle the list keeps written:", where);
	check(firstentry(w.idxpass, number) == pos / size, "an entry written that is not its user's first as the "
	    "index pass found it:", where);
	check(!kept(w.s->keephandles, w.idxpass.data() + pos), "the entry of a user whose entry's text the list keeps "
	    "written:", where);
	check(!kept(w.s->keephandles, field.data()), "an entry written that holds a handle the list keeps:", where);
	if (!w.idxtouched)
		check(firstentry(cur, number) == pos / size, "an entry written that is not its user's first:", where);
	if (!w.lsttouched) {
		const std::string &l = fake.files[fakelst].bytes;
		const size_t at = (size_t)number * userrecsize;

		check(number >= 1 && at + userrecsize <= l.size() && !(l[at + userinact] & inactive) &&
			!(w.o.upperonly && haslower(l.data() + at)),
		    "an entry written whose user the run does not take:", where);
	}
}

/* The bytes a read of file finds, put into seen at their place. */
void
seenby(std::string &seen, int file, long pos, long n)
{
	const std::string &cur = fake.files[file].bytes;

	if ((size_t)pos < cur.size()) {
		const size_t k = std::min((size_t)n, cur.size() - (size_t)pos);

		if (seen.size() < (size_t)pos + k)
			seen.resize((size_t)pos + k, '\0');
		seen.replace((size_t)pos, k, cur, (size_t)pos, k);
	}
}

/*
 * A read of the run: what it finds of USER.IDX, and the index pass's
 * view, taken when USER.LST is read just after USER.IDX (the list's
 * first read follows the index pass; a backup copies USER.IDX after
 * USER.LST); and that first read's view of USER.LST, up to the next read
 * of USER.IDX (the index sweep's, before any write).
 */
void
sawread(int file, long pos, long n)
{
	if (file == fakeidx) {
		if (pos == 0)
			w.idxfrom0.clear();
		seenby(w.idxfrom0, file, pos, n);
		seenby(w.idxseen, file, pos, n);
		w.listdone = w.listdone || w.passed;
	}
	if (file == fakelst && w.lastread == fakeidx && !w.passed) {
		w.idxpass = w.idxfrom0;
		w.passed = true;
	}
	if (file == fakelst && w.passed && !w.listdone && !w.lstended) {
		seenby(w.lstpass, file, pos, n);
		w.lstended = (size_t)pos + (size_t)n > fake.files[file].bytes.size();
		if (w.lstended)
			w.twousers = !keepdoubts(w.lstpass, w.idxpass, w.s->keepnames, false).empty();
	}
	w.lastread = file;
}

/* The copy about to get its backup's name. */
void
checkname(int copy)
{
	check(copy == fakelsttmp || copy == fakeidxtmp, "a name given to a file that is no copy");
	const int i = copy - faketmp == fakelst ? 0 : 1;

	check(!unflushed(copy), "a backup named before its copy is flushed");
	/* A board that writes while the copy is made and read back may leave it a mix the read-back can't see. */
	w.whole[i] = w.boardwrote[i] == w.copyfrom[i];
	check(!w.whole[i] || aversion(copy - faketmp, fake.files[copy].bytes),
	    "a backup named that holds what its file never held");
}

/* The two copies of a restore: USER.LST's, then USER.IDX's. */
int
copyfile(const scenario &s, int user)
{
	return user + (s.o.restore == fromdir ? fakedir : fakebak);
}

/* Whether --only, if given, names user number's handle in the copy: its record's, or its first entry's text. */
bool
selected(const scenario &s, unsigned number)
{
	const long ce = firstentry(s.copyidx, number);

	return s.o.only == nullptr || kept(s.keephandles, s.copylst.data() + (size_t)number * userrecsize) ||
	    (ce >= 0 && kept(s.keephandles, s.copyidx.data() + ce * smalrecsize));
}

/*
 * A write of a restore, as it is made: in a whole record's or entry's
 * name field, exactly the bytes of the copy's handle (the record's at
 * that place, the first entry with that user number) over what holds
 * their title case (or part of it, the rest the copy's, as a write cut
 * short leaves it), of an active user of the copy that --only names; the
 * entries first, each its user's first, in the order of the file, each
 * of a user whose record is active and holds the copy's handle or its
 * title case; then the records, with every write to USER.IDX flushed and
 * its name known still its own, each beside an entry that holds the
 * copy's handle, or none.  Where the board wrote to a file, what its
 * writes may move is not looked at in it.
 */
void
checkputback(int file, long pos, const char *bytes, long n)
{
	const scenario &s = *w.s;
	const std::string &cur = fake.files[file].bytes, &lstnow = fake.files[fakelst].bytes,
			  &idxnow = fake.files[fakeidx].bytes;
	const std::string where = std::to_string(pos) + " of " + std::to_string(n), put(bytes, (size_t)n);

	check(!w.stops, "a restore wrote though a line of --only names two users:", where);
	check(w.made > 0 || !w.nocopy, "a restore wrote from a copy that can't be one:", where);
	w.wrote = true;
	if (file == fakeidx) {
		check(pos % smalrecsize == 0 && pos + smalrecsize <= (long)cur.size(),
		    "a restore wrote to USER.IDX outside a whole entry's name field:", where);
		const unsigned number = gbit16(reinterpret_cast<const unsigned char *>(cur.data()) + pos + smalnumber);
		const size_t at = (size_t)number * userrecsize;
		const long ce = firstentry(s.copyidx, number);

		check(number >= 1 && at + userrecsize <= s.copylst.size() && !(s.copylst[at + userinact] & inactive) &&
			ce >= 0,
		    "a restore wrote an entry whose user has no entry in the copy, or is no active user of it:", where);
		const std::string was = handleof(s.copyidx.data() + ce * smalrecsize), now = handleof(cur.data() + pos);
		check(put == was, "a restore wrote an entry with what is not the copy's handle:", where);
		check(now != was && madefrom(was, now), "a restore wrote an entry that holds neither what the conversion "
		    "made of the copy's handle nor a write of it cut short:", where);
		check(selected(s, number), "a restore wrote the entry of a user --only does not name:", where);
		check(w.lastrecord < 0, "a restore wrote an entry after a record:", where);
		check(pos / smalrecsize > w.lastentry, "a restore wrote entries out of the file's order:", where);
		w.lastentry = pos / smalrecsize;
		if (!w.idxtouched)
			check(firstentry(cur, number) == pos / smalrecsize, "a restore wrote an entry that is not its "
			    "user's first:", where);
		if (!w.lsttouched) {
			const std::string rec = at + userrecsize <= lstnow.size() ? handleof(lstnow.data() + at) : "",
					  c = handleof(s.copylst.data() + at);

			check(at + userrecsize <= lstnow.size() && !(lstnow[at + userinact] & inactive) &&
				(rec == c || rec == refcase(c.c_str())),
			    "a restore wrote the entry of a user whose record it leaves:", where);
		}
		return;
	}
	check(file == fakelst, "a restore wrote to a file that is no user file:", where);
	check(pos % userrecsize == 0 && pos >= userrecsize && pos + userrecsize <= (long)cur.size(),
	    "a restore wrote to USER.LST outside a whole record's name field:", where);
	const unsigned number = (unsigned)(pos / userrecsize);
	const size_t at = (size_t)pos;

	check(at + userrecsize <= s.copylst.size() && !(s.copylst[at + userinact] & inactive),
	    "a restore wrote the record of no active user of the copy:", where);
	const std::string was = handleof(s.copylst.data() + at), now = handleof(cur.data() + at);
	check(put == was, "a restore wrote a record with what is not the copy's handle:", where);
	check(now != was && madefrom(was, now), "a restore wrote a record that holds neither what the conversion made "
	    "of the copy's handle nor a write of it cut short:", where);
	check(!(cur[at + userinact] & inactive), "a restore wrote an inactive user's record:", where);
	check(selected(s, number), "a restore wrote the record of a user --only does not name:", where);
	check(!unflushed(fakeidx), "a restore wrote a record while writes to USER.IDX are not flushed:", where);
	check(!fake.replaced[fakeidx] && !fake.namedfails, "a restore wrote a record though USER.IDX was replaced, or "
	    "whether it was could not be told:", where);
	check(pos / userrecsize > w.lastrecord, "a restore wrote records out of the users' order:", where);
	w.lastrecord = pos / userrecsize;
	if (!w.idxtouched) {
		const long e = firstentry(idxnow, number), ce = firstentry(s.copyidx, number);

		check(e < 0 || (ce >= 0 && handleof(idxnow.data() + e * smalrecsize) ==
					       handleof(s.copyidx.data() + ce * smalrecsize)),
		    "a restore wrote a record beside an entry that does not hold the copy's handle:", where);
	}
}

/*
 * Before each operation of a restore.  The board's writes are made
 * before an operation on a user file that is no write: a read of a copy
 * may come between a block's read and its writes.
 */
void
beforerestore(int file, const char *what, long pos, const char *bytes, long n)
{
	const bool write = strcmp(what, "write") == 0;

	if (!write && (file == fakelst || file == fakeidx))
		boardnow();
	if (fake.ops + 1 == fake.crashat) {
		w.atcrash[0] = w.shadow[0];
		w.atcrash[1] = w.shadow[1];
		w.crashseen = true;
	}
	check(strcmp(what, "create") != 0 && strcmp(what, "name") != 0 && strcmp(what, "lookup") != 0,
	    "a restore made a", what);
	if (w.o.dryrun)
		check(!write && strcmp(what, "sync") != 0, "a restore's preview made a", what);
	if (write)
		checkputback(file, pos, bytes, n);
}

void
beforeop(int file, const char *what, long pos, const char *bytes, long n)
{
	const bool write = strcmp(what, "write") == 0;

	if (!write)
		boardnow();	/* never between a block's read and its writes */
	if (fake.ops + 1 == fake.crashat) {
		w.atcrash[0] = w.shadow[0];
		w.atcrash[1] = w.shadow[1];
		w.crashseen = true;
	}
	if (w.o.dryrun)
		check(!write && strcmp(what, "sync") != 0 && strcmp(what, "create") != 0 && strcmp(what, "name") != 0,
		    "a preview made a", what);
	if (strcmp(what, "create") == 0)
		w.copyfrom[file == fakelst ? 0 : 1] = w.boardwrote[file == fakelst ? 0 : 1];
	if (strcmp(what, "read") == 0)
		sawread(file, pos, n);
	if (write && (file == fakelst || file == fakeidx))
		checkwrite(file, pos, bytes, n);
	if (strcmp(what, "name") == 0)
		checkname(file);
}

/* A board as the input lays it out, with the faults it chooses. */
void
setboard(const scenario &s)
{
	static const int holds[] = { hwriter, hlocked, hrival, hleased, -1 };
	const int chosen = s.arg & 1 ? fakelst : fakeidx;

	fakereset(s.setup, s.idx, s.lst);
	fake.key = s.key == fzkeyy ? 'y' : s.key == fzkeyY ? 'Y' : s.key == fzkeyn ? 'n' : -1;
	fake.files[fakesetup].present = !(s.files & fznosetup);
	fake.files[fakeidx].present = !(s.files & fznoidx);
	fake.files[fakelst].present = !(s.files & fznolst);
	fake.files[fakeidx].readonly = s.files & fzidxreadonly;
	fake.files[fakelst].readonly = s.files & fzlstreadonly;
	if (s.restore) {
		fake.files[copyfile(s, fakelst)] = { !(s.files & fznocopylst), s.copylst, false };
		fake.files[copyfile(s, fakeidx)] = { !(s.files & fznocopyidx), s.copyidx, false };
	} else {
		if (s.files & fzlstbak)
			fake.files[fakelstbak] = { true, s.lst, false };
		if (s.files & fzidxbak)
			fake.files[fakeidxbak] = { true, s.idx, false };
	}
	for (int f : { fakelstbak, fakeidxbak, fakelstdir, fakeidxdir })
		fake.durable[f] = fake.files[f].bytes;
	fake.nounnamed = s.ways & fznounnamed;
	fake.nolink = s.ways & fznolink;
	fake.norename = s.ways & fznorename;
	fake.nomode = s.ways & fznomode;
	switch (s.fault) {
	case fzeio:
	case fzenospc:
	case fzshort:
	case fzsilent:
		fake.failat = s.arg;
		fake.failkind = s.fault == fzeio ? faileio : s.fault == fzenospc ? failenospc :
		    s.fault == fzshort ? failshort : failsilent;
		break;
	case fzsetupread:
		fake.setupfails = "read";
		break;
	case fzsetupclose:
		fake.setupfails = "close";
		break;
	case fzheld:
		fake.held[chosen] = holds[(s.arg >> 1) % 5];
		fake.holder = { 4321, "BOARD", 0, hprocall, false };
		break;
	case fzonefile:
		fake.onefile = true;
		break;
	case fzsetupuser:
		fake.setupis = chosen;
		break;
	case fzunsure:
		fake.unsure = true;
		break;
	case fzreplaced:
		fake.replaced[chosen] = true;
		break;
	case fznamedfails:
		fake.namedfails = true;
		break;
	case fzconsolefull:
		fake.consolefull = true;
		break;
	case fzmisnames:
		if (s.restore)
			fake.isuser[copyfile(s, chosen)] = s.arg & 2 ? fakelst + fakeidx - chosen : chosen;
		else
			fake.misnames = chosen + fakebak;
		break;
	case fzcanmake:
		if (s.restore)
			fake.isuser[copyfile(s, fakelst)] = copyfile(s, fakeidx);
		else
			fake.canmake = s.arg & 1 ? -1 : 0;
		break;
	case fzblind:
		fake.previewblind = (int)(s.arg & (hblindholder | hblindmount));
		break;
	}
	fake.crashat = s.crashat;
}

/*
 * Whether USER.LST may have come from before by the run, as the board
 * left it: a record the run converted whole may since have been cut short
 * by the board (each write was checked as it was made to lie in a whole
 * record), so a partial last record is taken as whole here.
 */
bool
follows(const std::string &before, const std::string &after, std::string &why)
{
	const size_t part = before.size() % userrecsize;

	if (!w.lsttouched || part == 0 || before.size() != after.size())
		return mayfollow(before, after, userrecsize, 1, why);
	const std::string pad(userrecsize - part, '\0');
	return mayfollow(before + pad, after + pad, userrecsize, 1, why);
}

bool
endswith(const std::string &s, const std::string &tail)
{
	return s.size() >= tail.size() && s.compare(s.size() - tail.size(), std::string::npos, tail) == 0;
}

/* The summary line of a preview of a board nothing writes. */
std::string
previewsum(const scenario &s)
{
	const std::vector<long> keptby = keptusers(s.lst, s.idx, s.keepnames);
	long active = 0, records = 0, entries = 0, noentry = 0;
	char line[200];

	for (size_t r = 1; (r + 1) * userrecsize <= s.lst.size(); r++) {
		const std::string rec = s.lst.substr(r * userrecsize, namesize);
		const long e = firstentry(s.idx, (unsigned)r);

		if (s.lst[r * userrecsize + userinact] & inactive)
			continue;
		active++;
		if ((s.o.upperonly && haslower(rec.data())) || keptby[r] >= 0)
			continue;
		records += titled(rec) != rec;
		if (e < 0) {
			noentry++;
			continue;
		}
		const std::string ent = s.idx.substr((size_t)e * smalrecsize, namesize);
		entries += titled(ent) != ent;
	}
	snprintf(line, sizeof line, "%ld active %s: %ld %s would change in USER.LST, %ld %s in USER.IDX; %ld %s no "
	    "index entry.\r\n", active, active == 1 ? "user" : "users", records, records == 1 ? "handle" : "handles",
	    entries, entries == 1 ? "entry" : "entries", noentry, noentry == 1 ? "user has" : "users have");
	return line;
}

/* What the first run must leave, and what it must have done. */
void
checkfirst(const scenario &s, int rc)
{
	const options &o = s.o;
	const bool prompt = !o.dryrun && !o.yes;
	const bool declined = prompt && s.key == fzkeyn, nokey = prompt && s.key == fzkeyend;
	const bool opens = s.setupopens && !(s.files & (fznoidx | fznolst)) &&
	    (o.dryrun || !(s.files & (fzidxreadonly | fzlstreadonly)));
	const bool failed = !fake.failed.empty();
	/* Nothing in the run's way but, may be, a line of the list that names two users. */
	const bool plainbut = opens && !declined && !nokey && !(s.files & (fzidxreadonly | fzlstreadonly)) &&
	    (s.fault == fznone || (s.fault <= fzsilent && !failed)) &&
	    !(o.backup && (s.files & (fzlstbak | fzidxbak))) &&
	    !(o.backup && (s.ways & fznolink) && (s.ways & fznorename)) &&
	    !(o.backup && w.made > 0);	/* the board wrote during the copy, which then does not read back */
	const bool plain = plainbut && !w.twousers;
	const std::string &lst = fake.files[fakelst].bytes, &idx = fake.files[fakeidx].bytes, &out = fake.out;
	std::string why;
	int i;

	check(fake.files[fakesetup].bytes == s.setup, "SETUP.DAT changed");
	check(!fake.files[fakelsttmp].present && !fake.files[fakeidxtmp].present, "an incomplete copy left under a name");
	for (i = 0; i < 2; i++) {
		const int bak = userfiles[i] + fakebak;
		const bool there = s.files & (i == 0 ? fzlstbak : fzidxbak);

		if (there)
			check(fake.files[bak].present && fake.files[bak].bytes == (i == 0 ? s.lst : s.idx), "a .bak that was there changed");
		else if (fake.files[bak].present)
			check(!o.dryrun && (!w.whole[i] || aversion(userfiles[i], fake.files[bak].bytes)),
			    "a .bak that is no copy of its file");
	}
	if (declined || nokey) {
		check(rc == (nokey ? 1 : 0) && fake.opened.empty(), "a run not agreed to went on");
		return;
	}
	/* The lines of two users, exactly where the list's first read and the index pass found them, which stop a run. */
	if (w.lstended && !failed) {
		const std::string two = keepdoubts(w.lstpass, w.idxpass, s.keepnames, o.dryrun);

		check(w.twousers == !two.empty(), "the lines that name two users, as the first read found them");
		if (w.twousers)
			check(out.find(two) != std::string::npos && rc == 1, "a line that names two users, not said or "
			    "with status 0:", out);
		else
			check(fake.own.find(" names two active users' handles: ") == std::string::npos,
			    "a line said to name two users that does not:", out);	/* the program's words, not a path's */
		if (w.twousers && !o.dryrun)
			check(endswith(out, two + stoppedbefore), "a run stopped for a line that names two users:", out);
	}
	if (w.twousers && !o.dryrun)
		check(!w.wrote && rc == 1 && lst == w.shadow[0] && idx == w.shadow[1],
		    "a run went on past a line that names two users");
	if (failed)
		check(rc == 1, "a failed operation, and status 0:", fake.failed);
	if (plain)
		check(rc == 0, "status 1 from a run with nothing in its way:", out);
	if (!o.dryrun && (s.fault == fzreplaced || s.fault == fznamedfails))
		check(rc == 1, "status 0 from a run with a user file replaced, or not known to be its own:", out);
	if (rc == 0)
		check(!endswith(fake.own, stoppedbefore) && !endswith(fake.own, stoppedinindex) && !endswith(fake.own, stopped),
		    "status 0 after the lines of a run that stopped:", out);
	if (!o.dryrun && rc == 0)
		check(fake.unflushed.empty(), "status 0, and writes not flushed");
	if (o.dryrun) {
		const bool blocked = (s.files & (fzidxreadonly | fzlstreadonly)) ||
		    (o.backup && (s.files & (fzlstbak | fzidxbak)));

		const bool held = s.fault == fzheld && (s.arg >> 1) % 5 < 3;	/* a writer, a lock, another namecase */
		const bool nomake = s.fault == fzcanmake && !(s.arg & 1) && o.backup && !(s.files & (fzlstbak | fzidxbak));

		if (s.setupopens && !(s.files & (fznoidx | fznolst)) &&
		    ((s.fault == fznone && blocked) || held || nomake))
			check(rc == 1, "status 0 from a preview that warned of what stops a run:", out);
		if (plainbut && w.made == 0)
			check(fake.own.find(previewsum(s)) != std::string::npos, "the preview's summary:", out);
		check(lst == w.shadow[0] && idx == w.shadow[1], "a preview changed a user file");
		check(fake.openedrw == 0, "a preview opened a file for writing:", fake.opened);
		return;
	}
	check(follows(w.shadow[0], lst, why), "USER.LST:", why);
	check(mayfollow(w.shadow[1], idx, smalrecsize, 0, why), "USER.IDX:", why);
	/* A backup that could not be made stops the run before its first handle is shown. */
	const std::string early = fake.own.substr(0, fake.own.find("Processing: "));
	if (early.find("Nothing was changed.\r\n") != std::string::npos ||
	    early.find("Nothing was written to the user files.\r\n") != std::string::npos)
		check(lst == w.shadow[0] && idx == w.shadow[1], "a user file written by a run that says nothing was:", out);
	if (w.made == 0) {
		const expected e = expectrun(s.lst, s.idx, o.upperonly, s.keepnames);

		check(toldtrue(fake.own, s.lst, s.idx, lst, idx, e, why), "the closing lines:", why + "\n" + out);
		check(e.stops == w.twousers || !w.lstended || failed, "a list whose lines name two users, and a run "
		    "that did not stop for it, or the other way round");
		if (plainbut && e.stops) {
			check(rc == 1 && lst == s.lst && idx == s.idx, "a run went on past a line that names two users");
			check(endswith(out, e.out), "the lines of the run:", out);
			if (!o.backup)
				check(out == banner + (o.yes ? "y (--yes)\r\n" : "\r\n") + e.out, "the console:", out);
		}
		if (!plain)
			return;
		check(lst == e.lst, "USER.LST differs from the first-match rule");
		check(idx == e.idx, "USER.IDX differs from the first-match rule");
		check(endswith(out, e.out), "the lines of the run:", out);
		if (!o.backup)
			check(out == banner + (o.yes ? "y (--yes)\r\n" : "\r\n") + e.out, "the console:", out);
		else
			check(fake.files[fakelstbak].bytes == s.lst && fake.files[fakeidxbak].bytes == s.idx,
			    "a backup is not its file");
		return;
	}
	check(!endswith(fake.own, stoppedbefore) || (lst == w.shadow[0] && idx == w.shadow[1]),
	    "a file was written before the run said it stopped");
	check(!endswith(fake.own, stoppedinindex) || lst == w.shadow[0],
	    "USER.LST was written, though the run said it was not");
	if (!plain || w.idxtouched)
		return;
	/* With the index left alone, every record the board left alone is converted, and its entry. */
	for (size_t r = 1; (r + 1) * userrecsize <= lst.size(); r++) {
		const char *rec = w.shadow[0].data() + r * userrecsize;

		const long e0 = firstentry(w.idxpass, (unsigned)r);

		if ((r < w.touched.size() && w.touched[r]) || (rec[userinact] & inactive) ||
		    (o.upperonly && haslower(rec)) || kept(s.keephandles, rec) ||
		    (e0 >= 0 && kept(s.keephandles, w.idxpass.data() + e0 * smalrecsize)))
			continue;
		check(lst.compare(r * userrecsize, namesize, titled(std::string(rec, namesize))) == 0,
		    "a record the board left alone is not converted:", std::to_string(r));
		const long e = firstentry(idx, (unsigned)r);
		check(e < 0 || idx.compare((size_t)e * smalrecsize, namesize,
				   titled(idx.substr((size_t)e * smalrecsize, namesize))) == 0,
		    "the entry of a record the board left alone is not converted:", std::to_string(r));
	}
}

/*
 * The second run, plain or with -u, on what the first left (after the
 * power failed, what the disk holds): exactly one whole run on those
 * files.  When the board wrote nothing and no write was cut short, the
 * two runs together did the first one's job.
 */
void
checksecond(const scenario &s)
{
	std::string lst = fake.files[fakelst].bytes, idx = fake.files[fakeidx].bytes, why;
	std::string *const was = w.crashseen ? w.atcrash : w.shadow;

	if (s.crashat > 0) {
		fakecrash();
		const std::vector<bool> keep = fakekept(s.kept);
		const auto kept = [&](size_t i) { return (bool)keep[i]; };

		lst = fakeafterloss(fakelst, kept);
		idx = fakeafterloss(fakeidx, kept);
		for (int f : userfiles)
			if (fake.crashpresent[f + fakebak] && !(s.files & (f == fakelst ? fzlstbak : fzidxbak)) &&
			    w.whole[f == fakelst ? 0 : 1])
				check(aversion(f, fakeafterloss(f + fakebak, kept)), "a backup on disk that is not whole");
	}
	check(follows(was[0], lst, why), "USER.LST on disk:", why);
	check(mayfollow(was[1], idx, smalrecsize, 0, why), "USER.IDX on disk:", why);
	const bool shortwrite = s.fault == fzshort && fake.failed == "write";

	options o = {};
	o.upperonly = s.againupper;
	fakereset(s.setup, idx, lst);
	const int rc = namecase(o);
	const expected e = expectrun(lst, idx, o.upperonly);
	check(rc == 0, "the second run:", fake.out);
	check(fake.files[fakelst].bytes == e.lst && fake.files[fakeidx].bytes == e.idx, "the second run's files");
	check(fake.out == go + e.out, "the second run's lines:", fake.out);
	if (w.made > 0 || shortwrite)
		return;

	/* Plain after -u converts all; -u after a plain run, all but handles that had a lower-case letter. */
	expected done = expectrun(s.lst, s.idx, s.o.upperonly && o.upperonly);
	if (o.upperonly && !s.o.upperonly) {
		for (size_t r = 1; (r + 1) * userrecsize <= s.lst.size(); r++) {
			const char *rec = s.lst.data() + r * userrecsize;
			const long k = firstentry(s.idx, (unsigned)r);

			if ((rec[userinact] & inactive) || !haslower(rec))
				continue;
			done.lst.replace(r * userrecsize, namesize, e.lst, r * userrecsize, namesize);
			if (k >= 0)
				done.idx.replace((size_t)k * smalrecsize, namesize, e.idx, (size_t)k * smalrecsize, namesize);
		}
	}
	check(e.lst == done.lst, "USER.LST after a second run: the first run's job is not done");
	check(e.idx == done.idx, "USER.IDX after a second run: the first run's job is not done");
}

/*
 * Whether after may have come from before by a restore from the copy of
 * s, stopped anywhere: the same size, and every byte that differs lies
 * in the name field of a whole record past record 0 (list) or of a whole
 * entry, and holds the byte at its place of the copy's handle, the
 * record's at that place or the first entry's with the entry's user
 * number.  A partial last piece the board cut is taken as whole, and of
 * USER.IDX not looked at.
 */
bool
restoredfrom(const scenario &s, std::string before, std::string after, bool list, std::string &why)
{
	const size_t size = list ? userrecsize : smalrecsize, part = before.size() % size;
	const size_t whole = before.size() - part;
	size_t i;

	if (before.size() != after.size()) {
		why = "size " + std::to_string(before.size()) + " became " + std::to_string(after.size());
		return false;
	}
	if (part > 0 && (list ? w.lsttouched : w.idxtouched)) {
		before.resize(whole + size, '\0');
		after.resize(whole + size, '\0');
	}
	for (i = 0; i < before.size(); i++) {
		if (before[i] == after[i])
			continue;
		const size_t r = i / size, at = i % size;
		std::string c;

		why = "byte " + std::to_string(i) + " changed outside a name field";
		if ((list && r == 0) || (r + 1) * size > before.size() || at >= (size_t)namesize)
			return false;
		if (!list && i >= whole)
			continue;
		why = "byte " + std::to_string(i) + " is not the copy's handle's";
		if (list) {
			if ((r + 1) * userrecsize > s.copylst.size())
				return false;
			c = handleof(s.copylst.data() + r * userrecsize);
		} else {
			const long k = firstentry(s.copyidx,
			    gbit16(reinterpret_cast<const unsigned char *>(before.data()) + r * size + smalnumber));
			if (k < 0)
				return false;
			c = handleof(s.copyidx.data() + k * smalrecsize);
		}
		if (at >= c.size() || after[i] != c[at])
			return false;
	}
	return true;
}

/* What a restore of s must say, and leave, by the oracle, on files lst and idx: its lines, its summary. */
void
checkrestored(const scenario &s, const restored &e, int rc, const std::string &lst, const std::string &idx,
    bool preview, const char *which)
{
	const std::string &out = fake.out, sum = restoresummary(e, preview);
	const std::string what = which;

	if (!e.copy || e.stops) {
		check(rc == 1 && fake.files[fakelst].bytes == lst && fake.files[fakeidx].bytes == idx,
		    (what + ": a restore went on from a copy that can't be one, or past a line that names two users:").c_str(),
		    out);
		if (!e.copy)
			check(fake.own.find(" is not a copy of ") != std::string::npos &&
				fake.own.find(" from before a conversion: ") != std::string::npos,
			    (what + ": a copy that can't be one, not said so:").c_str(), out);
		return;
	}
	check(rc == 0, (what + ": status 1 from a restore with nothing in its way:").c_str(), out);
	if (!preview) {
		check(fake.files[fakelst].bytes == e.lst, (what + ": USER.LST is not what the restore's rules make").c_str(),
		    out);
		check(fake.files[fakeidx].bytes == e.idx, (what + ": USER.IDX is not what the restore's rules make").c_str(),
		    out);
	}
	const size_t from = out.find("The copy: ");
	check(from != std::string::npos && out.find(e.out + sum, from) != std::string::npos,
	    (what + ": the restore's lines:").c_str(), out + "\nwanted:\n" + e.out + sum);
	(void)s;
}

/*
 * Whether a restore that stopped left the files as its closing lines
 * say, read in its own words: nothing written; nothing to USER.LST; or,
 * where the board wrote nothing and no write was cut short, every entry
 * it takes put back, as e, and the records of the users shown before the
 * last.
 */
bool
toldrestore(const scenario &s, const restored &e, std::string &why)
{
	const std::string &own = fake.own, &lst = fake.files[fakelst].bytes, &idx = fake.files[fakeidx].bytes;
	std::vector<size_t> shown;
	size_t p;

	why = "a file was written before the restore said it stopped";
	if (own.find("The restore stopped there, before it wrote to USER.IDX or USER.LST.") != std::string::npos)
		return lst == w.shadow[0] && idx == w.shadow[1];
	why = "USER.LST was written, though the restore said it was not";
	if (own.find("The restore stopped there, before it wrote to USER.LST;") != std::string::npos)
		return lst == w.shadow[0];
	if (own.find("The restore stopped there.  Every USER.IDX entry it takes is put back") == std::string::npos ||
	    w.made > 0 || (s.fault == fzshort && fake.failed == "write") || !e.copy || e.stops)
		return true;
	why = "an entry is not put back";
	if (idx != e.idx)
		return false;
	for (p = 0; (p = own.find("\nUser ", p)) != std::string::npos; p++) {
		const size_t number = strtoul(own.c_str() + p + 6, nullptr, 10);
		const std::string head = "\nUser " + std::to_string(number) + ":  -> \r\n";

		if (own.compare(p, head.size(), head) == 0)
			shown.push_back(number);
	}
	for (p = 0; p + 1 < shown.size(); p++) {
		why = "record " + std::to_string(shown[p]) + " was shown but is not put back";
		if (lst.compare(shown[p] * userrecsize, namesize, e.lst, shown[p] * userrecsize, namesize) != 0)
			return false;
	}
	return true;
}

/* What the first run, a restore, must leave, and what it must have done. */
void
checkrestore(const scenario &s, int rc)
{
	const options &o = s.o;
	const bool prompt = !o.dryrun && !o.yes;
	const bool declined = prompt && s.key == fzkeyn, nokey = prompt && s.key == fzkeyend;
	const bool opens = s.setupopens && !(s.files & (fznoidx | fznolst));
	const bool failed = !fake.failed.empty();
	const bool copies = !(s.files & (fznocopylst | fznocopyidx));
	const bool plain = opens && !declined && !nokey && copies && !(s.files & (fzidxreadonly | fzlstreadonly)) &&
	    (s.fault == fznone || (s.fault <= fzsilent && !failed)) && w.made == 0;
	const std::string &lst = fake.files[fakelst].bytes, &idx = fake.files[fakeidx].bytes, &out = fake.out;
	std::string why;

	check(fake.files[fakesetup].bytes == s.setup, "SETUP.DAT changed");
	check(fake.files[copyfile(s, fakelst)].bytes == s.copylst && fake.files[copyfile(s, fakeidx)].bytes == s.copyidx &&
		fake.files[copyfile(s, fakelst)].present == !(s.files & fznocopylst) &&
		fake.files[copyfile(s, fakeidx)].present == !(s.files & fznocopyidx),
	    "a restore changed its copy");
	for (int f : { fakelsttmp, fakeidxtmp, fakelstbak, fakeidxbak, fakelstdir, fakeidxdir })
		if (f != copyfile(s, fakelst) && f != copyfile(s, fakeidx))
			check(!fake.files[f].present, "a restore made a file");
	if (declined || nokey) {
		check(rc == (nokey ? 1 : 0) && fake.opened.empty(), "a restore not agreed to went on");
		return;
	}
	if (failed)
		check(rc == 1, "a failed operation, and status 0:", fake.failed);
	if (rc == 0) {
		check(fake.own.find("The restore stopped there") == std::string::npos,
		    "status 0 after the lines of a restore that stopped:", out);
		check(o.dryrun || fake.unflushed.empty(), "status 0, and writes not flushed");
	}
	if (!o.dryrun && opens && (s.fault == fzreplaced || s.fault == fznamedfails))
		check(rc == 1, "status 0 from a restore with a user file replaced, or not known to be its own:", out);
	if (o.dryrun) {
		check(lst == w.shadow[0] && idx == w.shadow[1], "a restore's preview changed a user file");
		check(fake.openedrw == 0, "a restore's preview opened a file for writing:", fake.opened);
	} else {
		check(restoredfrom(s, w.shadow[0], lst, true, why), "USER.LST:", why);
		check(restoredfrom(s, w.shadow[1], idx, false, why), "USER.IDX:", why);
		check(toldrestore(s, expectrestore(s.lst, s.idx, s.copylst, s.copyidx, o.only ? &s.keepnames : nullptr), why),
		    "the closing lines:", why + "\n" + out);
	}
	if (!copies || s.fault == fzmisnames || s.fault == fzcanmake || s.fault == fzonefile || s.fault == fzsetupuser ||
	    s.fault == fzunsure)
		check(rc == 1 && !w.wrote && lst == w.shadow[0] && idx == w.shadow[1],
		    "a restore went on with a copy missing, a copy a user file, both one file, or files not told apart:", out);
	if (plain)
		checkrestored(s, expectrestore(s.lst, s.idx, s.copylst, s.copyidx, o.only ? &s.keepnames : nullptr), rc,
		    s.lst, s.idx, o.dryrun, "the restore");
}

/*
 * A second restore, with no fault, on what the first left (after the
 * power failed, what the disk holds): exactly one whole restore of those
 * files; and where the board wrote nothing during the first, the first
 * one's job done, a write cut short too (it leaves a handle the copy's
 * up to a place and its title case from there, which the second puts
 * back whole).
 */
void
checksecondrestore(const scenario &s)
{
	std::string lst = fake.files[fakelst].bytes, idx = fake.files[fakeidx].bytes, why;
	std::string *const was = w.crashseen ? w.atcrash : w.shadow;
	const std::vector<keepname> *only = s.o.only ? &s.keepnames : nullptr;

	if (s.crashat > 0) {
		fakecrash();
		const std::vector<bool> keep = fakekept(s.kept);
		const auto kept = [&](size_t i) { return (bool)keep[i]; };

		lst = fakeafterloss(fakelst, kept);
		idx = fakeafterloss(fakeidx, kept);
	}
	check(restoredfrom(s, was[0], lst, true, why), "USER.LST on disk:", why);
	check(restoredfrom(s, was[1], idx, false, why), "USER.IDX on disk:", why);

	options o = {};
	o.restore = s.o.restore;
	o.restoredir = s.o.restoredir;
	o.only = s.o.only;
	o.yes = true;
	fakereset(s.setup, idx, lst);
	fake.files[copyfile(s, fakelst)] = { true, s.copylst, false };
	fake.files[copyfile(s, fakeidx)] = { true, s.copyidx, false };
	const int rc = namecase(o);
	const restored e = expectrestore(lst, idx, s.copylst, s.copyidx, only);
	checkrestored(s, e, rc, lst, idx, false, "the second restore");
	if (w.made > 0)
		return;
	const restored done = expectrestore(s.lst, s.idx, s.copylst, s.copyidx, only);
	check(done.copy == e.copy, "a copy judged otherwise after a restore");
	if (!e.copy || e.stops)
		return;
	check(fake.files[fakelst].bytes == done.lst, "USER.LST after a second restore: the first one's job is not done");
	check(fake.files[fakeidx].bytes == done.idx, "USER.IDX after a second restore: the first one's job is not done");
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	scenario s = readinput(data, size);

	if (s.haskeep && s.restore)
		s.o.only = &s.keep;
	else if (s.haskeep)
		s.o.keep = &s.keep;
	w = {};
	w.s = &s;
	w.o = s.o;
	w.shadow[0] = s.lst;
	w.shadow[1] = s.idx;
	w.versions[0] = { s.lst };
	w.versions[1] = { s.idx };
	setboard(s);
	if (s.restore) {
		const restored e = expectrestore(s.lst, s.idx, s.copylst, s.copyidx, s.o.only ? &s.keepnames : nullptr);

		w.nocopy = !e.copy;
		w.stops = e.stops;
		w.lastentry = w.lastrecord = -1;
	}
	fake.before = s.restore ? beforerestore : beforeop;
	const int rc = namecase(s.o);
	fake.before = nullptr;
	if (s.restore)
		checkrestore(s, rc);
	else
		checkfirst(s, rc);
	const bool prompt = !s.o.dryrun && !s.o.yes;
	if (!s.o.dryrun && !(prompt && (s.key == fzkeyn || s.key == fzkeyend)) && s.setupopens) {
		if (s.restore)
			checksecondrestore(s);
		else
			checksecond(s);
	}
	return 0;
}
