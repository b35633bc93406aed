#include "midisynth.h"

#include "audiobuffer.h"
#include "debugging.h"

#include <QFile>

#include <fluidsynth.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

const char* const kModule = "midi-synth";
const int kSampleRate = 44100;
// 65,536 bytes of interleaved 16-bit stereo.
const int kWorkFrames = 16384;
// A reverb tail outlasts every preset's release; after this it is cut.
const int kMaxTailFrames = 2 * kSampleRate;
// fluid_synth_write_s16 dithers: a period that peaks here is silent.
const int kSilentPeak = 2;
// The rendering ends at the last tick, often inside a sounding note: ramped
// down over its last 5 ms it ends without a click.
const int kEndFadeFrames = kSampleRate * 5 / 1000;

// Linear ramp to silence over the last frames of interleaved stereo.
void fadeOutEnd(std::vector<short>& samples)
{
    const std::size_t frames = samples.size() / 2;
    const std::size_t fade = std::min<std::size_t>(frames, kEndFadeFrames);
    for (std::size_t i = 0; i < fade; ++i) {
        const std::size_t frame = frames - fade + i;
        const double gain = double(fade - 1 - i) / double(fade);
        samples[2 * frame] = static_cast<short>(samples[2 * frame] * gain);
        samples[2 * frame + 1] = static_cast<short>(samples[2 * frame + 1] * gain);
    }
}

void discardFluidLog(int, const char*, void*)
{
}

} // namespace

class MidiSynthPrivate
{
public:
    bool initialized = false;
    fluid_player_t* player = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_settings_t* settings = nullptr;
    std::mutex mutex;
    std::vector<short> work = std::vector<short>(2 * kWorkFrames, 0);
    // The player's length, once it knows it: asking walks every track.
    int totalTicks = 0;

    int prepare(const QString& midiPath);
    void cleanup();
    int period() const;
    int renderPeriod(int frames);
    bool playerFailedToLoad() const;
    bool reachedEnd();
    void silence();
};

int MidiSynthPrivate::prepare(const QString& midiPath)
{
    if (!initialized)
        return MidiSynth::StatusNotInitialized;
    cleanup();
    totalTicks = 0;

    const QByteArray path = QFile::encodeName(midiPath);
    // The player accepts any path and only skips it when playing starts, which
    // would "render" a missing or foreign file as silence.
    if (!fluid_is_midifile(path.constData())) {
        DLOG(WarnLevel, kModule, "could not add %s to player", path.constData());
        return MidiSynth::StatusFailure;
    }
    player = new_fluid_player(synth);
    if (player == nullptr) {
        DLOG(WarnLevel, kModule, "unable to create player");
        return MidiSynth::StatusFailure;
    }
    if (fluid_player_add(player, path.constData()) != FLUID_OK) {
        DLOG(WarnLevel, kModule, "could not add %s to player", path.constData());
        return MidiSynth::StatusFailure;
    }
    if (fluid_player_play(player) != FLUID_OK) {
        DLOG(WarnLevel, kModule, "could not play %s", path.constData());
        return MidiSynth::StatusFailure;
    }
    return MidiSynth::StatusSuccess;
}

void MidiSynthPrivate::cleanup()
{
    if (player != nullptr) {
        delete_fluid_player(player);
        player = nullptr;
    }
}

int MidiSynthPrivate::period() const
{
    int period = 0;
    fluid_settings_getint(settings, "audio.period-size", &period);
    return std::clamp(period, 1, kWorkFrames);
}

int MidiSynthPrivate::renderPeriod(int frames)
{
    short* w = work.data();
    return fluid_synth_write_s16(synth, frames, w, 0, 2, w, 1, 2);
}

// A file that turns out unreadable only when playing starts ends the player at
// once, before it knows any tick; an empty but valid file keeps it playing.
// The player loads its file once it starts, so the length is 0 until then.
bool MidiSynthPrivate::reachedEnd()
{
    if (totalTicks <= 0)
        totalTicks = fluid_player_get_total_ticks(player);
    return fluid_player_get_current_tick(player) >= totalTicks;
}

bool MidiSynthPrivate::playerFailedToLoad() const
{
    return fluid_player_get_status(player) == FLUID_PLAYER_DONE
        && fluid_player_get_total_ticks(player) == 0;
}

// Cut what still sounds and bring programs and controllers back to their
// power-up state, so the next rendering starts from silence with the same
// instruments whatever the previous file did.
void MidiSynthPrivate::silence()
{
    fluid_synth_all_sounds_off(synth, -1);
    fluid_synth_system_reset(synth);
    const int frames = period();
    for (int done = 0; done < kMaxTailFrames; done += frames) {
        renderPeriod(frames);
        const auto peak = std::max_element(work.begin(), work.begin() + 2 * frames,
                                           [](short a, short b) { return std::abs(a) < std::abs(b); });
        if (std::abs(*peak) <= kSilentPeak)
            break;
    }
}

MidiSynth* MidiSynth::instance()
{
    // Never destroyed: renderings may be asked for until the process ends.
    static MidiSynth* const s_instance = new MidiSynth;
    return s_instance;
}

MidiSynth::MidiSynth()
    : mp_d(new MidiSynthPrivate)
{
}

MidiSynth::~MidiSynth()
{
    {
        std::lock_guard<std::mutex> lock(mp_d->mutex);
        mp_d->cleanup();
        if (mp_d->synth != nullptr)
            delete_fluid_synth(mp_d->synth);
        if (mp_d->settings != nullptr)
            delete_fluid_settings(mp_d->settings);
    }
    delete mp_d;
}

int MidiSynth::initialize(const QString& soundfontPath)
{
    std::lock_guard<std::mutex> lock(mp_d->mutex);

    for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
        fluid_set_log_function(level, discardFluidLog, nullptr);

    const QByteArray path = QFile::encodeName(soundfontPath);
    DLOG(InfoLevel, kModule, "loading soundfont %s", path.constData());
    if (!fluid_is_soundfont(path.constData())) {
        DLOG(WarnLevel, kModule, "%s is not a soundfont", path.constData());
        return StatusNotSoundfont;
    }

    fluid_settings_t* settings = new_fluid_settings();
    fluid_synth_t* synth = nullptr;
    if (settings != nullptr) {
        fluid_settings_setnum(settings, "synth.sample-rate", kSampleRate);
        // The player follows the rendered samples, not the wall clock.
        fluid_settings_setstr(settings, "player.timing-source", "sample");
        fluid_settings_setnum(settings, "synth.gain", 1.0);
        synth = new_fluid_synth(settings);
    }
    if (synth == nullptr) {
        DLOG(WarnLevel, kModule, "could not create synth");
        if (settings != nullptr)
            delete_fluid_settings(settings);
        return StatusFailure;
    }
    if (fluid_synth_sfload(synth, path.constData(), 1) == FLUID_FAILED) {
        DLOG(WarnLevel, kModule, "failed to load soundfont %s", path.constData());
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
        return StatusFailure;
    }

    // A second initialisation replaces the synthesiser rather than leak it.
    mp_d->cleanup();
    if (mp_d->synth != nullptr)
        delete_fluid_synth(mp_d->synth);
    if (mp_d->settings != nullptr)
        delete_fluid_settings(mp_d->settings);
    mp_d->settings = settings;
    mp_d->synth = synth;
    mp_d->initialized = true;
    return StatusSuccess;
}

int MidiSynth::prepare(const QString& midiPath)
{
    std::lock_guard<std::mutex> lock(mp_d->mutex);
    const int rc = mp_d->prepare(midiPath);
    if (rc != StatusSuccess)
        mp_d->cleanup();
    return rc;
}

void MidiSynth::cleanup()
{
    std::lock_guard<std::mutex> lock(mp_d->mutex);
    mp_d->cleanup();
}

int MidiSynth::renderToAudioBuffer(const QString& midiPath, AudioBuffer& buffer)
{
    DLOG_ENTERED(kModule);
    std::lock_guard<std::mutex> lock(mp_d->mutex);

    int rc = mp_d->prepare(midiPath);
    if (rc != StatusSuccess) {
        mp_d->cleanup();
        return rc;
    }

    const int period = mp_d->period();
    DLOG(DebugLevel, kModule, "beginning rendering (period=%d ; buf_size=%d)", period, period * 4);

    // Collected here and appended once: the buffer grows by the whole
    // rendering instead of period by period.
    std::vector<short> rendered;
    std::fill(mp_d->work.begin(), mp_d->work.end(), short(0));
    while (fluid_player_get_status(mp_d->player) == FLUID_PLAYER_PLAYING) {
        const int err = mp_d->renderPeriod(period);
        // The player moves on at the start of each period. Once it has reached
        // the last tick this period lies past the end of the music; left to
        // itself the player would go on for seconds after the last event.
        if (err == FLUID_OK && mp_d->reachedEnd())
            break;
        rendered.insert(rendered.end(), mp_d->work.begin(), mp_d->work.begin() + 2 * period);
        if (err != FLUID_OK) {
            DLOG(WarnLevel, kModule, "fluid_synth_write_s16 failed");
            rc = StatusFailure;
            break;
        }
    }
    if (rc == StatusSuccess && mp_d->playerFailedToLoad()) {
        DLOG(WarnLevel, kModule, "could not play %s", QFile::encodeName(midiPath).constData());
        rc = StatusFailure;
    } else {
        fadeOutEnd(rendered);
        buffer.addSamples(rendered.data(), static_cast<int>(rendered.size()), 0.0, 1.0);
    }
    DLOG(DebugLevel, kModule, "finished rendering (total=%d)", static_cast<int>(rendered.size() * 2));

    mp_d->cleanup();
    mp_d->silence();
    return rc;
}

int MidiSynth::renderToPcmFile(const QString& midiPath, const QString& pcmPath)
{
    std::lock_guard<std::mutex> lock(mp_d->mutex);

    int rc = mp_d->prepare(midiPath);
    if (rc != StatusSuccess) {
        mp_d->cleanup();
        return rc;
    }

    const QByteArray pcm = QFile::encodeName(pcmPath);
    DLOG(DebugLevel, kModule, "begin rendering %s to %s", QFile::encodeName(midiPath).constData(),
         pcm.constData());
    fluid_settings_setstr(mp_d->settings, "audio.file.name", pcm.constData());
    fluid_file_renderer_t* renderer = new_fluid_file_renderer(mp_d->synth);
    if (renderer == nullptr) {
        DLOG(WarnLevel, kModule, "could not create renderer");
        rc = StatusFailure;
    } else {
        while (fluid_player_get_status(mp_d->player) == FLUID_PLAYER_PLAYING) {
            if (fluid_file_renderer_process_block(renderer) != FLUID_OK) {
                DLOG(WarnLevel, kModule, "could not render block");
                rc = StatusFailure;
                break;
            }
            if (mp_d->reachedEnd())
                break;
        }
        if (rc == StatusSuccess && mp_d->playerFailedToLoad()) {
            DLOG(WarnLevel, kModule, "could not play %s", QFile::encodeName(midiPath).constData());
            rc = StatusFailure;
        }
        DLOG(DebugLevel, kModule, "finished rendering");
        delete_fluid_file_renderer(renderer);
    }

    mp_d->cleanup();
    mp_d->silence();
    return rc;
}
