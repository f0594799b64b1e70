/* A fuzz target's input, taken a byte or a run of bytes at a time; past its end, zeros. */
#ifndef FUZZINPUT_H
#define FUZZINPUT_H

#include <cstddef>
#include <cstdint>
#include <string>

struct input {
	const uint8_t *p;
	size_t n;

	unsigned byte()
	{
		if (n == 0)
			return 0;
		n--;
		return *p++;
	}
	std::string take(size_t k)
	{
		if (k > n)
			k = n;
		std::string s((const char *)p, k);
		p += k;
		n -= k;
		return s;
	}
};

#endif
