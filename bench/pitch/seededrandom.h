#ifndef SEEDEDRANDOM_H
#define SEEDEDRANDOM_H

// The computed recordings' noise: a linear congruential generator, so that a
// seed gives the same recording on every run and machine.

#include <cstdint>

struct SeededRandom
{
    std::uint32_t state;
    double next() // -1 .. 1
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / (1u << 23) - 1.0;
    }
};

#endif // SEEDEDRANDOM_H
