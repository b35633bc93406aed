#ifndef TESTSKIP_H
#define TESTSKIP_H

#include <QtGlobal>
#include <QtTest/qtestcase.h>

// QSKIP with a single argument trips clang's -Wpedantic (an empty variadic
// argument); this does the same.
#define TEST_SKIP(message)                           \
    do {                                             \
        QTest::qSkip((message), __FILE__, __LINE__); \
        return;                                      \
    } while (0)

namespace TestSupport {

// A test that needs a device or a server (a display, a JACK server) and cannot
// get one has tested nothing, so it fails. Only this explicit opt-out, which
// the test command never sets, lets it skip.
inline bool missingDeviceMaySkip()
{
    return qEnvironmentVariableIntValue("ARVOLIN_ALLOW_MISSING_DEVICE") == 1;
}

} // namespace TestSupport

// Fails (or, with the opt-out, skips) the current test function.
#define MISSING_DEVICE(message)                                \
    do {                                                       \
        if (TestSupport::missingDeviceMaySkip())               \
            QTest::qSkip((message), __FILE__, __LINE__);       \
        else                                                   \
            QTest::qFail((message), __FILE__, __LINE__);       \
        return;                                                \
    } while (0)

#endif // TESTSKIP_H
