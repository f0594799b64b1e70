/*
 * What the tests of the options share with the backup's: a small board
 * that shows every kind of preview line, the line of --yes, a preview's
 * note under Wine, a file's real name as the utility shows it, and the
 * fixture that runs the utility with options and looks at the whole tree.
 */
#ifndef OPTIONBOARD_H
#define OPTIONBOARD_H

#include <cstdlib>
#include <string>
#include <vector>

#include "board.h"
#include "runner.h"
#include "snapshot.h"

inline const std::string yesline = banner + "y (--yes)\r\n";

/*
 * After the files a preview names, under Wine: what it can't see without
 * opening a file for writing, the holder that denies writing and a file
 * system mounted read-only, of which Wine says nothing.
 */
inline std::string
blindnote(void)
{
	return onwine() ? "Note: what a preview can't tell here: a program that holds a user file open\r\n"
			  "and lets no other program write it, and whether a file system is mounted\r\n"
			  "read-only (Wine does not say); a run would find either and stop.\r\n" : "";
}

/*
 * A board that shows every kind of preview line: a handle that changes, an
 * inactive user, a handle already in title case whose entry is not, an
 * entry whose text differs from the handle, a user without an entry, and
 * one with nothing to change.
 */
inline const std::vector<user> smallusers = {
	{ "SYSOP", 0 },
	{ "THE USER NAME", 0 },
	{ "OLD TIMER", 1 },
	{ "Ann Lee", 0 },
	{ "JOHN SMITH", 0 },
	{ "NO ENTRY", 0 },
	{ "Done Already", 0 },
};
inline const std::vector<entry> smallentries = {
	{ "THE USER NAME", 1 },
	{ "OLD TIMER", 2 },
	{ "ANN LEE", 3 },
	{ "JOHN S", 4 },
	{ "Done Already", 6 },
};
inline const std::string smalllst = userlist(smallusers);
inline const std::string smallidx = nameindex(smallentries);

/* The full name of a file, links resolved, as the utility shows it (hostshown). */
inline std::string
realname(const std::string &path)
{
	char *p = realpath(path.c_str(), nullptr);
	std::string s = p != nullptr ? hostshown(p) : "(" + path + " has no real name)";

	free(p);
	return s;
}

/* Runs with options on the board, and the whole tree looked at before and after. */
class optionboard : public run {
protected:
	outcome with(const std::vector<std::string> &args, const std::string &input = "") const
	{
		runopts o;

		o.args = args;
		return runwith(root, input, o);
	}

	snapshot snap() const { return snaptree(root); }
	void age() const { agetree(root); }

	/* A board whose user files are given, aged. */
	void aged(const std::string &lst, const std::string &idx) const
	{
		board(lst, idx);
		age();
	}
};

#endif
