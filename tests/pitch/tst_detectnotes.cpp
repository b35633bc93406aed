/*
 * Tests the detect_notes command-line tool by checking that its CSV equals what an in-process
 * detector from DetectorFactory reports for the same audio. initTestCase must run first: it finds
 * the tool through the ARVOLIN_DETECT_NOTES environment variable and writes a four-note melody WAV
 * (made with sox) and a matching expected-notes CSV into a temporary directory that every later
 * test reuses. liveEvents turns a live detector's listener notes and note-less onsets into
 * time-ordered events, toText formats them the way the tool prints rows, and runTool runs the tool
 * and captures its status and both output streams. The data-driven slots then check matching
 * output, refusal of malformed audio or CSV with status 1, and usage errors with status 2.
 */
#include "detectorfactory.h"
#include "soxfixture.h"

#include "debugging.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {
// One reported row: onset time in seconds and a MIDI note number, where -1 marks an onset that was
// given no note.
struct Event
{
    double offset;
    int midi;
};

// What a live detector of the factory reports for the samples: each note the
// listener receives (a growing note once) and each onset left without a note.
QVector<Event> liveEvents(const QVector<short>& samples, const QList<PitchDetector::NoteInfo>& expected)
{
    std::unique_ptr<PitchDetector> detector(DetectorFactory::createPitchDetector());
    RecordingListener listener;
    // The noise floor is zeroed on this detector, so the tool's CSV is compared against a detector
    // with that setting.
    detector->m_noiseFloor = 0.0;
    detector->setListener(&listener);
    detector->setExpectedNoteList(expected);
    detector->start();
    SoxFixture::feed(*detector, samples);
    QVector<Event> events;
    for (const PitchDetector::NoteInfo& note : listener.notes()) {
        const Event event{note.offset, Pitch::midiNote(note.note, note.octave)};
        // Only consecutive duplicates are dropped. A note re-reported with the same offset and
        // pitch collapses to one row, but an equal note arriving after a different one is kept.
        if (events.isEmpty() || events.last().offset != event.offset || events.last().midi != event.midi)
            events.append(event);
    }
    for (const PitchDetector::OnsetInfo& onset : detector->getOnsets()) {
        // Onsets whose note is Pitch::NONE received no note and become rows with midi -1; onsets
        // that did get a note are already in the list through the listener.
        if (onset.note.note == Pitch::NONE)
            events.append({onset.offset, -1});
    }
    // A stable sort keeps notes ahead of note-less onsets that share the same offset, because
    // notes were appended first; the tool's row order must match this.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.offset < b.offset; });
    return events;
}

// Formats each event with six decimals, so {0.6, 64} becomes "0.600000,64". Rows are joined by
// newlines with no trailing newline, to match the trimmed tool output.
QString toText(const QVector<Event>& events)
{
    QStringList lines;
    for (const Event& event : events)
        lines << QStringLiteral("%1,%2").arg(event.offset, 0, 'f', 6).arg(event.midi);
    return lines.join(QLatin1Char('\n'));
}

// exitCode stays -1 when the tool times out or does not exit normally, so any comparison against
// 0, 1 or 2 then fails.
struct ToolRun
{
    int exitCode = -1;
    QString out;
    QString err;
};
} // namespace

// The detect_notes tool: its CSV is what a live detector reports, and bad
// input gives a message, a non-zero status and no standard output.
class TestDetectNotes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void reportsWhatALiveDetectorReports_data();
    void reportsWhatALiveDetectorReports();
    void refusesBadInput_data();
    void refusesBadInput();
    void usageErrors_data();
    void usageErrors();

private:
    ToolRun runTool(const QStringList& arguments);
    QString writeFile(const QString& name, const QByteArray& content);

    QTemporaryDir m_dir;
    QString m_tool;
    QString m_melody;
    QString m_expected;
};

void TestDetectNotes::initTestCase()
{
    Debugging::initialize();
    QVERIFY(m_dir.isValid());
    m_tool = qEnvironmentVariable("ARVOLIN_DETECT_NOTES");
    // A missing or unset tool path fails the whole test case, with the path as the message.
    QVERIFY2(QFile::exists(m_tool), qPrintable(m_tool));
    m_melody = m_dir.filePath(QStringLiteral("melody.wav"));
    // The four notes are meant to start at 0.0, 0.6, 1.2 and 1.8 seconds, the onsets listed in the
    // CSV written next.
    QVERIFY(SoxFixture::make(m_melody, SoxFixture::melodyArguments(SoxFixture::line({60, 64, 67, 72}, 0.45, 0.15))));
    // The CSV carries a three-column header, a blank line and a rest row with -1, so the tool's
    // --expected parser must accept all three.
    m_expected = writeFile(QStringLiteral("melody.csv"),
                           "onset_seconds,midi_note,name\n0.0,60,c1\n0.6,64,e1\n\n1.2,67,g1\n1.5,-1,rest\n1.8,72,c2\n");
}

// The path is returned even if the file could not be opened; such a failure only shows up later in
// the tool's result.
QString TestDetectNotes::writeFile(const QString& name, const QByteArray& content)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

ToolRun TestDetectNotes::runTool(const QStringList& arguments)
{
    QProcess process;
    process.start(m_tool, arguments);
    ToolRun run;
    // Waits up to 120 seconds; a timeout or crash returns the default ToolRun.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

void TestDetectNotes::reportsWhatALiveDetectorReports_data()
{
    QTest::addColumn<bool>("withExpected");
    QTest::newRow("expected notes") << true;
    QTest::newRow("nothing expected") << false;
}

void TestDetectNotes::reportsWhatALiveDetectorReports()
{
    QFETCH(bool, withExpected);
    QList<PitchDetector::NoteInfo> expected;
    if (withExpected) {
        // Builds the same four notes as the CSV, without its rest row. Pitch class is midi % 12
        // and octave is midi / 12 - 1, so 64 gives class 4 and octave 4. Offsets are 0.6 * i.
        for (int i = 0; i < 4; ++i) {
            PitchDetector::NoteInfo note;
            const int midi = QVector<int>{60, 64, 67, 72}.at(i);
            note.note = static_cast<Pitch::Note>(midi % 12);
            note.octave = midi / 12 - 1;
            note.offset = 0.6 * i;
            expected.append(note);
        }
    }
    const QVector<Event> live = liveEvents(SoxFixture::readSamples(m_melody), expected);
    // Requires at least four real notes from the live detector, so that an empty tool output
    // cannot pass by equalling an empty live result.
    QVERIFY(std::count_if(live.begin(), live.end(), [](const Event& e) { return e.midi >= 0; }) >= 4);

    const ToolRun run = runTool(withExpected ? QStringList{"--expected", m_expected, m_melody} : QStringList{m_melody});
    QCOMPARE(run.exitCode, 0);
    QStringList lines = run.out.trimmed().split(QLatin1Char('\n'));
    // The tool's header has only two columns, unlike the three-column expected CSV.
    QCOMPARE(lines.takeFirst(), QStringLiteral("onset_seconds,midi_note"));
    QCOMPARE(lines.join(QLatin1Char('\n')), toText(live));
    const QStringList errLines = run.err.trimmed().split(QLatin1Char('\n'));
    // The last stderr line reports timing. audio_seconds is fixed by the melody file; CPU time and
    // realtime factor vary from run to run, so only their format is checked.
    QVERIFY2(QRegularExpression(QStringLiteral("^audio_seconds=2\\.650 cpu_seconds=[0-9.]+ realtime_factor=[0-9.]+$"))
                 .match(errLines.last())
                 .hasMatch(),
             qPrintable(run.err));
}

void TestDetectNotes::refusesBadInput_data()
{
    QTest::addColumn<QStringList>("soxArguments"); // empty: the file is written as raw bytes
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("expectedCsv"); // empty: no --expected
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    const QStringList tone{"synth", "0.5", "sine", "440"};
    const QString format = QStringLiteral("only 16-bit mono 44100 Hz PCM WAV");
    // Each format row starts from the defaults of 44100 Hz, 16-bit mono set in refusesBadInput and
    // changes a single property.
    QTest::newRow("stereo") << (QStringList{"-c", "2"} + tone) << QByteArray() << QByteArray() << 1 << format;
    QTest::newRow("48000 Hz") << (QStringList{"-r", "48000"} + tone) << QByteArray() << QByteArray() << 1 << format;
    QTest::newRow("24 bits") << (QStringList{"-b", "24"} + tone) << QByteArray() << QByteArray() << 1 << format;
    QTest::newRow("float") << (QStringList{"-e", "floating-point", "-b", "32"} + tone) << QByteArray() << QByteArray()
                           << 1 << format;
    QTest::newRow("text") << QStringList() << QByteArray("onset_seconds,midi_note\n") << QByteArray() << 1
                          << QStringLiteral("not a RIFF WAVE file");
    QTest::newRow("empty file") << QStringList() << QByteArray() << QByteArray() << 1
                                << QStringLiteral("not a RIFF WAVE file");
    // "truncate" and "header" are not sox arguments. They are markers that refusesBadInput turns
    // into cut copies of the melody.
    QTest::newRow("truncated") << QStringList{"truncate"} << QByteArray() << QByteArray() << 1
                               << QStringLiteral("truncated");
    QTest::newRow("header only") << QStringList{"header"} << QByteArray() << QByteArray() << 1
                                 << QStringLiteral("truncated: no data chunk");
    QTest::newRow("bad expected line") << QStringList() << QByteArray() << QByteArray("onset,midi\n0.0,60\n0.5,x\n")
                                       << 1 << QStringLiteral("notes.csv:3:");
    QTest::newRow("expected note out of range") << QStringList() << QByteArray() << QByteArray("0.0,60\n0.5,128\n")
                                                << 1 << QStringLiteral("notes.csv:2:");
    QTest::newRow("negative onset") << QStringList() << QByteArray() << QByteArray("0.0,60\n-0.5,62\n") << 1
                                    << QStringLiteral("notes.csv:2:");
}

void TestDetectNotes::refusesBadInput()
{
    QFETCH(QStringList, soxArguments);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, expectedCsv);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    // Rows that make no audio of their own (the CSV rows) keep the good melody.
    QString wav = m_melody;
    if (soxArguments == QStringList{"truncate"} || soxArguments == QStringList{"header"}) {
        QFile melody(m_melody);
        QVERIFY(melody.open(QIODevice::ReadOnly));
        const QByteArray bytes = melody.readAll();
        // 36 bytes is the RIFF header plus a 16-byte fmt chunk, which leaves no data chunk. 20000
        // bytes cuts the sample data well short of the 2.65 s melody.
        wav = writeFile(QStringLiteral("cut.wav"), bytes.left(soxArguments.first() == QLatin1String("header") ? 36
                                                                                                              : 20000));
    } else if (!soxArguments.isEmpty()) {
        wav = m_dir.filePath(QStringLiteral("bad.wav"));
        // Removing the previous row's file means a sox run that writes nothing cannot reuse old
        // audio.
        QFile::remove(wav);
        QProcess sox;
        QStringList arguments{"-n", "-r", "44100", "-b", "16", "-c", "1"};
        // Later options of the same kind win: the row's own format replaces the default.
        sox.start(QStringLiteral("sox"), arguments + soxArguments.mid(0, soxArguments.indexOf("synth")) + QStringList{wav}
                                             + soxArguments.mid(soxArguments.indexOf("synth")));
        QVERIFY(sox.waitForFinished(60000) && sox.exitCode() == 0);
    } else if (expectedCsv.isEmpty()) {
        // With no sox arguments and no CSV, the row's content bytes become the WAV file itself.
        // This covers the text row and the empty-file row.
        wav = writeFile(QStringLiteral("raw.wav"), content);
    }
    QStringList arguments;
    if (!expectedCsv.isEmpty())
        arguments << QStringLiteral("--expected") << writeFile(QStringLiteral("notes.csv"), expectedCsv);
    // The audio path is always the last argument, after any --expected option.
    const ToolRun run = runTool(arguments << wav);
    QCOMPARE(run.exitCode, exitCode);
    // A refused input must print nothing to standard output, so a partial CSV can never be
    // produced.
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
}

void TestDetectNotes::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing") << QStringList();
    QTest::newRow("--expected without a file") << QStringList{"--expected"};
    QTest::newRow("unknown option") << QStringList{"--fast", "x.wav"};
    QTest::newRow("two files") << QStringList{"a.wav", "b.wav"};
}

void TestDetectNotes::usageErrors()
{
    QFETCH(QStringList, arguments);
    const ToolRun run = runTool(arguments);
    // Usage errors exit with status 2, which separates them from bad-input status 1.
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.contains(QLatin1String("usage: detect_notes")), qPrintable(run.err));
}

QTEST_GUILESS_MAIN(TestDetectNotes)
#include "tst_detectnotes.moc"
