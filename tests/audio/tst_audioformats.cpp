/*
 * Tests AudioFormats::read on Ogg Vorbis files and WavWriter on WAV output. initTestCase makes
 * every fixture in a temporary folder: clean files with sox, damaged copies derived from them, and
 * a binary resource registered for the ":/" and "qrc:/" paths. read hands back a heap buffer that
 * the caller owns, and null on failure. The tests compare statuses, sample counts and channel
 * layouts, and match expected messages in the lines LogCapture collects; init empties it before
 * each test function. The WAV tests read the written files back and check header sizes and samples
 * byte by byte.
 */
#include "audiobuffer.h"
#include "audioformats.h"
#include "debugging.h"
#include "logcapture.h"
#include "wavwriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QResource>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

Q_DECLARE_METATYPE(AudioFormats::Type)
Q_DECLARE_METATYPE(AudioFormats::Status)
Q_DECLARE_METATYPE(WavWriter::Status)

namespace {
// 3 × 44100 × 2 = 264600 samples.
const int kThreeSeconds = 3 * 44100 * 2; // samples of a 3-second stereo buffer

// Reads the little-endian 32-bit value at `at`, where the byte at `at` is least significant; at +
// 3 must lie inside data.
quint32 le32(const QByteArray& data, int at)
{
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(data.at(at + i));
    return value;
}

// True when the left sample equals the right one in every frame from fromFrame on. A trailing odd
// sample is not compared, and an empty range counts as equal.
bool channelsEqual(const AudioBuffer& buffer, qint64 fromFrame)
{
    const std::vector<short>& samples = buffer.getSamples();
    for (size_t i = size_t(2 * fromFrame); i + 1 < samples.size(); i += 2) {
        if (samples[i] != samples[i + 1])
            return false;
    }
    return true;
}

// An empty buffer counts as silent.
bool silent(const AudioBuffer& buffer)
{
    for (short sample : buffer.getSamples()) {
        if (sample != 0)
            return false;
    }
    return true;
}
} // namespace

// Ogg Vorbis reading and WAV writing. The Ogg fixtures are made with sox
// when the test starts; nothing binary is kept in the source tree.
class TestAudioFormats : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void readStatus_data();
    void readStatus();
    void stereoIsReadAsItIs();
    void monoIsSpreadOverBothChannels();
    void chainedLinksKeepTheirOwnLayout();
    void trimmedReads_data();
    void trimmedReads();
    void truncatedFileKeepsWhatWasDecoded();
    void damagedFileEnds();
    void wavHeaderByteByByte();
    void wavHeaderOfAStereoFile();
    void wavOpen_data();
    void wavOpen();
    void wavSecondOpenClosesTheFirst();
    void wavPrivateFile_data();
    void wavPrivateFile();
    void wavWriters();
    void wavWriteAndCloseFromTwoThreads();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // True only when sox ends normally within 60 s with exit code 0; otherwise the arguments and
    // sox's error output are logged.
    bool sox(const QStringList& arguments);
    // Reads a fixture by name and owns the result; on a failed read the pointer is null and a
    // warning names the status, so callers only need to QVERIFY the pointer.
    std::unique_ptr<AudioBuffer> readOk(const QString& name, double start = 0.0, double length = 0.0);

    // Holds the fixtures and every file the tests write; it is removed with the test object.
    QTemporaryDir m_dir;
    std::unique_ptr<TestSupport::LogCapture> m_log;
    // The path of the compiled resource file, kept so that cleanupTestCase can unregister it.
    QString m_resource;
};

bool TestAudioFormats::sox(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("sox"), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("sox %s: %s", qPrintable(arguments.join(' ')), process.readAllStandardError().constData());
        return false;
    }
    return true;
}

void TestAudioFormats::initTestCase()
{
    QVERIFY(m_dir.isValid());
    Debugging::initialize();
    // Captured at debug level so that messages such as "detected as an OGG file" are among the
    // lines.
    m_log = std::make_unique<TestSupport::LogCapture>(QsLogging::DebugLevel);
    QVERIFY(m_log->isValid());

    // Without sox no fixture exists, so the whole case stops here.
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty(), "sox makes the Ogg fixtures");
    // sox's null input at the 44100 Hz rate the reader accepts; only rate22050.ogg is made at
    // another rate.
    const QStringList silence = {"-n", "-r", "44100"};
    // Left and right differ, so that a swap or a mix would show; the noise
    // makes pages enough for a cut or a damage in the middle to leave some.
    // Repeatable (-R), so that the damaged copies are the same on every run;
    // not the others, whose random stream serial numbers make chaining valid.
    QVERIFY(sox(QStringList{"-R"} + silence
                + QStringList{"-c", "2", path("stereo.ogg"), "synth", "3", "sine", "440", "whitenoise", "vol", "0.5"}));
    QVERIFY(sox(silence + QStringList{"-c", "1", path("mono.ogg"), "synth", "3", "sine", "440"}));
    // One second of stereo with a different tone in each channel, the first link of both chained
    // files.
    QVERIFY(sox(silence + QStringList{"-c", "2", path("short.ogg"), "synth", "1", "sine", "440", "sine", "660"}));
    QVERIFY(sox(silence + QStringList{"-c", "1", path("shortmono.ogg"), "synth", "1", "sine", "330"}));
    // Three channels, for the channel count check.
    QVERIFY(sox(silence + QStringList{"-c", "3", path("three.ogg"), "synth", "1", "sine", "440"}));
    // A real WAV file, which the reader must refuse.
    QVERIFY(sox(silence + QStringList{"-c", "2", path("sound.wav"), "synth", "1", "sine", "440"}));
    QVERIFY(sox({"-n", "-r", "22050", "-c", "2", path("rate22050.ogg"), "synth", "1", "sine", "440"}));
    // The same bytes under an upper-case extension, for choosing the type by name.
    QVERIFY(QFile::copy(path("short.ogg"), path("sound.OGG")));
    // A folder with an Ogg name, which exists but cannot be opened as a file.
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder.ogg")));

    QFile stereoFile(path("stereo.ogg"));
    QVERIFY(stereoFile.open(QIODevice::ReadOnly));
    const QByteArray stereo = stereoFile.readAll();
    QVERIFY(stereo.size() > 20000);

    // A fixed seed, so garbage.ogg and the damage are the same bytes on every run.
    QRandomGenerator random(1234);
    QByteArray noise(20000, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(random.bounded(256));

    const auto write = [this](const QString& name, const QByteArray& data) {
        QFile file(path(name));
        return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
    };
    QVERIFY(write("garbage.ogg", noise));
    // Only the first half of the bytes, cut at an arbitrary point.
    QVERIFY(write("truncated.ogg", stereo.left(stereo.size() / 2)));
    QByteArray damaged = stereo;
    // 3000 bytes from a third of the way in are overwritten with noise; the size stays the same.
    damaged.replace(damaged.size() / 3, 3000, noise.left(3000));
    QVERIFY(write("damaged.ogg", damaged));

    // Joins whole files byte after byte into one chained stream; false when any part cannot be
    // opened.
    const auto concatenate = [this, &write](const QString& name, const QStringList& parts) {
        QByteArray data;
        for (const QString& part : parts) {
            QFile file(path(part));
            if (!file.open(QIODevice::ReadOnly))
                return false;
            data += file.readAll();
        }
        return write(name, data);
    };
    // One second of stereo then one second of mono: 2 s in all.
    QVERIFY(concatenate("chained.ogg", {"short.ogg", "shortmono.ogg"}));
    // A valid first link followed by a 22050 Hz link, so the rate check must hold for every link
    // and not only the first.
    QVERIFY(concatenate("chainedrate.ogg", {"short.ogg", "rate22050.ogg"}));

    // A resource file made on the spot, for the ":/" and "qrc:/" paths.
    const QString rcc = QLibraryInfo::location(QLibraryInfo::BinariesPath) + QStringLiteral("/rcc");
    // short.ogg appears as a.ogg under the /sounds prefix, which gives ":/sounds/a.ogg" and
    // "qrc:/sounds/a.ogg".
    QVERIFY(write("sounds.qrc", "<RCC><qresource prefix=\"/sounds\"><file alias=\"a.ogg\">short.ogg</file>"
                                "</qresource></RCC>"));
    m_resource = path("sounds.rcc");
    QProcess process;
    process.setWorkingDirectory(m_dir.path());
    // Run in the fixture folder, so that the relative file name in sounds.qrc is found.
    process.start(rcc, {"-binary", "sounds.qrc", "-o", m_resource});
    QVERIFY(process.waitForFinished(60000) && process.exitCode() == 0);
    QVERIFY(QResource::registerResource(m_resource));
}

void TestAudioFormats::cleanupTestCase()
{
    QResource::unregisterResource(m_resource);
}

void TestAudioFormats::init()
{
    // Drops the lines of earlier test functions, so each one matches only what it logged itself.
    m_log->takeLines();
}

std::unique_ptr<AudioBuffer> TestAudioFormats::readOk(const QString& name, double start, double length)
{
    AudioBuffer* buffer = nullptr;
    const AudioFormats::Status status =
        AudioFormats::read(&buffer, path(name), AudioFormats::TypeByName, start, length);
    // Owned at once, so the buffer is freed on every path out of the function.
    std::unique_ptr<AudioBuffer> owned(buffer);
    if (status != AudioFormats::StatusSuccess || !buffer)
        qWarning("reading %s gave status %d", qPrintable(name), int(status));
    return owned;
}

void TestAudioFormats::readStatus_data()
{
    QTest::addColumn<QString>("source"); // "@" stands for the fixture folder
    QTest::addColumn<AudioFormats::Type>("type");
    QTest::addColumn<AudioFormats::Status>("status");
    QTest::addColumn<QString>("logged");

    const AudioFormats::Type byName = AudioFormats::TypeByName;
    const AudioFormats::Type ogg = AudioFormats::TypeOggVorbis;
    QTest::newRow("Ogg by name") << "@/stereo.ogg" << byName << AudioFormats::StatusSuccess
                                 << "@/stereo.ogg detected as an OGG file";
    // An empty expected message means the log is not checked.
    QTest::newRow("name in upper case") << "@/sound.OGG" << byName << AudioFormats::StatusSuccess << "";
    QTest::newRow("Ogg by type") << "@/stereo.ogg" << ogg << AudioFormats::StatusSuccess << "";
    QTest::newRow("file URL") << "file://@/stereo.ogg" << byName << AudioFormats::StatusSuccess << "";
    QTest::newRow("qrc URL") << "qrc:/sounds/a.ogg" << byName << AudioFormats::StatusSuccess << "";
    QTest::newRow("resource path") << ":/sounds/a.ogg" << ogg << AudioFormats::StatusSuccess << "";
    QTest::newRow("WAV by name") << "@/sound.wav" << byName << AudioFormats::StatusUnsupported
                                 << "@/sound.wav is unsupported";
    QTest::newRow("WAV read as Ogg") << "@/sound.wav" << ogg << AudioFormats::StatusCorrupt
                                     << "file does not appear to be an Ogg bitstream (file=@/sound.wav)";
    QTest::newRow("type 1") << "@/stereo.ogg" << AudioFormats::Type(1) << AudioFormats::StatusUnsupported
                            << "is unsupported";
    QTest::newRow("missing file") << "@/nothere.ogg" << byName << AudioFormats::StatusMissing
                                  << "@/nothere.ogg is missing";
    // The message must give the URL as it was passed.
    QTest::newRow("missing resource names the URL")
        << "qrc:/x.ogg" << byName << AudioFormats::StatusMissing << "audio-fmt  qrc:/x.ogg is missing";
    QTest::newRow("empty path") << "" << byName << AudioFormats::StatusMissing << "is missing";
    QTest::newRow("a folder") << "@/folder.ogg" << byName << AudioFormats::StatusOpenFailed
                              << "could not open @/folder.ogg";
    QTest::newRow("garbage") << "@/garbage.ogg" << byName << AudioFormats::StatusCorrupt
                             << "file does not appear to be an Ogg bitstream";
    QTest::newRow("22050 Hz") << "@/rate22050.ogg" << byName << AudioFormats::StatusCorrupt
                              << "sample rate 22050Hz is not supported; 44100Hz expected";
    QTest::newRow("3 channels") << "@/three.ogg" << byName << AudioFormats::StatusCorrupt
                                << "3 channels are not supported";
    QTest::newRow("a link at 22050 Hz") << "@/chainedrate.ogg" << byName << AudioFormats::StatusCorrupt
                                        << "sample rate 22050Hz is not supported";
}

void TestAudioFormats::readStatus()
{
    QFETCH(QString, source);
    QFETCH(AudioFormats::Type, type);
    QFETCH(AudioFormats::Status, status);
    QFETCH(QString, logged);
    source.replace(QLatin1Char('@'), m_dir.path());
    logged.replace(QLatin1Char('@'), m_dir.path());

    AudioBuffer dummy;
    // Starting from a real address shows whether read left the pointer unset: success must give a
    // new buffer and failure must set null.
    AudioBuffer* buffer = &dummy; // must be replaced in every case
    QCOMPARE(AudioFormats::read(&buffer, source, type, 0.0, 0.0), status);
    // Never takes ownership of the stack buffer.
    std::unique_ptr<AudioBuffer> owned(buffer == &dummy ? nullptr : buffer);
    if (status == AudioFormats::StatusSuccess) {
        QVERIFY(buffer && buffer != &dummy);
        QCOMPARE(buffer->getChannelCount(), 2);
        QCOMPARE(buffer->getSampleRate(), 44100);
        QCOMPARE(buffer->getSampleFormat(), 0);
        QVERIFY(buffer->getSampleCount() > 0);
    } else {
        QVERIFY(buffer == nullptr);
    }
    if (!logged.isEmpty()) {
        const QStringList lines = m_log->takeLines();
        // Matched as a substring of any captured line; on a mismatch every line is printed.
        QVERIFY2(!lines.filter(logged).isEmpty(), qPrintable(lines.join('\n')));
    }
}

void TestAudioFormats::stereoIsReadAsItIs()
{
    const std::unique_ptr<AudioBuffer> buffer = readOk(QStringLiteral("stereo.ogg"));
    QVERIFY(buffer);
    QCOMPARE(buffer->getSampleCount(), qint64(kThreeSeconds));
    QCOMPARE(buffer->getDuration(), 3.0);
    // The two channels were made different, so a mix or a copy of one channel into the other fails
    // here.
    QVERIFY(!channelsEqual(*buffer, 0));
}

void TestAudioFormats::monoIsSpreadOverBothChannels()
{
    // Taken in pairs, mono samples would play for half the time at twice the speed.
    const std::unique_ptr<AudioBuffer> buffer = readOk(QStringLiteral("mono.ogg"));
    QVERIFY(buffer);
    QCOMPARE(buffer->getSampleCount(), qint64(kThreeSeconds));
    QVERIFY(channelsEqual(*buffer, 0));
    QVERIFY(!silent(*buffer));
}

void TestAudioFormats::chainedLinksKeepTheirOwnLayout()
{
    const std::unique_ptr<AudioBuffer> buffer = readOk(QStringLiteral("chained.ogg"));
    QVERIFY(buffer);
    // 2 s × 44100 × 2 = 176400 samples; the stereo link differs between channels, and the mono
    // link from frame 44100 on must be equal in both.
    QCOMPARE(buffer->getSampleCount(), qint64(2 * 44100 * 2));
    QVERIFY(!channelsEqual(*buffer, 0));
    QVERIFY(channelsEqual(*buffer, 44100));
}

void TestAudioFormats::trimmedReads_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("length");
    QTest::addColumn<qint64>("samples");

    // A start of 0.5 s is frame 22050; a 1 s length is 88200 samples.
    QTest::newRow("a second from 0.5 s") << 0.5 << 1.0 << qint64(88200);
    QTest::newRow("from 1 s to the end") << 1.0 << 0.0 << qint64(176400);
    QTest::newRow("the first second") << 0.0 << 1.0 << qint64(88200);
    // Only 0.5 s is left after 2.5 s, which is 44100 samples.
    QTest::newRow("longer than what is left") << 2.5 << 1.0 << qint64(44100);
    // The read still succeeds and gives an empty buffer, since readOk's result must not be null.
    QTest::newRow("starting after the end") << 4.0 << 0.0 << qint64(0);
    QTest::newRow("untrimmed") << 0.0 << 0.0 << qint64(kThreeSeconds);
}

void TestAudioFormats::trimmedReads()
{
    QFETCH(double, start);
    QFETCH(double, length);
    QFETCH(qint64, samples);

    const std::unique_ptr<AudioBuffer> whole = readOk(QStringLiteral("stereo.ogg"));
    const std::unique_ptr<AudioBuffer> buffer = readOk(QStringLiteral("stereo.ogg"), start, length);
    QVERIFY(whole && buffer);
    QCOMPARE(buffer->getSampleCount(), samples);
    // The start in frames, truncated, times 2 channels: 0.5 s gives 22050 × 2 = 44100.
    const size_t offset = size_t(start * 44100) * 2;
    // Every 997th sample of the trimmed read must equal the whole read's sample at the same time.
    for (size_t i = 0; i < buffer->getSamples().size(); i += 997)
        QCOMPARE(buffer->getSamples()[i], whole->getSamples()[offset + i]);
}

void TestAudioFormats::truncatedFileKeepsWhatWasDecoded()
{
    const std::unique_ptr<AudioBuffer> whole = readOk(QStringLiteral("stereo.ogg"));
    const std::unique_ptr<AudioBuffer> buffer = readOk(QStringLiteral("truncated.ogg"));
    QVERIFY(whole && buffer);
    // Half of the bytes must give more than a quarter of the samples and fewer than all of them,
    // always whole frames, with the first 44100 samples unchanged.
    QVERIFY(buffer->getSampleCount() > kThreeSeconds / 4);
    QVERIFY(buffer->getSampleCount() < kThreeSeconds);
    QCOMPARE(buffer->getSampleCount() % 2, qint64(0));
    QVERIFY(std::equal(buffer->getSamples().begin(), buffer->getSamples().begin() + 44100,
                       whole->getSamples().begin()));
}

void TestAudioFormats::damagedFileEnds()
{
    QElapsedTimer timer;
    timer.start();
    AudioBuffer* buffer = nullptr;
    const AudioFormats::Status status =
        AudioFormats::read(&buffer, path("damaged.ogg"), AudioFormats::TypeByName, 0.0, 0.0);
    std::unique_ptr<AudioBuffer> owned(buffer);
    // The read of the damaged stream must end rather than loop.
    QVERIFY(timer.elapsed() < 10000);
    QVERIFY(status == AudioFormats::StatusSuccess || status == AudioFormats::StatusCorrupt);
    // A buffer is given exactly when the status is success.
    QCOMPARE(buffer != nullptr, status == AudioFormats::StatusSuccess);
    if (buffer)
        QVERIFY(buffer->getSampleCount() <= kThreeSeconds);
    // The damage is reported, whatever the decoder made of it.
    const QStringList lines = m_log->takeLines();
    QVERIFY2(!lines.filter(QStringLiteral("reading error (file=")).isEmpty()
                 || !lines.filter(QStringLiteral("appears to be corrupt")).isEmpty(),
             qPrintable(lines.join('\n')));
}

void TestAudioFormats::wavHeaderByteByByte()
{
    const QString file = path("capture.wav");
    WavWriter writer;
    // An all-zero description is accepted by open, as the "all zeros" row of wavOpen shows.
    const WavDesc zeros = {};
    QCOMPARE(writer.open(file, zeros), WavWriter::StatusSuccess);

    std::vector<short> samples(44100);
    // The values run across the whole 16-bit range; the cast to short wraps them.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<short>(i * 37 - 20000);
    writer.addData16(samples.data(), 1000);

    // Before the close the sizes are 0, and what was added is already on disk.
    QFile open(file);
    QVERIFY(open.open(QIODevice::ReadOnly));
    QByteArray data = open.readAll();
    open.close();
    // The 44-byte header and 1000 samples of 2 bytes.
    QCOMPARE(data.size(), 44 + 2000);
    QCOMPARE(le32(data, 4), 0u);
    QCOMPARE(le32(data, 40), 0u);

    writer.addData16(samples.data() + 1000, 44100 - 1000);
    writer.close();
    QVERIFY(!writer.isOpen());

    QVERIFY(open.open(QIODevice::ReadOnly));
    data = open.readAll();
    // 44 + 44100 × 2 = 88244 bytes; the RIFF size is 88244 - 8 = 88236 and the data size 88200.
    QCOMPARE(data.size(), 88244);
    const QByteArray header = QByteArray("RIFF") + QByteArray::fromHex("ac580100") + "WAVE" + "fmt "
        + QByteArray::fromHex("10000000" "0100" "0100" "44ac0000" "88580100" "0200" "1000") + "data"
        + QByteArray::fromHex("88580100");
    // Compared as hex, so a wrong byte shows where it lies.
    QCOMPARE(data.left(44).toHex(), header.toHex());
    QCOMPARE(le32(data, 4), 88236u);
    QCOMPARE(le32(data, 40), 88200u);
    // Samples from both sides of the split between the two calls, and the last one.
    for (int i : {0, 1, 999, 1000, 44099}) {
        const short sample = static_cast<short>(static_cast<unsigned char>(data.at(44 + 2 * i))
                                                | (static_cast<unsigned char>(data.at(45 + 2 * i)) << 8));
        QCOMPARE(sample, samples[size_t(i)]);
    }
}

void TestAudioFormats::wavHeaderOfAStereoFile()
{
    const QString file = path("stereo.wav");
    WavWriter writer;
    WavDesc desc = {};
    desc.channels = 2;
    desc.sampleRate = 22050;
    desc.bitsPerSample = 16;
    desc.formatChunkSize = 16;
    desc.audioFormat = 1;
    desc.byteRate = 12345; // derived fields are computed, not taken
    QCOMPARE(writer.open(file, desc), WavWriter::StatusSuccess);
    const short left[] = {1, 2, 3};
    const short right[] = {-1, -2, -3};
    // Three left and right pairs, interleaved: 6 samples, 12 bytes.
    writer.addData16lr(left, right, 3);
    writer.close();

    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray data = written.readAll();
    QCOMPARE(data.size(), 44 + 12);
    QCOMPARE(data.mid(20, 16).toHex(),
             QByteArray::fromHex("0100" "0200" "22560000" "88580100" "0400" "1000").toHex());
    // The RIFF size is the file size less 8: 56 - 8 = 48.
    QCOMPARE(le32(data, 4), 48u);
    QCOMPARE(le32(data, 40), 12u);
    QCOMPARE(data.mid(44).toHex(), QByteArray::fromHex("0100ffff0200feff0300fdff").toHex());
}

void TestAudioFormats::wavOpen_data()
{
    QTest::addColumn<int>("formatChunkSize");
    QTest::addColumn<int>("audioFormat");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("sampleRate");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QString>("name");
    QTest::addColumn<WavWriter::Status>("status");

    QTest::newRow("all zeros") << 0 << 0 << 0 << 0 << 0 << "a.wav" << WavWriter::StatusSuccess;
    QTest::newRow("explicit stereo PCM") << 16 << 1 << 2 << 44100 << 16 << "b.wav" << WavWriter::StatusSuccess;
    QTest::newRow("3 channels") << 0 << 0 << 3 << 0 << 0 << "c.wav" << WavWriter::StatusUnsupportedLayout;
    QTest::newRow("48000 Hz") << 0 << 0 << 1 << 48000 << 0 << "d.wav" << WavWriter::StatusUnsupportedLayout;
    QTest::newRow("8 bits") << 0 << 0 << 1 << 0 << 8 << "e.wav" << WavWriter::StatusUnsupportedFormat;
    QTest::newRow("format chunk of 18") << 18 << 0 << 1 << 0 << 0 << "f.wav" << WavWriter::StatusUnsupportedFormat;
    QTest::newRow("float samples") << 0 << 3 << 1 << 0 << 0 << "g.wav" << WavWriter::StatusUnsupportedFormat;
    // Both the layout (3 channels) and the format (24 bits) are wrong, and the format status is
    // the one returned.
    QTest::newRow("format is checked first") << 0 << 0 << 3 << 0 << 24 << "h.wav"
                                             << WavWriter::StatusUnsupportedFormat;
    // The folder does not exist, so the file cannot be made.
    QTest::newRow("folder missing") << 0 << 0 << 0 << 0 << 0 << "nowhere/i.wav" << WavWriter::StatusCreateFailed;
}

void TestAudioFormats::wavOpen()
{
    QFETCH(int, formatChunkSize);
    QFETCH(int, audioFormat);
    QFETCH(int, channels);
    QFETCH(int, sampleRate);
    QFETCH(int, bits);
    QFETCH(QString, name);
    QFETCH(WavWriter::Status, status);

    WavDesc desc = {};
    desc.formatChunkSize = uint32_t(formatChunkSize);
    desc.audioFormat = uint16_t(audioFormat);
    desc.channels = uint16_t(channels);
    desc.sampleRate = uint32_t(sampleRate);
    desc.bitsPerSample = uint16_t(bits);
    // The prefix keeps these names apart from the other tests' files in the shared folder.
    const QString file = path("open-" + name);
    WavWriter writer;
    QCOMPARE(writer.open(file, desc), status);
    QCOMPARE(writer.isOpen(), status == WavWriter::StatusSuccess);
    // A refused open leaves no file behind.
    QCOMPARE(QFile::exists(file), status == WavWriter::StatusSuccess);
    writer.close();
    writer.close(); // nothing left to close
}

void TestAudioFormats::wavSecondOpenClosesTheFirst()
{
    const WavDesc zeros = {};
    const short samples[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    WavWriter writer;
    QCOMPARE(writer.open(path("first.wav"), zeros), WavWriter::StatusSuccess);
    writer.addData16(samples, 10);
    // The second open ends first.wav with its 10 samples (20 bytes) and its sizes filled in.
    QCOMPARE(writer.open(path("second.wav"), zeros), WavWriter::StatusSuccess);
    writer.addData16(samples, 5);
    writer.close();
    writer.addData16(samples, 10); // no file: nothing happens

    for (const auto& expected : {qMakePair(QStringLiteral("first.wav"), 20u), qMakePair(QStringLiteral("second.wav"), 10u)}) {
        QFile file(path(expected.first));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        QCOMPARE(data.size(), int(44 + expected.second));
        // The RIFF size is 36 plus the data size, which is the file size less 8.
        QCOMPARE(le32(data, 4), 36 + expected.second);
        QCOMPARE(le32(data, 40), expected.second);
    }
}

// What may already lie at a fixed name in a shared directory.
void TestAudioFormats::wavPrivateFile_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<bool>("opens");

    QTest::newRow("nothing") << "" << true;
    QTest::newRow("own file, readable by all") << "file" << true;
    QTest::newRow("symbolic link") << "symlink" << false;
    QTest::newRow("dangling symbolic link") << "dangling" << false;
    QTest::newRow("hard link") << "hardlink" << false;
    QTest::newRow("fifo without reader") << "fifo" << false;
}

void TestAudioFormats::wavPrivateFile()
{
    QFETCH(QString, planted);
    QFETCH(bool, opens);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = dir.filePath("capture.wav");
    const QString victim = dir.filePath("victim.txt");
    const QByteArray victimText("the student's notes\n");
    {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(victimText);
    }
    if (planted == "file") {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1000, 'x'));
        file.close();
        // A file the owner can write and others can read, for the owner-only permissions check.
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup));
    } else if (planted == "symlink") {
        QVERIFY(QFile::link(victim, name));
    } else if (planted == "dangling") {
        QVERIFY(QFile::link(dir.filePath("nowhere.wav"), name));
    } else if (planted == "hardlink") {
        // A second name for the victim's data; writing through it would change victim.txt.
        QCOMPARE(::link(QFile::encodeName(victim).constData(), QFile::encodeName(name).constData()), 0);
    } else if (planted == "fifo") {
        // Opened for writing with no reader, a fifo blocks a plain open; this row expects open to
        // fail and return instead.
        QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    }

    const short samples[4] = {1, -1, 2, -2};
    WavWriter writer;
    // Opened with the third argument true; only an empty name or a regular file may open.
    QCOMPARE(writer.open(name, WavDesc{}, true), opens ? WavWriter::StatusSuccess : WavWriter::StatusCreateFailed);
    // Written and closed even after a refused open; the checks below show that nothing was
    // touched.
    writer.addData16(samples, 4);
    writer.close();

    QFile victimFile(victim);
    QVERIFY(victimFile.open(QIODevice::ReadOnly));
    // In every row the victim keeps its text, and the dangling link's target is not created.
    QCOMPARE(victimFile.readAll(), victimText);
    QVERIFY(!QFile::exists(dir.filePath("nowhere.wav")));
    if (opens) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // 44 + 4 × 2 bytes: the planted 1000 bytes are gone.
        QCOMPARE(file.size(), qint64(44 + 8));
        // No group or other permission is left, even though the planted file was readable by
        // others.
        QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
    }
}

void TestAudioFormats::wavWriters()
{
    const WavDesc zeros = {};
    WavWriter writer;
    QCOMPARE(writer.open(path("writers.wav"), zeros), WavWriter::StatusSuccess);
    const short shorts[] = {-32768, -4, 4, 32767};
    writer.addData32(shorts, 4, 2);
    const int left[] = {-400000, 400, 65536};
    const int right[] = {400000, -400, -65536};
    // -32768, -4, 4 and 32767 shifted by 2 give -8192, -1, 1 and 8191; -400000 and 400000 become
    // -100000 and 100000, held at -32768 and 32767; 400 gives 100 and 65536 gives 16384.
    writer.addData32lr(left, right, 3, 2);
    writer.close();

    QFile file(path("writers.wav"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll().mid(44);
    QVector<short> samples;
    // Little-endian 16-bit samples after the 44-byte header.
    for (int i = 0; i + 1 < data.size(); i += 2)
        samples.append(static_cast<short>(static_cast<unsigned char>(data.at(i))
                                          | (static_cast<unsigned char>(data.at(i + 1)) << 8)));
    // Shifted right by 2; the 32-bit pairs are interleaved and limited.
    QCOMPARE(samples, QVector<short>({-8192, -1, 1, 8191, -32768, 32767, 100, -100, 16384, -16384}));
}

void TestAudioFormats::wavWriteAndCloseFromTwoThreads()
{
    // The capture is written on the audio thread and may be closed, or opened
    // again, on another; every file left behind must have a consistent header.
    const WavDesc zeros = {};
    WavWriter writer;
    // threads-0 is open before the writing thread starts, so data arrives from the first loop.
    QCOMPARE(writer.open(path("threads-0.wav"), zeros), WavWriter::StatusSuccess);
    std::atomic<bool> stop(false);
    // Writes 64 zero samples at a time, with no pause, until stop is set.
    std::thread audio([&writer, &stop] {
        const short samples[64] = {};
        while (!stop)
            writer.addData16(samples, 64);
    });
    // Opens threads-i for each i that is not a multiple of 3 and closes the writer for the
    // multiples, so those names never get a file.
    for (int i = 1; i <= 20; ++i) {
        QThread::msleep(2);
        if (i % 3 == 0)
            writer.close();
        else
            QCOMPARE(writer.open(path(QStringLiteral("threads-%1.wav").arg(i)), zeros), WavWriter::StatusSuccess);
    }
    stop = true;
    audio.join();
    // Ends threads-20, the last one opened.
    writer.close();

    for (int i = 0; i <= 20; ++i) {
        if (i % 3 == 0 && i > 0)
            continue;
        QFile file(path(QStringLiteral("threads-%1.wav").arg(i)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        QVERIFY(data.size() >= 44);
        // The RIFF size, the data size and an even length must match whatever was written when
        // each file was closed.
        QCOMPARE(le32(data, 4), quint32(data.size() - 8));
        QCOMPARE(le32(data, 40), quint32(data.size() - 44));
        QCOMPARE(data.size() % 2, 0);
    }
}

// A test main without a GUI application.
QTEST_GUILESS_MAIN(TestAudioFormats)
#include "tst_audioformats.moc"
