/*
 * namecase: rewrite the handle of every active user of the board into
 * title case, in the user list USER.LST and in the name index USER.IDX,
 * in place.  Nothing but name text changes: only the name field of a
 * record or an entry is ever written, at its own place.
 *
 * namecase() chooses once between two sequences over the same steps
 * (run.h): the run, here, and the preview (-n), in preview.cpp.  The run
 * is a dialogue, the setup record, opening the user files and the lock
 * on them, an optional backup, the reads and sweeps that convert, and
 * closing, in that order, each a step of its own file.  namecase() hands
 * each sequence the large tables; the sequence hands each step what it
 * reads and writes, and what differs between the two: the mode the
 * files are opened in, how much is said of their paths, the words said
 * of the .bak names, what the record sweep does with each user, and
 * whether the files are flushed before they are closed.
 *
 * A restore (--restore, --restore-from) puts back the handles a
 * conversion made, from a copy made before it; it is a pair of
 * sequences of its own, restore.cpp, over the same first steps.
 */
#include "namecase.h"

#include "restore.h"
#include "run.h"

options opt;

/* The conversion's banner. */
static void
banner(void)
{
	cputs("BOSKAN util to change all upper case handles to first letter upper case,\r\n");
	cputs("rest of the letters in word lower case.\r\n");
	cputs("Example: 'THE USER NAME' would be 'The User Name'\r\n\r\n");
}

/*
 * The run, from the banner to the closing of the user files.  Returns
 * the status, which tells what became of the files, not of the console:
 * 1 where the run could not do its job or no key could be read, 0 when
 * it did its job or the operator declined.
 */
static int
run(entrymap &m, userlist &u, blocks &blk)
{
	boardfiles b;
	backups k;
	progress p;
	tally t;
	answer said;
	bool stop;
	int rc;

	said = dialogue(banner);
	if (said != goon) {
		hflush();
		return said == nokey ? 1 : 0;
	}
	rc = openforrun(b);
	if (rc == 0 && opt.backup)
		rc = backup(b, k, blk);
	if (rc < 0) {
		release(b, k);
	} else {
		stop = readusers(b, m, u, blk) < 0;
		if (!stop) {
			unnamedkeeps(u);
			stop = keepdoubts(u, false) > 0 || convert(b, m, u, p, blk, t) < 0;
		}
		rc = closefiles(b, k, p, stop, true);
	}
	hflush();
	return rc < 0 ? 1 : 0;
}

/* The run, or with -n the preview; or the restore. */
int
namecase(const options &o)
{
	/* Large, so not on the stack: set up anew by the step that fills each. */
	static entrymap map;
	static userlist users;
	static backplan plan;
	static blocks blk;

	opt = o;
	warnreset();
	if (opt.restore != norestore)
		return restore(map, plan, blk);
	return opt.dryrun ? preview(map, users, blk) : run(map, users, blk);
}
