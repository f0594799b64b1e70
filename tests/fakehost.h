/*
 * A host in memory, linked in place of the POSIX one: the board's files
 * are strings, the console is a string, the key is set by the test, and
 * any one operation on a user file can be made to fail.
 */
#ifndef FAKEHOST_H
#define FAKEHOST_H

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host.h"

/*
 * The files; a backup is its user file's number plus fakebak, and the
 * copy a backup is made in, until it gets its name, plus faketmp: absent
 * while it has no name (an unnamed file), present under a name of its
 * own.  A copy in the operator's directory fake.copydir, which hopenin
 * opens, is its user file's number plus fakedir.
 */
enum {
	fakesetup, fakeidx, fakelst, fakeidxbak, fakelstbak, fakeidxtmp, fakelsttmp, fakeidxdir, fakelstdir, fakenfiles,
	fakebak = fakeidxbak - fakeidx, faketmp = fakeidxtmp - fakeidx, fakedir = fakeidxdir - fakeidx,
};

struct fakefile {
	bool present;		/* hopen finds it */
	std::string bytes;
	bool readonly;		/* it can be opened for reading only */
};

/* A write not yet flushed: what a power loss may keep or drop. */
struct fakewrite {
	int file;
	long pos;
	std::string bytes;
};

/*
 * What a failing operation does: EIO, ENOSPC, a short write, or a write
 * to a copy (a backup) that stores other bytes than it was given and
 * says it went through, as a disk that fails without telling can.
 */
enum { faileio, failenospc, failshort, failsilent };

struct fakestate {
	fakefile files[fakenfiles];
	std::string out;	/* all the console received */
	std::string own;	/* of that, the program's own texts (hputs) alone */
	int key;		/* what hkey returns: 0 to 255, or -1 */
	bool consolefull;	/* hflush reports lost output */
	long ops;		/* operations on the user files and backups so far: each
				   read or write (at its offset: there is no seek), sync,
				   close, and for a backup lookup, create and name */
	long failat;		/* the operation, counting from 1, that fails; 0: none */
	int failkind;
	std::string failed;	/* "read", "write", "sync", "close", or for a backup
				   "lookup" (hfree), "create" or "name" (hkeep): what failed */
	int failedfile;		/* and on which file */
	std::string setupfails;	/* "read" or "close": that operation on SETUP.DAT fails */
	bool onefile;		/* USER.IDX and USER.LST are one file to hsame */
	int setupis;		/* fakeidx or fakelst: SETUP.DAT is that file to hsame; else -1 */
	bool unsure;		/* hsame can't tell */
	bool nounnamed;		/* the file system has no unnamed files */
	bool nolink;		/* nor links */
	bool norename;		/* nor a rename that refuses to replace */
	bool nomode;		/* nor a file's permissions: hcopymode is refused */
	int misnames;		/* fakelstbak or fakeidxbak: hkeep gives that name to its user file,
				   not the copy (a false /proc); 0: neither */
	int isuser[fakenfiles];	/* a .bak that is a user file under another name, to hsame: which */
	std::string ways;	/* each hcreate and hkeep tried, as "unnamed named link rename " */
	std::string opened;	/* each hopen, as "name:mode " */
	int openedrw;		/* how many of them were for reading and writing */
	long consoleok;		/* the length of out when hconsoleok was called, or -1 */
	int held[fakenfiles];	/* what hclaim tells of each file: hunheld, hwriter, ..., or -1 */
	hholder holder;		/* and who, for any file held */
	long unseen;		/* processes not looked at, for a file not held */
	int procs;		/* and how many processes the system showed: hprocall, ... */
	std::string claimed;	/* each hclaim, as "name:mode " */
	int previewblind;	/* hpreviewblind: what a preview can't see (hblindholder ...) */
	std::map<std::string, std::string> ownfiles;	/* the operator's files hreadfile reads, by name */
	std::string copydir;	/* the operator's directory that holds fakeidxdir and fakelstdir */
	int canmake;		/* hcanmake: 1, 0 (EACCES), or -1 (can't tell) */
	bool replaced[fakenfiles];	/* hstillnamed: another file has taken this one's name */
	bool namedfails;	/* hstillnamed can't tell */
	/*
	 * After each read, write or sync that succeeds: the file, "read",
	 * "write" or "sync", where and how much.
	 */
	std::function<void(int file, const char *what, long pos, long n)> after;
	/*
	 * Before each operation that ops counts, and before it is counted:
	 * the file, what ("read", "write", "sync", "close", "lookup",
	 * "create", "name"), and for a read or write where and how much, with
	 * a write's bytes.  The file of a create or lookup is the user file.
	 */
	std::function<void(int file, const char *what, long pos, const char *bytes, long n)> before;

	/*
	 * The power model.  durable holds each file as of its last hsync, and
	 * unflushed the writes since, in order; a name given by hkeep is on
	 * disk at once (the host flushes the directory), and the copy's bytes
	 * go with it, flushed or not.  When the operation numbered
	 * crashat (as ops counts) is about to happen, the power fails: both
	 * are kept in crashdurable and crashunflushed, crashed is set, and the
	 * run goes on as if nothing had happened.
	 */
	std::string durable[fakenfiles];
	std::vector<fakewrite> unflushed;
	long crashat;
	bool crashed;
	std::string crashdurable[fakenfiles];
	bool crashpresent[fakenfiles];	/* which files had their names on disk then */
	std::vector<fakewrite> crashunflushed;
};

extern fakestate fake;

/* A board with these files present, the key y, and no fault set. */
void fakereset(const std::string &setup, const std::string &idx, const std::string &lst);

/* The power fails now, if it has not yet failed in this run. */
void fakecrash(void);

/*
 * A file as the disk holds it after the power failed: its bytes as of its
 * last flush, with those of the writes since that keep(i) chooses, the
 * i-th of crashunflushed, each kept whole or not at all.
 */
std::string fakeafterloss(int file, const std::function<bool(size_t)> &keep);

/*
 * Which of the writes in crashunflushed a power loss keeps, by pattern:
 * 0 none, 1 all, 2 those to USER.LST, 3 those to USER.IDX, 4 every other
 * from the first, 5 every other from the second, else a choice seeded by
 * the pattern.
 */
std::vector<bool> fakekept(unsigned pattern);

#endif
