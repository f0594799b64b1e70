/* fuzzseeds: write the run target's seed inputs into a directory, one file each. */
#include <cstdio>
#include <fstream>
#include <string>

#include "fuzzseeds.h"

int
main(int argc, char **argv)
{
	int i = 0;

	if (argc != 2) {
		fprintf(stderr, "usage: fuzzseeds dir\n");
		return 2;
	}
	for (const std::string &s : runseeds()) {
		std::ofstream f(std::string(argv[1]) + "/seed" + std::to_string(i++), std::ios::binary);
		if (!f.write(s.data(), (std::streamsize)s.size()) || !f.flush()) {
			fprintf(stderr, "fuzzseeds: cannot write into %s\n", argv[1]);
			return 1;
		}
	}
	return 0;
}
