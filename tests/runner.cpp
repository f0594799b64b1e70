#include "runner.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

enum { runseconds = 20 };
static const unsigned nobody = 65534;

unsigned
runuid(void)
{
	return geteuid() == 0 ? nobody : geteuid();
}

unsigned
rungid(void)
{
	return geteuid() == 0 ? nobody : getegid();
}

void
giveaway(const std::string &dir)
{
	if (geteuid() != 0)
		return;
	if (lchown(dir.c_str(), nobody, nobody) < 0)
		throw std::runtime_error("chown " + dir);
	for (const auto &e : std::filesystem::recursive_directory_iterator(dir))
		if (lchown(e.path().c_str(), nobody, nobody) < 0)
			throw std::runtime_error("chown " + e.path().string());
}

static std::string reachable(const std::string &file);

/*
 * The loader splits LD_PRELOAD at spaces and colons, so a library in a
 * checkout whose path has one is preloaded from a copy in a directory of
 * the suite's own.
 */
std::string
preloadable(const std::string &lib)
{
	return lib.find_first_of(" :") == std::string::npos ? lib : reachable(lib);
}

std::vector<std::string>
preloadenv(const std::string &lib)
{
	const char *asan = getenv("ASAN_OPTIONS");
	std::string opts = asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "";

	return { "LD_PRELOAD=" + lib, "ASAN_OPTIONS=" + opts + "verify_asan_link_order=0" };
}

std::vector<std::string>
command(void)
{
	std::vector<std::string> argv;
	const char *launcher = getenv("NAMECASE_TEST_LAUNCHER");
	const char *bin = getenv("NAMECASE_TEST_BIN");

	if (launcher != nullptr) {
		std::istringstream words(launcher);
		std::string w;

		while (words >> w)
			argv.push_back(w);
	}
	argv.push_back(bin != nullptr && *bin != '\0' ? bin : NAMECASE_BIN);
	return argv;
}

bool
onwine(void)
{
	const char *launcher = getenv("NAMECASE_TEST_LAUNCHER");

	return launcher != nullptr && strstr(launcher, "wine") != nullptr;
}

bool
maclike(void)
{
#ifdef NAMECASE_MACLIKE
	return !onwine();
#else
	return false;
#endif
}

std::string
hostshown(const std::string &path)
{
	std::string s = path;

	if (!onwine())
		return s;
	for (char &c : s)
		if (c == '/')
			c = '\\';
	return "Z:" + s;
}

std::string
sysword(const std::string &posix)
{
	static const struct {
		const char *posix, *wine;
	} words[] = {
		{ "Permission denied", "Access denied" },	/* EACCES: ERROR_ACCESS_DENIED */
		{ "File too large", "General failure" },	/* EFBIG: ERROR_GEN_FAILURE */
		{ "Input/output error", "Not ready" },		/* EIO: ERROR_NOT_READY */
		{ "No space left on device", "Disk full" },	/* ENOSPC: ERROR_DISK_FULL */
		{ "Is a directory", "not a regular file" },	/* Windows has no words for it */
		{ "No such file or directory", "File not found" },	/* ENOENT: ERROR_FILE_NOT_FOUND */
	};

	if (onwine())
		for (const auto &w : words)
			if (posix == w.posix)
				return w.wine;
	return posix;
}

/*
 * A file of the build where the user nobody can reach it.  A checkout
 * below a directory only root may enter (/root/src, one made by mktemp
 * -d) holds a program nobody can't start and a library the loader can't
 * preload for nobody, so an unprivileged run uses copies in a directory
 * of their own under the temporary directory, open to all to read and
 * enter: each made once, on the first such run, and removed when the
 * tests end.
 */
static std::string copydir;
static std::map<std::string, std::string> copies;	/* each file of the build, by its copy */

static void
dropcopy(void)
{
	removetree(copydir);
}

static std::string
reachable(const std::string &file)
{
	std::string &copy = copies[file];

	if (!copy.empty())
		return copy;
	if (copydir.empty()) {
		copydir = maketemp();
		atexit(dropcopy);
		if (chmod(copydir.c_str(), 0755) < 0)
			throw std::runtime_error("chmod " + copydir);
	}
	copy = copydir + "/" + std::filesystem::path(file).filename().string();
	std::filesystem::copy_file(file, copy);
	if (chmod(copy.c_str(), 0755) < 0)
		throw std::runtime_error("chmod " + copy);
	return copy;
}

/* The words that start the utility (or o.program) for a run with these options. */
static std::vector<std::string>
commandfor(const runopts &o)
{
	std::vector<std::string> words = o.program.empty() ? command() : o.program;

	if (o.unprivileged && geteuid() == 0)
		words.back() = reachable(words.back());
	return words;
}

/* Make dir the current directory, a part at a time when its name is too long to be entered at once. */
static bool
enter(const std::string &dir)
{
	size_t i, j;

	if (chdir(dir.c_str()) == 0)
		return true;
	if (errno != ENAMETOOLONG || dir[0] != '/' || chdir("/") < 0)
		return false;
	for (i = 1; i < dir.size(); i = j + 1) {
		j = dir.find('/', i);
		if (j == std::string::npos)
			j = dir.size();
		if (j > i && chdir(dir.substr(i, j - i).c_str()) < 0)
			return false;
	}
	return true;
}

/*
 * In the child, on its terminal: go on as a job of its own, in the
 * foreground, while this process waits for it and ends as it ends.
 */
static void
asjob(void)
{
	pid_t job;
	int st;

	job = fork();
	if (job < 0)
		_exit(122);
	if (job == 0) {
		signal(SIGTTOU, SIG_IGN);	/* a group not yet in the foreground may make itself so */
		if (setpgid(0, 0) < 0 || tcsetpgrp(0, getpid()) < 0)
			_exit(122);
		signal(SIGTTOU, SIG_DFL);
		return;
	}
	while (waitpid(job, &st, 0) < 0)
		if (errno != EINTR)
			_exit(122);
	_exit(WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st));
}

/* In the child: the descriptors, limits and user the options ask for, then the program. */
[[noreturn]] static void
child(const std::string &dir, const runopts &o, std::vector<std::string> &words, const std::string &lib, int in,
    int out, int err)
{
	std::vector<char *> argv;
	int fd;

	if (o.terminal >= 0) {
		setsid();
		ioctl(o.terminal, TIOCSCTTY, 0);
	}
	dup2(in, 0);
	dup2(out, 1);
	dup2(err, 2);
	if (!o.stdoutfile.empty()) {
		fd = open(o.stdoutfile.c_str(), O_WRONLY | O_APPEND);
		if (fd < 0 || dup2(fd, 1) < 0)
			_exit(124);
	}
	if (!o.stderrfile.empty()) {
		fd = open(o.stderrfile.c_str(), O_WRONLY | O_APPEND);
		if (fd < 0 || dup2(fd, 2) < 0)
			_exit(124);
	}
	fd = o.inherit >= 0 ? fcntl(o.inherit, F_DUPFD, 64) : -1;
	if (o.inherit >= 0 && fd < 0)
		_exit(124);
	for (int k = 3; k < 64; k++)
		close(k);
	if (fd >= 0 && (dup2(fd, 3) < 0 || close(fd) < 0))
		_exit(124);
	for (const std::string &e : o.env)
		putenv(strdup(e.c_str()));
	if (!lib.empty())
		for (const std::string &e : preloadenv(lib))
			putenv(strdup(e.c_str()));
	/*
	 * A write past the limit sends SIGXFSZ, whose default ends the
	 * program: the utility gets that default, as from a shell, whatever
	 * the suite's own disposition is.  A Windows program knows no such
	 * signal and can't ignore it; Wine, which makes the writes for it,
	 * is started with it ignored, so that the write fails as on Windows.
	 * On a terminal, every signal has its default, Wine's too, as from a
	 * shell, but those the options ignore.
	 */
	if (o.terminal < 0) {
		signal(SIGXFSZ, onwine() ? SIG_IGN : SIG_DFL);
	} else {
		const struct rlimit nocore = { 0, 0 };
		sigset_t none;

		for (int sig = 1; sig < NSIG; sig++)
			signal(sig, SIG_DFL);
		for (int sig : o.ignored)
			signal(sig, SIG_IGN);
		sigemptyset(&none);
		sigprocmask(SIG_SETMASK, &none, nullptr);
		setrlimit(RLIMIT_CORE, &nocore);
	}
	if (o.fsize > 0) {
		struct rlimit rl;

		rl.rlim_cur = rl.rlim_max = (rlim_t)o.fsize;
		if (setrlimit(RLIMIT_FSIZE, &rl) < 0)
			_exit(123);
	}
	if (o.enterfirst && !enter(dir))
		_exit(126);
	if (o.unprivileged && geteuid() == 0) {
		if (setgroups(0, nullptr) < 0 || setgid(nobody) < 0 || setuid(nobody) < 0)
			_exit(125);
		/* Wine runs a user's programs only in a prefix that user owns. */
		if (onwine() && getenv("NAMECASE_TEST_NOBODY_WINEPREFIX") != nullptr)
			setenv("WINEPREFIX", getenv("NAMECASE_TEST_NOBODY_WINEPREFIX"), 1);
	}
	if (!o.enterfirst && !enter(dir))
		_exit(126);
	if (o.nonblocking)
		fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
	alarm(runseconds);
	for (std::string &w : words)
		argv.push_back(w.data());
	for (const std::string &a : o.args)
		argv.push_back(strdup(a.c_str()));
	argv.push_back(nullptr);
	for (fd = 0; fd <= 2; fd++)
		if (o.closed & (1 << fd))
			close(fd);
	if (o.terminal >= 0 && o.job)
		asjob();
	execvp(argv[0], argv.data());
	_exit(127);
}

/* Start it, on in, out and err as its standard descriptors: its process id. */
static pid_t
spawn(const std::string &dir, const runopts &o, int in, int out, int err)
{
	std::vector<std::string> words = commandfor(o);
	const std::string lib = o.preload.empty() || !(o.unprivileged && geteuid() == 0) ? preloadable(o.preload) :
	    reachable(o.preload);
	pid_t pid;

	pid = fork();
	if (pid < 0)
		throw std::runtime_error("fork");
	if (pid == 0)
		child(dir, o, words, lib, in, out, err);
	return pid;
}

pid_t
startprog(const std::string &dir, const runopts &o)
{
	return spawn(dir, o, o.terminal, o.terminal, o.terminal);
}

pid_t
startpiped(const std::string &dir, const runopts &o, int &in, int &out)
{
	int a[2], b[2];
	pid_t pid;

	/* The child closes every descriptor above its standard three. */
	if (pipe(a) < 0)
		throw std::runtime_error("pipe");
	if (pipe(b) < 0) {
		close(a[0]);
		close(a[1]);
		throw std::runtime_error("pipe");
	}
	pid = spawn(dir, o, a[0], b[1], STDERR_FILENO);
	close(a[0]);
	close(b[1]);
	in = a[1];
	out = b[0];
	return pid;
}

outcome
runwith(const std::string &dir, const std::string &input, const runopts &o)
{
	int in[2], out[2], err[2], st;
	outcome r;
	char buf[4096];
	ssize_t n;
	pid_t pid;

	if (pipe(in) < 0 || pipe(out) < 0 || pipe(err) < 0)
		throw std::runtime_error("pipe");
	pid = spawn(dir, o, in[0], out[1], err[1]);
	close(in[0]);
	close(out[1]);
	close(err[1]);
	/* A run that reads no key (-y, -n, a refused command line) may end before the input is written. */
	signal(SIGPIPE, SIG_IGN);
	if (!input.empty() && write(in[1], input.data(), input.size()) != (ssize_t)input.size() &&
	    !(o.closed & 1) && errno != EPIPE)
		throw std::runtime_error("write to the utility");
	close(in[1]);

	struct pollfd p[2] = { { out[0], POLLIN, 0 }, { err[0], POLLIN, 0 } };
	int open = 2;
	bool killed = false;

	while (open > 0) {
		if (poll(p, 2, -1) < 0) {
			if (errno == EINTR)
				continue;
			throw std::runtime_error("poll");
		}
		for (int i = 0; i < 2; i++) {
			if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
				continue;
			n = read(p[i].fd, buf, sizeof buf);
			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0) {
				close(p[i].fd);
				p[i].fd = -1;
				open--;
				continue;
			}
			(i == 0 ? r.out : r.err).append(buf, (size_t)n);
		}
		if (!killed && o.killafter > 0 && (long)r.out.size() >= o.killafter) {
			kill(pid, SIGKILL);
			killed = true;
		}
	}
	while (waitpid(pid, &st, 0) < 0)
		if (errno != EINTR)
			throw std::runtime_error("waitpid");
	r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
	return r;
}

outcome
runprog(const std::string &dir, const std::string &input, const std::vector<std::string> &env,
    long fsize, long killafter)
{
	runopts o;

	o.env = env;
	o.fsize = fsize;
	o.killafter = killafter;
	return runwith(dir, input, o);
}

std::string
onpath(const char *prog)
{
	const char *path = getenv("PATH");
	const std::string dirs = path != nullptr ? path : "";
	std::string d;
	size_t at, colon;

	for (at = 0; at <= dirs.size(); at = colon + 1) {
		colon = dirs.find(':', at);
		if (colon == std::string::npos)
			colon = dirs.size();
		d = dirs.substr(at, colon - at);
		if (!d.empty() && access((d + "/" + prog).c_str(), X_OK) == 0)
			return d + "/" + prog;
	}
	return "";
}

std::string
maketemp(void)
{
	std::string t = std::filesystem::temp_directory_path().string() + "/namecase.XXXXXX";

	if (mkdtemp(t.data()) == nullptr)
		throw std::runtime_error("mkdtemp");
	return t;
}

void
removetree(const std::string &dir)
{
	std::error_code ec;

	std::filesystem::remove_all(dir, ec);
}
