/*
 * namecase: rewrite the handle of every active user of the board into
 * title case, in the user list USER.LST and in the name index USER.IDX,
 * in place.  Nothing but name text changes: each record goes back to its
 * own place with every other byte as read.
 */
#include "namecase.h"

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

/*
 * Where the first USER.IDX entry with each user number lies, or -1, and
 * that entry as read.  The numbers in the index never change during a
 * run, and each such entry is written at most once, for its own user, so
 * one pass over the index before the user list finds each user's entry,
 * and its bytes, as a search from the start of the file would.
 */
static int64_t firstentry[numbers];
static smalrec firstbytes[numbers];

/* USER.LST is read a block at a time; USER.IDX is indexed through it too. */
static unsigned char block[blockrecs * userrecsize];

/* Print fmt with its one %s replaced by n bytes of text from the files. */
static void
say(const char *fmt, const char *text, size_t n)
{
	static char head[linesize];
	const char *p;

	p = strstr(fmt, "%s");
	snprintf(head, sizeof head, "%.*s", (int)(p - fmt), fmt);
	hputs(head);
	hputtext(text, n);
	hputs(p + 2);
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

static void
warn(const char *fmt, long a, long b)
{
	static char line[linesize];

	snprintf(line, sizeof line, fmt, a, b);
	hputs(line);
}

int
namecase(const options &)
{
	static statusrec status;
	static userrec u;
	static smalrec smallist;
	static char s[pathsize], idxpath[pathsize];
	char old[namesize];
	const char *dir;
	int ch, statusfile, idx, lst, rc;
	long n, got, i, dirlen;
	long tmp;		/* bytes of the last USER.LST read */
	long count;		/* user number of the record in hand */
	int64_t idxcount;	/* position of the entry in smallist */
	int64_t pos;		/* byte offset of the block in hand */

	count = 0;
	hputs("BOSKAN util to change all upper case handles to first letter upper case,\r\n");
	hputs("rest of the letters in word lower case.\r\n");
	hputs("Example: 'THE USER NAME' would be 'The User Name'\r\n\r\n");
	hputs("Continue [y/N]: ");
	ch = hkey();
	if (ch < 0 || upcase((char)ch) != 'Y') {
		hflush();
		return 0;
	}
	hputs("\r\n");

	statusfile = hopen("SETUP.DAT", hreadwrite);
	if (statusfile < 0) {
		hputs("SETUP.DAT not found.\r\nRun this util from your BOSKAN root directory.\r\n");
		hexplain();
		hflush();
		return 0;
	}
	memset(&status, 0, sizeof status);
	n = hread(statusfile, &status, sizeof status);
	if (n < 0) {
		ioerr("read", "SETUP.DAT");
		hclose(statusfile);
		hflush();
		return 1;
	}
	if (hclose(statusfile) < 0) {
		ioerr("close", "SETUP.DAT");
		hflush();
		return 1;
	}

	/*
	 * The data directory text, with its closing separator, ends at a NUL
	 * inside the field.  Without one there is no directory to name: a
	 * path made of a cut text could name another file.
	 */
	dir = reinterpret_cast<const char *>(&status) + statusdatadir;
	got = n - statusdatadir;
	if (got > datadirsize)
		got = datadirsize;
	dirlen = got > 0 ? (long)strnlen(dir, (size_t)got) : 0;
	if (got <= 0 || dirlen == got) {
		hputs("SETUP.DAT holds no data directory: the file is too short or its\r\n");
		hputs("data directory text has no end.  No user file was opened.\r\n");
		hflush();
		return 0;
	}

	memcpy(s, dir, (size_t)dirlen);
	memcpy(s + dirlen, "USER.IDX", filenamelen + 1);
	idx = hopen(s, hreadwrite);
	if (idx < 0) {
		say("%s not found.\r\n", s, strlen(s));
		hexplain();
		hflush();
		return 0;
	}
	memcpy(idxpath, s, sizeof s);
	memcpy(s + dirlen, "USER.LST", filenamelen + 1);
	lst = hopen(s, hreadwrite);
	if (lst < 0) {
		say("%s not found.\r\n", s, strlen(s));
		hexplain();
		rc = 0;
		if (hclose(idx) < 0) {
			ioerr("close", idxpath);
			rc = 1;
		}
		hflush();
		return rc;
	}

	/* Find each number's first entry; a partial last entry is none. */
	memset(firstentry, 0xff, sizeof firstentry);	/* every slot -1 */
	idxcount = 0;
	for (;;) {
		const long want = sizeof block / smalrecsize * smalrecsize;

		n = hread(idx, block, want);
		if (n < 0) {
			ioerr("read", idxpath);
			goto fail;
		}
		for (i = 0; i + smalrecsize <= n; i += smalrecsize, idxcount++) {
			unsigned number = gbit16(block + i + smalnumber);

			if (firstentry[number] < 0) {
				firstentry[number] = idxcount;
				memcpy(&firstbytes[number], block + i, smalrecsize);
			}
		}
		if (n < want)
			break;
	}

	/*
	 * The pass.  Record 0 is the board's own and is passed over.  Each
	 * active user is reported with the name as stored, converted, and
	 * written back to its own place; then its index entry follows, before
	 * the next user.  A record whose name does not change is not written:
	 * its bytes would be the same.
	 */
	for (pos = 0;; pos += tmp) {
		if (hseek(lst, pos) < 0) {
			ioerr("seek in", s);
			goto fail;
		}
		tmp = hread(lst, block, sizeof block);
		if (tmp < 0) {
			ioerr("read", s);
			goto fail;
		}
		for (i = 0; i + userrecsize <= tmp; i += userrecsize, count++) {
			if (count == 0)
				continue;
			memcpy(&u, block + i, sizeof u);
			if (u.inact & inactive)
				continue;
			say("Processing: %s\r\n", u.name, strnlen(u.name, namesize));
			titlecase(u.name);
			if (memcmp(u.name, block + i, namesize) != 0) {
				if (hseek(lst, (int64_t)count * userrecsize) < 0) {
					ioerr("seek in", s);
					goto fail;
				}
				if (hwrite(lst, &u, sizeof u) != (long)sizeof u) {
					ioerr("write", s);
					goto fail;
				}
			}

			if (count >= numbers || firstentry[count] < 0) {
				warn("No USER.IDX entry for user %ld; the index is left alone for that user.\r\n",
				    count, 0);
				continue;
			}
			idxcount = firstentry[count];
			smallist = firstbytes[count];
			memcpy(old, smallist.name, namesize);
			titlecase(smallist.name);
			if (memcmp(old, smallist.name, namesize) == 0)
				continue;
			if (hseek(idx, idxcount * smalrecsize) < 0) {
				ioerr("seek in", idxpath);
				goto fail;
			}
			if (hwrite(idx, &smallist, sizeof smallist) != (long)sizeof smallist) {
				ioerr("write", idxpath);
				goto fail;
			}
		}
		if (tmp < (long)sizeof block) {
			if (tmp % userrecsize != 0 && count > 0)
				warn("USER.LST ends in a partial record of %ld bytes (record %ld); it was left alone.\r\n",
				    tmp % userrecsize, count);
			break;
		}
	}

	rc = 0;
	if (hclose(lst) < 0) {
		ioerr("close", s);
		rc = 1;
	}
	if (hclose(idx) < 0) {
		ioerr("close", idxpath);
		rc = 1;
	}
	hflush();
	return rc;

fail:
	hputs("The run stopped there.  Running namecase again once the fault is mended\r\n");
	hputs("finishes the job; the users it already converted stay as they are.\r\n");
	hclose(lst);
	hclose(idx);
	hflush();
	return 1;
}
