/*
 * The real binary beside a live board on Linux: another process that
 * holds a user file open for writing or for reading, or locked, another
 * namecase at the same time, and files whose flags forbid a write in
 * place.  What is refused must leave every file as it was, byte for byte.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include "board.h"
#include "expect.h"
#include "records.h"

namespace {

enum {
	holdwrite,		/* open for reading and writing, no lock */
	holdread,		/* open for reading only, no lock */
	holdflockex,		/* flock, exclusive, on a descriptor for reading */
	holdflocksh,		/* flock, shared */
	holdofdread,		/* an open file description read lock on the whole file */
	holdposixwrite,		/* a classic fcntl write lock on one record */
	holdleasegive,		/* a read lease, given up when it is to be broken, as a file server does */
	holdleasekeep,		/* a read lease never given up */
	holdmapped,		/* a writable shared mapping, its descriptor closed: no /proc fd names it */
};

const unsigned nobody = 65534;
const char *const holdername = "dosbox";	/* the command name each holder takes */

/* A process that holds a file until it is let go; its pid stays known after. */
struct holder {
	pid_t pid = -1;
	int release = -1;	/* closing it ends the holder */
};

int leased = -1;	/* in the child: the descriptor a lease is held on */

/* SIGIO: another process opens the leased file; let go of the lease. */
void
giveup(int)
{
	fcntl(leased, F_SETLEASE, F_UNLCK);
}

/* In the child: take the file as kind, say so, and wait for the end of release. */
[[noreturn]] void
holdfile(const std::string &file, int kind, bool asnobody, int ready, int release)
{
	struct flock fl;
	char c;
	int fd;

	/* Dumpable again after the change of user, as a program nobody started is. */
	if (asnobody && (setgroups(0, nullptr) < 0 || setgid(nobody) < 0 || setuid(nobody) < 0 ||
	    prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) < 0))
		_exit(1);
	if (prctl(PR_SET_NAME, holdername, 0, 0, 0) < 0)
		_exit(1);
	fd = open(file.c_str(), kind == holdwrite || kind == holdposixwrite || kind == holdmapped ? O_RDWR : O_RDONLY);
	if (fd < 0)
		_exit(1);
	memset(&fl, 0, sizeof fl);
	fl.l_whence = SEEK_SET;
	if ((kind == holdflockex && flock(fd, LOCK_EX) < 0) || (kind == holdflocksh && flock(fd, LOCK_SH) < 0))
		_exit(1);
	if (kind == holdofdread) {
		fl.l_type = F_RDLCK;
		if (fcntl(fd, F_OFD_SETLK, &fl) < 0)
			_exit(1);
	}
	if (kind == holdleasegive || kind == holdleasekeep) {
		leased = fd;
		if (signal(SIGIO, kind == holdleasegive ? giveup : SIG_IGN) == SIG_ERR ||
		    fcntl(fd, F_SETLEASE, F_RDLCK) < 0)
			_exit(1);
	}
	if (kind == holdmapped && (mmap(nullptr, userrecsize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) == MAP_FAILED ||
	    close(fd) < 0))
		_exit(1);
	if (kind == holdposixwrite) {
		fl.l_type = F_WRLCK;
		fl.l_start = userrecsize;
		fl.l_len = userrecsize;
		if (fcntl(fd, F_SETLK, &fl) < 0)
			_exit(1);
	}
	if (write(ready, "h", 1) != 1)
		_exit(1);
	while (read(release, &c, 1) != 0)
		;
	_exit(0);
}

holder
hold(const std::string &file, int kind, bool asnobody = false)
{
	holder h;
	int ready[2], release[2];
	char c = 0;

	if (pipe2(ready, O_CLOEXEC) < 0 || pipe2(release, O_CLOEXEC) < 0)
		return h;
	h.pid = fork();
	if (h.pid == 0) {
		close(ready[0]);
		close(release[1]);
		holdfile(file, kind, asnobody, ready[1], release[0]);
	}
	close(ready[1]);
	close(release[0]);
	h.release = release[1];
	if (h.pid < 0 || read(ready[0], &c, 1) != 1 || c != 'h') {
		close(h.release);
		if (h.pid > 0)
			waitpid(h.pid, nullptr, 0);
		h.pid = -1;
	}
	close(ready[0]);
	return h;
}

void
letgo(holder &h)
{
	if (h.pid <= 0 || h.release < 0)
		return;
	close(h.release);
	h.release = -1;
	waitpid(h.pid, nullptr, 0);
}

/* The line a run or a preview gives for a holder. */
std::string
heldline(const std::string &path, const std::string &how, pid_t pid)
{
	return path + " is " + how + " another program (" + holdername + ", process " +
	    std::to_string(pid) + "); is the board running?\r\n";
}

const std::string stopit = "Stop it, then run namecase again.  Nothing was changed.\r\n";

/* Why the macOS-like build can't see what a test holds the files by: Linux's own calls it goes without. */
const char *const nowriters = "the macOS-like build has no lease and no search of /proc: a writer that takes no lock "
    "is not seen, nor a holder named (as on macOS)";
const char *const nofcntllocks = "the macOS-like build locks by flock alone, which on Linux does not meet an fcntl "
    "lock (on macOS each meets the other)";

class live : public run {
protected:
	std::string lst, idx;

	void SetUp() override
	{
		run::SetUp();
		if (onwine())
			GTEST_SKIP() << "Linux holders: the Windows program's share mode is tested in wintest";
		lst = userlist({ { "BOARD RECORD ZERO", 0 }, { "JOHN SMITH", 0 }, { "MARY JONES", 1 },
		    { "DR. WHO", 0 } });
		idx = nameindex({ { "DR. WHO", 3 }, { "JOHN SMITH", 1 }, { "MARY JONES", 2 } });
		board(lst, idx);
	}

	/* A board of n active users: its console text is far more than a pipe holds. */
	void crowd(unsigned n)
	{
		unsigned k;

		lst = userbytes("BOARD RECORD ZERO", 0, 0);
		idx.clear();
		for (k = 1; k <= n; k++) {
			lst += userbytes("USER NUMBER " + std::to_string(k) + " OF THE BOARD", 0, k);
			idx += entrybytes("USER NUMBER " + std::to_string(k), k, k);
		}
		board(lst, idx);
	}

	void untouched(const std::string &why) const
	{
		EXPECT_TRUE(same(get("DATA/USER.LST"), lst)) << why;
		EXPECT_TRUE(same(get("DATA/USER.IDX"), idx)) << why;
		EXPECT_TRUE(same(get("SETUP.DAT"), setupbytes("DATA\\", 7))) << why;
		EXPECT_FALSE(std::filesystem::exists(at("DATA/USER.LST.bak"))) << why;
		EXPECT_FALSE(std::filesystem::exists(at("DATA/USER.IDX.bak"))) << why;
	}

	void converted(const std::string &why) const
	{
		const expected e = expectrun(lst, idx);

		EXPECT_TRUE(same(get("DATA/USER.LST"), e.lst)) << why;
		EXPECT_TRUE(same(get("DATA/USER.IDX"), e.idx)) << why;
		EXPECT_TRUE(same(get("SETUP.DAT"), setupbytes("DATA\\", 7))) << why;
	}
};

/*
 * A process that holds a user file open for writing (a board that keeps
 * its files open) stops the run before anything is written, the backup
 * too, and is named with its pid; a preview warns in the same words.
 */
TEST_F(live, heldforwriting)
{
	const struct {
		const char *file, *path;
		std::vector<std::string> args;
	} rows[] = {
		{ "DATA/USER.LST", "DATA\\USER.LST", {} },
		{ "DATA/USER.IDX", "DATA\\USER.IDX", {} },
		{ "DATA/USER.LST", "DATA\\USER.LST", { "--backup" } },
		{ "DATA/USER.IDX", "DATA\\USER.IDX", { "--dry-run" } },
	};

	if (maclike())
		GTEST_SKIP() << nowriters;
	for (const auto &r : rows) {
		const bool preview = !r.args.empty() && r.args[0] == "--dry-run";
		runopts o;

		holder h = hold(at(r.file), holdwrite);
		ASSERT_GT(h.pid, 0) << r.file;
		o.args = r.args;
		outcome got = runwith(root, "y", o);
		letgo(h);

		const std::string line = heldline(r.path, "open for writing in", h.pid);
		if (preview) {
			EXPECT_EQ(got.status, 1) << r.file;
			EXPECT_NE(got.out.find("USER.IDX is " + std::filesystem::canonical(at(r.file)).string() +
			    "\r\nWarning: " + line), std::string::npos) << got.out;
		} else {
			EXPECT_EQ(got.status, 1) << r.file;
			EXPECT_EQ(got.out, go + line + stopit) << r.file;
		}
		untouched(r.file);
	}
}

/*
 * A writer the system's lease probe sees but no descriptor in /proc
 * names (a writable shared mapping whose descriptor was closed) still
 * stops the run, with no process named.
 */
TEST_F(live, writerwithoutadescriptor)
{
	if (maclike())
		GTEST_SKIP() << nowriters;
	holder h = hold(at("DATA/USER.LST"), holdmapped);
	ASSERT_GT(h.pid, 0);
	outcome got = yes();
	letgo(h);
	EXPECT_EQ(got.status, 1);
	EXPECT_EQ(got.out, go + "DATA\\USER.LST is open for writing in another program; is the board running?\r\n" + stopit);
	untouched("a writable mapping");
}

/* One that only reads a user file (less, a backup program) is no reason to stop. */
TEST_F(live, heldforreading)
{
	for (const char *f : { "DATA/USER.LST", "DATA/USER.IDX" }) {
		board(lst, idx);
		holder h = hold(at(f), holdread);
		ASSERT_GT(h.pid, 0) << f;
		outcome got = yes();
		letgo(h);

		EXPECT_EQ(got.status, 0) << f;
		EXPECT_EQ(got.out, go + unseen() + expectrun(lst, idx).out) << f;
		converted(f);
	}
}

/*
 * A lock on a user file, of any kind and on any part of it, stops the
 * run: flock and open file description locks, shared or exclusive, on a
 * descriptor for reading only (no writer to see), and a classic record
 * lock, whose holder is also a writer.  A preview, taking no lock of its
 * own, sees the fcntl locks; an flock can't be tested for without taking
 * it, and the preview says nothing of one.  The macOS-like build names
 * no holder, and says why, and can't meet an fcntl lock on Linux.
 */
TEST_F(live, locked)
{
	const struct {
		int kind;
		const char *file, *path;
		bool previewsees;
	} rows[] = {
		{ holdflockex, "DATA/USER.LST", "DATA\\USER.LST", false },
		{ holdflocksh, "DATA/USER.IDX", "DATA\\USER.IDX", false },
		{ holdofdread, "DATA/USER.LST", "DATA\\USER.LST", true },
		{ holdposixwrite, "DATA/USER.LST", "DATA\\USER.LST", true },
	};
	bool fcntlleft = false;

	for (const auto &r : rows) {
		const std::string why = std::string(r.file) + " kind " + std::to_string(r.kind);
		runopts o;

		if (maclike() && r.kind != holdflockex && r.kind != holdflocksh) {
			fcntlleft = true;
			continue;
		}
		holder h = hold(at(r.file), r.kind);
		ASSERT_GT(h.pid, 0) << why;
		outcome got = yes();
		o.args = { "--dry-run" };
		outcome look = runwith(root, "", o);
		letgo(h);

		const std::string line = maclike() ? std::string(r.path) + " is locked by another program (not found which: "
		    "there is no list of processes at /proc); is the board running?\r\n" : heldline(r.path, "locked by", h.pid);
		const std::string before = std::string(r.path) == "DATA\\USER.LST" ? unseenfile("DATA\\USER.IDX") : "";
		EXPECT_EQ(got.status, 1) << why;
		EXPECT_EQ(got.out, go + before + line + stopit) << why;
		EXPECT_EQ(look.status, r.previewsees ? 1 : 0) << why;
		EXPECT_EQ(look.out.find("\r\nWarning: " + line) != std::string::npos, r.previewsees) << why << "\n" << look.out;
		EXPECT_EQ(look.out.find("Warning: ") != std::string::npos, r.previewsees) << why << "\n" << look.out;
		untouched(why);
	}
	if (fcntlleft)
		GTEST_SKIP() << "the fcntl locks: " << nofcntllocks;
}

/* Read from fd until want has been seen; false at its end first. */
bool
readuntil(int fd, const std::string &want)
{
	std::string got;
	char buf[4096];
	ssize_t n;

	while (got.find(want) == std::string::npos) {
		n = read(fd, buf, sizeof buf);
		if (n <= 0)
			return false;
		got.append(buf, (size_t)n);
	}
	return true;
}

/*
 * What a board that locks, coming to the file during a run, would get: 0
 * when both an flock and an open file description lock are refused, or
 * a bit for each it got.
 */
int
trylocks(const std::string &file)
{
	struct flock fl;
	int fd, got = 0;

	fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
	if (fd < 0)
		return -1;
	if (flock(fd, LOCK_SH | LOCK_NB) == 0 || errno != EWOULDBLOCK)
		got |= 1;
	memset(&fl, 0, sizeof fl);
	fl.l_type = F_RDLCK;
	fl.l_whence = SEEK_SET;
	if (fcntl(fd, F_OFD_SETLK, &fl) == 0 || errno != EAGAIN)
		got |= 2;
	close(fd);
	return got;
}

/*
 * Two runs at once: the first holds both user files locked from before
 * its first write to its end, here held up by a console pipe that is not
 * read, so that a board asking for a lock meanwhile is refused.  The
 * second, started meanwhile, is refused and changes nothing, as a
 * preview then warns, and the first finishes the whole job.  In the
 * macOS-like build the second is refused by the flock, whose holder it
 * can't name, and the preview, which takes no lock, sees none.
 */
TEST_F(live, tworuns)
{
	runopts fo;
	int in, from, status = -1;
	char buf[4096];
	pid_t first;

	crowd(5000);
	fo.args = { "--yes" };
	first = startpiped(root, fo, in, from);
	ASSERT_GE(first, 0);
	close(in);
	bool started = readuntil(from, "Processing: ");
	std::vector<int> locks;
	for (const char *f : { "DATA/USER.LST", "DATA/USER.IDX" })
		locks.push_back(started ? trylocks(at(f)) : 0);
	outcome second = started ? yes() : outcome{};
	runopts o;
	o.args = { "--dry-run" };
	outcome look = started ? runwith(root, "", o) : outcome{};
	while (read(from, buf, sizeof buf) > 0)
		;
	close(from);
	waitpid(first, &status, 0);

	ASSERT_TRUE(started);
	if (maclike()) {
		EXPECT_EQ(locks.size(), 2u);
		/*
		 * flock alone, as macOS: the board's flock is refused, and its
		 * open file description lock, which on Linux never meets an
		 * flock, is had; a build that took Linux's own lock is not macOS's.
		 */
		for (int l : locks)
			EXPECT_EQ(l, 2) << "the macOS-like run did not lock by flock alone";
		EXPECT_EQ(second.status, 1);
		EXPECT_EQ(second.out, go + "DATA\\USER.IDX is locked by another program (not found which: there is no "
		    "list of processes at /proc); is the board running?\r\n" + stopit);
		EXPECT_EQ(look.status, 0);
		EXPECT_EQ(look.out.find("Warning: "), std::string::npos) << look.out;
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
		converted("after both runs");
		GTEST_SKIP() << "the open file description lock a board asks for during the run: " << nofcntllocks;
	}
	EXPECT_EQ(locks, std::vector<int>({ 0, 0 })) << "a lock a board asked for during the run was had";
	const std::string rival = " is in use by another namecase (process " + std::to_string(first) + ").\r\n";
	EXPECT_EQ(second.status, 1);
	EXPECT_EQ(second.out, go + "DATA\\USER.IDX" + rival + "Let that run finish; this one changed nothing.\r\n");
	EXPECT_EQ(look.status, 1);
	EXPECT_NE(look.out.find("\r\nWarning: DATA\\USER.IDX" + rival), std::string::npos) << look.out;
	EXPECT_NE(look.out.find("\r\nWarning: DATA\\USER.LST" + rival), std::string::npos) << look.out;
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
	converted("after both runs");
}

/*
 * A job that changes what the path of a user file leads to while the run
 * flushes USER.IDX, held there by strace: a copy of USER.LST renamed over
 * it, a copy of the data directory swapped in for it, a case twin of
 * USER.LST put beside it.  What the run wrote went to a file the board no
 * longer opens, and the run says so and ends with status 1; a copy of
 * USER.IDX in place stops it before any record is written.
 */
TEST_F(live, userfilereplacedduringtherun)
{
	namespace fs = std::filesystem;
	const std::string strace = onpath("strace");
	const std::string was = " was replaced or moved during the run (";
	const struct {
		const char *what;
		std::function<void(const std::string &)> job;	/* given the data directory */
		std::string says;
		bool records;	/* whether records were written */
		bool other;	/* whether DATA/USER.LST is another file now, which the run must not write */
	} rows[] = {
		{ "USER.LST copied over", [](const std::string &d) {
			  fs::copy_file(d + "/USER.LST", d + "/USER.NEW");
			  fs::rename(d + "/USER.NEW", d + "/USER.LST");
		  }, "DATA\\USER.LST" + was + "another file has that path now)", true, true },
		{ "DATA swapped", [](const std::string &d) {
			  fs::copy(d, d + ".new");
			  fs::rename(d, d + ".old");
			  fs::rename(d + ".new", d);
		  }, "DATA\\USER.IDX" + was + "another file has that path now)", false, true },
		{ "a twin beside USER.LST", [](const std::string &d) {
			  fs::copy_file(d + "/USER.LST", d + "/user.lst");
		  }, "DATA\\USER.LST" + was + "its path no longer leads to that file)", true, false },
	};

	if (strace.empty() || std::system((strace + " -f -qq -o /dev/null true").c_str()) != 0)
		GTEST_SKIP() << "strace is not installed, or may not trace here: the run is not held in its flush";
	for (const auto &r : rows) {
		runopts o;
		int in, from, status = -1;
		std::string out;
		char buf[4096];
		ssize_t n;
		pid_t pid;

		SCOPED_TRACE(r.what);
		removetree(at("DATA.old"));
		removetree(at("DATA"));
		board(lst, idx);
		o.program = { strace, "-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync,fdatasync",
			"-e", "inject=fsync,fdatasync:delay_enter=2000000:when=1" };
		for (const std::string &w : command())
			o.program.push_back(w);
		o.args = { "--yes" };
		o.env = { "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1" };	/* LeakSanitizer can't work under ptrace */
		pid = startpiped(root, o, in, from);
		ASSERT_GE(pid, 0);
		close(in);
		for (int waited = 0; get("DATA/USER.IDX") == idx && waited < 2000; waited++)
			usleep(5000);	/* until its entries are written, and it waits in their flush */
		const bool inflush = get("DATA/USER.IDX") != idx;
		const std::string lstbefore = get("DATA/USER.LST");
		if (inflush)
			r.job(at("DATA"));
		while ((n = read(from, buf, sizeof buf)) > 0)
			out.append(buf, (size_t)n);
		close(from);
		waitpid(pid, &status, 0);

		ASSERT_TRUE(inflush) << "the run wrote no entry: " << out;
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << out;
		EXPECT_NE(out.find(r.says + ": what the run wrote to it went to a file that no longer has that name.\r\n"),
		    std::string::npos) << out;
		if (r.other) {
			EXPECT_TRUE(same(get("DATA/USER.LST"), lstbefore)) << "the file that has the name now was written";
		}
		if (fs::exists(at("DATA.old/USER.LST"))) {
			EXPECT_EQ(get("DATA.old/USER.LST") != lst, r.records);
		}
	}
}

/*
 * The board at work while the run is stopped just before a read of a user
 * file (SIGSTOP, from the preloaded library): first held before the run
 * reads USER.IDX again to convert its entries, when the board swaps the
 * first two; then before it reads USER.LST again to write the records,
 * when the board deactivates a user, or rewrites the bytes after its
 * handle's NUL.  Each user the board touched is left alone, record and
 * entry together, with every byte the board wrote.
 */
TEST_F(live, boardwritesbetweenthereads)
{
#ifdef NAMECASE_INTERPOSE
	const std::string interposer = NAMECASE_INTERPOSE;
#else
	const std::string interposer;
#endif
	const size_t john = 1 * userrecsize;	/* JOHN SMITH's record, entry 1 */
	const struct {
		const char *what, *file;
		std::function<void(std::string &lst, std::string &idx)> board;
		std::string says;
	} rows[] = {
		{ "entries swapped", "/DATA/USER.IDX", [](std::string &, std::string &x) {
			  std::string first = x.substr(0, smalrecsize);
			  x.replace(0, smalrecsize, x, smalrecsize, smalrecsize);
			  x.replace(smalrecsize, smalrecsize, first);
		  }, "USER.IDX entry 0 no longer holds user 3; it was left alone, and so is USER.LST record 3.\r\n"
		    "USER.IDX entry 1 no longer holds user 1; it was left alone, and so is USER.LST record 1.\r\n" },
		{ "deactivated", "/DATA/USER.LST", [&](std::string &l, std::string &) {
			  l[john + userinact] = (char)(l[john + userinact] | inactive);
		  }, "USER.LST record 1 changed during the run; it was left alone, but its USER.IDX entry 1 was "
		    "converted already.\r\n" },
		{ "after the NUL", "/DATA/USER.LST", [&](std::string &l, std::string &) {
			  l[john + namesize - 1] = (char)~l[john + namesize - 1];
		  }, "USER.LST record 1 changed during the run; it was left alone, but its USER.IDX entry 1 was "
		    "converted already.\r\n" },
	};

	if (interposer.empty())
		GTEST_SKIP() << "no preloaded library on this system: the run can't be stopped at a read";
	for (const auto &r : rows) {
		runopts o;
		int in, from, status = -1;
		std::string out, l, x;
		char buf[4096];
		ssize_t n;
		pid_t pid;

		SCOPED_TRACE(r.what);
		board(lst, idx);
		o.preload = interposer;
		o.env = { "NAMECASE_TEST_SIGNALATREAD=" + std::to_string(SIGSTOP) + ":2:" + r.file };
		o.args = { "--yes" };
		pid = startpiped(root, o, in, from);
		ASSERT_GE(pid, 0);
		close(in);
		ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
		const bool stopped = WIFSTOPPED(status);
		if (stopped) {
			l = get("DATA/USER.LST");
			x = get("DATA/USER.IDX");
			r.board(l, x);
			put("DATA/USER.LST", l);
			put("DATA/USER.IDX", x);
			kill(pid, SIGCONT);
		}
		while ((n = read(from, buf, sizeof buf)) > 0)
			out.append(buf, (size_t)n);
		close(from);
		waitpid(pid, &status, 0);
		ASSERT_TRUE(stopped) << "the run was not stopped at its read: " << out;
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << out;
		EXPECT_NE(out.find(r.says), std::string::npos) << out;
		const expected e = expectrun(lst, idx);
		std::string wantl = e.lst, wantx = e.idx;
		if (std::string(r.file) == "/DATA/USER.IDX") {
			/* users 1 and 3 keep their records, and their entries, as they were */
			wantl.replace(userrecsize, namesize, lst, userrecsize, namesize);
			wantl.replace(3 * userrecsize, namesize, lst, 3 * userrecsize, namesize);
			wantx = idx;
			r.board(l, wantx);
		} else {
			wantl.replace(john, userrecsize, l, john, userrecsize);
		}
		EXPECT_TRUE(same(get("DATA/USER.LST"), wantl));
		EXPECT_TRUE(same(get("DATA/USER.IDX"), wantx));
	}
}

/* Set or clear inode flags on a file: 0, or the errno. */
int
setflags(const std::string &file, int flags)
{
	int fd, e = 0;

	fd = open(file.c_str(), O_RDONLY);
	if (fd < 0)
		return errno;
	if (ioctl(fd, FS_IOC_SETFLAGS, &flags) < 0)
		e = errno;
	close(fd);
	return e;
}

/*
 * An append-only or immutable file passes the test of its mode bits but
 * can't be opened for writing: the preview warns, naming the flag, and
 * the run stops before it writes anything, saying the same.  The
 * macOS-like build reads no inode flags (macOS's are st_flags, which
 * Linux lacks): its run stops all the same, in the system's words.
 */
TEST_F(live, flaggedfiles)
{
	const struct {
		const char *file, *path;
		int flag;
		const char *words;
	} rows[] = {
		{ "SETUP.DAT", "SETUP.DAT", FS_APPEND_FL, "the file is append-only (chattr +a)" },
		{ "DATA/USER.IDX", "DATA\\USER.IDX", FS_APPEND_FL, "the file is append-only (chattr +a)" },
		{ "DATA/USER.LST", "DATA\\USER.LST", FS_IMMUTABLE_FL, "the file is immutable (chattr +i)" },
	};

	for (const auto &r : rows) {
		int e = setflags(at(r.file), r.flag);
		if (e == EOPNOTSUPP || e == ENOTTY || e == EINVAL || e == EPERM)
			GTEST_SKIP() << "this file system or user can't set " << r.words << ": " << strerror(e);
		ASSERT_EQ(e, 0) << strerror(e);
		runopts o;
		o.args = { "--dry-run" };
		outcome look = runwith(root, "", o);
		outcome got = yes();
		ASSERT_EQ(setflags(at(r.file), 0), 0);

		const std::string notfound = std::string(r.file) == "SETUP.DAT" ? nosetup :
		    std::string(r.path) + " not found.\r\n";
		if (!maclike()) {
			EXPECT_EQ(look.status, 1) << r.file;
			EXPECT_NE(look.out.find("\r\nWarning: a run could not open " + std::string(r.path) + " for writing: " +
			    r.words + (std::string(r.file) == "SETUP.DAT" ?
					      "; a run opens it so, as the board does, but never writes it.\r\n" : ".\r\n")),
			    std::string::npos) << look.out;
		}
		EXPECT_EQ(got.status, 1) << r.file;
		EXPECT_EQ(got.out, go + notfound + r.path + ": " + (maclike() ? sysword("Operation not permitted") : r.words) +
		    (std::string(r.file) == "SETUP.DAT" ? setupneeds : "; namecase needs to read and write it.\r\n"))
		    << r.file;
		untouched(r.file);
	}
	if (maclike())
		GTEST_SKIP() << "the flags' words, and the preview's warning of them: the macOS-like build reads no inode "
		    "flags (FS_IOC_GETFLAGS is Linux's, st_flags macOS's); its runs stopped, in the system's words";
}

/*
 * Where no lease can be had (a file of another owner, without the
 * privilege), the processes are searched instead: a writer the run may
 * look at is still named and refused; one it may not look at can't be
 * seen, and the run says how many it could not look at before it goes
 * on.  The files are root's, writable by all; the run is nobody's.
 */
TEST_F(live, noleasetobehad)
{
	if (maclike())
		GTEST_SKIP() << nowriters << "; processeshidden shows what its run says instead";
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root: the files are root's, the run another user's";
	std::filesystem::permissions(root, std::filesystem::perms(0755));
	std::filesystem::permissions(at("DATA"), std::filesystem::perms(0755));
	for (const char *f : { "SETUP.DAT", "DATA/USER.LST", "DATA/USER.IDX" })
		std::filesystem::permissions(at(f), std::filesystem::perms(0666));
	runopts o;
	o.unprivileged = true;

	holder h = hold(at("DATA/USER.LST"), holdwrite, true);
	ASSERT_GT(h.pid, 0);
	outcome got = runwith(root, "y", o);
	letgo(h);
	const std::string held = heldline("DATA\\USER.LST", "open for writing in", h.pid) + stopit;
	EXPECT_EQ(got.status, 1);
	ASSERT_GE(got.out.size(), held.size());
	EXPECT_EQ(got.out.substr(got.out.size() - held.size()), held) << got.out;
	untouched("a writer of the run's own user");

	h = hold(at("DATA/USER.LST"), holdwrite, false);
	ASSERT_GT(h.pid, 0);
	got = runwith(root, "y", o);
	letgo(h);
	EXPECT_EQ(got.status, 0);
	const std::string head = "Note: no other program was seen holding DATA\\USER.LST open for writing, but ";
	const std::string tail = " processes could not be looked at.\r\n";
	const size_t p = got.out.find(head), end = got.out.find(tail, p);
	ASSERT_NE(p, std::string::npos) << got.out;
	ASSERT_NE(end, std::string::npos) << got.out;
	const std::string count = got.out.substr(p + head.size(), end - p - head.size());
	EXPECT_TRUE(!count.empty() && count[0] != '0' && count.find_first_not_of("0123456789") == std::string::npos)
	    << got.out;
	converted("a writer the run can't see");
}

/*
 * In a PID namespace of its own that sees its parent's /proc (unshare
 * -p without a /proc of its own), namecase is not the process getpid()
 * names there: it must know itself as /proc/self leads, and not take its
 * own descriptors for a board's.  The run is nobody's, on root's files,
 * so that no lease can be had and the processes are searched; its user
 * namespace (unshare -U) lets nobody make the PID namespace.
 */
TEST_F(live, pidnamespaceofitsown)
{
	const std::string unshare = onpath("unshare");

	if (geteuid() != 0)
		GTEST_SKIP() << "needs root: the files are root's, the run another user's";
	if (unshare.empty() ||
	    std::system(("setpriv --reuid=65534 --regid=65534 --clear-groups " + unshare + " -U -p -f true 2>/dev/null")
			    .c_str()) != 0)
		GTEST_SKIP() << "no PID namespace can be made here by an unprivileged user";
	std::filesystem::permissions(root, std::filesystem::perms(0755));
	std::filesystem::permissions(at("DATA"), std::filesystem::perms(0755));
	for (const char *f : { "SETUP.DAT", "DATA/USER.LST", "DATA/USER.IDX" })
		std::filesystem::permissions(at(f), std::filesystem::perms(0666));
	runopts o;
	o.unprivileged = true;
	o.program = { unshare, "-U", "-p", "-f" };
	for (const std::string &w : command())
		o.program.push_back(w);

	outcome got = runwith(root, "y", o);
	EXPECT_EQ(got.status, 0) << got.out;
	EXPECT_EQ(got.out.find("in another program"), std::string::npos) << got.out;
	converted("a run in a PID namespace of its own");
}

/*
 * namecase started holding a user file itself, by a descriptor it was
 * given (namecase 3<>DATA/USER.LST, flock DATA/USER.IDX namecase): the
 * run is refused, as for any holder, but the words say it is namecase's
 * own descriptor, not another program; a preview says the same where it
 * can see it (an flock it can't).
 */
TEST_F(live, startedholding)
{
	enum { nolock, flockex, ofdread };
	const struct {
		const char *file;
		int mode, lock;
		const char *line;
		bool previewsees;
	} rows[] = {
		{ "DATA/USER.LST", O_RDWR, nolock, "namecase itself was started holding DATA\\USER.LST open for writing", true },
		{ "DATA/USER.IDX", O_RDWR, nolock, "namecase itself was started holding DATA\\USER.IDX open for writing", true },
		{ "DATA/USER.IDX", O_RDONLY, flockex, "namecase itself was started holding a lock on DATA\\USER.IDX", false },
		{ "DATA/USER.LST", O_RDONLY, ofdread, "namecase itself was started holding a lock on DATA\\USER.LST", true },
	};

	if (maclike())
		GTEST_SKIP() << "a descriptor namecase was started with is told from another program's by /proc; "
		    << nowriters << "; and " << nofcntllocks;
	for (const auto &r : rows) {
		struct flock fl;
		runopts o;

		/* Inherited: no O_CLOEXEC. */
		int fd = open(at(r.file).c_str(), r.mode);
		ASSERT_GE(fd, 0) << r.line;
		memset(&fl, 0, sizeof fl);
		fl.l_type = F_RDLCK;
		fl.l_whence = SEEK_SET;
		if (r.lock == flockex) {
			ASSERT_EQ(flock(fd, LOCK_EX), 0) << r.line;
		}
		if (r.lock == ofdread) {
			ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0) << r.line;
		}
		o.inherit = fd;
		outcome got = runwith(root, "y", o);
		o.args = { "--dry-run" };
		outcome look = runwith(root, "", o);
		close(fd);

		const std::string line = std::string(r.line) + "; start it without that descriptor.\r\n";
		EXPECT_EQ(got.status, 1) << r.line;
		EXPECT_EQ(got.out, go + line + "Nothing was changed.\r\n") << r.line;
		EXPECT_EQ(look.status, r.previewsees ? 1 : 0) << r.line;
		EXPECT_EQ(look.out.find("\r\nWarning: " + line) != std::string::npos, r.previewsees) << look.out;
		EXPECT_EQ(look.out.find("another program"), std::string::npos) << look.out;
		untouched(r.line);
	}
}

/* Whether this kernel gives each mount of /proc options of its own (Linux 5.8 on), so that one can't change the system's. */
bool
procmountsown(void)
{
	struct utsname u;
	int major = 0, minor = 0;

	if (uname(&u) < 0 || sscanf(u.release, "%d.%d", &major, &minor) != 2)
		return false;
	return major > 5 || (major == 5 && minor >= 8);
}

/*
 * In a child with a mount namespace of its own, /proc replaced as how
 * says: the run's status and standard output, or status -2 with why the
 * namespace could not be had, or -3 when the program can't even start
 * there (a sanitizer's runtime needs /proc).
 */
outcome
runhidden(const std::string &dir, const char *how, const runopts &o)
{
	outcome got{ -1, "", "" };
	char buf[4096];
	int p[2], status;
	ssize_t n;
	pid_t pid;

	if (pipe2(p, O_CLOEXEC) < 0)
		return got;
	pid = fork();
	if (pid < 0)
		return got;
	if (pid == 0) {
		std::string report;

		close(p[0]);
		if (unshare(CLONE_NEWNS) < 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) < 0 ||
		    (strcmp(how, "tmpfs") == 0 ? mount("none", "/proc", "tmpfs", 0, nullptr) :
		    mount("proc", "/proc", "proc", 0, how)) < 0) {
			report = "-2 " + std::string(strerror(errno));
		} else {
			runopts v;
			v.args = { "--version" };
			outcome r = runwith(dir, "", v);
			if (r.status != 0) {
				report = "-3 " + r.err.substr(0, r.err.find('\n'));
			} else {
				r = runwith(dir, "y", o);
				report = std::to_string(r.status) + " " + r.out;
			}
		}
		if (write(p[1], report.data(), report.size()) != (ssize_t)report.size())
			_exit(1);
		_exit(0);
	}
	close(p[1]);
	std::string all;
	while ((n = read(p[0], buf, sizeof buf)) > 0)
		all.append(buf, (size_t)n);
	close(p[0]);
	if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || all.empty())
		return got;
	size_t sp = all.find(' ');
	got.status = atoi(all.substr(0, sp).c_str());
	got.out = sp == std::string::npos ? "" : all.substr(sp + 1);
	return got;
}

/*
 * Where the system shows the run only some of its processes (/proc
 * mounted with hidepid), or none (no procfs at /proc), a writer it may
 * not look at can't even be counted: the run says so in a note before it
 * goes on, as it does of processes it could count but not look at.  The
 * files are root's, writable by all; the run is nobody's, so that it can
 * have no lease; the writer is root's.  The macOS-like build, which
 * takes no lease and reads no /proc, says it has no list whatever is
 * mounted there, as macOS, which has none, says of every user file.
 */
TEST_F(live, processeshidden)
{
	const struct {
		const char *how, *but;
	} rows[] = {
		{ "hidepid=2", "the system may show namecase only some of its processes: a board among the others would "
		    "not be seen.\r\n" },
		{ "hidepid=invisible", "the system may show namecase only some of its processes: a board among the others "
		    "would not be seen.\r\n" },
		{ "hidepid=ptraceable", "the system may show namecase only some of its processes: a board among the others "
		    "would not be seen.\r\n" },
		{ "hidepid=noaccess", " processes could not be looked at.\r\n" },	/* listed, so counted */
		{ "tmpfs", "there is no list of processes at /proc: a board would not be seen.\r\n" },
	};
	const char *const nolist = "there is no list of processes at /proc: a board would not be seen.\r\n";

	if (geteuid() != 0)
		GTEST_SKIP() << "needs root: a mount namespace, files of root's and a run of another user's";
	if (!procmountsown())
		GTEST_SKIP() << "before Linux 5.8 a mount of /proc with hidepid changes the system's own";
	std::filesystem::permissions(root, std::filesystem::perms(0755));
	std::filesystem::permissions(at("DATA"), std::filesystem::perms(0755));
	runopts o;
	o.unprivileged = true;

	for (const auto &r : rows) {
		board(lst, idx);
		for (const char *f : { "SETUP.DAT", "DATA/USER.LST", "DATA/USER.IDX" })
			std::filesystem::permissions(at(f), std::filesystem::perms(0666));
		holder h = hold(at("DATA/USER.LST"), holdwrite, false);
		ASSERT_GT(h.pid, 0);
		outcome got = runhidden(root, r.how, o);
		letgo(h);
		if (got.status == -2)
			GTEST_SKIP() << "no mount namespace of its own, or no /proc mounted " << r.how << ": " << got.out;
		if (got.status == -3)
			GTEST_SKIP() << "the program can't start with /proc as " << r.how << ": " << got.out;
		EXPECT_EQ(got.status, 0) << r.how << "\n" << got.out;
		for (const char *f : { "DATA\\USER.IDX", "DATA\\USER.LST" }) {
			const std::string head = "Note: no other program was seen holding " + std::string(f) +
			    " open for writing, but ";
			const size_t p = got.out.find(head), end = got.out.find("\r\n", p);
			ASSERT_NE(end, std::string::npos) << r.how << "\n" << got.out;
			const std::string note = got.out.substr(p, end + 2 - p);
			const std::string but = maclike() ? nolist : r.but;
			EXPECT_TRUE(note.size() >= but.size() && note.substr(note.size() - but.size()) == but)
			    << r.how << "\n" << note;
		}
		converted(r.how);
	}
}

/*
 * A program that holds a read lease on a user file (a file server such
 * as Samba, for its clients' cached copies) is told when the run opens
 * the file for writing, and the open waits for it: one that lets go (as
 * a file server does) lets the run go on; one that does not within the
 * five seconds stops it, in words that say what holds the file, with
 * nothing written.
 */
TEST_F(live, leaseheld)
{
	const std::string lease = "DATA\\USER.LST not found.\r\nDATA\\USER.LST: another program, such as a file server, "
	    "holds a lease on it and did not give it up within 5 seconds; namecase needs to read and write it.\r\n";
	const struct {
		int kind;
		bool converts;
	} rows[] = {
		{ holdleasegive, true },
		{ holdleasekeep, false },
	};

	if (maclike())
		GTEST_SKIP() << "leases are Linux's: the macOS-like build takes none, nor reads the system's list of them";
	/* SETUP.DAT, which a run opens for writing too, as the board does. */
	holder s = hold(at("SETUP.DAT"), holdleasekeep);
	ASSERT_GT(s.pid, 0);
	runopts so;
	so.args = { "-n" };
	outcome setuplease = runwith(root, "", so);
	letgo(s);
	EXPECT_NE(setuplease.out.find("SETUP.DAT is " + std::filesystem::canonical(at("SETUP.DAT")).string() +
				      "\r\nWarning: another program holds a lease on SETUP.DAT, as a file server does ("),
	    std::string::npos) << setuplease.out;

	for (const auto &r : rows) {
		board(lst, idx);
		holder h = hold(at("DATA/USER.LST"), r.kind);
		ASSERT_GT(h.pid, 0) << r.kind;

		/* The preview names the holder, as it can't take a lease to tell, and breaks no lease. */
		runopts po;
		po.args = { "-n" };
		outcome seen = runwith(root, "", po);
		EXPECT_NE(seen.out.find("Warning: another program holds a lease on DATA\\USER.LST, as a file server does ("),
		    std::string::npos) << seen.out;
		EXPECT_NE(seen.out.find("process " + std::to_string(h.pid) + "): a run waits 5 seconds for it to give "
					"the lease up, and stops if it does not.\r\n"), std::string::npos) << seen.out;
		EXPECT_EQ(seen.status, 0) << "a lease holder is asked to give it up: no reason to stop, alone";
		EXPECT_EQ(seen.out.find("DATA\\USER.IDX, as a file server"), std::string::npos) << seen.out;
		std::ifstream locks("/proc/locks");
		std::string line;
		bool active = false;
		while (std::getline(locks, line))
			active = active || (line.find(" LEASE  ACTIVE ") != std::string::npos &&
					       line.find(" " + std::to_string(h.pid) + " ") != std::string::npos);
		EXPECT_TRUE(active) << "the preview broke the lease";

		outcome got = yes();
		const bool alive = waitpid(h.pid, nullptr, WNOHANG) == 0;
		letgo(h);

		EXPECT_TRUE(alive) << r.kind;
		if (r.converts) {
			EXPECT_EQ(got.status, 0);
			EXPECT_EQ(got.out, go + expectrun(lst, idx).out);
			converted("a lease given up");
		} else {
			EXPECT_EQ(got.status, 1);
			EXPECT_EQ(got.out, go + lease);
			untouched("a lease kept");
		}
	}
}

}  // namespace
