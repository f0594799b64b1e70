/*
 * What a host keeps of the path it last opened, for hnotes (host.h), and
 * prints as lines of parts (putline.h).
 */
#ifndef HOSTLINE_H
#define HOSTLINE_H

#include <vector>

#include "dospath.h"
#include "putline.h"

/*
 * What hexplain adds of the open that failed last: line, and what it is
 * (hsaid: a line of its own; hrefused: the path and the system's reason,
 * for the run to end; hheld: the path of a file another program keeps
 * this one out of).  An empty line: nothing.
 */
void hsethint(const hintline &line, int kind);

/* What the mapper said of the path an hopen has just opened: its notes and its warnings. */
void hsetnotes(const std::vector<hintline> &notes, const std::vector<hintline> &warnings);

#endif
