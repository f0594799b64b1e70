/*
 * The POSIX host's console: a buffered standard output, line by line on
 * a terminal, text from the files and names from the host shown so that
 * no byte of them acts as a control, the console gate's answers
 * (consolesys.h), and one raw key from standard input, with the
 * terminal's settings given back on every way out.
 */
#include "host.h"

#include "consolesys.h"
#include "dospath.h"
#include "gate.h"
#include "glyphs.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <langinfo.h>
#include <sys/select.h>
#include <sys/stat.h>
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


