// test-labels: tsan
#include "logcapture.h"
#include "wavrecorder.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <thread>
#include <vector>

namespace {

// A known, non-repeating signal.
short knownSample(std::size_t i)
{
    // Multiplies the index by a fixed odd constant in std::size_t arithmetic, shifts right by 13
    // and keeps the low 16 bits, so neighbouring indices give unrelated values that the order
    // check in fullRingDropsAndSaysSo can tell apart.
    return short(uint16_t((i * 2654435761u) >> 13));
}

// Appends the low size bytes of value, least significant first: value 0x1234 with size 2 appends
// 0x34, then 0x12.
void appendLe(QByteArray& bytes, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.append(char((value >> (8 * i)) & 0xff));
}

// The WAV file, written out by hand: mono, 16 bits, 44100 Hz.
QByteArray expectedWav(const std::vector<short>& samples)
{
    // Two bytes per mono 16-bit sample: 100003 samples give a data chunk of 200006 bytes.
    const uint32_t data = uint32_t(samples.size() * 2);
    QByteArray bytes("RIFF");
    // The RIFF size counts everything after this field: "WAVE" (4), the fmt chunk header and body
    // (8 + 16) and the data chunk header (8) make 36, plus the sample bytes.
    appendLe(bytes, 36 + data, 4);
    bytes.append("WAVEfmt ");
    // The fmt body is 16 bytes long, with format tag 1 (integer PCM) and 1 channel.
    appendLe(bytes, 16, 4);
    appendLe(bytes, 1, 2);
    appendLe(bytes, 1, 2);
    appendLe(bytes, 44100, 4);
    // Byte rate is 44100 frames × 1 channel × 2 bytes = 88200.
    appendLe(bytes, 88200, 4);
    // Block align is 2 bytes per frame, followed by 16 bits per sample.
    appendLe(bytes, 2, 2);
    appendLe(bytes, 16, 2);
    bytes.append("data");
    appendLe(bytes, data, 4);
    // The cast to uint16_t writes negative samples as their two's-complement bit pattern.
    for (short s : samples)
        appendLe(bytes, uint16_t(s), 2);
    return bytes;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file yields an empty array, so the comparison with the expected
    // bytes fails instead of reading nothing silently.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Pushes from a thread of its own, in buffers of 512 at about twice the
// real-time rate, as an audio callback would.
void pushFromAnotherThread(WavRecorder& recorder, const std::vector<short>& samples)
{
    // The lambda captures by reference; this holds only because the function joins the thread
    // before returning.
    std::thread callback([&recorder, &samples]() {
        for (std::size_t i = 0; i < samples.size(); ++i) {
            recorder.push(samples[i]);
            // Sleeps 5 ms after every 512th sample; 512 samples last about 11.6 ms at 44100 Hz,
            // hence roughly twice the real-time rate.
            if (i % 512 == 511)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    callback.join();
}

} // namespace

class TestWavRecorder : public QObject
{
    Q_OBJECT

private slots:
    void recordsKnownInputByteForByte();
    void onlyWhatIsPushedWhileOpen();
    void fullRingDropsAndSaysSo();

private:
    QTemporaryDir m_dir;
    // Collects log lines from info level up, so the cases can look for the drop report.
    TestSupport::LogCapture m_log{QsLogging::InfoLevel};
};

// Several times round a small ring: the file is exactly the one written by hand.
void TestWavRecorder::recordsKnownInputByteForByte()
{
    // 100003 is not a multiple of 512, so the last buffer pushed is a partial one.
    std::vector<short> samples(100003);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = knownSample(i);
    WavRecorder recorder(0.5);
    const QString path = m_dir.filePath("capture.wav");
    QCOMPARE(recorder.open(path, true), WavWriter::StatusSuccess);
    QVERIFY(recorder.isOpen());
    pushFromAnotherThread(recorder, samples);
    recorder.close();
    QVERIFY(!recorder.isOpen());
    QCOMPARE(readFile(path), expectedWav(samples));
    // The recording must not be readable by the group or by others.
    QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    // When the writer keeps up, no drop report may appear.
    QVERIFY(!m_log.take().contains("lost"));
}

void TestWavRecorder::onlyWhatIsPushedWhileOpen()
{
    WavRecorder recorder;
    // Pushes made before open are discarded; the first file must hold only firstSamples.
    for (int i = 0; i < 100; ++i)
        recorder.push(short(-1));

    const QString first = m_dir.filePath("first.wav");
    QCOMPARE(recorder.open(first), WavWriter::StatusSuccess);
    std::vector<short> firstSamples(1000);
    for (std::size_t i = 0; i < firstSamples.size(); ++i)
        firstSamples[i] = knownSample(i);
    pushFromAnotherThread(recorder, firstSamples);

    // A second recording finishes the first one.
    const QString second = m_dir.filePath("second.wav");
    // Opening again while a recording is open must close the first file complete.
    QCOMPARE(recorder.open(second), WavWriter::StatusSuccess);
    const std::vector<short> secondSamples{1, -2, 3, -4, 5};
    pushFromAnotherThread(recorder, secondSamples);
    recorder.close();
    for (int i = 0; i < 100; ++i)
        recorder.push(short(-1));
    // Pushes after close go nowhere, and a second close is accepted.
    recorder.close();

    QCOMPARE(readFile(first), expectedWav(firstSamples));
    QCOMPARE(readFile(second), expectedWav(secondSamples));

    // A missing parent directory gives StatusCreateFailed and leaves the recorder closed.
    QCOMPARE(recorder.open(m_dir.filePath("no/such/folder.wav")), WavWriter::StatusCreateFailed);
    QVERIFY(!recorder.isOpen());
}

// Pushed faster than any writer keeps up: what does not fit is dropped and
// counted, and what is kept stays in order.
void TestWavRecorder::fullRingDropsAndSaysSo()
{
    const std::size_t count = 200000;
    WavRecorder recorder(0.1);
    const QString path = m_dir.filePath("flood.wav");
    m_log.take();
    QCOMPARE(recorder.open(path), WavWriter::StatusSuccess);
    // Pushed from this thread with no pauses, far faster than the writer drains the small ring.
    for (std::size_t i = 0; i < count; ++i)
        recorder.push(knownSample(i));
    recorder.close();

    const QByteArray wav = readFile(path);
    // 44 is the header size written by expectedWav; every byte after it belongs to two-byte
    // samples.
    QVERIFY(wav.size() >= 44);
    const std::size_t kept = std::size_t(wav.size() - 44) / 2;
    const QRegularExpressionMatch lost =
        QRegularExpression(QStringLiteral("the recording lost (\\d+) samples")).match(m_log.take());
    QVERIFY(lost.hasMatch());
    // Every pushed sample is either in the file or counted in the drop report.
    QCOMPARE(kept + lost.captured(1).toULongLong(), count);
    // 4410 samples are 0.1 s at 44100 Hz.
    QVERIFY(kept >= 4410);
    std::size_t next = 0;
    for (std::size_t k = 0; k < kept; ++k) {
        // Rebuilds each little-endian sample from its two bytes.
        const short s = short(uint8_t(wav[int(44 + 2 * k)]) | uint8_t(wav[int(45 + 2 * k)]) << 8);
        // Advances through the pushed sequence to the next index with an equal value and never
        // goes back, so the kept samples must appear in the order they were pushed.
        while (next < count && knownSample(next) != s)
            ++next;
        QVERIFY2(next < count, qPrintable(QString("sample %1 is out of order").arg(k)));
        ++next;
    }
}

QTEST_GUILESS_MAIN(TestWavRecorder)
#include "tst_wavrecorder.moc"
