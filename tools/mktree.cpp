/*
 * mktree: write a board's SETUP.DAT, USER.LST and USER.IDX from a readable
 * description.
 *
 *	mktree description rootdir
 *
 * Each line of the description is blank, a # comment, or one of
 *	datadir TEXT		the data directory as SETUP.DAT names it
 *	user INACT "HANDLE"	the next USER.LST record, from record 0 on;
 *				INACT is the inact byte (0x01: inactive)
 *	entry NUMBER "HANDLE"	the next USER.IDX entry
 * A handle may hold \xNN for any byte, \\ and \".  The user files go to
 * the data directory under rootdir, with backslashes read as separators;
 * a drive letter and leading separators are dropped, so that nothing is
 * written outside rootdir, and a datadir with a ".." is refused.
 */
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "boardfile.h"

static void
fail(long line, const std::string &why)
{
	fprintf(stderr, "mktree: line %ld: %s\n", line, why.c_str());
	exit(1);
}

static std::string
handle(const std::string &rest, long line)
{
	size_t a = rest.find('"'), b = rest.rfind('"'), i;
	std::string h;

	if (a == std::string::npos || b == a)
		fail(line, "handle must be in double quotes");
	for (i = a + 1; i < b; i++) {
		if (rest[i] != '\\') {
			h += rest[i];
		} else if (i + 1 < b && rest[i + 1] == 'x' && i + 3 < b) {
			h += (char)strtoul(rest.substr(i + 2, 2).c_str(), nullptr, 16);
			i += 3;
		} else if (i + 1 < b) {
			h += rest[++i];
		}
	}
	return h;
}

/* Where datadir text puts the user files below the root; false for a ".." in it. */
static bool
under(const std::string &text, std::filesystem::path &p)
{
	std::string part;
	size_t i = 0;

	p.clear();
	if (text.size() >= 2 && isalpha((unsigned char)text[0]) && text[1] == ':')
		i = 2;
	for (;; i++) {
		if (i < text.size() && text[i] != '\\' && text[i] != '/') {
			part += text[i];
			continue;
		}
		if (part == "..")
			return false;
		if (!part.empty() && part != ".")
			p /= part;
		part.clear();
		if (i >= text.size())
			return true;
	}
}

int
main(int argc, char **argv)
{
	std::string dir, lst, idx, text, word, rest;
	std::filesystem::path data;
	unsigned users = 0, entries = 0;
	long line = 0;

	if (argc != 3) {
		fprintf(stderr, "usage: mktree description rootdir\n");
		return 2;
	}
	std::ifstream in(argv[1]);
	if (!in) {
		fprintf(stderr, "mktree: cannot read %s\n", argv[1]);
		return 1;
	}
	try {
		while (std::getline(in, text)) {
			std::istringstream ls(text);
			line++;
			if (!(ls >> word) || word[0] == '#')
				continue;
			rest.clear();
			std::getline(ls >> std::ws, rest);
			if (word == "datadir" && !under(rest, data))
				fail(line, "datadir " + rest + " leads out of the root directory");
			else if (word == "datadir")
				dir = rest;
			else if (word == "user")
				lst += userbytes(handle(rest, line),
				    (unsigned)strtoul(rest.c_str(), nullptr, 0), users++);
			else if (word == "entry")
				idx += entrybytes(handle(rest, line),
				    (unsigned)strtoul(rest.c_str(), nullptr, 0), 1000 + entries++);
			else
				fail(line, "unknown word " + word);
		}
		std::filesystem::path root(argv[2]);
		std::filesystem::create_directories(root / data);
		writefile((root / "SETUP.DAT").string(), setupbytes(dir, 1));
		writefile((root / data / "USER.LST").string(), lst);
		writefile((root / data / "USER.IDX").string(), idx);
	} catch (const std::exception &e) {
		fprintf(stderr, "mktree: %s\n", e.what());
		return 1;
	}
	return 0;
}
