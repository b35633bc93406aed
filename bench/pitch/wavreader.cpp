/*
 * Loads the whole WAV file into memory and walks its RIFF chunks. The format chunk is checked
 * against the one layout the benches use (PCM, one channel, 44100 Hz, 16 bits), and the first data
 * chunk's little-endian samples are copied out. Unknown chunks are skipped, and a data chunk is
 * accepted only after a format chunk. On any failure a message names the file and samples keeps
 * its old contents.
 */
#include "wavreader.h"

#include <QFile>
#include <QtEndian>

namespace {
const quint16 kFormatPcm = 1;
const quint16 kFormatExtensible = 0xFFFE;

quint16 u16(const char* p)
{
    return qFromLittleEndian<quint16>(p);
}

quint32 u32(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}
} // namespace

bool WavReader::read(const QString& path, QVector<short>& samples, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: cannot be read: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    const char* data = bytes.constData();
    const qint64 size = bytes.size();
    // The 12-byte RIFF header is "RIFF", a 4-byte size that is not checked, then "WAVE"; chunks
    // begin right after it.
    if (size < 12 || bytes.left(4) != "RIFF" || bytes.mid(8, 4) != "WAVE") {
        error = QStringLiteral("%1: not a RIFF WAVE file").arg(path);
        return false;
    }

    bool haveFormat = false;
    qint64 position = 12;
    // Each chunk needs a full 8-byte header (4-byte id, 4-byte little-endian length), so a tail
    // shorter than that ends the walk.
    while (position + 8 <= size) {
        const QByteArray id = bytes.mid(static_cast<int>(position), 4);
        const quint32 length = u32(data + position + 4);
        const qint64 body = position + 8;
        // These are the bytes actually present after the header, which the declared length is
        // checked against before anything is read.
        const qint64 available = size - body;
        if (id == "fmt ") {
            if (length < 16 || available < 16) {
                error = QStringLiteral("%1: truncated or malformed format chunk").arg(path);
                return false;
            }
            quint16 format = u16(data + body);
            const quint16 channels = u16(data + body + 2);
            const quint32 rate = u32(data + body + 4);
            // Offsets in the format chunk body are: tag at 0, channels at 2, rate at 4, bits per
            // sample at 14; the byte rate and block align between them are not checked.
            const quint16 bits = u16(data + body + 14);
            // The extensible header names its real format in the first two bytes of its sub-format.
            if (format == kFormatExtensible && length >= 26 && available >= 26)
                format = u16(data + body + 24);
            if (format != kFormatPcm || channels != 1 || rate != 44100 || bits != 16) {
                error = QStringLiteral("%1: only 16-bit mono 44100 Hz PCM WAV is read (this is format %2, %3 "
                                       "channels, %4 Hz, %5 bits)")
                            .arg(path)
                            .arg(format)
                            .arg(channels)
                            .arg(rate)
                            .arg(bits);
                return false;
            }
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat) {
                error = QStringLiteral("%1: data chunk before the format chunk").arg(path);
                return false;
            }
            if (length > available || length % 2 != 0) {
                error = QStringLiteral("%1: truncated: the data chunk declares %2 bytes, %3 are present")
                            .arg(path)
                            .arg(length)
                            .arg(available);
                return false;
            }
            // Two bytes per sample, so a declared length of 8 gives 4 samples.
            QVector<short> read(static_cast<int>(length / 2));
            for (int i = 0; i < read.size(); ++i)
                read[i] = static_cast<short>(u16(data + body + 2 * i));
            // samples is assigned only here, which leaves it untouched on every failure above.
            samples = read;
            return true;
        }
        // Chunks are padded to an even size, so a 5-byte chunk at 12 puts the next header at 12 +
        // 8 + 5 + 1 = 26.
        position = body + length + (length & 1);
    }
    error = haveFormat ? QStringLiteral("%1: truncated: no data chunk").arg(path)
                       : QStringLiteral("%1: truncated: no format chunk").arg(path);
    return false;
}
