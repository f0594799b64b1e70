/*
 * Random boards for the tests on the real binary: handles of any length
 * and bytes, active and inactive users, and an index in any order with
 * duplicates, gaps, stale numbers and partial entries.
 */
#ifndef RANDOMBOARD_H
#define RANDOMBOARD_H

#include <random>
#include <string>

#include "boardfile.h"
#include "records.h"

/* A handle of random length, up to a whole field with no NUL, from bytes a board may hold. */
inline std::string
randomname(std::mt19937 &g)
{
	static const std::string plain = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-'.,";
	std::string s;
	size_t len = g() % 4 == 0 ? g() % (namesize + 1) : 3 + g() % 16, i;

	for (i = 0; i < len; i++) {
		unsigned r = g() % 100;

		if (r < 60)
			s += plain[g() % plain.size()];
		else if (r < 80)
			s += ' ';
		else if (r < 90)
			s += (char)(0x80 + g() % 0x80);
		else if (r < 95)
			s += "\t\x1b\x01\x7f"[g() % 4];
		else
			s += (char)(1 + g() % 0xff);
	}
	return s;
}

struct tree {
	std::string dir, lst, idx;
};

/*
 * A random board: active and inactive users with random inact bytes, an
 * index in random order with duplicates, gaps and stale numbers, and
 * sometimes a partial last record or entry.
 */
inline tree
randomtree(unsigned seed)
{
	static const char *const dirs[] = { "DATA\\", "", "data/", "DATA\\\\" };
	std::mt19937 g(seed);
	tree t;
	unsigned users = g() % 40, entries = g() % 50, n;

	t.dir = dirs[g() % 4];
	for (n = 0; n <= users; n++)
		t.lst += userbytes(randomname(g), g() % 3 == 0 ? (g() % 256) | 1 : (g() % 256) & ~1u, g());
	if (g() % 5 == 0)
		t.lst += userbytes(randomname(g), 0, g()).substr(0, 1 + g() % (userrecsize - 1));
	for (n = 0; n < entries; n++) {
		unsigned number = g() % 10 == 0 ? g() % 65536 : g() % (users + 4);

		t.idx += entrybytes(randomname(g), number, g());
	}
	if (g() % 5 == 0)
		t.idx += entrybytes(randomname(g), g() % (users + 1), g()).substr(0, 1 + g() % (smalrecsize - 1));
	return t;
}

#endif
