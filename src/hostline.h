/*
 * The mapper's lines as both hosts print them: the board's text in its
 * DOS characters, host names in the host's own, the program's words as
 * they are.  And what a host keeps of the path it last opened, for
 * hnotes (host.h).
 */
#ifndef HOSTLINE_H
#define HOSTLINE_H

#include <vector>

#include "dospath.h"

void hputline(const hintline &line);

/* What the mapper said of the path an hopen has just opened: its notes and its warnings. */
void hsetnotes(const std::vector<hintline> &notes, const std::vector<hintline> &warnings);

#endif
