#include "hostline.h"

#include "host.h"

#include <set>
#include <string>

static hintline hint;		/* what the host can add to the last "not found" */
static int hintkind;		/* and what it is: hsaid, hrefused or hheld */
static std::vector<hintline> notes, warnings;
static std::set<std::string> said;	/* each line printed, so that the same is not said twice */
static std::vector<hintline> warned;	/* each warning printed, in its order */

void
hsethint(const hintline &line, int kind)
{
	hint = line;
	hintkind = kind;
}

/* Each part of the line its own way: the board's text in its DOS characters, host names in the host's. */
int
hexplain(void)
{
	if (hint.empty())
		return hnothing;
	hputline(hint);
	if (hintkind != hsaid)
		return hintkind;
	hputs("\r\n");
	return hsaid;
}

void
hsetnotes(const std::vector<hintline> &n, const std::vector<hintline> &w)
{
	notes = n;
	warnings = w;
}

/* Print line after head, unless the same was printed before: 1, or 0. */
static int
sayonce(const char *head, const hintline &line)
{
	std::string flat = head;

	for (const hintpart &p : line)
		flat += p.text;
	if (!said.insert(flat).second)
		return 0;
	hputs(head);
	hputline(line);
	hputs("\r\n");
	return 1;
}

int
hnotes(int which)
{
	int n = 0;

	if (which == hagain) {
		for (const hintline &l : warned) {
			hputs("Warning: ");
			hputline(l);
			hputs("\r\n");
		}
		return (int)warned.size();
	}
	if (which == hallnotes)
		for (const hintline &l : notes)
			n += sayonce("Note: ", l);
	for (const hintline &l : warnings) {
		if (sayonce("Warning: ", l)) {
			warned.push_back(l);
			n++;
		}
	}
	return n;
}
