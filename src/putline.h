/*
 * A line made of parts, each printed its own way: the board's text in
 * its DOS characters, host names in the host's own, the program's words
 * as they are.  The run says a preview's warnings again so; the hosts
 * print the mapper's lines so.
 */
#ifndef PUTLINE_H
#define PUTLINE_H

#include "dospath.h"

void hputline(const hintline &line);

#endif
