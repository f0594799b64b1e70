/*
 * The preview (-n), the sequence namecase() chooses instead of the run,
 * written out last in this file: the run's steps in their order, but the
 * index sweep, on files opened for reading only, with all the host says
 * of their paths, its own words for the .bak names and no flush at the
 * close.  It writes nothing and says what a run would do.  What would
 * stop a run is said as a warning, and the preview goes on to say the
 * rest; the warnings are said again after its summary.  Its own steps
 * are here: what it shows of each file it opens and who holds it, what
 * a backup would find in its way, and its look at each user the record
 * sweep takes, record and entry, read and counted.
 */
#include <cstdio>
#include <cstring>

#include "run.h"
#include "titlecase.h"

/* Which host file a path names, and whether a run could write it. */
static void
showfile(int h, const char *what, const char *path, bool setup = false)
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
	cputs(setup ? "; a run opens it so, as the board does, but never writes it.\r\n" : ".\r\n");
}

/* A lease on SETUP.DAT, which a run opens for writing too, as the board does. */
static void
leasedsetup(int setup)
{
	hholder who;

	if (hleaseheld(setup, &who) != 1)
		return;	/* a writer or a lock on it stops no run: only the user files are claimed */
	warn(who.self);
	heldby(hleased, who, "SETUP.DAT");
}

/*
 * Another program on user file h, named path, said in the words that
 * stop a run, as a warning; the preview goes on.
 */
static void
whoholds(int h, const char *path)
{
	hholder who;
	int k;

	k = claim(h, path, "look for other programs on", who);
	if (k < 0 || k == hunheld)
		return;
	/* A lease holder is asked to give it up, and a file server does: a run goes on then. */
	warn(k != hleased || who.self);
	heldby(k, who, path);
}

/* Each user file, which host file it is and who holds it, and what a preview can't tell here. */
static void
showusers(const boardfiles &b)
{
	showfile(b.idx, "USER.IDX", b.idxpath);
	whoholds(b.idx, b.idxpath);
	showfile(b.lst, "USER.LST", b.lstpath);
	whoholds(b.lst, b.lstpath);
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
}

/* What a preview says of the .bak names, each a warning of what would stop a run. */
static const bakwords warnings = {
	true,
	"could not look for a .bak file beside %s: ",
	".\r\n",
	"a run with --backup would not back up %s: ",
	"a run without --backup\r\nwould go on, and keep them as they are.\r\n",
	nullptr,
};

/* Whether a run could make each backup's file, beside its user file. */
static void
canmake(const boardfiles &b)
{
	const int h[nuserfiles] = { b.lst, b.idx };
	int i;

	for (i = 0; i < nuserfiles; i++) {
		switch (hcanmake(h[i])) {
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
		cname(hbeside(h[i], ".bak"));
		cputs(": ");
		cputs(hreason());
		cputs(".\r\n");
	}
}

/* With -b: what the backup a run makes first would find in its way. */
static void
lookbackup(const boardfiles &b, blocks &blk)
{
	cputs("With --backup, a run would first copy each user file to a .bak file beside it\r\n");
	cputs("(a .bak file that exists already stops it).\r\n");
	if (bakfree(b, warnings, blk) == 1)
		canmake(b);
}

/*
 * The entry of user usernum, read just now into entry:
 * 1 when it still holds the user, 0 when the board moved it (said so, as
 * a run would leave it and the user's record alone), -1 on failure.
 */
static int
readentry(const boardfiles &b, const entrymap &m, long usernum, smalrec &entry)
{
	const int64_t at = m.first[usernum];
	long n;

	n = readat(b.idx, b.idxpath, &entry, sizeof entry, at * smalrecsize);
	if (n < 0)
		return -1;
	if (n != (long)sizeof entry ||
	    gbit16(reinterpret_cast<const unsigned char *>(&entry) + smalnumber) != (unsigned)usernum) {
		moved(at, (unsigned)usernum);
		return 0;
	}
	return 1;
}

/* The entry of user usernum, whose handle is username, as read, and what it would become. */
static void
previewentry(const entrymap &m, long usernum, const char *username, smalrec &entry, tally &t)
{
	char old[namesize], head[linesize];

	memcpy(old, entry.name, namesize);
	titlecase(entry.name);
	if (memcmp(old, entry.name, namesize) == 0)
		return;
	t.entries++;
	if (strncmp(old, username, namesize) != 0) {
		snprintf(head, sizeof head, "Entry %lld for user %ld: ", (long long)m.first[usernum], usernum);
		wouldbe(head, old, entry.name);
	}
}

/*
 * What would change for user usernum, record and entry, in the order of
 * the users; nothing for a user whose entry the board moved, which a run
 * leaves alone with its record.
 */
static int
previewuser(const boardfiles &b, const entrymap &m, const userlist &, tally &t, long usernum, const char *old,
    const char *name, const unsigned char *, long)
{
	const bool hasentry = usernum < numbers && m.first[usernum] >= 0;
	char head[linesize];
	smalrec entry;
	int held = 1;

	if (hasentry && (held = readentry(b, m, usernum, entry)) <= 0)
		return held;
	if (memcmp(old, name, namesize) != 0) {
		t.records++;
		snprintf(head, sizeof head, "User %ld: ", usernum);
		wouldbe(head, old, name);
		if (flattens(old, name))
			lostone(t.flattened, usernum, old, name);
		if (strands(old, name))
			lostone(t.stranded, usernum, old, name);
	}
	if (hasentry)
		previewentry(m, usernum, old, entry, t);
	else
		noentry(usernum, t);
	return 0;
}

/*
 * A user the run passes over, left by st (-u, --keep) and named by line
 * of --keep: said where its handle would change otherwise, and always
 * for a handle the list keeps.
 */
static void
previewkept(tally &t, long usernum, int st, long line, const char *old, const char *name)
{
	const bool changes = memcmp(old, name, namesize) != 0;

	if (!changes && st != kept)
		return;
	t.kept += changes;
	keptone(usernum, st, line, old);
}

/*
 * The preview's first steps, a restore's too: its banner, SETUP.DAT and
 * the user files opened for reading only (and what also opens, as
 * openfiles), and what it shows of each; 0, or -1 once said why not,
 * with whatever was opened closed.
 */
int
previewopen(boardfiles &b, backups &k, const std::function<int()> &also)
{
	int rc;

	cputs("Dry run: nothing will be written.\r\n");
	rc = opensetup(b, hreadonly);
	if (rc == 0) {
		showfile(b.setup, "SETUP.DAT", "SETUP.DAT", true);
		leasedsetup(b.setup);
		rc = readsetup(b);
	}
	if (rc == 0)
		rc = openfiles(b, hreadonly, hallnotes, also);
	if (rc < 0) {
		release(b, k);
		return -1;
	}
	showusers(b);
	return 0;
}

/*
 * The preview, from its banner to its summary and the warnings again.
 * Returns the status: 1 where it could not look at the files, warned of
 * what stops a run, or could not write its lines, which are what it
 * makes.
 */
int
preview(entrymap &m, userlist &u, blocks &blk)
{
	boardfiles b;
	backups k;
	progress p;
	tally t;
	bool stop;
	int rc;

	if (previewopen(b, k) < 0) {
		hflush();
		return 1;
	}
	if (opt.backup)
		lookbackup(b, blk);
	stop = readusers(b, m, u, blk) < 0;
	if (!stop) {
		unnamedkeeps(u);
		keepdoubts(u, true);
		stop = recordsweep(b, m, u, blk, t, previewuser, previewkept) < 0;
	}
	rc = closefiles(b, k, p, stop, false);
	if (rc == 0) {
		caseloss(t);
		summary(t);
		warnagain();
	}
	if (hflush() < 0)
		rc = -1;
	return rc < 0 || warnedstop() ? 1 : 0;
}
