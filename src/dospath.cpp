#include "dospath.h"

#include "titlecase.h"

#include <algorithm>
#include <cstring>

static bool
issep(char c)
{
	return c == '\\' || c == '/';
}

/*
 * A name's closing dots end an empty extension: DATA. is DATA.  A name
 * of dots only (., .., ...) is left as it is.
 */
static void
dropdots(std::string &part)
{
	size_t n = part.find_last_not_of('.');

	if (n != std::string::npos)
		part.resize(n + 1);
}

void
dosparse(const char *text, dospath &p)
{
	std::string part;
	const char *s = text;

	p.drive = 0;
	p.rooted = false;
	p.oncwd = false;
	p.up = 0;
	p.parts.clear();
	if (((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')) && s[1] == ':') {
		p.drive = upcase(s[0]);
		s += 2;
		p.oncwd = !issep(*s);
	} else if (issep(s[0])) {
		p.rooted = true;
	}
	for (;; s++) {
		if (*s != '\0' && !issep(*s)) {
			part += *s;
			continue;
		}
		dropdots(part);
		if (part == "..") {
			if (!p.parts.empty())
				p.parts.pop_back();
			else
				p.up++;
		} else if (!part.empty() && part != ".") {
			p.parts.push_back(part);
		}
		part.clear();
		if (*s == '\0')
			break;
	}
}

std::string
abovewords(char drive)
{
	return std::string(": \"..\" goes above the root of ") +
	    (drive != 0 ? std::string("drive ") + drive + ":" : "the current drive") +
	    ", where DOS finds nothing.";
}

static bool
isdigit(char c)
{
	return c >= '0' && c <= '9';
}

static std::string
upper(const std::string &s)
{
	std::string u;

	for (char c : s)
		u += upcase(c);
	return u;
}

bool
shortpart(const std::string &part, std::string &stem, int &n, std::string &ext)
{
	size_t tilde = part.rfind('~'), dot = part.find('.', tilde == std::string::npos ? 0 : tilde);
	size_t i, end = dot == std::string::npos ? part.size() : dot;

	if (tilde == std::string::npos || tilde == 0 || tilde + 1 >= end || end > 8 || part.size() - end > 4 ||
	    part[tilde + 1] == '0')
		return false;	/* DOS numbers from 1, without a leading zero */
	n = 0;
	for (i = tilde + 1; i < end; i++) {
		if (!isdigit(part[i]) || n > 9999999)
			return false;
		n = n * 10 + (part[i] - '0');
	}
	stem = upper(part.substr(0, tilde));
	ext = dot == std::string::npos ? "" : upper(part.substr(dot + 1));
	return ext.find('.') == std::string::npos;
}

/* A character DOSBox has been seen to keep, upper-cased, in a short name. */
static bool
kept(char c)
{
	return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isdigit(c) || strchr("!#%&'()-@^_{}", c) != nullptr;
}

bool
dosboxshort(const std::string &name, std::string &stem, std::string &ext)
{
	size_t first = name.find('.'), last = name.rfind('.');
	std::string whole;

	for (char c : name)
		if (c != ' ' && c != '.' && !kept(c))
			return false;
	if (name.empty() || name[0] == '.' || name.back() == '.' || name.find("..") != std::string::npos)
		return false;
	if (first != last && (name.find(' ') != std::string::npos || last <= 8 || name.size() - first - 1 <= 3))
		return false;
	if (name.find(' ') == std::string::npos && first == last &&
	    (first == std::string::npos ? name.size() <= 8 : first <= 8 && name.size() - first - 1 <= 3))
		return false;	/* 8.3 as it is */
	for (char c : name)
		if (c != ' ')
			whole += upcase(c);
	first = whole.find('.');
	last = whole.rfind('.');
	stem = whole.substr(0, std::min(first, (size_t)6));
	ext = last == std::string::npos ? "" : whole.substr(last + 1, 3);
	return !stem.empty();
}

/* Whether name is one no emulator shortens: characters DOS allows in a name only, 8.3 as it is. */
static bool
plain(const std::string &name)
{
	size_t dot = name.find('.');

	for (char c : name)
		if (c != '.' && !kept(c) && strchr("$~`", c) == nullptr)
			return false;
	if (name.empty() || dot == 0 || dot != name.rfind('.'))
		return false;
	return dot == std::string::npos ? name.size() <= 8 : dot <= 8 && name.size() - dot - 1 <= 3 && dot + 1 < name.size();
}

bool
dosboxmaybe(const std::string &name, const std::string &stem)
{
	std::string s, e;
	size_t i = 0;

	if (dosboxshort(name, s, e) || plain(name))
		return false;
	for (char c : name) {
		if (c == ' ' || c == '.')
			continue;
		if (i == stem.size() || !kept(c))
			return true;
		if (upcase(c) != stem[i])
			return false;
		i++;
	}
	return i == stem.size();
}
