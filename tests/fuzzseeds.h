/* The run target's seed inputs, each a board and what befalls its run. */
#ifndef FUZZSEEDS_H
#define FUZZSEEDS_H

#include <string>
#include <vector>

std::vector<std::string> runseeds(void);

#endif
