/*
 * Fills the shared click and spoken-count buffers from compiled-in sample tables, picks the buffer
 * each beat should sound in the current mode, and lays those beats on a sequencer's time line. The
 * constructor fills the buffers through initialize() while the static flag is still clear.
 * bufferForBeat() maps mode and beat number to a buffer or null, sequenceBeat() adds that buffer
 * at one position, and sequence() steps through m_beatCount beats at m_tempo.
 */
#include "metronome.h"

#include "audiobuffer.h"
#include "audiosequencer.h"
#include "debugging.h"
#include "metronomesounds.h"

namespace {

constexpr double kClickDuration = 0.1;
constexpr double kClickGain = 0.4;
constexpr double kVoiceDuration = 0.5;
constexpr double kVoiceGain = 0.3;

// Process-wide and never freed: output regions refer to them without owning
// them, and sequencers of any thread may read them once they are filled.
AudioBuffer g_tick_beat(2, AudioBuffer::SampleFormatInt16, 44100);
AudioBuffer g_tock_beat(2, AudioBuffer::SampleFormatInt16, 44100);
AudioBuffer g_voice_beats[voice_data_count];

// The tables give their size in bytes and each sample is two bytes, so the sample count is half of
// it: 8820 bytes become 4410 samples.
void fill(AudioBuffer& buffer, const unsigned short* data, int bytes, double duration, double gain)
{
    // unsigned short and short may alias each other.
    buffer.addSamples(reinterpret_cast<const short*>(data), bytes / 2, duration, gain);
}

} // namespace

bool Metronome::m_initialized = false;

Metronome::Metronome(QObject* parent)
    : QObject(parent)
{
    // Later metronomes find the flag set and reuse the buffers already filled.
    if (!m_initialized)
        initialize();
}

void Metronome::initialize()
{
    fill(g_tick_beat, tick_data, tick_data_size, kClickDuration, kClickGain);
    fill(g_tock_beat, tock_data, tock_data_size, kClickDuration, kClickGain);
    for (unsigned i = 0; i < voice_data_count; ++i)
        fill(g_voice_beats[i], voice_data[i], voice_data_sizes[i], kVoiceDuration, kVoiceGain);
    // Set only after every buffer has been filled.
    m_initialized = true;
}

const AudioBuffer* Metronome::bufferForBeat(int beatNum) const
{
    switch (m_mode) {
    case ModeNone:
        return nullptr;
    case ModeMonotone:
        return &g_tock_beat;
    case ModeAccented:
        // Beat 0 gets the accented click and every other number the plain one, so beat 3 gets the
        // plain click.
        return beatNum == 0 ? &g_tick_beat : &g_tock_beat;
    case ModeTalking:
        // A negative beat turns into a large unsigned value, so it fails this bound along with
        // beats 6 and above, and those beats stay silent.
        DASSERT((unsigned)beatNum < voice_data_count, nullptr);
        if ((unsigned)beatNum >= voice_data_count)
            return nullptr;
        return &g_voice_beats[beatNum];
    }
    // Reached only when m_mode holds a value outside the enum.
    DASSERT(0, nullptr);
    return nullptr;
}

void Metronome::sequenceBeat(AudioSequencer& sequencer, int beat, double position)
{
    const AudioBuffer* buffer = bufferForBeat(beat);
    if (buffer)
        sequencer.addOutput(const_cast<AudioBuffer*>(buffer), position, true, false);
}

void Metronome::sequence(AudioSequencer& sequencer, double position)
{
    DASSERT(m_beatCount > 0, nullptr);
    DASSERT(m_tempo > 0, nullptr);
    DASSERT(m_beatsPerBar > 0, nullptr);
    // The assertions report bad settings, and this check still returns before anything is added.
    if (m_mode == ModeNone || m_beatCount <= 0 || m_tempo <= 0)
        return;

    // Seconds per beat: at 120 bpm this is 0.5, so beats start at position, position + 0.5,
    // position + 1.0 and so on.
    const double beatLength = 60.0 / m_tempo;
    for (int beat = 0; beat < m_beatCount; ++beat) {
        sequenceBeat(sequencer, beat, position);
        // A beat's length of silence goes in at every beat, even one that has no sound.
        sequencer.addSilence(beatLength, position, true);
        position += beatLength;
    }
}
