/*
 * The restore's lines, beside the run's in say.cpp, each through the
 * run's console (console.cpp).
 */
#include <cstdio>
#include <cstring>

#include "keep.h"
#include "restore.h"
#include "titlecase.h"

/*
 * After a fault: what is written.  As in a conversion, every entry is
 * put back and flushed before the first record, and a second restore
 * takes up what is left, each handle still as the conversion made it.
 */
void
restorestopped(const progress &p)
{
	if (p.written == nothing) {
		cputs("The restore stopped there, before it wrote to USER.IDX or USER.LST.  Running\r\n");
		cputs("it again once the fault is mended does the job.\r\n");
	} else if (p.written == inindex) {
		cputs("The restore stopped there, before it wrote to USER.LST; entries in USER.IDX may\r\n");
		cputs("be put back already.  Running it again once the fault is mended finishes the\r\n");
		cputs("job.\r\n");
	} else {
		cputs("The restore stopped there.  Every USER.IDX entry it takes is put back, and the\r\n");
		cputs("USER.LST records of the users shown before the last; running it again once\r\n");
		cputs("the fault is mended finishes the job.\r\n");
	}
}

/* What a line of a part a write cut short ends in: it is no handle a hand or the board gave. */
static const char cutwords[] = " (a write of namecase's was cut short there)";

/*
 * The lines of a user put back, or that would be: its record, and its
 * entry unless its line would say the same as the record's.
 */
void
backlines(const backuser &u, backtally &t)
{
	const bool record = !samehandle(u.now, u.was);
	const bool entry = u.entrynow != nullptr && u.entrywas != nullptr && !samehandle(u.entrynow, u.entrywas);
	char head[linesize];

	t.users++;
	t.records += record;
	t.entries += entry;
	if (record) {
		snprintf(head, sizeof head, "User %ld: ", u.usernum);
		wouldbe(head, u.now, u.was, (u.cut & cutrecord) ? cutwords : "");
	}
	if (entry && (!record || !samehandle(u.entrynow, u.now) || !samehandle(u.entrywas, u.was) ||
	    (u.cut & cutentry) != 0)) {
		snprintf(head, sizeof head, "Entry %lld for user %ld: ", (long long)u.entry, u.usernum);
		wouldbe(head, u.entrynow, u.entrywas, (u.cut & cutentry) ? cutwords : "");
	}
}

/* " (it holds NOW; the copy holds WAS)" */
static void
holds(const char *now, const char *was)
{
	cputs(" (it holds ");
	ctext(now, handlelen(now));
	cputs("; the copy holds ");
	ctext(was, handlelen(was));
	cputs(")");
}

/* A user the restore leaves, a conversion may have changed: its handle now, and why. */
void
leftline(const backuser &u)
{
	putf("User %ld: ", u.usernum);
	ctext(u.now, handlelen(u.now));
	cputs(" left as it is: ");
	switch (u.why) {
	case whyrenamed:
		cputs("renamed since the copy, which holds ");
		ctext(u.was, handlelen(u.was));
		break;
	case whyentryrenamed:
		putf("its USER.IDX entry %lld was renamed since the copy", (long long)u.entry);
		holds(u.entrynow, u.entrywas);
		break;
	case whyinactive:
		cputs("no longer an active user");
		break;
	default:
		putf("its USER.IDX entry %lld was made since the copy, which has none for it", (long long)u.entry);
		break;
	}
	cputs("\r\n");
}

/* The entry of user number, renamed since the first read: left alone, with its record. */
void
entrychanged(int64_t entry, unsigned number)
{
	putf("USER.IDX entry %lld for user %u changed during the restore; it was left alone, and so is "
	     "USER.LST record %u.\r\n", (long long)entry, number, number);
}

/* The record of a user to be put back, changed by the board since the first read: left alone, and said so. */
void
recordchanged(const backuser &u)
{
	if (u.state == backentryput)
		putf("USER.LST record %ld changed during the restore; it was left alone, but its USER.IDX entry %lld "
		     "was put back already.\r\n", u.usernum, (long long)u.entry);
	else
		putf("USER.LST record %ld changed during the restore; it was left alone.\r\n", u.usernum);
}

/* "N user" or "N users" */
static const char *
users(long n)
{
	return n == 1 ? "user" : "users";
}

void
backsummary(const backtally &t, bool preview)
{
	putf("%s the handles of %ld %s: %ld in USER.LST, %ld in USER.IDX.\r\n", preview ? "A restore would put back" :
	    "Put back", t.users, users(t.users), t.records, t.entries);
	if (t.left > 0)
		putf("%ld %s left as %s, for the reasons above.\r\n", t.left, users(t.left), t.left == 1 ? "it is" :
		    "they are");
	if (t.done > 0)
		putf("%ld %s the copy's handles already.\r\n", t.done, t.done == 1 ? "user holds" : "users hold");
}

/* Each --only line that names no handle of the copy's active users: a warning, in a run and a preview. */
void
unnamedonly(const backplan &pl)
{
	unnamedlines(opt.only, "--only", " in the copy", pl.named, pl.doubted);
}

/* Each doubtful --only line said (warns: as a warning of what stops a run), and how many there are. */
long
onlydoubts(const backplan &pl, bool warns)
{
	return doubtlines(opt.only, "--only", " in the copy", pl.named, pl.doubted, warns);
}
