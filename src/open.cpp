/*
 * SETUP.DAT and the user files: opened, looked at for other programs on
 * a live board, read and written by the steps, and closed, each with the
 * lines that say what went wrong.
 */
#include <cstdio>
#include <cstring>

#include "dospath.h"
#include "run.h"

/*
 * Read n bytes at pos of file h, named path (null: a file of the
 * operator's, such as a restore's copy, named as the host names it),
 * into buf: the count read, or -1 once said why.
 */
long
readat(int h, const char *path, void *buf, long n, int64_t pos)
{
	long got;

	got = hreadat(h, buf, n, pos);
	if (got >= 0)
		return got;
	if (path != nullptr) {
		ioerr("read", path);
	} else {
		cputs("Could not read ");
		cname(hname(h));
		cputs(": ");
		cputs(hreason());
		cputs(".\r\n");
	}
	return got;
}

/* Write n bytes of buf at pos of file h, named path: 0, or -1 once said why. */
int
writeat(int h, const char *path, const void *buf, long n, int64_t pos)
{
	if (hwriteat(h, buf, n, pos) != n) {
		ioerr("write", path);
		return -1;
	}
	return 0;
}

/*
 * Another program on user file h, named path: a board that holds it open
 * for writing, or has it locked, or another namecase.  Returns hclaim's
 * answer: hunheld, with notes said of what could not be looked at, or
 * the holder's kind, with who, for the caller to say what it means; or
 * -1 once said why the look failed, in a line that names it by what.
 */
int
claim(int h, const char *path, const char *what, hholder &who)
{
	int k;

	k = hclaim(h, &who);
	if (k < 0) {
		ioerr(what, path);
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
	}
	return k;
}

/* The lock on user file h, named path: the run stops before it writes anything where another program holds it. */
static int
lock(int h, const char *path)
{
	hholder who;
	int k;

	k = claim(h, path, "lock", who);
	if (k < 0)
		return -1;
	if (k == hunheld)
		return 0;
	heldby(k, who, path);
	if (who.self)
		cputs("Nothing was changed.\r\n");
	else
		cputs(k == hrival ? "Let that run finish; this one changed nothing.\r\n" :
		    "Stop it, then run namecase again.  Nothing was changed.\r\n");
	return -1;
}

/* The run's claim on the user files, USER.IDX's first: 0, or -1 once said why not. */
int
lockfiles(const boardfiles &b)
{
	return lock(b.idx, b.idxpath) < 0 || lock(b.lst, b.lstpath) < 0 ? -1 : 0;
}

/*
 * SETUP.DAT, opened in mode: 0, or -1 once said why not.  SETUP.DAT is
 * never written, and stays open until the user files are, so that
 * openfiles can tell it is neither of them.
 */
int
opensetup(boardfiles &b, int mode)
{
	b.setup = hopen("SETUP.DAT", mode);
	if (b.setup < 0) {
		cputs("SETUP.DAT not found.\r\nRun this util from your BOSKAN root directory.\r\n");
		whynot(mode, true);
		return -1;
	}
	return 0;
}

/*
 * The data directory SETUP.DAT names, and from it the paths of the user
 * files.  The directory text, with its closing separator, ends at a NUL
 * inside the field; without one there is no directory to name: a path
 * made of a cut text could name another file.
 */
int
readsetup(boardfiles &b)
{
	statusrec setup;	/* the SETUP.DAT record, as far as the file holds it */
	const char *dir;
	long n, got, dirlen;

	memset(&setup, 0, sizeof setup);
	n = hreadat(b.setup, &setup, sizeof setup, 0);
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
	memcpy(b.idxpath, dir, (size_t)dirlen);
	memcpy(b.idxpath + dirlen, "USER.IDX", filenamelen + 1);
	memcpy(b.lstpath, dir, (size_t)dirlen);
	memcpy(b.lstpath + dirlen, "USER.LST", filenamelen + 1);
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
 * User file path opened in mode, followed by what the host says of how
 * DOS read the path, as much as notes asks: the handle, or -1 once said
 * why not.
 */
static int
openuser(const char *path, int mode, int notes)
{
	const int h = hopen(path, mode);

	if (h < 0) {
		say("%s not found.\r\n", path, strlen(path));
		whynot(mode);
		return -1;
	}
	hnotes(notes);
	return h;
}

/*
 * USER.IDX, then USER.LST, each opened in mode.  Before anything is
 * written, each must be a file of its own: not the other, and not
 * SETUP.DAT, which the run never writes (an empty data directory and a
 * link can make them one).  Then SETUP.DAT is closed.  Each path opened
 * is followed by what the host says of how DOS read it, as much as
 * notes asks: all of it for a preview, its warnings of a folder that is
 * not the board's for a run.  also, where given, opens what else the
 * sequence reads (a restore's copies) before the console's text is let
 * out: 0, or -1 once said why not.
 */
int
openfiles(boardfiles &b, int mode, int notes, const std::function<int()> &also)
{
	int rc;

	b.idx = openuser(b.idxpath, mode, notes);
	if (b.idx < 0)
		return -1;
	b.lst = openuser(b.lstpath, mode, notes);
	if (b.lst < 0)
		return -1;
	if (twofiles(b.setup, "SETUP.DAT", b.idx, b.idxpath) < 0 ||
	    twofiles(b.setup, "SETUP.DAT", b.lst, b.lstpath) < 0 || twofiles(b.idx, b.idxpath, b.lst, b.lstpath) < 0)
		return -1;
	if (also && also() < 0)
		return -1;
	hconsoleok();	/* none of the board's files takes the console's text */
	rc = hclose(b.setup);
	b.setup = -1;
	if (rc < 0) {
		ioerr("close", "SETUP.DAT");
		return -1;
	}
	return 0;
}

/*
 * A run's first steps, a restore's too: SETUP.DAT, the user files opened
 * for reading and writing (and what also opens), and the claim on them;
 * 0, or -1 once said why not, with what was opened left for release.
 */
int
openforrun(boardfiles &b, const std::function<int()> &also)
{
	if (opensetup(b, hreadwrite) < 0 || readsetup(b) < 0 || openfiles(b, hreadwrite, hwarnings, also) < 0)
		return -1;
	return lockfiles(b);
}

/*
 * Whether user file h still has its name path: another program may have
 * put a new file in its place (a copy renamed over it), moved it or a
 * directory on its way, and what the run wrote went to a file the board
 * no longer opens.  0, or -1 once said so; replaced tells which.
 */
int
stillnamed(int h, const char *path, bool &replaced, progress &p)
{
	int named = hstillnamed(h);

	if (named > 0)
		return 0;
	if (named < 0) {
		say("Could not tell whether %s still has its name: ", path, strlen(path));
		cputs(hreason());
		cputs(".\r\n");
		p.nametold = true;
		return -1;
	}
	say("%s was replaced or moved during the run (", path, strlen(path));
	cputs(hreason());
	cputs("): what the run wrote to it went to a file that no longer has that name.\r\n");
	replaced = true;
	return -1;
}

/*
 * Close USER.LST, then USER.IDX, both flushed to stable storage first
 * where sync asks, as the run asks so that a run that ends with status 0
 * has its work on disk; then, once anything was written, each must still
 * have its name, so that the work is where the board looks.  After a run
 * that stopped, the flushes are still made but only the first fault is
 * reported.
 */
int
closefiles(boardfiles &b, backups &k, progress &p, bool stop, bool sync)
{
	const int h[nuserfiles] = { b.lst, b.idx };
	const char *const path[nuserfiles] = { b.lstpath, b.idxpath };
	bool *const replaced[nuserfiles] = { &p.replacedlst, &p.replacedidx };
	bool bad = stop;
	int i;

	for (i = 0; i < nuserfiles; i++)
		if (h[i] >= 0 && sync && hsync(h[i]) < 0 && !bad) {
			ioerr("flush", path[i]);
			bad = true;
		}
	/*
	 * Each file told, whatever the other's, and after a run that stopped
	 * too, as what to do next depends on it.
	 */
	for (i = 0; i < nuserfiles && !p.nametold; i++)
		if (h[i] >= 0 && !*replaced[i] && p.written != nothing && stillnamed(h[i], path[i], *replaced[i], p) < 0)
			bad = true;
	for (i = 0; i < nuserfiles; i++)
		if (h[i] >= 0 && hclose(h[i]) < 0 && !bad) {
			ioerr("close", path[i]);
			bad = true;
		}
	b.lst = b.idx = -1;
	if (p.replacedlst || p.replacedidx)
		afterreplaced(p);
	else if (bad && opt.restore != norestore)
		restorestopped(p);
	else if (bad)
		stopped(p);
	return closebackups(k) < 0 || bad ? -1 : 0;
}

/* After a run that could not begin: whatever was opened is closed, and reported if it fails. */
void
release(boardfiles &b, backups &k)
{
	if (b.setup >= 0 && hclose(b.setup) < 0)
		ioerr("close", "SETUP.DAT");
	if (b.idx >= 0 && hclose(b.idx) < 0)
		ioerr("close", b.idxpath);
	if (b.lst >= 0 && hclose(b.lst) < 0)
		ioerr("close", b.lstpath);
	b.setup = b.idx = b.lst = -1;
	closebackups(k);
}
