#include "runner.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

enum { runseconds = 20 };

outcome
runprog(const std::string &dir, const std::string &input, const std::vector<std::string> &env,
    long fsize, long killafter)
{
	int in[2], out[2], st;
	outcome o;
	char buf[4096];
	ssize_t n;
	pid_t pid;

	if (pipe(in) < 0 || pipe(out) < 0)
		throw std::runtime_error("pipe");
	pid = fork();
	if (pid < 0)
		throw std::runtime_error("fork");
	if (pid == 0) {
		dup2(in[0], 0);
		dup2(out[1], 1);
		close(in[0]);
		close(in[1]);
		close(out[0]);
		close(out[1]);
		for (const std::string &e : env)
			putenv(strdup(e.c_str()));
		if (fsize > 0) {
			struct rlimit rl;

			rl.rlim_cur = rl.rlim_max = (rlim_t)fsize;
			signal(SIGXFSZ, SIG_IGN);
			setrlimit(RLIMIT_FSIZE, &rl);
		}
		if (chdir(dir.c_str()) < 0)
			_exit(126);
		alarm(runseconds);
		execl(NAMECASE_BIN, "namecase", (char *)nullptr);
		_exit(127);
	}
	close(in[0]);
	close(out[1]);
	if (!input.empty() && write(in[1], input.data(), input.size()) != (ssize_t)input.size())
		throw std::runtime_error("write to the utility");
	close(in[1]);
	while ((n = read(out[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
		if (n > 0)
			o.out.append(buf, (size_t)n);
		if (killafter > 0 && (long)o.out.size() >= killafter) {
			kill(pid, SIGKILL);
			break;
		}
	}
	close(out[0]);
	while (waitpid(pid, &st, 0) < 0)
		if (errno != EINTR)
			throw std::runtime_error("waitpid");
	o.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
	return o;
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
