/*
 * fuzzseeds: write the fuzz target's seed inputs into a directory: a few
 * small boards in the target's input form, each showing one thing.
 */
#include <cstdio>
#include <fstream>
#include <string>

#include "records.h"

static std::string
rec(const std::string &name, unsigned inact, unsigned seed)
{
	std::string r = name.substr(0, namesize);

	r.resize(namesize, '\0');
	return r + (char)inact + (char)seed;
}

static std::string
entry(const std::string &name, unsigned number)
{
	std::string e = name.substr(0, namesize);

	e.resize(namesize, '\0');
	return e + (char)(number & 0xff) + (char)(number >> 8);
}

static std::string
board(unsigned flags, const std::string &dir, const std::string &entries, const std::string &records)
{
	return std::string(1, (char)flags) + (char)dir.size() + dir +
	    (char)(entries.size() / smalrecsize) + entries + '\0' + records;
}

int
main(int argc, char **argv)
{
	const std::string users = rec("SYSOP", 0, 1) + rec("THE USER NAME", 0, 2) +
	    rec("OLD ONE", 1, 3) + rec("JEAN-LUC", 0x80, 4) + rec("R2D2  X", 0xfe, 5);
	const std::string index = entry("JEAN-LUC", 3) + entry("OLD ONE", 2) +
	    entry("THE USER", 1) + entry("JEAN-LUC TWO", 3) + entry("R2D2  X", 4);
	const std::string seeds[] = {
		board(0, "DATA\\", index, users),
		board(0, "", entry("A B", 1), rec("S", 0, 0) + rec("a b", 0, 1) + "\x01\x02"),
		board(0, "C:\\BBS\\DATA\\", index.substr(0, 2 * smalrecsize), users),
		board(0, std::string(datadirsize, 'D'), index, users),
		board(0x01, "DATA\\", index, users),
		board(0x10, "DATA\\", index, users),
		board(0, "DATA\\", index, rec("S", 0, 0) + rec("ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE", 0, 7) +
		    rec("\x90" "COLE \x1b[2J", 0, 8)),
	};
	int i = 0;

	if (argc != 2) {
		fprintf(stderr, "usage: fuzzseeds dir\n");
		return 2;
	}
	for (const std::string &s : seeds) {
		std::ofstream f(std::string(argv[1]) + "/seed" + std::to_string(i++), std::ios::binary);
		if (!f.write(s.data(), (std::streamsize)s.size())) {
			fprintf(stderr, "fuzzseeds: cannot write into %s\n", argv[1]);
			return 1;
		}
	}
	return 0;
}
