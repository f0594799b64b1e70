/*
 * The run's console, through which every line of the run goes to the
 * host's, and the dialogue, its one question.  A preview's warnings are
 * kept as they are said, each a line, to be said again after its
 * summary, where an operator reads last: that memory is the console's,
 * as the host's console keeps the lines it held and the warnings of the
 * paths it opened (gate.cpp, hostline.cpp), and the one state the run
 * keeps outside what its sequence owns.
 */
#include <cstring>
#include <string>
#include <vector>

#include "putline.h"
#include "run.h"
#include "titlecase.h"

static std::vector<hintline> warned;
static bool warning;		/* the last of warned is being said, to its line's end */
static bool wouldstop;		/* a preview warned of what stops a run */

/* A new run: nothing warned of yet. */
void
warnreset(void)
{
	warned.clear();
	warning = wouldstop = false;
}

/* Whether a preview warned of what would stop a run. */
bool
warnedstop(void)
{
	return wouldstop;
}

static void
keep(int kind, const char *text, size_t n)
{
	const char *end;

	if (!warning)
		return;
	end = static_cast<const char *>(memchr(text, '\r', n));
	if (end != nullptr && kind == ownwords) {
		n = (size_t)(end - text);
		warning = false;
	}
	warned.back().push_back({ kind, std::string(text, n) });
}

void
cputs(const char *text)
{
	hputs(text);
	keep(ownwords, text, strlen(text));
}

void
ctext(const char *text, size_t n)
{
	hputtext(text, n);
	keep(boardtext, text, n);
}

void
cname(const char *name)
{
	hputname(name);
	keep(hostname, name, strlen(name));
}

/* A preview's "Warning: ", its line kept from here; stops: a run would stop at what it says. */
void
warn(bool stops)
{
	warned.emplace_back();
	warning = true;
	wouldstop = wouldstop || stops;
	cputs("Warning: ");
}

/* After a preview's summary: each warning it gave, again, the host's of the path first. */
void
warnagain(void)
{
	if (hnotes(hagain) == 0 && warned.empty())
		return;
	for (const hintline &l : warned) {
		hputline(l);
		hputs("\r\n");
	}
}

/* The dialogue: words, the prompt and the one key (-y: none). */
answer
dialogue(void (*words)(void))
{
	int ch;

	words();
	cputs("Continue [y/N]: ");
	if (opt.yes) {
		cputs("y (--yes)\r\n");
		return goon;
	}
	ch = hkey();
	if (ch < 0)
		return nokey;
	if (upcase((char)ch) != 'Y')
		return declined;
	cputs("\r\n");
	return goon;
}
