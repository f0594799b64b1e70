/*
 * namecase: rewrite the handle of every active user of the board into
 * title case, in the user list USER.LST and in the name index USER.IDX,
 * in place.  Nothing but name text changes: only the name field of a
 * record or an entry is ever written, at its own place.
 *
 * The run is a dialogue, the setup record, opening the user files, an
 * optional backup, the reads and sweeps that convert, and closing;
 * namecase() calls them in that order, each a step of its own file
 * (run.h), and hands each what it reads and writes.  A preview makes no
 * index sweep: it looks at each user's entry in the record sweep, in
 * user order.
 */
#include "namecase.h"

#include "run.h"
#include "titlecase.h"

options opt;

/* What the dialogue ends in. */
enum answer { goon, declined, nokey };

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

int
namecase(const options &o)
{
	/* Large, so not on the stack: set up anew by the step that fills each. */
	static entrymap map;
	static userlist users;
	static blocks blk;
	boardfiles b;
	backups k;
	progress p;
	tally t;
	answer said;
	int rc;

	opt = o;
	warnreset();
	said = dialogue();
	if (said != goon) {
		hflush();
		return said == nokey ? 1 : 0;
	}
	rc = readsetup(b);
	if (rc == 0)
		rc = openfiles(b);
	if (rc == 0 && opt.backup)
		rc = backup(b, k, blk);
	if (rc < 0) {
		release(b, k);
	} else {
		const bool stop = convert(b, map, users, p, blk, t) < 0;

		rc = closefiles(b, k, p, stop);
		if (rc == 0 && opt.dryrun) {
			summary(t);
			warnagain();
		}
	}
	if (hflush() < 0 && opt.dryrun)
		rc = -1;
	return rc < 0 || (opt.dryrun && warnedstop()) ? 1 : 0;
}
