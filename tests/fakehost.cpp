#include "fakehost.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "host.h"

fakestate fake;

enum { maxopen = 8 };

static struct {
	int file;		/* which of fake.files, or -1: free */
	int mode;
} open_[maxopen];
static std::string reason;

static const char *const names[fakenfiles] = {
	"/board/SETUP.DAT", "/board/DATA/USER.IDX", "/board/DATA/USER.LST",
	"/board/DATA/USER.IDX.bak", "/board/DATA/USER.LST.bak",
	"/board/DATA/USER.IDX.bak-incomplete-AbC123", "/board/DATA/USER.LST.bak-incomplete-XyZ789",
	"/copy/USER.IDX", "/copy/USER.LST",
};

void
fakereset(const std::string &setup, const std::string &idx, const std::string &lst)
{
	int h;

	fake.files[fakesetup] = { true, setup, false };
	fake.files[fakeidx] = { true, idx, false };
	fake.files[fakelst] = { true, lst, false };
	fake.files[fakeidxbak] = fake.files[fakelstbak] = { false, "", false };
	fake.files[fakeidxtmp] = fake.files[fakelsttmp] = { false, "", false };
	fake.files[fakeidxdir] = fake.files[fakelstdir] = { false, "", false };
	fake.out.clear();
	fake.own.clear();
	fake.key = 'y';
	fake.consolefull = false;
	fake.ownfiles.clear();
	fake.copydir = "/copy";
	fake.ops = 0;
	fake.failat = 0;
	fake.failkind = faileio;
	fake.failed.clear();
	fake.setupfails.clear();
	fake.onefile = false;
	fake.setupis = -1;
	fake.unsure = false;
	fake.nounnamed = fake.nolink = fake.norename = fake.nomode = false;
	fake.misnames = 0;
	std::fill(std::begin(fake.isuser), std::end(fake.isuser), 0);
	fake.ways.clear();
	fake.opened.clear();
	fake.openedrw = 0;
	fake.consoleok = -1;
	std::fill(std::begin(fake.held), std::end(fake.held), (int)hunheld);
	fake.holder = {};
	fake.unseen = 0;
	fake.procs = hprocall;
	fake.claimed.clear();
	fake.previewblind = 0;
	fake.canmake = 1;
	std::fill(std::begin(fake.replaced), std::end(fake.replaced), false);
	fake.namedfails = false;
	fake.after = nullptr;
	fake.before = nullptr;
	for (h = 0; h < fakenfiles; h++)
		fake.durable[h] = fake.files[h].bytes;
	fake.unflushed.clear();
	fake.crashat = 0;
	fake.crashed = false;
	for (h = 0; h < maxopen; h++)
		open_[h].file = -1;
}

int
hstart(void)
{
	return 0;
}

void
hputs(const char *text)
{
	fake.out += text;
	fake.own += text;
}

void
hputtext(const char *text, size_t n)
{
	fake.out.append(text, n);
}

void
hputname(const char *name)
{
	fake.out += name;
}

int
hflush(void)
{
	return fake.consolefull ? -1 : 0;
}

void
hconsoleok(void)
{
	if (fake.consoleok < 0)
		fake.consoleok = (long)fake.out.size();
}

int
hkey(void)
{
	return fake.key;
}

static bool
endswith(const std::string &s, const char *tail)
{
	size_t n = strlen(tail);

	return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

static bool
badhandle(int h)
{
	if (h >= 0 && h < maxopen && open_[h].file >= 0)
		return false;
	reason = strerror(EBADF);
	return true;
}

static int
slot(int f, int mode)
{
	int h;

	for (h = 0; h < maxopen && open_[h].file >= 0; h++)
		;
	if (h == maxopen) {
		reason = strerror(EMFILE);
		return -1;
	}
	open_[h].file = f;
	open_[h].mode = mode;
	return h;
}

int
hopen(const char *path, int mode)
{
	std::string p = path;
	int f;

	fake.opened += p + (mode == hreadonly ? ":r " : ":rw ");
	fake.openedrw += mode != hreadonly;
	if (p == "SETUP.DAT")
		f = fakesetup;
	else if (endswith(p, "USER.IDX"))
		f = fakeidx;
	else if (endswith(p, "USER.LST"))
		f = fakelst;
	else
		f = -1;
	if (f < 0 || !fake.files[f].present) {
		reason = strerror(ENOENT);
		return -1;
	}
	if (mode != hreadonly && fake.files[f].readonly) {
		reason = strerror(EACCES);
		return -1;
	}
	return slot(f, mode);
}

int
hexplain(void)
{
	return hnothing;
}

int
hnotes(int)
{
	return 0;
}

void
fakecrash(void)
{
	int f;

	if (fake.crashed)
		return;
	for (f = 0; f < fakenfiles; f++) {
		fake.crashdurable[f] = fake.durable[f];
		fake.crashpresent[f] = fake.files[f].present;
	}
	fake.crashunflushed = fake.unflushed;
	fake.crashed = true;
}

std::string
fakeafterloss(int file, const std::function<bool(size_t)> &keep)
{
	std::string b = fake.crashdurable[file];
	size_t i;

	for (i = 0; i < fake.crashunflushed.size(); i++) {
		const fakewrite &w = fake.crashunflushed[i];

		if (w.file != file || !keep(i))
			continue;
		if (w.pos + w.bytes.size() > b.size())
			b.resize(w.pos + w.bytes.size(), '\0');
		b.replace((size_t)w.pos, w.bytes.size(), w.bytes);
	}
	return b;
}

std::vector<bool>
fakekept(unsigned pattern)
{
	const std::vector<fakewrite> &u = fake.crashunflushed;
	std::vector<bool> keep(u.size());
	std::mt19937 g(pattern);
	size_t i;

	for (i = 0; i < u.size(); i++) {
		switch (pattern) {
		case 0: keep[i] = false; break;
		case 1: keep[i] = true; break;
		case 2: keep[i] = u[i].file == fakelst; break;
		case 3: keep[i] = u[i].file == fakeidx; break;
		case 4: keep[i] = i % 2 == 0; break;
		case 5: keep[i] = i % 2 == 1; break;
		default: keep[i] = g() % 2 == 0; break;
		}
	}
	return keep;
}

/*
 * Count an operation on a user file or a backup; true when it is the one
 * to fail.  ENOSPC and short writes happen to writes only.
 */
static bool
fails(int h, const char *what, long pos = 0, const void *bytes = nullptr, long n = 0)
{
	if (open_[h].file != fakesetup && fake.before)
		fake.before(open_[h].file, what, pos, static_cast<const char *>(bytes), n);
	if (open_[h].file == fakesetup) {
		if (fake.setupfails != what)
			return false;
		fake.failed = what;
		fake.failedfile = fakesetup;
		reason = strerror(EIO);
		return true;
	}
	if (++fake.ops == fake.crashat)
		fakecrash();
	if (fake.ops != fake.failat)
		return false;
	if (fake.failkind != faileio && strcmp(what, "write") != 0)
		return false;
	if (fake.failkind == failsilent && open_[h].file < fakeidxbak)
		return false;
	fake.failed = what;
	fake.failedfile = open_[h].file;
	reason = strerror(fake.failkind == faileio ? EIO : ENOSPC);
	return true;
}

/* The backup of the user file of handle h, or -1 (a reason given). */
static int
bakof(int h, const char *suffix)
{
	if (badhandle(h))
		return -1;
	if (strcmp(suffix, ".bak") != 0 || (open_[h].file != fakeidx && open_[h].file != fakelst)) {
		reason = strerror(EINVAL);
		return -1;
	}
	return open_[h].file + fakebak;
}

int
hfree(int h, const char *suffix)
{
	int f = bakof(h, suffix);

	if (f < 0 || fails(h, "lookup"))
		return -1;
	if (fake.files[f].present) {
		reason = strerror(EEXIST);
		return 0;
	}
	return 1;
}

const char *
hbeside(int h, const char *suffix)
{
	int f = bakof(h, suffix);

	return f < 0 ? "" : names[f];
}

int
hopenby(int h, const char *suffix)
{
	int f = bakof(h, suffix);

	if (f < 0)
		return -1;
	if (!fake.files[f].present) {
		reason = strerror(ENOENT);
		return -1;
	}
	return slot(f, hreadonly);
}

int
hopenin(const char *dir, int h)
{
	if (badhandle(h))
		return -1;
	if (open_[h].file != fakeidx && open_[h].file != fakelst) {
		reason = strerror(EINVAL);
		return -1;
	}
	if (dir != fake.copydir || !fake.files[open_[h].file + fakedir].present) {
		reason = strerror(ENOENT);
		return -1;
	}
	return slot(open_[h].file + fakedir, hreadonly);
}

int
hcopymode(int bak, int h)
{
	if (badhandle(bak) || badhandle(h))
		return -1;
	if (fake.nomode) {
		reason = strerror(ENOSYS);
		return -1;
	}
	return 0;
}

/* The copy is made in the backup's own temporary file, present only when it has a name. */
int
hcreate(int h, const char *suffix, int kind)
{
	int f = bakof(h, suffix);

	if (f < 0)
		return -1;
	fake.ways += kind == hunnamed ? "unnamed " : "named ";
	if (kind == hunnamed && fake.nounnamed) {
		reason = strerror(EOPNOTSUPP);
		return hcannot;
	}
	if (fails(h, "create"))
		return -1;
	f += faketmp - fakebak;
	fake.files[f] = { kind == hnamed, "", false };
	return slot(f, hreadwrite);
}

/*
 * The copy gets the backup's name, if no file has it: its bytes move to
 * the backup, its own name goes, and its handle is the backup's.
 */
int
hkeep(int h, int how)
{
	int f, b;

	if (badhandle(h))
		return -1;
	f = open_[h].file;
	b = f - faketmp + fakebak;
	if (f != fakeidxtmp && f != fakelsttmp) {
		reason = strerror(EINVAL);
		return -1;
	}
	fake.ways += how == hbylink ? "link " : "rename ";
	if ((how == hbylink && fake.nolink) || (how == hbyrename && fake.norename)) {
		reason = strerror(how == hbylink ? EPERM : EINVAL);
		return hcannot;
	}
	if (how == hbyrename && !fake.files[f].present) {
		reason = strerror(EINVAL);
		return -1;
	}
	if (fails(h, "name"))
		return -1;
	if (fake.files[b].present) {
		reason = strerror(EEXIST);
		return -1;
	}
	if (fake.misnames == b) {
		fake.files[b] = fake.files[b - fakebak];
		fake.durable[b] = fake.files[b].bytes;
		fake.isuser[b] = b - fakebak;
		reason = "that name leads to another file, not to the copy";
		return hnotcopy;
	}
	fake.files[b] = { true, fake.files[f].bytes, false };
	fake.files[f] = { false, "", false };
	fake.durable[b] = fake.durable[f];
	for (fakewrite &w : fake.unflushed)
		if (w.file == f)
			w.file = b;
	open_[h].file = b;
	return 0;
}

int
hdiscard(int h)
{
	if (badhandle(h))
		return -1;
	fake.files[open_[h].file] = { false, "", false };
	open_[h].file = -1;
	return 0;
}

/* A negative offset is refused before the read or write counts as an operation. */
static bool
badoffset(int64_t off)
{
	if (off >= 0)
		return false;
	reason = strerror(EINVAL);
	return true;
}

long
hreadat(int h, void *buf, long n, int64_t off)
{
	long got;

	if (badhandle(h) || badoffset(off) || fails(h, "read", (long)off, nullptr, n))
		return -1;
	const std::string &b = fake.files[open_[h].file].bytes;
	got = off >= (int64_t)b.size() ? 0 : std::min(n, (long)b.size() - (long)off);
	if (got > 0)
		memcpy(buf, b.data() + off, (size_t)got);
	if (fake.after)
		fake.after(open_[h].file, "read", (long)off, got);
	return got;
}

/*
 * A failing write stores nothing (EIO, ENOSPC), the first half of its
 * bytes (a short write), as a disk that fills up part way would, or
 * (silently) its bytes with the first changed.  A file opened for
 * reading only can't be written at all.
 */
long
hwriteat(int h, const void *buf, long n, int64_t off)
{
	long put = n, pos = (long)off;

	if (badhandle(h) || badoffset(off))
		return -1;
	/* A write to a file opened for reading only is tried, and seen, as any other. */
	const bool failing = fails(h, "write", pos, buf, n);
	std::string &b = fake.files[open_[h].file].bytes;

	if (open_[h].mode == hreadonly) {
		reason = strerror(EBADF);
		return -1;
	}
	std::string stored(static_cast<const char *>(buf), (size_t)n);
	if (failing && fake.failkind == failsilent) {
		if (n > 0)
			stored[0] = (char)~stored[0];
	} else if (failing) {
		if (fake.failkind != failshort)
			return -1;
		put = n / 2;
		stored.resize((size_t)put);
	}
	if (pos + put > (long)b.size())
		b.resize((size_t)(pos + put), '\0');
	b.replace((size_t)pos, (size_t)put, stored);
	fake.unflushed.push_back({ open_[h].file, pos, stored });
	if (put < n)
		return -1;
	if (fake.after)
		fake.after(open_[h].file, "write", pos, put);
	return put;
}

int
hsync(int h)
{
	int f;

	if (badhandle(h) || fails(h, "sync"))
		return -1;
	f = open_[h].file;
	fake.durable[f] = fake.files[f].bytes;
	fake.unflushed.erase(std::remove_if(fake.unflushed.begin(), fake.unflushed.end(),
				 [f](const fakewrite &w) { return w.file == f; }),
	    fake.unflushed.end());
	if (fake.after)
		fake.after(f, "sync", 0, 0);
	return 0;
}

/* The file that f is to hsame. */
static int
identity(int f)
{
	if (f == fakesetup && fake.setupis >= 0)
		return fake.setupis;
	if (f == fakelst && fake.onefile)
		return fakeidx;
	if (fake.isuser[f])
		return identity(fake.isuser[f]);
	return f;
}

int
hsame(int a, int b)
{
	if (badhandle(a) || badhandle(b))
		return -1;
	if (fake.unsure) {
		reason = strerror(EIO);
		return -1;
	}
	return identity(open_[a].file) == identity(open_[b].file);
}

int
hstillnamed(int h)
{
	if (badhandle(h))
		return -1;
	if (fake.namedfails) {
		reason = strerror(EIO);
		return -1;
	}
	if (fake.replaced[open_[h].file]) {
		reason = "another file has that path now";
		return 0;
	}
	return 1;
}

int
hwritable(int h)
{
	if (badhandle(h))
		return -1;
	if (fake.files[open_[h].file].readonly) {
		reason = strerror(EACCES);
		return 0;
	}
	return 1;
}

long
hreadfile(const char *name, char *buf, long max)
{
	auto it = fake.ownfiles.find(name);

	if (it == fake.ownfiles.end()) {
		reason = strerror(ENOENT);
		return -1;
	}
	const long n = std::min(max, (long)it->second.size());
	memcpy(buf, it->second.data(), (size_t)n);
	return n;
}

int
hpreviewblind(void)
{
	return fake.previewblind;
}

int
hcanmake(int h)
{
	if (badhandle(h))
		return -1;
	if (fake.canmake != 1)
		reason = fake.canmake == 0 ? strerror(EACCES) : "the system can't say";
	return fake.canmake;
}

int
hclaim(int h, hholder *who)
{
	if (badhandle(h))
		return -1;
	fake.claimed += std::string(names[open_[h].file]) + ":" +
	    (open_[h].mode == hreadonly ? "r " : "rw ");
	*who = fake.held[open_[h].file] != hunheld ? fake.holder : hholder{ 0, "", fake.unseen, fake.procs, false };
	if (fake.held[open_[h].file] < 0)
		reason = strerror(ENOLCK);
	return fake.held[open_[h].file];
}

int
hleaseheld(int h, hholder *who)
{
	if (badhandle(h))
		return -1;
	*who = fake.held[open_[h].file] == hleased ? fake.holder : hholder{};
	return fake.held[open_[h].file] == hleased;
}

/* A copy not yet named is shown by the name it is to get. */
const char *
hname(int h)
{
	if (badhandle(h))
		return "";
	if (open_[h].file == fakeidxtmp || open_[h].file == fakelsttmp)
		return names[open_[h].file - faketmp + fakebak];
	return names[open_[h].file];
}

int
hclose(int h)
{
	if (badhandle(h))
		return -1;
	bool bad = fails(h, "close");

	open_[h].file = -1;
	return bad ? -1 : 0;
}

const char *
hreason(void)
{
	return reason.c_str();
}
