#include "dospath.h"

#include "titlecase.h"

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
