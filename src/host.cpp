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
#include <cstring>
#include <string>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

enum {
	outsize = 8192,		/* console bytes held before they are written */
	keyquiet = 30,		/* ms without input that ends the bytes after a key */
};

static char out[outsize];
static size_t outlen;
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
 * Write the console buffer.  A failure is dropped: the run goes on without
 * its console rather than stop between a record and its index entry.
 */
void
hflush(void)
{
	size_t off;
	ssize_t n;

	for (off = 0; off < outlen; off += (size_t)n) {
		n = write(STDOUT_FILENO, out + off, outlen - off);
		if (n < 0 && errno == EINTR) {
			n = 0;
			continue;
		}
		if (n <= 0)
			break;
	}
	outlen = 0;
}

static void
putbytes(const char *p, size_t n)
{
	size_t k;

	while (n > 0) {
		if (outlen == outsize)
			hflush();
		k = outsize - outlen;
		if (k > n)
			k = n;
		memcpy(out + outlen, p, k);
		outlen += k;
		p += k;
		n -= k;
	}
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

/* Drop what follows the key: the rest of an arrow key, a pasted line. */
static void
discardpending(void)
{
	struct pollfd p;
	char junk[64];

	p.fd = STDIN_FILENO;
	p.events = POLLIN;
	while (poll(&p, 1, keyquiet) > 0 && (p.revents & POLLIN))
		if (read(STDIN_FILENO, junk, sizeof junk) <= 0)
			break;
	tcflush(STDIN_FILENO, TCIFLUSH);
}

static int
readkey(void)
{
	unsigned char c;
	ssize_t n;

	do
		n = read(STDIN_FILENO, &c, 1);
	while (n < 0 && errno == EINTR);
	return n == 1 ? c : -1;
}

int
hkey(void)
{
	struct sigaction sa, old[sizeof endsigs / sizeof endsigs[0]];
	struct termios raw;
	size_t i;
	int c;

	hflush();
	if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) < 0)
		return readkey();

	memset(&sa, 0, sizeof sa);
	sa.sa_handler = onsignal;
	sigemptyset(&sa.sa_mask);
	for (i = 0; i < sizeof endsigs / sizeof endsigs[0]; i++)
		sigaction(endsigs[i], &sa, &old[i]);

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
	for (i = 0; i < sizeof endsigs / sizeof endsigs[0]; i++)
		sigaction(endsigs[i], &old[i], nullptr);
	return c;
}

/*
 * Files by handle.  A handle names a slot that holds the descriptor and
 * the position of the next read or write; hseek only moves the position,
 * and reads and writes go there with pread and pwrite, one system call
 * each.
 */
enum { maxfiles = 8 };

static struct {
	int fd;			/* -1: the slot is free */
	int64_t pos;
} files[maxfiles] = {
	{ -1, 0 }, { -1, 0 }, { -1, 0 }, { -1, 0 }, { -1, 0 }, { -1, 0 }, { -1, 0 }, { -1, 0 },
};

static std::string hint;	/* what the host can add to the last "not found" */

int
hopen(const char *path)
{
	std::string name;
	int h, fd;

	for (h = 0; h < maxfiles && files[h].fd >= 0; h++)
		;
	if (h == maxfiles) {
		setreason(EMFILE);
		return -1;
	}
	if (hostpath(path, name, hint) < 0) {
		setreason(ENOENT);
		return -1;
	}
	do
		fd = open(name.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
	while (fd < 0 && errno == EINTR);
	if (fd < 0) {
		setreason(errno);
		return -1;
	}
	files[h].fd = fd;
	files[h].pos = 0;
	return h;
}

void
hexplain(void)
{
	if (hint.empty())
		return;
	hputtext(hint.data(), hint.size());
	hputs("\r\n");
}

long
hread(int h, void *buf, long n)
{
	char *p = static_cast<char *>(buf);
	long got;
	ssize_t k;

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
	if (offset < 0) {
		setreason(EINVAL);
		return -1;
	}
	files[h].pos = offset;
	return 0;
}

int
hclose(int h)
{
	int fd = files[h].fd;

	files[h].fd = -1;
	if (close(fd) < 0) {
		setreason(errno);
		return -1;
	}
	return 0;
}
