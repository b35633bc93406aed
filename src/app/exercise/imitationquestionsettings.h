#ifndef IMITATIONQUESTIONSETTINGS_H
#define IMITATIONQUESTIONSETTINGS_H

#include <QMap>
#include <QString>
#include <QVariant>

// The settings map of one imitation question, read into five flags and a
// capture type. Every key is required: the map carries no defaults.
class ImitationQuestionSettings
{
public:
    enum CaptureType {
        CaptureNone = 0,           // not accepted by the engine
        CaptureRhythm = 1,         // clapping input, graded by timing
        CapturePitch = 2,          // singing input, graded by pitch
        CaptureRhythmAndPitch = 3  // playing input, graded by pitch, no metronome
    };

    // Keeps the pointer, not a copy: the map belongs to the engine.
    explicit ImitationQuestionSettings(const QMap<QString, QVariant>* settingsMap);

    // True when all six keys were read; stops at the first that cannot be.
    bool load();

    // "none", "rhythm", "pitch", "rhythm_and_pitch"; empty for other values.
    static QString captureTypeName(int captureType);

    bool playbackMetronomeCountIn = false;
    bool playbackMetronome = false;
    bool captureMetronomeCountIn = false;
    bool captureMetronome = false;
    bool capturePlayback = false;
    int captureType = CaptureNone;

private:
    bool readValue(const char* key, QMetaType::Type type, const char* typeName, QVariant& value) const;

    const QMap<QString, QVariant>* mp_settingsMap;
};

#endif // IMITATIONQUESTIONSETTINGS_H
