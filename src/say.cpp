/*
 * The run's messages: the lines more than one step says, each through
 * the run's console (console.cpp).
 */
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "keep.h"
#include "putline.h"
#include "run.h"

/* Print fmt with its %s, if it has one, replaced by n bytes of text from the files. */
void
say(const char *fmt, const char *text, size_t n)
{
	char head[linesize];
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

void
putf(const char *fmt, ...)
{
	char line[linesize];
	va_list ap;

	va_start(ap, fmt);
	vsnprintf(line, sizeof line, fmt, ap);
	va_end(ap);
	cputs(line);
}

/* Report a failed operation on a file, with the system's reason. */
void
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

/*
 * What the host can add to the "not found" of a file it could not open in
 * mode: a line that gives the system's reason for refusing the open ends
 * with what the run needs of the file.
 */
void
whynot(int mode, bool setup)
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
void
stopped(const progress &p)
{
	if (p.written == nothing) {
		cputs("The run stopped there, before it wrote to USER.IDX or USER.LST.  Running\r\n");
		cputs("namecase again once the fault is mended does the job.\r\n");
	} else if (p.written == inindex) {
		cputs("The run stopped there, before it wrote to USER.LST; entries in USER.IDX may\r\n");
		cputs("be converted already.  Running namecase again once the fault is mended\r\n");
		cputs("finishes the job.\r\n");
	} else {
		cputs("The run stopped there.  Every USER.IDX entry it takes is converted, and the\r\n");
		cputs("USER.LST records of the users shown before the last; running namecase again\r\n");
		cputs("once the fault is mended finishes the job.\r\n");
	}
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
void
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

/* After a user file was found replaced: what to do, as it depends on what was written where. */
void
afterreplaced(const progress &p)
{
	if (opt.restore != 0) {
		cputs("Take the board down, then run the restore again: it puts back the handles of the files that\r\n"
		      "have the names now, where they hold what namecase made of the copy's.\r\n");
		return;
	}
	cputs("Take the board down, then run namecase again: it converts the files that have the names now");
	if (opt.backup)
		cputs(" (move the .bak files this run made away first: they hold the files as they were before it)");
	if (p.replacedidx && p.written == inlist && opt.upperonly)
		cputs(", but without -u: with -u, the users whose records this run converted would be passed over "
		      "(without it, handles in mixed case are converted too)");
	cputs(".\r\n");
}

/* The line for user number's entry, which the board moved: a run leaves it and the user's record alone. */
void
moved(int64_t entry, unsigned number)
{
	putf("USER.IDX entry %lld no longer holds user %u; it was left alone, and so is USER.LST record %u.\r\n",
	    (long long)entry, number, number);
}

/* The record of user usernum, changed by the board since the first read: left alone, and said so. */
void
leftalone(const entrymap &m, const userlist &u, long usernum)
{
	if (u.state[usernum] == entrywritten)
		putf("USER.LST record %ld changed during the run; it was left alone, but its USER.IDX entry %lld "
		     "was converted already.\r\n",
		    usernum, (long long)m.first[usernum]);
	else
		putf("USER.LST record %ld changed during the run; it was left alone.\r\n", usernum);
}

/* User usernum has no entry: told, and counted for a preview. */
void
noentry(long usernum, tally &t)
{
	putf("No USER.IDX entry for user %ld; the index is left alone for that user.\r\n", usernum);
	t.noentry++;
}

/* In a preview: a name as stored and as it would be, and what the line ends in. */
void
wouldbe(const char *head, const char *before, const char *after, const char *tail)
{
	cputs(head);
	ctext(before, strnlen(before, namesize));
	cputs(" -> ");
	ctext(after, strnlen(after, namesize));
	cputs(tail);
	cputs("\r\n");
}

void
summary(const tally &t)
{
	putf("%ld active %s: %ld %s would change in USER.LST, %ld %s in USER.IDX; %ld %s no index entry.\r\n",
	    t.active, t.active == 1 ? "user" : "users", t.records, t.records == 1 ? "handle" : "handles",
	    t.entries, t.entries == 1 ? "entry" : "entries", t.noentry,
	    t.noentry == 1 ? "user has" : "users have");
	if (t.kept > 0)
		putf("%ld %s that would change %s kept as %s.\r\n", t.kept, t.kept == 1 ? "handle" : "handles",
		    t.kept == 1 ? "is" : "are", t.kept == 1 ? "it is" : "they are");
}

/*
 * Whether a line of a list of handles (--keep, --only) read as glyphs
 * has bytes of its own that are a user's handle that no line names as
 * it is (doubted tells, by the first line of each such bytes): which
 * user the operator meant can't be told, whether the glyphs name
 * another or none (a line pasted from a preview sent to a file, shown by
 * an editor as UTF-8).
 */
static bool
doubtful(const keeplist &k, const std::vector<char> &doubted, const keepline &l)
{
	return l.glyphs && doubted[k.asbytes.at(l.bytes)] && k.first.count(l.bytes) == 0;
}

void
unnamedlines(const keeplist *k, const char *option, const char *where, const std::vector<char> &named,
    const std::vector<char> &doubted)
{
	char head[linesize];

	if (k == nullptr)
		return;
	for (const keepline &l : k->lines) {
		const std::string &name = l.name;

		if (named[k->first.at(name)] || doubtful(*k, doubted, l))
			continue;
		warn(false);
		snprintf(head, sizeof head, "%s line %ld names no active user's handle%s%s: ", option, l.line, where,
		    name.back() == ' ' ? " (it ends in a space)" : "");
		cputs(head);
		ctext(name.data(), name.size());
		cputs("\r\n");
	}
}

/* Each --keep line that names no active user's handle: a warning, in a run and a preview. */
void
unnamedkeeps(const userlist &u)
{
	unnamedlines(opt.keep, "--keep", "", u.named, u.doubted);
}

/* The entry of user number, which now holds a handle --keep lists: left alone, with its record. */
void
keptnow(int64_t entry, unsigned number)
{
	putf("USER.IDX entry %lld for user %u holds a handle --keep lists now; it was left alone, and so is "
	     "USER.LST record %u.\r\n", (long long)entry, number, number);
}

long
doubtlines(const keeplist *k, const char *option, const char *where, const std::vector<char> &named,
    const std::vector<char> &doubted, bool warns)
{
	char head[linesize];
	long n = 0;

	if (k == nullptr)
		return 0;
	for (const keepline &l : k->lines) {
		if (!doubtful(*k, doubted, l))
			continue;
		n++;
		if (warns)
			warn(true);
		if (named[k->first.at(l.name)]) {
			snprintf(head, sizeof head, "%s line %ld names two active users' handles%s: ", option, l.line,
			    where);
			cputs(head);
			ctext(l.name.data(), l.name.size());
			cputs(" (the glyphs it spells) and ");
		} else {
			snprintf(head, sizeof head, "%s line %ld spells ", option, l.line);
			cputs(head);
			ctext(l.name.data(), l.name.size());
			cputs(", which is no active user's handle");
			cputs(where);
			cputs(", in glyphs whose bytes are the handle ");
		}
		ctext(l.bytes.data(), l.bytes.size());
		cputs(" (its bytes); namecase will not guess: give the one you mean as the glyphs a preview "
		      "shows for it on a UTF-8 terminal.\r\n");
	}
	return n;
}

/* Each doubtful --keep line said (warns: as a warning of what stops a run), and how many there are. */
long
keepdoubts(const userlist &u, bool warns)
{
	return doubtlines(opt.keep, "--keep", "", u.named, u.doubted, warns);
}

/* In a preview: user usernum, whose handle old a run passes over, left by st (kept: named by line of --keep). */
void
keptone(long usernum, int st, long line, const char *old)
{
	char head[linesize];

	snprintf(head, sizeof head, "User %ld: ", usernum);
	cputs(head);
	ctext(old, strnlen(old, namesize));
	if (st == kept)
		putf(" kept (--keep line %ld)\r\n", opt.keep->lines[(size_t)line].line);
	else
		cputs(" kept (-u: it holds a lower-case letter)\r\n");
}

/* A handle of one kind whose case a run would lose: counted, and kept to be shown if among the first. */
void
lostone(lostcase &c, long usernum, const char *old, const char *name)
{
	if (c.n < lostshown) {
		c.user[c.n] = usernum;
		memcpy(c.old[c.n], old, namesize);
		memcpy(c.name[c.n], name, namesize);
	}
	c.n++;
}

/* The first few of a kind, as they are and would be, and how many more. */
static void
showlost(const lostcase &c)
{
	char head[linesize];
	long i;

	for (i = 0; i < c.n && i < lostshown; i++) {
		snprintf(head, sizeof head, "  User %ld: ", c.user[i]);
		wouldbe(head, c.old[i], c.name[i]);
	}
	if (c.n > lostshown)
		putf("  and %ld more\r\n", c.n - lostshown);
}

/* After a preview's list of changes: whose case the run would lose, and what leaves it. */
void
caseloss(const tally &t)
{
	const long f = t.flattened.n, s = t.stranded.n;

	if (f == 0 && s == 0)
		return;
	if (f > 0) {
		putf("%ld %s in mixed case would lose %s capitals:\r\n", f, f == 1 ? "handle" : "handles",
		    f == 1 ? "its" : "their");
		showlost(t.flattened);
	}
	if (s > 0) {
		putf("%ld %s would keep capitals from 0x80 up beside letters made lower case:\r\n", s,
		    s == 1 ? "handle" : "handles");
		showlost(t.stranded);
	}
	cputs("-u leaves a handle that holds a lower-case letter as it is; --keep FILE leaves\r\n"
	      "any handle listed in FILE as it is.\r\n");
}
