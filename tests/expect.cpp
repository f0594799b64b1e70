#include "expect.h"

#include <cstdio>
#include <cstring>

#include "records.h"

static bool
letter(unsigned char c, char lo, char hi)
{
	return c >= (unsigned char)lo && c <= (unsigned char)hi;
}

std::string
refcase(const char *p)
{
	std::string s(p, strnlen(p, namesize));
	bool start = true;

	for (char &c : s) {
		if (start && letter((unsigned char)c, 'a', 'z'))
			c = (char)(c - 32);
		else if (!start && letter((unsigned char)c, 'A', 'Z'))
			c = (char)(c + 32);
		start = c == ' ';
	}
	return s;
}

bool
haslower(const char *p)
{
	size_t i;

	for (i = 0; i < (size_t)namesize && p[i] != '\0'; i++)
		if (letter((unsigned char)p[i], 'a', 'z'))
			return true;
	return false;
}

expected
expectrun(const std::string &lst, const std::string &idx, bool upperonly)
{
	expected e = { lst, idx, "", upperonly };
	size_t users = lst.size() / userrecsize, entries = idx.size() / smalrecsize, n, k;
	char line[160];

	for (n = 1; n < users; n++) {
		const char *r = lst.data() + n * userrecsize;

		if ((r[userinact] & inactive) || (upperonly && haslower(r)))
			continue;
		e.out += "Processing: " + std::string(r, strnlen(r, namesize)) + "\r\n";
		std::string t = refcase(r);
		e.lst.replace(n * userrecsize, t.size(), t);
		for (k = 0; k < entries; k++) {
			const unsigned char *x = (const unsigned char *)idx.data() + k * smalrecsize;

			if ((size_t)(x[smalnumber] | x[smalnumber + 1] << 8) == n)
				break;
		}
		if (k == entries) {
			snprintf(line, sizeof line,
			    "No USER.IDX entry for user %zu; the index is left alone for that user.\r\n", n);
			e.out += line;
			continue;
		}
		t = refcase(idx.data() + k * smalrecsize);
		e.idx.replace(k * smalrecsize, t.size(), t);
	}
	if (users > 0 && lst.size() % userrecsize != 0) {
		snprintf(line, sizeof line,
		    "USER.LST ends in a partial record of %zu bytes (record %zu); it was left alone.\r\n",
		    lst.size() % userrecsize, users);
		e.out += line;
	}
	return e;
}

bool
mayfollow(const std::string &before, const std::string &after, size_t recsize, size_t first,
    std::string &why)
{
	size_t i, r, at;

	if (before.size() != after.size()) {
		why = "size " + std::to_string(before.size()) + " became " + std::to_string(after.size());
		return false;
	}
	for (i = 0; i < before.size(); i++) {
		if (before[i] == after[i])
			continue;
		r = i / recsize;
		at = i % recsize;
		if (r < first || (r + 1) * recsize > before.size() || at >= (size_t)namesize) {
			why = "byte " + std::to_string(i) + " changed outside a name field";
			return false;
		}
		std::string t = refcase(before.data() + r * recsize);
		if (at >= t.size() || after[i] != t[at]) {
			why = "byte " + std::to_string(i) + " is not the title-cased name's";
			return false;
		}
	}
	return true;
}

static bool
endswith(const std::string &s, const std::string &tail)
{
	return s.size() >= tail.size() && s.compare(s.size() - tail.size(), std::string::npos, tail) == 0;
}

bool
toldtrue(const std::string &own, const std::string &lst, const std::string &idx, const std::string &gotlst,
    const std::string &gotidx, const expected &e, std::string &why)
{
	size_t shown = 0, p, n;

	if (endswith(own, stoppedbefore)) {
		why = "a file was written before the run said it stopped";
		return gotlst == lst && gotidx == idx;
	}
	if (endswith(own, stoppedinindex)) {
		why = "USER.LST was written, though the run said it was not";
		return gotlst == lst;
	}
	if (!endswith(own, stopped))
		return true;
	if (gotidx != e.idx) {
		why = "an entry is not converted";
		return false;
	}
	for (p = 0; (p = own.find("Processing: ", p)) != std::string::npos; p++)
		shown++;
	for (n = 1; (n + 1) * userrecsize <= lst.size() && shown > 1; n++) {
		if ((lst[n * userrecsize + userinact] & inactive) || (e.upperonly && haslower(lst.data() + n * userrecsize)))
			continue;
		if (gotlst.compare(n * userrecsize, namesize, e.lst, n * userrecsize, namesize) != 0) {
			why = "record " + std::to_string(n) + " was shown but is not converted";
			return false;
		}
		shown--;
	}
	return true;
}
