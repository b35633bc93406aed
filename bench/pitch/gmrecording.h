#ifndef GMRECORDING_H
#define GMRECORDING_H

// Recordings for the detection report rendered from a General MIDI soundfont
// (mono, 16 bits, 44100 Hz), then given a room by sox and a little noise.

#include <QString>
#include <QStringList>
#include <QVector>

namespace GmRecording {

struct Note
{
    int midi;
    double start; // s
    double seconds; // until the key is released
};

// The first soundfont found among the General MIDI ones Debian installs; empty when none.
QString findSoundfont();

// Renders the notes with the GM program (channel 10's drum kit when program
// is -1) into samples; false with a message when the soundfont cannot be used.
bool render(const QString& soundfont, int program, const QVector<Note>& notes, double seconds,
            QVector<short>& samples, QString& error);

// Passes the samples through sox with the effects (a room: "reverb ...") and
// adds steady white noise of the given peak (deterministic); false when sox fails.
bool roomAndNoise(QVector<short>& samples, const QStringList& effects, int noisePeak, const QString& scratchDir,
                  QString& error);

} // namespace GmRecording

#endif // GMRECORDING_H
