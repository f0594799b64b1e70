/*
 * The restore (--restore, --restore-from DIR): the handles a conversion
 * made put back from a copy of the user files made before it, and
 * nothing else.  restore.cpp holds its two sequences, the run and the
 * preview, and the opening and judging of the copies; putback.cpp its
 * passes and sweeps; sayback.cpp its lines.
 *
 * A record is matched to its copy by its place, an entry by the first
 * one with its user number in each file, as a run finds it.  A part of
 * a user (record or entry) is put back where it holds, up to its NUL,
 * exactly what the case rule makes of its copy's handle; it is done
 * where it holds the copy's handle; anything else the board or the
 * operator wrote since.  A user is put back whole, record and entry, or
 * not at all.
 */
#ifndef RESTORE_H
#define RESTORE_H

#include <cstdint>
#include <vector>

#include "run.h"

/* What the restore does with each user, as the first reads of both files judged it. */
enum {
	backnone,		/* none, or nothing of it a conversion changed: not said */
	backleft,		/* a conversion may have changed it, but it is left: why tells */
	backdone,		/* it holds the copy's handles already */
	backput,		/* to be put back */
	backentryleft,		/* its entry changed since the first read: record left too */
	backentryput,		/* its entry put back */
};

/* The parts of a user to be put back that hold a write of it cut short, part the copy's, part the rule's. */
enum { cutrecord = 1, cutentry = 2 };

/* Why a user is left. */
enum {
	whyrenamed,		/* its record holds a handle that is neither the copy's nor made of it */
	whyentryrenamed,	/* so does its entry */
	whyinactive,		/* active in the copy, not now */
	whynewentry,		/* it has an entry that the copy has not */
};

/*
 * What the first reads of the file and the copy found: each user's
 * handle in each (the file's as read then), its first entry's text in
 * each, and what the restore does with it.
 */
struct backplan {
	int64_t copyfirst[numbers];		/* the copy's first entry with each number, or -1 */
	char copyentry[numbers][namesize];	/* its text */
	char fileentry[numbers][namesize];	/* the file's first entry's text */
	char copyname[numbers][namesize];	/* the copy's record's handle */
	char name[numbers][namesize];		/* the file's record's handle */
	unsigned char state[numbers];
	unsigned char why[numbers];
	unsigned char cut[numbers];	/* which parts hold a write cut short (cutrecord, cutentry) */
	long nrecords;		/* whole records of USER.LST, record 0 included */
	long partialbytes;	/* bytes of a partial last record, or 0 */
	std::vector<char> named;	/* for each --only line first to name its handle: whether a
					   user of the copy has it, record or entry */
	std::vector<char> doubted;	/* for each --only line read as glyphs, first of its bytes:
					   whether those bytes are a user's handle in the copy */
};

/* What a restore's preview counts, and its run. */
struct backtally {
	long users = 0;		/* put back, or would be */
	long records = 0;	/* handles in USER.LST */
	long entries = 0;	/* entries in USER.IDX */
	long left = 0;		/* left, with the reason */
	long done = 0;		/* holding the copy's handles already */
};

/*
 * One user as the record sweep hands it on: its number, what the restore
 * does with it and why, which of its parts a write cut short, its record's handle in the file as first read
 * and in the copy, and its first entry's place and text in the file and
 * the copy (entry -1, texts null, where there is none).
 */
struct backuser {
	long usernum;
	int state, why, cut;
	const char *now, *was;
	int64_t entry;
	const char *entrynow, *entrywas;
};

/*
 * What the restore's record sweep does with each user it would put back,
 * u, its record as read again at rec (room bytes of the block from
 * there); 0, or -1 once said why not.
 */
typedef int backstep(const boardfiles &b, const backuser &u, backtally &t, const unsigned char *rec, long room);

/* restore.cpp */
int restore(entrymap &m, backplan &pl, blocks &blk);

/* putback.cpp */
int readback(const boardfiles &b, const backups &c, entrymap &m, backplan &pl, blocks &blk);
int putentries(const boardfiles &b, const entrymap &m, backplan &pl, progress &p, blocks &blk);
int putrecords(const boardfiles &b, const backups &c, const entrymap &m, backplan &pl, blocks &blk, backtally &t,
    backstep *each);

/* sayback.cpp */
void backlines(const backuser &u, backtally &t);
void leftline(const backuser &u);
void entrychanged(int64_t entry, unsigned number);
void recordchanged(const backuser &u);
void backsummary(const backtally &t, bool preview);
void unnamedonly(const backplan &pl);
long onlydoubts(const backplan &pl, bool warns);

#endif
