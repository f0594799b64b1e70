/*
 * What a run must leave, worked out here from the rules themselves, apart
 * from the program: the case rule, the first entry from the start of
 * USER.IDX for each user, and the bytes that may change at all.
 */
#ifndef EXPECT_H
#define EXPECT_H

#include <string>

struct expected {
	std::string lst, idx;	/* the user files after one whole run */
	std::string out;	/* what the run prints after the prompt's line end */
};

/* The handle in a name field of namesize bytes at p, title-cased. */
std::string refcase(const char *p);

/*
 * One whole run over these user files, with a data directory that opens;
 * with upperonly, as with -u: a handle holding a lower-case ASCII letter
 * is passed over, with its entry.
 */
expected expectrun(const std::string &lst, const std::string &idx, bool upperonly = false);

/*
 * Whether after may have come from before by a run, stopped anywhere: the
 * same size, and every byte that differs lies in the name field of a whole
 * record (from record first on, recsize bytes each) before the field's end
 * and holds that byte of the title-cased name.  Otherwise why says where.
 */
bool mayfollow(const std::string &before, const std::string &after, size_t recsize,
    size_t first, std::string &why);

#endif
