// MIDI export: the written file is read back and its notes compared with
// the music's exact dates.

#include "notationtesthelpers.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace NotationTest;

namespace {

// The parameters the score exports with.
Guido2MidiParams scoreParams(int channel = 0)
{
    // Tempo 100 and 960 ticks per quarter give the 600000 microseconds per quarter (60,000,000 /
    // 100) and the division that notes() checks. The factors after the channel show in the
    // expected rows: a 960-tick quarter sounds 768 ticks (0.8), staccato 480 (0.5), tenuto 864
    // (0.9), a fermata note 1536 (2.0 × 768), a slurred note its full 960 (1.0), and accent and
    // marcato lift velocity 102 to 112 and 122 (1.1 and 1.2).
    return Guido2MidiParams{100, 960, channel, 0.8f, 1.1f, 1.2f, 0.8f, 0.5f, 1.0f, 0.9f, 2.0f, {}};
}

// Turns each note into one "on-off kKey cChannel vVelocity" string, in file order, so a
// QStringList comparison prints every differing note when a row fails.
QStringList describe(const QVector<MidiNote>& notes)
{
    QStringList result;
    for (const MidiNote& n : notes)
        result << QStringLiteral("%1-%2 k%3 c%4 v%5").arg(n.on).arg(n.off).arg(n.key).arg(n.channel).arg(n.velocity);
    return result;
}

} // namespace

class TestMidiExport : public QObject
{
    Q_OBJECT

private slots:
    void notes_data();
    void notes();
    void onsetsMatchTheVoiceMap();
    void voiceChannelsAndTempo();
    void errors_data();
    void errors();

private:
    // Parses the music, writes it into the temporary directory and reads the file back; a parse
    // failure returns a default MidiFile and leaves *rc as the caller set it.
    MidiFile exportFile(const QString& gmn, const Guido2MidiParams& params, GuidoErrCode* rc = nullptr);
    QTemporaryDir m_dir;
};

MidiFile TestMidiExport::exportFile(const QString& gmn, const Guido2MidiParams& params, GuidoErrCode* rc)
{
    Score score(gmn, nullptr, false);
    if (!score.ar)
        return MidiFile();
    const QString path = m_dir.filePath(QStringLiteral("out.mid"));
    // Removing the previous output first means a failed export cannot read back a file left by an
    // earlier row.
    QFile::remove(path);
    GuidoErrCode result = GuidoAR2MIDIFile(score.ar, QFile::encodeName(path).constData(), &params);
    if (rc)
        *rc = result;
    return readMidi(path);
}

void TestMidiExport::notes_data()
{
    QTest::addColumn<QString>("gmn");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("end");

    // Each quarter is 960 ticks, and a four-beat bar ends the track at 4 × 960 = 3840.
    QTest::newRow("quarters at 960 ticks, 80% sounding, velocity 102")
        << "[c1/4 d e f]" << 0
        << QStringList{"0-768 k60 c0 v102", "960-1728 k62 c0 v102", "1920-2688 k64 c0 v102", "2880-3648 k65 c0 v102"}
        << 3840;
    // A twelfth is 3840 / 12 = 320 ticks and sounds 0.8 × 320 = 256; the quarter after three of
    // them starts at 960.
    QTest::newRow("triplets start on exact ticks")
        << "[c1/12 d e f/4]" << 0
        << QStringList{"0-256 k60 c0 v102", "320-576 k62 c0 v102", "640-896 k64 c0 v102", "960-1728 k65 c0 v102"}
        << 1920;
    // The tied quarter and half make 960 + 1920 = 2880 ticks, sounding 0.8 × 2880 = 2304, and d
    // starts at 2880.
    QTest::newRow("ties merge into one note")
        << "[\\tie(c1/4 c/2) d/4]" << 0 << QStringList{"0-2304 k60 c0 v102", "2880-3648 k62 c0 v102"} << 3840;
    // The rest adds 1920 silent ticks, so the track ends at 960 + 1920 = 2880.
    QTest::newRow("final rest keeps the score's length")
        << "[c1/4 _/2]" << 0 << QStringList{"0-768 k60 c0 v102"} << 2880;
    // The fermata doubles the 768 sounding ticks to 1536, and the end of track moves past the
    // music's 960 to meet the release.
    QTest::newRow("fermata release past the end")
        << "[\\fermata(c1/4)]" << 0 << QStringList{"0-1536 k60 c0 v102"} << 1536;
    // The doubled release would reach 1536, but the note stops at 960, where key 60 starts again.
    QTest::newRow("a lengthened note ends where the same key starts again")
        << "[\\fermata(c1/4) c/4]" << 0 << QStringList{"0-960 k60 c0 v102", "960-1728 k60 c0 v102"} << 1920;
    QTest::newRow("percussion key 39 on channel 9")
        << "[d#-1/4 d#-1/8 _/8]" << 9 << QStringList{"0-768 k39 c9 v102", "960-1344 k39 c9 v102"} << 1920;
    QTest::newRow("chord")
        << "[{c1/2, e, g}]" << 0 << QStringList{"0-1536 k60 c0 v102", "0-1536 k64 c0 v102", "0-1536 k67 c0 v102"}
        << 1920;
    QTest::newRow("articulations")
        << "[\\stacc(c1/4) \\ten(d) \\accent(e) \\marcato(f)]" << 0
        << QStringList{"0-480 k60 c0 v102", "960-1824 k62 c0 v102", "1920-2688 k64 c0 v112", "2880-3648 k65 c0 v122"}
        << 3840;
    QTest::newRow("slur plays legato")
        << "[\\slur(c1/4 d) e]" << 0
        << QStringList{"0-960 k60 c0 v102", "960-1920 k62 c0 v102", "1920-2688 k64 c0 v102"} << 2880;
    // c1*5/16 is 1200 ticks and sounds 960; d/16 starts at 1200 and sounds 192 of its 240; the
    // dotted quarter starts at 1440 and sounds 1152 of its 1440.
    QTest::newRow("odd lengths never move an onset")
        << "[c1*5/16 d/16 e/4.]" << 0
        << QStringList{"0-960 k60 c0 v102", "1200-1392 k62 c0 v102", "1440-2592 k64 c0 v102"} << 2880;
    QTest::newRow("empty music") << "[]" << 0 << QStringList{} << 0;
}

void TestMidiExport::notes()
{
    QFETCH(QString, gmn);
    QFETCH(int, channel);
    QFETCH(QStringList, expected);
    QFETCH(int, end);

    // Starts as a failure code so the comparison fails when exportFile returns before writing rc.
    GuidoErrCode rc = guidoErrActionFailed;
    const MidiFile file = exportFile(gmn, scoreParams(channel), &rc);
    QCOMPARE(rc, guidoNoErr);
    QVERIFY(file.valid);
    QCOMPARE(file.format, 0);
    QCOMPARE(file.division, 960);
    QCOMPARE(file.tempoEvents, 1);
    QCOMPARE(file.tempo, 600000L);
    QCOMPARE(describe(file.notes), expected);
    QCOMPARE(file.endOfTrack, long(end));
}

void TestMidiExport::onsetsMatchTheVoiceMap()
{
    const QString gmn = QStringLiteral(
        "[\\meter<\"4/4\"> c1/8. d/16 e/12 f g a/20 b c2 d e \\tie(f/4 f/8) _/8 {g1/4, b} a/6 b c2/4. d/16 e]");
    Score score(gmn);
    QVERIFY(score.gr);
    QList<long> fromMap;
    for (const auto& entry : score.voiceMap(1)) {
        // Voice map dates are fractions of a whole note, and a whole is 4 × 960 = 3840 ticks, so
        // c1/8. at 0 and d/16 at 3/16 give ticks 0 and 720.
        const long start = long(entry.first.first.num) * 3840 / entry.first.first.denom;
        // Every date must land on a whole tick; the /20 notes, for example, step by 3840 / 20 =
        // 192.
        QCOMPARE(long(entry.first.first.num) * 3840 % entry.first.first.denom, 0L);
        if (!fromMap.contains(start))
            fromMap << start;
    }
    const MidiFile file = exportFile(gmn, scoreParams());
    QVERIFY(file.valid);
    QList<long> fromFile;
    for (const MidiNote& n : file.notes) {
        if (!fromFile.contains(n.on))
            fromFile << n.on;
    }
    // every start has a note except the rest's and the tied continuation's
    for (long on : fromFile)
        QVERIFY2(fromMap.contains(on), qPrintable(QString::number(on)));
    // The map also has starts for the rest and the tied continuation, which sound no note of their
    // own, hence two fewer.
    QCOMPARE(fromFile.size(), fromMap.size() - 2);
}

void TestMidiExport::voiceChannelsAndTempo()
{
    Guido2MidiParams params = scoreParams(3);
    params.tempo = 60;
    // Only voice 2 is redirected; voice 1 keeps channel 3 from the parameters, and tempo 60 gives
    // 60,000,000 / 60 = 1,000,000 microseconds per quarter.
    params.voiceToChannel[2] = 5;
    const MidiFile file = exportFile(QStringLiteral("{[c1/2], [e1/4 f]}"), params);
    QVERIFY(file.valid);
    QCOMPARE(file.tempo, 1000000L);
    QCOMPARE(describe(file.notes),
             (QStringList{"0-1536 k60 c3 v102", "0-768 k64 c5 v102", "960-1728 k65 c5 v102"}));
}

void TestMidiExport::errors_data()
{
    QTest::addColumn<QString>("gmn");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("badPath");
    QTest::addColumn<int>("expected");

    QTest::newRow("no ticks") << "[c]" << 0 << 0 << false << int(guidoErrBadParameter);
    QTest::newRow("channel beyond 15") << "[c]" << 960 << 16 << false << int(guidoErrBadParameter);
    QTest::newRow("unwritable path") << "[c]" << 960 << 0 << true << int(guidoErrFileAccess);
    // 100000 wholes are 384,000,000 ticks at 960 per quarter, more than the 28 bits a MIDI
    // variable-length quantity can hold.
    QTest::newRow("longer than a MIDI file holds") << "[c*100000]" << 960 << 0 << false << int(guidoErrBadParameter);
}

void TestMidiExport::errors()
{
    QFETCH(QString, gmn);
    QFETCH(int, ticks);
    QFETCH(int, channel);
    QFETCH(bool, badPath);
    QFETCH(int, expected);

    Score score(gmn, nullptr, false);
    QVERIFY(score.ar);
    Guido2MidiParams params = scoreParams(channel);
    params.ticks = ticks;
    // A path under directories that do not exist, so opening the file fails.
    const QByteArray path = badPath ? QByteArray("/nonexistent-dir/x/out.mid")
                                    : QFile::encodeName(m_dir.filePath(QStringLiteral("err.mid")));
    QCOMPARE(int(GuidoAR2MIDIFile(score.ar, path.constData(), &params)), expected);
    // The null-handle and null-parameter checks run for every row, whatever that row's own error.
    QCOMPARE(GuidoAR2MIDIFile(nullptr, path.constData(), &params), guidoErrInvalidHandle);
    QCOMPARE(GuidoAR2MIDIFile(score.ar, path.constData(), nullptr), guidoErrBadParameter);
}

QTEST_MAIN(TestMidiExport)
#include "tst_midiexport.moc"
