/*
 * A live board on POSIX systems.  A board that keeps a user file open
 * for writing is seen on Linux by a read lease, which can be had only
 * while no process has the file open for writing; which process it is,
 * and whether there is one where no lease can be had, is found in
 * /proc, which is slow on a busy system and so is read only then.  The
 * user files are locked whole for the run, with an open file description
 * lock where there is one and flock: another namecase, and a board that
 * locks with either, are kept out, and keep the run out.
 */
#include "holders.h"

#include "caps.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#if CAP_PROCHOLDERS
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#endif

int
writersopen(int fd)
{
#if CAP_LEASES
	struct sigaction ign, old;
	int rc, e;

	/*
	 * While the lease is held, a process that opens the file for writing
	 * sends this one SIGIO, which would end it: it is ignored meanwhile,
	 * and the opener waits only until the lease is given back.
	 */
	memset(&ign, 0, sizeof ign);
	ign.sa_handler = SIG_IGN;
	sigemptyset(&ign.sa_mask);
	if (sigaction(SIGIO, &ign, &old) < 0)
		return -1;
	rc = fcntl(fd, F_SETLEASE, F_RDLCK);
	e = errno;
	if (rc == 0 && fcntl(fd, F_SETLEASE, F_UNLCK) < 0) {
		e = errno;
		rc = -2;
	}
	if (sigaction(SIGIO, &old, nullptr) < 0)
		return -1;
	if (rc == 0)
		return 0;
	errno = e;
	return rc == -1 && e == EAGAIN ? 1 : -1;
#else
	(void)fd;
	errno = ENOSYS;
	return -1;
#endif
}

const char *
fileflags(int fd)
{
#if CAP_INODEFLAGS
	int flags = 0;

	/* A file system that keeps no such flags has none to forbid a write. */
	if (ioctl(fd, FS_IOC_GETFLAGS, &flags) < 0)
		return nullptr;
	if (flags & FS_IMMUTABLE_FL)
		return "the file is immutable (chattr +i)";
	if (flags & FS_APPEND_FL)
		return "the file is append-only (chattr +a)";
#elif CAP_STFLAGS
	struct stat st;

	if (fstat(fd, &st) < 0)
		return nullptr;
	if (st.st_flags & (UF_IMMUTABLE | SF_IMMUTABLE))
		return "the file is immutable (chflags uchg or schg)";
	if (st.st_flags & (UF_APPEND | SF_APPEND))
		return "the file is append-only (chflags uappnd or sappnd)";
#else
	(void)fd;
#endif
	return nullptr;
}

/*
 * Whether a lock failed for want of locks here: a kernel without that
 * kind (EINVAL), a file system without any.  Such a file system can't
 * hold a board's lock either, and the run goes on without one.
 */
static bool
nolocks(int e)
{
	if (e == ENOTSUP)	/* macOS: not EOPNOTSUPP there (an SMB share) */
		return true;
	return e == ENOLCK || e == EOPNOTSUPP || e == EINVAL || e == ENOSYS;
}

/* A lock on the whole file: 0 taken (or none to be had), 1 another process holds one, -1 failed. */
static int
takelock(int fd)
{
#if CAP_OFDLOCKS
	struct flock fl;

	memset(&fl, 0, sizeof fl);
	fl.l_type = F_WRLCK;
	fl.l_whence = SEEK_SET;
	if (fcntl(fd, F_OFD_SETLK, &fl) < 0) {
		if (errno == EAGAIN || errno == EACCES)
			return 1;
		if (!nolocks(errno))
			return -1;
	}
#endif
	if (flock(fd, LOCK_EX | LOCK_NB) == 0)
		return 0;
	if (errno == EWOULDBLOCK)
		return 1;
	return nolocks(errno) ? 0 : -1;
}

#if CAP_PROCHOLDERS

/* The pid of the holder of a lock in the way of a write lock, 0 when none, -1 one whose pid is not told. */
static long
lockholder(int fd)
{
	struct flock fl;

	memset(&fl, 0, sizeof fl);
	fl.l_type = F_WRLCK;
	fl.l_whence = SEEK_SET;
	if (fcntl(fd, F_OFD_GETLK, &fl) < 0 || fl.l_type == F_UNLCK)
		return 0;
	return fl.l_pid > 0 ? (long)fl.l_pid : -1;
}

/* Read a small /proc file into buf, NUL-ended: its length (0 when it could not be read whole), or -1. */
static long
readproc(const char *path, char *buf, size_t size)
{
	ssize_t n;
	size_t got = 0;
	int fd;

	fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return -1;
	while (got + 1 < size && (n = read(fd, buf + got, size - 1 - got)) != 0) {
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0) {
			got = 0;
			break;
		}
		got += (size_t)n;
	}
	if (close(fd) < 0)
		got = 0;
	buf[got] = '\0';
	return (long)got;
}

static void
commandof(long pid, char *command, size_t size)
{
	char path[64];
	long n;

	snprintf(path, sizeof path, "/proc/%ld/comm", pid);
	n = readproc(path, command, size);
	if (n <= 0) {
		command[0] = '\0';
		return;
	}
	command[strcspn(command, "\n")] = '\0';
}

static long selfpid(void);

enum { wantwriter, wantlocker };

/* Whether descriptor fd of process pid has the file open for writing, or a lock on it. */
static bool
fits(const char *pid, const char *fd, int want)
{
	char path[600], info[4096];
	const char *p;

	snprintf(path, sizeof path, "/proc/%s/fdinfo/%s", pid, fd);
	if (readproc(path, info, sizeof info) <= 0)
		return false;
	if (want == wantlocker)
		return strstr(info, "\nlock:") != nullptr;
	p = strstr(info, "flags:");
	return p != nullptr && (strtoul(p + 6, nullptr, 8) & O_ACCMODE) != O_RDONLY;
}

/*
 * Whether process pid holds the file st as wanted.  Each descriptor is
 * compared by device and inode, asking no file system to bring its
 * attributes up to date: a network mount that no longer answers can't
 * hold the search.  -1: the process can't be looked at.
 */
static int
holds(const char *pid, const struct stat &st, int want, int skip)
{
	struct statx sx;
	struct dirent *e;
	char dir[300], path[600];
	DIR *d;
	int found = 0;

	snprintf(dir, sizeof dir, "/proc/%s/fd", pid);
	d = opendir(dir);
	if (d == nullptr)
		return errno == ENOENT || errno == ESRCH ? 0 : -1;	/* ENOENT: it has ended */
	while (found == 0 && (e = readdir(d)) != nullptr) {
		if (e->d_name[0] == '.' || (skip >= 0 && atol(e->d_name) == skip))
			continue;
		snprintf(path, sizeof path, "%s/%s", dir, e->d_name);
		if (statx(AT_FDCWD, path, AT_STATX_DONT_SYNC, STATX_INO, &sx) < 0)
			continue;
		if (sx.stx_ino == st.st_ino && sx.stx_dev_major == major(st.st_dev) &&
		    sx.stx_dev_minor == minor(st.st_dev) && fits(pid, e->d_name, want))
			found = 1;
	}
	if (closedir(d) < 0 && found == 0)
		return -1;
	return found;
}

/*
 * Whether mount options opts (a comma-separated list) leave out of the
 * list the processes this one may not look at.  hidepid=1 (noaccess)
 * lists them, and they are counted as any it may not look at.
 */
static bool
hiding(const char *opts)
{
	const char *p, *q;

	for (p = opts;; p = q + 1) {
		if (strncmp(p, "hidepid=2", 9) == 0 || strncmp(p, "hidepid=invisible", 17) == 0 ||
		    strncmp(p, "hidepid=4", 9) == 0 || strncmp(p, "hidepid=ptraceable", 18) == 0)
			return true;
		q = strchr(p, ',');
		if (q == nullptr)
			return false;
	}
}

/*
 * How much of the system's processes /proc shows this one.  A file
 * system there that is not procfs (none at all, a tmpfs over it) lists
 * none; procfs mounted with hidepid=2 (invisible) or 4 (ptraceable)
 * leaves out those this one may not look at, so that they can't even be
 * counted.  The mount last made on /proc is the one seen there; its
 * options are the last field of its line of mountinfo.
 */
static int
procview(void)
{
	struct statfs sf;
	char *line = nullptr, *p, *q;
	size_t cap = 0;
	FILE *f;
	int view = hprocsome;	/* until /proc's own line is read */
	int i;

	if (statfs("/proc", &sf) < 0 || sf.f_type != PROC_SUPER_MAGIC)
		return hprocnone;
	f = fopen("/proc/self/mountinfo", "re");
	if (f == nullptr)
		return hprocsome;
	while (getline(&line, &cap, f) > 0) {
		line[strcspn(line, "\n")] = '\0';
		/* id parent major:minor root mountpoint ...: the fifth field */
		for (p = line, i = 0; i < 4 && p != nullptr; i++) {
			p = strchr(p, ' ');
			if (p != nullptr)
				p++;
		}
		if (p == nullptr || strncmp(p, "/proc ", 6) != 0)
			continue;
		q = strstr(p, " - ");
		if (q == nullptr || strncmp(q, " - proc ", 8) != 0 || (q = strrchr(q, ' ')) == nullptr)
			view = hprocsome;
		else
			view = hiding(q + 1) ? hprocsome : hprocall;
	}
	if (ferror(f))
		view = hprocsome;
	free(line);
	if (fclose(f) != 0)
		view = hprocsome;
	return view;
}

/*
 * This process as /proc numbers it.  /proc shows the processes of the
 * PID namespace it was mounted for, which need not be this process's own
 * (unshare -p without a /proc of its own): there getpid() is another
 * process's number, and this one's is what /proc/self leads to.
 */
static long
selfpid(void)
{
	char name[32];
	ssize_t n;

	n = readlink("/proc/self", name, sizeof name - 1);
	if (n <= 0)
		return (long)getpid();
	name[n] = '\0';
	if (strspn(name, "0123456789") != (size_t)n)
		return (long)getpid();
	return atol(name);
}

/*
 * Search the processes for one that holds the file st as wanted; 1
 * found.  This one first, but for its own descriptor fd: a descriptor it
 * was started with (namecase 3<>USER.LST, flock USER.IDX namecase) holds
 * the file as well as any other program's would.
 */
static int
findholder(int fd, const struct stat &st, int want, hholder *who)
{
	struct dirent *e;
	char self[32];
	DIR *d;
	int got;

	snprintf(self, sizeof self, "%ld", selfpid());
	who->procs = procview();
	if (holds(self, st, want, fd) > 0) {
		who->pid = atol(self);
		who->self = true;
		commandof(who->pid, who->command, sizeof who->command);
		return 1;
	}
	d = opendir("/proc");
	if (d == nullptr)
		return 0;
	while ((e = readdir(d)) != nullptr) {
		if (strspn(e->d_name, "0123456789") != strlen(e->d_name) || strcmp(e->d_name, self) == 0)
			continue;
		got = holds(e->d_name, st, want, -1);
		if (got < 0)
			who->unseen++;
		if (got > 0) {
			who->pid = atol(e->d_name);
			commandof(who->pid, who->command, sizeof who->command);
			break;
		}
	}
	if (closedir(d) < 0 && who->pid == 0)
		who->unseen++;	/* the list may have been cut short */
	return who->pid > 0;
}

/*
 * Reading the list of locks holds every lock in the system for a
 * moment, so only a preview, which can't take a lease to tell, and a run
 * that waited in vain for a lease, read it.
 */
int
leaseholder(const struct stat &st, hholder *who)
{
	char *line = nullptr, type[16], state[16], mode[16];
	unsigned maj, min;
	unsigned long ino;
	size_t cap = 0;
	long pid;
	FILE *f;
	int found = 0;

	f = fopen("/proc/locks", "re");
	if (f == nullptr)
		return -1;
	while (found == 0 && getline(&line, &cap, f) > 0) {
		/* "5: LEASE  ACTIVE    READ 2537 fe:00:10953351 0 EOF" */
		if (sscanf(line, "%*d: %15s %15s %15s %ld %x:%x:%lu", type, state, mode, &pid, &maj, &min, &ino) != 7)
			continue;
		if ((strcmp(type, "LEASE") == 0 || strcmp(type, "DELEG") == 0) && ino == st.st_ino &&
		    maj == major(st.st_dev) && min == minor(st.st_dev)) {
			found = 1;
			who->pid = pid > 0 ? pid : 0;
			who->self = who->pid > 0 && who->pid == selfpid();
			if (who->pid > 0)
				commandof(who->pid, who->command, sizeof who->command);
		}
	}
	if (ferror(f) && found == 0)
		found = -1;
	free(line);
	fclose(f);	/* read only: nothing to lose */
	return found;
}

/* Whether the holder found is another namecase: its command name is this one's. */
static int
rivalor(int kind, const hholder *who)
{
	char self[sizeof who->command];

	commandof(selfpid(), self, sizeof self);
	return self[0] != '\0' && strcmp(self, who->command) == 0 ? hrival : kind;
}

/*
 * Only looking, no flock can be seen: there is no test for one but
 * taking it, and the system's list of locks (/proc/locks) stops every
 * lock in the system for a moment to be read.
 */
int
claimfd(int fd, bool take, int writers, hholder *who)
{
	struct stat st;
	long pid;
	int rc;

	*who = hholder{};
	if (fstat(fd, &st) < 0)
		return -1;
	if (take) {
		rc = takelock(fd);
		if (rc < 0)
			return -1;
	} else {
		rc = lockholder(fd) != 0;
	}
	if (rc == 1) {
		pid = lockholder(fd);
		if (pid > 0) {
			who->pid = pid;
			who->self = pid == (long)getpid();	/* a record lock it was started with */
			if (selfpid() == (long)getpid())	/* else /proc numbers another namespace's */
				commandof(pid, who->command, sizeof who->command);
		} else {
			findholder(fd, st, wantlocker, who);
		}
		return who->self ? hlocked : rivalor(hlocked, who);
	}
	if (writers != 0 && findholder(fd, st, wantwriter, who))
		return who->self ? hwriter : rivalor(hwriter, who);
	if (writers > 0)
		return hwriter;
	if (!take) {
		rc = leaseholder(st, who);
		if (rc > 0)
			return hleased;
		who->noleases = rc < 0;
	}
	return hunheld;
}

#else

/* No leases here, and no list of them. */
int
leaseholder(const struct stat &, hholder *)
{
	return 0;
}

/*
 * Without /proc no holder can be named, and a writer that no lease
 * ruled out can't be looked for: there is no list of processes to
 * search, and the run says so, as it does where /proc is missing.
 */
int
claimfd(int fd, bool take, int writers, hholder *who)
{
	*who = hholder{};
	if (writers != 0)
		who->procs = hprocnone;
	if (!take)
		return hunheld;
	switch (takelock(fd)) {
	case 0:
		return hunheld;
	case 1:
		return hlocked;
	default:
		return -1;
	}
}

#endif
