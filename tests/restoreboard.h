/*
 * The boards the restore's tests run on: for each, the copy of the user
 * files from before a conversion, what the conversion made of them, the
 * files as the board left them since, and what a whole restore must
 * leave, worked out here from the records themselves: the copy's handle
 * laid over each name field that holds what the case rule made of it,
 * every other byte as the board left it.
 */
#ifndef RESTOREBOARD_H
#define RESTOREBOARD_H

#include <string>
#include <vector>

#include "board.h"
#include "records.h"
#include "restorewords.h"

/* A name field put back: where it lies in its file, and the copy's handle. */
struct backfield {
	long at;		/* record or entry */
	std::string handle;
};

/* A user put back whole: its record and the place of its first entry in the file now. */
struct backpair {
	long record, entry;
};

struct backboard {
	const char *what;
	std::string copylst, copyidx;	/* the copy, from before the conversion */
	std::string convlst, convidx;	/* what the conversion made of it */
	std::string lst, idx;		/* the files as the board left them since */
	std::vector<backfield> records, entries;	/* what a whole restore puts back */
	std::vector<backpair> pairs;	/* of them, the users whose record and entry it puts back */
	std::string lines;		/* what a run and a preview say of the users */
	std::string summary;		/* and the run's summary */
	long heldafter;			/* users that hold the copy's handles after a whole restore */
};

/* The file with each field of fields (size bytes a unit) holding the copy's handle, up to its NUL. */
inline std::string
laid(std::string file, const std::vector<backfield> &fields, size_t size)
{
	for (const backfield &f : fields)
		file.replace((size_t)f.at * size, f.handle.size(), f.handle);
	return file;
}

/* A handle written over a name field at off, with its NUL where it is shorter: the bytes after that stay. */
inline void
newname(std::string &file, size_t off, const std::string &handle)
{
	file.replace(off, handle.size(), handle);
	if (handle.size() < namesize)
		file[off + handle.size()] = '\0';
}

/* Entry k of an index. */
inline std::string
entryof(const std::string &idx, size_t k)
{
	return idx.substr(k * smalrecsize, smalrecsize);
}

inline const std::string full31 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ ABCD";	/* 31 bytes: no NUL in its field */

/*
 * The small board: a user of each kind the restore tells apart.  Since
 * the conversion the board renamed BOB SMITH's record and CAT's entry
 * alone, made DAN inactive and OLD INACTIVE active, wrote EVE's counters
 * and the bytes after the NUL of ANN LEE's and EVE's name fields, record
 * and entry, gave GUS (who had no entry) an entry, dropped LEN's, and
 * set JOY's record and KEN's record and entry back as the copy holds
 * them; it added two users and the start of a third, and sorted the
 * index, so that each entry lies at another place than in the copy.
 */
inline backboard smallboard(void)
{
	backboard b;

	b.what = "small";
	b.copylst = userlist({ { "SYSOP", 0 }, { "ANN LEE", 0 }, { "BOB SMITH", 0 }, { "CAT", 0 }, { "DAN", 0 },
	    { "EVE", 0 }, { "Already Fine", 0 }, { "FRED", 0 }, { "GUS", 0 }, { "OLD INACTIVE", 1 }, { "HAL", 0 },
	    { "JOY", 0 }, { "KEN", 0 }, { full31, 0 }, { "LEN", 0 } });
	b.copyidx = nameindex({ { "BOB SMITH", 2 }, { "ANN LEE", 1 }, { "CAT", 3 }, { "DAN", 4 }, { "EVE", 5 },
	    { "Already Fine", 6 }, { "OLD INACTIVE", 9 }, { "HAL OLD", 10 }, { "ANN LEE AGAIN", 1 }, { "JOY", 11 },
	    { "KEN", 12 }, { full31, 13 }, { "LEN", 14 } });
	b.convlst = userlist({ { "SYSOP", 0 }, { "Ann Lee", 0 }, { "Bob Smith", 0 }, { "Cat", 0 }, { "Dan", 0 },
	    { "Eve", 0 }, { "Already Fine", 0 }, { "Fred", 0 }, { "Gus", 0 }, { "OLD INACTIVE", 1 }, { "Hal", 0 },
	    { "Joy", 0 }, { "Ken", 0 }, { "Abcdefghijklmnopqrstuvwxyz Abcd", 0 }, { "Len", 0 } });
	b.convidx = nameindex({ { "Bob Smith", 2 }, { "Ann Lee", 1 }, { "Cat", 3 }, { "Dan", 4 }, { "Eve", 5 },
	    { "Already Fine", 6 }, { "OLD INACTIVE", 9 }, { "Hal Old", 10 }, { "ANN LEE AGAIN", 1 }, { "Joy", 11 },
	    { "Ken", 12 }, { "Abcdefghijklmnopqrstuvwxyz Abcd", 13 }, { "Len", 14 } });

	std::string &l = b.lst;
	const auto rec = [](long n) { return (size_t)n * userrecsize; };

	l = b.convlst;
	l[rec(1) + 20] = (char)~l[rec(1) + 20];			/* after ANN's NUL */
	l[rec(1) + 500] = (char)~l[rec(1) + 500];
	newname(l, rec(2), "ROBERT SMITH");
	l[rec(4) + userinact] = (char)(l[rec(4) + userinact] | inactive);
	l.replace(rec(5) + namesize, 10, std::string("EVE ADAMS\0", 10));		/* the real name, past the handle */
	l[rec(5) + 447] = (char)(l[rec(5) + 447] + 1);		/* logons */
	l[rec(5) + userrecsize - 1] = (char)~l[rec(5) + userrecsize - 1];
	l[rec(5) + namesize - 2] = (char)~l[rec(5) + namesize - 2];	/* after EVE's NUL */
	l[rec(9) + userinact] = (char)(l[rec(9) + userinact] & ~inactive);
	l.replace(rec(11), 3, "JOY");
	l.replace(rec(12), 3, "KEN");
	l += userbytes("NEW USER", 0, 15) + userbytes("NEWER ONE", 0, 16) + userbytes("HALF MADE", 0, 17).substr(0, 99);

	const std::string &c = b.convidx;
	std::string ann = entryof(c, 1), eve = entryof(c, 4), cat = entryof(c, 2), ken = entryof(c, 10);
	ann[30] = (char)~ann[30];
	eve[20] = (char)~eve[20];
	newname(cat, 0, "KITTY");
	ken.replace(0, 3, "KEN");
	b.idx = entryof(c, 11) + entryof(c, 5) + ann + entryof(c, 8) + entryof(c, 0) + cat + entryof(c, 3) + eve +
	    entrybytes("Gus", 8, 2000) + entryof(c, 7) + entryof(c, 9) + ken + entrybytes("NEW USER", 15, 2001) +
	    entrybytes("NEWER ONE", 16, 2002) + entryof(c, 6);

	b.records = { { 1, "ANN LEE" }, { 5, "EVE" }, { 7, "FRED" }, { 10, "HAL" }, { 13, full31 }, { 14, "LEN" } };
	b.entries = { { 0, full31 }, { 2, "ANN LEE" }, { 7, "EVE" }, { 9, "HAL OLD" }, { 10, "JOY" } };
	b.pairs = { { 1, 2 }, { 5, 7 }, { 10, 9 }, { 13, 0 } };
	b.lines = "User 1: Ann Lee -> ANN LEE\r\n"
		  "User 2: ROBERT SMITH left as it is: renamed since the copy, which holds BOB SMITH\r\n"
		  "User 3: Cat left as it is: its USER.IDX entry 5 was renamed since the copy (it holds KITTY; the "
		  "copy holds CAT)\r\n"
		  "User 4: Dan left as it is: no longer an active user\r\n"
		  "User 5: Eve -> EVE\r\n"
		  "User 7: Fred -> FRED\r\n"
		  "User 8: Gus left as it is: its USER.IDX entry 8 was made since the copy, which has none for it\r\n"
		  "User 10: Hal -> HAL\r\n"
		  "Entry 9 for user 10: Hal Old -> HAL OLD\r\n"
		  "Entry 10 for user 11: Joy -> JOY\r\n"
		  "User 13: Abcdefghijklmnopqrstuvwxyz Abcd -> " + full31 + "\r\n"
		  "User 14: Len -> LEN\r\n"
		  "USER.LST ends in a partial record of 99 bytes (record 17); it was left alone.\r\n";
	b.summary = "the handles of 7 users: 6 in USER.LST, 5 in USER.IDX.\r\n"
		    "4 users left as they are, for the reasons above.\r\n"
		    "1 user holds the copy's handles already.\r\n";
	b.heldafter = 8;	/* the seven put back, and KEN */
	return b;
}

/*
 * A board of several blocks of USER.LST: users 1 to 200, every seventh
 * inactive, with the index from the last user to the first.  Since the
 * conversion the board renamed user 100's record and user 101's entry,
 * made user 130 inactive, wrote a counter of user 64, the first of
 * USER.LST's second block, set user 150 back as the copy holds it, added
 * ten users and sorted the index by user number.
 */
inline backboard manyboard(void)
{
	const auto old = [](unsigned n) { return "USER " + std::to_string(n) + " OF MANY"; };
	const auto made = [](unsigned n) { return "User " + std::to_string(n) + " Of Many"; };
	std::vector<user> copy = { { "SYSOP", 0 } }, conv = { { "SYSOP", 0 } };
	std::vector<entry> copyidx, convidx;
	backboard b;
	unsigned n;

	b.what = "several blocks";
	for (n = 1; n <= 200; n++) {
		copy.push_back({ old(n), n % 7 == 0 });
		conv.push_back({ n % 7 == 0 ? old(n) : made(n), n % 7 == 0 });
	}
	for (n = 200; n >= 1; n--) {
		copyidx.push_back({ old(n), n });
		convidx.push_back({ n % 7 == 0 ? old(n) : made(n), n });
	}
	b.copylst = userlist(copy);
	b.convlst = userlist(conv);
	b.copyidx = nameindex(copyidx);
	b.convidx = nameindex(convidx);

	std::string &l = b.lst;
	l = b.convlst;
	newname(l, 100 * userrecsize, "RENAMED ONE");
	l[130 * userrecsize + userinact] = (char)(l[130 * userrecsize + userinact] | inactive);
	l[64 * userrecsize + 600] = (char)~l[64 * userrecsize + 600];
	l.replace(150 * userrecsize, old(150).size(), old(150));
	for (n = 201; n <= 210; n++)
		l += userbytes("ADDED " + std::to_string(n), 0, n);
	for (n = 1; n <= 200; n++) {
		std::string e = entryof(b.convidx, 200 - n);

		if (n == 101)
			newname(e, 0, "OTHER NAME");
		if (n == 150)
			e.replace(0, old(n).size(), old(n));
		b.idx += e;
	}
	for (n = 201; n <= 210; n++)
		b.idx += entrybytes("ADDED " + std::to_string(n), n, 3000 + n);

	long users = 0;
	for (n = 1; n <= 200; n++) {
		if (n % 7 == 0 || n == 150)
			continue;
		if (n == 100) {
			b.lines += "User 100: RENAMED ONE left as it is: renamed since the copy, which holds " + old(n) + "\r\n";
		} else if (n == 101) {
			b.lines += "User 101: " + made(n) + " left as it is: its USER.IDX entry 100 was renamed since the copy "
			    "(it holds OTHER NAME; the copy holds " + old(n) + ")\r\n";
		} else if (n == 130) {
			b.lines += "User 130: " + made(n) + " left as it is: no longer an active user\r\n";
		} else {
			b.lines += "User " + std::to_string(n) + ": " + made(n) + " -> " + old(n) + "\r\n";
			b.records.push_back({ (long)n, old(n) });
			b.entries.push_back({ (long)n - 1, old(n) });
			b.pairs.push_back({ (long)n, (long)n - 1 });
			users++;
		}
	}
	b.summary = "the handles of " + std::to_string(users) + " users: " + std::to_string(users) + " in USER.LST, " +
	    std::to_string(users) + " in USER.IDX.\r\n"
	    "3 users left as they are, for the reasons above.\r\n"
	    "1 user holds the copy's handles already.\r\n";
	b.heldafter = users + 1;	/* and user 150 */
	return b;
}

/* The files a whole restore leaves. */
inline std::string
wantlst(const backboard &b)
{
	return laid(b.lst, b.records, userrecsize);
}

inline std::string
wantidx(const backboard &b)
{
	return laid(b.idx, b.entries, smalrecsize);
}

inline const std::string backgo = backbanner() + "\r\n";
inline const std::string bakcopy = "The copy: /board/DATA/USER.LST.bak and /board/DATA/USER.IDX.bak.\r\n";

/* What follows a fault: before any write, among the entries, among the records. */
inline const std::string backstoppedbefore =
    "The restore stopped there, before it wrote to USER.IDX or USER.LST.  Running\r\n"
    "it again once the fault is mended does the job.\r\n";
inline const std::string backstoppedinindex =
    "The restore stopped there, before it wrote to USER.LST; entries in USER.IDX may\r\n"
    "be put back already.  Running it again once the fault is mended finishes the\r\n"
    "job.\r\n";
inline const std::string backstopped =
    "The restore stopped there.  Every USER.IDX entry it takes is put back, and the\r\n"
    "USER.LST records of the users shown before the last; running it again once\r\n"
    "the fault is mended finishes the job.\r\n";

#endif
