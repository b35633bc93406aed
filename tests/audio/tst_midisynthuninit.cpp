#include "audiobuffer.h"
#include "midisynth.h"
#include "testmidifile.h"

#include <QTemporaryDir>
#include <QtTest>

// The synthesiser is process-wide: once a test has loaded a soundfont it stays
// loaded, so its state before that is tested in a process of its own.
class TestMidiSynthUninitialised : public QObject
{
    Q_OBJECT

private slots:
    void everyRenderingNeedsASoundfont();
};

void TestMidiSynthUninitialised::everyRenderingNeedsASoundfont()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString midi = dir.filePath(QStringLiteral("a.mid"));
    QVERIFY(TestMidi::writeFile(midi, TestMidi::standardMidiFile({{0, 960, 60, 0}}, 960)));
    const QString notASoundfont = dir.filePath(QStringLiteral("a.sf2"));
    QVERIFY(TestMidi::writeFile(notASoundfont, "RIFF"));

    MidiSynth* synth = MidiSynth::instance();
    for (int attempt = 0; attempt < 2; ++attempt) {
        AudioBuffer buffer;
        const short before[] = {7, 7};
        buffer.addSamples(before, 2, 0.0, 1.0);
        QCOMPARE(synth->renderToAudioBuffer(midi, buffer), int(MidiSynth::StatusNotInitialized));
        QCOMPARE(buffer.getSamples(), std::vector<short>(before, before + 2));

        const QString pcm = dir.filePath(QStringLiteral("a.raw"));
        QCOMPARE(synth->renderToPcmFile(midi, pcm), int(MidiSynth::StatusNotInitialized));
        QVERIFY(!QFile::exists(pcm));
        QCOMPARE(synth->prepare(midi), int(MidiSynth::StatusNotInitialized));
        synth->cleanup();

        // A failed initialisation leaves it uninitialised.
        QCOMPARE(synth->initialize(notASoundfont), int(MidiSynth::StatusNotSoundfont));
    }
}

QTEST_GUILESS_MAIN(TestMidiSynthUninitialised)
#include "tst_midisynthuninit.moc"
