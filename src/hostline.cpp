#include "hostline.h"

#include "host.h"

static std::vector<hintline> notes, warnings;

void
hputline(const hintline &line)
{
	for (const hintpart &p : line) {
		if (p.kind == boardtext)
			hputtext(p.text.data(), p.text.size());
		else if (p.kind == hostname)
			hputname(p.text.c_str());
		else
			hputs(p.text.c_str());
	}
}

void
hsetnotes(const std::vector<hintline> &n, const std::vector<hintline> &w)
{
	notes = n;
	warnings = w;
}

int
hnotes(int which)
{
	int n = 0;

	if (which == hallnotes)
		for (const hintline &l : notes) {
			hputs("Note: ");
			hputline(l);
			hputs("\r\n");
			n++;
		}
	for (const hintline &l : warnings) {
		hputs("Warning: ");
		hputline(l);
		hputs("\r\n");
		n++;
	}
	return n;
}
