#include "titlecase.h"

#include "records.h"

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
