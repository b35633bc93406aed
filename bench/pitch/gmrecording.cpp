/*
 * Renders note lists through fluidsynth from a General MIDI soundfont into mono 16-bit samples at
 * kRate, finds from solo renders when each note becomes audible, and post-processes takes by peak
 * scaling, an optional sox effect chain and seeded noise. The local Synth wrapper owns the
 * fluidsynth settings and synthesiser. render and heardTimes each build their own Synth, and every
 * play call resets it, so no take carries sound from another.
 */
#include "gmrecording.h"

#include "wavreader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {
const int kRate = 44100;
const int kDrumChannel = 9;

struct Event
{
    int frame;
    int midi;
    bool on;
};
} // namespace

QString GmRecording::findSoundfont()
{
    // Another soundfont than the one the application plays with, where Debian has installed one.
    for (const char* path : {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2"}) {
        if (QFileInfo::exists(QString::fromLatin1(path)))
            return QString::fromLatin1(path);
    }
    return QString();
}

namespace {
// A synthesiser with the soundfont loaded, dry and mono.
class Synth
{
public:
    explicit Synth(const QString& soundfont)
        : m_settings(new_fluid_settings())
    {
        fluid_settings_setnum(m_settings, "synth.sample-rate", kRate);
        fluid_settings_setint(m_settings, "synth.reverb.active", 0);
        fluid_settings_setint(m_settings, "synth.chorus.active", 0);
        fluid_settings_setint(m_settings, "synth.audio-channels", 1);
        m_synth = new_fluid_synth(m_settings);
        // m_loaded stays false when loading fails, and render and heardTimes check it before
        // playing anything.
        m_loaded = fluid_synth_sfload(m_synth, soundfont.toLocal8Bit().constData(), 1) != FLUID_FAILED;
    }
    ~Synth()
    {
        delete_fluid_synth(m_synth);
        delete_fluid_settings(m_settings);
    }
    Synth(const Synth&) = delete;
    Synth& operator=(const Synth&) = delete;

    bool loaded() const { return m_loaded; }

    // The notes from silence, whatever was played before.
    QVector<short> play(int program, const QVector<GmRecording::Note>& notes, double seconds)
    {
        fluid_synth_system_reset(m_synth);
        // A negative program selects the drum channel with no program change, and any other
        // program plays on channel 0.
        const int channel = program < 0 ? kDrumChannel : 0;
        if (program >= 0)
            fluid_synth_program_change(m_synth, channel, program);

        QVector<Event> events;
        for (const GmRecording::Note& note : notes) {
            // Times truncate to frames: a note starting at 0.5 s and held 0.25 s presses at frame
            // 22050 and releases at frame 33075.
            events.append({static_cast<int>(note.start * kRate), note.midi, true});
            events.append({static_cast<int>((note.start + note.seconds) * kRate), note.midi, false});
        }
        // A release and a new press at the same frame: the release first.
        std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
            return a.frame < b.frame || (a.frame == b.frame && !a.on && b.on);
        });

        const int total = static_cast<int>(seconds * kRate);
        // The synthesiser works in blocks of 64 frames and starts notes at a
        // block's start: every take begins on one, as in a fresh synthesiser.
        const int rendered = (total + 63) / 64 * 64;
        QVector<float> left(rendered);
        QVector<float> right(rendered);
        int frame = 0;
        int next = 0;
        // Renders from event to event so each press and release lands on its exact frame. Events
        // at or past the rendered length are never sent, and the next play's reset clears any note
        // left held.
        while (frame < rendered) {
            while (next < events.size() && events.at(next).frame <= frame) {
                const Event& e = events.at(next++);
                if (e.on)
                    fluid_synth_noteon(m_synth, channel, e.midi, 100);
                else
                    fluid_synth_noteoff(m_synth, channel, e.midi);
            }
            const int until = next < events.size() ? std::min(rendered, events.at(next).frame) : rendered;
            const int count = std::max(1, until - frame);
            fluid_synth_write_float(m_synth, count, left.data() + frame, 0, 1, right.data() + frame, 0, 1);
            frame += count;
        }

        QVector<short> samples(total);
        for (int i = 0; i < total; ++i) {
            // Averages both output channels, scales to 16 bits and clamps to ±32767. The padding
            // frames past total are dropped.
            const float mono = 0.5f * (left.at(i) + right.at(i));
            samples[i] = static_cast<short>(std::max(-32767.0f, std::min(32767.0f, mono * 32767.0f)));
        }
        return samples;
    }

private:
    fluid_settings_t* m_settings;
    fluid_synth_t* m_synth;
    bool m_loaded = false;
};

QString notLoaded(const QString& soundfont)
{
    return QStringLiteral("%1: not a soundfont fluidsynth can load").arg(soundfont);
}
} // namespace

bool GmRecording::render(const QString& soundfont, int program, const QVector<Note>& notes, double seconds,
                         QVector<short>& samples, QString& error)
{
    Synth synth(soundfont);
    if (!synth.loaded()) {
        error = notLoaded(soundfont);
        return false;
    }
    samples = synth.play(program, notes, seconds);
    return true;
}

QVector<double> GmRecording::heardTimes(const QString& soundfont, int program, const QVector<Note>& notes,
                                       QString& error)
{
    const int step = kRate / 100;
    const double tail = 1.0; // s of release rendered after each note
    Synth synth(soundfont);
    if (!synth.loaded()) {
        error = notLoaded(soundfont);
        return {};
    }
    // Loudness in 10 ms steps of each note alone, from its own note-on.
    QVector<QVector<double>> levels;
    for (const Note& note : notes) {
        // Each note is rendered from frame 0 for its held time plus the tail, so level index i is
        // i steps of 10 ms after its own note-on. A final partial step is dropped.
        const QVector<short> alone = synth.play(program, {{note.midi, 0.0, note.seconds}}, note.seconds + tail);
        QVector<double> level;
        for (int from = 0; from + step <= alone.size(); from += step) {
            double squares = 0.0;
            for (int i = from; i < from + step; ++i)
                squares += static_cast<double>(alone.at(i)) * alone.at(i);
            level << std::sqrt(squares / step);
        }
        levels << level;
    }
    QVector<double> heard;
    for (int n = 0; n < notes.size(); ++n) {
        const QVector<double>& level = levels.at(n);
        // Only the steps while the key is held count: a 0.3 s note has at most 30, and its peak is
        // taken over those.
        const int sounding = std::min(level.size(), static_cast<int>(notes.at(n).seconds * 100.0));
        const double peak = sounding > 0 ? *std::max_element(level.begin(), level.begin() + sounding) : 0.0;
        int at = 0;
        for (; at < sounding; ++at) {
            double before = 0.0;
            if (n > 0) {
                // Aligns the previous note's solo level with this one. With starts at 1.0 s and
                // 1.5 s, step 3 here reads step 53 of the previous note, or 0 once that note's
                // render has ended.
                const int k = at + static_cast<int>(std::lround((notes.at(n).start - notes.at(n - 1).start) * 100.0));
                before = k >= 0 && k < levels.at(n - 1).size() ? levels.at(n - 1).at(k) : 0.0;
            }
            if (level.at(at) >= 0.1 * peak && level.at(at) > before)
                break;
        }
        // When no step qualifies, at equals sounding, and the note counts as heard at its key
        // release.
        heard << notes.at(n).start + std::min(at, sounding) / 100.0;
    }
    return heard;
}

void GmRecording::scaleToPeak(QVector<short>& samples, int peak)
{
    int loudest = 0;
    for (short sample : samples)
        loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
    // Silent input is left unchanged rather than divided by zero.
    if (loudest == 0)
        return;
    // With loudest 1000 and peak 16000 the gain is 16. Results are rounded and clamped to ±32767.
    const double gain = static_cast<double>(peak) / loudest;
    for (short& sample : samples)
        sample = static_cast<short>(std::lround(std::max(-32767.0, std::min(32767.0, sample * gain))));
}

bool GmRecording::roomAndNoise(QVector<short>& samples, const QStringList& effects, int noisePeak,
                               const QString& scratchDir, QString& error)
{
    const QString raw = QDir(scratchDir).filePath(QStringLiteral("dry.raw"));
    const QString wet = QDir(scratchDir).filePath(QStringLiteral("wet.wav"));
    QFile file(raw);
    // Writes the samples as raw signed 16-bit bytes in host order, and sox is told that format,
    // rate and channel count.
    if (!file.open(QIODevice::WriteOnly)
        || file.write(reinterpret_cast<const char*>(samples.constData()), samples.size() * 2) != samples.size() * 2) {
        error = QStringLiteral("%1: cannot be written").arg(raw);
        return false;
    }
    file.close();
    if (!effects.isEmpty()) {
        QProcess sox;
        sox.start(QStringLiteral("sox"),
                  QStringList{"-R", "-t", "raw", "-r", "44100", "-e", "signed", "-b", "16", "-c", "1", raw, "-b", "16",
                              wet}
                      + effects);
        // Waits up to 120 s. A timeout, a crash or a nonzero exit reports sox's error output as
        // the message.
        if (!sox.waitForFinished(120000) || sox.exitStatus() != QProcess::NormalExit || sox.exitCode() != 0) {
            error = QStringLiteral("sox failed: %1").arg(QString::fromLocal8Bit(sox.readAllStandardError()));
            return false;
        }
        QVector<short> room;
        if (!WavReader::read(wet, room, error))
            return false;
        // Cuts any reverb tail, or pads with zeros, so the take keeps its dry length and its note
        // timing.
        room.resize(samples.size());
        samples = room;
    }
    // The fixed seed of this linear congruential generator makes the noise identical on every
    // call. The noise is added after the room, so it is not reverberated.
    std::uint32_t seed = 12345u;
    for (short& sample : samples) {
        seed = seed * 1664525u + 1013904223u;
        // Takes the high 16 bits of the seed. With noisePeak 100 the remainder is 0 to 200, which
        // is shifted to -100 to 100.
        const int noise = static_cast<int>(seed >> 16) % (2 * noisePeak + 1) - noisePeak;
        sample = static_cast<short>(std::max(-32767, std::min(32767, sample + noise)));
    }
    return true;
}
