#include "putline.h"

#include "host.h"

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
