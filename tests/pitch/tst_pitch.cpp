/*
 * Checks the Pitch helpers against hand-made tables: frequency to note and octave, note and octave
 * to frequency, MIDI numbers, note names and score-to-MIDI octaves. Each _data function fills a
 * table, and Qt Test runs the matching test over it row by row. A last test sends every note of
 * octaves 0 to 8 through noteToFreq and back through freqToNote.
 */
#include "pitch.h"

#include <QtTest>

#include <cmath>
#include <limits>

// Lets Pitch::Note travel in QTest data columns and through QFETCH.
Q_DECLARE_METATYPE(Pitch::Note)

class TestPitch : public QObject
{
    Q_OBJECT

private slots:
    void freqToNote_data();
    void freqToNote();
    void noteToFreq_data();
    void noteToFreq();
    void midiNote_data();
    void midiNote();
    void noteToStr_data();
    void noteToStr();
    void gmnOctaves_data();
    void gmnOctaves();
    void everyNoteSurvivesTheRoundTrip();
};

void TestPitch::freqToNote_data()
{
    QTest::addColumn<double>("frequency");
    QTest::addColumn<Pitch::Note>("note");
    QTest::addColumn<int>("octave");

    QTest::newRow("A4") << 440.0 << Pitch::A << 4;
    QTest::newRow("middle C") << 261.63 << Pitch::C << 4;
    // Half a semitone above 440 Hz is 440·2^(1/24) ≈ 452.89 Hz, so these two rows sit on either
    // side of that boundary. Likewise, C4's lower boundary is 261.63·2^(-1/24) ≈ 254.18 Hz.
    QTest::newRow("below half a semitone above A4") << 452.8 << Pitch::A << 4;
    QTest::newRow("above half a semitone above A4") << 453.0 << Pitch::ASharp << 4;
    QTest::newRow("B3 just below the C4 boundary") << 254.1 << Pitch::B << 3;
    QTest::newRow("C4 just above the B3 boundary") << 254.3 << Pitch::C << 4;
    // Low frequencies around C0: 15 Hz must still read as C0, 14 Hz as no note, and 7.5 Hz, about
    // an octave lower, as C-1.
    QTest::newRow("15 Hz is C0 (m = 0)") << 15.0 << Pitch::C << 0;
    QTest::newRow("16 Hz is C0") << 16.0 << Pitch::C << 0;
    QTest::newRow("14 Hz has no note (m = -2)") << 14.0 << Pitch::NONE << 0;
    QTest::newRow("7.5 Hz is C-1 (m = -12)") << 7.5 << Pitch::C << -1;
    // Zero, negative, infinite and NaN input must all give NONE with octave 0.
    QTest::newRow("zero") << 0.0 << Pitch::NONE << 0;
    QTest::newRow("negative") << -5.0 << Pitch::NONE << 0;
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << Pitch::NONE << 0;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << Pitch::NONE << 0;
}

void TestPitch::freqToNote()
{
    QFETCH(double, frequency);
    QFETCH(Pitch::Note, note);
    QFETCH(int, octave);

    // Outputs start at values no row expects, so a case that leaves them unwritten fails. The NONE
    // rows therefore require the octave to be reset to 0.
    Pitch::Note foundNote = Pitch::G;
    int foundOctave = 99;
    Pitch::freqToNote(frequency, foundNote, foundOctave);
    QCOMPARE(foundNote, note);
    QCOMPARE(foundOctave, octave);
}

void TestPitch::noteToFreq_data()
{
    QTest::addColumn<Pitch::Note>("note");
    QTest::addColumn<int>("octave");
    QTest::addColumn<double>("frequency");

    QTest::newRow("A4") << Pitch::A << 4 << 440.0;
    QTest::newRow("A0") << Pitch::A << 0 << 27.5;
    QTest::newRow("middle C") << Pitch::C << 4 << 261.6255653005986;
    QTest::newRow("C0") << Pitch::C << 0 << 16.351597831287414;
    QTest::newRow("B7") << Pitch::B << 7 << 3951.066410048992;
    // Both NONE rows expect the same 13.75·2^-0.75 ≈ 8.176 Hz, so for NONE the octave does not
    // change the result.
    QTest::newRow("NONE, octave 4") << Pitch::NONE << 4 << 13.75 * std::pow(2.0, -0.75);
    QTest::newRow("NONE, octave -3") << Pitch::NONE << -3 << 8.175798915643707;
}

void TestPitch::noteToFreq()
{
    QFETCH(Pitch::Note, note);
    QFETCH(int, octave);
    QFETCH(double, frequency);

    // Absolute tolerance of 1e-9 Hz. On failure the actual value is printed to 17 significant
    // digits, so it can be set beside the table.
    QVERIFY2(std::fabs(Pitch::noteToFreq(note, octave) - frequency) < 1e-9,
             qPrintable(QString::number(Pitch::noteToFreq(note, octave), 'g', 17)));
}

void TestPitch::midiNote_data()
{
    QTest::addColumn<Pitch::Note>("note");
    QTest::addColumn<int>("octave");
    QTest::addColumn<int>("midi");

    QTest::newRow("middle C") << Pitch::C << 4 << 60;
    QTest::newRow("A4") << Pitch::A << 4 << 69;
    // C at octave -1 is MIDI 0 and G9 is 12·9 + 12 + 7 = 127, the two ends of the range. NONE maps
    // to 0.
    QTest::newRow("C-1 is the lowest MIDI note") << Pitch::C << -1 << 0;
    QTest::newRow("G9 is the highest MIDI note") << Pitch::G << 9 << 127;
    QTest::newRow("NONE") << Pitch::NONE << 4 << 0;
}

void TestPitch::midiNote()
{
    QFETCH(Pitch::Note, note);
    QFETCH(int, octave);
    QFETCH(int, midi);

    QCOMPARE(Pitch::midiNote(note, octave), midi);
}

void TestPitch::noteToStr_data()
{
    QTest::addColumn<int>("note");
    QTest::addColumn<QString>("name");

    // Indices 0 to 12 follow the enum order, with 12 expected to print NONE. The extra row of 13
    // checks that a value past the enum also falls back to NONE.
    const QStringList names = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B", "NONE"};
    for (int i = 0; i < names.size(); ++i)
        QTest::newRow(qPrintable(names.at(i))) << i << names.at(i);
    QTest::newRow("outside the enum") << 13 << "NONE";
}

void TestPitch::noteToStr()
{
    QFETCH(int, note);
    QFETCH(QString, name);

    QCOMPARE(QString::fromLatin1(Pitch::noteToStr(static_cast<Pitch::Note>(note))), name);
}

void TestPitch::gmnOctaves_data()
{
    QTest::addColumn<int>("gmnOctave");
    QTest::addColumn<int>("midiOctave");

    // Score octave n maps to MIDI octave n + 3. For example, score octave 1 gives octave 4, whose
    // C is MIDI 60.
    QTest::newRow("score octave 1 holds middle C") << 1 << 4;
    QTest::newRow("octave 0") << 0 << 3;
    QTest::newRow("octave -1") << -1 << 2;
    QTest::newRow("octave 2") << 2 << 5;
}

void TestPitch::gmnOctaves()
{
    QFETCH(int, gmnOctave);
    QFETCH(int, midiOctave);

    QCOMPARE(Pitch::gmnToMidiOctave(gmnOctave), midiOctave);
    // The converted octave names the same C as the score does.
    QCOMPARE(Pitch::midiNote(Pitch::C, Pitch::gmnToMidiOctave(gmnOctave)), 12 * midiOctave + 12);
}

void TestPitch::everyNoteSurvivesTheRoundTrip()
{
    for (int octave = 0; octave <= 8; ++octave) {
        for (int n = Pitch::C; n <= Pitch::B; ++n) {
            Pitch::Note note = Pitch::NONE;
            int foundOctave = -1;
            Pitch::freqToNote(Pitch::noteToFreq(static_cast<Pitch::Note>(n), octave), note, foundOctave);
            QCOMPARE(int(note), n);
            QCOMPARE(foundOctave, octave);
        }
    }
}

QTEST_APPLESS_MAIN(TestPitch)
#include "tst_pitch.moc"
