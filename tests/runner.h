/* Running the built utility in a directory of its own, as an operator would. */
#ifndef RUNNER_H
#define RUNNER_H

#include <string>
#include <vector>

#include <sys/types.h>

struct outcome {
	int status;		/* exit status, or 128 + the signal that ended it */
	std::string out;	/* all it wrote to standard output */
	std::string err;	/* and to standard error */
};

/* How the utility is started, beyond its directory and its input. */
struct runopts {
	std::vector<std::string> env;	/* extra "NAME=value" settings */
	std::vector<std::string> args;	/* its arguments */
	long fsize = 0;		/* files may not grow past this; SIGXFSZ has its default */
	long killafter = 0;	/* SIGKILL once it has written this many bytes */
	int closed = 0;		/* bit n set: descriptor n (0, 1, 2) is closed when it starts */
	bool unprivileged = false;	/* as root, it runs as the user nobody, from a copy
					   nobody can reach (under Wine in the prefix
					   NAMECASE_TEST_NOBODY_WINEPREFIX) */
	bool enterfirst = false;	/* as root, it enters its directory before it becomes
					   nobody, as after sudo -u from a directory that
					   user can't enter */
	std::string preload;	/* a library for LD_PRELOAD */
	std::string stdoutfile;	/* standard output goes to this file (such as /dev/full), not to out */
	std::string stderrfile;	/* and standard error to this one, not to err (appended to, both) */
	int inherit = -1;	/* a descriptor of the suite's it is started holding, as its descriptor 3 */
	std::vector<std::string> program;	/* the words that start another program in its place */
	int terminal = -1;	/* a pseudo-terminal's slave for startprog: the controlling terminal
				   of a session of its own, and its standard descriptors */
	std::vector<int> ignored;	/* on a terminal: these signals ignored, as nohup or a shell's
					   background job leaves them; the others at the system's
					   defaults, none blocked, whatever the suite has */
	bool nonblocking = false;	/* on a terminal: the terminal left in non-blocking mode */
	bool job = false;	/* on a terminal: started as a shell starts a job, in a process group of
				   its own in the foreground (tcgetpgrp on the master side tells it),
				   below a parent in the session's first group that ends when it
				   does, with its status (128 + a signal), so that a stop signal
				   stops it */
};

/*
 * Run the utility with dir as its current directory (entered a part at a
 * time when its name is too long for the system) and input as its
 * standard input.  With fsize, files may not be written past that many
 * bytes; SIGXFSZ, which a write past them sends, has its default action
 * (it ends a program that does not ignore it), but under Wine, which
 * can't ignore it for a Windows program.  With killafter, the run is ended by SIGKILL once it has written
 * that many bytes.  A run that takes longer than a few seconds ends by
 * SIGALRM.
 *
 * The utility is the one built beside the tests, or the program that
 * NAMECASE_TEST_BIN names; NAMECASE_TEST_LAUNCHER, when set, is a command
 * (words separated by spaces) that is run with it, such as an emulator.
 */
outcome runwith(const std::string &dir, const std::string &input, const runopts &o);
/*
 * Start it as runwith does, on the terminal o.terminal (which the caller
 * reads and writes through the master side), without a core file, and
 * return at once: its process id.
 */
pid_t startprog(const std::string &dir, const runopts &o);

/*
 * Start it as runwith does, but on pipes, and return at once: its
 * process id, with in the pipe to its standard input and out the one
 * from its standard output (its standard error is the suite's).
 */
pid_t startpiped(const std::string &dir, const runopts &o, int &in, int &out);
outcome runprog(const std::string &dir, const std::string &input,
    const std::vector<std::string> &env = {}, long fsize = 0, long killafter = 0);

/*
 * The settings that load lib into the utility before its other libraries.
 * A sanitizer runtime wants to be first and stops the program otherwise,
 * so it is told not to check (a setting other programs ignore).
 */
std::vector<std::string> preloadenv(const std::string &lib);

/* lib, or a copy of it where the loader can take it (a path with a space or a colon). */
std::string preloadable(const std::string &lib);

/*
 * The utility and the words before it (NAMECASE_TEST_LAUNCHER), for a
 * test that starts it itself.
 */
std::vector<std::string> command(void);

/*
 * Whether the utility under test is the Windows program under Wine.
 * Where Windows rightly differs, a test says so with this: the reasons
 * in the system's words, a drive letter without its variable, which is
 * the real drive there, and the host names it shows, which hostshown
 * gives (under Wine the Windows name of a path through drive Z:).
 */
bool onwine(void);
std::string hostshown(const std::string &path);

/*
 * Whether the utility under test is the macOS-like build of the POSIX
 * program (NAMECASE_MACLIKE): on Linux, without the calls of Linux's own
 * that macOS lacks (no lease, no search of /proc, no open file
 * description lock, no inode flags, no unnamed file, no O_PATH).  A test
 * that needs one of them says so with this and is skipped there; one
 * whose program does otherwise there, as macOS does, expects that.  Not
 * under Wine: the Windows program is no such build.
 */
bool maclike(void);

/*
 * The reason the utility gives where POSIX says posix (strerror's words):
 * the same, or under Wine the words of the Windows error Wine makes of it.
 */
std::string sysword(const std::string &posix);

/* The uid and gid an unprivileged run has: nobody's as root, our own otherwise. */
unsigned runuid(void);
unsigned rungid(void);

/* Hand a tree to the user an unprivileged run has (as root: chown it to nobody). */
void giveaway(const std::string &dir);

/* The program prog as found on PATH, or "" where it is not. */
std::string onpath(const char *prog);

/* A fresh directory under the system's temporary directory, and its removal. */
std::string maketemp(void);
void removetree(const std::string &dir);

#endif
