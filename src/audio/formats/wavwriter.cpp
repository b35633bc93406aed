/*
 * Writes 16-bit PCM WAV files. open() writes a 44-byte header whose two size fields are zero, the
 * addData methods append samples (shifted, clamped or interleaved into 16-bit blocks), and close()
 * patches both sizes from the final file length. One mutex guards the FILE. The writing methods
 * only try it and return without writing while it is held, so an open() or close() in progress
 * never blocks them.
 */
#include "wavwriter.h"

#include "privatefile.h"

#include <QFile>

#include <algorithm>


namespace {

const int kBlock = 256; // samples converted per fwrite

void put16(unsigned char* at, uint16_t value)
{
    // Little-endian, as RIFF requires, whatever the host's byte order.
    at[0] = static_cast<unsigned char>(value & 0xff);
    at[1] = static_cast<unsigned char>(value >> 8);
}

void put32(unsigned char* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xff);
}

bool writeSizeAt(FILE* file, long offset, uint32_t value)
{
    unsigned char bytes[4];
    put32(bytes, value);
    return std::fseek(file, offset, SEEK_SET) == 0 && std::fwrite(bytes, 1, 4, file) == 4;
}

short limited(long value)
{
    // Clamps to the 16-bit range: 40000 becomes 32767, -40000 becomes -32768.
    return static_cast<short>(std::max(-32768L, std::min(32767L, value)));
}

// Shifting by a negative count or by the width of the type is undefined.
int validShift(int shift, int bits)
{
    // With 16 bits, a shift of 20 becomes 15 and -3 becomes 0.
    return std::max(0, std::min(shift, bits - 1));
}

} // namespace

WavWriter::WavWriter()
    : mp_file(nullptr)
    , m_riffSizeOffset(0)
    , m_dataSizeOffset(0)
{
}

WavWriter::~WavWriter()
{
    close();
}

WavWriter::Status WavWriter::open(const QString& path, const WavDesc& desc, bool privateFile)
{
    // Zero in a field means its default; only PCM (audioFormat 0 or 1) with a 16-byte format chunk
    // and 16-bit samples gets through.
    if ((desc.formatChunkSize != 0 && desc.formatChunkSize != 16) || desc.audioFormat > 1
        || (desc.bitsPerSample != 0 && desc.bitsPerSample != 16))
        return StatusUnsupportedFormat;
    if (desc.channels > 2 || desc.sampleRate > 44100)
        return StatusUnsupportedLayout;

    const uint16_t channels = desc.channels == 0 ? 1 : desc.channels;
    const uint32_t rate = desc.sampleRate == 0 ? 44100 : desc.sampleRate;

    unsigned char header[44];
    std::copy_n("RIFF", 4, header);
    // Stays zero until closeLocked() knows the length.
    put32(header + 4, 0);
    std::copy_n("WAVE", 4, header + 8);
    std::copy_n("fmt ", 4, header + 12);
    put32(header + 16, 16);
    put16(header + 20, 1);
    put16(header + 22, channels);
    put32(header + 24, rate);
    // Byte rate and block align: stereo at 44100 Hz gives 44100 * 2 * 2 = 176400 bytes per second
    // and 4 bytes per frame.
    put32(header + 28, rate * channels * 2);
    put16(header + 32, static_cast<uint16_t>(channels * 2));
    put16(header + 34, 16);
    std::copy_n("data", 4, header + 36);
    put32(header + 40, 0);

    std::lock_guard<std::mutex> lock(m_mutex);
    // A file still open gets its sizes and is closed before the new one replaces mp_file.
    closeLocked();
    FILE* file = privateFile ? openPrivateFile(path) : std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return StatusCreateFailed;
    // The flush makes a write the disk refuses show up now as StatusCreateFailed.
    if (std::fwrite(header, 1, sizeof header, file) != sizeof header || std::fflush(file) != 0) {
        std::fclose(file);
        return StatusCreateFailed;
    }
    mp_file = file;
    m_riffSizeOffset = 4;
    m_dataSizeOffset = 40;
    return StatusSuccess;
}

void WavWriter::close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    closeLocked();
}

bool WavWriter::isOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return mp_file != nullptr;
}

void WavWriter::closeLocked()
{
    if (!mp_file)
        return;
    if (std::fseek(mp_file, 0, SEEK_END) == 0) {
        const long length = std::ftell(mp_file);
        // Each size counts the bytes after its own field. A 1044-byte file gets 1036 (all but
        // "RIFF" and the size) and 1000 (all but the 44-byte header). A file shorter than the
        // header keeps its zeros.
        if (length >= 44) {
            writeSizeAt(mp_file, m_riffSizeOffset, static_cast<uint32_t>(length - 4 - 4));
            writeSizeAt(mp_file, m_dataSizeOffset, static_cast<uint32_t>(length - 40 - 4));
        }
    }
    std::fclose(mp_file);
    mp_file = nullptr;
}

void WavWriter::writeLocked(const short* samples, int count)
{
    // Flushed after each write that succeeds, so the file on disk grows with every call.
    if (count > 0 && std::fwrite(samples, sizeof(short), size_t(count), mp_file) == size_t(count))
        std::fflush(mp_file);
}

void WavWriter::addData16(const short* samples, int count)
{
    // try_to_lock: a caller on a time-critical thread loses these samples rather than wait while
    // open() or close() holds the mutex.
    std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock() || !mp_file || !samples)
        return;
    writeLocked(samples, count);
}

void WavWriter::addData32(const short* samples, int count, int shift)
{
    std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock() || !mp_file || !samples)
        return;
    shift = validShift(shift, 16);
    short block[kBlock];
    // Converts through a stack block of kBlock samples, so any count needs no allocation.
    for (int done = 0; done < count; done += kBlock) {
        const int n = std::min(kBlock, count - done);
        for (int i = 0; i < n; ++i)
            block[i] = static_cast<short>(samples[done + i] >> shift);
        writeLocked(block, n);
    }
}

void WavWriter::addData16lr(const short* left, const short* right, int frames)
{
    std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock() || !mp_file || !left || !right)
        return;
    short block[kBlock];
    // Each pass interleaves kBlock / 2 = 128 frames into 256 samples, left first.
    for (int done = 0; done < frames; done += kBlock / 2) {
        const int n = std::min(kBlock / 2, frames - done);
        for (int i = 0; i < n; ++i) {
            block[2 * i] = left[done + i];
            block[2 * i + 1] = right[done + i];
        }
        writeLocked(block, 2 * n);
    }
}

void WavWriter::addData32lr(const int* left, const int* right, int frames, int shift)
{
    std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock() || !mp_file || !left || !right)
        return;
    // Values are scaled down, then clamped: with shift 8, 10000000 becomes 39062 and then 32767.
    shift = validShift(shift, 32);
    short block[kBlock];
    for (int done = 0; done < frames; done += kBlock / 2) {
        const int n = std::min(kBlock / 2, frames - done);
        for (int i = 0; i < n; ++i) {
            block[2 * i] = limited(left[done + i] >> shift);
            block[2 * i + 1] = limited(right[done + i] >> shift);
        }
        writeLocked(block, 2 * n);
    }
}
