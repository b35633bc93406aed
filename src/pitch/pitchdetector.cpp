#include "pitchdetector.h"

#include "debugging.h"
#include "detectorthread.h"
#include "onsetdetectionstrategy.h"
#include "pitchdetectionheuristic.h"
#include "pitchdetectionstrategy.h"
#include "pitchlistener.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {
const double kSampleRate = 44100.0;
const unsigned kDefaultChunkSize = 44100;
const unsigned kLargestChunkSize = 1u << 20;
// The ring holds about two seconds of audio, and never fewer than four chunks,
// before the audio thread starts losing chunks to a worker that fell behind.
const unsigned kMinimumSlots = 4;
const unsigned kRingSamples = 2 * 44100;
// Window levels kept: a note is tied to an onset at most 0.8 s before it,
// and is judged some windows after it began.
const int kLevelWindows = 512;
// No capture has this number: the audio thread re-reads its chunk at the next sample.
const quint64 kNoIntake = std::numeric_limits<quint64>::max();

using Guard = std::lock_guard<std::recursive_mutex>;

unsigned slotsFor(unsigned chunkSize)
{
    return std::max(kMinimumSlots, (kRingSamples + chunkSize - 1) / chunkSize);
}
} // namespace

PitchDetector::PitchDetector()
    : m_noiseFloor(0.00001)
    , m_peakAmplitude(1.0)
    , mp_listener(nullptr)
    , mp_onsetDetectionStrategy(nullptr)
    , mp_pitchDetectionStrategy(nullptr)
    , m_attainedCount(0)
    , m_chunkSize(kDefaultChunkSize)
    , m_subdivisions(1)
    , m_chunkIndex(0)
    , m_resultIndex(0)
    , m_candidateHold(Hold::None)
    , m_levels(kLevelWindows)
    , m_levelCount(0)
    , m_nextLevel(0)
    , m_candidateLevel(-1.0)
    , mp_thread(new DetectorThread(this))
    , m_ownsParts(false)
    , m_generation(0)
    , m_analysisGeneration(0)
    , m_analysing(false)
    , mp_intakeChunk(nullptr)
    , mp_intakeData(nullptr)
    , m_intakeFill(0)
    , m_intakeChunkSize(kDefaultChunkSize)
    , m_intakeGeneration(kNoIntake)
    , m_intakeSequence(0)
{
    mp_thread->getRing().allocate(slotsFor(m_chunkSize), m_chunkSize);
    reset();
    mp_thread->start();
}

PitchDetector::~PitchDetector()
{
    DLOG_ENTERED("pitch");
    delete mp_thread;
    if (m_ownsParts) {
        delete mp_onsetDetectionStrategy;
        delete mp_pitchDetectionStrategy;
        qDeleteAll(m_heuristics);
    }
}

void PitchDetector::reset()
{
    DLOG_ENTERED("pitch");
    Guard guard(m_mutex);
    m_generation.fetch_add(1, std::memory_order_release);
    m_submittedNotes.clear();
    m_onsets.clear();
    m_chunkIndex = 0;
    m_resultIndex = 0;
    m_levelCount = 0;
    m_nextLevel = 0;
    for (PitchDetectionHeuristic* heuristic : m_heuristics)
        heuristic->reset();
    if (mp_pitchDetectionStrategy)
        mp_pitchDetectionStrategy->reset();
    if (mp_onsetDetectionStrategy)
        mp_onsetDetectionStrategy->reset();
    m_attainedCount = 0;
}

void PitchDetector::start()
{
    Guard guard(m_mutex);
    reset();
    for (PitchDetectionHeuristic* heuristic : m_heuristics)
        heuristic->prepare();
}

void PitchDetector::addSample(short sample)
{
    addSample(sample * (1.0 / 32768.0));
}

void PitchDetector::addSample(double x)
{
    const quint64 generation = m_generation.load(std::memory_order_acquire);
    if (generation != m_intakeGeneration)
        beginIntake(generation);

    if (m_noiseFloor.load(std::memory_order_relaxed) > std::fabs(x))
        x = 0.0;
    double peak = m_peakAmplitude.load(std::memory_order_relaxed);
    if (!(peak > 0.0))
        peak = 1.0; // a peak of 0 would turn silence into NaN and full scale
    if (x > peak) {
        PitchChunk& chunk = *mp_intakeChunk;
        ++chunk.clippedCount;
        chunk.largestClipped = std::max(chunk.largestClipped, x);
        chunk.peakAmplitude = peak;
    }
    mp_intakeData[m_intakeFill] = std::min(1.0, x / peak);
    if (++m_intakeFill == m_intakeChunkSize)
        completeChunk();
}

void PitchDetector::beginIntake(quint64 generation)
{
    m_intakeGeneration = generation;
    m_intakeSequence = 0;
    m_intakeChunkSize = mp_thread->getRing().getChunkSize();
    mp_intakeChunk = &mp_thread->getRing().writeChunk();
    beginChunk();
}

void PitchDetector::beginChunk()
{
    PitchChunk& chunk = *mp_intakeChunk;
    chunk.generation = m_intakeGeneration;
    chunk.sequence = m_intakeSequence;
    chunk.clippedCount = 0;
    chunk.largestClipped = 0.0;
    m_intakeFill = 0;
    mp_intakeData = chunk.samples.data();
}

void PitchDetector::completeChunk()
{
    ChunkRing& ring = mp_thread->getRing();
    if (ring.publish())
        mp_thread->wake();
    ++m_intakeSequence;
    mp_intakeChunk = &ring.writeChunk();
    beginChunk();
}

bool PitchDetector::processNextChunk()
{
    Guard guard(m_mutex);
    ChunkRing& ring = mp_thread->getRing();
    if (ring.isEmpty())
        return false;
    PitchChunk& chunk = ring.front();
    // Chunks queued before the last start() belong to the previous capture.
    if (chunk.generation == m_generation.load(std::memory_order_relaxed))
        analyseQueuedChunk(chunk);
    ring.pop();
    return true;
}

void PitchDetector::analyseQueuedChunk(PitchChunk& chunk)
{
    if (chunk.clippedCount > 0)
        DLOG(WarnLevel, "pitch", "%u samples above peak amplitude %.2lf were clipped (largest %.2lf)",
             chunk.clippedCount, chunk.peakAmplitude, chunk.largestClipped);
    if (chunk.sequence > m_chunkIndex) {
        const quint64 lost = chunk.sequence - m_chunkIndex;
        DLOG(WarnLevel, "pitch", "analysis fell behind: %llu chunks were lost", static_cast<unsigned long long>(lost));
        // A lost chunk still takes its time: later results of both strategies
        // keep their true offsets.
        if (mp_onsetDetectionStrategy)
            mp_onsetDetectionStrategy->skip(lost * chunk.samples.size());
    }
    m_chunkIndex = static_cast<unsigned>(chunk.sequence);

    // The strategies get a copy: they may keep or resize it, while the ring's
    // storage must stay exactly as the audio thread expects it.
    const int size = static_cast<int>(chunk.samples.size());
    if (m_workChunk.size() != size)
        m_workChunk.resize(size);
    std::copy(chunk.samples.begin(), chunk.samples.end(), m_workChunk.begin());
    analyse(m_workChunk);
}

void PitchDetector::process(QVector<double>& chunk)
{
    Guard guard(m_mutex);
    analyse(chunk);
}

void PitchDetector::analyse(QVector<double>& chunk)
{
    DASSERT(mp_onsetDetectionStrategy || mp_pitchDetectionStrategy, nullptr);
    m_analysing = true;
    m_analysisGeneration = m_generation.load(std::memory_order_relaxed);
    recordLevels(chunk);
    if (mp_onsetDetectionStrategy)
        mp_onsetDetectionStrategy->process(chunk, this);
    if (mp_pitchDetectionStrategy && !analysisIsStale())
        mp_pitchDetectionStrategy->process(chunk, this);
    if (!analysisIsStale())
        ++m_chunkIndex;
    m_analysing = false;
}

// A listener or heuristic restarted the detector in the middle of a chunk:
// the rest of that chunk belongs to the previous capture.
bool PitchDetector::analysisIsStale() const
{
    return m_analysing && m_analysisGeneration != m_generation.load(std::memory_order_relaxed);
}

void PitchDetector::submitOnset(unsigned long position, qint64 tonePosition)
{
    Guard guard(m_mutex);
    if (analysisIsStale())
        return;
    OnsetInfo onset;
    onset.offset = position / kSampleRate;
    if (tonePosition >= 0)
        onset.toneOffset = static_cast<double>(tonePosition) / kSampleRate;
    DLOG(DebugLevel, "pitch", "PitchTracking - Chunk:%03u Result:%u Offset:%.2fs << ONSET >>\n",
         m_chunkIndex, m_resultIndex + 1, onset.offset);
    if (mp_listener)
        mp_listener->newOnset(onset);
    if (analysisIsStale())
        return;
    m_onsets.append(onset);
}

void PitchDetector::submitPitch(double frequency, Hold hold, double level)
{
    Guard guard(m_mutex);
    if (analysisIsStale())
        return;
    m_candidateHold = hold;
    m_candidateLevel = level;
    NoteInfo note;
    note.frequency = frequency;
    Pitch::freqToNote(frequency, note.note, note.octave);
    const double chunkSeconds = m_chunkSize / kSampleRate;
    note.offset = m_resultIndex * (chunkSeconds / m_subdivisions) + m_chunkIndex * chunkSeconds;
    note.duration = 0.0;

    if (!m_expectedNoteList.isEmpty() && m_attainedCount >= m_expectedNoteList.size())
        return;

    for (PitchDetectionHeuristic* heuristic : m_heuristics) {
        if (!heuristic->process(note)) {
            if (!analysisIsStale())
                advanceResultIndex();
            return;
        }
        if (analysisIsStale())
            return;
    }

    if (mp_listener)
        mp_listener->newNote(note);
    if (analysisIsStale())
        return;
    m_submittedNotes.append(note);
    // Counting submitted notes alone would leave every later note measured
    // against an expected note that was lost before the chain.
    if (m_attainedCount < m_expectedNoteList.size())
        m_attainedCount = getReferenceIndex(note) + 1;
    advanceResultIndex();
}

void PitchDetector::recordLevels(const QVector<double>& chunk)
{
    const double chunkSeconds = m_chunkSize / kSampleRate;
    const int width = static_cast<int>(m_chunkSize / m_subdivisions);
    for (unsigned i = 0; i < m_subdivisions; ++i) {
        const int first = static_cast<int>(i) * width;
        const int last = std::min(chunk.size(), first + width);
        double sum = 0.0;
        for (int k = first; k < last; ++k)
            sum += chunk.at(k) * chunk.at(k);
        WindowLevel& level = m_levels[m_nextLevel];
        level.offset = i * (chunkSeconds / m_subdivisions) + m_chunkIndex * chunkSeconds;
        level.rms = last > first ? std::sqrt(sum / (last - first)) : 0.0;
        m_nextLevel = (m_nextLevel + 1) % m_levels.size();
        m_levelCount = std::min(m_levelCount + 1, m_levels.size());
    }
}

double PitchDetector::loudestLevel(double from, double to) const
{
    double loudest = -1.0;
    // Newest first, back to the first window before the span.
    for (int i = 1; i <= m_levelCount; ++i) {
        const WindowLevel& level = m_levels.at((m_nextLevel - i + m_levels.size()) % m_levels.size());
        if (level.offset < from)
            break;
        if (level.offset <= to)
            loudest = std::max(loudest, level.rms);
    }
    return loudest;
}

double PitchDetector::quietestLevel(double from, double to) const
{
    const double window = m_chunkSize / kSampleRate / m_subdivisions;
    // Offsets are sums of window lengths: a window ending at a note's start may miss it by a rounding error.
    const double slack = 1e-9;
    double quietest = -1.0;
    for (int i = 1; i <= m_levelCount; ++i) {
        const WindowLevel& level = m_levels.at((m_nextLevel - i + m_levels.size()) % m_levels.size());
        if (level.offset < from)
            break;
        if (level.offset + window <= to + slack && (quietest < 0.0 || level.rms < quietest))
            quietest = level.rms;
    }
    return quietest;
}

void PitchDetector::advanceResultIndex()
{
    m_resultIndex = (m_resultIndex + 1) % m_subdivisions;
}

bool PitchDetector::stop()
{
    return mp_thread->waitUntilIdle(500);
}

bool PitchDetector::wait()
{
    return mp_thread->waitUntilIdle(500);
}

bool PitchDetector::setChunkSize(unsigned samples)
{
    if (samples == 0 || samples > kLargestChunkSize) {
        DLOG(WarnLevel, "pitch", "chunk size %u refused; keeping %u", samples, getChunkSize());
        return false;
    }
    Guard guard(m_mutex);
    m_chunkSize = samples;
    mp_thread->getRing().allocate(slotsFor(samples), samples);
    // A new capture number makes the audio thread pick the new chunks up.
    m_generation.fetch_add(1, std::memory_order_release);
    return true;
}

bool PitchDetector::setSubdivisions(unsigned subdivisions)
{
    if (subdivisions == 0) {
        DLOG(WarnLevel, "pitch", "subdivisions of 0 refused; keeping %u", getSubdivisions());
        return false;
    }
    Guard guard(m_mutex);
    m_subdivisions = subdivisions;
    m_resultIndex %= m_subdivisions;
    return true;
}

unsigned PitchDetector::getChunkSize() const
{
    Guard guard(m_mutex);
    return m_chunkSize;
}

unsigned PitchDetector::getSubdivisions() const
{
    Guard guard(m_mutex);
    return m_subdivisions;
}

void PitchDetector::setPitchDetectionStrategy(PitchDetectionStrategy* strategy)
{
    Guard guard(m_mutex);
    mp_pitchDetectionStrategy = strategy;
}

void PitchDetector::setOnsetDetectionStrategy(OnsetDetectionStrategy* strategy)
{
    Guard guard(m_mutex);
    mp_onsetDetectionStrategy = strategy;
}

PitchDetectionStrategy* PitchDetector::getPitchDetectionStrategy() const
{
    Guard guard(m_mutex);
    return mp_pitchDetectionStrategy;
}

OnsetDetectionStrategy* PitchDetector::getOnsetDetectionStrategy() const
{
    Guard guard(m_mutex);
    return mp_onsetDetectionStrategy;
}

void PitchDetector::addHeuristic(PitchDetectionHeuristic* heuristic)
{
    Guard guard(m_mutex);
    if (heuristic)
        m_heuristics.append(heuristic);
}

void PitchDetector::setOwnsParts(bool owns)
{
    Guard guard(m_mutex);
    m_ownsParts = owns;
}

void PitchDetector::setListener(PitchListener* listener)
{
    Guard guard(m_mutex);
    mp_listener = listener;
}

PitchListener* PitchDetector::getListener() const
{
    Guard guard(m_mutex);
    return mp_listener;
}

int PitchDetector::getReferenceIndex(const NoteInfo& candidate) const
{
    const int next = m_attainedCount;
    const int count = m_expectedNoteList.size();
    if (next >= count)
        return count;
    // The expected note in whose time the candidate lies, halfway to each neighbour.
    int slot = next;
    while (slot + 1 < count
           && candidate.offset >= (m_expectedNoteList.at(slot).offset + m_expectedNoteList.at(slot + 1).offset) / 2.0)
        ++slot;
    const NoteInfo& expected = m_expectedNoteList.at(next);
    const NoteInfo& later = m_expectedNoteList.at(slot);
    if (slot == next || candidate.note != later.note)
        return next;
    // A note dated late may lie in the time of a later one of its class; the
    // octave it sounds in tells which of them it is (the first, for a repeat).
    const int midi = Pitch::midiNote(candidate.note, candidate.octave);
    for (int i = next; i <= slot; ++i) {
        const NoteInfo& e = m_expectedNoteList.at(i);
        if (midi == Pitch::midiNote(e.note, e.octave))
            return i;
    }
    const int classDistance = std::abs(static_cast<int>(candidate.note) - static_cast<int>(expected.note));
    return std::min(classDistance, 12 - classDistance) > 1 ? slot : next;
}

void PitchDetector::setExpectedNoteList(const QList<NoteInfo>& notes)
{
    Guard guard(m_mutex);
    m_expectedNoteList = notes;
    // A private copy: the caller's list may change on its own thread.
    m_expectedNoteList.detach();
}
