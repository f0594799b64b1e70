/*
 * A host's table of open files, the part every host keeps alike; the
 * system's part of each file is the host's own (handles.h).
 */
#include "handles.h"

#include "host.h"

handle handles[maxfiles];

bool
badhandle(int h)
{
	if (h >= 0 && h < maxfiles && handles[h].open)
		return false;
	sysreason(nohandle);
	return true;
}

int
freeslot(void)
{
	int h;

	for (h = 0; h < maxfiles && handles[h].open; h++)
		;
	if (h == maxfiles) {
		sysreason(nomore);
		return -1;
	}
	return h;
}

void
takeslot(int h, const std::string &full)
{
	handles[h].open = true;
	handles[h].text.clear();
	handles[h].full = full;
	handles[h].readonly = false;
}

bool
badspan(int h, long n, int64_t off)
{
	if (badhandle(h) || n < 0)
		return true;
	if (off < 0) {
		sysreason(badoffset);
		return true;
	}
	return false;
}

const char *
hname(int h)
{
	if (badhandle(h))
		return "";
	return handles[h].full.c_str();
}

/* The slot is free again whatever the system says of the close: the handle names nothing now. */
int
hclose(int h)
{
	if (badhandle(h))
		return -1;
	handles[h].open = false;
	return sysclose(h);
}
