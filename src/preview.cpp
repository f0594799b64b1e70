/*
 * The preview's look at each user the record sweep takes: what would
 * change, record and entry, read and counted, and nothing written.
 */
#include <cstdio>
#include <cstring>

#include "run.h"
#include "titlecase.h"

/*
 * In a preview: the entry of user usernum, read just now into entry:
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

/* In a preview: the entry of user usernum, whose handle is username, as read, and what it would become. */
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
 * In a preview: what would change for user usernum, record and entry, in
 * the order of the users; nothing for a user whose entry the board moved,
 * which a run leaves alone with its record.
 */
int
preview(const boardfiles &b, const entrymap &m, long usernum, const char *old, const char *name, tally &t)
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
	}
	if (hasentry)
		previewentry(m, usernum, old, entry, t);
	else
		noentry(usernum, t);
	return 0;
}
