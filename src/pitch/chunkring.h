#ifndef CHUNKRING_H
#define CHUNKRING_H

#include <QtGlobal>

#include <atomic>
#include <vector>

// One chunk of normalised samples with what the audio thread noted while
// filling it; the worker logs the notes, the audio thread never does.
struct PitchChunk
{
    std::vector<double> samples;
    quint64 generation = 0; // capture the samples belong to
    quint64 sequence = 0;   // chunks begun in that capture before this one
    unsigned clippedCount = 0;
    double largestClipped = 0.0;
    double peakAmplitude = 1.0;
};

// Single-producer, single-consumer ring of preallocated chunks, so that the
// audio thread hands chunks over without allocating or locking. When the
// consumer falls behind and the ring is full, the producer writes into a
// spare chunk; a chunk completed while the ring is still full is lost,
// nothing blocks.
class ChunkRing
{
public:
    ChunkRing();

    // Not safe while the producer writes or the consumer reads.
    void allocate(unsigned slotCount, unsigned chunkSize);
    unsigned getChunkSize() const { return m_chunkSize; }
    unsigned getSlotCount() const { return static_cast<unsigned>(m_slots.size()); }

    // Producer side.
    PitchChunk& writeChunk() { return *mp_write; }
    // Hands the chunk being written to the consumer and moves on to the next
    // one; false when the chunk was lost because the ring was full.
    bool publish();

    // Consumer side; isEmpty() may also be asked from other threads.
    bool isEmpty() const;
    PitchChunk& front() { return m_slots[m_tail.load(std::memory_order_relaxed) % m_slots.size()]; }
    void pop();

private:
    bool hasRoom() const;
    void selectWriteChunk();

    std::vector<PitchChunk> m_slots;
    PitchChunk m_spare;
    unsigned m_chunkSize;
    PitchChunk* mp_write;
    quint64 m_published; // the producer's own copy of m_head
    std::atomic<quint64> m_head; // chunks published
    std::atomic<quint64> m_tail; // chunks consumed
};

#endif // CHUNKRING_H
