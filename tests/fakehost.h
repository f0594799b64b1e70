/*
 * A host in memory, linked in place of the POSIX one: the board's three
 * files are strings, the console is a string, the key is set by the test,
 * and any one operation on a user file can be made to fail.
 */
#ifndef FAKEHOST_H
#define FAKEHOST_H

#include <string>

enum { fakesetup, fakeidx, fakelst, fakenfiles };

struct fakefile {
	bool present;		/* hopen finds it */
	std::string bytes;
};

/* What a failing operation does. */
enum { faileio, failenospc, failshort };

struct fakestate {
	fakefile files[fakenfiles];
	std::string out;	/* all the console received */
	int key;		/* what hkey returns: 0 to 255, or -1 */
	long ops;		/* reads, seeks, writes and closes of the user files so far */
	long failat;		/* the operation, counting from 1, that fails; 0: none */
	int failkind;
	std::string failed;	/* "read", "seek", "write" or "close": what failed */
	int failedfile;		/* and on which file */
};

extern fakestate fake;

/* A board with these files present, the key y, and no fault set. */
void fakereset(const std::string &setup, const std::string &idx, const std::string &lst);

#endif
