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

// When each note is heard, in s: rendered alone and dry, the first 10 ms
// after its note-on where it has reached a tenth of its own peak and is louder
// than the note before it rendered alone (still sounding, or dying away after
// its release). A pad or a bowed string fades in over a quarter of a second
// and more, and in a legato line the new pitch is heard only once it
// outweighs the old one, not at the note-on. Empty with a message when the
// soundfont cannot be used.
QVector<double> heardTimes(const QString& soundfont, int program, const QVector<Note>& notes, QString& error);

// Scales the samples so that the loudest reaches the peak, as a microphone's
// gain set by calibration would (the soundfont renders some sounds 30 dB below
// full scale).
void scaleToPeak(QVector<short>& samples, int peak);

// Passes the samples through sox with the effects (a room: "reverb ...") and
// adds steady white noise of the given peak (deterministic); false when sox fails.
bool roomAndNoise(QVector<short>& samples, const QStringList& effects, int noisePeak, const QString& scratchDir,
                  QString& error);

} // namespace GmRecording

#endif // GMRECORDING_H
