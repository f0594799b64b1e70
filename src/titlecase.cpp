#include "titlecase.h"

#include "records.h"

#include <cstddef>
#include <cstring>

char
locase(char ch)
{
	unsigned char c = (unsigned char)ch;

	if (c >= 'A' && c <= 'Z')
		c += 'a' - 'A';
	return (char)c;
}

char
upcase(char ch)
{
	unsigned char c = (unsigned char)ch;

	if (c >= 'a' && c <= 'z')
		c -= 'a' - 'A';
	return (char)c;
}

bool
lowerin(const char *name)
{
	int i;

	for (i = 0; i < namesize && name[i] != '\0'; i++)
		if (upcase(name[i]) != name[i])
			return true;
	return false;
}

/* Whether the capital ASCII letter at i of old is lower case in name. */
static bool
lowered(const char *old, const char *name, int i)
{
	return old[i] != name[i] && upcase(old[i]) == old[i];
}

bool
flattens(const char *old, const char *name)
{
	int i;

	if (!lowerin(old))
		return false;
	for (i = 0; i < namesize && old[i] != '\0'; i++)
		if (lowered(old, name, i))
			return true;
	return false;
}

/*
 * The capitals of code page 437 from 0x80 up: Ç Ä Å É Æ Ö Ü Ñ, and the
 * Greek Γ Σ Φ Θ Ω.
 */
static bool
highcapital(char ch)
{
	static const unsigned char caps[] = { 0x80, 0x8e, 0x8f, 0x90, 0x92, 0x99, 0x9a, 0xa5,
		0xe2, 0xe4, 0xe8, 0xe9, 0xea };
	unsigned char c = (unsigned char)ch;
	size_t i;

	for (i = 0; i < sizeof caps; i++)
		if (caps[i] == c)
			return true;
	return false;
}

bool
strands(const char *old, const char *name)
{
	int start, i, len;
	bool high, low;

	for (len = 0; len < namesize && old[len] != '\0'; len++)
		;
	for (start = 0; start < len; start = i + 1) {
		high = low = false;
		for (i = start; i < len && old[i] != ' '; i++) {
			high = high || (i > start && highcapital(old[i]));
			low = low || lowered(old, name, i);
		}
		if (high && low)
			return true;
	}
	return false;
}

/*
 * Title-case the handle in a name field of namesize bytes, in place: lower
 * every letter, then raise the first character and each character that
 * follows a space.  Only the space starts a word.  The handle ends at the
 * first NUL, or at the end of the field if it has none; no byte after it
 * is touched.
 */
void
titlecase(char *name)
{
	int i, len;

	for (len = 0; len < namesize && name[len] != '\0'; len++)
		name[len] = locase(name[len]);
	if (len > 0)
		name[0] = upcase(name[0]);
	for (i = 1; i < len; i++)
		if (name[i - 1] == ' ')
			name[i] = upcase(name[i]);
}

size_t
handlelen(const char *field)
{
	const void *nul = memchr(field, '\0', namesize);

	return nul == nullptr ? (size_t)namesize : (size_t)(static_cast<const char *>(nul) - field);
}

bool
samehandle(const char *a, const char *b)
{
	const size_t n = handlelen(a);

	return n == handlelen(b) && memcmp(a, b, n) == 0;
}

/* Whether the n bytes of now are those of head up to some place, and those of tail from there. */
static bool
spliced(const char *head, const char *tail, const char *now, size_t n)
{
	size_t i = 0;

	while (i < n && now[i] == head[i])
		i++;
	return memcmp(now + i, tail + i, n - i) == 0;
}

int
splitof(const char *was, const char *now)
{
	char made[namesize];
	size_t n = handlelen(was);

	if (n != handlelen(now))
		return 0;
	memcpy(made, was, namesize);
	titlecase(made);
	return (spliced(made, was, now, n) ? cutmade : 0) | (spliced(was, made, now, n) ? cutback : 0);
}

bool
madeof(const char *was, const char *now)
{
	return splitof(was, now) != 0;
}
