#ifndef SCOREFIXTURES_H
#define SCOREFIXTURES_H

// Scores made from GMN text for the engine's tests.

#include "enginetestsupport.h"
#include "qguidopainter.h"
#include "score.h"

#include <memory>

namespace EngineTest {

inline void startEngine(QsLogging::Level level = QsLogging::DebugLevel)
{
    startLogging(level);
    QGuidoPainter::startGuidoEngine();
}

inline std::unique_ptr<Score> makeScore(const QString& gmn)
{
    auto score = std::make_unique<Score>();
    if (!score->setGMNCode(gmn))
        qWarning("score text refused: %s", qPrintable(gmn));
    return score;
}

} // namespace EngineTest

#endif // SCOREFIXTURES_H
