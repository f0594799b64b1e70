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

#include "host.h"
#include "records.h"
#include "titlecase.h"

enum {
	filenamelen = 8,	/* "USER.IDX", "USER.LST" */
	pathsize = datadirsize - 1 + filenamelen + 1,
	blockrecs = 64,		/* USER.LST records read at a time */
	idxblockrecs = blockrecs * userrecsize / smalrecsize,	/* USER.IDX entries read at a time */
	numbers = 65536,	/* user numbers a smalrec can hold */
	linesize = 160,		/* one console line the run formats */
};

/* The run's state, for its whole length. */
static options opt;
static statusrec status;
static smalrec smallist;	/* the index entry in hand */
static char s[pathsize];	/* the USER.LST path, as SETUP.DAT spells it */
static char idxpath[pathsize];	/* the USER.IDX path */
static long dirlen;		/* bytes of the data directory text */
static int statusfile = -1;	/* SETUP.DAT, open until the user files are */
static int idx = -1, lst = -1;	/* the user files */
static int baks[2] = { -1, -1 };	/* their backups, USER.LST's and USER.IDX's */
static bool bakunnamed[2];	/* a backup is a file with no name yet */
static long count;		/* user number of the record in hand */
static int64_t idxcount;	/* position of the entry in smallist */

/* What a preview counts. */
static long active, lstchanges, idxchanges, noentries;

/*
 * Where the first USER.IDX entry with each user number lies, or -1.  One
 * pass over the index before the user list finds each user's entry as a
 * search from the start of the file would; byentry holds the nfirst
 * numbers that have one, in the order of their entries in the file.
 */
static int64_t firstentry[numbers];
static unsigned byentry[numbers];
static long nfirst;

/*
 * What the first read of USER.LST found for each user number an entry can
 * hold, and the handle of each user taken, as read then.
 */
enum {
	unseen,			/* record 0, an inactive user, or none */
	counted,		/* active, left by -u */
	taken,			/* to be converted */
	entrywritten,		/* taken, and its entry's name written */
};
static unsigned char state[numbers];
static char names[numbers][namesize];
static long users;		/* whole records of USER.LST, record 0 included */
static long partial;		/* bytes of a partial last record, or 0 */

/* How far the writes went, for the lines of a run that stopped. */
enum { nothing, inindex, inlist };
static int written;

/* USER.LST is read a block at a time; the index and the backups go through it too. */
static unsigned char block[blockrecs * userrecsize];
static unsigned char check[sizeof block];
static char bakname[4096];	/* a backup's name, kept for a message after it is closed */

/* Print fmt with its %s, if it has one, replaced by n bytes of text from the files. */
static void
say(const char *fmt, const char *text, size_t n)
{
	static char head[linesize];
	const char *p;

	p = strstr(fmt, "%s");
	if (p == nullptr) {
		hputs(fmt);
		return;
	}
	snprintf(head, sizeof head, "%.*s", (int)(p - fmt), fmt);
	hputs(head);
	hputtext(text, n);
	hputs(p + 2);
}

static void warn(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

static void
warn(const char *fmt, ...)
{
	static char line[linesize];
	va_list ap;

	va_start(ap, fmt);
	vsnprintf(line, sizeof line, fmt, ap);
	va_end(ap);
	hputs(line);
}

/* Report a failed operation on a file, with the system's reason. */
static void
ioerr(const char *what, const char *path)
{
	hputs("Could not ");
	hputs(what);
	hputs(" ");
	hputtext(path, strlen(path));
	hputs(": ");
	hputs(hreason());
	hputs(".\r\n");
}

/* Read n bytes at pos of file h, named path: the count read, or -1 once said why. */
static long
readat(int h, const char *path, int64_t pos, void *buf, long n)
{
	long got;

	if (hseek(h, pos) < 0) {
		ioerr("seek in", path);
		return -1;
	}
	got = hread(h, buf, n);
	if (got < 0)
		ioerr("read", path);
	return got;
}

/* Write n bytes at pos of file h, named path: 0, or -1 once said why. */
static int
writeat(int h, const char *path, int64_t pos, const void *buf, long n)
{
	if (hseek(h, pos) < 0) {
		ioerr("seek in", path);
		return -1;
	}
	if (hwrite(h, buf, n) != n) {
		ioerr("write", path);
		return -1;
	}
	return 0;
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
		hputs("The run stopped there, before it wrote to USER.IDX or USER.LST.  Running\r\n");
		hputs("namecase again once the fault is mended does the job.\r\n");
	} else if (written == inindex) {
		hputs("The run stopped there, before it wrote to USER.LST; entries in USER.IDX may\r\n");
		hputs("be converted already.  Running namecase again once the fault is mended\r\n");
		hputs("finishes the job.\r\n");
	} else {
		hputs("The run stopped there.  Every USER.IDX entry it takes is converted, and the\r\n");
		hputs("USER.LST records of the users shown before the last; running namecase again\r\n");
		hputs("once the fault is mended finishes the job.\r\n");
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

/*
 * The banner and the one key.  Returns 1 to go on, 0 when the operator
 * declined, -1 when no key could be read.
 */
static int
dialogue(void)
{
	int ch;

	if (opt.dryrun) {
		hputs("Dry run: nothing will be written.\r\n");
		return 1;
	}
	hputs("BOSKAN util to change all upper case handles to first letter upper case,\r\n");
	hputs("rest of the letters in word lower case.\r\n");
	hputs("Example: 'THE USER NAME' would be 'The User Name'\r\n\r\n");
	hputs("Continue [y/N]: ");
	if (opt.yes) {
		hputs("y (--yes)\r\n");
		return 1;
	}
	ch = hkey();
	if (ch < 0)
		return -1;
	if (upcase((char)ch) != 'Y')
		return 0;
	hputs("\r\n");
	return 1;
}

/* In a preview: which host file a path names, and whether a run could write it. */
static void
showfile(int h, const char *what, const char *path)
{
	hputs(what);
	hputs(" is ");
	hputname(hname(h));
	hputs("\r\n");
	if (hwritable(h) == 0) {
		say("Warning: a run could not open %s for writing: ", path, strlen(path));
		hputs(hreason());
		hputs(".\r\n");
	}
}

/*
 * The line that says who holds user file path, as hclaim told: k is
 * hwriter, hlocked or hrival.  The holder's command name is text another
 * program chose, and goes out as file text does.
 */
static void
heldby(int k, const hholder &who, const char *path)
{
	if (who.self) {
		say(k == hlocked ? "namecase itself was started holding a lock on %s" :
		    "namecase itself was started holding %s open for writing", path, strlen(path));
		hputs("; start it without that descriptor.\r\n");
		return;
	}
	if (k == hrival) {
		say("%s is in use by another namecase", path, strlen(path));
		warn(" (process %ld).\r\n", who.pid);
		return;
	}
	say(k == hlocked ? "%s is locked by another program" : "%s is open for writing in another program",
	    path, strlen(path));
	if (who.pid > 0 && who.command[0] != '\0') {
		hputs(" (");
		hputtext(who.command, strnlen(who.command, sizeof who.command));
		warn(", process %ld)", who.pid);
	} else if (who.pid > 0) {
		warn(" (process %ld)", who.pid);	/* it ended before its name was read */
	} else if (who.unseen > 0) {
		warn(" (not found which: %ld processes could not be looked at)", who.unseen);
	} else if (who.procs == hprocsome) {
		hputs(" (not found which: the system may show namecase only some of its processes)");
	} else if (who.procs == hprocnone) {
		hputs(" (not found which: there is no list of processes at /proc)");
	}
	hputs("; is the board running?\r\n");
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
		return 1;
	}
	if (k == hunheld) {
		if (who.unseen > 0 || who.procs != hprocall) {
			say("Note: no other program was seen holding %s open for writing, but ", path, strlen(path));
			if (who.unseen > 0)
				warn("%ld processes could not be looked at%s", who.unseen,
				    who.procs != hprocall ? "; and " : ".\r\n");
			if (who.procs == hprocsome)
				hputs("the system may show namecase only some of its processes: "
				    "a board among the others would not be seen.\r\n");
			else if (who.procs == hprocnone)
				hputs("there is no list of processes at /proc: a board would not be seen.\r\n");
		}
		return 0;
	}
	if (opt.dryrun)
		hputs("Warning: ");
	heldby(k, who, path);
	if (opt.dryrun)
		return 0;
	if (who.self)
		hputs("Nothing was changed.\r\n");
	else
		hputs(k == hrival ? "Let that run finish; this one changed nothing.\r\n" :
		    "Stop it, then run namecase again.  Nothing was changed.\r\n");
	return 1;
}

/*
 * SETUP.DAT and the data directory it names.  The directory text, with
 * its closing separator, ends at a NUL inside the field; without one
 * there is no directory to name: a path made of a cut text could name
 * another file.  SETUP.DAT is never written, and stays open until the
 * user files are, so that openfiles can tell it is neither of them.
 */
static int
readsetup(void)
{
	const char *dir;
	long n, got;

	statusfile = hopen("SETUP.DAT", opt.dryrun ? hreadonly : hreadwrite);
	if (statusfile < 0) {
		hputs("SETUP.DAT not found.\r\nRun this util from your BOSKAN root directory.\r\n");
		hexplain();
		return 1;
	}
	if (opt.dryrun)
		showfile(statusfile, "SETUP.DAT", "SETUP.DAT");
	memset(&status, 0, sizeof status);
	n = hread(statusfile, &status, sizeof status);
	if (n < 0) {
		ioerr("read", "SETUP.DAT");
		return 1;
	}

	dir = reinterpret_cast<const char *>(&status) + statusdatadir;
	got = n - statusdatadir;
	if (got > datadirsize)
		got = datadirsize;
	dirlen = got > 0 ? (long)strnlen(dir, (size_t)got) : 0;
	if (got <= 0 || dirlen == got) {
		hputs("SETUP.DAT holds no data directory: the file is too short or its\r\n");
		hputs("data directory text has no end.  No user file was opened.\r\n");
		return 1;
	}
	memcpy(idxpath, dir, (size_t)dirlen);
	memcpy(idxpath + dirlen, "USER.IDX", filenamelen + 1);
	memcpy(s, dir, (size_t)dirlen);
	memcpy(s + dirlen, "USER.LST", filenamelen + 1);
	return 0;
}

/* Whether files a and b, named an and bn, are two files: 0, or 1 once said why not. */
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
		hputs(hreason());
		hputs(".  Nothing was changed.\r\n");
	} else {
		say("%s and ", an, strlen(an));
		say("%s are one and the same file; nothing was changed.\r\n", bn, strlen(bn));
	}
	return 1;
}

/*
 * USER.IDX, then USER.LST.  Before anything is written, each must be a
 * file of its own: not the other, and not SETUP.DAT, which the run never
 * writes (an empty data directory and a link can make them one).  Then
 * SETUP.DAT is closed, and a user file another program holds is refused.
 */
static int
openfiles(void)
{
	const int mode = opt.dryrun ? hreadonly : hreadwrite;
	int rc;

	idx = hopen(idxpath, mode);
	if (idx < 0) {
		say("%s not found.\r\n", idxpath, strlen(idxpath));
		hexplain();
		return 1;
	}
	lst = hopen(s, mode);
	if (lst < 0) {
		say("%s not found.\r\n", s, strlen(s));
		hexplain();
		return 1;
	}
	if (twofiles(statusfile, "SETUP.DAT", idx, idxpath) != 0 ||
	    twofiles(statusfile, "SETUP.DAT", lst, s) != 0 || twofiles(idx, idxpath, lst, s) != 0)
		return 1;
	rc = hclose(statusfile);
	statusfile = -1;
	if (rc < 0) {
		ioerr("close", "SETUP.DAT");
		return 1;
	}
	if (opt.dryrun) {
		showfile(idx, "USER.IDX", idxpath);
		claim(idx, idxpath);
		showfile(lst, "USER.LST", s);
		claim(lst, s);
		if (hpreviewblind()) {
			hputs("Note: the one thing a preview can't tell here: a program that holds a user\r\n");
			hputs("file open and lets no other program write it; a run would find it and stop.\r\n");
		}
		return 0;
	}
	return claim(idx, idxpath) != 0 || claim(lst, s) != 0 ? 1 : 0;
}

/* Copy the file of h whole into bak, from the start. */
static int
copyfile(int h, int bak)
{
	long n;

	if (hseek(h, 0) < 0 || hseek(bak, 0) < 0)
		return -1;
	do {
		n = hread(h, block, sizeof block);
		if (n < 0 || (n > 0 && hwrite(bak, block, n) != n))
			return -1;
	} while (n == (long)sizeof block);
	return hsync(bak);
}

/* Whether bak reads back as the file of h does. */
static int
samebytes(int h, int bak)
{
	long n, m;

	if (hseek(h, 0) < 0 || hseek(bak, 0) < 0)
		return -1;
	do {
		n = hread(h, block, sizeof block);
		m = hread(bak, check, sizeof check);
		if (n < 0 || m < 0)
			return -1;
		if (n != m || memcmp(block, check, (size_t)n) != 0)
			return 0;
	} while (n == (long)sizeof block);
	return 1;
}

/* User file i of the backup, USER.LST's first, and its path. */
static int
userfile(int i)
{
	return i == 0 ? lst : idx;
}

static const char *
userpath(int i)
{
	return i == 0 ? s : idxpath;
}

/* Say why backup i could not be made; it is named once it has a file. */
static void
bakerr(int i, const char *why)
{
	say("Could not back up %s to ", userpath(i), strlen(userpath(i)));
	if (baks[i] >= 0)
		hputname(hname(baks[i]));
	else
		hputs("a .bak file beside it");
	hputs(": ");
	hputs(why);
	hputs(".\r\nNothing was changed.\r\n");
}

/*
 * User file i copied into a new file of its own, flushed and read back:
 * a file with no name where the file system has such files (when
 * unnamed is asked), else one under a name that says it is incomplete.
 * 0, or -1 once said why.
 */
static int
makecopy(int i, bool unnamed)
{
	int ok;

	baks[i] = unnamed ? hcreate(userfile(i), ".bak", hunnamed) : hcannot;
	bakunnamed[i] = baks[i] != hcannot;
	if (baks[i] == hcannot)
		baks[i] = hcreate(userfile(i), ".bak", hnamed);
	if (baks[i] < 0) {
		baks[i] = -1;
		bakerr(i, hreason());
		return -1;
	}
	ok = copyfile(userfile(i), baks[i]) == 0 ? samebytes(userfile(i), baks[i]) : -1;
	if (ok == 1)
		return 0;
	bakerr(i, ok == 0 ? "the copy does not read back the same" : hreason());
	return -1;
}

/*
 * Give copy i its .bak name, never over a file that has it: by a link,
 * or where the file system has no links (FAT), by a rename that refuses
 * to replace.  An unnamed copy that can't be linked is made again under
 * a name of its own.  0, or -1 once said why.
 */
static int
namecopy(int i)
{
	int rc;

	rc = hkeep(baks[i], hbylink);
	if (rc == hcannot && bakunnamed[i]) {
		hdiscard(baks[i]);
		baks[i] = -1;
		if (makecopy(i, false) < 0)
			return -1;
		rc = hkeep(baks[i], hbylink);
	}
	if (rc == hcannot)
		rc = hkeep(baks[i], hbyrename);
	if (rc < 0) {
		bakerr(i, hreason());
		return -1;
	}
	return 0;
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
		hputs("With --backup, a run would first copy each user file to a .bak file beside it\r\n");
		hputs("(a .bak file that exists already stops it).\r\n");
		for (i = 0; i < 2; i++) {
			if (hfree(userfile(i), ".bak") != 1) {
				hputs("Warning: ");
				say("Could not back up %s to a .bak file beside it: ", userpath(i), strlen(userpath(i)));
				hputs(hreason());
				hputs(".\r\n");
			}
		}
		return 0;
	}
	for (i = 0; i < 2; i++) {
		if (hfree(userfile(i), ".bak") != 1) {
			bakerr(i, hreason());
			return 1;
		}
	}
	rc = 0;
	for (i = 0; i < 2 && rc == 0; i++)
		rc = makecopy(i, true);
	for (i = 0; i < 2 && rc == 0; i++)
		rc = namecopy(i);
	if (rc != 0) {
		for (i = 0; i < 2; i++) {
			if (baks[i] >= 0)
				hdiscard(baks[i]);
			baks[i] = -1;
		}
		return 1;
	}
	for (i = 0; i < 2; i++) {
		say("Backed up %s to ", userpath(i), strlen(userpath(i)));
		hputname(hname(baks[i]));
		hputs(".\r\n");
	}
	return 0;
}

/* Find each number's first entry, in the order of the file; a partial last entry is none. */
static int
indexpass(void)
{
	const long want = idxblockrecs * smalrecsize;
	long n, i;

	memset(firstentry, 0xff, sizeof firstentry);	/* every slot -1 */
	nfirst = 0;
	if (hseek(idx, 0) < 0) {
		ioerr("seek in", idxpath);
		return 1;
	}
	idxcount = 0;
	do {
		n = hread(idx, block, want);
		if (n < 0) {
			ioerr("read", idxpath);
			return 1;
		}
		for (i = 0; i + smalrecsize <= n; i += smalrecsize, idxcount++) {
			unsigned number = gbit16(block + i + smalnumber);

			if (firstentry[number] < 0) {
				firstentry[number] = idxcount;
				byentry[nfirst++] = number;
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
		return unseen;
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
	long tmp, i;

	memset(state, unseen, sizeof state);
	count = 0;
	for (pos = 0;; pos += tmp) {
		tmp = readat(lst, s, pos, block, sizeof block);
		if (tmp < 0)
			return 1;
		for (i = 0; i + userrecsize <= tmp; i += userrecsize, count++) {
			if (count == 0 || count >= numbers)
				continue;
			state[count] = (unsigned char)classify(block + i);
			if (state[count] == taken)
				memcpy(names[count], block + i, namesize);
		}
		if (tmp < (long)sizeof block) {
			users = count;
			partial = tmp % userrecsize;
			return 0;
		}
	}
}

/*
 * One entry of a taken user, in the block of USER.IDX just read again:
 * converted from its own text, and its name field written, if it still
 * holds the user's number.
 */
static int
convertentry(unsigned number, const unsigned char *at, long room)
{
	char name[namesize];

	idxcount = firstentry[number];
	if (room < smalrecsize || gbit16(at + smalnumber) != number) {
		warn("USER.IDX entry %lld no longer holds user %u; it was left alone.\r\n",
		    (long long)idxcount, number);
		return 0;
	}
	memcpy(name, at, namesize);
	titlecase(name);
	if (memcmp(name, at, namesize) == 0)
		return 0;
	if (writeat(idx, idxpath, idxcount * smalrecsize, name, namesize) < 0)
		return 1;
	state[number] = entrywritten;
	return 0;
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
	for (i = 0; i < nfirst; i++) {
		number = byentry[i];
		if (state[number] != taken)
			continue;
		at = firstentry[number];
		if (start < 0 || at >= start + idxblockrecs) {
			start = at / idxblockrecs * idxblockrecs;
			got = readat(idx, idxpath, start * smalrecsize, block, idxblockrecs * smalrecsize);
			if (got < 0)
				return 1;
		}
		off = (long)(at - start) * smalrecsize;
		if (convertentry(number, block + off, got - off) != 0)
			return 1;
	}
	if (hsync(idx) < 0) {
		ioerr("flush", idxpath);
		return 1;
	}
	return 0;
}

/* In a preview: a name as stored and as it would be. */
static void
wouldbe(const char *head, const char *before, const char *after)
{
	hputs(head);
	hputtext(before, strnlen(before, namesize));
	hputs(" -> ");
	hputtext(after, strnlen(after, namesize));
	hputs("\r\n");
}

/* In a preview: the entry of user count, and what it would become. */
static int
previewentry(const char *username)
{
	char old[namesize], head[linesize];
	long n;

	idxcount = firstentry[count];
	n = readat(idx, idxpath, idxcount * smalrecsize, &smallist, sizeof smallist);
	if (n < 0)
		return 1;
	if (n != (long)sizeof smallist ||
	    gbit16(reinterpret_cast<const unsigned char *>(&smallist) + smalnumber) != (unsigned)count) {
		warn("USER.IDX entry %lld no longer holds user %ld; it was left alone.\r\n",
		    (long long)idxcount, count);
		return 0;
	}
	memcpy(old, smallist.name, namesize);
	titlecase(smallist.name);
	if (memcmp(old, smallist.name, namesize) == 0)
		return 0;
	idxchanges++;
	if (strncmp(old, username, namesize) != 0) {
		snprintf(head, sizeof head, "Entry %lld for user %ld: ", (long long)idxcount, count);
		wouldbe(head, old, smallist.name);
	}
	return 0;
}

/*
 * Whether record count, as read again, still holds, whole, the active user
 * whose name the first read found: the board may have renamed, removed or
 * cut off the user since.
 */
static bool
recordstill(const unsigned char *rec, long room, const char *name)
{
	return room >= userrecsize && !(rec[userinact] & inactive) && memcmp(rec, name, namesize) == 0;
}

/* A record the board changed since the first read: left alone, and said so. */
static void
leftalone(void)
{
	if (state[count] == entrywritten)
		warn("USER.LST record %ld changed during the run; it was left alone, but its USER.IDX entry %lld "
		     "was converted already.\r\n",
		    count, (long long)firstentry[count]);
	else
		warn("USER.LST record %ld changed during the run; it was left alone.\r\n", count);
}

/* User count has no entry: told, and counted for a preview. */
static void
noentry(void)
{
	warn("No USER.IDX entry for user %ld; the index is left alone for that user.\r\n", count);
	noentries++;
}

/* In a preview: what would change for user count, record and entry, in the order of the users. */
static int
preview(const char *old, const char *name)
{
	char head[linesize];

	if (memcmp(old, name, namesize) != 0) {
		lstchanges++;
		snprintf(head, sizeof head, "User %ld: ", count);
		wouldbe(head, old, name);
	}
	if (count >= numbers || firstentry[count] < 0) {
		noentry();
		return 0;
	}
	return previewentry(old);
}

/*
 * One record of the second read of USER.LST, read again just now.  A user
 * the first read took is reported with the name as first read; its entry
 * is converted and on disk already.  Unless the board changed the record
 * since, its name field is written back to its own place if its text
 * changes; a name that does not change is not written.  A user numbered
 * past what an entry can hold has no entry, and this read is its first.
 */
static int
convertuser(const unsigned char *rec, long room)
{
	char old[namesize], name[namesize];
	int st;

	if (count < numbers) {
		st = state[count];
		memcpy(old, names[count], namesize);
	} else {
		if (room < userrecsize)
			return 0;
		st = classify(rec);
		memcpy(old, rec, namesize);
	}
	if (st != unseen)
		active++;
	if (st < taken)
		return 0;
	memcpy(name, old, namesize);
	titlecase(name);
	if (opt.dryrun)
		return preview(old, name);
	say("Processing: %s\r\n", old, strnlen(old, namesize));
	if (count >= numbers || firstentry[count] < 0)
		noentry();
	if (memcmp(old, name, namesize) == 0)
		return 0;
	if (!recordstill(rec, room, old)) {
		leftalone();
		return 0;
	}
	return writeat(lst, s, (int64_t)count * userrecsize, name, namesize) < 0 ? 1 : 0;
}

/* The second read of USER.LST, a block at a time, up to where the first read ended. */
static int
recordsweep(void)
{
	int64_t pos;
	long tmp, i;

	if (!opt.dryrun)
		written = inlist;
	count = 0;
	for (pos = 0; count < users; pos += (long)sizeof block) {
		tmp = readat(lst, s, pos, block, sizeof block);
		if (tmp < 0)
			return 1;
		for (i = 0; i < (long)sizeof block && count < users; i += userrecsize, count++)
			if (count > 0 && convertuser(block + i, tmp - i) != 0)
				return 1;
	}
	if (partial != 0 && users > 0)
		warn("USER.LST ends in a partial record of %ld bytes (record %ld); it was left alone.\r\n",
		    partial, users);
	return 0;
}

/* The backups were flushed when they were made; a close that fails is still told. */
static int
closebackups(void)
{
	int i, rc = 0;

	for (i = 0; i < 2; i++) {
		if (baks[i] < 0)
			continue;
		snprintf(bakname, sizeof bakname, "%s", hname(baks[i]));
		if (hclose(baks[i]) < 0) {
			hputs("Could not close ");
			hputname(bakname);
			hputs(": ");
			hputs(hreason());
			hputs(".\r\n");
			rc = -1;
		}
		baks[i] = -1;
	}
	return rc;
}

/*
 * Close USER.LST, then USER.IDX, each flushed to stable storage first so
 * that a run that ends with status 0 has its work on disk.  After a run
 * that stopped, the flushes are still made but only the first fault is
 * reported.
 */
static int
closefiles(bool stop)
{
	const int h[] = { lst, idx };
	const char *const path[] = { s, idxpath };
	bool bad = stop;
	int i;

	for (i = 0; i < 2; i++) {
		if (h[i] < 0)
			continue;
		if (!opt.dryrun && hsync(h[i]) < 0 && !bad) {
			ioerr("flush", path[i]);
			bad = true;
		}
		if (hclose(h[i]) < 0 && !bad) {
			ioerr("close", path[i]);
			bad = true;
		}
	}
	lst = idx = -1;
	if (bad)
		stopped();
	return closebackups() < 0 || bad ? 1 : 0;
}

/* After a run that could not begin: whatever was opened is closed, and reported if it fails. */
static void
release(void)
{
	if (statusfile >= 0 && hclose(statusfile) < 0)
		ioerr("close", "SETUP.DAT");
	if (idx >= 0 && hclose(idx) < 0)
		ioerr("close", idxpath);
	if (lst >= 0 && hclose(lst) < 0)
		ioerr("close", s);
	statusfile = idx = lst = -1;
	closebackups();
}

static void
summary(void)
{
	warn("%ld active users: %ld handles would change in USER.LST, %ld entries in USER.IDX; "
	     "%ld users have no index entry.\r\n",
	    active, lstchanges, idxchanges, noentries);
}

int
namecase(const options &o)
{
	int rc;

	opt = o;
	statusfile = idx = lst = baks[0] = baks[1] = -1;
	active = lstchanges = idxchanges = noentries = 0;
	written = nothing;
	rc = dialogue();
	if (rc <= 0) {
		hflush();
		return rc < 0 ? 1 : 0;
	}
	rc = readsetup();
	if (rc == 0)
		rc = openfiles();
	if (rc == 0)
		hconsoleok();	/* none of the board's files takes the console's text */
	if (rc == 0 && opt.backup)
		rc = backup();
	if (rc != 0) {
		release();
	} else {
		rc = closefiles(indexpass() != 0 || listpass() != 0 || (!opt.dryrun && indexsweep() != 0) ||
		    recordsweep() != 0);
		if (rc == 0 && opt.dryrun)
			summary();
	}
	if (hflush() < 0 && opt.dryrun)
		rc = 1;
	return rc;
}
