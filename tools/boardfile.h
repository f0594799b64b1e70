/*
 * Builders for the board's files, byte for byte, for the tests, the demo
 * and the benchmark.  Every byte a builder does not set comes from a
 * pattern drawn from the seed, NULs and upper-half bytes included, so that
 * a byte that does not survive a run shows.
 */
#ifndef BOARDFILE_H
#define BOARDFILE_H

#include <string>

/* SETUP.DAT: a setup record whose datadir holds dir and its NUL. */
std::string setupbytes(const std::string &dir, unsigned seed);

/*
 * One USER.LST record holding name (its NUL follows when it is shorter
 * than the field) and the inact byte.
 */
std::string userbytes(const std::string &name, unsigned inact, unsigned seed);

/* One USER.IDX entry holding name and the user number. */
std::string entrybytes(const std::string &name, unsigned number, unsigned seed);

void writefile(const std::string &path, const std::string &bytes);
std::string readfile(const std::string &path);

#endif
