/*
 * A board in a fresh directory for the end-to-end tests: its files built
 * whole from their records, and the utility's own texts.
 */
#ifndef BOARD_H
#define BOARD_H

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "boardfile.h"
#include "expect.h"
#include "runner.h"

/* Two files equal byte for byte, or where they first differ. */
inline ::testing::AssertionResult
same(const std::string &got, const std::string &want)
{
	size_t i;

	if (got == want)
		return ::testing::AssertionSuccess();
	for (i = 0; i < got.size() && i < want.size() && got[i] == want[i]; i++)
		;
	return ::testing::AssertionFailure() << "sizes " << got.size() << " and " << want.size() <<
	    ", first difference at byte " << i;
}

inline const std::string banner =
    "BOSKAN util to change all upper case handles to first letter upper case,\r\n"
    "rest of the letters in word lower case.\r\n"
    "Example: 'THE USER NAME' would be 'The User Name'\r\n\r\n"
    "Continue [y/N]: ";
inline const std::string go = banner + "\r\n";
inline const std::string nosetup =
    "SETUP.DAT not found.\r\nRun this util from your BOSKAN root directory.\r\n";

/* The lines of a run in dir, which holds no SETUP.DAT: where it was looked for too. */
inline std::string
nosetupin(const std::string &dir)
{
	return nosetup + "SETUP.DAT is not in " + hostshown(dir) + ".\r\n";
}
/*
 * The line for a path through dir, the test's own directory, whose name
 * (namecase.XXXXXX) DOS reads as another (NAMECASE.XXX), so that the path
 * is not found there.
 */
inline std::string
notdosname(const std::string &dir)
{
	const std::string parent = dir.substr(0, dir.rfind('/')), base = dir.substr(dir.rfind('/') + 1);
	std::string dos = base.substr(0, base.find('.') + 4);

	for (char &c : dos)
		c = (char)toupper((unsigned char)c);
	return base + " is " + dos + " to DOS, and " + dos + " is not in " + hostshown(parent) + "; " +
	    hostshown(dir) + " is not that name to DOS.\r\n";
}

/*
 * The note a run or a preview says of user file path (as the board's
 * text spells it) once it has the file open and saw nothing holding it,
 * where a writer that takes no lock can't be looked for: the macOS-like
 * build, with no lease and no list of processes.  Nothing elsewhere.
 */
inline std::string
unseenfile(const std::string &path)
{
	if (!maclike())
		return "";
	return "Note: no other program was seen holding " + path + " open for writing, but there is no list of "
	    "processes at /proc: a board would not be seen.\r\n";
}

/* Those of both user files in data directory dir (SETUP.DAT's text), USER.IDX's first, as a run says them. */
inline std::string
unseen(const std::string &dir = "DATA\\")
{
	return unseenfile(dir + "USER.IDX") + unseenfile(dir + "USER.LST");
}

/* What ends the line that says why SETUP.DAT could not be opened, in a run. */
inline const std::string setupneeds = "; namecase opens it for reading and writing, as the board does, but never writes it.\r\n";

struct user {
	std::string name;
	unsigned inact;
};

struct entry {
	std::string name;
	unsigned number;
};

/* USER.LST from its records, record 0 first; record n is filled from seed n. */
inline std::string
userlist(const std::vector<user> &users)
{
	std::string b;
	unsigned n = 0;

	for (const user &u : users)
		b += userbytes(u.name, u.inact, n++);
	return b;
}

/* USER.IDX from its entries; entry k is filled from seed 1000 + k. */
inline std::string
nameindex(const std::vector<entry> &entries)
{
	std::string b;
	unsigned k = 1000;

	for (const entry &e : entries)
		b += entrybytes(e.name, e.number, k++);
	return b;
}

inline std::string
processing(const std::vector<std::string> &names)
{
	std::string s;

	for (const std::string &n : names)
		s += "Processing: " + n + "\r\n";
	return s;
}

class run : public ::testing::Test {
protected:
	std::string root;

	void SetUp() override { root = maketemp(); }
	void TearDown() override { removetree(root); }

	std::string at(const std::string &rel) const { return root + "/" + rel; }
	void put(const std::string &rel, const std::string &bytes) const
	{
		std::filesystem::create_directories(std::filesystem::path(at(rel)).parent_path());
		writefile(at(rel), bytes);
	}
	std::string get(const std::string &rel) const { return readfile(at(rel)); }

	/* A board whose SETUP.DAT names DATA\ and whose user files are given. */
	void board(const std::string &lst, const std::string &idx) const
	{
		put("SETUP.DAT", setupbytes("DATA\\", 7));
		put("DATA/USER.LST", lst);
		put("DATA/USER.IDX", idx);
	}
	outcome yes(const std::vector<std::string> &env = {}) const { return runprog(root, "y", env); }
};
#endif
