/*
 * The run's steps and what they hand each other, for the files of the
 * run: namecase.cpp (the choice and the run's sequence), preview.cpp
 * (the preview's sequence and its own steps), open.cpp (SETUP.DAT,
 * opening, the claim on a live board, reading, writing and closing),
 * backup.cpp, convert.cpp (the passes and sweeps), say.cpp (the
 * messages) and console.cpp (the console they go through, and the
 * dialogue); a restore's own are in restore.h.  namecase() and the
 * sequence it chooses own each of the types below and hand each step
 * what it reads and writes, and what the sequences want of it
 * differently; only the options are global, as a command's flags are,
 * and the console's memory of the warnings it said.  Every step that
 * returns an int returns 0 when it did its part, or -1 once it has said
 * why not.
 */
#ifndef RUN_H
#define RUN_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "copyof.h"
#include "host.h"
#include "options.h"
#include "records.h"

enum {
	filenamelen = 8,	/* "USER.IDX", "USER.LST" */
	pathsize = datadirsize - 1 + filenamelen + 1,
	blockrecs = 64,		/* USER.LST records read at a time */
	idxblockrecs = blockrecs * userrecsize / smalrecsize,	/* USER.IDX entries read at a time */
	numbers = 65536,	/* user numbers a smalrec can hold */
	linesize = 160,		/* one console line the run formats */
	nuserfiles = 2,		/* USER.LST and USER.IDX, and a backup of each */
};

extern options opt;

/* SETUP.DAT, open until the user files are, and the user files with their paths as SETUP.DAT spells them. */
struct boardfiles {
	int setup = -1;
	int idx = -1, lst = -1;
	char idxpath[pathsize] = "";
	char lstpath[pathsize] = "";
};

/* User file i of a backup or a restore's copy, USER.LST's first, and its path. */
inline int
userfile(const boardfiles &b, int i)
{
	return i == 0 ? b.lst : b.idx;
}

inline const char *
userpath(const boardfiles &b, int i)
{
	return i == 0 ? b.lstpath : b.idxpath;
}

/* The backups of the user files, USER.LST's first. */
struct backups {
	int file[nuserfiles] = { -1, -1 };
	bool unnamed[nuserfiles] = {};	/* a backup is a file with no name yet */
};

/*
 * Where the first USER.IDX entry with each user number lies, or -1.  One
 * pass over the index before the user list finds each user's entry as a
 * search from the start of the file would; byentry holds the n numbers
 * that have one, in the order of their entries in the file.
 */
struct entrymap {
	int64_t first[numbers];
	unsigned byentry[numbers];
	long n;
	long keepat[numbers];	/* --keep: the first line that names the first entry's text, or -1 */
};

/*
 * What the first read of USER.LST found for each user number an entry can
 * hold, and the handle of each user taken, as read then.
 */
enum {
	nouser,			/* record 0, an inactive user, or none */
	counted,		/* active, left by -u */
	kept,			/* active, left by --keep */
	entryleft,		/* taken, but its entry no longer held it: record left too */
	taken,			/* to be converted */
	entrywritten,		/* taken, and its entry's name written */
};
struct userlist {
	unsigned char state[numbers];
	char name[numbers][namesize];	/* of each active user */
	std::vector<char> named;	/* for each --keep line that is the first to name its
					   handle: whether an active user has it, or its entry */
	long keepat[numbers];		/* kept: the line that names its handle, else its entry's */
	std::vector<char> doubted;	/* for each --keep line read as glyphs that is the first of
					   its bytes: whether those bytes are an active user's handle */
	long nrecords;		/* whole records of USER.LST, record 0 included */
	long partialbytes;	/* bytes of a partial last record, or 0 */
};

/* How far the writes went, for the lines of a run that stopped, and what was found of the files' names. */
enum { nothing, inindex, inlist };
struct progress {
	int written = nothing;
	bool replacedlst = false, replacedidx = false;	/* another program replaced or moved it */
	bool nametold = false;	/* whether one was could not be told, and that was said */
};

/*
 * A block of a file read in: USER.LST a block at a time, the index and
 * the file a backup copies go through it too; and the block of a backup
 * read back, to be compared with it.
 */
struct blocks {
	unsigned char file[blockrecs * userrecsize];
	unsigned char bak[blockrecs * userrecsize];
	copywork judge;		/* where a .bak there already is read to be judged */
};

/* Handles a run would lose the case of, of one kind: how many, and the first few, as they are and would be. */
enum { lostshown = 5 };
struct lostcase {
	long n = 0;
	long user[lostshown];
	char old[lostshown][namesize];
	char name[lostshown][namesize];
};

/* What a preview counts. */
struct tally {
	long active = 0;	/* active users */
	long records = 0;	/* handles that would change in USER.LST */
	long entries = 0;	/* entries that would change in USER.IDX */
	long noentry = 0;	/* users with no entry */
	long kept = 0;		/* handles that would change but are kept (-u, --keep) */
	lostcase flattened;	/* in mixed case, flattened (titlecase.h) */
	lostcase stranded;	/* capitals from 0x80 up left inside lowered words */
};

/*
 * The words said of the .bak names a backup would take: by a run, which
 * refuses, or by a preview, which warns of what would stop a run.  Each
 * head holds a %s for the user file's path.
 */
struct bakwords {
	bool warns;		/* each line a warning, and the look goes on past a name not looked at */
	const char *unlooked;	/* the head of the line for a name that could not be looked at */
	const char *unlookedend;	/* that line's end, after the reason */
	const char *taken;	/* the head of the line for a name taken */
	const char *goon;	/* what a run again without -b does, where both may be an unfinished run's copies */
	const char *nothing;	/* the line after those of the names taken, or nullptr */
};

/* What the dialogue ends in. */
enum answer { goon, declined, nokey };

/* open.cpp */
int opensetup(boardfiles &b, int mode);
int readsetup(boardfiles &b);
int openfiles(boardfiles &b, int mode, int notes, const std::function<int()> &also = nullptr);
int claim(int h, const char *path, const char *what, hholder &who);
int lockfiles(const boardfiles &b);
int openforrun(boardfiles &b, const std::function<int()> &also = nullptr);
long readat(int h, const char *path, void *buf, long n, int64_t pos);
int writeat(int h, const char *path, const void *buf, long n, int64_t pos);
int stillnamed(int h, const char *path, bool &replaced, progress &p);
int closefiles(boardfiles &b, backups &k, progress &p, bool stop, bool sync);
void release(boardfiles &b, backups &k);

/* backup.cpp */
int bakfree(const boardfiles &b, const bakwords &w, blocks &blk);
int backup(const boardfiles &b, backups &k, blocks &blk);
int closebackups(backups &k);
void notacopy(const boardfiles &b, int i, const copyverdict &v);

/*
 * What the record sweep does with each user it takes: user usernum, its
 * handle old as the first read found it and name in title case, and its
 * record as read again at rec, with room bytes of the block from there;
 * 0, or -1 once said why not.
 */
typedef int userstep(const boardfiles &b, const entrymap &m, const userlist &u, tally &t, long usernum,
    const char *old, const char *name, const unsigned char *rec, long room);

/* What the record sweep does with each user it passes over, left by st (counted, kept): old and name as above. */
typedef void keptstep(tally &t, long usernum, int st, long line, const char *old, const char *name);

/* convert.cpp */

/*
 * Each user number's first entry in the index of h, named path (null: a
 * copy, as readat), in the order of the file, into first (-1 where
 * none), each handed to found with its bytes as read; a partial last
 * entry is none.  0, or -1 once said why not.
 */
int indexwalk(int h, const char *path, int64_t *first, blocks &blk,
    const std::function<void(unsigned, const unsigned char *)> &found);

/* Whether a record read again at rec (room bytes whole) still holds the active user whose name field is name. */
bool recordstill(const unsigned char *rec, long room, const char *name);

/*
 * The index sweep, a conversion's and a restore's: the entry of each
 * user number wants takes, in the order of USER.IDX, each block read
 * again just before step looks at its entry (at, with room bytes of the
 * block from there) and writes its name; then USER.IDX is flushed, so
 * that no record is written before its entry is on disk, and must still
 * have its name.
 */
int entrysweep(const boardfiles &b, const entrymap &m, progress &p, blocks &blk, const std::function<bool(unsigned)> &wants,
    const std::function<int(unsigned, const unsigned char *, long)> &step);
int readusers(const boardfiles &b, entrymap &m, userlist &u, blocks &blk);
int recordsweep(const boardfiles &b, const entrymap &m, const userlist &u, blocks &blk, tally &t, userstep *each,
    keptstep *left);
int convert(const boardfiles &b, const entrymap &m, userlist &u, progress &p, blocks &blk, tally &t);

/* preview.cpp */
int previewopen(boardfiles &b, backups &k, const std::function<int()> &also = nullptr);
int preview(entrymap &m, userlist &u, blocks &blk);

/* console.cpp: the console, through which every line of the run goes */
void cputs(const char *text);
void ctext(const char *text, size_t n);
void cname(const char *name);
void warnreset(void);
void warn(bool stops);
bool warnedstop(void);
void warnagain(void);
answer dialogue(void (*words)(void));	/* words, the prompt, the key: goon, declined, or nokey (none read) */

/* say.cpp: the lines more than one step says */
void say(const char *fmt, const char *text, size_t n);
void putf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void ioerr(const char *what, const char *path);
void whynot(int mode, bool setup = false);
void stopped(const progress &p);
void restorestopped(const progress &p);
void heldby(int k, const hholder &who, const char *path);
void afterreplaced(const progress &p);
void moved(int64_t entry, unsigned number);
void leftalone(const entrymap &m, const userlist &u, long usernum);
void noentry(long usernum, tally &t);
void wouldbe(const char *head, const char *before, const char *after, const char *tail = "");
void summary(const tally &t);
void unnamedkeeps(const userlist &u);
long keepdoubts(const userlist &u, bool warns);

/*
 * The lines of list k, of option (--keep, --only), that name no user's
 * handle (named tells, by the first line of each name), each a warning;
 * and those whose own bytes are a user's handle no line names
 * (doubted), said as unnamedkeeps and keepdoubts say them, with where
 * after "handle" ("", " in the copy"): doubtlines returns how many.
 */
void unnamedlines(const struct keeplist *k, const char *option, const char *where, const std::vector<char> &named,
    const std::vector<char> &doubted);
long doubtlines(const struct keeplist *k, const char *option, const char *where, const std::vector<char> &named,
    const std::vector<char> &doubted, bool warns);
void keptone(long usernum, int st, long line, const char *old);
void keptnow(int64_t entry, unsigned number);
void lostone(lostcase &c, long usernum, const char *old, const char *name);
void caseloss(const tally &t);

#endif
