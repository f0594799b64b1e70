/*
 * The backups: before the first write, each user file copied whole into
 * a file of its own, flushed, read back and compared, and only then
 * given its .bak name; a .bak that is there already judged and named.
 */
#include <cstdio>
#include <cstring>

#include "copyof.h"
#include "run.h"

/* Copy the file of h whole into bak, from the start: 0, or -1 with hreason(). */
static int
copyfile(int h, int bak, blocks &blk)
{
	int64_t pos;
	long n;

	for (pos = 0;; pos += n) {
		n = hreadat(h, blk.file, sizeof blk.file, pos);
		if (n < 0 || (n > 0 && hwriteat(bak, blk.file, n, pos) != n))
			return -1;
		if (n < (long)sizeof blk.file)
			return hsync(bak);
	}
}

/* Whether bak reads back as the file of h does, in same: 0, or -1 with hreason(). */
static int
samebytes(int h, int bak, bool *same, blocks &blk)
{
	int64_t pos;
	long n, m;

	*same = false;
	for (pos = 0;; pos += n) {
		n = hreadat(h, blk.file, sizeof blk.file, pos);
		m = hreadat(bak, blk.bak, sizeof blk.bak, pos);
		if (n < 0 || m < 0)
			return -1;
		if (n != m || memcmp(blk.file, blk.bak, (size_t)n) != 0)
			return 0;
		if (n < (long)sizeof blk.file) {
			*same = true;
			return 0;
		}
	}
}

/* Say why backup i could not be made; it is named once it has a file. */
static void
bakerr(const boardfiles &b, const backups &k, int i, const char *why)
{
	say("Could not back up %s to ", userpath(b, i), strlen(userpath(b, i)));
	if (k.file[i] >= 0)
		cname(hname(k.file[i]));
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
makecopy(const boardfiles &b, backups &k, blocks &blk, int i, bool unnamed)
{
	bool same;

	k.file[i] = unnamed ? hcreate(userfile(b, i), ".bak", hunnamed) : hcannot;
	k.unnamed[i] = k.file[i] != hcannot;
	if (k.file[i] == hcannot)
		k.file[i] = hcreate(userfile(b, i), ".bak", hnamed);
	if (k.file[i] < 0) {
		k.file[i] = -1;
		bakerr(b, k, i, hreason());
		return -1;
	}
	if (copyfile(userfile(b, i), k.file[i], blk) < 0 || samebytes(userfile(b, i), k.file[i], &same, blk) < 0) {
		bakerr(b, k, i, hreason());
		return -1;
	}
	if (!same) {
		bakerr(b, k, i, "the copy does not read back the same");
		return -1;
	}
	return 0;
}

/*
 * The name given to copy i leads to another file: say which, as far as
 * it can be told.  The name is left as it is; it is not the copy's.
 */
static void
misnamed(const boardfiles &b, const backups &k, int i)
{
	int named, which = -1;

	say("Could not back up %s to ", userpath(b, i), strlen(userpath(b, i)));
	cname(hname(k.file[i]));
	named = hopenby(userfile(b, i), ".bak");
	if (named >= 0) {
		switch (useris(userfile(b, i), userfile(b, 1 - i), named)) {
		case 1:
			which = i;
			break;
		case 2:
			which = 1 - i;
			break;
		}
		hclose(named);	/* opened for reading only, to tell what it is */
	}
	if (which >= 0) {
		say(": the system gave that name to %s itself, not to the copy.\r\n", userpath(b, which),
		    strlen(userpath(b, which)));
		say("Remove that name; %s keeps its own.\r\n", userpath(b, which), strlen(userpath(b, which)));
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
namecopy(const boardfiles &b, backups &k, blocks &blk, int i)
{
	int rc;

	rc = hkeep(k.file[i], hbylink);
	if (rc == hcannot && k.unnamed[i]) {
		hdiscard(k.file[i]);
		k.file[i] = -1;
		if (makecopy(b, k, blk, i, false) < 0)
			return -1;
		rc = hkeep(k.file[i], hbylink);
	}
	if (rc == hcannot)
		rc = hkeep(k.file[i], hbyrename);
	if (rc == hnotcopy) {
		misnamed(b, k, i);
		return -1;
	}
	if (rc < 0) {
		bakerr(b, k, i, hreason());
		return -1;
	}
	return 0;
}

/* Why a file can't be a copy of user file i from before a conversion: a .bak there, or the copy a restore reads. */
void
notacopy(const boardfiles &b, int i, const copyverdict &v)
{
	const char *path = userpath(b, i), *itself = userpath(b, v.user == 0 ? i : 1 - i);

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
bakthere(const boardfiles &b, int i, copyverdict *v, copywork &work)
{
	int k, rc;

	*v = {};
	cname(hbeside(userfile(b, i), ".bak"));
	cputs(" is there already");
	k = hopenby(userfile(b, i), ".bak");
	if (k < 0) {
		cputs(", and could not be opened to read it: ");
		cputs(hreason());
		cputs(".\r\n");
		return false;
	}
	rc = copyof(userfile(b, i), userfile(b, 1 - i), k, i == 0 ? copylist : copyindex, opt.keep, v, work);
	if (rc < 0) {
		cputs(", and could not be read: ");
		cputs(hreason());
	} else if (v->is != copymaybe) {
		say(", and is not a copy of %s from before a conversion: ", userpath(b, i), strlen(userpath(b, i)));
		notacopy(b, i, *v);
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
goingon(const copyverdict &list, const bakwords &w)
{
	if ((opt.upperonly ? list.leftupper : list.left) > 0) {
		cputs("Each may be the copy made by a run that did not finish: ");
		cputs(w.goon);
	} else {
		cputs("Each may be the copy an earlier run made before it converted the files; that\r\n");
		cputs("run finished: no handle it would convert is left as the copy holds it.\r\n");
	}
}

/*
 * Whether a .bak name is taken: each that is, named, with what may be
 * done, in the words w gives.  Going on without -b is said only where
 * both are there and may be copies: a lone one was made before any user
 * file was written, and the other file has no backup.  Returns 1 when
 * none is, 0 when one is, -1 when one could not be looked at, unless w
 * warns of it and looks on.
 */
int
bakfree(const boardfiles &b, const bakwords &w, blocks &blk)
{
	copyverdict v[nuserfiles];
	int i, free[nuserfiles], there = 0, maybe = 0;

	for (i = 0; i < nuserfiles; i++) {
		free[i] = hfree(userfile(b, i), ".bak");
		if (free[i] < 0) {
			if (w.warns)
				warn(true);
			say(w.unlooked, userpath(b, i), strlen(userpath(b, i)));
			cputs(hreason());
			cputs(w.unlookedend);
			if (!w.warns)
				return -1;
		}
	}
	for (i = 0; i < nuserfiles; i++) {
		if (free[i] != 0)
			continue;
		there++;
		if (w.warns)
			warn(true);
		say(w.taken, userpath(b, i), strlen(userpath(b, i)));
		maybe += bakthere(b, i, &v[i], blk.judge);
	}
	if (there == 0)
		return 1;
	if (maybe == nuserfiles)
		goingon(v[0], w);
	cputs(there > 1 ? "To make new backups, move them away first.\r\n" : "To make a new backup, move it away first.\r\n");
	if (w.nothing != nullptr)
		cputs(w.nothing);
	return 0;
}

/* What a run says of the .bak names, each a refusal. */
static const bakwords refusals = {
	false,
	"Could not back up %s to a .bak file beside it: ",
	".\r\nNothing was changed.\r\n",
	"Could not back up %s: ",
	"running namecase again\r\nwithout --backup goes on, and keeps them as they are.\r\n",
	"Nothing was changed.\r\n",
};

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
int
backup(const boardfiles &b, backups &k, blocks &blk)
{
	int i, rc;

	if (bakfree(b, refusals, blk) != 1)
		return -1;
	rc = 0;
	for (i = 0; i < nuserfiles && rc == 0; i++)
		rc = makecopy(b, k, blk, i, true);
	for (i = 0; i < nuserfiles && rc == 0; i++)
		rc = namecopy(b, k, blk, i);
	if (rc < 0) {
		for (i = 0; i < nuserfiles; i++) {
			if (k.file[i] >= 0)
				hdiscard(k.file[i]);
			k.file[i] = -1;
		}
		return -1;
	}
	for (i = 0; i < nuserfiles; i++) {
		if (hcopymode(k.file[i], userfile(b, i)) < 0) {
			cputs("Note: ");
			cname(hname(k.file[i]));
			say(" does not have the permissions of %s: ", userpath(b, i), strlen(userpath(b, i)));
			cputs(hreason());
			cputs(".\r\n");
		}
	}
	for (i = 0; i < nuserfiles; i++) {
		say("Backed up %s to ", userpath(b, i), strlen(userpath(b, i)));
		cname(hname(k.file[i]));
		cputs(".\r\n");
	}
	return 0;
}

/* The backups were flushed when they were made; a close that fails is still told. */
int
closebackups(backups &k)
{
	char bakname[4096];	/* a backup's name, kept for the message after it is closed */
	int i, rc = 0;

	for (i = 0; i < nuserfiles; i++) {
		if (k.file[i] < 0)
			continue;
		snprintf(bakname, sizeof bakname, "%s", hname(k.file[i]));
		if (hclose(k.file[i]) < 0) {
			cputs("Could not close ");
			cname(bakname);
			cputs(": ");
			cputs(hreason());
			cputs(".\r\n");
			rc = -1;
		}
		k.file[i] = -1;
	}
	return rc;
}
