/*
 * namecase: rewrite the handle of every active user of the board into
 * title case, in the user list USER.LST and in the name index USER.IDX,
 * in place.  Nothing but name text changes: only the name field of a
 * record or an entry is ever written, at its own place.
 *
 * The run is a dialogue, the setup record, opening the user files, an
 * optional backup, one pass over the index, the pass over the user list,
 * and closing; each is a function below, and namecase() calls them in
 * that order.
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
	numbers = 65536,	/* user numbers a smalrec can hold */
	linesize = 160,		/* one console line the run formats */
};

/* The run's state, for its whole length. */
static options opt;
static statusrec status;
static userrec u;		/* the user record in hand */
static smalrec smallist;	/* the index entry in hand */
static char s[pathsize];	/* the USER.LST path, as SETUP.DAT spells it */
static char idxpath[pathsize];	/* the USER.IDX path */
static long dirlen;		/* bytes of the data directory text */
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
 * search from the start of the file would.
 */
static int64_t firstentry[numbers];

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

static void
stopped(void)
{
	hputs("The run stopped there.  Running namecase again once the fault is mended\r\n");
	hputs("finishes the job; the users it already converted stay as they are.\r\n");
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
 * SETUP.DAT and the data directory it names.  The directory text, with
 * its closing separator, ends at a NUL inside the field; without one
 * there is no directory to name: a path made of a cut text could name
 * another file.
 */
static int
readsetup(void)
{
	const char *dir;
	int statusfile;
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
		hclose(statusfile);
		return 1;
	}
	if (hclose(statusfile) < 0) {
		ioerr("close", "SETUP.DAT");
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

/* USER.IDX, then USER.LST; the same file twice is refused before anything is written. */
static int
openfiles(void)
{
	const int mode = opt.dryrun ? hreadonly : hreadwrite;
	int same;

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
	same = hsame(idx, lst);
	if (same != 0) {
		if (same < 0) {
			hputs("Could not tell whether USER.IDX and USER.LST are one file: ");
			hputs(hreason());
			hputs(".  Nothing was changed.\r\n");
		} else {
			say("%s and ", idxpath, strlen(idxpath));
			say("%s are one and the same file; nothing was changed.\r\n", s, strlen(s));
		}
		return 1;
	}
	if (opt.dryrun) {
		showfile(idx, "USER.IDX", idxpath);
		showfile(lst, "USER.LST", s);
	}
	return 0;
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

/* Find each number's first entry; a partial last entry is none. */
static int
indexpass(void)
{
	const long want = sizeof block / smalrecsize * smalrecsize;
	long n, i;

	memset(firstentry, 0xff, sizeof firstentry);	/* every slot -1 */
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

			if (firstentry[number] < 0)
				firstentry[number] = idxcount;
		}
	} while (n == want);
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

/*
 * The entry of user count, converted from its own text.  Its place was
 * learnt before the pass; it is read again just before it is written, and
 * left alone if it no longer holds this user (the index changed under
 * the run).  Only its name field is written.
 */
static int
updateentry(const char *username)
{
	char old[namesize], head[linesize];
	long n;

	if (count >= numbers || firstentry[count] < 0) {
		warn("No USER.IDX entry for user %ld; the index is left alone for that user.\r\n", count);
		noentries++;
		return 0;
	}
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
	if (opt.dryrun) {
		if (strncmp(old, username, namesize) != 0) {
			snprintf(head, sizeof head, "Entry %lld for user %ld: ", (long long)idxcount, count);
			wouldbe(head, old, smallist.name);
		}
		return 0;
	}
	return writeat(idx, idxpath, idxcount * smalrecsize, smallist.name, namesize) < 0 ? 1 : 0;
}

/*
 * Whether record count still holds, whole, the active user whose name the
 * pass read: the board may have renamed, removed or cut off the user
 * since the block was read.  1 yes, 0 no, -1 when it could not be read.
 */
static int
recordstill(const char *name)
{
	static userrec now;
	long n;

	n = readat(lst, s, (int64_t)count * userrecsize, &now, sizeof now);
	if (n < 0)
		return -1;
	return n == (long)sizeof now && !(now.inact & inactive) && memcmp(now.name, name, namesize) == 0;
}

/*
 * One record of the pass.  An active user is reported with the name as
 * stored and converted; its index entry is converted first, then its
 * name field is written back to its own place, so that a run stopped
 * between the two leaves the record as it was and a second run, with -u
 * too, takes the user again.  A name that does not change is not
 * written: its bytes would be the same.  Just before a record is
 * written it is read again, and left alone, with its entry, if the
 * board changed it meanwhile.
 */
static int
convertuser(const unsigned char *rec)
{
	char old[namesize], head[linesize];
	bool changed;
	int still;

	memcpy(&u, rec, sizeof u);
	if (u.inact & inactive)
		return 0;
	active++;
	if (opt.upperonly && haslower(u.name))
		return 0;
	memcpy(old, u.name, namesize);
	if (!opt.dryrun)
		say("Processing: %s\r\n", u.name, strnlen(u.name, namesize));
	titlecase(u.name);
	changed = memcmp(old, u.name, namesize) != 0;
	if (changed && !opt.dryrun) {
		still = recordstill(old);
		if (still < 0)
			return 1;
		if (still == 0) {
			warn("USER.LST record %ld changed during the run; it was left alone, and so was its entry.\r\n",
			    count);
			return 0;
		}
	}
	if (changed) {
		lstchanges++;
		if (opt.dryrun) {
			snprintf(head, sizeof head, "User %ld: ", count);
			wouldbe(head, old, u.name);
		}
	}
	if (updateentry(old) != 0)
		return 1;
	if (!changed || opt.dryrun)
		return 0;
	return writeat(lst, s, (int64_t)count * userrecsize, u.name, namesize) < 0 ? 1 : 0;
}

/* The pass over USER.LST, a block at a time.  Record 0 is the board's own. */
static int
userpass(void)
{
	int64_t pos;		/* byte offset of the block in hand */
	long tmp;		/* bytes of the last USER.LST read */
	long i;

	count = 0;
	for (pos = 0;; pos += tmp) {
		tmp = readat(lst, s, pos, block, sizeof block);
		if (tmp < 0)
			return 1;
		for (i = 0; i + userrecsize <= tmp; i += userrecsize, count++)
			if (count > 0 && convertuser(block + i) != 0)
				return 1;
		if (tmp < (long)sizeof block) {
			if (tmp % userrecsize != 0 && count > 0)
				warn("USER.LST ends in a partial record of %ld bytes (record %ld); it was left alone.\r\n",
				    tmp % userrecsize, count);
			return 0;
		}
	}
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
	if (idx >= 0 && hclose(idx) < 0)
		ioerr("close", idxpath);
	if (lst >= 0 && hclose(lst) < 0)
		ioerr("close", s);
	idx = lst = -1;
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
	idx = lst = baks[0] = baks[1] = -1;
	active = lstchanges = idxchanges = noentries = 0;
	rc = dialogue();
	if (rc <= 0) {
		hflush();
		return rc < 0 ? 1 : 0;
	}
	rc = readsetup();
	if (rc == 0)
		rc = openfiles();
	if (rc == 0 && opt.backup)
		rc = backup();
	if (rc != 0) {
		release();
	} else {
		rc = closefiles(indexpass() != 0 || userpass() != 0);
		if (rc == 0 && opt.dryrun)
			summary();
	}
	if (hflush() < 0 && opt.dryrun)
		rc = 1;
	return rc;
}
