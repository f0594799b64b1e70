/*
 * lsusers: list a board's users as USER.LST and USER.IDX hold them.
 *
 *	lsusers datadir
 *
 * Each USER.LST record after record 0 shows its user number, whether it
 * is active and its handle; each USER.IDX entry its position, user number
 * and handle.  Bytes outside printable ASCII show as \xNN.
 */
#include <cstdio>
#include <string>

#include "fixture.h"
#include "records.h"

static std::string
shown(const char *field)
{
	std::string s = "\"";
	int i;

	for (i = 0; i < namesize && field[i] != '\0'; i++) {
		unsigned char c = (unsigned char)field[i];
		char hex[8];

		if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"') {
			s += (char)c;
		} else {
			snprintf(hex, sizeof hex, "\\x%02x", c);
			s += hex;
		}
	}
	return s + "\"";
}

int
main(int argc, char **argv)
{
	std::string lst, idx;
	size_t n;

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
	printf("USER.LST\n   user  state     handle\n");
	for (n = 1; (n + 1) * userrecsize <= lst.size(); n++) {
		const char *r = lst.data() + n * userrecsize;
		printf("  %5zu  %-8s  %s\n", n,
		    (r[userinact] & inactive) ? "inactive" : "active", shown(r).c_str());
	}
	printf("USER.IDX\n  entry   user  handle\n");
	for (n = 0; (n + 1) * smalrecsize <= idx.size(); n++) {
		const char *e = idx.data() + n * smalrecsize;
		printf("  %5zu  %5u  %s\n", n,
		    gbit16((const unsigned char *)e + smalnumber), shown(e).c_str());
	}
	return 0;
}
