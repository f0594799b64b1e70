/*
 * The host services on POSIX systems: a buffered console on standard
 * output, one raw key from standard input, and files by descriptor.
 */
#include "host.h"

#include "glyphs.h"
#include "hostpath.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
	 */
	signal(SIGPIPE, SIG_IGN);
	return 0;
}

/*
 * Write the console buffer.  A failure is dropped, and remembered: the run
 * goes on without its console rather than stop between a record and its
 * index entry.
 */
int
hflush(void)
{
	size_t off;
	ssize_t n;

	if (outgone && outlen > 0) {
		outlost = true;
		outlen = 0;
	}
	for (off = 0; off < outlen; off += (size_t)n) {
		n = write(STDOUT_FILENO, out + off, outlen - off);
		if (n < 0 && errno == EINTR) {
			n = 0;
			continue;
		}
		if (n <= 0) {
			outlost = true;
			break;
		}
	}
	outlen = 0;
	return outlost ? -1 : 0;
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
			hflush();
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
		hflush();
}

void
hputs(const char *text)
{
	putbytes(text, strlen(text));
}

/*
 * Text from the files is written as stored when standard output is a
 * file or a pipe, so that a log keeps the real bytes.  On a terminal no
 * byte of it may act as a control: each byte shows as its code page 437
 * glyph in UTF-8 when the locale's character set is UTF-8, and bytes
 * outside printable ASCII show as '?' otherwise.
 */
enum { unknown, rawbytes, utf8glyphs, asciionly };
static int textmode = unknown;

static int
pickmode(void)
{
	std::string saved;
	const char *old;
	int mode;

	if (!isatty(STDOUT_FILENO))
		return rawbytes;
	old = setlocale(LC_CTYPE, nullptr);
	saved = old != nullptr ? old : "C";
	setlocale(LC_CTYPE, "");
	mode = strcmp(nl_langinfo(CODESET), "UTF-8") == 0 ? utf8glyphs : asciionly;
	setlocale(LC_CTYPE, saved.c_str());
	return mode;
}

void
hputtext(const char *text, size_t n)
{
	size_t i;

	if (textmode == unknown)
		textmode = pickmode();
	if (textmode == rawbytes) {
		putbytes(text, n);
		return;
	}
	for (i = 0; i < n; i++) {
		unsigned char c = (unsigned char)text[i];

		if (textmode == utf8glyphs)
			hputs(cp437[c]);
		else
			putbytes(c >= 0x20 && c < 0x7f ? text + i : "?", 1);
	}
}

/* Bytes of the well-formed UTF-8 character at p, or 0. */
static size_t
utf8len(const unsigned char *p)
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
	for (i = 1; i < n; i++)
		if ((p[i] & 0xc0) != 0x80)
			return 0;
	if ((p[0] == 0xe0 && p[1] < 0xa0) || (p[0] == 0xed && p[1] >= 0xa0) ||
	    (p[0] == 0xf0 && p[1] < 0x90) || (p[0] == 0xf4 && p[1] >= 0x90))
		return 0;
	return n;
}

/*
 * A name from the host is in the host's own character set: on a UTF-8
 * terminal its characters are shown as they are, but for controls (C0,
 * DEL, C1) and bytes that are not UTF-8, which show as '?'; on another
 * terminal only printable ASCII shows.  To a file or a pipe it goes as it
 * is.
 */
void
hputname(const char *name)
{
	const unsigned char *p = reinterpret_cast<const unsigned char *>(name);
	size_t n;

	if (textmode == unknown)
		textmode = pickmode();
	if (textmode == rawbytes) {
		hputs(name);
		return;
	}
	while (*p != '\0') {
		n = utf8len(p);
		if (n > 1 && textmode == utf8glyphs && !(p[0] == 0xc2 && p[1] < 0xa0))
			putbytes(reinterpret_cast<const char *>(p), n);
		else if (*p >= 0x20 && *p < 0x7f)
			putbytes(reinterpret_cast<const char *>(p), 1);
		else
			putbytes("?", 1);
		p += n > 0 ? n : 1;
	}
}

/*
 * The key.  On a terminal it is read raw: no echo, no line editing, no
 * signal keys (Ctrl-C arrives as 0x03), no flow control.  The terminal's
 * settings come back on every path out, also when a signal ends the
 * program while it waits.
 */
static struct termios saved;
static volatile sig_atomic_t rawmode;

static void
onsignal(int sig)
{
	if (rawmode)
		tcsetattr(STDIN_FILENO, TCSANOW, &saved);
	signal(sig, SIG_DFL);
	raise(sig);
}

static const int endsigs[] = { SIGTERM, SIGHUP, SIGINT, SIGQUIT };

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
 * terminal first.
 */
int
hkey(void)
{
	enum { nsigs = sizeof endsigs / sizeof endsigs[0] };
	struct sigaction sa, old[nsigs];
	bool caught[nsigs];
	struct termios raw;
	size_t i;
	int c;

	hflush();
	if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) < 0)
		return readkey();

	memset(&sa, 0, sizeof sa);
	sa.sa_handler = onsignal;
	sigemptyset(&sa.sa_mask);
	for (i = 0; i < nsigs; i++) {
		caught[i] = sigaction(endsigs[i], nullptr, &old[i]) == 0 && old[i].sa_handler != SIG_IGN;
		if (caught[i])
			sigaction(endsigs[i], &sa, nullptr);
	}

	raw = saved;
	raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
	raw.c_iflag &= ~(tcflag_t)(IXON | ISTRIP);
	raw.c_cc[VMIN] = 1;
	raw.c_cc[VTIME] = 0;
	rawmode = 1;
	if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) < 0) {
		rawmode = 0;
		c = readkey();
	} else {
		c = readkey();
		if (c >= 0)
			discardpending();
		tcsetattr(STDIN_FILENO, TCSANOW, &saved);
		rawmode = 0;
	}
	for (i = 0; i < nsigs; i++)
		if (caught[i])
			sigaction(endsigs[i], &old[i], nullptr);
	return c;
}


/*
 * Files by handle.  A handle names a slot that holds the descriptor, the
 * position of the next read or write, and the host name; hseek only moves
 * the position, and reads and writes go there with pread and pwrite, one
 * system call each.
 */
enum { maxfiles = 8 };

static struct {
	int fd;			/* -1: the slot is free */
	int64_t pos;
	std::string name;	/* the host name it was opened by */
	std::string full;	/* and its full name, links resolved */
	std::string bak;	/* made by hcreate: the name hkeep gives it */
	std::string tmp;	/* and the name of its own it has, if any */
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

static std::string hint;	/* what the host can add to the last "not found" */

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
takeslot(int h, int fd, const std::string &name)
{
	files[h].fd = fd;
	files[h].pos = 0;
	files[h].name = name;
	files[h].full = fullname(name, true);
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
	isconsole = -3,		/* it is the file standard output or error goes to */
};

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
 * again.  A file that the console's output goes to (namecase >>
 * USER.IDX) is refused too: its text would be written into it.
 */
static int
openregular(const std::string &name, int flags)
{
	struct stat st;
	int fd, e;

	if (stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
		return S_ISDIR(st.st_mode) ? (errno = EISDIR, -1) : notregular;
	do
		fd = open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
	while (fd < 0 && errno == EINTR);
	if (fd < 0)
		return -1;
	if (fstat(fd, &st) < 0)
		e = errno;
	else if (!S_ISREG(st.st_mode))
		e = notregular;
	else if (samefile(st, STDOUT_FILENO) || samefile(st, STDERR_FILENO))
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
 * The console's output goes into the user file name (namecase >>
 * DATA/USER.IDX): what is held of it and all that follows is dropped,
 * so that no more of it reaches the file, and standard error says why,
 * unless it goes there too.
 */
static void
intofile(const std::string &name)
{
	struct stat st;
	std::string line;

	snprintf(reason, sizeof reason, "namecase's own output goes to this file");
	outgone = true;
	outlen = 0;
	if (stat(name.c_str(), &st) == 0 && samefile(st, STDERR_FILENO))
		return;
	line = "namecase: standard output goes into " + name + "; nothing was changed.\n";
	if (write(STDERR_FILENO, line.data(), line.size()) < 0)
		return;
}

int
hopen(const char *path, int mode)
{
	std::string name;
	int h, fd;

	h = freeslot();
	if (h < 0)
		return -1;
	if (hostpath(path, name, hint) < 0) {
		setreason(ENOENT);
		return -1;
	}
	fd = openregular(name, mode == hreadonly ? O_RDONLY : O_RDWR);
	if (fd == notregular)
		snprintf(reason, sizeof reason, "not a regular file");
	else if (fd == isconsole)
		intofile(name);
	else if (fd < 0)
		setreason(errno);
	if (fd < -1 || (fd < 0 && errno != ENOENT))
		hint = std::string(path) + ": " + reason +
		    (mode == hreadonly ? "; namecase needs to read it." : "; namecase needs to read and write it.");
	if (fd < 0)
		return -1;
	return takeslot(h, fd, name);
}

void
hexplain(void)
{
	if (hint.empty())
		return;
	hputname(hint.c_str());
	hputs("\r\n");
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
	if (lstat((files[h].name + suffix).c_str(), &st) == 0) {
		setreason(EEXIST);
		return 0;
	}
	if (errno != ENOENT) {
		setreason(errno);
		return -1;
	}
	return 1;
}

/* The errors by which a system or a file system says it has no such file or call. */
static bool
notsupported(int e)
{
	return e == EOPNOTSUPP || e == ENOTSUP || e == ENOSYS || e == EINVAL;
}

/* A new file with no name in directory dir, or hcannot. */
static int
openunnamed(const std::string &dir)
{
#ifdef O_TMPFILE
	int fd, e;

	do
		fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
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

/* A new file under a fresh name, prefix and six characters; the name goes to tmp. */
static int
opennamed(const std::string &prefix, std::string &tmp)
{
	std::string t = prefix + "XXXXXX";
	int fd;

	fd = mkostemp(&t[0], O_CLOEXEC);
	if (fd < 0) {
		setreason(errno);
		return -1;
	}
	tmp = t;
	return fd;
}

/* A new file for a copy of the file of h, with its permissions, to be named h's name with suffix. */
int
hcreate(int h, const char *suffix, int kind)
{
	std::string bak, tmp;
	struct stat st;
	int n, fd;

	if (badhandle(h) || (n = freeslot()) < 0)
		return -1;
	if (fstat(files[h].fd, &st) < 0) {
		setreason(errno);
		return -1;
	}
	bak = files[h].name + suffix;
	fd = kind == hunnamed ? openunnamed(dirof(bak)) : opennamed(bak + "-incomplete-", tmp);
	if (fd < 0)
		return fd;
	if (fchmod(fd, st.st_mode & 0666) < 0) {
		setreason(errno);
		close(fd);
		if (!tmp.empty())
			unlink(tmp.c_str());
		return -1;
	}
	takeslot(n, fd, bak);
	files[n].full = fullname(bak, false);
	files[n].bak = bak;
	files[n].tmp = tmp;
	return n;
}

/* Link the unnamed file of fd as name: through /proc, else by AT_EMPTY_PATH (privileged). */
static int
linkunnamed(int fd, const std::string &name)
{
#ifdef O_TMPFILE
	char proc[sizeof "/proc/self/fd/" + 3 * sizeof fd];
	int e;

	snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
	if (linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
		return 0;
	e = errno;
	if (e == ENOENT && linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0)
		return 0;
	setreason(e);
	return notsupported(e) || e == EPERM || e == EXDEV || e == ENOENT ? hcannot : -1;
#else
	(void)fd;
	(void)name;
	setreason(EOPNOTSUPP);
	return hcannot;
#endif
}

/* Link from as to, then remove the name from. */
static int
linknamed(const std::string &from, const std::string &to)
{
	int e;

	if (link(from.c_str(), to.c_str()) < 0) {
		e = errno;
		setreason(e);
		return notsupported(e) || e == EPERM ? hcannot : -1;	/* EPERM: FAT */
	}
	if (unlink(from.c_str()) < 0) {
		setreason(errno);
		return 1;	/* named, but the name from is still there */
	}
	return 0;
}

#if defined(__linux__) && !defined(RENAME_NOREPLACE)
#define RENAME_NOREPLACE (1 << 0)	/* the kernel's flag, for a C library that lacks it */
#endif

/* Rename from to to, never replacing a file. */
static int
renamenew(const std::string &from, const std::string &to)
{
	int rc, e;

#if defined(__APPLE__)
	rc = renamex_np(from.c_str(), to.c_str(), RENAME_EXCL);
#elif defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 28))
	rc = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
#elif defined(__linux__) && defined(SYS_renameat2)
	rc = (int)syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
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
syncdir(const std::string &dir)
{
	int fd, rc;

	fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

int
hkeep(int h, int how)
{
	int rc;

	if (badhandle(h))
		return -1;
	if (files[h].bak.empty() || files[h].kept || (how == hbyrename && files[h].tmp.empty())) {
		setreason(EINVAL);
		return -1;
	}
	if (how == hbyrename)
		rc = renamenew(files[h].tmp, files[h].bak);
	else if (files[h].tmp.empty())
		rc = linkunnamed(files[h].fd, files[h].bak);
	else
		rc = linknamed(files[h].tmp, files[h].bak);
	if (rc < 0)
		return rc;
	files[h].kept = true;
	if (rc > 0)
		return -1;	/* named, but its own name could not be removed */
	files[h].tmp.clear();
	return syncdir(dirof(files[h].bak));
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
	if (!files[h].tmp.empty() && unlink(files[h].tmp.c_str()) < 0 && rc == 0) {
		setreason(errno);
		rc = -1;
	}
	if (files[h].kept && unlink(files[h].bak.c_str()) < 0 && rc == 0) {
		setreason(errno);
		rc = -1;
	}
	return rc;
}

long
hread(int h, void *buf, long n)
{
	char *p = static_cast<char *>(buf);
	long got;
	ssize_t k;

	if (badhandle(h) || n < 0)
		return -1;
	for (got = 0; got < n; got += k) {
		k = pread(files[h].fd, p + got, (size_t)(n - got), (off_t)(files[h].pos + got));
		if (k < 0 && errno == EINTR) {
			k = 0;
			continue;
		}
		if (k < 0) {
			setreason(errno);
			return -1;
		}
		if (k == 0)
			break;
	}
	files[h].pos += got;
	return got;
}

long
hwrite(int h, const void *buf, long n)
{
	const char *p = static_cast<const char *>(buf);
	long put;
	ssize_t k;

	if (badhandle(h) || n < 0)
		return -1;
	for (put = 0; put < n; put += k) {
		k = pwrite(files[h].fd, p + put, (size_t)(n - put), (off_t)(files[h].pos + put));
		if (k < 0 && errno == EINTR) {
			k = 0;
			continue;
		}
		if (k <= 0) {
			setreason(k < 0 ? errno : ENOSPC);
			return -1;
		}
	}
	files[h].pos += put;
	return put;
}

int
hseek(int h, int64_t offset)
{
	if (badhandle(h))
		return -1;
	if (offset < 0) {
		setreason(EINVAL);
		return -1;
	}
	files[h].pos = offset;
	return 0;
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
	if (badhandle(h))
		return -1;
	if (faccessat(AT_FDCWD, files[h].name.c_str(), R_OK | W_OK, AT_EACCESS) < 0) {
		setreason(errno);
		return 0;
	}
	return 1;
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
	if (close(fd) < 0) {
		setreason(errno);
		return -1;
	}
	return 0;
}
