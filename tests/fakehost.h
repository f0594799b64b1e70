/*
 * A host in memory, linked in place of the POSIX one: the board's files
 * are strings, the console is a string, the key is set by the test, and
 * any one operation on a user file can be made to fail.
 */
#ifndef FAKEHOST_H
#define FAKEHOST_H

#include <functional>
#include <string>

/*
 * The files; a backup is its user file's number plus fakebak, and the
 * copy a backup is made in, until it gets its name, plus faketmp: absent
 * while it has no name (an unnamed file), present under a name of its
 * own.
 */
enum {
	fakesetup, fakeidx, fakelst, fakeidxbak, fakelstbak, fakeidxtmp, fakelsttmp, fakenfiles,
	fakebak = fakeidxbak - fakeidx, faketmp = fakeidxtmp - fakeidx,
};

struct fakefile {
	bool present;		/* hopen finds it */
	std::string bytes;
	bool readonly;		/* it can be opened for reading only */
};

/* What a failing operation does. */
enum { faileio, failenospc, failshort };

struct fakestate {
	fakefile files[fakenfiles];
	std::string out;	/* all the console received */
	int key;		/* what hkey returns: 0 to 255, or -1 */
	bool consolefull;	/* hflush reports lost output */
	long ops;		/* operations on the user files and backups so far */
	long failat;		/* the operation, counting from 1, that fails; 0: none */
	int failkind;
	std::string failed;	/* "read", "seek", "write", "sync", "close", or for a backup
				   "lookup" (hfree), "create" or "name" (hkeep): what failed */
	int failedfile;		/* and on which file */
	std::string setupfails;	/* "read" or "close": that operation on SETUP.DAT fails */
	bool onefile;		/* USER.IDX and USER.LST are one file to hsame */
	bool nounnamed;		/* the file system has no unnamed files */
	bool nolink;		/* nor links */
	bool norename;		/* nor a rename that refuses to replace */
	std::string ways;	/* each hcreate and hkeep tried, as "unnamed named link rename " */
	std::string opened;	/* each hopen, as "name:mode " */
	/* After each read or write that succeeds: the file, "read" or "write", where and how much. */
	std::function<void(int file, const char *what, long pos, long n)> after;
};

extern fakestate fake;

/* A board with these files present, the key y, and no fault set. */
void fakereset(const std::string &setup, const std::string &idx, const std::string &lst);

#endif
