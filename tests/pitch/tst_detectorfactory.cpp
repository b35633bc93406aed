/*
 * Tests the detector that DetectorFactory builds, end to end. factoryBuildsTheChain checks its
 * chunk size, strategies, heuristic order and averaging settings. The melody and silence tests
 * make WAVs with sox in a temporary directory, feed them to a fresh detector, and compare the
 * notes the listener received against expected pitches and start times. The restart test checks
 * that a single detector gives the same notes from shorts, from doubles and after another start().
 * samplesOf caches audio by file name, so rows that share a name reuse the first file made.
 */
#include "detectorfactory.h"
#include "soxfixture.h"

#include "averagingheuristic.h"
#include "debugging.h"
#include "defaultonsetdetectionstrategy.h"
#include "onsetcoordinatorheuristic.h"
#include "waveletstrategy.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using Note = PitchDetector::NoteInfo;
using SoxFixture::Tone;
Q_DECLARE_METATYPE(PitchDetector::NoteInfo)

namespace {
// Exact equality, including the double offset, is used only to collapse the same report repeated.
struct Heard
{
    double offset;
    int midi;
    bool operator==(const Heard& other) const { return offset == other.offset && midi == other.midi; }
};

// Spaces notes evenly. expectedOf({69}, 1.0) gives one note of pitch class 9, octave 4 (69 / 12 -
// 1), at offset 0.
QList<Note> expectedOf(const QVector<int>& midiNotes, double spacing)
{
    QList<Note> notes;
    for (int i = 0; i < midiNotes.size(); ++i) {
        Note note;
        note.note = static_cast<Pitch::Note>(midiNotes.at(i) % 12);
        note.octave = midiNotes.at(i) / 12 - 1;
        note.offset = i * spacing;
        notes.append(note);
    }
    return notes;
}

// The notes the listener received; a growing note re-reported with the same
// start and pitch counts once.
QVector<Heard> heard(const RecordingListener& listener)
{
    QVector<Heard> result;
    for (const Note& note : listener.notes()) {
        const Heard h{note.offset, Pitch::midiNote(note.note, note.octave)};
        // Only a report identical to the one just before is dropped.
        if (result.isEmpty() || !(result.last() == h))
            result.append(h);
    }
    return result;
}

QVector<int> midiOf(const QVector<Heard>& notes)
{
    QVector<int> result;
    for (const Heard& h : notes)
        result << h.midi;
    return result;
}

QString describe(const QVector<Heard>& notes)
{
    QStringList parts;
    for (const Heard& h : notes)
        parts << QStringLiteral("%1@%2").arg(h.midi).arg(h.offset, 0, 'f', 3);
    return parts.join(QLatin1Char(' '));
}
} // namespace

// The factory's detector, end to end, on tones made by sox.
class TestDetectorFactory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void factoryBuildsTheChain();
    void melodies_data();
    void melodies();
    void silenceAndQuietNoiseGiveNothing_data();
    void silenceAndQuietNoiseGiveNothing();
    void sameNotesFromShortsDoublesAndARestart();

private:
    QVector<Heard> detect(const QString& name, const QStringList& soxArguments, const QList<Note>& expected);
    QVector<short> samplesOf(const QString& name, const QStringList& soxArguments);

    QTemporaryDir m_dir;
};

void TestDetectorFactory::initTestCase()
{
    Debugging::initialize();
    QVERIFY(m_dir.isValid());
}

QVector<short> TestDetectorFactory::samplesOf(const QString& name, const QStringList& soxArguments)
{
    const QString path = m_dir.filePath(name + QStringLiteral(".wav"));
    // An existing file is reused without running sox again. A sox failure returns an empty vector,
    // which callers treat as failure.
    if (!QFile::exists(path) && !SoxFixture::make(path, soxArguments))
        return {};
    return SoxFixture::readSamples(path);
}

QVector<Heard> TestDetectorFactory::detect(const QString& name, const QStringList& soxArguments,
                                           const QList<Note>& expected)
{
    const QVector<short> samples = samplesOf(name, soxArguments);
    // Empty audio yields no notes, and melodies then fails with its "no note, or sox failed"
    // message.
    if (samples.isEmpty())
        return {};
    std::unique_ptr<PitchDetector> detector(DetectorFactory::createPitchDetector());
    RecordingListener listener;
    detector->m_noiseFloor = 0.0;
    detector->setListener(&listener);
    detector->setExpectedNoteList(expected);
    detector->start();
    SoxFixture::feed(*detector, samples);
    return heard(listener);
}

void TestDetectorFactory::factoryBuildsTheChain()
{
    std::unique_ptr<PitchDetector> detector(DetectorFactory::createPitchDetector());
    // The detector is checked to use a chunk size of 2048 with 2 subdivisions.
    QCOMPARE(detector->getChunkSize(), 2048u);
    QCOMPARE(detector->getSubdivisions(), 2u);
    QVERIFY(dynamic_cast<WaveletStrategy*>(detector->getPitchDetectionStrategy()));
    QVERIFY(dynamic_cast<DefaultOnsetDetectionStrategy*>(detector->getOnsetDetectionStrategy()));
    QStringList names;
    for (PitchDetectionHeuristic* heuristic : detector->getHeuristics())
        names << heuristic->getName();
    // The heuristics must appear in exactly this order. The averaging cast below relies on
    // AveragingHeuristic coming first.
    QCOMPARE(names, (QStringList{"AveragingHeuristic", "SilenceFilterHeuristic", "ClosestOctaveHeuristic",
                                 "PitchQuantizationHeuristic", "UniqueFilterHeuristic", "OnsetCoordinatorHeuristic"}));
    auto* averaging = dynamic_cast<AveragingHeuristic*>(detector->getHeuristics().first());
    // Ten windows of 23 ms with three votes: a sung sixteenth of 140 ms, its
    // pitch measured in three windows, can win.
    QCOMPARE(averaging->getWindow(), 10);
    QCOMPARE(averaging->getMinimumCount(), 3);
}

void TestDetectorFactory::melodies_data()
{
    QTest::addColumn<QStringList>("sox");
    QTest::addColumn<QList<Note>>("expected");
    QTest::addColumn<QVector<int>>("notes");
    QTest::addColumn<QVector<double>>("starts"); // each within 50 ms
    const QVector<int> arpeggio{60, 64, 67, 72};
    QTest::newRow("steady A4, nothing expected")
        << SoxFixture::melodyArguments({{440.0, 2.0}}) << QList<Note>() << QVector<int>{69} << QVector<double>{0.0};
    QTest::newRow("C4 E4 G4 C5") << SoxFixture::melodyArguments(SoxFixture::line(arpeggio, 0.45, 0.15))
                                 << expectedOf(arpeggio, 0.6) << arpeggio << QVector<double>{0.0, 0.6, 1.2, 1.8};
    // A lower voice singing in its own octave is graded on the notes it sang:
    // guided, a note is reported in the octave of the note expected; blind, in
    // the octave it sounds.
    QTest::newRow("A3 for an expected A4") << SoxFixture::melodyArguments(SoxFixture::line({57}, 1.0, 0.0))
                                           << expectedOf({69}, 1.0) << QVector<int>{69} << QVector<double>{0.0};
    QTest::newRow("steady A3, nothing expected")
        << SoxFixture::melodyArguments({{220.0, 2.0}}) << QList<Note>() << QVector<int>{57} << QVector<double>{0.0};
    QTest::newRow("the melody an octave low")
        << SoxFixture::melodyArguments(SoxFixture::line({48, 52, 55, 60}, 0.45, 0.15)) << expectedOf(arpeggio, 0.6)
        << arpeggio << QVector<double>{0.0, 0.6, 1.2, 1.8};
    QTest::newRow("the melody an octave low, nothing expected")
        << SoxFixture::melodyArguments(SoxFixture::line({48, 52, 55, 60}, 0.45, 0.15)) << QList<Note>()
        << QVector<int>{48, 52, 55, 60} << QVector<double>{0.0, 0.6, 1.2, 1.8};
    // Four notes sound but only two are expected, so only 60 and 64 may be reported.
    QTest::newRow("surplus notes dropped")
        << SoxFixture::melodyArguments(SoxFixture::line(arpeggio, 0.45, 0.15)) << expectedOf({60, 64}, 0.6)
        << QVector<int>{60, 64} << QVector<double>{0.0, 0.6};
    // C3 to E3 leaps by more than a fifth of the pitch: the tracker holds C3
    // until its confidence runs out, so E3 is found late and not checked here.
    QTest::newRow("legato low line A2 C3 E3")
        << SoxFixture::melodyArguments(SoxFixture::line({45, 48, 52}, 0.6, 0.0)) << expectedOf({45, 48, 52}, 0.6)
        << QVector<int>{45, 48, 52} << QVector<double>{0.0, 0.6};
    QTest::newRow("legato low line A2 B2 C#3")
        << SoxFixture::melodyArguments(SoxFixture::line({45, 47, 49}, 0.6, 0.0)) << expectedOf({45, 47, 49}, 0.6)
        << QVector<int>{45, 47, 49} << QVector<double>{0.0, 0.6, 1.2};
    QTest::newRow("harmonic C4 E4 G4 C5")
        << SoxFixture::melodyArguments(SoxFixture::line(arpeggio, 0.45, 0.15), 0.5, QStringLiteral("triangle"))
        << expectedOf(arpeggio, 0.6) << arpeggio << QVector<double>{0.0, 0.6, 1.2, 1.8};
}

void TestDetectorFactory::melodies()
{
    QFETCH(QStringList, sox);
    QFETCH(QList<Note>, expected);
    QFETCH(QVector<int>, notes);
    QFETCH(QVector<double>, starts);
    // The data tag names the WAV, so each row gets its own cached file.
    const QVector<Heard> found = detect(QString::fromLatin1(QTest::currentDataTag()), sox, expected);
    QVERIFY2(!found.isEmpty(), "no note, or sox failed");
    const QString text = describe(found);
    // Without expected notes a held tone may be re-reported as it grows; it
    // keeps its pitch.
    if (expected.isEmpty() && notes.size() == 1) {
        for (const Heard& h : found)
            QVERIFY2(h.midi == notes.first(), qPrintable(text));
        QVERIFY2(std::fabs(found.first().offset - starts.first()) <= 0.05, qPrintable(text));
        return;
    }
    QVERIFY2(midiOf(found) == notes, qPrintable(text));
    for (int i = 0; i < starts.size(); ++i)
        QVERIFY2(std::fabs(found.at(i).offset - SoxFixture::kLeadIn - starts.at(i)) <= 0.05, qPrintable(text));
}

void TestDetectorFactory::silenceAndQuietNoiseGiveNothing_data()
{
    QTest::addColumn<QStringList>("sox");
    QTest::addColumn<QList<Note>>("expected");
    QTest::newRow("silence") << QStringList{"trim", "0", "3"} << expectedOf({60, 64}, 0.6);
    QTest::newRow("silence, nothing expected") << QStringList{"trim", "0", "3"} << QList<Note>();
    QTest::newRow("quiet noise") << QStringList{"synth", "3", "whitenoise", "vol", "0.01"} << expectedOf({60, 64}, 0.6);
    QTest::newRow("quiet noise, nothing expected")
        << QStringList{"synth", "3", "whitenoise", "vol", "0.01"} << QList<Note>();
}

void TestDetectorFactory::silenceAndQuietNoiseGiveNothing()
{
    QFETCH(QStringList, sox);
    QFETCH(QList<Note>, expected);
    // Taking the tag before the comma makes "silence" and "silence, nothing expected" share one
    // cached WAV, and the same for the noise rows.
    const QString name = QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(','), 0, 0);
    // Checking the audio first means an empty result below shows the detector heard nothing, not
    // that sox failed.
    QVERIFY(!samplesOf(name, sox).isEmpty());
    QCOMPARE(describe(detect(name, sox, expected)), QString());
}

// Shorts and the same samples as doubles give the same notes, and so does a
// second capture after start().
void TestDetectorFactory::sameNotesFromShortsDoublesAndARestart()
{
    const QVector<int> arpeggio{60, 64, 67, 72};
    const QVector<short> samples
        = samplesOf(QStringLiteral("restart"), SoxFixture::melodyArguments(SoxFixture::line(arpeggio, 0.45, 0.15)));
    QVERIFY(!samples.isEmpty());
    std::unique_ptr<PitchDetector> detector(DetectorFactory::createPitchDetector());
    RecordingListener listener;
    detector->m_noiseFloor = 0.0;
    detector->setListener(&listener);
    detector->setExpectedNoteList(expectedOf(arpeggio, 0.6));

    QVector<QVector<Heard>> runs;
    for (int run = 0; run < 3; ++run) {
        // Clearing the listener and calling start() again lets each run be compared on its own, so
        // runs 1 and 2 test a restarted detector.
        listener.clear();
        detector->start();
        if (run == 1) {
            for (int i = 0; i < samples.size(); ++i) {
                // Run 1 feeds doubles scaled by 1/32768, so -32768 becomes -1.0 and 16384 becomes
                // 0.5.
                detector->addSample(samples.at(i) / 32768.0);
                // Waits for the worker every 8 * 2048 samples, eight chunks of the checked chunk
                // size. A final wait follows before the listener is read.
                if ((i + 1) % (8 * 2048) == 0)
                    waitForWorker(*detector);
            }
            waitForWorker(*detector);
        } else {
            SoxFixture::feed(*detector, samples);
        }
        runs << heard(listener);
    }
    // Run 0 is checked by pitch only. The other runs must then match it exactly, including offsets
    // to three decimals.
    QCOMPARE(midiOf(runs.at(0)), arpeggio);
    QCOMPARE(describe(runs.at(1)), describe(runs.at(0)));
    QCOMPARE(describe(runs.at(2)), describe(runs.at(0)));
}

QTEST_GUILESS_MAIN(TestDetectorFactory)
#include "tst_detectorfactory.moc"
