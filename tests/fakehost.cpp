#include "fakehost.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host.h"

fakestate fake;

enum { maxopen = 8 };

static struct {
	int file;		/* which of fake.files, or -1: free */
	long pos;
} open_[maxopen];
static std::string reason;

void
fakereset(const std::string &setup, const std::string &idx, const std::string &lst)
{
	int h;

	fake.files[fakesetup] = { true, setup };
	fake.files[fakeidx] = { true, idx };
	fake.files[fakelst] = { true, lst };
	fake.out.clear();
	fake.key = 'y';
	fake.ops = 0;
	fake.failat = 0;
	fake.failkind = faileio;
	fake.failed.clear();
	for (h = 0; h < maxopen; h++)
		open_[h].file = -1;
}

void
hputs(const char *text)
{
	fake.out += text;
}

void
hputtext(const char *text, size_t n)
{
	fake.out.append(text, n);
}

void
hflush(void)
{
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

int
hopen(const char *path)
{
	std::string p = path;
	int f, h;

	if (p == "SETUP.DAT")
		f = fakesetup;
	else if (endswith(p, "USER.IDX"))
		f = fakeidx;
	else if (endswith(p, "USER.LST"))
		f = fakelst;
	else
		f = -1;
	for (h = 0; h < maxopen && open_[h].file >= 0; h++)
		;
	if (f < 0 || !fake.files[f].present || h == maxopen) {
		reason = strerror(ENOENT);
		return -1;
	}
	open_[h].file = f;
	open_[h].pos = 0;
	return h;
}

void
hexplain(void)
{
}

/*
 * Count an operation on a user file; true when it is the one to fail.
 * ENOSPC and short writes happen to writes only.
 */
static bool
fails(int h, const char *what)
{
	if (open_[h].file == fakesetup)
		return false;
	if (++fake.ops != fake.failat)
		return false;
	if (fake.failkind != faileio && strcmp(what, "write") != 0)
		return false;
	fake.failed = what;
	fake.failedfile = open_[h].file;
	reason = strerror(fake.failkind == faileio ? EIO : ENOSPC);
	return true;
}

long
hread(int h, void *buf, long n)
{
	const std::string &b = fake.files[open_[h].file].bytes;
	long got;

	if (fails(h, "read"))
		return -1;
	got = open_[h].pos >= (long)b.size() ? 0 : std::min(n, (long)b.size() - open_[h].pos);
	if (got > 0)
		memcpy(buf, b.data() + open_[h].pos, (size_t)got);
	open_[h].pos += got;
	return got;
}

/*
 * A failing write stores nothing (EIO, ENOSPC) or the first half of its
 * bytes (a short write), as a disk that fills up part way would.
 */
long
hwrite(int h, const void *buf, long n)
{
	std::string &b = fake.files[open_[h].file].bytes;
	long put = n;

	if (fails(h, "write")) {
		if (fake.failkind != failshort)
			return -1;
		put = n / 2;
	}
	if (open_[h].pos + put > (long)b.size())
		b.resize((size_t)(open_[h].pos + put), '\0');
	b.replace((size_t)open_[h].pos, (size_t)put, static_cast<const char *>(buf), (size_t)put);
	open_[h].pos += put;
	return put;
}

int
hseek(int h, int64_t offset)
{
	if (fails(h, "seek"))
		return -1;
	open_[h].pos = (long)offset;
	return 0;
}

int
hclose(int h)
{
	bool bad = fails(h, "close");

	open_[h].file = -1;
	return bad ? -1 : 0;
}

const char *
hreason(void)
{
	return reason.c_str();
}
