#ifndef ENGINETESTSUPPORT_H
#define ENGINETESTSUPPORT_H

// Fixtures of the question engine's tests: log lines and failed assertions
// recorded instead of shown.

#include "assertrecorder.h"
#include "debugging.h"
#include "logrecorder.h"

namespace EngineTest {

using TestSupport::AssertRecorder;
using TestSupport::LogRecorder;

inline void startLogging(QsLogging::Level level = QsLogging::DebugLevel)
{
    Debugging::setLoggingLevel(level);
    LogRecorder::instance();
}

} // namespace EngineTest

#endif // ENGINETESTSUPPORT_H
