// A score's time line, laid on a sequencer of the test's own and read back
// region by region; no audio device is needed.

#include "audio.h"
#include "audiobuffer.h"
#include "audiosequencer.h"
#include "midisynth.h"
#include "score.h"
#include "scoreplaybacksupport.h"
#include "scoretestsupport.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

using namespace ScoreTest;

namespace {

// One note-on read back from the file: the channel is the low nibble of the status byte, and the
// key is the first data byte.
struct MidiNoteOn
{
    int channel;
    int key;
};

// The note-ons of a format-0 file as the notation engine writes it (a status
// byte before every event).
QList<MidiNoteOn> noteOnsOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    QList<MidiNoteOn> notes;
    // A standard MIDI file opens with a 14-byte header chunk, and the track chunk's type and
    // length take 8 more bytes, so the first delta time is at byte 22. The track length is not
    // read: the scan runs to the end of the data.
    int i = 14 + 8;  // header chunk, then the track chunk's header
    // Reads past the end return 0, so a truncated event never indexes outside the array.
    auto byte = [&](int k) { return k < data.size() ? quint8(data.at(k)) : quint8(0); };
    // A MIDI variable-length number has seven bits per byte, most significant first, and a set top
    // bit means another byte follows. The bytes 0x81 0x00 give 128.
    auto varLen = [&]() {
        quint32 value = 0;
        while (i < data.size()) {
            const quint8 b = byte(i++);
            value = (value << 7) | (b & 0x7f);
            if (!(b & 0x80))
                break;
        }
        return value;
    };
    while (i < data.size()) {
        // The delta time is read and discarded, because only the order and keys of the notes are
        // compared.
        varLen();
        const quint8 status = byte(i++);
        // For a meta event, skip its type byte, then as many bytes as its length gives.
        if (status == 0xff) {
            ++i;
            i += int(varLen());
        } else if ((status & 0xf0) == 0x90 || (status & 0xf0) == 0x80) {
            // In MIDI a note-on with velocity 0 acts as a note-off, so it is not collected.
            // Note-offs and note-ons both skip their two data bytes.
            if ((status & 0xf0) == 0x90 && byte(i + 1) > 0)
                notes.append({ status & 0x0f, byte(i) });
            i += 2;
        } else {
            // Any other status byte ends the scan, and the notes found so far are returned.
            break;
        }
    }
    return notes;
}

int peakOf(const AudioBuffer* buffer)
{
    int peak = 0;
    // Takes the largest absolute sample over both interleaved channels.
    for (short s : buffer->getSamples())
        peak = std::max(peak, std::abs(int(s)));
    return peak;
}

// The first frame at or after `from` whose left sample reaches `level`; -1
// when none does before `to` (seconds).
double firstSoundIn(const AudioBuffer* buffer, double from, double to, int level)
{
    const std::vector<short>& samples = buffer->getSamples();
    const qint64 frames = qint64(samples.size() / 2);
    // Samples are interleaved stereo at 44100 Hz, so frame k's left sample is at index 2k. From
    // 0.5 s the search starts at frame 22050. Both bounds are clamped to the buffer.
    for (qint64 k = std::max<qint64>(0, qint64(from * 44100)); k < std::min(frames, qint64(to * 44100)); ++k) {
        if (std::abs(int(samples[size_t(2 * k)])) >= level)
            return double(k) / 44100;
    }
    return -1;
}

// Drives the sequencer in 512-frame blocks of silent input, as an audio callback would, until
// processBuffer returns non-zero. Then it dispatches the events the sequencer queued.
void runWithoutDevice(AudioSequencer& sequencer)
{
    AudioSequencer::StreamTiming timing;
    timing.sampleRate = 44100;
    std::vector<short> input(512, 0);
    std::vector<short> output(512, 0);
    sequencer.prepare();
    sequencer.playWithoutStream();
    while (sequencer.processBuffer(input.data(), output.data(), 512, timing) == 0) {
    }
    QMetaObject::invokeMethod(&sequencer, "dispatchCallbackEvents", Qt::DirectConnection);
    QCoreApplication::sendPostedEvents();
    // Delivering posted events a second time also delivers events that were posted while the first
    // batch was handled.
    QCoreApplication::sendPostedEvents();
}

// At 60 bpm a quarter lasts 1 s. The quarters fill the first 3 s bar and the dotted half fills the
// second, giving 6 s of music.
const char* const k34Tempo60 = "[ \\meter<\"3/4\"> \\bpm<60> c1/4 d e | f/2. ]";

// What a score of the text lays from its start, as outputsOf() writes it;
// "refused" when the text is.
QStringList sequenced(const QString& gmn)
{
    Score score;
    // A refused text yields the single entry "refused", so a comparison against expected entries
    // fails visibly.
    if (!score.setGMNCode(gmn))
        return { QStringLiteral("refused") };
    AudioSequencer sequencer;
    score.sequence(sequencer, 0.0);
    return outputsOf(sequencer);
}

} // namespace

// init() runs before each slot, so every slot starts with a new AssertRecorder and an empty log.
class TestScorePlayback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void initializeLoadsEverySyllable();
    void timeLine_data();
    void timeLine();
    void renderingFollowsTheNotes();
    void playbackDisabledLeavesClicksAndSilence();
    void countInWithoutMeasures();
    void restsAndTrailingRestsKeepTheirTime_data();
    void restsAndTrailingRestsKeepTheirTime();
    void syllables_data();
    void syllables();
    void upperDoInEveryKey_data();
    void upperDoInEveryKey();
    void syllableWithoutSound_data();
    void syllableWithoutSound();
    void percussiveScoreUsesTheDrumChannel_data();
    void percussiveScoreUsesTheDrumChannel();
    void temporaryMidiFiles();
    void emptyScoreLaysNothing();
    void currentNoteMovesOnlyWhilePlaying();
    void playWithoutADevice();

private:
    LogRecorder& log() { return LogRecorder::instance(); }

    // The directory in which the tests look for the MIDI files the score writes, through path(),
    // midiFiles() and clear().
    PrivateTempDir m_temp;
    QTemporaryDir m_home;
    // Records the expressions of failed assertions. Slots compare the list with what they expect;
    // in most slots that is an empty list.
    std::unique_ptr<AssertRecorder> m_asserts;
};

void TestScorePlayback::initTestCase()
{
    QVERIFY(m_temp.isValid());
    QVERIFY(m_home.isValid());
    // No ALSA device of the user's and no JACK server: nothing can play.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("JACK_DEFAULT_SERVER", "arvolin-test-none-" + QByteArray::number(QCoreApplication::applicationPid()));
    qputenv("JACK_NO_START_SERVER", "1");

    startEngine(QsLogging::WarnLevel);
    m_asserts = std::make_unique<AssertRecorder>();
    Score::initialize(scoreAssetsDir(), false);
    QCOMPARE(MidiSynth::instance()->initialize(soundfontPath()), 0);
    // Neither the syllable loading nor the synthesiser setup may trip an assertion.
    QCOMPARE(m_asserts->expressions(), QStringList());
}

void TestScorePlayback::init()
{
    // The old recorder goes first: it restores the handler it replaced.
    m_asserts.reset();
    m_asserts = std::make_unique<AssertRecorder>();
    log().clear();
}

void TestScorePlayback::cleanupTestCase()
{
    m_asserts.reset();
}

void TestScorePlayback::initializeLoadsEverySyllable()
{
    // Thirteen counting sounds and eight solfege sounds, in the order keys() returns them.
    const QStringList counting{ "&", "1", "2", "3", "4", "5", "6", "7", "8", "a", "e", "let", "trip" };
    const QStringList solfege{ "Do", "Do2", "Fa", "La", "Mi", "Re", "Sol", "Ti" };
    QCOMPARE(Score::m_rhythmSyllables.keys(), counting);
    QCOMPARE(Score::m_solfegeSyllables.keys(), solfege);
    for (const auto* map : { &Score::m_rhythmSyllables, &Score::m_solfegeSyllables }) {
        for (auto it = map->cbegin(); it != map->cend(); ++it) {
            QVERIFY2(it.value() != nullptr, qPrintable(it.key()));
            QCOMPARE(it.value()->getChannelCount(), 2);
            QCOMPARE(it.value()->getSampleRate(), 44100);
            // Each sound must be stereo at 44100 Hz and last between 0.05 s and 1.5 s.
            QVERIFY2(it.value()->getDuration() > 0.05 && it.value()->getDuration() < 1.5, qPrintable(it.key()));
        }
    }

    // Once per process: a second call, even with a directory that does not
    // exist, changes nothing.
    const AudioBuffer* one = Score::m_rhythmSyllables.value("1");
    Score::initialize("/nonexistent", false);
    // The same buffer pointer is still in place, so the second call reloaded nothing.
    QCOMPARE(Score::m_rhythmSyllables.value("1"), one);
    QCOMPARE(m_asserts->expressions(), QStringList());
}

void TestScorePlayback::timeLine_data()
{
    QTest::addColumn<QString>("gmn");
    QTest::addColumn<bool>("countIn");
    QTest::addColumn<bool>("metronome");
    QTest::addColumn<double>("offset");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("music");
    // markers holds "note index@seconds" entries, with -1 marking the end of the music.
    QTest::addColumn<QStringList>("markers");

    // With a count-in of one 3/4 bar at 60 bpm the music starts at 3 s. The notes start at 3, 4, 5
    // and 6 s, and the end comes at 3 + 6 = 9 s.
    const QStringList notes{ "0@3.000", "1@4.000", "2@5.000", "3@6.000", "-1@9.000" };
    QTest::newRow("3/4 at 60 with count-in")
        << k34Tempo60 << true << false << 0.0 << QStringList{ "click@0.000", "click@1.000", "click@2.000" }
        << "music@3.000" << notes;
    // With the metronome on, it clicks every beat through the count-in and both bars: 3 + 6 = 9
    // clicks, from 0 to 8 s.
    QTest::newRow("count-in and metronome")
        << k34Tempo60 << true << true << 0.0
        << QStringList{ "click@0.000", "click@1.000", "click@2.000", "click@3.000", "click@4.000",
                        "click@5.000", "click@6.000", "click@7.000", "click@8.000" }
        << "music@3.000" << notes;
    // The offset shifts everything by 2 s. With no count-in the music starts at the offset, and
    // the metronome clicks 6 beats from 2 to 7 s.
    QTest::newRow("metronome only, at an offset")
        << k34Tempo60 << false << true << 2.0
        << QStringList{ "click@2.000", "click@3.000", "click@4.000", "click@5.000", "click@6.000", "click@7.000" }
        << "music@2.000" << QStringList{ "0@2.000", "1@3.000", "2@4.000", "3@5.000", "-1@8.000" };
    QTest::newRow("neither") << k34Tempo60 << false << false << 1.5 << QStringList() << "music@1.500"
                             << QStringList{ "0@1.500", "1@2.500", "2@3.500", "3@4.500", "-1@7.500" };
    // Ternary beats: a dotted quarter at 60 lasts 1.5 s.
    QTest::newRow("6/8 count-in") << "[ \\meter<\"6/8\"> \\bpm<60> c1/8 d e f/4. ]" << true << false << 0.0
                                  << QStringList{ "click@0.000", "click@1.500" } << "music@3.000"
                                  << QStringList{ "0@3.000", "1@3.500", "2@4.000", "3@4.500", "-1@6.000" };
    // A rest and a tied continuation get markers of their own.
    QTest::newRow("rest and tie") << "[ \\meter<\"2/4\"> \\bpm<120> _/4 \\tie(c1/8 c/8) ]" << false << false << 0.0
                                  << QStringList() << "music@0.000"
                                  << QStringList{ "0@0.000", "1@0.500", "2@0.750", "-1@1.000" };
    // The trailing bar is one more measure: the metronome clicks on after the music.
    QTest::newRow("trailing bar") << "[ \\meter<\"3/4\"> \\bpm<60> c1/4 d e | ]" << false << true << 0.0
                                  << QStringList{ "click@0.000", "click@1.000", "click@2.000", "click@3.000",
                                                  "click@4.000", "click@5.000" }
                                  << "music@0.000" << QStringList{ "0@0.000", "1@1.000", "2@2.000", "-1@3.000" };
}

void TestScorePlayback::timeLine()
{
    QFETCH(QString, gmn);
    QFETCH(bool, countIn);
    QFETCH(bool, metronome);
    QFETCH(double, offset);
    QFETCH(QStringList, clicks);
    QFETCH(QString, music);
    QFETCH(QStringList, markers);

    Score score;
    QVERIFY(score.setGMNCode(gmn));
    score.setMetronomeCountIn(countIn);
    score.setMetronomeScore(metronome);
    AudioSequencer sequencer;
    score.sequence(sequencer, offset);

    // The clicks come before the music entry in the output list, and the order is compared
    // exactly.
    QCOMPARE(outputsOf(sequencer), clicks + QStringList{ music });
    QCOMPARE(markersOf(sequencer), markers);
    // The time after the '@' is the start of the music, which sequenceOffset must report: the
    // offset plus any count-in bar.
    const double musicStart = music.mid(music.indexOf('@') + 1).toDouble();
    QCOMPARE(score.sequenceOffset(), musicStart);
    // The rendering is as long as the music, so the time line ends with it
    // (or with the last click).
    const AudioBuffer* rendering = musicOf(sequencer);
    QVERIFY(rendering != nullptr);
    QVERIFY2(std::fabs(rendering->getDuration() - score.duration()) < 0.01,
             qPrintable(QString::number(rendering->getDuration())));
    QVERIFY(peakOf(rendering) > 1000);
    // With no clicks the time line ends with the rendering, within 10 ms.
    if (clicks.isEmpty())
        QVERIFY(std::fabs(sequencer.duration() - (musicStart + score.duration())) < 0.01);
    QCOMPARE(m_asserts->expressions(), QStringList());
}

void TestScorePlayback::renderingFollowsTheNotes()
{
    // One pitch, so that every note starts the same sample of the soundfont,
    // in several rhythms, parted by rests long enough for each to die away.
    Score score;
    QVERIFY(score.setGMNCode("[ \\meter<\"4/4\"> \\bpm<60> c1/16 _/16 _/8 c1/8 _/8 c1/8. _/16 _/4 c1/4 _/4 "
                             "c1/32 _/32 _/16 _/8 _/4 c1/12 _/12 _/12 _/4 ]"));
    AudioSequencer sequencer;
    score.sequence(sequencer, 0.0);
    const AudioBuffer* rendering = musicOf(sequencer);
    QVERIFY(rendering != nullptr);

    // Each note is silent until 10 ms before its start and sounds by 10 ms after it.
    const int level = peakOf(rendering) / 10;
    for (const Score::NoteInfo& note : score.noteInfoList()) {
        if (note.note == Pitch::NONE)
            continue;
        const double onset = firstSoundIn(rendering, note.start - 0.2, note.start + 0.2, level);
        QVERIFY2(onset >= note.start - 0.010 && onset <= note.start + 0.010,
                 qPrintable(QString("note at %1 s sounds at %2 s").arg(note.start).arg(onset)));
    }
}

void TestScorePlayback::playbackDisabledLeavesClicksAndSilence()
{
    Score score;
    QVERIFY(score.setGMNCode(k34Tempo60));
    score.setMetronomeCountIn(true);
    AudioSequencer earlier;
    score.sequence(earlier, 5.0);
    // The count-in bar of 3 s puts the music at 5 + 3 = 8 s.
    QCOMPARE(score.sequenceOffset(), 8.0);

    score.setPlaybackEnabled(false);
    AudioSequencer sequencer;
    score.sequence(sequencer, 0.0);
    // With playback disabled the count-in clicks are still laid, but no markers and no MIDI file.
    // The time line still lasts the count-in plus the 6 s of music, 3 + 6 = 9 s, and
    // sequenceOffset keeps the 8 s from the earlier pass.
    QCOMPARE(outputsOf(sequencer), (QStringList{ "click@0.000", "click@1.000", "click@2.000" }));
    QCOMPARE(markersOf(sequencer), QStringList());
    QCOMPARE(sequencer.duration(), 9.0);
    QCOMPARE(score.sequenceOffset(), 8.0);
    QCOMPARE(m_temp.midiFiles(), QStringList());
}

void TestScorePlayback::countInWithoutMeasures()
{
    Score score;
    // A meter the analysis cannot read leaves the score without measures.
    QVERIFY(score.setGMNCode("[ \\meter<\"C\"> \\bpm<60> c1/4 d ]"));
    QVERIFY(score.measureInfoList().isEmpty());
    score.setMetronomeCountIn(true);
    score.setMetronomeScore(true);
    AudioSequencer sequencer;
    score.sequence(sequencer, 0.0);

    // Without measures, the count-in and metronome trip the assertion on the measure list and lay
    // no clicks. The music and its markers still start at 0.
    QCOMPARE(m_asserts->expressions(), QStringList{ "!m_measuresList.isEmpty()" });
    QCOMPARE(outputsOf(sequencer), QStringList{ "music@0.000" });
    QCOMPARE(markersOf(sequencer), (QStringList{ "0@0.000", "1@1.000", "-1@2.000" }));
}

// A reading exercise plays a score of rests, or only its tonic: the pass still lasts the whole score.
void TestScorePlayback::restsAndTrailingRestsKeepTheirTime_data()
{
    QTest::addColumn<QString>("gmn");
    QTest::addColumn<bool>("music");
    // Both rows last two 4 s bars, 8 s in all. Only the tonic row produces a music entry.
    QTest::newRow("rests only") << "[ \\meter<\"4/4\"> \\bpm<60> _/4 _/4 _/4 _/4 | _/4 _/4 _/4 _/4 ]" << false;
    QTest::newRow("a tonic, then rests") << "[ \\key<0> \\meter<\"4/4\"> \\bpm<60> c1/1 | _/1 ]" << true;
}

void TestScorePlayback::restsAndTrailingRestsKeepTheirTime()
{
    QFETCH(QString, gmn);
    QFETCH(bool, music);
    Score score;
    QVERIFY(score.setGMNCode(gmn));
    QCOMPARE(score.duration(), 8.0);
    AudioSequencer sequencer;
    score.sequence(sequencer, 1.0);
    // the synthesiser renders in whole periods: a rendering may end a period after the score
    QVERIFY2(sequencer.duration() >= 9.0 && sequencer.duration() < 9.01, qPrintable(QString::number(sequencer.duration())));
    QCOMPARE(outputsOf(sequencer).contains(QStringLiteral("music@1.000")), music);
    QCOMPARE(markersOf(sequencer).last(), QStringLiteral("-1@9.000"));
    QCOMPARE(m_asserts->expressions(), QStringList());
}

void TestScorePlayback::syllables_data()
{
    QTest::addColumn<QString>("gmn");
    QTest::addColumn<QStringList>("syllables");

    // At 60 a whole note lasts 4 s. The rest gets no syllable.
    QTest::newRow("counting")
        << "[ \\meter<\"2/4\"> \\bpm<60> \\countingOverlay c1/8 d e/4 | _/4 f/16 g a/8 ]"
        << QStringList{ "count:1@0.000", "count:&@0.500", "count:2@1.000", "count:2@3.000", "count:e@3.250",
                        "count:&@3.500" };
    // At 60 bpm a twelfth note lasts 1/3 s, so the triplet syllables fall at 0.333 and 0.667 s.
    QTest::newRow("triplets") << "[ \\meter<\"2/4\"> \\bpm<60> \\countingOverlay c1/12 d e f/4 ]"
                              << QStringList{ "count:1@0.000", "count:trip@0.333", "count:let@0.667",
                                              "count:2@1.000" };
    // A 32nd after the beat counts as "12?", which is not spoken.
    QTest::newRow("unknown syllable skipped")
        << "[ \\meter<\"2/4\"> \\bpm<60> \\countingOverlay c1/32 d e/16 f/8 g/4 ]"
        << QStringList{ "count:1@0.000", "count:e@0.250", "count:&@0.500", "count:2@1.000" };
    // A tied continuation shares the note it continues.
    QTest::newRow("tie") << "[ \\meter<\"2/4\"> \\bpm<60> \\countingOverlay \\tie(c1/4 c/8) d/8 ]"
                         << QStringList{ "count:1@0.000", "count:&@1.500" };
    // No bars: counting stops after the first measure, and then no note is counted.
    QTest::newRow("counting list shorter than the notes")
        << "[ \\meter<\"2/4\"> \\bpm<60> \\countingOverlay c1/4 d e f ]" << QStringList();
    // The rest at 1 s gets no syllable. G and E are named Sol and Mi from C.
    QTest::newRow("solfege in C") << "[ \\meter<\"4/4\"> \\bpm<60> \\solfegeOverlay c1/4 _ g e ]"
                                  << QStringList{ "solfege:Do@0.000", "solfege:Sol@2.000", "solfege:Mi@3.000" };
    // D is Do here: E is Re, A is Sol, and the upper D is Do again.
    QTest::newRow("solfege in D minor")
        << "[ \\key<-1> \\solfege<minor> \\meter<\"4/4\"> \\bpm<60> \\solfegeOverlay d1/4 e a d2 ]"
        << QStringList{ "solfege:Do@0.000", "solfege:Re@1.000", "solfege:Sol@2.000", "solfege:Do@3.000" };
    // All counting entries come before all solfege entries.
    QTest::newRow("both overlays")
        << "[ \\meter<\"2/4\"> \\bpm<60> \\countingOverlay \\solfegeOverlay c1/4 e ]"
        << QStringList{ "count:1@0.000", "count:2@1.000", "solfege:Do@0.000", "solfege:Mi@1.000" };
}

void TestScorePlayback::syllables()
{
    QFETCH(QString, gmn);
    QFETCH(QStringList, syllables);

    QStringList laid = sequenced(gmn);
    // The first entry sequenced returns is the music rendering. The rest are the syllables in the
    // order they are laid.
    QCOMPARE(laid.takeFirst(), QStringLiteral("music@0.000"));
    QCOMPARE(laid, syllables);
    QCOMPARE(m_asserts->expressions(), QStringList());
}

void TestScorePlayback::upperDoInEveryKey_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("mode");
    // Thirteen keys, from -6 to 6, each in two modes: 26 rows.
    for (int key = -6; key <= 6; ++key) {
        for (const char* mode : { "major", "minor" })
            QTest::addRow("key %d %s", key, mode) << key << QString(mode);
    }
}

void TestScorePlayback::upperDoInEveryKey()
{
    QFETCH(int, key);
    QFETCH(QString, mode);

    Score score;
    QVERIFY(score.setGMNCode(QString("[ \\key<%1> \\solfege<%2> \\solfegeOverlay \\meter<\"2/4\"> c2/4 c1/4 ]")
                                 .arg(key)
                                 .arg(mode)));
    AudioSequencer sequencer;
    score.sequence(sequencer, 0.0);
    // In every key and mode, c2 is laid as Do2 at 0 s.
    QCOMPARE(outputsNamed(sequencer, "solfege:Do2"), QStringList{ "solfege:Do2@0.000" });
    // The C an octave lower is voiced by the key; a chromatic one has no sound.
    const QString lower = score.solfegeSyllables().at(1);
    const bool voiced = Score::m_solfegeSyllables.contains(lower);
    QCOMPARE(outputsNamed(sequencer, "solfege:").size(), voiced ? 2 : 1);
    QCOMPARE(m_asserts->expressions(), voiced ? QStringList() : QStringList{ "ab" });
}

void TestScorePlayback::syllableWithoutSound_data()
{
    QTest::addColumn<QString>("gmn");
    QTest::addColumn<QStringList>("syllables");

    // Nine beats, but counting sounds exist only for 1 to 8, so the ninth quarter is not laid.
    QTest::newRow("ninth beat") << "[ \\meter<\"9/4\"> \\bpm<60> \\countingOverlay c1/4 d e f g a b c2 d ]"
                                << QStringList{ "count:1@0.000", "count:2@1.000", "count:3@2.000", "count:4@3.000",
                                                "count:5@4.000", "count:6@5.000", "count:7@6.000",
                                                "count:8@7.000" };
    // C sharp and E flat have chromatic names without a sound. Only Do at 0 s and Re at 2 s are
    // laid.
    QTest::newRow("chromatic solfege") << "[ \\meter<\"4/4\"> \\bpm<60> \\solfegeOverlay c1/4 c# d e& ]"
                                       << QStringList{ "solfege:Do@0.000", "solfege:Re@2.000" };
}

void TestScorePlayback::syllableWithoutSound()
{
    QFETCH(QString, gmn);
    QFETCH(QStringList, syllables);

    QStringList laid = sequenced(gmn);
    QCOMPARE(laid.takeFirst(), QStringLiteral("music@0.000"));
    QCOMPARE(laid, syllables);
    // Every missing sound trips the same assertion.
    QVERIFY(!m_asserts->expressions().isEmpty());
    for (const QString& expression : m_asserts->expressions())
        QCOMPARE(expression, QStringLiteral("ab"));
    // The failed look-ups left no empty entry behind.
    QCOMPARE(Score::m_rhythmSyllables.size(), 13);
    QCOMPARE(Score::m_solfegeSyllables.size(), 8);
    QVERIFY(!Score::m_rhythmSyllables.contains("9"));
    QVERIFY(!Score::m_solfegeSyllables.contains("Ra"));
}

void TestScorePlayback::percussiveScoreUsesTheDrumChannel_data()
{
    QTest::addColumn<QString>("gmn");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QList<int>>("keys");

    // The x notes of the percussive score all play one key on channel 9, and the rest produces no
    // note-on. The melodic score plays its notes on channel 0.
    QTest::newRow("percussive") << "[ \\percussive \\meter<\"4/4\"> x/4 x/8 x/8 _/4 x/4 ]" << 9
                                << QList<int>{ 39, 39, 39, 39 };
    QTest::newRow("melodic") << "[ \\meter<\"4/4\"> c1/4 e g c2 ]" << 0 << QList<int>{ 60, 64, 67, 72 };
}

void TestScorePlayback::percussiveScoreUsesTheDrumChannel()
{
    QFETCH(QString, gmn);
    QFETCH(int, channel);
    QFETCH(QList<int>, keys);

    // Clearing first ensures that the only MIDI file found afterwards comes from this row.
    m_temp.clear();
    Score score;
    QVERIFY(score.setGMNCode(gmn));
    score.setAutoRemoveMidi(false);
    AudioSequencer sequencer;
    score.sequence(sequencer, 0.0);

    const QStringList files = m_temp.midiFiles();
    QCOMPARE(files.size(), 1);
    const QList<MidiNoteOn> notes = noteOnsOf(QDir(m_temp.path()).filePath(files.first()));
    QList<int> played;
    for (const MidiNoteOn& note : notes) {
        QCOMPARE(note.channel, channel);
        played << note.key;
    }
    QCOMPARE(played, keys);
    const AudioBuffer* rendering = musicOf(sequencer);
    QVERIFY(rendering != nullptr);
    QVERIFY(peakOf(rendering) > 1000);
    // One marker per note or rest, plus the end marker.
    QCOMPARE(markersOf(sequencer).size(), score.noteInfoList().size() + 1);
    m_temp.clear();
}

void TestScorePlayback::temporaryMidiFiles()
{
    m_temp.clear();
    Score score;
    QVERIFY(score.setGMNCode(k34Tempo60));
    QSignalSpy changed(&score, &Score::autoRemoveMidiChanged);
    QVERIFY(score.autoRemoveMidi());

    AudioSequencer sequencer;
    score.sequence(sequencer, 0.0);
    // With the default of auto-removal, sequencing leaves no MIDI file behind.
    QCOMPARE(m_temp.midiFiles(), QStringList());

    score.setAutoRemoveMidi(false);
    score.setAutoRemoveMidi(false);
    // Both calls emit autoRemoveMidiChanged, even though the second one sets the value the score
    // already has.
    QCOMPARE(changed.count(), 2);
    // The sequencer is reset before the second pass reuses it.
    sequencer.reset();
    score.sequence(sequencer, 0.0);
    const QStringList kept = m_temp.midiFiles();
    QCOMPARE(kept.size(), 1);
    // The kept file's name is the fixed prefix, six letters or digits, and a .midi suffix.
    QVERIFY2(QRegularExpression("^brisol_qz_score\\.[A-Za-z0-9]{6}\\.midi$").match(kept.first()).hasMatch(),
             qPrintable(kept.first()));
    m_temp.clear();
}

void TestScorePlayback::emptyScoreLaysNothing()
{
    CountingScore score;
    score.setMetronomeCountIn(true);
    AudioSequencer sequencer;
    score.sequence(sequencer, 1.0);
    // A score with no text lays nothing, even with a count-in. prepare and play fail, and stop
    // neither emits playingChanged nor increments stops.
    QCOMPARE(sequencer.duration(), 0.0);
    QCOMPARE(outputsOf(sequencer), QStringList());
    QSignalSpy playing(&score, &Score::playingChanged);
    QVERIFY(!score.prepare());
    QVERIFY(!score.play());
    score.stop();
    QCOMPARE(playing.count(), 0);
    QCOMPARE(score.stops, 0);
    QCOMPARE(m_asserts->expressions(), QStringList());
}

void TestScorePlayback::currentNoteMovesOnlyWhilePlaying()
{
    // The trace level makes the newMarker lines appear in the log.
    Debugging::setLoggingLevel(QsLogging::TraceLevel);
    Score score;
    QVERIFY(score.setGMNCode("[ \\meter<\"2/4\"> \\bpm<240> c1/8 d e f ]"));
    QSignalSpy current(&score, &Score::currentNoteIndexChanged);

    // Laid on another sequencer, as the question engine does: its markers
    // reach the score but do not move its current note.
    AudioSequencer sequencer;
    score.sequence(sequencer, 0.5);
    log().clear();
    runWithoutDevice(sequencer);
    Debugging::setLoggingLevel(QsLogging::WarnLevel);

    const QStringList received = log().linesContaining("newMarker(");
    // At 240 bpm an eighth lasts 0.125 s. From 0.5 s the markers fall at 0.5, 0.625, 0.75 and
    // 0.875 s, and the end marker at 1.0 s: five in all.
    QCOMPARE(received.size(), 5);
    QVERIFY2(received.first().contains("newMarker(id=0, position=0.50)"), qPrintable(received.first()));
    QVERIFY2(received.last().contains("newMarker(id=-1, position=1.00)"), qPrintable(received.last()));
    // The markers reached the score, but its current note stays -1 because it is not playing.
    // Setting the current note by time offset does not move it either.
    QCOMPARE(score.currentNoteIndex(), -1);
    score.setCurrentNoteByTimeOffset(0.6);
    QCOMPARE(score.currentNoteIndex(), -1);
    QCOMPARE(current.count(), 0);
}

void TestScorePlayback::playWithoutADevice()
{
    Audio::initialize();
    if (Audio::outputDeviceId() >= 0)
        QSKIP("this machine has an audio device of its own");

    CountingScore score;
    QVERIFY(score.setGMNCode(k34Tempo60));
    score.setMetronomeCountIn(true);
    QSignalSpy playing(&score, &Score::playingChanged);
    QSignalSpy current(&score, &Score::currentNoteIndexChanged);

    Debugging::setLoggingLevel(QsLogging::TraceLevel);
    log().clear();
    // Without a device play fails. The two "sequence entered" lines show that the second attempt
    // sequenced again.
    QVERIFY(!score.play());
    QVERIFY(!score.playing());
    // The failed start emptied the time line, so the next attempt sequences anew.
    QVERIFY(!score.play());
    Debugging::setLoggingLevel(QsLogging::WarnLevel);
    QCOMPARE(log().linesContaining("sequence entered...").size(), 2);

    QCoreApplication::processEvents();
    // The failed starts emit no signals, record no stop and leave no audio handle or MIDI file.
    QCOMPARE(playing.count(), 0);
    QCOMPARE(current.count(), 0);
    QCOMPARE(score.stops, 0);
    QCOMPARE(score.currentNoteIndex(), -1);
    score.stop();
    QCOMPARE(score.stops, 0);
    QCOMPARE(Audio::activeAudioHandleCount(), 0);
    QCOMPARE(m_temp.midiFiles(), QStringList());
    QCOMPARE(m_asserts->expressions(), QStringList());
}

QTEST_MAIN(TestScorePlayback)
#include "tst_scoreplayback.moc"
