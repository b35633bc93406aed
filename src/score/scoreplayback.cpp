/*
 * Turns a score into sound on an AudioSequencer and runs its playback. Score::initialize loads the
 * score font, starts the Guido engine and reads the counting and solfege syllable sounds once per
 * process into static maps that every score shares. sequence lays out the time line in a fixed
 * order: an optional metronome count-in and overlay, then the music rendered through a temporary
 * MIDI file (or silence), then the syllable overlays, then one marker per note and a closing -1
 * marker. prepare builds that time line at offset zero, and play reuses it or calls prepare first.
 * stop ends in onPlaybackFinished, which resets the state, and during playback ScoreMarkerListener
 * passes each marker to setCurrentNoteByTimeOffset.
 */
#include "score.h"

#include "audiobuffer.h"
#include "audioformats.h"
#include "debugging.h"
#include "midisynth.h"
#include "qguidopainter.h"
#include "scoremarkerlistener.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QTemporaryFile>
#include <QThread>

#include <memory>
#include <vector>

namespace {

const char* const kModule = "score";

// Set only at the end of Score::initialize, so a second call returns early and does not load the
// sounds again.
bool g_initialized = false;

// Owns the syllable sounds, which the maps only point to; they go when the
// process ends.
std::vector<std::unique_ptr<AudioBuffer>> g_syllableSounds;

// The lookup keys of the counting sounds: each is both the file-name suffix and the map key that
// m_countingSyllables entries are matched against.
const char* const kCountingKeys[] = { "1", "2", "3", "4", "5", "6", "7", "8", "e", "&", "a", "trip", "let" };
const char* const kSolfegeKeys[] = { "Do", "Re", "Mi", "Fa", "Sol", "La", "Ti", "Do2" };

// A beat of length whole notes, in seconds at tempo quarter notes per minute.
double beatTime(double length, int tempo)
{
    // Seconds per quarter note, divided by the number of quarters in the beat. For example, length
    // 0.25 at tempo 120 gives 0.5 / (1 / 1) = 0.5 s, and length 0.5 at tempo 60 gives 1.0 / (1 /
    // 2) = 2 s. A tempo of zero divides by zero.
    return (60.0 / tempo) / (1.0 / (length * 4));
}

void loadSyllables(const QString& soundsDir, const char* prefix, const char* message,
                   const char* const* keys, size_t keyCount, QMap<QString, AudioBuffer*>& sounds)
{
    for (size_t i = 0; i < keyCount; ++i) {
        // For example, prefix "counting-" and key "&" give <soundsDir>/counting-&.ogg.
        const QString filePath = soundsDir + "/" + prefix + keys[i] + ".ogg";
        DLOG(DebugLevel, kModule, message, qUtf8Printable(filePath));
        DASSERT(QFile(filePath).exists(), nullptr);
        AudioBuffer* buffer = nullptr;
        const AudioFormats::Status rc = AudioFormats::read(&buffer, filePath, AudioFormats::TypeByName, 0.0, 0.0);
        DASSERT(rc == AudioFormats::StatusSuccess, nullptr);
        // A sound that could not be read stays out of the map, so it can
        // never be laid on a time line.
        if (rc == AudioFormats::StatusSuccess && buffer != nullptr) {
            // The vector keeps every buffer alive, while both static maps hold only raw pointers
            // into it.
            g_syllableSounds.emplace_back(buffer);
            sounds.insert(QString::fromLatin1(keys[i]), buffer);
        }
    }
}

// Lays one syllable's sound; empty and unknown ("?") syllables are silent.
void laySyllable(AudioSequencer& sequencer, const QMap<QString, AudioBuffer*>& sounds, const QString& s,
                 double position)
{
    if (s.isEmpty() || s.contains(QLatin1Char('?')))
        return;
    // A syllable with no loaded sound comes back as nullptr instead of inserting an entry into the
    // map.
    AudioBuffer* ab = sounds.value(s, nullptr);
    DASSERT(ab, nullptr);
    if (ab != nullptr)
        sequencer.addOutput(ab, position, true, false);
}

} // namespace

// Static and filled once by initialize, so every Score reads the same buffers.
QMap<QString, AudioBuffer*> Score::m_rhythmSyllables;
QMap<QString, AudioBuffer*> Score::m_solfegeSyllables;

void Score::initialize(const QString& scorePath, bool loadFont)
{
    // An empty path falls back to a Resources/score directory next to the application binary.
    const QString directory = scorePath.isEmpty()
        ? QCoreApplication::applicationDirPath() + "/../Resources/score"
        : scorePath;
    const QString fontsDir = directory + QDir::separator() + "fonts";
    const QString soundsDir = directory + QDir::separator() + "sounds";
    // The paths are built before this check, but nothing below runs twice.
    if (g_initialized)
        return;

    if (loadFont) {
        QString fontFilePath = fontsDir + QDir::separator() + "guido2.ttf";
        DLOG(DebugLevel, kModule, "font path: %s", qUtf8Printable(fontFilePath));
        if (!QFile(fontFilePath).exists()) {
            DLOG(WarnLevel, kModule, "%s does not exist; attempting to load from current directory.",
                 qUtf8Printable(fontFilePath));
            // Falls back to a bare file name, which resolves against the process's current
            // directory.
            fontFilePath = "guido2.ttf";
        }
        DASSERT(QFile(fontFilePath).exists(), "could not find score font.");
        if (QFile(fontFilePath).exists()) {
            const int rc = QFontDatabase::addApplicationFont(fontFilePath);
            DASSERT(rc != -1, "could not load score font.");
        }
    }

    QGuidoPainter::startGuidoEngine();

    // The key count comes from the array size, so adding a key to kCountingKeys or kSolfegeKeys
    // makes one more file load on its own.
    loadSyllables(soundsDir, "counting-", "loading counting syllable: %s", kCountingKeys,
                  sizeof(kCountingKeys) / sizeof(kCountingKeys[0]), m_rhythmSyllables);
    loadSyllables(soundsDir, "solfege-", "loading solfege syllable: %s", kSolfegeKeys,
                  sizeof(kSolfegeKeys) / sizeof(kSolfegeKeys[0]), m_solfegeSyllables);
    g_initialized = true;
}

void Score::sequence(AudioSequencer& sequencer, double offset)
{
    DLOG(TraceLevel, kModule, "[%lu] %s entered...", m_serial, "sequence");
    if (m_noteInfoList.isEmpty()) {
        DLOG(TraceLevel, kModule, "[%lu] score is empty; bailing out", m_serial);
        return;
    }

    // From here on, offset is where the music starts. The count-in beats (if any) have already
    // been laid before it.
    offset = sequenceMetronome(sequencer, offset);

    if (!m_playbackEnabled) {
        // With playback off, the score still takes its full length on the time line but adds no
        // markers, so the current note never moves.
        sequencer.addSilence(m_duration, offset, true);
        return;
    }

    // The syllables are laid only if the music or its silence was laid. A failed MIDI export or
    // render drops both, but the markers below are still added.
    if (sequenceMusic(sequencer, offset))
        sequenceSyllables(sequencer, offset);

    for (int i = 0; i < m_noteInfoList.size(); ++i)
        sequencer.addMarker(mp_markerListener, i, m_noteInfoList.at(i).start + offset, true);
    // The -1 marker at the end lands past every note's range, so setCurrentNoteByTimeOffset finds
    // no match and leaves the index as it is.
    sequencer.addMarker(mp_markerListener, -1, m_duration + offset, true);
    // Saved so that setCurrentNoteByTimeOffset can turn sequencer positions back into score time.
    m_sequenceOffset = offset;
}

// Returns where the music begins: after the count-in when there is one.
double Score::sequenceMetronome(AudioSequencer& sequencer, double offset)
{
    if (!m_metronomeCountIn && !m_metronomeScore)
        return offset;
    DASSERT(!m_measuresList.isEmpty(), nullptr);
    if (m_measuresList.isEmpty())
        return offset;

    DLOG(TraceLevel, kModule, "[%lu] sequencing metronome count-in", m_serial);
    if (m_metronomeCountIn) {
        // The count-in uses the first measure's beat pattern, so a 3/4 opening gives three clicks
        // that together last one measure.
        const QList<BeatInfo>& beats = m_measuresList.first().beatList;
        for (int j = 0; j < beats.size(); ++j) {
            m_metronome.sequenceBeat(sequencer, j, offset);
            offset += beatTime(beats.at(j).length, m_tempo);
        }
    }

    DLOG(TraceLevel, kModule, "[%lu] sequencing metronome overlay", m_serial);
    if (m_metronomeScore) {
        // The overlay starts from the offset after the count-in and moves its own cursor, so the
        // returned offset only includes the count-in.
        double position = offset;
        for (const MeasureInfo& measure : m_measuresList) {
            for (int j = 0; j < measure.beatList.size(); ++j) {
                m_metronome.sequenceBeat(sequencer, j, position);
                position += beatTime(measure.beatList.at(j).length, m_tempo);
            }
        }
    }
    return offset;
}

// Exports the music to a temporary MIDI file and lays its rendering at offset.
// False when there is no music to lay.
bool Score::sequenceMusic(AudioSequencer& sequencer, double offset)
{
    // A score of rests (a reading exercise's silent pass) sounds as silence of its length.
    bool sounding = false;
    // The loop does not stop early: once sounding is true it stays true for the remaining notes.
    for (const NoteInfo& note : m_noteInfoList)
        sounding = sounding || note.note != Pitch::NONE;
    if (!sounding) {
        DLOG(DebugLevel, kModule, "[%lu] no note sounds; sequencing silence", m_serial);
        sequencer.addSilence(m_duration, offset, true);
        return true;
    }

    // XXXXXX is replaced by QTemporaryFile with a unique part. Whether the file is deleted when
    // midiFile goes out of scope depends on m_autoRemoveMidi.
    QTemporaryFile midiFile(QDir::tempPath() + "/brisol_qz_score.XXXXXX.midi");
    DASSERT(midiFile.open(), "could not create a temporary MIDI file.");
    DASSERT(!midiFile.fileName().isEmpty(), nullptr);
    if (!midiFile.isOpen() || midiFile.fileName().isEmpty())
        return false;
    midiFile.setAutoRemove(m_autoRemoveMidi);
    const QString fileName = midiFile.fileName();

    // The normal handle belongs to the painter and is never freed here. Only a handle parsed below
    // for percussion is freed.
    ARHandler ar = guidoPainter()->arHandle();
    ARHandler percussiveAr = nullptr;
    if (m_playbackPercussive) {
        // Every percussion note sounds as key 39, the hand clap of the GM drum map.
        QString text = gmnCode();
        // Replaces every "a1" substring in the GMN text, not only whole note names.
        text.replace(QLatin1String("a1"), QLatin1String("d#-1"));
        const GuidoErrCode err = GuidoParseString(text.toUtf8().constData(), &percussiveAr);
        DASSERT(err == guidoNoErr, nullptr);
        // If parsing fails, ar becomes null, err stays guidoErrInvalidHandle, and the function
        // returns false without exporting.
        ar = err == guidoNoErr ? percussiveAr : nullptr;
    }

    GuidoErrCode err = guidoErrInvalidHandle;
    if (ar != nullptr) {
        Guido2MidiParams params;
        params.tempo = m_tempo;
        params.ticks = 960;
        // Channel 9 (zero-based) is the General MIDI percussion channel, so the replaced pitch
        // plays as a drum key.
        params.channel = m_playbackPercussive ? 9 : 0;
        params.intensity = 0.8f;
        params.accentFactor = 1.1f;
        params.marcatoFactor = 1.2f;
        params.durationFactor = 0.8f;
        params.staccatoFactor = 0.5f;
        params.slurFactor = 1.0f;
        params.tenutoFactor = 0.9f;
        params.fermataFactor = 2.0f;
        err = GuidoAR2MIDIFile(ar, fileName.toLocal8Bit().constData(), &params);
    }
    DASSERT(err == guidoNoErr, nullptr);
    // The file is closed before rendering, so the synth reads a complete, flushed file by name.
    midiFile.close();
    if (percussiveAr != nullptr)
        GuidoFreeAR(percussiveAr);
    if (err != guidoNoErr)
        return false;
    DLOG(TraceLevel, kModule, "[%lu] wrote midi file %s", m_serial, qUtf8Printable(fileName));
    DLOG(TraceLevel, kModule, "[%lu] sequencing score", m_serial);

    auto* buffer = new AudioBuffer(2, AudioBuffer::SampleFormatInt16, 44100);
    // 44.1 kHz, stereo, 16-bit. If rendering fails, the buffer is deleted here, because it was
    // never handed to the sequencer.
    if (MidiSynth::instance()->renderToAudioBuffer(fileName, *buffer) != MidiSynth::StatusSuccess) {
        DLOG(ErrorLevel, kModule, "[%lu] failed to render midi file %s", m_serial, qUtf8Printable(fileName));
        delete buffer;
        return false;
    }
    sequencer.addOutput(buffer, offset, true, true);
    return true;
}

void Score::sequenceSyllables(AudioSequencer& sequencer, double offset)
{
    // A shorter list means the counting analysis stopped early: its syllables
    // would no longer belong to the notes they stand beside.
    if (m_playbackRhythmSyllables && m_countingSyllables.size() == m_noteInfoList.size()) {
        DLOG(TraceLevel, kModule, "[%lu] sequencing counting overlay", m_serial);
        for (int i = 0; i < m_noteInfoList.size(); ++i) {
            const NoteInfo& note = m_noteInfoList.at(i);
            if (note.note != Pitch::NONE)
                laySyllable(sequencer, m_rhythmSyllables, m_countingSyllables.at(i), note.start + offset);
        }
    }

    if (m_playbackSolfegeSyllables) {
        DLOG(TraceLevel, kModule, "[%lu] sequencing solfege overlay", m_serial);
        // Solfege lays up to the shorter list's length, so a short syllable list leaves only the
        // last notes silent.
        const int count = qMin(m_noteInfoList.size(), m_solfegeSyllableList.size());
        for (int i = 0; i < count; ++i) {
            const NoteInfo& note = m_noteInfoList.at(i);
            if (note.note == Pitch::NONE)
                continue;
            // The upper tonic has its own sound whatever the key.
            const QString s = note.note == Pitch::C && note.octave == 2 ? QStringLiteral("Do2")
                                                                         : m_solfegeSyllableList.at(i);
            laySyllable(sequencer, m_solfegeSyllables, s, note.start + offset);
        }
    }
}

bool Score::prepare()
{
    DLOG(TraceLevel, kModule, "[%lu] %s entered...", m_serial, "prepare");
    if (m_noteInfoList.isEmpty()) {
        DLOG(TraceLevel, kModule, "[%lu] score is empty; bailing out", m_serial);
        return false;
    }
    if (m_playing)
        return false;
    // Clears any earlier time line first, so calling prepare again does not lay the score twice.
    m_sequencer.reset();
    sequence(m_sequencer, 0.0);
    m_sequencer.prepare();
    // A zero duration counts as failure. play then sees it as an unprepared sequencer again.
    return m_sequencer.duration() != 0;
}

bool Score::play()
{
    DLOG(TraceLevel, kModule, "[%lu] %s entered...", m_serial, "play");
    if (m_noteInfoList.isEmpty()) {
        DLOG(TraceLevel, kModule, "[%lu] score is empty; bailing out", m_serial);
        return false;
    }
    if (m_playing)
        return false;
    // A non-zero duration means an earlier prepare is reused. This works because
    // onPlaybackFinished resets the sequencer after every run.
    if (m_sequencer.duration() == 0 && !prepare())
        return false;

    DLOG(TraceLevel, kModule, "[%lu] beginning playback", m_serial);
    // Raises the priority of the calling thread (often the GUI thread), not of a separate audio
    // thread, and does not lower it again.
    QThread::currentThread()->setPriority(QThread::TimeCriticalPriority);
    // Playing becomes true only once the stream runs: a finished() that a
    // failed attempt emits finds the score idle and is ignored, and a failed
    // start never reaches onStopped().
    if (m_sequencer.play() != AudioSequencer::StatusSuccess) {
        DLOG(ErrorLevel, kModule, "[%lu] could not start playback", m_serial);
        m_sequencer.reset();
        return false;
    }
    m_playing = true;
    emit playingChanged();
    return true;
}

void Score::stop()
{
    DLOG(TraceLevel, kModule, "[%lu] %s entered...", m_serial, "stop");
    if (!m_playing)
        return;
    DLOG(TraceLevel, kModule, "[%lu] stopping playback", m_serial);
    // The sequencer's finished() usually runs the clean-up inside this call,
    // emptying the time line; the call below then finds the score idle.
    m_sequencer.stop(false);
    // Guarded by m_playing, so the clean-up runs exactly once, whether finished() got there first
    // or not.
    onPlaybackFinished();
}

void Score::onPlaybackFinished()
{
    DLOG(TraceLevel, kModule, "[%lu] %s entered...", m_serial, "onPlaybackFinished");
    if (!m_playing)
        return;
    DLOG(TraceLevel, kModule, "[%lu] cleaning up after playback completion", m_serial);
    // The index is cleared before onStopped and before the reset, so listeners see no current note
    // while the time line still exists.
    m_currentNoteIndex = -1;
    emit currentNoteIndexChanged();
    onStopped();
    m_sequencer.reset();
    // Cleared last, so a finished() arriving during this clean-up still finds the score marked
    // playing but is caught by the guard only after this point.
    m_playing = false;
    emit playingChanged();
}

void Score::onStopped()
{
}

void Score::setCurrentNoteByTimeOffset(double position)
{
    if (!m_playing)
        return;
    // Converts from sequencer time to score time, the same range that note.start and note.end use.
    const double t = position - m_sequenceOffset;
    for (int i = 0; i < m_noteInfoList.size(); ++i) {
        const NoteInfo& note = m_noteInfoList.at(i);
        // The ranges are half-open, so a time exactly on a boundary belongs to the later note. A
        // time in no range leaves the index as it was.
        if (note.start <= t && t < note.end) {
            // Emits only on a real change, so repeated markers for one note send no duplicate
            // signals.
            if (i != m_currentNoteIndex) {
                m_currentNoteIndex = i;
                emit currentNoteIndexChanged();
            }
            return;
        }
    }
}

void Score::setAutoRemoveMidi(bool yes)
{
    m_autoRemoveMidi = yes;
    emit autoRemoveMidiChanged();
}
