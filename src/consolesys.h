/*
 * What the console gate (gate.cpp) asks of each host: the few facts and
 * writes that differ from one system to another.  The gate itself, the
 * rule that keeps console text out of the board's files, is written once
 * over them, as the path mapper is over pathsys.h.
 */
#ifndef CONSOLESYS_H
#define CONSOLESYS_H

#include <cstddef>
#include <string>
#include <vector>

/* A piece of console text held, with its kind (dospath.h), to be shown elsewhere as it would be on standard output. */
struct heldpiece {
	int kind;
	std::string text;
};

/* The streams: standard output, standard error, and the terminal the key comes from. */
enum { cstdout, cstderr, cprompt };

/*
 * Whether stream (cstdout or cstderr) is a file on disk, which could be
 * one of the board's files: 1, 0, or -1 where that can't be told or
 * there is no such stream.  Standard output is held unless it is 0; the
 * text that stopped a run goes to standard error only where it is 0.
 */
int cdisk(int stream);

/* n bytes of a kind onto standard output, as the host shows them there, buffered. */
void cput(int kind, const char *text, size_t n);

/* Write what cput buffered: 0, or -1 when any console output so far could not be written. */
int cflushout(void);

/*
 * The held pieces from first on, shown on stream (cstderr, or cprompt,
 * the terminal the key comes from: standard error where it is one) as
 * they would be there: 0, or -1 when they could not be written.
 */
int cwriteheld(int stream, const std::vector<heldpiece> &held, size_t first);

/* Standard output goes into a board file: what is buffered for it is dropped, and nothing more goes there. */
void coutgone(void);

#endif
