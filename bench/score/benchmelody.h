#ifndef BENCHMELODY_H
#define BENCHMELODY_H

#include <QString>

// A melody of the given number of 4/4 measures with quarters, eighths,
// sixteenths, triplets and rests under a counting overlay, as the exercises
// write them; the third measure with a tie or without.
inline QString benchMelody(int measures, bool ties)
{
    static const char* const bars[] = {
        "c1/4 d e f",
        "g/8 a b c2 d/4 c",
        "b1/16 a g f e/4 \\tie(d/4 d/8) e/8",
        "c/12 d e f/4 _/4 g",
        "a/2 g/4 f#",
        "e/8 f# g a b/4 _",
    };
    QString gmn = "[ \\key<1> \\meter<\"4/4\"> \\countingOverlay ";
    for (int m = 0; m < measures; ++m) {
        gmn += m % 6 == 2 && !ties ? "b1/16 a g f e/4 d/4 e/8 f" : bars[m % 6];
        gmn += m + 1 < measures ? " | " : " ";
    }
    return gmn + "]";
}

#endif // BENCHMELODY_H
