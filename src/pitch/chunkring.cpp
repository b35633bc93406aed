/*
 * Passes fixed-size sample chunks from one producer thread to one consumer thread. The producer
 * fills writeChunk() and calls publish(); the consumer reads front() and calls pop() until
 * isEmpty(). The head and tail counters only grow, and a chunk's slot is its counter modulo the
 * slot count. While the ring is full, writes go to the spare chunk.
 */
#include "chunkring.h"

#include <algorithm>

ChunkRing::ChunkRing()
    : m_chunkSize(0)
    , mp_write(&m_spare)
    , m_published(0)
    , m_head(0)
    , m_tail(0)
{
}

void ChunkRing::allocate(unsigned slotCount, unsigned chunkSize)
{
    m_chunkSize = chunkSize;
    // All buffers are sized here, so the producer never allocates later.
    m_slots.assign(slotCount, PitchChunk());
    for (PitchChunk& slot : m_slots)
        slot.samples.assign(chunkSize, 0.0);
    m_spare = PitchChunk();
    m_spare.samples.assign(chunkSize, 0.0);
    m_published = 0;
    m_head.store(0);
    m_tail.store(0);
    selectWriteChunk();
}

bool ChunkRing::publish()
{
    // The spare was chosen because the ring was full when this chunk began.
    if (mp_write == &m_spare) {
        if (!hasRoom()) {
            selectWriteChunk();
            return false;
        }
        // Room appeared while the spare was filling: keep its samples.
        PitchChunk& slot = m_slots[m_published % m_slots.size()];
        std::copy(m_spare.samples.begin(), m_spare.samples.end(), slot.samples.begin());
        slot.generation = m_spare.generation;
        slot.sequence = m_spare.sequence;
        slot.clippedCount = m_spare.clippedCount;
        slot.largestClipped = m_spare.largestClipped;
        slot.peakAmplitude = m_spare.peakAmplitude;
    }
    ++m_published;
    // Sequentially consistent so that the consumer's "going to sleep" flag and
    // this store cannot both be missed (see DetectorThread::wake).
    m_head.store(m_published, std::memory_order_seq_cst);
    selectWriteChunk();
    return true;
}

bool ChunkRing::hasRoom() const
{
    // With 4 slots, 7 published and 3 consumed, the difference is 4 and there is no room.
    return !m_slots.empty() && m_published - m_tail.load(std::memory_order_acquire) < m_slots.size();
}

void ChunkRing::selectWriteChunk()
{
    mp_write = hasRoom() ? &m_slots[m_published % m_slots.size()] : &m_spare;
}

bool ChunkRing::isEmpty() const
{
    return m_tail.load(std::memory_order_acquire) == m_head.load(std::memory_order_seq_cst);
}

void ChunkRing::pop()
{
    // Only the consumer writes the tail; the release store frees the slot for the producer's
    // acquire load in hasRoom.
    m_tail.store(m_tail.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}
