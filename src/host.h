/*
 * The host services the run stands on: the console and files by handle.
 * The hosts in posix/ and win/ provide them, in files by subject alike
 * on both sides; a test build links its own in their place.
 */
#ifndef HOST_H
#define HOST_H

#include <cstddef>
#include <cstdint>

/*
 * Make the process safe to run in before anything else happens: on POSIX,
 * each of the descriptors 0, 1 and 2 that is closed is opened on the null
 * device, so that no user file can get a console descriptor.  Returns 0,
 * or -1 when that can't be done; then nothing may be opened.
 */
int hstart(void);

/*
 * Console.  Output is buffered until hflush, which hkey does before it
 * waits; on a terminal each line goes out as it ends.  hputs writes the
 * program's own texts exactly; hputtext writes n bytes of text that came
 * from the files (a handle, a path), in the board's DOS character set;
 * hputname writes a name the host gave (hname, a host directory), in the
 * host's own.  hflush returns -1 when any console output so far could not
 * be written (a full disk, a closed pipe, a standard output that was
 * closed when the program started), else 0; the text that could not be
 * written is dropped either way.
 */
void hputs(const char *text);
void hputtext(const char *text, size_t n);
void hputname(const char *name);
int hflush(void);

/*
 * A standard output that is a file on disk could be one of the board's
 * files (namecase >> DATA/USER.IDX), so the console's text is held in
 * memory, not written, until hconsoleok: the run calls it once SETUP.DAT
 * and both user files are open, and so known not to be where standard
 * output or error goes (hopen refuses such a file).  Then the held text
 * is written and the console works as above; help and version, which
 * are no run, call it first.  hkey shows the held text (the banner and
 * the prompt) on the terminal the key comes from.  Before hconsoleok,
 * hflush writes no held text to standard output and drops it: what came
 * after the key (all of it with no key), the run's reason for stopping,
 * goes to standard error instead, unless that is a file on disk too.
 */
void hconsoleok(void);

/*
 * One key, unechoed and without Enter: 0 to 255, or -1 at end of input
 * (or when the key would come from a terminal that held text can't be
 * shown on).
 */
int hkey(void);

/*
 * Files by handle.  hopen opens an existing file, never creating it, for
 * reading and writing (hreadwrite) or for reading only (hreadonly); path
 * is the text the board gives, mapped to a host name here.  A negative
 * handle means it could not be opened; hexplain then prints the lines the
 * host can add to the program's "not found" (why, when the name is there
 * but could not be opened, or is ambiguous).  It returns hnothing when it
 * had no line to add, hsaid when each line it printed is ended by "\r\n",
 * hrefused when it printed the path and the system's reason for
 * refusing the open and left that line for the run to end, and hheld
 * when it printed the path of a file another program holds in a way
 * that keeps this one out (a share mode, on Windows), for the run to say
 * so.
 *
 * A backup is made whole before it has its name.  hfree tells whether
 * no file has h's host name with suffix added (1) or one has (0, the
 * reason "File exists"); hbeside is that name, for the operator's eyes
 * (the directories to it with their links resolved, the last part as
 * it is), and hopenby opens the file it names for reading only, as
 * hopen does, refusing one that is not a regular file (a symbolic
 * link, a device).  hcreate makes a new file for a copy of the file of
 * handle h, in the directory of h's host name, for reading and writing:
 * with hunnamed a file with no name at all, with hnamed one under a
 * fresh name of its own that says it is an incomplete copy (h's name
 * with suffix, "-incomplete-" and six characters).  hcopymode gives it
 * the read, write and execute permissions of the file of h, where the
 * host keeps them by file: 0, or -1 where the system or the file system
 * refused (FAT can't store them).  hkeep gives such a file the name h's
 * host name with suffix, never replacing a file that has it, and makes
 * the name reach stable storage: hbylink links it there (a named one
 * then loses its own name), hbyrename renames a named one.  Then it
 * looks at the name again: hnotcopy when it leads to another file than
 * the copy, which a system whose names for open files are not its own
 * can do (a /proc that is not the kernel's); that name is not the
 * copy's, and is left as it is.  hname of such a file is the name hkeep
 * gives, from the start.  hdiscard closes and removes a file that
 * hcreate made, under the names it has.  hcreate and hkeep return
 * hcannot where the system or the file system has no such file or no
 * such way (FAT has neither unnamed files nor links; a link that fails
 * for any reason but a file under the name), so that the next way can
 * be tried.
 *
 * hreadat and hwriteat move exactly n bytes at offset off of the file, as
 * pread and pwrite do: a handle has no position.  hreadat returns fewer
 * only at end of file; a negative offset is refused.  hsync makes what was
 * written to h reach stable storage.  hsame tells whether two handles
 * name one file (1) or not (0).  hstillnamed tells whether h's host name, in
 * the directory it was found in, still leads to the file of h (1), or to
 * another file or none (0, with the reason): another program may have
 * put a new file in its place, or moved it away.  hwritable tells whether the file of a
 * handle opened for reading only could be opened for writing too (1) or
 * not (0, with the reason), or -1 where that can't be told.  hname is the host's full name of the file of
 * h, for the operator's eyes, with every symbolic link resolved.  All that
 * return a number return -1 on failure, with the system's words for it
 * in hreason().
 */
enum { hreadwrite, hreadonly };
enum { hunnamed, hnamed };		/* hcreate: a file with no name, or with one of its own */
enum { hbylink, hbyrename };		/* hkeep: how the file gets its name */
enum { hcannot = -2 };			/* no such file or way here: try the next */
enum { hnotcopy = -3 };			/* hkeep: the name leads to another file */
enum { hnothing, hsaid, hrefused, hheld };	/* hexplain: what it printed */

int hopen(const char *path, int mode);
int hexplain(void);

/*
 * After an hopen that succeeded, what the host can say of how DOS read
 * its path, each line ended by "\r\n": with hallnotes, a "Note:" for each
 * name DOS reads another way than the text spells it (DATAFILES is
 * DATAFILE to DOS), and with either, a "Warning:" for each host name
 * beside the one opened that a host user would take for the name as
 * spelled, which is not the board's.  A line printed once already in
 * the run (the two user files share a directory) is not printed again.
 * With hagain, each "Warning:" line it printed so far, again, for a
 * preview to end with.  Returns how many lines it printed.
 */
enum { hallnotes, hwarnings, hagain };
int hnotes(int which);
int hfree(int h, const char *suffix);
const char *hbeside(int h, const char *suffix);
int hopenby(int h, const char *suffix);
int hcreate(int h, const char *suffix, int kind);
int hcopymode(int bak, int h);
int hkeep(int h, int how);
int hdiscard(int h);
long hreadat(int h, void *buf, long n, int64_t off);
long hwriteat(int h, const void *buf, long n, int64_t off);
int hsync(int h);
int hsame(int a, int b);
int hstillnamed(int h);
int hwritable(int h);
const char *hname(int h);
int hclose(int h);
const char *hreason(void);

/*
 * A file of the operator's, not the board's (the handles to keep): the
 * whole of the file of host name name, as the command line gives it,
 * read into buf, at most max bytes.  Nothing but a regular file is
 * opened, and not one the console's output goes to.  Returns the count
 * read, fewer only at the end of the file, or -1 with hreason().  No
 * handle is left open.
 */
long hreadfile(const char *name, char *buf, long max);

/*
 * The file in the operator's directory dir (a host name, as the command
 * line gives it) that has the name of the file of h in its own
 * directory, for reading only, as hopenby opens one: nothing but a
 * regular file, not a symbolic link under that name, and not one the
 * console's output goes to.  A restore reads its copy of a user file so.
 */
int hopenin(const char *dir, int h);

/*
 * Other programs on a user file.  hclaim, on a handle opened for reading
 * and writing, takes an advisory write lock on the whole file for as long
 * as it stays open, which another namecase and a board that locks both
 * respect; on one opened for reading only it takes nothing and only
 * looks.  It returns what stands in a run's way:
 *
 *	hunheld	nothing seen: the lock is taken, where one was asked for
 *	hwriter	another process held the file open for writing when hopen
 *		opened it (a board that keeps its files open)
 *	hlocked	another process holds a lock on it
 *	hrival	that process, writer or locker, is another namecase
 *	hleased	(only looking) another process holds a lease on it, as a file
 *		server does for a client's cached copy: a run's open for
 *		writing waits for it to give the lease up, and fails if it
 *		does not
 *
 * or -1 on failure, with hreason().  who tells which process, where it
 * could be found: pid 0 when not; command, its command name as the
 * system keeps it (bytes that process chose, not yet fit for a console),
 * and unseen, how many processes could not be looked at in the search.
 * With hunheld, a nonzero unseen means that no writer could be ruled out
 * among them: the system could not answer for the file as a whole.
 * procs tells, of a search, whether the system showed every process to
 * it: hprocsome where the list may leave out processes it may not look
 * at (a /proc mounted to hide them), hprocnone where there was no list
 * at all; then no writer could be ruled out among those either.  self:
 * the holder is this process, by a descriptor it was started with.
 */
enum { hunheld, hwriter, hlocked, hrival, hleased };
enum { hprocall, hprocsome, hprocnone };

struct hholder {
	long pid;
	char command[32];
	long unseen;
	int procs;
	bool self;
	bool noleases = false;	/* a preview could not read the system's list of leases */
};

int hclaim(int h, hholder *who);

/*
 * Whether another process holds a lease on the file of h, which a run's
 * open for writing would ask it to give up (a file server's, on Linux):
 * 1 with who, 0, or -1 where that can't be told, with the reason.  A
 * preview asks it of SETUP.DAT, which it does not claim.
 */
int hleaseheld(int h, hholder *who);

/*
 * What a preview can't see without opening a file for writing, as it
 * never does, or making one: hblindholder, a program that holds a file
 * open and lets no other program write it (a share mode that denies
 * writing, on Windows); hblindmount, a file system mounted read-only
 * (Wine tells a Windows program no such thing).  0 where hclaim,
 * hwritable and hcanmake see all that would stop a run.
 */
enum { hblindholder = 1, hblindmount = 2 };
int hpreviewblind(void);

/*
 * Whether a new file could be made beside the file of h, as a backup is
 * (this user may create files in its directory, on a file system that
 * can be written): 1, 0 with the reason, or -1 where that can't be told,
 * with the reason.
 */
int hcanmake(int h);

#endif
