#ifndef WAVWRITER_H
#define WAVWRITER_H

#include <QString>

#include <cstdint>
#include <cstdio>
#include <mutex>

// Header values for WavWriter::open. All zeros ask for mono 16-bit PCM at
// 44100 Hz; the derived fields (sizes, byte rate, block align) are computed.
struct WavDesc
{
    uint32_t riffSize;
    uint32_t formatChunkSize; // 0 or 16
    uint16_t audioFormat; // 0 or 1 (PCM)
    uint16_t channels; // 0 means 1; at most 2
    uint32_t sampleRate; // 0 means 44100; at most 44100
    uint32_t byteRate;
    uint16_t blockAlign;
    uint16_t bitsPerSample; // 0 or 16
    uint32_t dataSize;
};

// Writes 16-bit PCM WAV files; the header's size fields are filled in by
// close(). Writing and closing may come from different threads: a write that
// meets an open() or close() in progress is dropped rather than waited for,
// so the audio thread never blocks here. Writes are meant to come from one
// thread at a time.
class WavWriter
{
public:
    enum Status {
        StatusSuccess = 0,
        StatusUnsupportedLayout = 1, // more than 2 channels, or above 44100 Hz
        StatusUnsupportedFormat = 2, // format chunk size, audio format or bits
        StatusCreateFailed = 3
    };

    WavWriter();
    ~WavWriter();

    // A file still open is closed first. A private file is created with mode
    // 0600 (an existing one is set to it) and never opened through a
    // symbolic link, for fixed names in shared directories.
    Status open(const QString& path, const WavDesc& desc, bool privateFile = false);
    void close();
    bool isOpen() const;

    void addData16(const short* samples, int count);
    // Each sample shifted right by `shift` bits.
    void addData32(const short* samples, int count, int shift);
    // Interleaves two channels.
    void addData16lr(const short* left, const short* right, int frames);
    // Interleaves, shifts right by `shift` bits and limits to 16 bits.
    void addData32lr(const int* left, const int* right, int frames, int shift);

private:
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    void closeLocked();
    void writeLocked(const short* samples, int count);

    mutable std::mutex m_mutex;
    FILE* mp_file;
    long m_riffSizeOffset;
    long m_dataSizeOffset;
};

#endif // WAVWRITER_H
