/*
 * namecase: rewrite the handle of every active user of the board into
 * title case, in the user list USER.LST and in the name index USER.IDX,
 * in place.  Nothing but name text changes: only the name field of a
 * record or an entry is ever written, at its own place.
 *
 * The run is a dialogue, the setup record, opening the user files, an
 * optional backup, one read of the index, one of the user list, the
 * sweep that converts the entries and flushes the index, the sweep that
 * converts the records, and closing; each is a function below, and
 * namecase() calls them in that order.  A preview makes no index sweep:
 * it looks at each user's entry in the record sweep, in user order.
 *
 * The order of the writes is what keeps the files whole on a power loss:
 * no record is written before every entry is on disk, so the disk never
 * holds a converted record beside its unconverted entry, which a second
 * run with -u would not take again.  The progress lines are made in the
 * record sweep, each just before its record is looked at and written.
 */
#include "namecase.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "copyof.h"
#include "dospath.h"
#include "host.h"
#include "putline.h"
#include "records.h"
#include "titlecase.h"

enum {
	filenamelen = 8,	/* "USER.IDX", "USER.LST" */
	pathsize = datadirsize - 1 + filenamelen + 1,
	blockrecs = 64,		/* USER.LST records read at a time */
	idxblockrecs = blockrecs * userrecsize / smalrecsize,	/* USER.IDX entries read at a time */
	numbers = 65536,	/* user numbers a smalrec can hold */
	linesize = 160,		/* one console line the run formats */
	nuserfiles = 2,	/* USER.LST and USER.IDX, and a backup of each */
};

/*
 * The run's state, for its whole length.  Every step returns 0 when it
 * did its part, or -1 once it has said why not.
 */
static options opt;
static char lstpath[pathsize];	/* the USER.LST path, as SETUP.DAT spells it */
static char idxpath[pathsize];	/* the USER.IDX path */
static int setupfile = -1;	/* SETUP.DAT, open until the user files are */
static int idxfile = -1, lstfile = -1;	/* the user files */
static int bakfile[nuserfiles] = { -1, -1 };	/* their backups, USER.LST's and USER.IDX's */
static bool bakunnamed[nuserfiles];	/* a backup is a file with no name yet */

/* What a preview counts. */
static struct {
	long active;		/* active users */
	long records;		/* handles that would change in USER.LST */
	long entries;		/* entries that would change in USER.IDX */
	long noentry;		/* users with no entry */
} tally;

/*
 * Where the first USER.IDX entry with each user number lies, or -1.  One
 * pass over the index before the user list finds each user's entry as a
 * search from the start of the file would; byentry holds the nbyentry
 * numbers that have one, in the order of their entries in the file.
 */
static int64_t firstentry[numbers];
static unsigned byentry[numbers];
static long nbyentry;

/*
 * What the first read of USER.LST found for each user number an entry can
 * hold, and the handle of each user taken, as read then.
 */
enum {
	nouser,			/* record 0, an inactive user, or none */
	counted,		/* active, left by -u */
	entryleft,		/* taken, but its entry no longer held it: record left too */
	taken,			/* to be converted */
	entrywritten,		/* taken, and its entry's name written */
};
static unsigned char state[numbers];
static char takenname[numbers][namesize];
static long nrecords;		/* whole records of USER.LST, record 0 included */
static long partialbytes;	/* bytes of a partial last record, or 0 */

/* How far the writes went, for the lines of a run that stopped. */
enum { nothing, inindex, inlist };
static int written;

/* Which user files another program replaced or moved during the run, as found; or that no telling. */
static bool replacedlst, replacedidx, nametold;

/*
 * A block of a file read in: USER.LST a block at a time, the index and
 * the file a backup copies go through it too; and the block of a backup
 * read back, to be compared with it.
 */
static unsigned char fileblock[blockrecs * userrecsize];
static unsigned char bakblock[sizeof fileblock];

/* What the dialogue ends in. */
enum answer { goon, declined, nokey };

/*
 * The console, through which every line of the run goes: a preview's
 * warnings are kept as they are said, each a line, to be said again
 * after its summary, where an operator reads last.
 */
static std::vector<hintline> warned;
static bool warning;		/* the last of warned is being said, to its line's end */
static bool wouldstop;		/* a preview warned of what stops a run */

static void
keep(int kind, const char *text, size_t n)
{
	const char *end;

	if (!warning)
		return;
	end = static_cast<const char *>(memchr(text, '\r', n));
	if (end != nullptr && kind == ownwords) {
		n = (size_t)(end - text);
		warning = false;
	}
	warned.back().push_back({ kind, std::string(text, n) });
}

static void
cputs(const char *text)
{
	hputs(text);
	keep(ownwords, text, strlen(text));
}

static void
ctext(const char *text, size_t n)
{
	hputtext(text, n);
	keep(boardtext, text, n);
}

static void
cname(const char *name)
{
	hputname(name);
	keep(hostname, name, strlen(name));
}

/* A preview's "Warning: ", its line kept from here; stops: a run would stop at what it says. */
static void
warn(bool stops)
{
	warned.emplace_back();
	warning = true;
	wouldstop = wouldstop || stops;
	cputs("Warning: ");
}

/* After a preview's summary: each warning it gave, again, the host's of the path first. */
static void
warnagain(void)
{
	if (hnotes(hagain) == 0 && warned.empty())
		return;
	for (const hintline &l : warned) {
		hputline(l);
		hputs("\r\n");
	}
}

/* Print fmt with its %s, if it has one, replaced by n bytes of text from the files. */
static void
say(const char *fmt, const char *text, size_t n)
{
	static char head[linesize];
	const char *p;

	p = strstr(fmt, "%s");
	if (p == nullptr) {
		cputs(fmt);
		return;
	}
	snprintf(head, sizeof head, "%.*s", (int)(p - fmt), fmt);
	cputs(head);
	ctext(text, n);
	cputs(p + 2);
}

/* Print the program's own text, formatted as printf does; no text from the files. */
static void putf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

static void
putf(const char *fmt, ...)
{
	static char line[linesize];
	va_list ap;

	va_start(ap, fmt);
	vsnprintf(line, sizeof line, fmt, ap);
	va_end(ap);
	cputs(line);
}

/* Report a failed operation on a file, with the system's reason. */
static void
ioerr(const char *what, const char *path)
{
	cputs("Could not ");
	cputs(what);
	cputs(" ");
	ctext(path, strlen(path));
	cputs(": ");
	cputs(hreason());
	cputs(".\r\n");
}

/* Read n bytes at pos of file h, named path, into buf: the count read, or -1 once said why. */
static long
readat(int h, const char *path, void *buf, long n, int64_t pos)
{
	long got;

	got = hreadat(h, buf, n, pos);
	if (got < 0)
		ioerr("read", path);
	return got;
}

/* Write n bytes of buf at pos of file h, named path: 0, or -1 once said why. */
static int
writeat(int h, const char *path, const void *buf, long n, int64_t pos)
{
	if (hwriteat(h, buf, n, pos) != n) {
		ioerr("write", path);
		return -1;
	}
	return 0;
}

/*
 * What the host can add to the "not found" of a file it could not open in
 * mode: a line that gives the system's reason for refusing the open ends
 * with what the run needs of the file.
 */
static void
whynot(int mode, bool setup = false)
{
	switch (hexplain()) {
	case hrefused:
		if (mode == hreadonly)
			cputs("; namecase needs to read it.\r\n");
		else if (setup)
			cputs("; namecase opens it for reading and writing, as the board does, but never writes it.\r\n");
		else
			cputs("; namecase needs to read and write it.\r\n");
		break;
	case hheld:
		cputs(" is open in another program; is the board running?\r\n");
		break;
	}
}

/*
 * After a fault: what is written.  Every entry is written and flushed
 * before the first record, so a record converted on disk always has its
 * entry converted too, and a second run takes up what is left.
 */
static void
stopped(void)
{
	if (written == nothing) {
		cputs("The run stopped there, before it wrote to USER.IDX or USER.LST.  Running\r\n");
		cputs("namecase again once the fault is mended does the job.\r\n");
	} else if (written == inindex) {
		cputs("The run stopped there, before it wrote to USER.LST; entries in USER.IDX may\r\n");
		cputs("be converted already.  Running namecase again once the fault is mended\r\n");
		cputs("finishes the job.\r\n");
	} else {
		cputs("The run stopped there.  Every USER.IDX entry it takes is converted, and the\r\n");
		cputs("USER.LST records of the users shown before the last; running namecase again\r\n");
		cputs("once the fault is mended finishes the job.\r\n");
	}
}

/* Whether a handle holds a lower-case ASCII letter. */
static bool
haslower(const char *name)
{
	int i;

	for (i = 0; i < namesize && name[i] != '\0'; i++)
		if (upcase(name[i]) != name[i])
			return true;
	return false;
}

/* The banner and the one key: goon, declined, or nokey when no key could be read. */
static answer
dialogue(void)
{
	int ch;

	if (opt.dryrun) {
		cputs("Dry run: nothing will be written.\r\n");
		return goon;
	}
	cputs("BOSKAN util to change all upper case handles to first letter upper case,\r\n");
	cputs("rest of the letters in word lower case.\r\n");
	cputs("Example: 'THE USER NAME' would be 'The User Name'\r\n\r\n");
	cputs("Continue [y/N]: ");
	if (opt.yes) {
		cputs("y (--yes)\r\n");
		return goon;
	}
	ch = hkey();
	if (ch < 0)
		return nokey;
	if (upcase((char)ch) != 'Y')
		return declined;
	cputs("\r\n");
	return goon;
}

/* In a preview: which host file a path names, and whether a run could write it. */
static void
showfile(int h, const char *what, const char *path)
{
	cputs(what);
	cputs(" is ");
	cname(hname(h));
	cputs("\r\n");
	switch (hwritable(h)) {
	case 0:
		warn(true);
		say("a run could not open %s for writing: ", path, strlen(path));
		break;
	case 1:
		return;
	default:
		say("Note: can't tell whether a run could open %s for writing: ", path, strlen(path));
		break;
	}
	cputs(hreason());
	cputs(h == setupfile ? "; a run opens it so, as the board does, but never writes it.\r\n" : ".\r\n");
}

static void heldby(int k, const hholder &who, const char *path);

/* In a preview: a lease on SETUP.DAT, which a run opens for writing too, as the board does. */
static void
leasedsetup(void)
{
	hholder who;

	if (hleaseheld(setupfile, &who) != 1)
		return;	/* a writer or a lock on it stops no run: only the user files are claimed */
	warn(who.self);
	heldby(hleased, who, "SETUP.DAT");
}

/* " (its command, process N)", or without the command where it ended before its name was read. */
static void
holderof(const hholder &who)
{
	if (who.pid <= 0)
		return;
	if (who.command[0] != '\0') {
		cputs(" (");
		ctext(who.command, strnlen(who.command, sizeof who.command));
		putf(", process %ld)", who.pid);
	} else {
		putf(" (process %ld)", who.pid);
	}
}

/*
 * The line that says who holds user file path, as hclaim told: k is
 * hwriter, hlocked, hrival or hleased.  The holder's command name is text another
 * program chose, and goes out as file text does.
 */
static void
heldby(int k, const hholder &who, const char *path)
{
	if (who.self) {
		say(k == hlocked ? "namecase itself was started holding a lock on %s" : k == hleased ?
		    "namecase itself was started holding a lease on %s" :
		    "namecase itself was started holding %s open for writing", path, strlen(path));
		cputs("; start it without that descriptor.\r\n");
		return;
	}
	if (k == hrival) {
		say("%s is in use by another namecase", path, strlen(path));
		putf(" (process %ld).\r\n", who.pid);
		return;
	}
	if (k == hleased) {
		say("another program holds a lease on %s, as a file server does", path, strlen(path));
		holderof(who);
		cputs(": a run waits 5 seconds for it to give the lease up, and stops if it does not.\r\n");
		return;
	}
	say(k == hlocked ? "%s is locked by another program" : "%s is open for writing in another program",
	    path, strlen(path));
	if (who.pid > 0) {
		holderof(who);
	} else if (who.unseen > 0) {
		putf(" (not found which: %ld processes could not be looked at)", who.unseen);
	} else if (who.procs == hprocsome) {
		cputs(" (not found which: the system may show namecase only some of its processes)");
	} else if (who.procs == hprocnone) {
		cputs(" (not found which: there is no list of processes at /proc)");
	}
	cputs("; is the board running?\r\n");
}

/*
 * Another program on user file h, named path: a board that holds it open
 * for writing, or has it locked, or another namecase.  The run stops
 * before it writes anything; a preview says so in the same words, as a
 * warning, and goes on.
 */
static int
claim(int h, const char *path)
{
	hholder who;
	int k;

	k = hclaim(h, &who);
	if (k < 0) {
		ioerr(opt.dryrun ? "look for other programs on" : "lock", path);
		return -1;
	}
	if (k == hunheld) {
		if (who.unseen > 0 || who.procs != hprocall) {
			say("Note: no other program was seen holding %s open for writing, but ", path, strlen(path));
			if (who.unseen > 0)
				putf("%ld processes could not be looked at%s", who.unseen,
				    who.procs != hprocall ? "; and " : ".\r\n");
			if (who.procs == hprocsome)
				cputs("the system may show namecase only some of its processes: "
				    "a board among the others would not be seen.\r\n");
			else if (who.procs == hprocnone)
				cputs("there is no list of processes at /proc: a board would not be seen.\r\n");
		}
		if (who.noleases)
			say("Note: the system's list of leases (/proc/locks) could not be read: a lease another\r\n"
			    "program holds on %s would not be seen.\r\n", path, strlen(path));
		return 0;
	}
	/* A lease holder is asked to give it up, and a file server does: a run goes on then. */
	if (opt.dryrun)
		warn(k != hleased || who.self);
	heldby(k, who, path);
	if (opt.dryrun)
		return 0;
	if (who.self)
		cputs("Nothing was changed.\r\n");
	else
		cputs(k == hrival ? "Let that run finish; this one changed nothing.\r\n" :
		    "Stop it, then run namecase again.  Nothing was changed.\r\n");
	return -1;
}

/*
 * SETUP.DAT and the data directory it names, and from it the paths of
 * the user files.  The directory text, with its closing separator, ends
 * at a NUL inside the field; without one there is no directory to name:
 * a path made of a cut text could name another file.  SETUP.DAT is never
 * written, and stays open until the user files are, so that openfiles
 * can tell it is neither of them.
 */
static int
readsetup(void)
{
	static statusrec setup;	/* the SETUP.DAT record, as far as the file holds it */
	const int mode = opt.dryrun ? hreadonly : hreadwrite;
	const char *dir;
	long n, got, dirlen;

	setupfile = hopen("SETUP.DAT", mode);
	if (setupfile < 0) {
		cputs("SETUP.DAT not found.\r\nRun this util from your BOSKAN root directory.\r\n");
		whynot(mode, true);
		return -1;
	}
	if (opt.dryrun) {
		showfile(setupfile, "SETUP.DAT", "SETUP.DAT");
		leasedsetup();
	}
	memset(&setup, 0, sizeof setup);
	n = hreadat(setupfile, &setup, sizeof setup, 0);
	if (n < 0) {
		ioerr("read", "SETUP.DAT");
		return -1;
	}

	dir = reinterpret_cast<const char *>(&setup) + statusdatadir;
	got = n - statusdatadir;
	if (got > datadirsize)
		got = datadirsize;
	dirlen = got > 0 ? (long)strnlen(dir, (size_t)got) : 0;
	if (got <= 0 || dirlen == got) {
		cputs("SETUP.DAT holds no data directory: the file is too short or its\r\n");
		cputs("data directory text has no end.  No user file was opened.\r\n");
		return -1;
	}
	memcpy(idxpath, dir, (size_t)dirlen);
	memcpy(idxpath + dirlen, "USER.IDX", filenamelen + 1);
	memcpy(lstpath, dir, (size_t)dirlen);
	memcpy(lstpath + dirlen, "USER.LST", filenamelen + 1);
	return 0;
}

/* Whether files a and b, named an and bn, are two files: 0, or -1 once said why not. */
static int
twofiles(int a, const char *an, int b, const char *bn)
{
	int same;

	same = hsame(a, b);
	if (same == 0)
		return 0;
	if (same < 0) {
		say("Could not tell whether %s and ", an, strlen(an));
		say("%s are one file: ", bn, strlen(bn));
		cputs(hreason());
		cputs(".  Nothing was changed.\r\n");
	} else {
		say("%s and ", an, strlen(an));
		say("%s are one and the same file; nothing was changed.\r\n", bn, strlen(bn));
	}
	return -1;
}

/*
 * USER.IDX, then USER.LST.  Before anything is written, each must be a
 * file of its own: not the other, and not SETUP.DAT, which the run never
 * writes (an empty data directory and a link can make them one).  Then
 * SETUP.DAT is closed, and a user file another program holds is refused.
 * Each path opened is followed by what the host says of how DOS read it:
 * all of it in a preview, its warnings of a folder that is not the
 * board's in a run.
 */
static int
openfiles(void)
{
	const int mode = opt.dryrun ? hreadonly : hreadwrite;
	int rc;

	idxfile = hopen(idxpath, mode);
	if (idxfile < 0) {
		say("%s not found.\r\n", idxpath, strlen(idxpath));
		whynot(mode);
		return -1;
	}
	hnotes(opt.dryrun ? hallnotes : hwarnings);
	lstfile = hopen(lstpath, mode);
	if (lstfile < 0) {
		say("%s not found.\r\n", lstpath, strlen(lstpath));
		whynot(mode);
		return -1;
	}
	hnotes(opt.dryrun ? hallnotes : hwarnings);
	if (twofiles(setupfile, "SETUP.DAT", idxfile, idxpath) < 0 ||
	    twofiles(setupfile, "SETUP.DAT", lstfile, lstpath) < 0 || twofiles(idxfile, idxpath, lstfile, lstpath) < 0)
		return -1;
	hconsoleok();	/* none of the board's files takes the console's text */
	rc = hclose(setupfile);
	setupfile = -1;
	if (rc < 0) {
		ioerr("close", "SETUP.DAT");
		return -1;
	}
	if (opt.dryrun) {
		showfile(idxfile, "USER.IDX", idxpath);
		claim(idxfile, idxpath);
		showfile(lstfile, "USER.LST", lstpath);
		claim(lstfile, lstpath);
		switch (hpreviewblind()) {
		case hblindholder:
			cputs("Note: the one thing a preview can't tell here: a program that holds a user\r\n");
			cputs("file open and lets no other program write it; a run would find it and stop.\r\n");
			break;
		case hblindholder | hblindmount:
			cputs("Note: what a preview can't tell here: a program that holds a user file open\r\n");
			cputs("and lets no other program write it, and whether a file system is mounted\r\n");
			cputs("read-only (Wine does not say); a run would find either and stop.\r\n");
			break;
		}
		return 0;
	}
	return claim(idxfile, idxpath) < 0 || claim(lstfile, lstpath) < 0 ? -1 : 0;
}

/* Copy the file of h whole into bak, from the start: 0, or -1 with hreason(). */
static int
copyfile(int h, int bak)
{
	int64_t pos;
	long n;

	for (pos = 0;; pos += n) {
		n = hreadat(h, fileblock, sizeof fileblock, pos);
		if (n < 0 || (n > 0 && hwriteat(bak, fileblock, n, pos) != n))
			return -1;
		if (n < (long)sizeof fileblock)
			return hsync(bak);
	}
}

/* Whether bak reads back as the file of h does, in same: 0, or -1 with hreason(). */
static int
samebytes(int h, int bak, bool *same)
{
	int64_t pos;
	long n, m;

	*same = false;
	for (pos = 0;; pos += n) {
		n = hreadat(h, fileblock, sizeof fileblock, pos);
		m = hreadat(bak, bakblock, sizeof bakblock, pos);
		if (n < 0 || m < 0)
			return -1;
		if (n != m || memcmp(fileblock, bakblock, (size_t)n) != 0)
			return 0;
		if (n < (long)sizeof fileblock) {
			*same = true;
			return 0;
		}
	}
}

/* User file i of the backup, USER.LST's first, and its path. */
static int
userfile(int i)
{
	return i == 0 ? lstfile : idxfile;
}

static const char *
userpath(int i)
{
	return i == 0 ? lstpath : idxpath;
}

/* Say why backup i could not be made; it is named once it has a file. */
static void
bakerr(int i, const char *why)
{
	say("Could not back up %s to ", userpath(i), strlen(userpath(i)));
	if (bakfile[i] >= 0)
		cname(hname(bakfile[i]));
	else
		cputs("a .bak file beside it");
	cputs(": ");
	cputs(why);
	cputs(".\r\nNothing was changed.\r\n");
}

/*
 * User file i copied into a new file of its own, flushed and read back:
 * a file with no name where the file system has such files (when
 * unnamed is asked), else one under a name that says it is incomplete.
 */
static int
makecopy(int i, bool unnamed)
{
	bool same;

	bakfile[i] = unnamed ? hcreate(userfile(i), ".bak", hunnamed) : hcannot;
	bakunnamed[i] = bakfile[i] != hcannot;
	if (bakfile[i] == hcannot)
		bakfile[i] = hcreate(userfile(i), ".bak", hnamed);
	if (bakfile[i] < 0) {
		bakfile[i] = -1;
		bakerr(i, hreason());
		return -1;
	}
	if (copyfile(userfile(i), bakfile[i]) < 0 || samebytes(userfile(i), bakfile[i], &same) < 0) {
		bakerr(i, hreason());
		return -1;
	}
	if (!same) {
		bakerr(i, "the copy does not read back the same");
		return -1;
	}
	return 0;
}

/*
 * The name given to copy i leads to another file: say which, as far as
 * it can be told.  The name is left as it is; it is not the copy's.
 */
static void
misnamed(int i)
{
	int k, which = -1;

	say("Could not back up %s to ", userpath(i), strlen(userpath(i)));
	cname(hname(bakfile[i]));
	k = hopenby(userfile(i), ".bak");
	if (k >= 0) {
		switch (useris(userfile(i), userfile(1 - i), k)) {
		case 1:
			which = i;
			break;
		case 2:
			which = 1 - i;
			break;
		}
		hclose(k);	/* opened for reading only, to tell what it is */
	}
	if (which >= 0) {
		say(": the system gave that name to %s itself, not to the copy.\r\n", userpath(which),
		    strlen(userpath(which)));
		say("Remove that name; %s keeps its own.\r\n", userpath(which), strlen(userpath(which)));
	} else {
		cputs(": that name leads to another file, not to the copy; it was left as it is.\r\n");
	}
	cputs("Nothing was written to the user files.\r\n");
}

/*
 * Give copy i its .bak name, never over a file that has it: by a link,
 * or where the file system has no links (FAT), by a rename that refuses
 * to replace.  An unnamed copy that can't be linked is made again under
 * a name of its own.  The name given is looked at again, and must lead
 * to the copy.
 */
static int
namecopy(int i)
{
	int rc;

	rc = hkeep(bakfile[i], hbylink);
	if (rc == hcannot && bakunnamed[i]) {
		hdiscard(bakfile[i]);
		bakfile[i] = -1;
		if (makecopy(i, false) < 0)
			return -1;
		rc = hkeep(bakfile[i], hbylink);
	}
	if (rc == hcannot)
		rc = hkeep(bakfile[i], hbyrename);
	if (rc == hnotcopy) {
		misnamed(i);
		return -1;
	}
	if (rc < 0) {
		bakerr(i, hreason());
		return -1;
	}
	return 0;
}

/* Why a .bak that is there can't be a copy of user file i from before a conversion. */
static void
notacopy(int i, const copyverdict &v)
{
	const char *path = userpath(i), *itself = userpath(v.user == 0 ? i : 1 - i);

	switch (v.is) {
	case copyitself:
		say("it is %s itself, under another name", itself, strlen(itself));
		break;
	case copylonger:
		say("it is longer than %s", path, strlen(path));
		break;
	case copyempty:
		cputs(i == 0 ? "it holds no user's record" : "it holds no whole entry");
		break;
	case copyrecased:
		say("%s holds a handle that differs from its own in case only, ", path, strlen(path));
		putf("but that a conversion can't have made of it (%s %ld)", i == 0 ? "record" : "the entry of user",
		    v.user);
		break;
	default:
		say("fewer than half of its handles are those of %s", path, strlen(path));
		break;
	}
}

/*
 * User file i has a .bak already: name it, and tell whether it can be
 * a copy of the file made before a conversion, such as the one a run
 * cut short made.  Returns whether it can, with the verdict in v.
 */
static bool
bakthere(int i, copyverdict *v)
{
	int k, rc;

	*v = {};
	cname(hbeside(userfile(i), ".bak"));
	cputs(" is there already");
	k = hopenby(userfile(i), ".bak");
	if (k < 0) {
		cputs(", and could not be opened to read it: ");
		cputs(hreason());
		cputs(".\r\n");
		return false;
	}
	rc = copyof(userfile(i), userfile(1 - i), k, i == 0 ? copylist : copyindex, v);
	if (rc < 0) {
		cputs(", and could not be read: ");
		cputs(hreason());
	} else if (v->is != copymaybe) {
		say(", and is not a copy of %s from before a conversion: ", userpath(i), strlen(userpath(i)));
		notacopy(i, *v);
	}
	cputs(".\r\n");
	hclose(k);	/* opened for reading only, to judge it */
	return rc == 0 && v->is == copymaybe;
}

/*
 * Both .bak files are there, and may be copies of their files from
 * before a conversion: what a run again without -b does.  Where the
 * user list still holds handles the run would change as the copy holds
 * them, a run did not finish; else the copies are an earlier run's,
 * which finished.
 */
static void
goingon(const copyverdict &list)
{
	if ((opt.upperonly ? list.leftupper : list.left) > 0) {
		cputs("Each may be the copy made by a run that did not finish: ");
		cputs(opt.dryrun ? "a run without --backup\r\nwould go on, and keep them as they are.\r\n" :
				   "running namecase again\r\nwithout --backup goes on, and keeps them as they are.\r\n");
	} else {
		cputs("Each may be the copy an earlier run made before it converted the files; that\r\n");
		cputs("run finished: no handle it would convert is left as the copy holds it.\r\n");
	}
}

/*
 * Whether a .bak name is taken: each that is, named, with what may be
 * done, in the future tense in a preview.  Going on without -b is said
 * only where both are there and may be copies: a lone one was made
 * before any user file was written, and the other file has no backup.
 * Returns 1 when none is, 0 when one is, -1 when that could not be
 * looked at (said, for a run).
 */
static int
bakfree(void)
{
	copyverdict v[nuserfiles];
	int i, free[nuserfiles], there = 0, maybe = 0;

	for (i = 0; i < nuserfiles; i++) {
		free[i] = hfree(userfile(i), ".bak");
		if (free[i] < 0) {
			if (opt.dryrun)
				warn(true);
			say(opt.dryrun ? "could not look for a .bak file beside %s: " :
			    "Could not back up %s to a .bak file beside it: ", userpath(i), strlen(userpath(i)));
			cputs(hreason());
			cputs(opt.dryrun ? ".\r\n" : ".\r\nNothing was changed.\r\n");
			if (!opt.dryrun)
				return -1;
		}
	}
	for (i = 0; i < nuserfiles; i++) {
		if (free[i] != 0)
			continue;
		there++;
		if (opt.dryrun)
			warn(true);
		say(opt.dryrun ? "a run with --backup would not back up %s: " : "Could not back up %s: ",
		    userpath(i), strlen(userpath(i)));
		maybe += bakthere(i, &v[i]);
	}
	if (there == 0)
		return 1;
	if (maybe == nuserfiles)
		goingon(v[0]);
	cputs(there > 1 ? "To make new backups, move them away first.\r\n" : "To make a new backup, move it away first.\r\n");
	if (!opt.dryrun)
		cputs("Nothing was changed.\r\n");
	return 0;
}

/* In a preview: whether a run could make each backup's file, beside its user file. */
static void
canmake(void)
{
	int i;

	for (i = 0; i < nuserfiles; i++) {
		switch (hcanmake(userfile(i))) {
		case 1:
			continue;
		case 0:
			warn(true);
			cputs("a run with --backup could not make ");
			break;
		default:
			cputs("Note: can't tell whether a run with --backup could make ");
			break;
		}
		cname(hbeside(userfile(i), ".bak"));
		cputs(": ");
		cputs(hreason());
		cputs(".\r\n");
	}
}

/*
 * Before the first write: each user file copied whole into a new file
 * of its own, flushed and read back, and only then given its .bak name,
 * so that a run ended part way (a signal, a power loss) leaves no
 * partial file under a .bak name: at most an incomplete copy under a
 * name that says so, or one whole backup without the other.  Both .bak
 * names must be free before either copy starts, and a name is never
 * given over an existing file.  When a backup can't be made, those made
 * are removed and nothing is written to the user files.  The backups
 * stay open to the end of the run, and are closed after the user files.
 */
static int
backup(void)
{
	int i, rc;

	if (opt.dryrun) {
		cputs("With --backup, a run would first copy each user file to a .bak file beside it\r\n");
		cputs("(a .bak file that exists already stops it).\r\n");
		if (bakfree() == 1)
			canmake();
		return 0;
	}
	if (bakfree() != 1)
		return -1;
	rc = 0;
	for (i = 0; i < nuserfiles && rc == 0; i++)
		rc = makecopy(i, true);
	for (i = 0; i < nuserfiles && rc == 0; i++)
		rc = namecopy(i);
	if (rc < 0) {
		for (i = 0; i < nuserfiles; i++) {
			if (bakfile[i] >= 0)
				hdiscard(bakfile[i]);
			bakfile[i] = -1;
		}
		return -1;
	}
	for (i = 0; i < nuserfiles; i++) {
		if (hcopymode(bakfile[i], userfile(i)) < 0) {
			cputs("Note: ");
			cname(hname(bakfile[i]));
			say(" does not have the permissions of %s: ", userpath(i), strlen(userpath(i)));
			cputs(hreason());
			cputs(".\r\n");
		}
	}
	for (i = 0; i < nuserfiles; i++) {
		say("Backed up %s to ", userpath(i), strlen(userpath(i)));
		cname(hname(bakfile[i]));
		cputs(".\r\n");
	}
	return 0;
}

/* Find each number's first entry, in the order of the file; a partial last entry is none. */
static int
indexpass(void)
{
	const long want = idxblockrecs * smalrecsize;
	int64_t entry;
	long n, i;

	memset(firstentry, 0xff, sizeof firstentry);	/* every slot -1 */
	nbyentry = 0;
	entry = 0;
	do {
		n = readat(idxfile, idxpath, fileblock, want, entry * smalrecsize);
		if (n < 0)
			return -1;
		for (i = 0; i + smalrecsize <= n; i += smalrecsize, entry++) {
			unsigned number = gbit16(fileblock + i + smalnumber);

			if (firstentry[number] < 0) {
				firstentry[number] = entry;
				byentry[nbyentry++] = number;
			}
		}
	} while (n == want);
	return 0;
}

/* What the run does with the record at rec: passed over, counted but left (-u), or taken. */
static int
classify(const unsigned char *rec)
{
	if (rec[userinact] & inactive)
		return nouser;
	if (opt.upperonly && haslower(reinterpret_cast<const char *>(rec)))
		return counted;
	return taken;
}

/*
 * The first read of USER.LST: which users the run takes, and their names
 * as read, up to the last number an entry can hold.  Record 0 is the
 * board's own.
 */
static int
listpass(void)
{
	int64_t pos;
	long got, i, usernum;

	memset(state, nouser, sizeof state);
	usernum = 0;
	for (pos = 0;; pos += got) {
		got = readat(lstfile, lstpath, fileblock, sizeof fileblock, pos);
		if (got < 0)
			return -1;
		for (i = 0; i + userrecsize <= got; i += userrecsize, usernum++) {
			if (usernum == 0 || usernum >= numbers)
				continue;
			state[usernum] = (unsigned char)classify(fileblock + i);
			if (state[usernum] == taken)
				memcpy(takenname[usernum], fileblock + i, namesize);
		}
		if (got < (long)sizeof fileblock) {
			nrecords = usernum;
			partialbytes = got % userrecsize;
			return 0;
		}
	}
}

/* The line for user number's entry, which the board moved: a run leaves it and the user's record alone. */
static void
moved(int64_t entry, unsigned number)
{
	putf("USER.IDX entry %lld no longer holds user %u; it was left alone, and so is USER.LST record %u.\r\n",
	    (long long)entry, number, number);
}

/*
 * The entry of a taken user, in the block of USER.IDX just read again:
 * converted from its own text, and its name field written, if it still
 * holds the user's number.  If it does not (the board moved it), the
 * user's record is left alone too: a converted record beside an entry
 * that is not would be passed over by a second run with -u.
 */
static int
convertentry(unsigned number, const unsigned char *at, long room)
{
	const int64_t entry = firstentry[number];
	char name[namesize];

	if (room < smalrecsize || gbit16(at + smalnumber) != number) {
		moved(entry, number);
		state[number] = entryleft;
		return 0;
	}
	memcpy(name, at, namesize);
	titlecase(name);
	if (memcmp(name, at, namesize) == 0)
		return 0;
	if (writeat(idxfile, idxpath, name, namesize, entry * smalrecsize) < 0)
		return -1;
	state[number] = entrywritten;
	return 0;
}

/*
 * Whether user file h still has its name path: another program may have
 * put a new file in its place (a copy renamed over it), moved it or a
 * directory on its way, and what the run wrote went to a file the board
 * no longer opens.  0, or -1 once said so; replaced tells which.
 */
static int
stillnamed(int h, const char *path, bool &replaced)
{
	int named = hstillnamed(h);

	if (named > 0)
		return 0;
	if (named < 0) {
		say("Could not tell whether %s still has its name: ", path, strlen(path));
		cputs(hreason());
		cputs(".\r\n");
		nametold = true;
		return -1;
	}
	say("%s was replaced or moved during the run (", path, strlen(path));
	cputs(hreason());
	cputs("): what the run wrote to it went to a file that no longer has that name.\r\n");
	replaced = true;
	return -1;
}

/* After a user file was found replaced: what to do, as it depends on what was written where. */
static void
afterreplaced(void)
{
	cputs("Take the board down, then run namecase again: it converts the files that have the names now");
	if (opt.backup)
		cputs(" (move the .bak files this run made away first: they hold the files as they were before it)");
	if (replacedidx && written == inlist && opt.upperonly)
		cputs(", but without -u: with -u, the users whose records this run converted would be passed over "
		      "(without it, handles in mixed case are converted too)");
	cputs(".\r\n");
}

/*
 * The entries of every user the run takes, in the order of USER.IDX, each
 * block read again just before its names are written; then USER.IDX is
 * flushed, so that no record is written before its entry is on disk.
 */
static int
indexsweep(void)
{
	int64_t start = -1;	/* first entry of the block in hand */
	int64_t at;
	long got = 0, off, i;
	unsigned number;

	written = inindex;
	for (i = 0; i < nbyentry; i++) {
		number = byentry[i];
		if (state[number] != taken)
			continue;
		at = firstentry[number];
		if (start < 0 || at >= start + idxblockrecs) {
			start = at / idxblockrecs * idxblockrecs;
			got = readat(idxfile, idxpath, fileblock, idxblockrecs * smalrecsize, start * smalrecsize);
			if (got < 0)
				return -1;
		}
		off = (long)(at - start) * smalrecsize;
		if (convertentry(number, fileblock + off, got - off) < 0)
			return -1;
	}
	if (hsync(idxfile) < 0) {
		ioerr("flush", idxpath);
		return -1;
	}
	return stillnamed(idxfile, idxpath, replacedidx);	/* no record beside entries written to a file gone */
}

/* In a preview: a name as stored and as it would be. */
static void
wouldbe(const char *head, const char *before, const char *after)
{
	cputs(head);
	ctext(before, strnlen(before, namesize));
	cputs(" -> ");
	ctext(after, strnlen(after, namesize));
	cputs("\r\n");
}

/*
 * In a preview: the entry of user usernum, read just now into entry:
 * 1 when it still holds the user, 0 when the board moved it (said so, as
 * a run would leave it and the user's record alone), -1 on failure.
 */
static int
readentry(long usernum, smalrec &entry)
{
	const int64_t at = firstentry[usernum];
	long n;

	n = readat(idxfile, idxpath, &entry, sizeof entry, at * smalrecsize);
	if (n < 0)
		return -1;
	if (n != (long)sizeof entry ||
	    gbit16(reinterpret_cast<const unsigned char *>(&entry) + smalnumber) != (unsigned)usernum) {
		moved(at, (unsigned)usernum);
		return 0;
	}
	return 1;
}

/* In a preview: the entry of user usernum, whose handle is username, as read, and what it would become. */
static void
previewentry(long usernum, const char *username, smalrec &entry)
{
	char old[namesize], head[linesize];

	memcpy(old, entry.name, namesize);
	titlecase(entry.name);
	if (memcmp(old, entry.name, namesize) == 0)
		return;
	tally.entries++;
	if (strncmp(old, username, namesize) != 0) {
		snprintf(head, sizeof head, "Entry %lld for user %ld: ", (long long)firstentry[usernum], usernum);
		wouldbe(head, old, entry.name);
	}
}

/*
 * Whether a record, as read again, still holds, whole, the active user
 * whose name the first read found: the board may have renamed, removed or
 * cut off the user since.
 */
static bool
recordstill(const unsigned char *rec, long room, const char *name)
{
	return room >= userrecsize && !(rec[userinact] & inactive) && memcmp(rec, name, namesize) == 0;
}

/* The record of user usernum, changed by the board since the first read: left alone, and said so. */
static void
leftalone(long usernum)
{
	if (state[usernum] == entrywritten)
		putf("USER.LST record %ld changed during the run; it was left alone, but its USER.IDX entry %lld "
		     "was converted already.\r\n",
		    usernum, (long long)firstentry[usernum]);
	else
		putf("USER.LST record %ld changed during the run; it was left alone.\r\n", usernum);
}

/* User usernum has no entry: told, and counted for a preview. */
static void
noentry(long usernum)
{
	putf("No USER.IDX entry for user %ld; the index is left alone for that user.\r\n", usernum);
	tally.noentry++;
}

/*
 * In a preview: what would change for user usernum, record and entry, in
 * the order of the users; nothing for a user whose entry the board moved,
 * which a run leaves alone with its record.
 */
static int
preview(long usernum, const char *old, const char *name)
{
	const bool hasentry = usernum < numbers && firstentry[usernum] >= 0;
	char head[linesize];
	smalrec entry;
	int held = 1;

	if (hasentry && (held = readentry(usernum, entry)) <= 0)
		return held;
	if (memcmp(old, name, namesize) != 0) {
		tally.records++;
		snprintf(head, sizeof head, "User %ld: ", usernum);
		wouldbe(head, old, name);
	}
	if (hasentry)
		previewentry(usernum, old, entry);
	else
		noentry(usernum);
	return 0;
}

/*
 * The record of user usernum in the second read of USER.LST, read again
 * just now.  A user the first read took is reported with the name as
 * first read; its entry is converted and on disk already.  Unless the
 * board changed the record since, its name field is written back to its
 * own place if its text changes; a name that does not change is not
 * written.  A user numbered past what an entry can hold has no entry,
 * and this read is its first.
 */
static int
convertuser(long usernum, const unsigned char *rec, long room)
{
	char old[namesize], name[namesize];
	int st;

	if (usernum < numbers) {
		st = state[usernum];
		memcpy(old, takenname[usernum], namesize);
	} else {
		if (room < userrecsize)
			return 0;
		st = classify(rec);
		memcpy(old, rec, namesize);
	}
	if (st != nouser)
		tally.active++;
	if (st < taken)
		return 0;
	memcpy(name, old, namesize);
	titlecase(name);
	if (opt.dryrun)
		return preview(usernum, old, name);
	say("Processing: %s\r\n", old, strnlen(old, namesize));
	if (usernum >= numbers || firstentry[usernum] < 0)
		noentry(usernum);
	if (memcmp(old, name, namesize) == 0)
		return 0;
	if (!recordstill(rec, room, old)) {
		leftalone(usernum);
		return 0;
	}
	return writeat(lstfile, lstpath, name, namesize, (int64_t)usernum * userrecsize);
}

/* The second read of USER.LST, a block at a time, up to where the first read ended. */
static int
recordsweep(void)
{
	int64_t pos;
	long got, i, usernum;

	if (!opt.dryrun)
		written = inlist;
	usernum = 0;
	for (pos = 0; usernum < nrecords; pos += (long)sizeof fileblock) {
		got = readat(lstfile, lstpath, fileblock, sizeof fileblock, pos);
		if (got < 0)
			return -1;
		for (i = 0; i < (long)sizeof fileblock && usernum < nrecords; i += userrecsize, usernum++)
			if (usernum > 0 && convertuser(usernum, fileblock + i, got - i) < 0)
				return -1;
	}
	if (partialbytes != 0 && nrecords > 0)
		putf("USER.LST ends in a partial record of %ld bytes (record %ld); it was left alone.\r\n",
		    partialbytes, nrecords);
	return 0;
}

/* The backups were flushed when they were made; a close that fails is still told. */
static int
closebackups(void)
{
	static char bakname[4096];	/* a backup's name, kept for the message after it is closed */
	int i, rc = 0;

	for (i = 0; i < nuserfiles; i++) {
		if (bakfile[i] < 0)
			continue;
		snprintf(bakname, sizeof bakname, "%s", hname(bakfile[i]));
		if (hclose(bakfile[i]) < 0) {
			cputs("Could not close ");
			cname(bakname);
			cputs(": ");
			cputs(hreason());
			cputs(".\r\n");
			rc = -1;
		}
		bakfile[i] = -1;
	}
	return rc;
}

/*
 * Close USER.LST, then USER.IDX, both flushed to stable storage first so
 * that a run that ends with status 0 has its work on disk; then each must
 * still have its name, so that the work is where the board looks.  After
 * a run that stopped, the flushes are still made but only the first
 * fault is reported.
 */
static int
closefiles(bool stop)
{
	const int h[nuserfiles] = { lstfile, idxfile };
	const char *const path[nuserfiles] = { lstpath, idxpath };
	bool *const replaced[nuserfiles] = { &replacedlst, &replacedidx };
	bool bad = stop;
	int i;

	for (i = 0; i < nuserfiles; i++)
		if (h[i] >= 0 && !opt.dryrun && hsync(h[i]) < 0 && !bad) {
			ioerr("flush", path[i]);
			bad = true;
		}
	/*
	 * Each file told, whatever the other's, and after a run that stopped
	 * too, as what to do next depends on it.
	 */
	for (i = 0; i < nuserfiles && !opt.dryrun && !nametold; i++)
		if (h[i] >= 0 && !*replaced[i] && written != nothing && stillnamed(h[i], path[i], *replaced[i]) < 0)
			bad = true;
	for (i = 0; i < nuserfiles; i++)
		if (h[i] >= 0 && hclose(h[i]) < 0 && !bad) {
			ioerr("close", path[i]);
			bad = true;
		}
	lstfile = idxfile = -1;
	if (replacedlst || replacedidx)
		afterreplaced();
	else if (bad)
		stopped();
	return closebackups() < 0 || bad ? -1 : 0;
}

/* After a run that could not begin: whatever was opened is closed, and reported if it fails. */
static void
release(void)
{
	if (setupfile >= 0 && hclose(setupfile) < 0)
		ioerr("close", "SETUP.DAT");
	if (idxfile >= 0 && hclose(idxfile) < 0)
		ioerr("close", idxpath);
	if (lstfile >= 0 && hclose(lstfile) < 0)
		ioerr("close", lstpath);
	setupfile = idxfile = lstfile = -1;
	closebackups();
}

/*
 * The reads and sweeps, in their order, each once the one before did its
 * part: 0, or -1 at the first that did not.  A preview has no index sweep.
 */
static int
convert(void)
{
	if (indexpass() < 0 || listpass() < 0)
		return -1;
	if (!opt.dryrun && indexsweep() < 0)
		return -1;
	return recordsweep();
}

static void
summary(void)
{
	putf("%ld active %s: %ld %s would change in USER.LST, %ld %s in USER.IDX; %ld %s no index entry.\r\n",
	    tally.active, tally.active == 1 ? "user" : "users", tally.records, tally.records == 1 ? "handle" : "handles",
	    tally.entries, tally.entries == 1 ? "entry" : "entries", tally.noentry,
	    tally.noentry == 1 ? "user has" : "users have");
}

int
namecase(const options &o)
{
	answer said;
	int rc;

	opt = o;
	setupfile = idxfile = lstfile = bakfile[0] = bakfile[1] = -1;
	tally = {};
	warned.clear();
	warning = wouldstop = false;
	written = nothing;
	replacedlst = replacedidx = nametold = false;
	said = dialogue();
	if (said != goon) {
		hflush();
		return said == nokey ? 1 : 0;
	}
	rc = readsetup();
	if (rc == 0)
		rc = openfiles();
	if (rc == 0 && opt.backup)
		rc = backup();
	if (rc < 0) {
		release();
	} else {
		const bool stop = convert() < 0;

		rc = closefiles(stop);
		if (rc == 0 && opt.dryrun) {
			summary();
			warnagain();
		}
	}
	if (hflush() < 0 && opt.dryrun)
		rc = -1;
	return rc < 0 || (opt.dryrun && wouldstop) ? 1 : 0;
}
