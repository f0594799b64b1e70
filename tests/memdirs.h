/*
 * An in-memory host tree under the DOS path mapper, in place of a
 * system's directories: either system's answers, chosen by memwindows.
 * A directory's path is its names from the top, each followed by '/'
 * ("" is the top); a file's has no closing '/'.
 */
#ifndef MEMDIRS_H
#define MEMDIRS_H

#include <string>
#include <vector>

#include "pathsys.h"

/*
 * Windows' answers: a letter no variable maps is the system's own drive,
 * Z: the top of the tree (as Wine's Z: is the host's root) and every
 * other one empty; the top is Z:'s root.  Else POSIX's: no drives of the
 * system's own, and the top is its own "..".
 */
extern bool memwindows;

/*
 * Start again with these nodes: a directory ends in '/', and one in "#/"
 * can't be listed; "name|ALT" is a node whose short name on Windows is
 * ALT.
 */
void memtree(const std::vector<std::string> &paths);

/*
 * The current directory, with the name the shell knows it by when that
 * is another way there (via, empty for none); and NAMECASE_DRIVE_<letter>
 * (empty: unset, "=": set to the empty string, "?": a directory that is
 * not there).
 */
void memcwd(const std::string &dir, const std::string &via = "");
void memvar(char letter, const std::string &dir);

/* The path of the node a mapped place is, or "?" for none. */
std::string mempath(const pdir *dir, const std::string &leaf);

/* Map text on the tree: 0 with the path of the node found, or -1; the line, if any, in hint. */
int memmap(const std::string &text, std::string &path, std::string &hint);

/*
 * What the last memmap said of the place it found: each note, then each
 * warning, flattened, after "Note: " or "Warning: ".  And each name it
 * reached on the way, as its directory lists it, in order.
 */
extern std::vector<std::string> memsaid;
extern std::vector<std::string> memreached;

#endif
