/*
 * What a host keeps of the path it last opened, for hnotes (host.h), and
 * prints as lines of parts (putline.h).
 */
#ifndef HOSTLINE_H
#define HOSTLINE_H

#include <vector>

#include "dospath.h"
#include "putline.h"

/* What the mapper said of the path an hopen has just opened: its notes and its warnings. */
void hsetnotes(const std::vector<hintline> &notes, const std::vector<hintline> &warnings);

#endif
