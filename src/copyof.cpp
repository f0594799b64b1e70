#include "copyof.h"

#include <cstring>

#include "host.h"
#include "records.h"
#include "titlecase.h"

enum {
	blockrecs = 64,		/* USER.LST records read at a time */
	numbers = 65536,	/* user numbers an entry can hold */
};

static unsigned char fileblock[blockrecs * userrecsize], copyblock[sizeof fileblock];
static int64_t filefirst[numbers], copyfirst[numbers];	/* each number's first entry, or -1 */

/* What a handle of the copy and the file's at its place tell. */
enum { nohandle, matches, renamed, recased };

/* The length of the handle in a name field: up to its NUL, or the whole field. */
static size_t
handlelen(const unsigned char *name)
{
	const void *nul = memchr(name, '\0', namesize);

	return nul == nullptr ? (size_t)namesize : (size_t)(static_cast<const unsigned char *>(nul) - name);
}

/*
 * The copy's handle was, and the file's is: the same, or what the case
 * rule makes of it, matches (a user left as it was, or converted); one
 * that differs in more than case, renamed since; one that differs in
 * case only but can't have come from it, recased.
 */
static int
compare(const unsigned char *was, const unsigned char *is)
{
	char conv[namesize];
	size_t n = handlelen(was), m = handlelen(is), i;

	if (n == 0 && m == 0)
		return nohandle;
	if (n != m)
		return renamed;
	memcpy(conv, was, namesize);
	titlecase(conv);
	if (memcmp(was, is, n) == 0 || memcmp(conv, is, n) == 0)
		return matches;
	for (i = 0; i < n; i++)
		if (upcase((char)was[i]) != upcase((char)is[i]))
			return renamed;
	return recased;
}

/* Tally one comparison into v; false once it is decided that the copy can't be. */
static bool
tally(int r, long user, copyverdict *v, long *both)
{
	if (r == nohandle)
		return true;
	++*both;
	if (r == matches)
		v->handles++;
	if (r != recased)
		return true;
	v->is = copyrecased;
	v->user = user;
	return false;
}

/* Records matched by place, a block at a time; a partial last record is not looked at. */
static int
listof(int h, int copy, copyverdict *v, long *both)
{
	int64_t pos;
	long n, m, k, whole;

	for (pos = 0;; pos += n) {
		n = hreadat(copy, copyblock, sizeof copyblock, pos);
		m = hreadat(h, fileblock, sizeof fileblock, pos);
		if (n < 0 || m < 0)
			return -1;
		if (n > m) {
			v->is = copylonger;
			return 0;
		}
		if (pos == 0 && n < userrecsize && m >= userrecsize) {
			v->is = copyempty;
			return 0;
		}
		whole = (n < m ? n : m) / userrecsize;
		for (k = 0; k < whole; k++) {
			if (!tally(compare(copyblock + k * userrecsize, fileblock + k * userrecsize),
				(long)(pos / userrecsize) + k, v, both))
				return 0;
		}
		if (n < (long)sizeof copyblock)
			return 0;
	}
}

/* Each user number's first whole entry in the file of h, into first, and the file's length. */
static int
firstentries(int h, int64_t *first, int64_t *len)
{
	const long want = (long)(sizeof fileblock / smalrecsize) * smalrecsize;
	int64_t pos;
	long n, k;

	memset(first, 0xff, numbers * sizeof *first);	/* every slot -1 */
	for (pos = 0;; pos += n) {
		n = hreadat(h, fileblock, want, pos);
		if (n < 0)
			return -1;
		for (k = 0; k + smalrecsize <= n; k += smalrecsize) {
			unsigned u = gbit16(fileblock + k + smalnumber);

			if (first[u] < 0)
				first[u] = pos + k;
		}
		if (n < want) {
			*len = pos + n;
			return 0;
		}
	}
}

/* Entries matched by user number, the first with it in each file. */
static int
indexof(int h, int copy, copyverdict *v, long *both)
{
	unsigned char was[smalrecsize], is[smalrecsize];
	int64_t copylen, filelen;
	long u;

	if (firstentries(copy, copyfirst, &copylen) < 0 || firstentries(h, filefirst, &filelen) < 0)
		return -1;
	if (copylen > filelen || (copylen < smalrecsize && filelen >= smalrecsize)) {
		v->is = copylen > filelen ? copylonger : copyempty;
		return 0;
	}
	for (u = 0; u < numbers; u++) {
		if (copyfirst[u] < 0 || filefirst[u] < 0)
			continue;
		if (hreadat(copy, was, smalrecsize, copyfirst[u]) != smalrecsize ||
		    hreadat(h, is, smalrecsize, filefirst[u]) != smalrecsize)
			return -1;
		if (!tally(compare(was, is), u, v, both))
			return 0;
	}
	return 0;
}

int
copyof(int h, int copy, int kind, copyverdict *v)
{
	long both = 0;
	int same;

	v->is = copymaybe;
	v->user = 0;
	v->handles = 0;
	same = hsame(h, copy);
	if (same < 0)
		return -1;
	if (same) {
		v->is = copyitself;
		return 0;
	}
	if ((kind == copylist ? listof(h, copy, v, &both) : indexof(h, copy, v, &both)) < 0)
		return -1;
	if (v->is == copymaybe && both > 0 && v->handles == 0)
		v->is = copyforeign;
	return 0;
}
