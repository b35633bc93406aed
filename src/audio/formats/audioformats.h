#ifndef AUDIOFORMATS_H
#define AUDIOFORMATS_H

#include <QString>

class AudioBuffer;
class QFile;

// Reads whole sound files into buffers of 2 channels, 16 bits, 44100 Hz.
// Ogg Vorbis only; paths may be local paths, "file:" URLs, Qt resource paths
// (":/...") or "qrc:/" URLs.
class AudioFormats
{
public:
    enum Type {
        TypeByName = 0, // a name ending in ".ogg" (any case) is Ogg Vorbis
        TypeOggVorbis = 2
    };

    enum Status {
        StatusSuccess = 0,
        StatusMissing = 1, // empty path, or no file there
        StatusOpenFailed = 2,
        StatusCorrupt = 3, // not an Ogg bitstream, corrupt, or a layout we cannot play
        StatusUnsupported = 4 // the type
    };

    // On success *out is a new buffer that the caller owns, trimmed to
    // `length` seconds from `start` (length 0 keeps the rest); otherwise null.
    static Status read(AudioBuffer** out, const QString& path, AudioFormats::Type type, double start,
                       double length);

    // Returns StatusSuccess, StatusOpenFailed or StatusCorrupt.
    static Status readOggFile(const QString& path, AudioBuffer** out);

private:
    AudioFormats() = delete;

    static Status loadOggFile(QFile* file, const QString& path, AudioBuffer* buffer);
};

#endif // AUDIOFORMATS_H
