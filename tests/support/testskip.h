#ifndef TESTSKIP_H
#define TESTSKIP_H

#include <QtTest/qtestcase.h>

// QSKIP with a single argument trips clang's -Wpedantic (an empty variadic
// argument); this does the same.
#define TEST_SKIP(message)                           \
    do {                                             \
        QTest::qSkip((message), __FILE__, __LINE__); \
        return;                                      \
    } while (0)

#endif // TESTSKIP_H
