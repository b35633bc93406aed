#ifndef ENGINETESTSUPPORT_H
#define ENGINETESTSUPPORT_H

// Fixtures of the question engine's tests: log lines and failed assertions
// recorded instead of shown, and note inputs the test alone feeds.

#include "assertrecorder.h"
#include "debugging.h"
#include "logrecorder.h"
#include "micnoteinputsource.h"
#include "midisynth.h"
#include "noteinputmanager.h"
#include "pitchdetectionstrategy.h"
#include "pitchdetector.h"

#include <QFile>
#include <QtTest>

namespace EngineTest {

using TestSupport::AssertRecorder;
using TestSupport::LogRecorder;

inline void startLogging(QsLogging::Level level = QsLogging::DebugLevel)
{
    Debugging::setLoggingLevel(level);
    LogRecorder::instance();
}

// A pitch strategy that reports nothing: the microphone's detector needs one
// before the first chunk, and only the notes the test sends may count.
class SilentPitchStrategy : public PitchDetectionStrategy
{
public:
    void reset() override {}
    void process(QVector<double>&, PitchDetector*) override {}
};

// The synth (with the test soundfont where it is installed) and the note
// inputs, the microphone's detector given the silent strategy. The detector
// outlives the test: stop() gives it its own strategy back. Failures are
// reported to the running test.
class EngineInputs
{
public:
    void start()
    {
        const QString soundfont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
        if (QFile::exists(soundfont))
            QCOMPARE(MidiSynth::instance()->initialize(soundfont), 0);
        NoteInputManager* manager = NoteInputManager::getInstance();
        QVERIFY(manager->initialize());
        PitchDetector* detector = manager->micSource()->detector();
        mp_ownStrategy = detector->getPitchDetectionStrategy();
        detector->setPitchDetectionStrategy(&m_silent);
    }

    void stop() { NoteInputManager::getInstance()->micSource()->detector()->setPitchDetectionStrategy(mp_ownStrategy); }

private:
    SilentPitchStrategy m_silent;
    PitchDetectionStrategy* mp_ownStrategy = nullptr;
};

} // namespace EngineTest

#endif // ENGINETESTSUPPORT_H
