// test-labels: tsan
#include "audiobuffer.h"
#include "midisynth.h"
#include "testmidifile.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fluidsynth.h>

#include <cstdlib>
#include <thread>

using TestMidi::Note;

// Lets the QTest data columns hold Note values and QVector<Note>.
Q_DECLARE_METATYPE(TestMidi::Note)

namespace {

// The sample rate that the frame conversions below assume for rendered buffers.
const int kRate = 44100;

int framesOf(double seconds)
{
    // Rounds to the nearest frame. For example, 0.2 s is 8820 frames, and 0.005 s is 220.5 + 0.5,
    // which gives 221 frames.
    return int(seconds * kRate + 0.5);
}

// Peak of the left channel over [fromFrame, toFrame).
int peak(const AudioBuffer& buffer, int fromFrame, int toFrame)
{
    // Samples are interleaved stereo, so frame i's left sample sits at index 2 * i. The loop stops
    // at the buffer's end and clamps a negative start to 0.
    const auto& s = buffer.getSamples();
    int result = 0;
    for (qint64 i = std::max(0, fromFrame); i < toFrame && 2 * i < qint64(s.size()); ++i)
        result = std::max(result, std::abs(int(s[size_t(2 * i)])));
    return result;
}

// Returns the first frame at or after fromFrame whose left sample's magnitude exceeds threshold,
// or -1 if no frame does.
qint64 firstLoudFrame(const AudioBuffer& buffer, int fromFrame, int threshold)
{
    const auto& s = buffer.getSamples();
    for (qint64 i = std::max(0, fromFrame); 2 * i < qint64(s.size()); ++i) {
        if (std::abs(int(s[size_t(2 * i)])) > threshold)
            return i;
    }
    return -1;
}

} // namespace

class TestMidiSynth : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void failedInitializeKeepsTheSoundfont_data();
    void failedInitializeKeepsTheSoundfont();
    void unreadableMidiFileFails_data();
    void unreadableMidiFileFails();
    void renderingEndsWithTheMusic_data();
    void renderingEndsWithTheMusic();
    void onsetsFollowNoteStarts_data();
    void onsetsFollowNoteStarts();
    void noteCutAtTheEndFadesOut();
    void renderingsAppend();
    void renderingStartsFromSilenceAndDefaults();
    void concurrentRenderingsAreSerialised();
    void preparedPlayerIsReplacedByARendering();
    void renderToPcmFile();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString midiFile(const QString& name, const QVector<Note>& notes, int endTick,
                     int usPerQuarter = 500000, int program = 0);

    // Holds every file the tests write, and is removed together with the test object.
    QTemporaryDir m_dir;
    // The fluidsynth default audio period in frames, read once in initTestCase and used by the
    // length check.
    int m_period = 0;
    // Two notes at ticks 0 and 960, ending at tick 1920. The late file below shows that 960 ticks
    // are half a second at 500000 us per quarter, so this file ends at 1.0 s.
    QString m_simpleFile;
};

QString TestMidiSynth::midiFile(const QString& name, const QVector<Note>& notes, int endTick,
                                int usPerQuarter, int program)
{
    const QString p = path(name);
    // qFatal ends the whole run, since no later check means anything without the file.
    if (!TestMidi::writeFile(p, TestMidi::standardMidiFile(notes, endTick, usPerQuarter, program)))
        qFatal("cannot write %s", qPrintable(p));
    return p;
}

void TestMidiSynth::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The soundfont is looked for under the build directory named by ARVOLIN_BUILD_DIR. A failure
    // in initTestCase stops every test that follows.
    const QString soundfont = qEnvironmentVariable("ARVOLIN_BUILD_DIR") + "/Resources/TimGM6mb.sf2";
    QVERIFY2(QFile::exists(soundfont), qPrintable(soundfont));
    QCOMPARE(MidiSynth::instance()->initialize(soundfont), int(MidiSynth::StatusSuccess));

    // A fresh settings object yields the library's default period size, which the length checks
    // rely on.
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_getint(settings, "audio.period-size", &m_period);
    delete_fluid_settings(settings);
    QVERIFY(m_period > 0);

    m_simpleFile = midiFile("simple.mid", {{0, 480, 60, 0}, {960, 480, 64, 0}}, 1920);
}

void TestMidiSynth::failedInitializeKeepsTheSoundfont_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("status");

    // A null array leaves the file missing, because the test below writes only non-null content.
    QTest::newRow("missing file") << QByteArray() << int(MidiSynth::StatusNotSoundfont);
    QTest::newRow("text") << QByteArray("not a soundfont at all") << int(MidiSynth::StatusNotSoundfont);
    QTest::newRow("MIDI file") << TestMidi::standardMidiFile({{0, 960, 60, 0}}, 960)
                               << int(MidiSynth::StatusNotSoundfont);
    // The explicit length of 24 keeps the embedded zero bytes that a plain char-pointer
    // constructor would stop at. The 200 filler bytes appended after it are not a valid body, so
    // this row expects StatusFailure rather than StatusNotSoundfont.
    QByteArray damaged("RIFF\x00\x10\x00\x00sfbkLIST\x04\x00\x00\x00INFO", 24);
    damaged.append(QByteArray(200, '\x7f'));
    QTest::newRow("soundfont header, damaged body") << damaged << int(MidiSynth::StatusFailure);
}

void TestMidiSynth::failedInitializeKeepsTheSoundfont()
{
    QFETCH(QByteArray, content);
    QFETCH(int, status);

    const QString sf = path(QStringLiteral("bad.sf2"));
    QFile::remove(sf);
    if (!content.isNull())
        QVERIFY(TestMidi::writeFile(sf, content));

    QCOMPARE(MidiSynth::instance()->initialize(sf), status);

    AudioBuffer buffer;
    // After each failed initialize, rendering still succeeds and sounds within 0.2 s, so the
    // soundfont loaded in initTestCase stays in use.
    QCOMPARE(MidiSynth::instance()->renderToAudioBuffer(m_simpleFile, buffer), int(MidiSynth::StatusSuccess));
    QVERIFY(peak(buffer, 0, framesOf(0.2)) > 1000);
}

void TestMidiSynth::unreadableMidiFileFails_data()
{
    QTest::addColumn<QByteArray>("content");

    const QByteArray good = TestMidi::standardMidiFile({{0, 960, 60, 0}}, 960);
    QTest::newRow("missing") << QByteArray();
    // Unlike the null row, this row writes a file of zero bytes.
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("text") << QByteArray("MIDI? no.");
    // 14 bytes is the standard MIDI header chunk on its own, with no track chunk.
    QTest::newRow("header chunk only") << good.left(14);
    QTest::newRow("track cut short") << good.left(good.size() - 6);
}

void TestMidiSynth::unreadableMidiFileFails()
{
    QFETCH(QByteArray, content);

    const QString midi = path(QStringLiteral("bad.mid"));
    QFile::remove(midi);
    if (!content.isNull())
        QVERIFY(TestMidi::writeFile(midi, content));

    AudioBuffer buffer;
    // Four known samples are already in the buffer, and a failed rendering must leave them exactly
    // as they were.
    const short before[] = {1, -2, 3, -4};
    buffer.addSamples(before, 4, 0.0, 1.0);

    QCOMPARE(MidiSynth::instance()->renderToAudioBuffer(midi, buffer), int(MidiSynth::StatusFailure));
    QCOMPARE(buffer.getSamples(), std::vector<short>(before, before + 4));
}

void TestMidiSynth::renderingEndsWithTheMusic_data()
{
    QTest::addColumn<QVector<Note>>("notes");
    QTest::addColumn<int>("endTick");
    QTest::addColumn<int>("usPerQuarter");

    QTest::newRow("ends with a note") << QVector<Note>{{0, 480, 60, 0}, {960, 960, 67, 0}} << 1920 << 500000;
    QTest::newRow("held chord at 60 bpm")
        << QVector<Note>{{0, 3840, 60, 0}, {0, 3840, 64, 0}, {0, 3840, 67, 0}} << 3840 << 1000000;
    QTest::newRow("trailing rest") << QVector<Note>{{0, 240, 72, 0}} << 4 * 960 << 500000;
    QTest::newRow("odd end tick") << QVector<Note>{{0, 100, 60, 0}} << 1234 << 500000;
    QTest::newRow("drums") << QVector<Note>{{0, 240, 39, 9}, {480, 240, 39, 9}} << 960 << 500000;
    // With no notes and end tick 0, the rendering must come out about zero seconds long.
    QTest::newRow("no events") << QVector<Note>{} << 0 << 500000;
}

void TestMidiSynth::renderingEndsWithTheMusic()
{
    QFETCH(QVector<Note>, notes);
    QFETCH(int, endTick);
    QFETCH(int, usPerQuarter);

    const QString midi = midiFile(QStringLiteral("length.mid"), notes, endTick, usPerQuarter);
    AudioBuffer buffer;
    QCOMPARE(MidiSynth::instance()->renderToAudioBuffer(midi, buffer), int(MidiSynth::StatusSuccess));

    // Rendering runs in whole periods of stereo frames, so the sample count is a multiple of 2 *
    // period.
    QCOMPARE(buffer.getSampleCount() % (2 * m_period), 0);
    const double end = TestMidi::tickToSeconds(endTick, usPerQuarter);
    // The player's clock counts whole milliseconds, so an end that falls
    // between two of them may be seen up to one millisecond late.
    const double tolerance = double(m_period) / kRate + 0.001;
    // With a period of 64 frames, the tolerance is 64 / 44100 + 0.001, about 2.45 ms, on either
    // side of the music's end.
    QVERIFY2(std::abs(buffer.getDuration() - end) <= tolerance,
             qPrintable(QStringLiteral("rendered %1 s, music ends at %2 s").arg(buffer.getDuration()).arg(end)));
}

void TestMidiSynth::onsetsFollowNoteStarts_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("program");
    QTest::addColumn<int>("key");

    QTest::newRow("wood block") << 0 << 115 << 76;
    // Short notes of 120 ticks on one key. The drum row uses channel 9 and leaves the program at
    // 0.
    QTest::newRow("hand clap, drum channel") << 9 << 0 << 39;
}

void TestMidiSynth::onsetsFollowNoteStarts()
{
    QFETCH(int, channel);
    QFETCH(int, program);
    QFETCH(int, key);

    // Uneven starts, so that an onset cannot match its note by accident.
    const QVector<int> starts{0, 700, 1500, 2333, 3000, 4444};
    QVector<Note> notes;
    for (int t : starts)
        notes.append({t, 120, key, channel});
    const QString midi = midiFile(QStringLiteral("onsets.mid"), notes, 5400, 500000, program);

    AudioBuffer buffer;
    QCOMPARE(MidiSynth::instance()->renderToAudioBuffer(midi, buffer), int(MidiSynth::StatusSuccess));

    for (int t : starts) {
        const double expected = TestMidi::tickToSeconds(t);
        // The search starts 30 ms before the note's time, so a note that sounds early is still
        // found and counts as a negative error.
        const qint64 onset = firstLoudFrame(buffer, framesOf(expected - 0.03), 1000);
        QVERIFY2(onset >= 0, qPrintable(QStringLiteral("no sound after %1 s").arg(expected)));
        const double error = double(onset) / kRate - expected;
        // Each onset must lie within 10 ms of its note's start.
        QVERIFY2(std::abs(error) <= 0.010,
                 qPrintable(QStringLiteral("note at %1 s sounds %2 ms off").arg(expected).arg(error * 1000)));
    }
}

// The rendering stops at the last tick; a note still sounding there must
// not end in a click.
void TestMidiSynth::noteCutAtTheEndFadesOut()
{
    // Both notes last the full 960 ticks up to the end tick, so they are still sounding when
    // rendering stops.
    const QString midi = midiFile(QStringLiteral("cut.mid"), {{0, 960, 60, 0}, {0, 960, 67, 0}}, 960, 500000);
    AudioBuffer buffer;
    QCOMPARE(MidiSynth::instance()->renderToAudioBuffer(midi, buffer), int(MidiSynth::StatusSuccess));
    const int frames = int(buffer.getSampleCount() / 2);
    const int fade = framesOf(0.005);
    // fade is 221 frames, about 5 ms. sounding is the peak over the 221 frames just before the
    // fade.
    const int sounding = peak(buffer, frames - 2 * fade, frames - fade);
    QVERIFY2(sounding > 1000, "the note still sounds just before the end");
    // Ramped down: every frame of the fade within a falling bound.
    for (int frame = frames - fade; frame < frames; ++frame) {
        // The bound falls linearly from 1.25 * sounding + 50 at the fade's first frame to 1.25 *
        // sounding / 221 + 50 at its last. For example, with sounding at 4000 it goes from 5050
        // down to about 73.
        const double bound = 1.25 * sounding * double(frames - frame) / fade + 50;
        QVERIFY2(peak(buffer, frame, frame + 1) <= bound,
                 qPrintable(QStringLiteral("frame %1 before the end").arg(frames - frame)));
    }
    // The last four frames must stay below a fiftieth of the sounding level.
    QVERIFY2(peak(buffer, frames - 4, frames) < sounding / 50, "the last frames are near silence");
}

void TestMidiSynth::renderingsAppend()
{
    AudioBuffer first;
    QCOMPARE(MidiSynth::instance()->renderToAudioBuffer(m_simpleFile, first), int(MidiSynth::StatusSuccess));
    QVERIFY(first.getSampleCount() > 0);

    AudioBuffer both;
    QCOMPARE(MidiSynth::instance()->renderToAudioBuffer(m_simpleFile, both), int(MidiSynth::StatusSuccess));
    // Copy of the first rendering, taken before the second call appends to the same buffer.
    const std::vector<short> once = both.getSamples();
    QCOMPARE(MidiSynth::instance()->renderToAudioBuffer(m_simpleFile, both), int(MidiSynth::StatusSuccess));

    // Rendering appends: the count doubles and the first copy is left untouched.
    QCOMPARE(both.getSampleCount(), 2 * first.getSampleCount());
    QVERIFY(std::equal(once.begin(), once.end(), both.getSamples().begin()));
    // half is one rendering's length in frames, which is where the appended copy begins. That copy
    // must sound within 0.2 s of its start.
    const int half = int(first.getSampleCount() / 2);
    QVERIFY(peak(both, half, half + framesOf(0.2)) > 1000);
}

// The synthesiser is shared: what one rendering leaves behind (a chord cut
// while sounding, its reverb, a program change) must not reach the next one.
void TestMidiSynth::renderingStartsFromSilenceAndDefaults()
{
    // A three-note chord with program 48, held to the end tick so that it is cut while sounding.
    const QString loud = midiFile(QStringLiteral("loud.mid"),
                                  {{0, 1920, 48, 0}, {0, 1920, 55, 0}, {0, 1920, 60, 0}}, 1920, 500000, 48);
    // Silent for its first half second, and with no program of its own.
    const QString late = midiFile(QStringLiteral("late.mid"), {{960, 480, 60, 0}}, 1920, 500000, -1);

    AudioBuffer reference;
    // Rendered before loud, so this is how the file sounds before the chord has been played.
    QCOMPARE(MidiSynth::instance()->renderToAudioBuffer(late, reference), int(MidiSynth::StatusSuccess));

    AudioBuffer cut;
    QCOMPARE(MidiSynth::instance()->renderToAudioBuffer(loud, cut), int(MidiSynth::StatusSuccess));
    // Confirms the chord is still loud in the last 50 ms before the end, so there is something
    // that could leak.
    QVERIFY(peak(cut, int(cut.getSampleCount() / 2) - framesOf(0.05), int(cut.getSampleCount() / 2)) > 1000);

    AudioBuffer after;
    QCOMPARE(MidiSynth::instance()->renderToAudioBuffer(late, after), int(MidiSynth::StatusSuccess));
    // Over the first 0.45 s, before late's note at 0.5 s, the peak stays at most 8, so nothing of
    // the chord or its reverb remains.
    QVERIFY2(peak(after, 0, framesOf(0.45)) <= 8, qPrintable(QString::number(peak(after, 0, framesOf(0.45)))));

    // The same instrument as before the strings were played: what is left
    // (dither, the chorus's sweep) is far below the note itself.
    QCOMPARE(after.getSampleCount(), reference.getSampleCount());
    double difference = 0.0;
    double energy = 0.0;
    for (size_t i = 0; i < after.getSamples().size(); ++i) {
        const double d = after.getSamples()[i] - reference.getSamples()[i];
        difference += d * d;
        energy += double(reference.getSamples()[i]) * reference.getSamples()[i];
    }
    // The squared difference must stay below 1% of the reference's energy. A different instrument
    // sounding the note would break this.
    QVERIFY2(difference < 0.01 * energy, qPrintable(QString::number(difference / energy)));
}

void TestMidiSynth::concurrentRenderingsAreSerialised()
{
    AudioBuffer reference;
    QCOMPARE(MidiSynth::instance()->renderToAudioBuffer(m_simpleFile, reference), int(MidiSynth::StatusSuccess));

    const int kThreads = 4;
    const int kRounds = 3;
    // Each of the 12 renderings writes only its own buffer and status slot, so the threads share
    // nothing but the synthesiser.
    std::vector<AudioBuffer> buffers(kThreads * kRounds);
    // -1 stands for no status yet, so a slot left unwritten fails the comparison below.
    std::vector<int> status(buffers.size(), -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r) {
                const size_t i = size_t(t * kRounds + r);
                status[i] = MidiSynth::instance()->renderToAudioBuffer(m_simpleFile, buffers[i]);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();

    for (size_t i = 0; i < buffers.size(); ++i) {
        QCOMPARE(status[i], int(MidiSynth::StatusSuccess));
        QCOMPARE(buffers[i].getSampleCount(), reference.getSampleCount());
        // Every rendering must match the one made alone, both in length and in where sound begins.
        QCOMPARE(firstLoudFrame(buffers[i], 0, 1000), firstLoudFrame(reference, 0, 1000));
    }
}

void TestMidiSynth::preparedPlayerIsReplacedByARendering()
{
    MidiSynth* synth = MidiSynth::instance();
    // 8 * 960 = 7680 ticks, which is four seconds at the default tempo.
    const QString longer = midiFile(QStringLiteral("longer.mid"), {{0, 960, 60, 0}}, 8 * 960);

    AudioBuffer reference;
    QCOMPARE(synth->renderToAudioBuffer(m_simpleFile, reference), int(MidiSynth::StatusSuccess));

    // Preparing a missing file fails, and preparing longer then succeeds, leaving a player ready.
    QCOMPARE(synth->prepare(path(QStringLiteral("nothing.mid"))), int(MidiSynth::StatusFailure));
    QCOMPARE(synth->prepare(longer), int(MidiSynth::StatusSuccess));
    AudioBuffer buffer;
    QCOMPARE(synth->renderToAudioBuffer(m_simpleFile, buffer), int(MidiSynth::StatusSuccess));
    // The rendering has the simple file's length, not the prepared longer file's.
    QCOMPARE(buffer.getSampleCount(), reference.getSampleCount());

    QCOMPARE(synth->prepare(longer), int(MidiSynth::StatusSuccess));
    // A player is prepared again, then cleanup is called twice in a row. The test only requires
    // the second call to return.
    synth->cleanup();
    synth->cleanup();
}

void TestMidiSynth::renderToPcmFile()
{
    const QString out = path(QStringLiteral("simple.raw"));
    QCOMPARE(MidiSynth::instance()->renderToPcmFile(path(QStringLiteral("nothing.mid")), out),
             int(MidiSynth::StatusFailure));
    // The failed rendering must leave no output file behind.
    QVERIFY(!QFile::exists(out));

    QCOMPARE(MidiSynth::instance()->renderToPcmFile(m_simpleFile, out), int(MidiSynth::StatusSuccess));
    // Only the size of the output is checked, not its contents.
    QVERIFY(QFileInfo(out).size() > 0);
}

QTEST_GUILESS_MAIN(TestMidiSynth)
#include "tst_midisynth.moc"
