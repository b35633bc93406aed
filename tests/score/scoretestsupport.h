#ifndef SCORETESTSUPPORT_H
#define SCORETESTSUPPORT_H

// Fixtures shared by the score tests: the engine started once, failed
// assertions and log lines recorded instead of shown.

#include "assertrecorder.h"
#include "debugging.h"
#include "logrecorder.h"
#include "qguidopainter.h"

namespace ScoreTest {

using TestSupport::AssertRecorder;
using TestSupport::LogRecorder;

inline void startEngine(QsLogging::Level level = QsLogging::WarnLevel)
{
    Debugging::setLoggingLevel(level);
    LogRecorder::instance();
    QGuidoPainter::startGuidoEngine();
}

} // namespace ScoreTest

#endif // SCORETESTSUPPORT_H
