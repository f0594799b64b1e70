/*
 * The handles to keep, read from the operator's file (keep.h).
 */
#include "keep.h"

#include <cstring>

#include "glyphs.h"
#include "host.h"

enum { utf8bom = 3 };	/* EF BB BF */

/*
 * The byte whose glyph is the n bytes of UTF-8 at p, or -1.  A space is
 * the glyph of NUL too, which no handle holds: it is the byte 0x20.
 */
static int
glyphbyte(const char *p, size_t n)
{
	int c;

	for (c = 1; c < 256; c++)
		if (strlen(cp437[c]) == n && memcmp(cp437[c], p, n) == 0)
			return c;
	return -1;
}

/*
 * The bytes of code page 437 whose glyphs the line is, where it is UTF-8
 * that holds a character outside ASCII and each character is a glyph:
 * true with them in name.
 */
static bool
asglyphs(const std::string &line, std::string &name)
{
	const unsigned char *p = reinterpret_cast<const unsigned char *>(line.data());
	bool wide = false;
	size_t i, k;
	int c;

	name.clear();
	for (i = 0; i < line.size(); i += k) {
		k = utf8len(p + i, line.size() - i);
		if (k == 0 || (c = glyphbyte(line.data() + i, k)) < 0)
			return false;
		wide = wide || k > 1;
		name += (char)c;
	}
	return wide;
}

int
keepparse(const char *text, long n, keeplist &k, std::string &why)
{
	std::string line;
	keepline l;
	long i, start, end;

	k = keeplist{};
	if (n >= 2 && ((text[0] == '\xff' && text[1] == '\xfe') || (text[0] == '\xfe' && text[1] == '\xff'))) {
		why = "the file is UTF-16, not text of one byte a character: save it as UTF-8";
		return -1;
	}
	if (memchr(text, '\0', (size_t)n) != nullptr) {
		why = "the file is not text: it holds a NUL byte";
		return -1;
	}
	start = n >= utf8bom && memcmp(text, "\xef\xbb\xbf", utf8bom) == 0 ? utf8bom : 0;
	for (l.line = 1; start < n; start = i + 1, l.line++) {
		for (i = start; i < n && text[i] != '\n'; i++)
			;
		end = i < n && i > start && text[i - 1] == '\r' ? i - 1 : i;	/* CR LF; a CR at the file's end is none */
		if (end == start)
			continue;
		line.assign(text + start, (size_t)(end - start));
		if (line.find('\r') != std::string::npos) {
			why = "line " + std::to_string(l.line) + " holds a CR that ends no line: save the file with LF "
			    "or CR LF line ends";
			return -1;
		}
		l.bytes = line;
		l.glyphs = asglyphs(line, l.name);
		if (!l.glyphs)
			l.name = line;
		if (l.name.size() > (size_t)keeplong) {
			why = "line " + std::to_string(l.line) + " is longer than a handle (" +
			    std::to_string((int)keeplong) + " characters)";
			return -1;
		}
		k.first.emplace(l.name, (long)k.lines.size());
		if (l.glyphs)
			k.asbytes.emplace(l.bytes, (long)k.lines.size());
		k.lines.push_back(l);
	}
	return 0;
}

int
keepread(const char *path, keeplist &k, std::string &why)
{
	std::vector<char> buf(keepmax + 1);
	long n;

	n = hreadfile(path, buf.data(), keepmax + 1);
	if (n < 0) {
		why = std::string("the file can't be read: ") + hreason();
		return -1;
	}
	if (n > keepmax) {
		why = "the file is longer than " + std::to_string(keepmax / 1024) + " KiB: no list of handles is as long";
		return -1;
	}
	return keepparse(buf.data(), n, k, why);
}

long
keeping(const keeplist &k, const char *field)
{
	auto it = k.first.find(std::string(field, strnlen(field, namesize)));

	return it == k.first.end() ? -1 : it->second;
}
