#include "audioformats.h"

#include "audiobuffer.h"
#include "debugging.h"

#include <QFile>
#include <QUrl>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

namespace {

const long kSampleRate = 44100;
// Decoder errors in a row after which a file counts as damaged beyond reading:
// the decoder may report the same error for ever.
const int kMostErrorsInARow = 10;
const int kReadBytes = 4096;

// libvorbisfile reads through these, so that files inside the Qt resource
// file can be decoded like any other.
size_t readCallback(void* data, size_t size, size_t count, void* source)
{
    const qint64 read = static_cast<QFile*>(source)->read(static_cast<char*>(data), qint64(size * count));
    if (read < 0) {
        errno = EIO; // tells the decoder this 0 is an error, not the end
        return 0;
    }
    return static_cast<size_t>(read);
}

int seekCallback(void* source, ogg_int64_t offset, int whence)
{
    QFile* file = static_cast<QFile*>(source);
    qint64 base = 0;
    switch (whence) {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        base = file->pos();
        break;
    case SEEK_END:
        base = file->size();
        break;
    default:
        return -1;
    }
    return file->seek(base + offset) ? 0 : -1;
}

int closeCallback(void* source)
{
    delete static_cast<QFile*>(source);
    return 0;
}

long tellCallback(void* source)
{
    return static_cast<long>(static_cast<QFile*>(source)->pos());
}

// AudioBuffer::addSamples reserves exactly what each call appends; growing
// the storage geometrically first keeps a long file's decoding linear.
void makeRoom(AudioBuffer* buffer, size_t more)
{
    std::vector<short>& samples = buffer->getSamples();
    if (samples.capacity() < samples.size() + more)
        samples.reserve(std::max(samples.capacity() * 2, samples.size() + more));
}

} // namespace

AudioFormats::Status AudioFormats::read(AudioBuffer** out, const QString& path, AudioFormats::Type type,
                                        double start, double length)
{
    DLOG_ENTERED("audio-fmt");
    *out = nullptr;

    QString localPath = QUrl(path).toLocalFile();
    if (localPath.isEmpty())
        localPath = path;
    if (localPath.startsWith(QLatin1String("qrc:/")))
        localPath.replace(0, 5, QStringLiteral(":/"));

    if (path.isEmpty() || !QFile::exists(localPath)) {
        DLOG(WarnLevel, "audio-fmt", "%s is missing", qPrintable(path));
        return StatusMissing;
    }

    Status status;
    if (type == TypeOggVorbis) {
        status = readOggFile(localPath, out);
    } else if (type == TypeByName && localPath.endsWith(QLatin1String(".ogg"), Qt::CaseInsensitive)) {
        DLOG(DebugLevel, "audio-fmt", "%s detected as an OGG file", qPrintable(localPath));
        status = readOggFile(localPath, out);
    } else {
        DLOG(WarnLevel, "audio-fmt", "%s is unsupported", qPrintable(localPath));
        return StatusUnsupported;
    }

    if (status == StatusSuccess && (start != 0.0 || length != 0.0))
        (*out)->shrink(start, length);
    return status;
}

AudioFormats::Status AudioFormats::readOggFile(const QString& path, AudioBuffer** out)
{
    DLOG_ENTERED("audio-fmt-ogg");
    *out = nullptr;
    std::unique_ptr<AudioBuffer> buffer(new AudioBuffer(2, AudioBuffer::SampleFormatInt16, int(kSampleRate)));

    QFile* file = new QFile(path);
    if (!file->open(QIODevice::ReadOnly)) {
        DLOG(WarnLevel, "audio-fmt-ogg", "could not open %s", qPrintable(path));
        delete file;
        return StatusOpenFailed;
    }

    const Status status = loadOggFile(file, path, buffer.get());
    if (status == StatusSuccess)
        *out = buffer.release();
    return status;
}

// Takes the file over: the decoder closes it, or it is deleted here.
AudioFormats::Status AudioFormats::loadOggFile(QFile* file, const QString& path, AudioBuffer* buffer)
{
    DLOG_ENTERED("audio-fmt-ogg");
    const ov_callbacks callbacks = {readCallback, seekCallback, closeCallback, tellCallback};
    OggVorbis_File vorbisFile;
    if (ov_open_callbacks(file, &vorbisFile, nullptr, 0, callbacks) < 0) {
        // A failed open leaves the data source to us.
        DLOG(WarnLevel, "audio-fmt-ogg", "file does not appear to be an Ogg bitstream (file=%s)",
             qPrintable(path));
        delete file;
        return StatusCorrupt;
    }

    Status status = StatusSuccess;
    const vorbis_info* info = ov_info(&vorbisFile, -1);
    const vorbis_comment* comment = ov_comment(&vorbisFile, -1);
    DLOG(DebugLevel, "audio-fmt-ogg", "parsing file %s", qPrintable(path));
    DLOG(DebugLevel, "audio-fmt-ogg", "\tbitstream is %d channel, %ldHz", info ? info->channels : 0,
         info ? info->rate : 0L);
    DLOG(DebugLevel, "audio-fmt-ogg", "\tdecoded length: %ld samples",
         static_cast<long>(ov_pcm_total(&vorbisFile, -1)));
    DLOG(DebugLevel, "audio-fmt-ogg", "\tencoded by: %s",
         comment && comment->vendor ? comment->vendor : "");

    // Every buffer plays at 44100 Hz in 2 channels: another rate would sound at
    // the wrong speed and pitch, more channels would be taken for frames.
    // Mono is spread over both channels.
    const long links = ov_streams(&vorbisFile);
    for (long link = 0; link < links && status == StatusSuccess; ++link) {
        const vorbis_info* linkInfo = ov_info(&vorbisFile, int(link));
        if (!linkInfo) {
            DLOG(WarnLevel, "audio-fmt-ogg", "file appears to be corrupt (file=%s)", qPrintable(path));
            status = StatusCorrupt;
        } else if (linkInfo->rate != kSampleRate) {
            DLOG(WarnLevel, "audio-fmt-ogg", "sample rate %ldHz is not supported; 44100Hz expected (file=%s)",
                 linkInfo->rate, qPrintable(path));
            status = StatusCorrupt;
        } else if (linkInfo->channels < 1 || linkInfo->channels > 2) {
            DLOG(WarnLevel, "audio-fmt-ogg", "%d channels are not supported; 1 or 2 expected (file=%s)",
                 linkInfo->channels, qPrintable(path));
            status = StatusCorrupt;
        }
    }

    // Opening a chained file leaves libvorbisfile positioned in its last
    // link; rewind so that the first links are heard as well.
    if (status == StatusSuccess && links > 1) {
        const int rc = ov_pcm_seek(&vorbisFile, 0);
        if (rc != 0)
            DLOG(WarnLevel, "audio-fmt-ogg", "reading error (file=%s, rc=%ld)", qPrintable(path), long(rc));
    }

    short data[kReadBytes / 2];
    short spread[kReadBytes];
    const int bigEndian = Q_BYTE_ORDER == Q_BIG_ENDIAN ? 1 : 0;
    int errorsInARow = 0;
    while (status == StatusSuccess) {
        int link = 0;
        const long n = ov_read(&vorbisFile, reinterpret_cast<char*>(data), kReadBytes, bigEndian, 2, 1, &link);
        if (n == 0)
            break;
        if (n > 0) {
            errorsInARow = 0;
            const int count = int(n / 2);
            const vorbis_info* linkInfo = ov_info(&vorbisFile, link);
            if (linkInfo && linkInfo->channels == 1) {
                for (int i = 0; i < count; ++i)
                    spread[2 * i] = spread[2 * i + 1] = data[i];
                makeRoom(buffer, size_t(2 * count));
                buffer->addSamples(spread, 2 * count, 0.0, 1.0);
            } else {
                makeRoom(buffer, size_t(count));
                buffer->addSamples(data, count, 0.0, 1.0);
            }
            continue;
        }
        if (n == OV_EBADLINK) {
            DLOG(WarnLevel, "audio-fmt-ogg", "file appears to be corrupt (file=%s)", qPrintable(path));
            status = StatusCorrupt;
            break;
        }
        DLOG(WarnLevel, "audio-fmt-ogg", "reading error (file=%s, rc=%ld)", qPrintable(path), n);
        // A hole is a gap the decoder skips over. Invalid data does not go
        // away, and any error repeated without end would keep us here.
        if (n == OV_EINVAL || ++errorsInARow >= kMostErrorsInARow)
            break;
    }

    ov_clear(&vorbisFile);
    return status;
}
