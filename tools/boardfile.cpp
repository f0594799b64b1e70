#include "boardfile.h"

#include <fstream>
#include <sstream>
#include <iterator>
#include <stdexcept>

#include "records.h"

static std::string
pattern(size_t n, unsigned seed)
{
	std::string b(n, '\0');
	unsigned x = seed * 2654435761u + 12345u;
	size_t i;

	for (i = 0; i < n; i++) {
		x = x * 1103515245u + 12345u;
		b[i] = (char)(x >> 16);
	}
	return b;
}

/* Lay text at off, with its NUL when it is shorter than size bytes. */
static void
puttext(std::string &b, size_t off, size_t size, const std::string &text)
{
	if (text.size() > size)
		throw std::invalid_argument("text longer than its field: " + text);
	b.replace(off, text.size(), text);
	if (text.size() < size)
		b[off + text.size()] = '\0';
}

std::string
setupbytes(const std::string &dir, unsigned seed)
{
	std::string b = pattern(statusrecsize, seed);

	puttext(b, statusdatadir, datadirsize, dir);
	return b;
}

std::string
userbytes(const std::string &name, unsigned inact, unsigned seed)
{
	std::string b = pattern(userrecsize, seed);

	puttext(b, 0, namesize, name);
	b[userinact] = (char)inact;
	return b;
}

std::string
entrybytes(const std::string &name, unsigned number, unsigned seed)
{
	std::string b = pattern(smalrecsize, seed);

	puttext(b, 0, namesize, name);
	pbit16(reinterpret_cast<unsigned char *>(&b[smalnumber]), number);
	return b;
}

void
writefile(const std::string &path, const std::string &bytes)
{
	std::ofstream f(path, std::ios::binary | std::ios::trunc);

	f.write(bytes.data(), (std::streamsize)bytes.size());
	if (!f.flush())
		throw std::runtime_error("cannot write " + path);
}

std::string
readfile(const std::string &path)
{
	std::ifstream f(path, std::ios::binary);
	std::ostringstream s;

	if (!f)
		throw std::runtime_error("cannot read " + path);
	s << f.rdbuf();		/* a block at a time: a board's USER.LST can be 54 MB */
	if (f.bad())
		throw std::runtime_error("cannot read " + path);
	return s.str();
}
