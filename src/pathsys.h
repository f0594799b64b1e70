/*
 * What the DOS path mapper (dosmap.cpp, over the parts of
 * dosmapparts.h) stands on: directories by handle, each system's own.
 * posix/dirs.cpp provides them on POSIX systems, win/dirs.cpp on
 * Windows, and the path fuzz target an in-memory tree.  They return
 * facts; the mapper holds the rules, and doswords.cpp phrases the lines.
 *
 * Names a directory lists are in the host's own characters (UTF-8 on
 * Windows).  A name to show is built by the mapper from a base the
 * system gives (a drive's variable, the current directory) and the
 * names on the way, psep between them.
 */
#ifndef PATHSYS_H
#define PATHSYS_H

#include <string>
#include <vector>

#include "dospath.h"

struct pdir;			/* an open directory: each system's own */

/* Why a call failed. */
enum {
	pgone,			/* there is no such directory: "not found" says it all */
	pinside,		/* the directory refused to be listed or entered */
	pnamed,			/* the entry named refused: not a directory, can't be entered */
	plink,			/* the entry named is a symbolic link that can't be followed */
	pvalue,			/* a drive variable's value names no directory an emulator mounts */
	pnocwd,			/* the system could not give a drive's current directory */
	poffdrive,		/* it gave one that is not a full name on that drive: words, a host name */
};

struct pfail {
	int kind;
	std::string words;	/* the system's, without closing full stop */
	char relative = 0;	/* pvalue: the drive whose current directory the value
				   is relative to, or 0 for a value on no drive or share */
};

struct pname {
	std::string name;	/* as the directory lists it */
	std::string alt;	/* the system's own short name for it, or empty */
};

/*
 * The current directory, and the base of its name to show (empty parts
 * when it can't be had).  via is the name the shell knows it by when
 * that is another way there, through a symbolic link (POSIX's PWD), so
 * that ".." by name from it may lead elsewhere; else empty.
 */
pdir *pcwd(std::string &base, std::vector<std::string> &parts, std::string &via, pfail &f);

/*
 * The directory NAMECASE_DRIVE_<letter> names, links followed, and its
 * name to show: set tells whether the variable is unset, set to the
 * empty string (the drive is not mapped, on every system), or set.  A
 * value that names a drive's current directory rather than a directory
 * (D:dosbox on Windows) fails with pvalue; a bare drive (C:) is its root.
 */
enum { punset, pblank, pset };

pdir *pvar(char letter, int &set, std::string &shown, pfail &f);

/*
 * A drive letter that no variable maps: the system's own drive (its
 * root, or with oncwd its current directory) where it has drives, with
 * its name to show; nullptr with pgone where it has none, or with
 * pnocwd or poffdrive when the drive's current directory can't be had.
 */
pdir *pdrive(char letter, bool oncwd, std::string &base, std::vector<std::string> &parts, pfail &f);

/* The directory name in d, links followed. */
pdir *pinto(pdir *d, const std::string &name, pfail &f);

/* The directory above d: 1, 0 when d is the top of the host's tree, -1 on failure. */
int pparent(pdir *d, pdir *&up, pfail &f);

/* The drive letter whose root the top of the host's tree is, 0 for one with no letter (a share), -1 when it is no DOS drive. */
int ptopdrive(pdir *top);

/* The names in d, but . and .. */
int plist(pdir *d, std::vector<pname> &names, pfail &f);

/* Whether name in d can be reached, links followed: 0, or -1. */
int preach(pdir *d, const std::string &name, pfail &f);

/* Whether a and b are one directory: 1, 0 when not, -1 when that can't be told. */
int psame(pdir *a, pdir *b, pfail &f);

void pclose(pdir *d);

/* The board's text as a name in the host's own characters. */
std::string phost(const std::string &text);

/* What separates the names in a name to show. */
extern const char psep;

#endif
