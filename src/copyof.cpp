#include "copyof.h"

#include <cstring>

#include "host.h"
#include "keep.h"
#include "records.h"
#include "titlecase.h"


/* What a handle of the copy and the file's at its place tell. */
enum { nohandle, asitwas, converted, renamed, recased };

/* The length of the handle in a name field of bytes. */
static size_t
handlelen(const unsigned char *name)
{
	return handlelen(reinterpret_cast<const char *>(name));
}

/*
 * The copy's handle was, and the file's is: the same, asitwas; what the
 * case rule makes of it, converted (or partly, where a write of the one
 * over the other was cut short, a conversion's or a restore's); one
 * that differs in more than case, renamed since; one that differs in
 * case only but can't have come from it, recased.
 */
static int
compare(const unsigned char *was, const unsigned char *is)
{
	size_t n = handlelen(was), m = handlelen(is), i;

	if (n == 0 && m == 0)
		return nohandle;
	if (n != m)
		return renamed;
	if (memcmp(was, is, n) == 0)
		return asitwas;
	if (madeof(reinterpret_cast<const char *>(was), reinterpret_cast<const char *>(is)))
		return converted;
	for (i = 0; i < n; i++)
		if (upcase((char)was[i]) != upcase((char)is[i]))
			return renamed;
	return recased;
}

/*
 * What a run would still do to an active user's handle was, left as it
 * was: nothing (0: also where keep lists it); change it (1), and with no
 * lower-case letter in it, with -u too (2).
 */
static int
workleft(const unsigned char *was, const unsigned char *rec, const keeplist *keep)
{
	char conv[namesize];
	size_t n = handlelen(was), i;

	if ((rec[userinact] & inactive) || (keep != nullptr && keeping(*keep, (const char *)was) >= 0))
		return 0;
	memcpy(conv, was, namesize);
	titlecase(conv);
	if (memcmp(conv, was, n) == 0)
		return 0;
	for (i = 0; i < n; i++)
		if (upcase((char)was[i]) != (char)was[i])
			return 1;
	return 2;
}

/*
 * Count one comparison into v; false once it is decided that the copy
 * can't be: strict, at a handle recased, which a copy from before a
 * conversion can't leave beside its file unless the file was changed
 * since; else such a handle counts as one the file does not hold as it
 * was or converted, as a rename does.
 */
static bool
reckon(int r, long user, bool strict, copyverdict *v)
{
	if (r == nohandle)
		return true;
	v->handles++;
	if (r == asitwas || r == converted)
		v->matched++;
	if (r != recased || !strict)
		return true;
	v->is = copyrecased;
	v->user = user;
	return false;
}

/* Records matched by place, a block at a time, past record 0; a partial last record is not looked at. */
static int
listof(int h, int copy, const keeplist *keep, bool strict, copyverdict *v, copywork &w)
{
	int64_t pos;
	long n, m, k, whole, rec;

	for (pos = 0;; pos += n) {
		n = hreadat(copy, w.copy, sizeof w.copy, pos);
		if (n < 0) {
			v->unread = copy;
			return -1;
		}
		m = hreadat(h, w.own, sizeof w.own, pos);
		if (m < 0) {
			v->unread = h;
			return -1;
		}
		if (n > m) {
			v->is = copylonger;
			return 0;
		}
		if (pos == 0 && n < 2 * userrecsize && m >= 2 * userrecsize) {
			v->is = copyempty;
			return 0;
		}
		whole = (n < m ? n : m) / userrecsize;
		for (k = pos == 0 ? 1 : 0; k < whole; k++) {
			const unsigned char *was = w.copy + k * userrecsize, *is = w.own + k * userrecsize;
			const int r = compare(was, is);

			rec = (long)(pos / userrecsize) + k;
			if (!reckon(r, rec, strict, v))
				return 0;
			if (r == asitwas) {
				const int work = workleft(was, is, keep);

				v->left += work > 0;
				v->leftupper += work == 2;
			}
		}
		if (n < (long)sizeof w.copy)
			return 0;
	}
}

/*
 * Each user number's first whole entry in the file of h, into first, up
 * to limit bytes (-1: all), and how many bytes were read.
 */
static int
firstentries(int h, int64_t *first, int64_t limit, int64_t *len, copywork &w)
{
	const long want = (long)(sizeof w.own / smalrecsize) * smalrecsize;
	int64_t pos;
	long n, k;

	memset(first, 0xff, usernumbers * sizeof *first);	/* every slot -1 */
	for (pos = 0;; pos += n) {
		n = hreadat(h, w.own, want, pos);
		if (n < 0)
			return -1;
		for (k = 0; k + smalrecsize <= n; k += smalrecsize) {
			unsigned u = gbit16(w.own + k + smalnumber);

			if (first[u] < 0)
				first[u] = pos + k;
		}
		if (n < want || (limit >= 0 && pos + n > limit)) {
			*len = pos + n;
			return 0;
		}
	}
}

/*
 * Entries matched by user number, the first with it in each file.  The
 * copy is read no further than one byte past the file's length: a copy
 * longer than that is told so without reading it all.
 */
static int
indexof(int h, int copy, bool strict, copyverdict *v, copywork &w)
{
	unsigned char was[smalrecsize], is[smalrecsize];
	int64_t copylen, filelen;
	long u;

	if (firstentries(h, w.filefirst, -1, &filelen, w) < 0) {
		v->unread = h;
		return -1;
	}
	if (firstentries(copy, w.copyfirst, filelen, &copylen, w) < 0) {
		v->unread = copy;
		return -1;
	}
	if (copylen > filelen || (copylen < smalrecsize && filelen >= smalrecsize)) {
		v->is = copylen > filelen ? copylonger : copyempty;
		return 0;
	}
	for (u = 0; u < usernumbers; u++) {
		if (w.copyfirst[u] < 0 || w.filefirst[u] < 0)
			continue;
		if (hreadat(copy, was, smalrecsize, w.copyfirst[u]) != smalrecsize) {
			v->unread = copy;
			return -1;
		}
		if (hreadat(h, is, smalrecsize, w.filefirst[u]) != smalrecsize) {
			v->unread = h;
			return -1;
		}
		if (!reckon(compare(was, is), u, strict, v))
			return 0;
	}
	return 0;
}

int
useris(int h, int other, int copy)
{
	int same;

	same = hsame(h, copy);
	if (same != 0 || other < 0)
		return same;
	same = hsame(other, copy);
	return same > 0 ? 2 : same;
}

int
copyof(int h, int other, int copy, int kind, const keeplist *keep, copyverdict *v, copywork &w, bool strict)
{
	int which;

	*v = {};
	v->is = copymaybe;
	v->unread = -1;
	which = useris(h, other, copy);
	if (which < 0)
		return -1;
	if (which > 0) {
		v->is = copyitself;
		v->user = which - 1;
		return 0;
	}
	if ((kind == copylist ? listof(h, copy, keep, strict, v, w) : indexof(h, copy, strict, v, w)) < 0)
		return -1;
	if (v->is == copymaybe && v->matched * 2 < v->handles)
		v->is = copyforeign;
	return 0;
}
