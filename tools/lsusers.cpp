/*
 * lsusers: list a board's users as USER.LST and USER.IDX hold them.
 *
 *	lsusers datadir
 *
 * Each USER.LST record after record 0 shows its user number, whether it
 * is active and its handle; each USER.IDX entry its position, user number
 * and handle, between double quotes.  A handle is shown as namecase shows
 * it: to a file or a pipe as its stored bytes; on a terminal each byte as
 * its code page 437 glyph where the locale is UTF-8, and elsewhere bytes
 * outside printable ASCII as '?', so that no byte of a handle acts as a
 * control.
 */
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#ifndef _WIN32
#include <langinfo.h>
#endif
#include <unistd.h>

#include "boardfile.h"
#include "glyphs.h"
#include "records.h"

enum { rawbytes, utf8glyphs, asciionly };

/* How handles are shown on standard output. */
static int
pickmode(void)
{
	if (!isatty(STDOUT_FILENO))
		return rawbytes;
#ifndef _WIN32
	if (setlocale(LC_CTYPE, "") != nullptr && strcmp(nl_langinfo(CODESET), "UTF-8") == 0)
		return utf8glyphs;
#endif
	return asciionly;
}

static std::string
shown(const char *field, int mode)
{
	std::string s = "\"";
	int i;

	for (i = 0; i < namesize && field[i] != '\0'; i++) {
		unsigned char c = (unsigned char)field[i];

		if (mode == rawbytes)
			s += (char)c;
		else if (mode == utf8glyphs)
			s += cp437[c];
		else if (c >= 0x20 && c < 0x7f)
			s += (char)c;
		else
			s += '?';
	}
	return s + "\"";
}

int
main(int argc, char **argv)
{
	std::string lst, idx;
	size_t n;
	int mode;

	if (argc != 2) {
		fprintf(stderr, "usage: lsusers datadir\n");
		return 2;
	}
	try {
		lst = readfile(std::string(argv[1]) + "/USER.LST");
		idx = readfile(std::string(argv[1]) + "/USER.IDX");
	} catch (const std::exception &e) {
		fprintf(stderr, "lsusers: %s\n", e.what());
		return 1;
	}
	mode = pickmode();
	printf("USER.LST\n   user  state     handle\n");
	for (n = 1; (n + 1) * userrecsize <= lst.size(); n++) {
		const char *r = lst.data() + n * userrecsize;
		printf("  %5zu  %-8s  %s\n", n,
		    (r[userinact] & inactive) ? "inactive" : "active", shown(r, mode).c_str());
	}
	printf("USER.IDX\n  entry   user  handle\n");
	for (n = 0; (n + 1) * smalrecsize <= idx.size(); n++) {
		const char *e = idx.data() + n * smalrecsize;
		printf("  %5zu  %5u  %s\n", n,
		    gbit16((const unsigned char *)e + smalnumber), shown(e, mode).c_str());
	}
	return 0;
}
