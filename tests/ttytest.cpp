/*
 * The utility on a terminal: a pseudo-terminal stands in for the
 * operator's console, and the tests check what the terminal receives and
 * the terminal's settings after the run.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#ifdef __APPLE__
#include <util.h>
#else
#include <pty.h>
#endif
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "board.h"

namespace {

using clk = std::chrono::steady_clock;
const auto patience = std::chrono::seconds(10);

bool
sameterm(const termios &a, const termios &b)
{
	return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
	    a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

/*
 * The utility on a fresh pseudo-terminal, its controlling terminal.  The
 * terminal keeps its usual settings (line editing, echo, signal keys) but
 * for the translation of "\n" on output, so that what arrives is what the
 * program wrote.
 */
class tty : public ::testing::Test {
protected:
	std::string root, out;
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
	}

	void start(const std::vector<std::string> &env = {})
	{
		termios t;

		ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
		ASSERT_EQ(tcgetattr(slave, &t), 0);
		t.c_oflag &= ~(tcflag_t)ONLCR;
		ASSERT_EQ(tcsetattr(slave, TCSANOW, &t), 0);
		ASSERT_EQ(tcgetattr(slave, &before), 0);
		pid = fork();
		ASSERT_GE(pid, 0);
		if (pid == 0) {
			setsid();
			ioctl(slave, TIOCSCTTY, 0);
			dup2(slave, 0);
			dup2(slave, 1);
			dup2(slave, 2);
			close(master);
			close(slave);
			for (const std::string &e : env)
				putenv(strdup(e.c_str()));
			if (chdir(root.c_str()) < 0)
				_exit(126);
			alarm(20);
			execl(NAMECASE_BIN, "namecase", (char *)nullptr);
			_exit(127);
		}
	}

	/* Read what the terminal receives for up to ms milliseconds. */
	void drain(int ms)
	{
		struct pollfd p = { master, POLLIN, 0 };
		char buf[4096];
		ssize_t n;

		while (poll(&p, 1, ms) > 0 && (n = read(master, buf, sizeof buf)) > 0)
			out.append(buf, (size_t)n);
	}

	/* Wait until the program has the terminal raw, waiting for its key. */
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

	/* Wait for the end of the run: its status, or 128 + the signal. */
	int finish()
	{
		auto end = clk::now() + patience;
		int st;

		while (clk::now() < end) {
			drain(10);
			if (waitpid(pid, &st, WNOHANG) == pid) {
				pid = -1;
				drain(10);
				return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
			}
		}
		return -1;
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
	EXPECT_EQ(out, go + nosetup);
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

TEST_F(tty, signalwhilewaitingrestoresterminal)
{
	for (int sig : { SIGTERM, SIGHUP }) {
		start();
		waitkey();
		ASSERT_FALSE(sameterm(now(), before));
		kill(pid, sig);
		EXPECT_EQ(finish(), 128 + sig);
		EXPECT_TRUE(sameterm(now(), before)) << sig;
		closeterminal();
	}
}

/*
 * A handle holding a terminal control sequence, a C1 control byte and an
 * accented letter reaches the terminal as glyphs: in UTF-8 where the locale
 * says so, as '?' elsewhere.  The file is converted all the same.
 */
TEST_F(tty, handlesshowasglyphs)
{
	const std::string name = "\x1b[2J\x9b\x90OLE";
	const struct {
		const char *locale;
		std::string shown;
	} rows[] = {
		{ "LC_ALL=C.UTF-8", "\u2190[2J\u00a2\u00c9OLE" },
		{ "LC_ALL=C", "?[2J??OLE" },
	};

	for (const auto &r : rows) {
		writefile(root + "/SETUP.DAT", setupbytes("", 1));
		writefile(root + "/USER.LST", userbytes("SYSOP", 0, 0) + userbytes(name, 0, 1));
		writefile(root + "/USER.IDX", entrybytes(name, 1, 2));
		start({ r.locale });
		waitkey();
		type("y");
		EXPECT_EQ(finish(), 0);
		EXPECT_EQ(out, banner + "\r\nProcessing: " + r.shown + "\r\n") << r.locale;
		EXPECT_EQ(out.find('\x1b'), std::string::npos);
		EXPECT_EQ(readfile(root + "/USER.LST"),
		    userbytes("SYSOP", 0, 0) + userbytes("\x1b[2j\x9b\x90ole", 0, 1));
		closeterminal();
	}
}

/* The same handle written to a pipe arrives as its stored bytes. */
TEST_F(tty, pipegetsstoredbytes)
{
	const std::string name = "\x1b[2J\x9b\x90OLE";

	writefile(root + "/SETUP.DAT", setupbytes("", 1));
	writefile(root + "/USER.LST", userbytes("SYSOP", 0, 0) + userbytes(name, 0, 1));
	writefile(root + "/USER.IDX", entrybytes(name, 1, 2));
	outcome o = runprog(root, "y", { "LC_ALL=C.UTF-8" });
	EXPECT_EQ(o.out, banner + "\r\nProcessing: " + name + "\r\n");
}

}  // namespace
