/*
 * The host services on POSIX systems: a buffered console on standard
 * output, one raw key from standard input, and files by descriptor.
 */
#include "host.h"

#include "consolesys.h"
#include "gate.h"
#include "glyphs.h"
#include "hostlive.h"
#include "hostline.h"
#include "boardpath.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <langinfo.h>
#include <sys/select.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif
#include <termios.h>
#include <unistd.h>

enum {
	outsize = 8192,		/* console bytes held before they are written */
	keyquiet = 30,		/* ms without input that ends the bytes after a key */
};

static char out[outsize];
static size_t outlen;
static bool outlost;		/* some console output could not be written */
static bool outgone;		/* standard output was closed when the program started */
static int linebyline = -1;	/* standard output is a terminal: each line goes out as it ends */
static char reason[256];

static void
setreason(int e)
{
	snprintf(reason, sizeof reason, "%s", strerror(e));
}

const char *
hreason(void)
{
	return reason;
}

/*
 * Before anything is opened, descriptors 0, 1 and 2 must be taken: a file
 * opened while one of them is closed would get it, and console text
 * would be written into it.  A closed one is opened on the null device.
 */
int
hstart(void)
{
	int fd, got;

	for (fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++) {
		if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
			continue;
		got = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
		if (got != fd)
			return -1;
		if (fd == STDOUT_FILENO)
			outgone = true;
	}
	/*
	 * A console that goes away (a closed pipe) must not stop the run
	 * between a user's record and its index entry: its text is dropped.
	 * A write past the file size limit (ulimit -f) fails with EFBIG and
	 * is reported like any refused write, rather than end the program
	 * half way through the users.
	 */
	if (signal(SIGPIPE, SIG_IGN) == SIG_ERR)
		return -1;
#ifdef SIGXFSZ
	if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR)
		return -1;
#endif
	return 0;
}

/* Write n bytes to fd whole: 0, or -1 when they could not all be written. */
static int
writeall(int fd, const char *p, size_t n)
{
	size_t off;
	ssize_t k;

	for (off = 0; off < n; off += (size_t)k) {
		k = write(fd, p + off, n - off);
		if (k < 0 && errno == EINTR) {
			k = 0;
			continue;
		}
		if (k <= 0)
			return -1;
	}
	return 0;
}

/*
 * Write the console buffer.  A failure is dropped, and remembered: the run
 * goes on without its console rather than stop between a record and its
 * index entry.
 */
static void
writeout(void)
{
	if (outgone && outlen > 0)
		outlost = true;
	else if (outlen > 0 && writeall(STDOUT_FILENO, out, outlen) < 0)
		outlost = true;
	outlen = 0;
}

static void
putbytes(const char *p, size_t n)
{
	size_t k;
	bool line = false;

	if (linebyline < 0)
		linebyline = isatty(STDOUT_FILENO);
	while (n > 0) {
		if (outlen == outsize)
			writeout();
		k = outsize - outlen;
		if (k > n)
			k = n;
		memcpy(out + outlen, p, k);
		line = line || memchr(p, '\n', k) != nullptr;
		outlen += k;
		p += k;
		n -= k;
	}
	if (line && linebyline)
		writeout();
}

/*
 * How text from the files and names from the host are shown on a
 * descriptor.  To a file or a pipe they go as stored, so that a log keeps
 * the real bytes.  On a terminal no byte of them may act as a control:
 * in a UTF-8 locale each byte of the files shows as its code page 437
 * glyph, and elsewhere bytes outside printable ASCII show as '?'.
 */
enum { unknown, rawbytes, utf8glyphs, asciionly };
static int textmode = unknown;	/* standard output's */

static int
pickmode(int fd)
{
	std::string saved;
	const char *old;
	int mode;

	if (!isatty(fd))
		return rawbytes;
	old = setlocale(LC_CTYPE, nullptr);
	saved = old != nullptr ? old : "C";
	setlocale(LC_CTYPE, "");
	mode = strcmp(nl_langinfo(CODESET), "UTF-8") == 0 ? utf8glyphs : asciionly;
	setlocale(LC_CTYPE, saved.c_str());
	return mode;
}

/* Bytes of the well-formed UTF-8 character at p, or 0. */
static size_t
utf8len(const unsigned char *p, size_t left)
{
	size_t n, i;

	if (p[0] < 0x80)
		return 1;
	if (p[0] >= 0xc2 && p[0] <= 0xdf)
		n = 2;
	else if (p[0] >= 0xe0 && p[0] <= 0xef)
		n = 3;
	else if (p[0] >= 0xf0 && p[0] <= 0xf4)
		n = 4;
	else
		return 0;
	if (n > left)
		return 0;
	for (i = 1; i < n; i++)
		if ((p[i] & 0xc0) != 0x80)
			return 0;
	if ((p[0] == 0xe0 && p[1] < 0xa0) || (p[0] == 0xed && p[1] >= 0xa0) ||
	    (p[0] == 0xf0 && p[1] < 0x90) || (p[0] == 0xf4 && p[1] >= 0x90))
		return 0;
	return n;
}

/* Bytes shown go to to, or to the console buffer when to is null. */
static void
emit(std::string *to, const char *p, size_t n)
{
	if (to != nullptr)
		to->append(p, n);
	else
		putbytes(p, n);
}

/*
 * Show n bytes of a kind in mode.  The program's own texts go as they
 * are.  A name from the host is in the host's own character set: on a
 * UTF-8 terminal its characters are shown as they are, but for controls
 * (C0, DEL, C1) and bytes that are not UTF-8, which show as '?'; on
 * another terminal only printable ASCII shows.
 */
static void
show(std::string *to, int kind, const char *text, size_t n, int mode)
{
	const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
	size_t i, k;

	if (kind == ownwords || mode == rawbytes) {
		emit(to, text, n);
		return;
	}
	for (i = 0; i < n; i += k) {
		k = 1;
		if (kind == boardtext && mode == utf8glyphs) {
			emit(to, cp437[p[i]], strlen(cp437[p[i]]));
			continue;
		}
		if (kind == hostname)
			k = utf8len(p + i, n - i);
		if (k > 1 && mode == utf8glyphs && !(p[i] == 0xc2 && p[i + 1] < 0xa0))
			emit(to, text + i, k);
		else if (p[i] >= 0x20 && p[i] < 0x7f)
			emit(to, text + i, 1);
		else
			emit(to, "?", 1);
		if (k == 0)
			k = 1;
	}
}

/* The console gate's questions and writes (consolesys.h). */
int
cdisk(int stream)
{
	struct stat st;

	if (fstat(stream == cstdout ? STDOUT_FILENO : STDERR_FILENO, &st) < 0)
		return -1;
	return S_ISREG(st.st_mode) ? 1 : 0;
}

void
cput(int kind, const char *text, size_t n)
{
	if (textmode == unknown)
		textmode = pickmode(STDOUT_FILENO);
	show(nullptr, kind, text, n, textmode);
}

int
cflushout(void)
{
	writeout();
	return outlost ? -1 : 0;
}

void
coutgone(void)
{
	outgone = true;
	outlen = 0;
}

/*
 * Held pieces on standard error, or on the terminal the key comes from:
 * standard error when it is a terminal, else the controlling terminal.
 */
int
cwriteheld(int stream, const std::vector<heldpiece> &held, size_t first)
{
	std::string text;
	int fd = STDERR_FILENO, rc;
	size_t i;

	if (stream == cprompt && !isatty(fd)) {
		do
			fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
		while (fd < 0 && errno == EINTR);
		if (fd < 0)
			return -1;
	}
	const int mode = pickmode(fd);
	for (i = first; i < held.size(); i++)
		show(&text, held[i].kind, held[i].text.data(), held[i].text.size(), mode);
	rc = writeall(fd, text.data(), text.size());
	if (fd != STDERR_FILENO && close(fd) < 0)
		rc = -1;
	return rc;
}

/*
 * The key.  On a terminal it is read raw: no echo, no line editing, no
 * signal keys (Ctrl-C arrives as 0x03), no flow control.  The terminal's
 * settings come back on every path out but SIGKILL, also when a signal
 * ends the program while it waits, and while a stop signal holds it, as
 * a full-screen program does: they are taken again when it goes on.
 */
static struct termios saved, rawset;
static volatile sig_atomic_t rawmode;

/* Whether this process's group has the terminal: only then are the raw settings taken again. */
static bool
foreground(void)
{
	return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

/*
 * The settings back, then the signal's default: the program ends by it,
 * or dumps its core.  rawmode is cleared first, so that no later handler
 * takes the raw settings again.
 */
static void
onsignal(int sig)
{
	if (rawmode) {
		rawmode = 0;
		tcsetattr(STDIN_FILENO, TCSANOW, &saved);
	}
	signal(sig, SIG_DFL);
	raise(sig);
}

/*
 * The settings back, then stopped as SIGTSTP's default stops it; at
 * SIGCONT the handler goes on from its raise and the key is read raw
 * again.  A stop by SIGSTOP can't be caught: SIGCONT takes the raw
 * settings again after it too, where a shell put its own meanwhile.
 */
static void
onstop(int sig)
{
	struct sigaction sa, old;
	sigset_t set;
	int e = errno;

	if (rawmode && foreground())	/* in the background the terminal is the shell's */
		tcsetattr(STDIN_FILENO, TCSANOW, &saved);	/* SIGTTOU is blocked here: no stop for it */
	memset(&sa, 0, sizeof sa);
	sa.sa_handler = SIG_DFL;
	sigemptyset(&sa.sa_mask);
	sigaction(sig, &sa, &old);
	sigemptyset(&set);
	sigaddset(&set, sig);
	raise(sig);
	sigprocmask(SIG_UNBLOCK, &set, nullptr);	/* the stop happens here */
	sigprocmask(SIG_BLOCK, &set, nullptr);
	sigaction(sig, &old, nullptr);
	if (rawmode && foreground())
		tcsetattr(STDIN_FILENO, TCSANOW, &rawset);
	errno = e;
}

/* Continued: raw again, but only in the foreground (bg leaves the terminal to the shell). */
static void
oncontinue(int)
{
	int e = errno;

	if (rawmode && foreground())
		tcsetattr(STDIN_FILENO, TCSANOW, &rawset);
	errno = e;
}

/*
 * The signals whose default ends the program and that a caller can send
 * at the prompt.  SIGPIPE and SIGXFSZ are ignored from the start.  The
 * faults (SIGSEGV and its kind) end it too, by kill or by a real fault,
 * and keep their core, but in a sanitizer build: there the sanitizers
 * handle them, to report the fault.
 */
static const int endsigs[] = {
	SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifndef NAMECASE_SANITIZED
	SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGTRAP,
#ifdef SIGSYS
	SIGSYS,
#endif
#endif
#ifdef SIGPOLL
	SIGPOLL,
#endif
#ifdef SIGPWR
	SIGPWR,
#endif
#ifdef SIGSTKFLT
	SIGSTKFLT,
#endif
};

static const int stopsigs[] = { SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT };

enum {
	nfixed = sizeof endsigs / sizeof endsigs[0],
	nstops = sizeof stopsigs / sizeof stopsigs[0],
	maxsigs = nfixed + nstops + 64,	/* and the real-time signals */
};

static int catching[maxsigs];	/* the signals hkey has taken */
static sigset_t ours;		/* all of them, blocked while a handler runs */
static struct sigaction oldacts[maxsigs];	/* and what they had */
static int ncatching;

/* Take sig for the handler, unless it is ignored (SIGHUP under nohup) or the caller handles it. */
static void
catchsig(int sig, const struct sigaction &sa)
{
	struct sigaction old;

	if (ncatching == maxsigs || sigaction(sig, nullptr, &old) < 0 || old.sa_handler != SIG_DFL ||
	    (old.sa_flags & SA_SIGINFO))
		return;
	if (sigaction(sig, &sa, nullptr) < 0)
		return;
	catching[ncatching] = sig;
	oldacts[ncatching++] = old;
}

static void
catchsigs(void)
{
	struct sigaction sa;
	size_t i;

	/* While one handler runs, the others wait: none can take the raw settings again under it. */
	memset(&sa, 0, sizeof sa);
	sa.sa_handler = onsignal;
	sigemptyset(&sa.sa_mask);
	for (i = 0; i < nfixed; i++)
		sigaddset(&sa.sa_mask, endsigs[i]);
	for (i = 0; i < nstops; i++)
		sigaddset(&sa.sa_mask, stopsigs[i]);
#ifdef SIGRTMIN
	for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++)
		sigaddset(&sa.sa_mask, sig);
#endif
	ours = sa.sa_mask;
	ncatching = 0;
	for (i = 0; i < nfixed; i++)
		catchsig(endsigs[i], sa);
	sa.sa_flags = SA_RESTART;
	for (i = 0; i < nstops; i++) {
		sa.sa_handler = stopsigs[i] == SIGCONT ? oncontinue : onstop;
		catchsig(stopsigs[i], sa);
	}
	sa.sa_flags = 0;
	sa.sa_handler = onsignal;
#ifdef SIGRTMIN
	for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++)
		catchsig(sig, sa);
#endif
}

static void
releasesigs(void)
{
	int i;

	for (i = 0; i < ncatching; i++)
		sigaction(catching[i], &oldacts[i], nullptr);
	ncatching = 0;
}

/* Wait up to keyquiet ms for more input on the terminal (select: poll can't on macOS). */
static bool
morekeys(void)
{
	struct timeval tv;
	fd_set in;

	FD_ZERO(&in);
	FD_SET(STDIN_FILENO, &in);
	tv.tv_sec = 0;
	tv.tv_usec = keyquiet * 1000;
	return select(STDIN_FILENO + 1, &in, nullptr, nullptr, &tv) > 0 && FD_ISSET(STDIN_FILENO, &in);
}

/* Drop what follows the key: the rest of an arrow key, a pasted line. */
static void
discardpending(void)
{
	char junk[64];

	while (morekeys())
		if (read(STDIN_FILENO, junk, sizeof junk) <= 0)
			break;
	tcflush(STDIN_FILENO, TCIFLUSH);
}

/* Wait until standard input can be read, for one left in non-blocking mode. */
static void
waitinput(void)
{
	fd_set in;

	FD_ZERO(&in);
	FD_SET(STDIN_FILENO, &in);
	select(STDIN_FILENO + 1, &in, nullptr, nullptr, nullptr);
}

static int
readkey(void)
{
	unsigned char c;
	ssize_t n;

	for (;;) {
		n = read(STDIN_FILENO, &c, 1);
		if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
			waitinput();
		else if (n >= 0 || errno != EINTR)
			break;
	}
	return n == 1 ? c : -1;
}

/*
 * A signal the caller ignored (SIGHUP under nohup) stays ignored: only
 * those that would end the program get the handler that restores the
 * terminal first, and ends the program by the same signal.
 */
int
hkey(void)
{
	struct termios raw;
	sigset_t before;
	int c;

	if (!gateholding())
		hflush();
	else if (isatty(STDIN_FILENO) && gateprompt() < 0)
		return -1;
	gatekey();
	if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) < 0)
		return readkey();

	raw = saved;
	raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
	raw.c_iflag &= ~(tcflag_t)(IXON | ISTRIP);
	raw.c_cc[VMIN] = 1;
	raw.c_cc[VTIME] = 0;
	rawset = raw;
	catchsigs();
	rawmode = 1;
	if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) < 0) {
		rawmode = 0;
		c = readkey();
	} else {
		c = readkey();
		if (c >= 0)
			discardpending();
		/* No handler in between: neither one that takes the raw settings again nor one that finds them put back. */
		sigprocmask(SIG_BLOCK, &ours, &before);
		rawmode = 0;
		tcsetattr(STDIN_FILENO, TCSANOW, &saved);
		releasesigs();
		sigprocmask(SIG_SETMASK, &before, nullptr);
		return c;
	}
	releasesigs();
	return c;
}


/*
 * Files by handle.  A handle names a slot that holds the descriptor, the
 * directory the file was found in (a descriptor too) and its name there,
 * and the host name to show; reads and writes go to the offset they are
 * given with pread and pwrite.  Every later look at the file's name, and
 * the backup's names, are relative to that directory: they reach the
 * file the path found, however deep it lies and whatever directory above
 * it this user can't enter.
 */
enum { maxfiles = 8 };

static struct {
	int fd;			/* -1: the slot is free */
	int dir;		/* the directory it was found in, for its place only */
	std::string leaf;	/* its name there */
	std::string name;	/* the host name to show, as it was found */
	std::string full;	/* and its full name, links resolved */
	std::string text;	/* the board's path text it was opened by; empty for a backup */
	bool readonly;		/* opened for reading only */
	int writers;		/* another process had it open for writing: 1, 0, -1 not known */
	std::string bak;	/* made by hcreate: the name in dir hkeep gives it */
	std::string tmp;	/* and the name in dir of its own it has, if any */
	bool kept;		/* hkeep gave it the name bak */
} files[maxfiles];

static void
initslots(void)
{
	static bool done;
	int h;

	if (done)
		return;
	for (h = 0; h < maxfiles; h++)
		files[h].fd = -1;
	done = true;
}

static hintline hint;		/* what the host can add to the last "not found" */
static bool hintrefused;	/* it is the path and why the open was refused, for the run to end */

/* A handle that names no open file. */
static bool
badhandle(int h)
{
	initslots();
	if (h >= 0 && h < maxfiles && files[h].fd >= 0)
		return false;
	setreason(EBADF);
	return true;
}

static int
freeslot(void)
{
	int h;

	initslots();
	for (h = 0; h < maxfiles && files[h].fd >= 0; h++)
		;
	if (h == maxfiles) {
		setreason(EMFILE);
		return -1;
	}
	return h;
}

/* The directory a host name lies in. */
static std::string
dirof(const std::string &name)
{
	size_t slash = name.rfind('/');

	return slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
}

/* The last part of a host name. */
static std::string
baseof(const std::string &name)
{
	size_t slash = name.rfind('/');

	return slash == std::string::npos ? name : name.substr(slash + 1);
}

/* The full name of name, the links of its directory resolved; name itself when that fails. */
static std::string
fullname(const std::string &name, bool whole)
{
	std::string s;
	char *full;

	full = realpath(whole ? name.c_str() : dirof(name).c_str(), nullptr);
	if (full == nullptr)
		return name;
	s = full;
	free(full);
	if (!whole)
		s += (s == "/" ? "" : "/") + baseof(name);
	return s;
}

static int
takeslot(int h, int fd, int dir, const std::string &leaf, const std::string &name)
{
	files[h].fd = fd;
	files[h].dir = dir;
	files[h].leaf = leaf;
	files[h].name = name;
	files[h].full = fullname(name, true);
	files[h].text.clear();
	files[h].readonly = false;
	files[h].writers = -1;
	files[h].bak.clear();
	files[h].tmp.clear();
	files[h].kept = false;
	return h;
}

/*
 * Open without following the caller into a trap: O_NONBLOCK so that a
 * FIFO or a device in the file's place can't make the open wait, then
 * anything but a regular file is refused.
 */
enum {
	notregular = -2,	/* openregular: the name is not a regular file */
	isconsole = -3,		/* it is the file standard output or error goes to: intowhich */
	flagged = -4,		/* openwritable: its flags forbid writing it in place (reason) */
	leased = -5,		/* openregular: a lease holder did not let go in leasewait */
};

/*
 * A program that holds a lease on a file (a file server such as Samba,
 * for a client's cached copy) is told when another opens it in a way the
 * lease does not allow, and the open fails (O_NONBLOCK) until it lets
 * go.  It is waited for this long, in steps; the system itself breaks
 * the lease only after /proc/sys/fs/lease-break-time (45 seconds).
 */
enum { leasesteps = 50, leasestepms = 100 };	/* 5 seconds */

static int intowhich;

/* Whether st is the file that descriptor fd writes to. */
static bool
samefile(const struct stat &st, int fd)
{
	struct stat c;

	return fstat(fd, &c) == 0 && c.st_dev == st.st_dev && c.st_ino == st.st_ino;
}

/*
 * Open without following the caller into a trap: a name that is not a
 * regular file is refused before it is opened, so that no device (a
 * modem line) sees an open; O_NONBLOCK so that one that takes its place
 * meanwhile can't make the open wait, and the open file is looked at
 * again; a lease holder is given a moment to let go.  A file that the console's output goes to (namecase >>
 * USER.IDX) is refused too: its text would be written into it.
 */
static int
openregular(int dir, const std::string &leaf, int flags)
{
	struct sigaction ign, old;
	struct timespec step;
	struct stat st;
	int fd, e, tries = 0;
	bool quiet;

	if (fstatat(dir, leaf.c_str(), &st, 0) == 0 && !S_ISREG(st.st_mode))
		return S_ISDIR(st.st_mode) ? (errno = EISDIR, -1) : notregular;
	/*
	 * An open that breaks a lease this process holds itself, by a
	 * descriptor it was started with, sends it SIGIO, whose default
	 * would end it: ignored while the open is tried.
	 */
	memset(&ign, 0, sizeof ign);
	ign.sa_handler = SIG_IGN;
	sigemptyset(&ign.sa_mask);
	quiet = sigaction(SIGIO, &ign, &old) == 0;
	for (;;) {
		fd = openat(dir, leaf.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
		if (fd >= 0 || (errno != EINTR && errno != EAGAIN))
			break;
		if (errno == EAGAIN) {
			if (tries++ == leasesteps) {
				fd = leased;
				break;
			}
			step.tv_sec = 0;
			step.tv_nsec = leasestepms * 1000000L;
			while (nanosleep(&step, &step) < 0 && errno == EINTR)
				;
		}
	}
	e = errno;
	if (quiet)
		sigaction(SIGIO, &old, nullptr);
	errno = e;
	if (fd == leased)
		return leased;
	if (fd < 0)
		return -1;
	if (fstat(fd, &st) < 0)
		e = errno;
	else if (!S_ISREG(st.st_mode))
		e = notregular;
	else if ((intowhich = (samefile(st, STDOUT_FILENO) ? intoout : 0) |
		     (samefile(st, STDERR_FILENO) ? intoerr : 0)) != 0)
		e = isconsole;
	else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) < 0)
		e = errno;
	else
		return fd;
	close(fd);
	if (e < 0)
		return e;
	errno = e;
	return -1;
}

/*
 * Open name for reading and writing, having looked at it first through a
 * descriptor for reading only: whether its flags forbid writing it in
 * place (the open for writing would fail with a bare EPERM), and whether
 * another process has it open for writing, which can only be learnt
 * before this one has.  What was learnt is of the file opened, or, if
 * the name was given to another file meanwhile, not known.
 */
static int
openwritable(int dir, const std::string &leaf, int &writers)
{
	struct stat a, b;
	const char *why;
	int fd, e;

	fd = openregular(dir, leaf, O_RDONLY);
	if (fd < 0)
		return fd;
	why = fileflags(fd);
	writers = why == nullptr ? writersopen(fd) : -1;
	e = fstat(fd, &a) < 0 ? errno : 0;
	if (close(fd) < 0 && e == 0)
		e = errno;
	if (why != nullptr) {
		snprintf(reason, sizeof reason, "%s", why);
		return flagged;
	}
	if (e != 0) {
		errno = e;
		return -1;
	}
	fd = openregular(dir, leaf, O_RDWR);
	if (fd < 0)
		return fd;
	if (fstat(fd, &b) < 0) {
		e = errno;
		close(fd);
		errno = e;
		return -1;
	}
	if (a.st_dev != b.st_dev || a.st_ino != b.st_ino)
		writers = -1;
	return fd;
}

/* Standard output or error goes into the board file just refused: the gate says what to do, and why. */
static void
intofile(int which)
{
	snprintf(reason, sizeof reason, "%s", gateinto(which));
}

/* Whether the lease that kept an open out is this process's own, by a descriptor it was started with. */
static bool
leasedbyself(int dir, const std::string &leaf)
{
	struct stat st;
	hholder who;

	return fstatat(dir, leaf.c_str(), &st, 0) == 0 && leaseholder(st, &who) > 0 && who.self;
}

/* The reason for an openregular that failed with fd: its own words for its codes, else the system's. */
static void
openreason(int fd, int dir, const std::string &leaf)
{
	if (fd == notregular)
		snprintf(reason, sizeof reason, "not a regular file");
	else if (fd == leased && leasedbyself(dir, leaf))
		snprintf(reason, sizeof reason, "namecase itself was started holding a lease on it; start it without "
		    "that descriptor");
	else if (fd == leased)
		snprintf(reason, sizeof reason, "another program, such as a file server, holds a lease on it "
		    "and did not give it up within %d seconds", leasesteps * leasestepms / 1000);
	else
		setreason(errno);
}

int
hopen(const char *path, int mode)
{
	std::string leaf, name;
	dosplace said;
	int h, fd, dir, writers = -1;

	hintrefused = false;
	hsetnotes({}, {});
	h = freeslot();
	if (h < 0)
		return -1;
	if (hostpath(path, dir, leaf, name, hint, said) < 0) {
		setreason(ENOENT);
		return -1;
	}
	fd = mode == hreadonly ? openregular(dir, leaf, O_RDONLY) : openwritable(dir, leaf, writers);
	if (fd == isconsole)
		intofile(intowhich);
	else if (fd < 0 && fd != flagged)
		openreason(fd, dir, leaf);
	if (fd < -1 || (fd < 0 && errno != ENOENT)) {
		hint = { { boardtext, path }, { ownwords, std::string(": ") + reason } };
		hintrefused = true;
	}
	if (fd < 0) {
		(void)close(dir);	/* opened for its place only: nothing to lose */
		return -1;
	}
	takeslot(h, fd, dir, leaf, name);
	files[h].text = path;
	hsetnotes(said.notes, said.warnings);
	files[h].readonly = mode == hreadonly;
	files[h].writers = writers;
	return h;
}

/* Each part of the line its own way: the board's text in its DOS characters, host names in the host's. */
int
hexplain(void)
{
	if (hint.empty())
		return hnothing;
	hputline(hint);
	if (hintrefused)
		return hrefused;
	hputs("\r\n");
	return hsaid;
}

/*
 * To stable storage.  On macOS fsync only hands the data to the drive;
 * F_FULLFSYNC asks the drive to store it, where the file system can (on
 * one that can't, fsync is all there is).
 */
static int
flushfd(int fd)
{
	int rc;

#ifdef F_FULLFSYNC
	if (fcntl(fd, F_FULLFSYNC) == 0)
		return 0;
	if (errno != ENOTSUP && errno != EINVAL && errno != ENOTTY)
		return -1;
#endif
	do
		rc = fsync(fd);
	while (rc < 0 && errno == EINTR);
	return rc;
}

/*
 * Backups.  A copy is written to a file with no name (O_TMPFILE, Linux)
 * or under a fresh name of its own, and gets its .bak name only once it
 * is whole, by a link or a rename that never replaces a file: a run
 * ended part way never leaves a partial file under the .bak name.
 */
int
hfree(int h, const char *suffix)
{
	struct stat st;

	if (badhandle(h))
		return -1;
	if (fstatat(files[h].dir, (files[h].leaf + suffix).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
		setreason(EEXIST);
		return 0;
	}
	if (errno != ENOENT) {
		setreason(errno);
		return -1;
	}
	return 1;
}

const char *
hbeside(int h, const char *suffix)
{
	static std::string shown;

	if (badhandle(h))
		return "";
	shown = fullname(files[h].name + suffix, false);
	return shown.c_str();
}

/* The file beside h, for reading only; a symbolic link under its name is not followed. */
int
hopenby(int h, const char *suffix)
{
	int n, fd, dir;

	if (badhandle(h) || (n = freeslot()) < 0)
		return -1;
	fd = openregular(files[h].dir, files[h].leaf + suffix, O_RDONLY | O_NOFOLLOW);
	if (fd < 0) {
		if (fd == -1 && errno == ELOOP)
			snprintf(reason, sizeof reason, "a symbolic link, not a file");	/* O_NOFOLLOW's refusal */
		else if (fd == isconsole)
			snprintf(reason, sizeof reason, "the console's output goes to it");
		else
			openreason(fd, files[h].dir, files[h].leaf + suffix);
		return -1;
	}
	dir = fcntl(files[h].dir, F_DUPFD_CLOEXEC, 0);
	if (dir < 0) {
		setreason(errno);
		close(fd);
		return -1;
	}
	takeslot(n, fd, dir, files[h].leaf + suffix, files[h].name + suffix);
	files[n].readonly = true;
	return n;
}

/* The errors by which a system or a file system says it has no such file or call. */
static bool
notsupported(int e)
{
	return e == EOPNOTSUPP || e == ENOTSUP || e == ENOSYS || e == EINVAL;
}

/* A new file with no name in directory dir, or hcannot. */
static int
openunnamed(int dir)
{
#ifdef O_TMPFILE
	int fd, e;

	do
		fd = openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
	while (fd < 0 && errno == EINTR);
	if (fd >= 0)
		return fd;
	e = errno;
	setreason(e);
	return notsupported(e) || e == EISDIR ? hcannot : -1;	/* EISDIR: a kernel without O_TMPFILE */
#else
	(void)dir;
	setreason(EOPNOTSUPP);
	return hcannot;
#endif
}

enum { freshtries = 100 };	/* fresh names tried before giving up */

/*
 * A new file in directory dir under a fresh name, prefix and six letters
 * or digits; the name goes to tmp.  The six only need to be new there:
 * the file is made only if no file has its name.
 */
static int
opennamed(int dir, const std::string &prefix, std::string &tmp)
{
	static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
	static unsigned long seed;
	struct timespec ts;
	unsigned long v;
	int fd, i, k;

	if (seed == 0) {
		if (clock_gettime(CLOCK_REALTIME, &ts) < 0) {
			setreason(errno);
			return -1;
		}
		seed = (unsigned long)ts.tv_nsec ^ ((unsigned long)ts.tv_sec << 20) ^ (unsigned long)getpid();
	}
	for (i = 0; i < freshtries; i++) {
		seed = seed * 6364136223846793005UL + 1442695040888963407UL;
		tmp = prefix;
		for (v = seed >> 16, k = 0; k < 6; k++, v /= sizeof chars - 1)
			tmp += chars[v % (sizeof chars - 1)];
		do
			fd = openat(dir, tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
		while (fd < 0 && errno == EINTR);
		if (fd >= 0)
			return fd;
		if (errno != EEXIST)
			break;
	}
	setreason(errno);
	tmp.clear();
	return -1;
}

/* A new file for a copy of the file of h, to be named h's name with suffix. */
int
hcreate(int h, const char *suffix, int kind)
{
	std::string bak, tmp;
	int n, fd, dir;

	if (badhandle(h) || (n = freeslot()) < 0)
		return -1;
	bak = files[h].leaf + suffix;
	dir = files[h].dir;
	fd = kind == hunnamed ? openunnamed(dir) : opennamed(dir, bak + "-incomplete-", tmp);
	if (fd < 0)
		return fd;
	dir = fcntl(dir, F_DUPFD_CLOEXEC, 0);
	if (dir < 0) {
		setreason(errno);
		close(fd);
		if (!tmp.empty())
			unlinkat(files[h].dir, tmp.c_str(), 0);
		return -1;
	}
	takeslot(n, fd, dir, bak, files[h].name + suffix);
	files[n].full = fullname(files[n].name, false);
	files[n].bak = bak;
	files[n].tmp = tmp;
	return n;
}

enum { permbits = 0777 };	/* read, write and execute for owner, group and others */

int
hcopymode(int bak, int h)
{
	struct stat st;

	if (badhandle(bak) || badhandle(h))
		return -1;
	if (fstat(files[h].fd, &st) < 0 || fchmod(files[bak].fd, st.st_mode & permbits) < 0) {
		setreason(errno);
		return -1;
	}
	return 0;
}

/* Link the unnamed file of fd as name in dir: through /proc, else by AT_EMPTY_PATH (privileged). */
static int
linkunnamed(int fd, int dir, const std::string &name)
{
#ifdef O_TMPFILE
	char proc[sizeof "/proc/self/fd/" + 3 * sizeof fd];
	int e;

	snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
	if (linkat(AT_FDCWD, proc, dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
		return 0;
	e = errno;
	if (e == ENOENT && linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH) == 0)
		return 0;
	setreason(e);
	return e == EEXIST ? -1 : hcannot;
#else
	(void)fd;
	(void)dir;
	(void)name;
	setreason(EOPNOTSUPP);
	return hcannot;
#endif
}

/* Link from as to, both in dir, then remove the name from. */
static int
linknamed(int dir, const std::string &from, const std::string &to)
{
	int e;

	if (linkat(dir, from.c_str(), dir, to.c_str(), 0) < 0) {
		e = errno;
		setreason(e);
		return e == EEXIST ? -1 : hcannot;	/* EPERM: FAT */
	}
	if (unlinkat(dir, from.c_str(), 0) < 0) {
		setreason(errno);
		return 1;	/* named, but the name from is still there */
	}
	return 0;
}

#if defined(__linux__) && !defined(RENAME_NOREPLACE)
#define RENAME_NOREPLACE (1 << 0)	/* the kernel's flag, for a C library that lacks it */
#endif

/* Rename from to to, both in dir, never replacing a file. */
static int
renamenew(int dir, const std::string &from, const std::string &to)
{
	int rc, e;

#if defined(__APPLE__)
	rc = renameatx_np(dir, from.c_str(), dir, to.c_str(), RENAME_EXCL);
#elif defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 28))
	rc = renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE);
#elif defined(__linux__) && defined(SYS_renameat2)
	rc = (int)syscall(SYS_renameat2, dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE);
#else
	rc = -1;
	errno = ENOSYS;
#endif
	if (rc == 0)
		return 0;
	e = errno;
	setreason(e);
	return notsupported(e) ? hcannot : -1;
}

/* Flush a directory, so that a name given in it is still there after a power loss. */
static int
syncdir(int dir)
{
	int fd, rc;

	fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0) {
		setreason(errno);
		return -1;
	}
	rc = flushfd(fd);
	if (rc < 0)
		setreason(errno);
	if (close(fd) < 0 && rc == 0) {
		setreason(errno);
		rc = -1;
	}
	return rc;
}

/*
 * Whether the name just given to the copy of h leads to it: 0, or
 * hnotcopy, or -1 where that can't be told.  A link made through a
 * /proc that is not the kernel's, whose entries for this process's
 * descriptors lead elsewhere, names another file.
 */
static int
iscopy(int h)
{
	struct stat mine, named;

	if (fstat(files[h].fd, &mine) < 0 ||
	    fstatat(files[h].dir, files[h].bak.c_str(), &named, AT_SYMLINK_NOFOLLOW) < 0) {
		setreason(errno);
		return -1;
	}
	if (mine.st_dev != named.st_dev || mine.st_ino != named.st_ino) {
		snprintf(reason, sizeof reason, "that name leads to another file, not to the copy");
		return hnotcopy;
	}
	return 0;
}

int
hkeep(int h, int how)
{
	int rc, same;

	if (badhandle(h))
		return -1;
	if (files[h].bak.empty() || files[h].kept || (how == hbyrename && files[h].tmp.empty())) {
		setreason(EINVAL);
		return -1;
	}
	if (how == hbyrename)
		rc = renamenew(files[h].dir, files[h].tmp, files[h].bak);
	else if (files[h].tmp.empty())
		rc = linkunnamed(files[h].fd, files[h].dir, files[h].bak);
	else
		rc = linknamed(files[h].dir, files[h].tmp, files[h].bak);
	if (rc < 0)
		return rc;
	if (how == hbyrename || rc == 0)
		files[h].tmp.clear();	/* the copy has no name of its own now */
	same = iscopy(h);
	if (same == hnotcopy)
		return hnotcopy;	/* that name is not the copy's: it stays */
	files[h].kept = true;	/* the name this call gave, for hdiscard to take back */
	if (same < 0 || rc > 0)
		return -1;	/* no telling, or named but its own name could not be removed */
	return syncdir(files[h].dir);
}

int
hdiscard(int h)
{
	int rc = 0;

	if (badhandle(h))
		return -1;
	if (close(files[h].fd) < 0) {
		setreason(errno);
		rc = -1;
	}
	files[h].fd = -1;
	if (!files[h].tmp.empty() && unlinkat(files[h].dir, files[h].tmp.c_str(), 0) < 0 && rc == 0) {
		setreason(errno);
		rc = -1;
	}
	if (files[h].kept && unlinkat(files[h].dir, files[h].bak.c_str(), 0) < 0 && rc == 0) {
		setreason(errno);
		rc = -1;
	}
	(void)close(files[h].dir);	/* opened for its place only: nothing to lose */
	return rc;
}

/*
 * Move exactly n bytes at off of the file of h into buf (a read) or out
 * of it (writing), as pread and pwrite do, a part at a time: the count
 * moved, fewer only where a read meets the end of the file, or -1.  A
 * write that moves nothing finds the disk full.
 */
static long
moveat(int h, void *into, const void *from, long n, int64_t off, bool writing)
{
	long done;
	ssize_t k;

	if (badhandle(h) || n < 0)
		return -1;
	if (off < 0) {
		setreason(EINVAL);
		return -1;
	}
	for (done = 0; done < n; done += k) {
		k = writing ? pwrite(files[h].fd, static_cast<const char *>(from) + done, (size_t)(n - done),
				  (off_t)(off + done)) :
			      pread(files[h].fd, static_cast<char *>(into) + done, (size_t)(n - done), (off_t)(off + done));
		if (k < 0 && errno == EINTR) {
			k = 0;
			continue;
		}
		if (k < 0 || (k == 0 && writing)) {
			setreason(k < 0 ? errno : ENOSPC);
			return -1;
		}
		if (k == 0)
			break;
	}
	return done;
}

long
hreadat(int h, void *buf, long n, int64_t off)
{
	return moveat(h, buf, nullptr, n, off, false);
}

long
hwriteat(int h, const void *buf, long n, int64_t off)
{
	return moveat(h, nullptr, buf, n, off, true);
}

int
hsync(int h)
{
	if (badhandle(h))
		return -1;
	if (flushfd(files[h].fd) < 0) {
		setreason(errno);
		return -1;
	}
	return 0;
}

/*
 * The path is mapped again, from the start, as DOS reads it: a directory
 * on the way renamed or swapped, a link repointed, a twin put beside the
 * name, all lead elsewhere, as they would for the board.
 */
int
hstillnamed(int h)
{
	std::string leaf, name;
	struct stat a, b;
	hintline why;
	dosplace at;
	int dir, rc, e;

	if (badhandle(h))
		return -1;
	if (fstat(files[h].fd, &a) < 0) {
		setreason(errno);
		return -1;
	}
	if (hostpath(files[h].text.c_str(), dir, leaf, name, why, at) < 0) {
		snprintf(reason, sizeof reason, "its path no longer leads to that file");
		return 0;
	}
	rc = fstatat(dir, leaf.c_str(), &b, 0);
	e = errno;
	(void)close(dir);	/* opened for its place only: nothing to lose */
	if (rc < 0) {
		setreason(e);
		return e == ENOENT || e == ENOTDIR ? 0 : -1;
	}
	if (a.st_dev != b.st_dev || a.st_ino != b.st_ino) {
		snprintf(reason, sizeof reason, "another file has that path now");
		return 0;
	}
	return 1;
}

int
hsame(int a, int b)
{
	struct stat sa, sb;

	if (badhandle(a) || badhandle(b))
		return -1;
	if (fstat(files[a].fd, &sa) < 0 || fstat(files[b].fd, &sb) < 0) {
		setreason(errno);
		return -1;
	}
	return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int
hwritable(int h)
{
	const char *why;

	if (badhandle(h))
		return -1;
	why = fileflags(files[h].fd);
	if (why != nullptr) {
		snprintf(reason, sizeof reason, "%s", why);
		return 0;
	}
	if (faccessat(files[h].dir, files[h].leaf.c_str(), R_OK | W_OK, AT_EACCESS) < 0) {
		setreason(errno);
		return 0;
	}
	return 1;
}

/* A directory that is immutable takes no new name, whatever its mode says. */
int
hcanmake(int h)
{
	const char *why = nullptr;
	int fd;

	if (badhandle(h))
		return -1;
	fd = openat(files[h].dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
	if (fd >= 0) {
		why = fileflags(fd);
		(void)close(fd);	/* opened to read its flags only: nothing to lose */
	}
	if (why != nullptr && strncmp(why, "the file is immutable", 21) == 0) {
		snprintf(reason, sizeof reason, "the directory%s", why + 8);	/* "the file" */
		return 0;
	}
	if (faccessat(files[h].dir, ".", W_OK | X_OK, AT_EACCESS) < 0) {
		setreason(errno);
		return 0;
	}
	return 1;
}

/*
 * A handle opened for reading only (a preview) is asked about writers
 * now: this process does not write the file.
 */
int
hleaseheld(int h, hholder *who)
{
	struct stat st;
	int rc;

	*who = hholder{};
	if (badhandle(h))
		return -1;
	if (fstat(files[h].fd, &st) < 0) {
		setreason(errno);
		return -1;
	}
	rc = leaseholder(st, who);
	if (rc < 0)
		snprintf(reason, sizeof reason, "the system's list of leases could not be read");
	return rc;
}

/* A board that holds a file open is seen by hclaim, in a preview too. */
int
hpreviewblind(void)
{
	return 0;
}

int
hclaim(int h, hholder *who)
{
	int writers, rc;

	if (badhandle(h))
		return -1;
	writers = files[h].readonly ? writersopen(files[h].fd) : files[h].writers;
	rc = claimfd(files[h].fd, !files[h].readonly, writers, who);
	if (rc < 0)
		setreason(errno);
	return rc;
}

const char *
hname(int h)
{
	if (badhandle(h))
		return "";
	return files[h].full.c_str();
}

int
hclose(int h)
{
	int fd;

	if (badhandle(h))
		return -1;
	fd = files[h].fd;
	files[h].fd = -1;
	(void)close(files[h].dir);	/* opened for its place only: nothing to lose */
	if (close(fd) < 0) {
		setreason(errno);
		return -1;
	}
	return 0;
}
