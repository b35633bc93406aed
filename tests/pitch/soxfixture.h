#ifndef SOXFIXTURE_H
#define SOXFIXTURE_H

// Sound fixtures made by sox at test time (mono, 16 bits, 44100 Hz WAV), and
// a live run of a detector over their samples.

#include "fakestrategies.h"
#include "pitchdetector.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QVector>
#include <QtEndian>

#include <cmath>

namespace SoxFixture {

struct Tone
{
    double frequency; // 0 = rest
    double seconds;
};

inline double midiFrequency(int midi)
{
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// A capture begins before the student sounds: a tone already there at its
// first sample has no attack to be found.
const double kLeadIn = 0.25; // s

// A rest of kLeadIn, then tones of the given MIDI notes, each followed by a
// rest (none when 0).
inline QVector<Tone> line(const QVector<int>& midiNotes, double toneSeconds, double restSeconds)
{
    QVector<Tone> tones{{0.0, kLeadIn}};
    for (int midi : midiNotes) {
        tones.append({midiFrequency(midi), toneSeconds});
        if (restSeconds > 0)
            tones.append({0.0, restSeconds});
    }
    return tones;
}

// sox arguments after "-n FILE" for a line of tones of one wave form
// ("sine", or "triangle" for a mildly harmonic timbre).
inline QStringList melodyArguments(const QVector<Tone>& tones, double volume = 0.5,
                                   const QString& wave = QStringLiteral("sine"))
{
    QStringList arguments;
    for (int i = 0; i < tones.size(); ++i) {
        if (i > 0)
            arguments << QStringLiteral(":");
        const Tone& tone = tones.at(i);
        arguments << QStringLiteral("synth") << QString::number(tone.seconds) << wave
                  << QString::number(tone.frequency > 0 ? tone.frequency : 100.0) << QStringLiteral("vol")
                  << QString::number(tone.frequency > 0 ? volume : 0.0);
    }
    return arguments;
}

// Runs sox -R -n -r 44100 -b 16 -c 1 PATH ARGUMENTS; false when sox fails.
// -R seeds sox's dither alike every time, so a fixture is the same on every run.
inline bool make(const QString& path, const QStringList& arguments)
{
    QProcess sox;
    sox.start(QStringLiteral("sox"),
              QStringList{"-R", "-n", "-r", "44100", "-b", "16", "-c", "1", path} + arguments);
    return sox.waitForFinished(60000) && sox.exitStatus() == QProcess::NormalExit && sox.exitCode() == 0;
}

// The samples of a canonical 44-byte-header WAV as sox writes it.
inline QVector<short> readSamples(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const int data = bytes.indexOf("data");
    if (data < 0)
        return {};
    const int start = data + 8;
    QVector<short> samples((bytes.size() - start) / 2);
    for (int i = 0; i < samples.size(); ++i)
        samples[i] = qFromLittleEndian<qint16>(bytes.constData() + start + 2 * i);
    return samples;
}

// Feeds the samples through addSample as the audio thread would, never
// letting the worker fall far enough behind to lose a chunk, and waits for
// the last full chunk's analysis.
inline void feed(PitchDetector& detector, const QVector<short>& samples)
{
    const int batch = static_cast<int>(detector.getChunkSize()) * 8;
    for (int i = 0; i < samples.size(); ++i) {
        detector.addSample(samples.at(i));
        if ((i + 1) % batch == 0)
            waitForWorker(detector);
    }
    waitForWorker(detector);
}

} // namespace SoxFixture

#endif // SOXFIXTURE_H
