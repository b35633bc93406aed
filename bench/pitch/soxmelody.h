#ifndef SOXMELODY_H
#define SOXMELODY_H

// Recordings for the detection benchmarks, made by sox at run time (mono,
// 16 bits, 44100 Hz): tones of MIDI notes, with their expected notes.

#include "pitchdetector.h"
#include "wavreader.h"

#include <QProcess>
#include <QStringList>
#include <QVector>

#include <cmath>

namespace SoxMelody {

struct Tone
{
    int midi; // -1: a rest
    double seconds;
};

inline double frequencyOf(int midi)
{
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// Renders the tones with the wave form ("sine", "triangle"...), each tone
// faded in and out over 5 ms as an instrument would; rests are silent.
inline bool render(const QString& path, const QVector<Tone>& tones, const QString& wave = QStringLiteral("sine"),
                   double volume = 0.5)
{
    // -R seeds sox's dither alike every time: the same recording on every run.
    QStringList arguments{"-R", "-n", "-r", "44100", "-b", "16", "-c", "1", path};
    for (int i = 0; i < tones.size(); ++i) {
        if (i > 0)
            arguments << QStringLiteral(":");
        const Tone& tone = tones.at(i);
        arguments << QStringLiteral("synth") << QString::number(tone.seconds) << wave
                  << QString::number(tone.midi >= 0 ? frequencyOf(tone.midi) : 100.0) << QStringLiteral("vol")
                  << QString::number(tone.midi >= 0 ? volume : 0.0);
        if (tone.midi >= 0)
            arguments << QStringLiteral("fade") << QStringLiteral("0.005") << QString::number(tone.seconds)
                      << QStringLiteral("0.005");
    }
    QProcess sox;
    sox.start(QStringLiteral("sox"), arguments);
    return sox.waitForFinished(120000) && sox.exitStatus() == QProcess::NormalExit && sox.exitCode() == 0;
}

// The expected notes of the tones, as the question engine lists them.
inline QList<PitchDetector::NoteInfo> expectedNotes(const QVector<Tone>& tones)
{
    QList<PitchDetector::NoteInfo> notes;
    double time = 0.0;
    for (const Tone& tone : tones) {
        if (tone.midi >= 0) {
            PitchDetector::NoteInfo note;
            note.note = static_cast<Pitch::Note>(tone.midi % 12);
            note.octave = tone.midi / 12 - 1;
            note.offset = time;
            notes.append(note);
        }
        time += tone.seconds;
    }
    return notes;
}

// A minute of melody: steps and leaps between C3 and C6, 0.3 to 0.6 s tones,
// some followed by short rests; the same every time.
inline QVector<Tone> minuteOfMelody()
{
    QVector<Tone> tones;
    unsigned state = 12345u;
    auto next = [&state](unsigned range) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % range;
    };
    int midi = 60;
    double time = 0.0;
    while (time < 60.0) {
        const int step = static_cast<int>(next(9)) - 4;
        midi = std::max(48, std::min(84, midi + (next(4) == 0 ? 2 * step : step)));
        const double seconds = 0.3 + 0.1 * next(4);
        tones.append({midi, seconds});
        time += seconds;
        if (next(3) == 0) {
            tones.append({-1, 0.1});
            time += 0.1;
        }
    }
    return tones;
}

} // namespace SoxMelody

#endif // SOXMELODY_H
