/*
 * The utility on a terminal: a pseudo-terminal stands in for the
 * operator's console, and the tests check what the terminal receives and
 * the terminal's settings after the run.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/select.h>
#ifdef __APPLE__
#if __has_include(<util.h>)
#include <util.h>
#else
// Zig's macOS headers leave <util.h> out; libSystem has openpty all the
// same, as the SDK's <util.h> declares it.
struct termios;
struct winsize;
extern "C" int openpty(int *, int *, char *, struct termios *, struct winsize *);
#endif
#else
#include <pty.h>
#endif
#include <sys/ioctl.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "board.h"

namespace {

#ifndef NAMECASE_INTERPOSE
#define NAMECASE_INTERPOSE ""	/* no library can be preloaded here */
#endif

const std::string interposer = NAMECASE_INTERPOSE;

enum {
	crowdsize = 300,	/* users on a board whose progress outgrows the console buffer */
	bigwrite = 4096,	/* bytes each write to a pipe carries at least, but the prompt's and the last */
};

using clk = std::chrono::steady_clock;
const auto patience = std::chrono::seconds(10);

/*
 * The signals that end a run waiting for its key: those a terminal or a
 * shell sends, and those only another program does (kill -USR1), which
 * Windows has not got, the faults among them (kill -SEGV), which a
 * sanitizer build leaves to the sanitizers.
 */
struct endsig {
	int sig;
	bool posixonly;
};
const std::vector<endsig> endsigs = {
	{ SIGTERM, false }, { SIGHUP, false }, { SIGINT, false }, { SIGQUIT, false },
	{ SIGUSR1, true }, { SIGUSR2, true }, { SIGALRM, true }, { SIGVTALRM, true }, { SIGPROF, true },
	{ SIGXCPU, true },
#ifndef NAMECASE_SANITIZED
	{ SIGABRT, true }, { SIGBUS, true }, { SIGFPE, true }, { SIGILL, true }, { SIGSEGV, true },
	{ SIGTRAP, true }, { SIGSYS, true },
#endif
#ifdef SIGPWR
	{ SIGPWR, true },
#endif
#ifdef SIGPOLL
	{ SIGPOLL, true },
#endif
#ifdef SIGSTKFLT
	{ SIGSTKFLT, true },
#endif
#ifdef SIGRTMIN
	{ SIGRTMIN, true }, { SIGRTMIN + 1, true }, { SIGRTMAX, true },
#endif
};

/*
 * A board of crowdsize users in dir, every seventh inactive, found through
 * a SETUP.DAT there: the handles the run shows, in order.
 */
std::vector<std::string>
crowd(const std::string &dir)
{
	std::vector<std::string> shown;
	std::string lst = userbytes("SYSOP", 0, 0), idx;
	unsigned n;

	for (n = 1; n <= crowdsize; n++) {
		std::string name = "USER NUMBER " + std::to_string(n) + " OF THE BOARD";

		lst += userbytes(name, n % 7 == 0, n);
		idx += entrybytes(name, n, n);
		if (n % 7 != 0)
			shown.push_back(name);
	}
	writefile(dir + "/SETUP.DAT", setupbytes("", 1));
	writefile(dir + "/USER.LST", lst);
	writefile(dir + "/USER.IDX", idx);
	return shown;
}

/* The writes to standard output that the preloaded library logged, each whole. */
std::vector<std::string>
writesin(const std::string &log)
{
	std::vector<std::string> w;
	size_t at = 0, colon, n;

	while ((colon = log.find(':', at)) != std::string::npos) {
		n = std::stoul(log.substr(at, colon - at));
		w.push_back(log.substr(colon + 1, n));
		at = colon + 1 + n;
	}
	return w;
}

std::string
joined(const std::vector<std::string> &w)
{
	std::string s;

	for (const std::string &x : w)
		s += x;
	return s;
}

bool
sameterm(const termios &a, const termios &b)
{
	return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
	    a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

/*
 * Under Wine the terminal shows the Windows console that Wine keeps on
 * it, which hides the cursor around each write ("\x1b[?25l" ...
 * "\x1b[?25h"), and ends a line's blank cells with an erase and a move
 * over them ("\x1b[K\x1b[1C" for the prompt's closing space).  What the
 * program wrote is what is left once these are taken out, the moves
 * turned back into the blanks they pass; any other escape stays.
 */
std::string
unwine(const std::string &s)
{
	std::string t;
	size_t i, j;

	for (i = 0; i < s.size(); i = j) {
		j = i + 1;
		if (s.compare(i, 6, "\x1b[?25l") == 0 || s.compare(i, 6, "\x1b[?25h") == 0) {
			j = i + 6;
			continue;
		}
		if (s.compare(i, 3, "\x1b[K") == 0) {
			j = i + 3;
			continue;
		}
		if (s.compare(i, 2, "\x1b[") == 0) {
			for (j = i + 2; j < s.size() && isdigit((unsigned char)s[j]); j++)
				;
			if (j < s.size() && s[j] == 'C' && j > i + 2) {
				t.append((size_t)atoi(s.c_str() + i + 2), ' ');
				j++;
				continue;
			}
		}
		j = i + 1;
		t += s[i];
	}
	return t;
}

/*
 * The utility on a fresh pseudo-terminal, its controlling terminal: the
 * one built beside the tests, or the program NAMECASE_TEST_BIN names (with
 * the words of NAMECASE_TEST_LAUNCHER before it).  The
 * terminal keeps its usual settings (line editing, echo, signal keys) but
 * for the translation of "\n" on output, so that what arrives is what the
 * program wrote.
 */
class tty : public ::testing::Test {
protected:
	std::string root, out, raw;
	int master = -1, slave = -1;
	pid_t pid = -1;
	termios before{};

	void SetUp() override { root = maketemp(); }
	void TearDown() override
	{
		if (pid > 0) {
			kill(pid, SIGKILL);
			waitpid(pid, nullptr, 0);
		}
		closeterminal();
		removetree(root);
	}

	/* Done with this terminal: the next start makes a fresh one. */
	void closeterminal()
	{
		if (master >= 0)
			close(master);
		if (slave >= 0)
			close(slave);
		master = slave = -1;
		out.clear();
		raw.clear();
	}

	/*
	 * Start it on a fresh terminal (startprog) with these settings in its
	 * environment and these signals ignored, as nohup or a shell's
	 * background job leaves them; the others it gets as the system's
	 * defaults, whatever the suite has.
	 */
	std::vector<std::string> args;	/* the program's arguments */
	bool nonblocking = false;	/* its terminal left in non-blocking mode */
	bool job = false;		/* started as a shell's job (runopts.job) */
	std::vector<std::string> program;	/* the words that start another program in its place */
	std::string outfile, errfile;	/* standard output, error appended to these, not the terminal */

	void start(const std::vector<std::string> &env = {}, const std::vector<int> &ignored = {})
	{
		termios t;
		runopts o;

		ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
		ASSERT_EQ(tcgetattr(slave, &t), 0);
		t.c_oflag &= ~(tcflag_t)ONLCR;
		ASSERT_EQ(tcsetattr(slave, TCSANOW, &t), 0);
		ASSERT_EQ(tcgetattr(slave, &before), 0);
		o.env = env;
		o.args = args;
		o.program = program;
		o.terminal = slave;
		o.ignored = ignored;
		o.nonblocking = nonblocking;
		o.job = job;
		o.stdoutfile = outfile;
		o.stderrfile = errfile;
		pid = startprog(root, o);
	}

	/* Read what the terminal receives for up to ms milliseconds (select: macOS can't poll a terminal). */
	bool ready(int ms)
	{
		struct timeval tv = { ms / 1000, (ms % 1000) * 1000 };
		fd_set in;

		FD_ZERO(&in);
		FD_SET(master, &in);
		return select(master + 1, &in, nullptr, nullptr, &tv) > 0;
	}
	void drain(int ms)
	{
		char buf[4096];
		ssize_t n;

		while (ready(ms) && (n = read(master, buf, sizeof buf)) > 0)
			raw.append(buf, (size_t)n);
		out = onwine() ? unwine(raw) : raw;
	}

	/*
	 * Wait until the program has the terminal raw, waiting for its key.
	 * (Wine's console has it raw while a program waits for console input.)
	 */
	void waitkey()
	{
		termios t;
		auto end = clk::now() + patience;

		while (clk::now() < end) {
			drain(10);
			ASSERT_EQ(tcgetattr(slave, &t), 0);
			if (!(t.c_lflag & ECHO))
				return;
		}
		FAIL() << "the program never asked for its key";
	}

	void type(const std::string &keys)
	{
		ASSERT_EQ(write(master, keys.data(), keys.size()), (ssize_t)keys.size());
	}

	/* Wait for the end of the run: its status, or 128 + the signal, which endedby tells (else 0). */
	int endedby = 0;
	int finish()
	{
		auto end = clk::now() + patience;
		int st;

		endedby = 0;
		while (clk::now() < end) {
			drain(10);
			if (waitpid(pid, &st, WNOHANG) == pid) {
				pid = -1;
				drain(10);
				if (onwine())
					consoleclosed();
				endedby = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
				return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
			}
		}
		return -1;
	}

	/* Wait until process p (a job: not a child of the suite) is stopped: true when it is (Linux's /proc). */
	bool stopped(pid_t p)
	{
		auto end = clk::now() + patience;

		while (clk::now() < end) {
			drain(10);
			std::ifstream f("/proc/" + std::to_string(p) + "/stat");
			std::string line;
			std::getline(f, line);
			const size_t close = line.rfind(')');
			if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T')
				return true;
		}
		return false;
	}

	/* Wine's console gives the terminal back as it closes, just after the program ends. */
	void consoleclosed()
	{
		auto end = clk::now() + std::chrono::seconds(2);

		while (clk::now() < end && !sameterm(now(), before))
			drain(10);
	}

	termios now()
	{
		termios t{};

		tcgetattr(slave, &t);
		return t;
	}

	int pending()
	{
		int n = -1;

		ioctl(slave, FIONREAD, &n);
		return n;
	}
};

TEST_F(tty, ygoesonwithoutenter)
{
	start();
	waitkey();
	type("y");
	EXPECT_EQ(finish(), 1);
	EXPECT_EQ(out, go + nosetupin(root));
	EXPECT_TRUE(sameterm(now(), before));
}

/* Keys that end the run: no echo, no line end, settings as before, nothing left over. */
TEST_F(tty, otherkeysend)
{
	const char *keys[] = { "n", "\r", "\x1b", "\x03", "\x1b[A", "\x1bOP", "no thanks\r" };

	for (const char *k : keys) {
		start();
		waitkey();
		type(k);
		EXPECT_EQ(finish(), 0) << k;
		EXPECT_EQ(out, banner) << k;
		EXPECT_TRUE(sameterm(now(), before)) << k;
		EXPECT_EQ(pending(), 0) << k;
		closeterminal();
	}
}

/*
 * Under Wine, SIGINT and SIGQUIT reach the Windows program as Ctrl-C,
 * which is a key: the run ends as for any key but y.
 */
bool askey(int sig)
{
	return onwine() && (sig == SIGINT || sig == SIGQUIT);
}

/* A signal that would end the run while it waits: the terminal as it was, and the run ended by that signal. */
TEST_F(tty, signalwhilewaitingrestoresterminal)
{
	for (const endsig &e : endsigs) {
		const int sig = e.sig;

		if (e.posixonly && onwine())
			continue;
		start();
		waitkey();
		ASSERT_FALSE(sameterm(now(), before));
		kill(pid, sig);
		EXPECT_EQ(finish(), askey(sig) ? 0 : 128 + sig) << sig;
		if (!onwine()) {
			EXPECT_EQ(endedby, sig) << "not ended by the signal, but by an exit";
		}
		EXPECT_TRUE(sameterm(now(), before)) << sig;
		closeterminal();
	}
}

/*
 * Stopped at the prompt (kill -TSTP, -TTIN or -TTOU, or SIGSTOP, after
 * which a shell puts its own settings back), the terminal is as it was while the run
 * is stopped, and raw again once it goes on (SIGCONT): the key is read
 * unechoed, and the run goes on as before.
 */
TEST_F(tty, stoppedatthepromptgivestheterminalback)
{
	if (onwine())
		GTEST_SKIP() << "a Windows program knows no stop signal";
	for (int sig : { SIGTSTP, SIGTTIN, SIGTTOU, SIGSTOP }) {
		job = true;
		start();
		waitkey();
		const pid_t fg = tcgetpgrp(master);
		ASSERT_GT(fg, 0);
		ASSERT_NE(fg, pid) << "not started as a job of its own";
		kill(fg, sig);
		ASSERT_TRUE(stopped(fg)) << sig;
		if (sig == SIGSTOP)
			tcsetattr(slave, TCSANOW, &before);	/* as the shell does */
		EXPECT_TRUE(sameterm(now(), before)) << sig << ": the terminal stays raw while stopped";
		kill(fg, SIGCONT);
		waitkey();
		EXPECT_FALSE(sameterm(now(), before)) << sig << ": not raw again after SIGCONT";
		type("y");
		EXPECT_EQ(finish(), 1) << sig;
		EXPECT_EQ(out, go + nosetupin(root)) << sig;
		EXPECT_TRUE(sameterm(now(), before)) << sig;
		closeterminal();
	}
}

/*
 * A signal the caller ignored (SIGHUP under nohup, SIGINT and SIGQUIT in a
 * shell's background job) stays ignored while the key is awaited: the run
 * lives on, and goes on when the key comes.
 */
TEST_F(tty, ignoredsignalstaysignored)
{
	for (const endsig &e : endsigs) {
		const int sig = e.sig;
		int st;

		if (e.posixonly && onwine())
			continue;
		if (askey(sig))
			continue;	/* Wine makes them Ctrl-C whether the caller ignored them or not */
		start({}, { sig });
		waitkey();
		kill(pid, sig);
		drain(200);
		if (waitpid(pid, &st, WNOHANG) == pid) {
			pid = -1;
			ADD_FAILURE() << "signal " << sig << " ended the run";
			closeterminal();
			continue;
		}
		EXPECT_FALSE(sameterm(now(), before)) << sig;
		type("y");
		EXPECT_EQ(finish(), 1) << sig;
		EXPECT_EQ(out, go + nosetupin(root)) << sig;
		EXPECT_TRUE(sameterm(now(), before)) << sig;
		closeterminal();
	}
}

/*
 * SIGPIPE and SIGXFSZ, whose defaults would end it, are ignored from the
 * start (a closed console, a file size limit): at the prompt they change
 * nothing, and the key still goes on.
 */
TEST_F(tty, pipeandfilesizesignalsareignored)
{
	if (onwine())
		GTEST_SKIP() << "Windows has no such signals";
	for (int sig : { SIGPIPE, SIGXFSZ }) {
		int st;

		start();
		waitkey();
		kill(pid, sig);
		drain(200);
		if (waitpid(pid, &st, WNOHANG) == pid) {
			pid = -1;
			ADD_FAILURE() << "signal " << sig << " ended the run";
			closeterminal();
			continue;
		}
		type("y");
		EXPECT_EQ(finish(), 1) << sig;
		EXPECT_EQ(out, go + nosetupin(root)) << sig;
		EXPECT_TRUE(sameterm(now(), before)) << sig;
		closeterminal();
	}
}

/*
 * On a terminal each progress line goes out as it is made: every
 * "Processing" line comes in a write of its own that ends with it.
 */
TEST_F(tty, progresslinebyline)
{
	std::vector<std::string> env = preloadenv(preloadable(interposer)), lines, want;

	if (interposer.empty())
		GTEST_SKIP() << "no preloaded library on this system";
	if (onwine())
		GTEST_SKIP() << "the preloaded library sees the writes of a POSIX program, not Wine's";
	const std::vector<std::string> names = crowd(root);
	env.push_back("NAMECASE_TEST_OUTLOG=" + root + "/out.log");
	start(env);
	waitkey();
	type("y");
	EXPECT_EQ(finish(), 0);
	EXPECT_TRUE(out == go + unseen("") + processing(names)) << out.size();

	const std::vector<std::string> w = writesin(readfile(root + "/out.log"));
	EXPECT_TRUE(joined(w) == out);
	for (const std::string &x : w)
		if (x.find("Processing: ") != std::string::npos)
			lines.push_back(x);
	for (const std::string &n : names)
		want.push_back(processing({ n }));
	EXPECT_EQ(lines.size(), want.size());
	for (size_t i = 0; i < lines.size() && i < want.size(); i++)
		if (lines[i] != want[i]) {
			ADD_FAILURE() << "write " << i << " of the progress: \"" << lines[i] << "\"";
			break;
		}
}

/* To a pipe the same lines go out in large blocks, far fewer writes than lines. */
TEST_F(tty, progressinblockstoapipe)
{
	runopts ro;

	if (interposer.empty())
		GTEST_SKIP() << "no preloaded library on this system";
	if (onwine())
		GTEST_SKIP() << "the preloaded library sees the writes of a POSIX program, not Wine's";
	const std::vector<std::string> names = crowd(root);
	ro.preload = interposer;
	ro.env = { "NAMECASE_TEST_OUTLOG=" + root + "/out.log" };
	outcome o = runwith(root, "y", ro);
	EXPECT_EQ(o.status, 0);
	EXPECT_TRUE(o.out == go + unseen("") + processing(names)) << o.out.size();

	const std::vector<std::string> w = writesin(readfile(root + "/out.log"));
	EXPECT_TRUE(joined(w) == o.out);
	EXPECT_LT(w.size(), names.size());
	EXPECT_LE(w.size(), 2 + o.out.size() / bigwrite) << w.size() << " writes";
}

/*
 * A handle holding a terminal control sequence, a C1 control byte and an
 * accented letter reaches the terminal as glyphs: in UTF-8 where the locale
 * says so, as '?' elsewhere.  The file is converted all the same.  The
 * Windows program hands the glyphs to its console; under Wine, in a
 * locale without them, Wine's console shows each as its nearest ASCII
 * letter, or '?'.
 */
TEST_F(tty, handlesshowasglyphs)
{
	const std::string name = "\x1b[2J\x9b\x90OLE";
	const struct {
		const char *locale;
		std::string shown;
	} rows[] = {
		{ "LC_ALL=C.UTF-8", "\u2190[2J\u00a2\u00c9OLE" },
		{ "LC_ALL=C", onwine() ? "?[2JcEOLE" : "?[2J??OLE" },
	};

	for (const auto &r : rows) {
		writefile(root + "/SETUP.DAT", setupbytes("", 1));
		writefile(root + "/USER.LST", userbytes("SYSOP", 0, 0) + userbytes(name, 0, 1));
		writefile(root + "/USER.IDX", entrybytes(name, 1, 2));
		start({ r.locale });
		waitkey();
		type("y");
		EXPECT_EQ(finish(), 0);
		EXPECT_EQ(out, banner + "\r\n" + unseen("") + "Processing: " + r.shown + "\r\n") << r.locale;
		EXPECT_EQ(out.find('\x1b'), std::string::npos);
		EXPECT_EQ(readfile(root + "/USER.LST"),
		    userbytes("SYSOP", 0, 0) + userbytes("\x1b[2j\x9b\x90ole", 0, 1));
		closeterminal();
	}
}

#ifdef __linux__
/*
 * The command name of a program that holds a user file is text that
 * program chose: on a terminal it shows as a handle does, never as
 * controls.
 */
TEST_F(tty, holdernameshowsasglyphs)
{
	if (onwine())
		GTEST_SKIP() << "the Windows program names no holder";
	if (maclike())
		GTEST_SKIP() << "a holder is named from /proc, which the macOS-like build does not search: it sees "
		    "no writer that takes no lock, and names no holder";
	const std::string name = "\x1b[2J\x9b\x90OLE";
	int ready[2], release[2];
	char c = 0;

	writefile(root + "/SETUP.DAT", setupbytes("", 1));
	writefile(root + "/USER.LST", userbytes("SYSOP", 0, 0) + userbytes("ANN", 0, 1));
	writefile(root + "/USER.IDX", entrybytes("ANN", 1, 2));
	ASSERT_EQ(pipe(ready), 0);
	ASSERT_EQ(pipe(release), 0);
	pid_t holder = fork();
	ASSERT_GE(holder, 0);
	if (holder == 0) {
		close(ready[0]);
		close(release[1]);
		if (prctl(PR_SET_NAME, name.c_str(), 0, 0, 0) < 0 || open((root + "/USER.LST").c_str(), O_RDWR) < 0 ||
		    write(ready[1], "h", 1) != 1)
			_exit(1);
		while (read(release[0], &c, 1) > 0)
			;
		_exit(0);
	}
	close(ready[1]);
	close(release[0]);
	ASSERT_EQ(read(ready[0], &c, 1), 1);
	close(ready[0]);
	fcntl(release[1], F_SETFD, FD_CLOEXEC);
	start({ "LC_ALL=C.UTF-8" });
	waitkey();
	type("y");
	EXPECT_EQ(finish(), 1);
	close(release[1]);
	waitpid(holder, nullptr, 0);

	EXPECT_NE(out.find("USER.LST is open for writing in another program (\u2190[2J\u00a2\u00c9OLE, process " +
	    std::to_string(holder) + ")"), std::string::npos) << out;
	EXPECT_EQ(out.find('\x1b'), std::string::npos);
}
#endif

/* The same handle written to a pipe arrives as its stored bytes. */
TEST_F(tty, pipegetsstoredbytes)
{
	const std::string name = "\x1b[2J\x9b\x90OLE";

	writefile(root + "/SETUP.DAT", setupbytes("", 1));
	writefile(root + "/USER.LST", userbytes("SYSOP", 0, 0) + userbytes(name, 0, 1));
	writefile(root + "/USER.IDX", entrybytes(name, 1, 2));
	outcome o = runprog(root, "y", { "LC_ALL=C.UTF-8" });
	EXPECT_EQ(o.out, banner + "\r\n" + unseen("") + "Processing: " + name + "\r\n");
}

#ifdef LSUSERS_BIN
/*
 * lsusers shows a handle as namecase does: on a UTF-8 terminal the glyph
 * of each byte, on another terminal '?' for a byte outside ASCII, and to
 * a pipe the stored bytes.  It is a tool of the host the tests run on.
 */
TEST_F(tty, lsusersshowshandlesasnamecasedoes)
{
	if (onwine())
		GTEST_SKIP() << "lsusers is the host's own tool, tested beside the host's program";
	const struct {
		const char *locale;
		std::string shown;
	} rows[] = {
		{ "LC_ALL=C.UTF-8", "\"\u00c9MILE\"" },
		{ "LC_ALL=C", "\"?MILE\"" },
	};
	std::string piped;

	writefile(root + "/USER.LST", userbytes("SYSOP", 0, 0) + userbytes("\x90MILE", 0, 1));
	writefile(root + "/USER.IDX", entrybytes("\x90MILE", 1, 2));
	program = { LSUSERS_BIN, root };
	for (const auto &r : rows) {
		start({ r.locale });
		EXPECT_EQ(finish(), 0);
		EXPECT_NE(out.find("active    " + r.shown), std::string::npos) << r.locale << "\n" << out;
		EXPECT_NE(out.find("    1  " + r.shown), std::string::npos) << r.locale << "\n" << out;
		EXPECT_EQ(out.find('\x90'), std::string::npos) << r.locale;
		closeterminal();
	}

	runopts o;
	o.env = { "LC_ALL=C.UTF-8" };
	o.program = { LSUSERS_BIN, root };
	const outcome r = runwith(root, "", o);
	EXPECT_EQ(r.status, 0) << r.err;
	piped = r.out;
	EXPECT_NE(piped.find("active    \"\x90MILE\"\n"), std::string::npos) << piped;
	EXPECT_NE(piped.find("    1  \"\x90MILE\"\n"), std::string::npos) << piped;
}
#endif

/*
 * The Windows program on its console, as the probe shows it: Wine's
 * console keeps its state to itself, and the terminal under it is raw
 * only while a program reads from it.  The probe runs namecase on its
 * own console and reports the console's input mode before namecase,
 * while it waits for its key and after, the key presses left in the
 * console's input, and namecase's exit status.
 */
class winecon : public tty {
protected:
	std::string probe;

	struct report {
		unsigned long before, during, after, keys, status;
	};

	void SetUp() override
	{
		const char *p = getenv("NAMECASE_TEST_PROBE");

		tty::SetUp();
		if (!onwine() || p == nullptr || *p == '\0')
			GTEST_SKIP() << "the console probe is for the Windows program under Wine";
		probe = p;
	}

	void startprobe(const std::vector<std::string> &words)
	{
		program = command();
		program.back() = probe;
		program.insert(program.end(), words.begin(), words.end());
		start();
	}

	/* The probe watching namecase, which it hands a control event if how names one. */
	void watch(const std::string &how = "")
	{
		std::vector<std::string> words = { "watch" };

		if (!how.empty())
			words.push_back(how);
		words.push_back(hostshown(command().back()));
		startprobe(words);
	}

	/* The probe's report, and what namecase showed before it. */
	bool parse(report &r, std::string &shown)
	{
		size_t at = out.rfind("mode ");

		if (at == std::string::npos)
			return false;
		shown = out.substr(0, at);
		return sscanf(out.c_str() + at, "mode %lx %lx %lx keys %lu status %lx", &r.before,
		    &r.during, &r.after, &r.keys, &r.status) == 5;
	}

	void waitfor(const std::string &text)
	{
		auto end = clk::now() + patience;

		while (clk::now() < end && out.find(text) == std::string::npos)
			drain(10);
	}
};

/* Line input, echo, processed input and terminal sequences in the console's input mode. */
const unsigned long cookedmodes = 0x0002 | 0x0004 | 0x0001 | 0x0200;

/*
 * Each key ends the wait with the console's mode as it was, and nothing
 * of it (an arrow's or F1's rest, a pasted line) left in the console's
 * input; y goes on.
 */
TEST_F(winecon, keysgiveconsoleback)
{
	const struct {
		const char *keys;
		unsigned long status;
	} rows[] = {
		{ "y", 1 }, { "n", 0 }, { "\x03", 0 }, { "\x1b[A", 0 }, { "\x1bOP", 0 }, { "no thanks\r", 0 },
	};

	for (const auto &r : rows) {
		report got;
		std::string shown;

		watch();
		waitkey();
		type(r.keys);
		EXPECT_EQ(finish(), 0) << r.keys;
		ASSERT_TRUE(parse(got, shown)) << r.keys << out;
		EXPECT_EQ(shown, r.status == 1 ? go + nosetupin(root) : banner) << r.keys;
		EXPECT_NE(got.during, 0ul) << r.keys;
		EXPECT_EQ(got.during & cookedmodes, 0ul) << r.keys;
		EXPECT_EQ(got.after, got.before) << r.keys;
		EXPECT_EQ(got.keys, 0ul) << r.keys;
		EXPECT_EQ(got.status, r.status) << r.keys;
		closeterminal();
	}
}

/*
 * Ctrl-Break, and the closing of the console window, while namecase
 * waits: the console's mode comes back before namecase ends, with the
 * status Windows gives a program that Ctrl-Break ends
 * (STATUS_CONTROL_C_EXIT).  A terminal can't send these to Wine's
 * console, so the probe hands them in as the console does.
 */
TEST_F(winecon, breakandclosegiveconsoleback)
{
	for (const char *how : { "break", "close" }) {
		report got;
		std::string shown;

		watch(how);
		EXPECT_EQ(finish(), 0) << how;
		ASSERT_TRUE(parse(got, shown)) << how << out;
		EXPECT_EQ(shown, banner) << how;
		EXPECT_NE(got.during, 0ul) << how;
		EXPECT_EQ(got.after, got.before) << how;
		EXPECT_EQ(got.status, 0xc000013aul) << how;
		closeterminal();
	}
}

/*
 * What Wine's console makes of the keys with processed input off: Ctrl-C
 * never arrives as a key, but as a control event (the terminal's SIGINT),
 * which namecase takes for the key while it waits (otherkeysend); an
 * arrow is a key without a character.
 */
TEST_F(winecon, winesendsctrlcasanevent)
{
	startprobe({ "keys", "2" });
	waitkey();
	type("\x03");
	waitfor("ctrl 0\r\n");
	type("\x1b[A");
	type("y");
	EXPECT_EQ(finish(), 0);
	EXPECT_EQ(out, "ready\r\nctrl 0\r\nkey 38 char 0\r\nkey 89 char 121\r\n");
}

}  // namespace

namespace {

/*
 * Names the host gives (the preview's files) are in the host's character
 * set: on a UTF-8 terminal they show as they are, but a control byte
 * shows as '?'; on a terminal of another character set only ASCII shows.
 */
TEST_F(tty, hostnamesshowintheirowncharacters)
{
	/* A Windows name can't hold ESC, but can hold a C1 control. */
	const std::string parent = root,
	    dir = root + (onwine() ? "/M\xc3\xbcller\xc2\x9b" "2J" : "/M\xc3\xbcller\x1b[2J");
	const struct {
		const char *locale;
		std::string shown;
	} rows[] = {
		{ "LC_ALL=C.UTF-8", onwine() ? "/M\xc3\xbcller?2J/SETUP.DAT" : "/M\xc3\xbcller?[2J/SETUP.DAT" },
		{ "LC_ALL=C", "/M?ller?[2J/SETUP.DAT" },	/* one character, one ? */
	};

	std::filesystem::create_directory(dir);
	writefile(dir + "/SETUP.DAT", setupbytes("", 1));
	writefile(dir + "/USER.LST", userbytes("SYSOP", 0, 0) + userbytes("ANN", 0, 1));
	writefile(dir + "/USER.IDX", entrybytes("ANN", 1, 2));
	root = dir;
	args = { "-n" };
	for (const auto &r : rows) {
		if (onwine() && strcmp(r.locale, "LC_ALL=C") == 0)
			continue;	/* Wine reads host names in the locale's characters: in C, ü is lost */
		start({ r.locale });
		EXPECT_EQ(finish(), 0);
		const std::string line = "SETUP.DAT is " +
		    hostshown(std::filesystem::canonical(parent).string() + r.shown) + "\r\n";
		EXPECT_NE(out.find(line), std::string::npos) << r.locale << "\n" << out;
		EXPECT_EQ(out.find('\x1b'), std::string::npos);
		closeterminal();
	}
	root = parent;
}

/*
 * A path from SETUP.DAT shows the same on the line that says why as on
 * the "not found" line: both are the board's text, in its DOS characters
 * (its ".." goes above the drive's root, so nothing need be there).  The
 * path is short: Wine's console breaks a line at 80 columns.
 */
TEST_F(tty, reasonlineshowsthepathasthenotfoundline)
{
	const struct {
		const char *locale;
		std::string shown;
	} rows[] = {
		{ "LC_ALL=C.UTF-8", "..\\\u00c9T\u00c9\\USER.IDX" },
		{ "LC_ALL=C", onwine() ? "..\\ETE\\USER.IDX" : "..\\?T?\\USER.IDX" },
	};

	writefile(root + "/SETUP.DAT", setupbytes("..\\\x90T\x90\\", 1));
	args = { "-n" };
	for (const auto &r : rows) {
		start({ r.locale, "NAMECASE_DRIVE_C=" + hostshown(root) });
		EXPECT_EQ(finish(), 1);
		EXPECT_NE(out.find(r.shown + " not found.\r\n" + r.shown +
		    ": \"..\" goes above the root of drive C:."), std::string::npos) << r.locale << "\n" << out;
		EXPECT_NE(out.find("C:" + r.shown.substr(2) + ", DOS may not"), std::string::npos)
		    << r.locale << "\n" << out;	/* the path DOSBox reads, far enough into the line */
		closeterminal();
	}
}

/* A terminal left in non-blocking mode still gives its key. */
TEST_F(tty, nonblockingterminalwaitsforthekey)
{
	nonblocking = true;
	start();
	waitkey();
	type("y");
	EXPECT_EQ(finish(), 1);
	EXPECT_EQ(out, go + nosetupin(root));
}

}  // namespace

namespace {

/*
 * Standard output into a file, the key from the terminal: the banner and
 * the prompt still show on the terminal, on standard error or, when that
 * is no terminal, on the controlling terminal, and the file gets the
 * run's text once the board's files are open.  Declined, the file gets
 * nothing.
 */
TEST_F(tty, promptshowsonterminalwhenoutputisafile)
{
	const struct {
		const char *what;
		bool errtofile;
		const char *key;
		int status;
		bool ran;
	} rows[] = {
		{ "standard error on the terminal", false, "y", 0, true },
		{ "standard error into a file too", true, "y", 0, true },
		{ "declined", false, "n", 0, false },
		{ "declined, standard error into a file", true, "n", 0, false },
	};
	const std::string lst = userbytes("SYSOP", 0, 0) + userbytes("ANN LEE", 0, 1);
	const std::string idx = entrybytes("ANN LEE", 1, 2);

	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		/*
		 * Wine shows a program's console on the terminal only through
		 * the standard handles: what it writes to CONOUT$ is not seen.
		 */
		if (r.errtofile && onwine())
			continue;
		writefile(root + "/SETUP.DAT", setupbytes("", 1));
		writefile(root + "/USER.LST", lst);
		writefile(root + "/USER.IDX", idx);
		writefile(root + "/log", "");
		writefile(root + "/errlog", "");
		outfile = root + "/log";
		errfile = r.errtofile ? root + "/errlog" : "";
		start();
		waitkey();
		EXPECT_EQ(out, banner);
		type(r.key);
		EXPECT_EQ(finish(), r.status);
		EXPECT_EQ(out, banner);
		EXPECT_TRUE(sameterm(now(), before));
		EXPECT_EQ(readfile(root + "/log"), r.ran ? go + unseen("") + "Processing: ANN LEE\r\n" : "");
		EXPECT_EQ(readfile(root + "/errlog"), "");
		EXPECT_TRUE(readfile(root + "/USER.LST") ==
		    (r.ran ? userbytes("SYSOP", 0, 0) + userbytes("Ann Lee", 0, 1) : lst));
		closeterminal();
	}
}

}  // namespace
