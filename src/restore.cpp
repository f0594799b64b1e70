/*
 * The restore's two sequences, chosen once as the conversion's are: the
 * run, a dialogue, SETUP.DAT, the user files opened and claimed, the
 * copies opened and judged, the first reads, the entry sweep and the
 * record sweep, and closing; and the preview (-n), the same on files
 * opened for reading only, with no entry sweep, which says what a run
 * would put back and what it would leave, and why.
 */
#include <cstring>

#include "keep.h"
#include "restore.h"
#include "titlecase.h"

/* The restore's banner. */
static void
banner(void)
{
	cputs("namecase --restore: put back the handles namecase changed in USER.LST and\r\n");
	if (opt.restore == frombak) {
		cputs("USER.IDX, from USER.LST.bak and USER.IDX.bak beside them.\r\n");
	} else {
		cputs("USER.IDX, from the copy of them in ");
		cname(opt.restoredir);
		cputs(".\r\n");
	}
	cputs("Only a handle that still holds exactly what namecase made of the copy's is\r\n");
	cputs("put back; every other byte of the files stays as it is.\r\n\r\n");
}

/* The copy of user file i, for reading only, or -1 with hreason(). */
static int
opencopy(const boardfiles &b, int i)
{
	return opt.restore == frombak ? hopenby(userfile(b, i), ".bak") : hopenin(opt.restoredir, userfile(b, i));
}

/* The end of a line that refuses; in a preview a warning, and the preview goes on to close. */
static void
refused(bool preview)
{
	cputs(preview ? ".\r\n" : ".\r\nNothing was changed.\r\n");
}

/*
 * Each copy opened into c, USER.LST's first, before the console's text
 * is let out, so that none of it goes into a copy that standard output
 * leads to: 0, or -1 once said why not, at the first that can't be.
 */
static int
opencopies(const boardfiles &b, backups &c, bool preview)
{
	int i;

	for (i = 0; i < nuserfiles; i++) {
		c.file[i] = opencopy(b, i);
		if (c.file[i] >= 0)
			continue;
		if (preview)
			warn(true);
		cputs(preview ? "a restore could not open the copy of " : "Could not open the copy of ");
		ctext(userpath(b, i), strlen(userpath(b, i)));
		if (opt.restore == frombak) {
			cputs(", ");
			cname(hbeside(userfile(b, i), ".bak"));
		} else {
			cputs(" in ");
			cname(opt.restoredir);
		}
		cputs(": ");
		cputs(hreason());
		refused(preview);
		return -1;
	}
	return 0;
}

/*
 * The copy of user file i, open in c, judged: whether it can be a copy
 * of the file from before a conversion, as the check of a .bak tells
 * (copyof).  0, or -1 once said why not.
 */
static int
judgecopy(const boardfiles &b, const backups &c, int i, blocks &blk, bool preview)
{
	const char *path = userpath(b, i);
	copyverdict v;

	if (copyof(userfile(b, i), userfile(b, 1 - i), c.file[i], i == 0 ? copylist : copyindex, nullptr, &v,
	    blk.judge, false) < 0) {
		if (preview)
			warn(true);
		if (v.unread < 0) {
			cputs(preview ? "a restore could not tell whether " : "Could not tell whether ");
			cname(hname(c.file[i]));
			cputs(" is one of the user files");
		} else {
			cputs(preview ? "a restore could not read " : "Could not read ");
			if (v.unread == c.file[i])
				cname(hname(c.file[i]));
			else
				ctext(path, strlen(path));
		}
		cputs(": ");
		cputs(hreason());
		refused(preview);
		return -1;
	}
	if (v.is != copymaybe) {
		if (preview)
			warn(true);
		cname(hname(c.file[i]));
		say(" is not a copy of %s from before a conversion: ", path, strlen(path));
		notacopy(b, i, v);
		refused(preview);
		return -1;
	}
	return 0;
}

/* Both copies, opened, judged, and named: 0, or -1 once said why not. */
static int
judgecopies(const boardfiles &b, const backups &c, blocks &blk, bool preview)
{
	int i;

	for (i = 0; i < nuserfiles; i++)
		if (judgecopy(b, c, i, blk, preview) < 0)
			return -1;
	if (hsame(c.file[0], c.file[1]) != 0) {
		if (preview)
			warn(true);
		cname(hname(c.file[0]));
		cputs(" and ");
		cname(hname(c.file[1]));
		cputs(" are one file, or could not be told apart");
		refused(preview);
		return -1;
	}
	cputs("The copy: ");
	cname(hname(c.file[0]));
	cputs(" and ");
	cname(hname(c.file[1]));
	cputs(".\r\n");
	return 0;
}

/*
 * The run's step for each user to be put back: its lines, then, unless
 * the board changed its record since the first read, the copy's handle
 * written over the record's, if it is another; its entry is on disk.
 */
static int
putuser(const boardfiles &b, const backuser &u, backtally &t, const unsigned char *rec, long room)
{
	backlines(u, t);
	if (samehandle(u.now, u.was))
		return 0;
	if (!recordstill(rec, room, u.now)) {
		recordchanged(u);
		t.users--;
		t.records--;
		t.left++;
		return 0;
	}
	return writeat(b.lst, b.lstpath, u.was, (long)handlelen(u.was), (int64_t)u.usernum * userrecsize);
}

/* The preview's step for each user a run would put back: its lines. */
static int
showuser(const boardfiles &, const backuser &u, backtally &t, const unsigned char *, long)
{
	backlines(u, t);
	return 0;
}

/*
 * The restore's run, from the banner to the closing of the files.
 * Returns the status, as a conversion's: 1 where it could not do its
 * job or no key could be read, 0 when it did or the operator declined.
 */
static int
run(entrymap &m, backplan &pl, blocks &blk)
{
	boardfiles b;
	backups c;
	progress p;
	backtally t;
	answer said;
	bool stop;
	int rc;

	said = dialogue(banner);
	if (said != goon) {
		hflush();
		return said == nokey ? 1 : 0;
	}
	rc = openforrun(b, [&b, &c] { return opencopies(b, c, false); });
	if (rc == 0)
		rc = judgecopies(b, c, blk, false);
	if (rc < 0) {
		release(b, c);
	} else {
		stop = readback(b, c, m, pl, blk) < 0;
		if (!stop) {
			unnamedonly(pl);
			stop = onlydoubts(pl, false) > 0 || putentries(b, m, pl, p, blk) < 0;
		}
		if (!stop) {
			p.written = inlist;
			stop = putrecords(b, c, m, pl, blk, t, putuser) < 0;
		}
		rc = closefiles(b, c, p, stop, true);
		if (rc == 0)
			backsummary(t, false);
	}
	hflush();
	return rc < 0 ? 1 : 0;
}

/*
 * The restore's preview.  Returns the status: 1 where it could not look
 * at the files, warned of what stops a run, or could not write its
 * lines, else 0.
 */
static int
preview(entrymap &m, backplan &pl, blocks &blk)
{
	boardfiles b;
	backups c;
	progress p;
	backtally t;
	bool nocopy, stop;
	int rc;

	/* A copy that can't be opened ends it: it may be the file standard output goes to. */
	if (previewopen(b, c, [&b, &c] { return opencopies(b, c, true); }) < 0) {
		hflush();
		return 1;
	}
	nocopy = judgecopies(b, c, blk, true) < 0;
	stop = !nocopy && readback(b, c, m, pl, blk) < 0;
	if (!nocopy && !stop) {
		unnamedonly(pl);
		onlydoubts(pl, true);
		stop = putrecords(b, c, m, pl, blk, t, showuser) < 0;
	}
	rc = closefiles(b, c, p, stop, false);
	if (rc == 0 && !nocopy) {
		backsummary(t, true);
		warnagain();
	}
	if (hflush() < 0)
		rc = -1;
	return rc < 0 || warnedstop() ? 1 : 0;
}

int
restore(entrymap &m, backplan &pl, blocks &blk)
{
	return opt.dryrun ? preview(m, pl, blk) : run(m, pl, blk);
}
