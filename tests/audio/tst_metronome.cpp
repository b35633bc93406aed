/*
 * Checks the metronome's sounds and how it lays them into an audio sequencer: which buffer each
 * beat gets in each mode, how long and how loud those buffers are, and the regions made for one
 * beat or a whole count. Each test builds its own Metronome and, where needed, a 44100 Hz stereo
 * AudioSequencer, then reads the regions back through outputRegions(). A fresh assert recorder is
 * made before every test and dropped after it. So the assertion expressions a test expects, or
 * expects none of, are only its own.
 */
#include "assertrecorder.h"
#include "audiobuffer.h"
#include "audiosequencer.h"
#include "metronome.h"

#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// Largest absolute sample over the whole buffer, with both channels counted together. The int cast
// keeps std::abs of -32768 from overflowing a short.
int peak(const AudioBuffer& buffer)
{
    int result = 0;
    for (short sample : buffer.getSamples())
        result = std::max(result, std::abs(int(sample)));
    return result;
}

} // namespace

class TestMetronome : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void beatsChooseTheirSound_data();
    void beatsChooseTheirSound();
    void accentedBeatsTickTockTock();
    void clicksAndCountsHaveFixedLengths();
    void soundsAreAudibleAndAttenuated();
    void talkingBeyondSixAssertsAndAddsNothing();
    void buffersAreMadeOnce();
    void sequenceLaysOneSoundPerBeat();
    void sequenceWithoutBeatsAsserts();

private:
    // Made in init and reset in cleanup. The tests read expressions() as the assert expressions
    // seen since it was made, in order.
    std::unique_ptr<TestSupport::AssertRecorder> m_asserts;
};

void TestMetronome::init()
{
    m_asserts = std::make_unique<TestSupport::AssertRecorder>();
}

void TestMetronome::cleanup()
{
    m_asserts.reset();
}

void TestMetronome::beatsChooseTheirSound_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("beat");
    QTest::addColumn<bool>("sounds");
    QTest::addColumn<double>("duration");

    // ModeNone lays no region. The durations follow from the buffer lengths checked below: a click
    // of 8820 samples at 44100 Hz stereo is 8820 / 2 / 44100 = 0.1 s, and a spoken count of 44100
    // samples is 0.5 s.
    QTest::newRow("none") << int(Metronome::ModeNone) << 0 << false << 0.0;
    QTest::newRow("monotone beat 0") << int(Metronome::ModeMonotone) << 0 << true << 0.1;
    // Beat 7 is past the six talking counts, yet monotone mode still sounds it.
    QTest::newRow("monotone beat 7") << int(Metronome::ModeMonotone) << 7 << true << 0.1;
    QTest::newRow("accented beat 0") << int(Metronome::ModeAccented) << 0 << true << 0.1;
    QTest::newRow("talking beat 0") << int(Metronome::ModeTalking) << 0 << true << 0.5;
    QTest::newRow("talking beat 5") << int(Metronome::ModeTalking) << 5 << true << 0.5;
}

void TestMetronome::beatsChooseTheirSound()
{
    QFETCH(int, mode);
    QFETCH(int, beat);
    QFETCH(bool, sounds);
    QFETCH(double, duration);

    Metronome metronome;
    metronome.setMode(Metronome::Mode(mode));
    AudioSequencer sequencer(44100, 2);
    metronome.sequenceBeat(sequencer, beat, 1.5);

    if (!sounds) {
        QVERIFY(sequencer.outputRegions().empty());
        return;
    }
    QCOMPARE(int(sequencer.outputRegions().size()), 1);
    const AudioOutputRegion& region = *sequencer.outputRegions().front();
    QCOMPARE(region.position(), 1.5);
    QCOMPARE(region.buffer(), metronome.bufferForBeat(beat));
    QCOMPARE(region.duration(), duration);
    // The sequencer's duration reaches the end of the one region, so for a click it is 1.5 + 0.1.
    QCOMPARE(sequencer.duration(), 1.5 + duration);
    QVERIFY(m_asserts->expressions().isEmpty());
}

void TestMetronome::accentedBeatsTickTockTock()
{
    Metronome metronome;
    metronome.setMode(Metronome::ModeAccented);
    const AudioBuffer* tick = metronome.bufferForBeat(0);
    const AudioBuffer* tock = metronome.bufferForBeat(1);
    QVERIFY(tick && tock);
    QVERIFY(tick != tock);
    QVERIFY(tick->getSamples() != tock->getSamples());
    // Beat 2 gets the same tock pointer as beat 1, so only beat 0 gets the tick.
    QCOMPARE(metronome.bufferForBeat(2), tock);

    metronome.setMode(Metronome::ModeMonotone);
    // Monotone mode hands out the accented mode's tock buffer, the same pointer, even for beat 0.
    QCOMPARE(metronome.bufferForBeat(0), tock);

    // Each spoken count is its own word.
    metronome.setMode(Metronome::ModeTalking);
    // All 15 pairs of the six counts are compared by their samples, not by pointer.
    for (int a = 0; a < 6; ++a)
        for (int b = a + 1; b < 6; ++b)
            QVERIFY(metronome.bufferForBeat(a)->getSamples() != metronome.bufferForBeat(b)->getSamples());
}

void TestMetronome::clicksAndCountsHaveFixedLengths()
{
    Metronome metronome;
    metronome.setMode(Metronome::ModeAccented);
    // 0.1 s of stereo at 44100 Hz is 4410 frames, which is 8820 samples.
    QCOMPARE(metronome.bufferForBeat(0)->getSampleCount(), qint64(8820));
    QCOMPARE(metronome.bufferForBeat(1)->getSampleCount(), qint64(8820));
    metronome.setMode(Metronome::ModeTalking);
    for (int beat = 0; beat < 6; ++beat) {
        const AudioBuffer* voice = metronome.bufferForBeat(beat);
        QCOMPARE(voice->getSampleCount(), qint64(44100));
        QCOMPARE(voice->getChannelCount(), 2);
        QCOMPARE(voice->getSampleRate(), 44100);
        QCOMPARE(voice->getSampleFormat(), 0);
    }
}

void TestMetronome::soundsAreAudibleAndAttenuated()
{
    Metronome metronome;
    metronome.setMode(Metronome::ModeAccented);
    const int tickPeak = peak(*metronome.bufferForBeat(0));
    const int tockPeak = peak(*metronome.bufferForBeat(1));
    QVERIFY(tickPeak > 2000);
    QVERIFY(tockPeak > 1000);
    QVERIFY(tickPeak > tockPeak);
    // The cap is 32767 * 0.4, which truncates to 13106. The talking counts below use 0.3, which
    // gives 9830.
    QVERIFY(tickPeak <= int(32767 * 0.4));

    // A spoken count starts at once, so it falls on its beat.
    metronome.setMode(Metronome::ModeTalking);
    for (int beat = 0; beat < 6; ++beat) {
        const AudioBuffer* voice = metronome.bufferForBeat(beat);
        QVERIFY(peak(*voice) > 3000);
        QVERIFY(peak(*voice) <= int(32767 * 0.3));
        int firstLoud = 0;
        while (std::abs(int(voice->getSamples().at(size_t(firstLoud)))) < 500)
            ++firstLoud;
        // The scan walks interleaved samples, so 2 * 44100 * 0.05 = 4410 samples keeps the first
        // loud one within 50 ms of the start.
        QVERIFY2(firstLoud < 2 * 44100 * 0.05, qPrintable(QString::number(firstLoud)));
    }
}

void TestMetronome::talkingBeyondSixAssertsAndAddsNothing()
{
    Metronome metronome;
    metronome.setMode(Metronome::ModeTalking);
    AudioSequencer sequencer(44100, 2);
    // Beats 6 and -1 fail the same check, because -1 cast to unsigned is the largest value. Each
    // call records one assert and lays no region.
    metronome.sequenceBeat(sequencer, 6, 0.0);
    metronome.sequenceBeat(sequencer, -1, 0.0);
    QVERIFY(sequencer.outputRegions().empty());
    QCOMPARE(m_asserts->expressions(), QStringList() << "(unsigned)beatNum < voice_data_count"
                                      << "(unsigned)beatNum < voice_data_count");
}

void TestMetronome::buffersAreMadeOnce()
{
    Metronome first;
    // m_initialized is static and is already set once the first Metronome exists.
    QVERIFY(Metronome::m_initialized);
    first.setMode(Metronome::ModeAccented);
    const AudioBuffer* tick = first.bufferForBeat(0);
    // The samples are copied by value, so a later rebuild of the buffer in place would show as a
    // difference.
    const std::vector<short> samples = tick->getSamples();

    Metronome second;
    second.setMode(Metronome::ModeAccented);
    // The second instance hands out the same buffer pointer with unchanged contents, so
    // constructing it does not rebuild the shared buffers.
    QCOMPARE(second.bufferForBeat(0), tick);
    QCOMPARE(tick->getSampleCount(), qint64(8820));
    QVERIFY(tick->getSamples() == samples);
}

void TestMetronome::sequenceLaysOneSoundPerBeat()
{
    Metronome metronome;
    metronome.setMode(Metronome::ModeAccented);
    metronome.setTempo(120);
    metronome.setBeatCount(4);
    metronome.setBeatsPerBar(4);
    AudioSequencer sequencer(44100, 2);
    // At 120 beats per minute a beat lasts 60 / 120 = 0.5 s, so four beats from 1.0 s start at
    // 1.0, 1.5, 2.0 and 2.5.
    metronome.sequence(sequencer, 1.0);

    const auto& regions = sequencer.outputRegions();
    QCOMPARE(int(regions.size()), 4);
    for (int beat = 0; beat < 4; ++beat) {
        QCOMPARE(regions.at(size_t(beat))->position(), 1.0 + 0.5 * beat);
        QCOMPARE(regions.at(size_t(beat))->buffer(), metronome.bufferForBeat(beat));
    }
    // The duration 3.0 is 1.0 + 4 * 0.5: the sequence spans whole beats, past the last click's end
    // at 2.6 s.
    QCOMPARE(sequencer.duration(), 3.0);
    QVERIFY(m_asserts->expressions().isEmpty());
}

void TestMetronome::sequenceWithoutBeatsAsserts()
{
    Metronome metronome;
    AudioSequencer sequencer(44100, 2);
    metronome.sequence(sequencer, 0.0);
    QVERIFY(sequencer.outputRegions().empty());
    // A default Metronome fails all three checks, recorded in this order, and sequence lays
    // nothing.
    QCOMPARE(m_asserts->expressions(), QStringList() << "m_beatCount > 0" << "m_tempo > 0" << "m_beatsPerBar > 0");
}

QTEST_GUILESS_MAIN(TestMetronome)
#include "tst_metronome.moc"
