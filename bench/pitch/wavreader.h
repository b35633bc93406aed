#ifndef WAVREADER_H
#define WAVREADER_H

#include <QString>
#include <QVector>

// Reads mono 16-bit 44100 Hz PCM WAV files, refusing anything else.
class WavReader
{
public:
    // false with a message naming the file and the fault; samples untouched then.
    static bool read(const QString& path, QVector<short>& samples, QString& error);

private:
    WavReader() = delete;
};

#endif // WAVREADER_H
