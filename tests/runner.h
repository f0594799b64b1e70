/* Running the built utility in a directory of its own, as an operator would. */
#ifndef RUNNER_H
#define RUNNER_H

#include <string>
#include <vector>

struct outcome {
	int status;		/* exit status, or 128 + the signal that ended it */
	std::string out;	/* all it wrote to standard output */
};

/*
 * Run the utility with dir as its current directory and input as its
 * standard input, with extra "NAME=value" settings in its environment.
 * With fsize, files may not be written past that many bytes (writes
 * there fail with EFBIG).  With killafter, the run is ended by SIGKILL
 * once it has written that many bytes.  A run that takes longer than a
 * few seconds ends by SIGALRM.
 */
outcome runprog(const std::string &dir, const std::string &input,
    const std::vector<std::string> &env = {}, long fsize = 0, long killafter = 0);

/* A fresh directory under the system's temporary directory, and its removal. */
std::string maketemp(void);
void removetree(const std::string &dir);

#endif
