// The application settings over a real learner-records database in a private
// data directory: the first start, stored texts of every kind, the setters'
// signals and effects, and values that are refused or fall back.

#include "assertrecorder.h"
#include "audio.h"
#include "database.h"
#include "frameworkmanager.h"
#include "jackdummyserver.h"
#include "keyboardnoteinputsource.h"
#include "logrecorder.h"
#include "micnoteinputsource.h"
#include "noteinput.h"
#include "noteinputmanager.h"
#include "pitchdetector.h"
#include "settings.h"
#include "testskip.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>
#include <memory>

using TestSupport::AssertRecorder;
using TestSupport::LogRecorder;

namespace {

// Every setting name the store keeps. firstStartStoresAndAppliesDefaults expects one reset log
// line per entry, so a new setting needs its name here and its default in that test's expected
// map.
const QStringList kNames{"output_device",         "output_volume",          "input_device",
                         "input_sensitivity",     "input_mic_noise_floor",  "input_mic_peak_amplitude",
                         "input_mic_calibrated",  "input_default_clapping", "input_default_playing",
                         "input_default_singing"};

didevevu::Database* db()
{
    // The framework singleton's database, which initTestCase creates under the temporary HOME.
    return didevevu::FrameworkManager::getInstance()->getDatabase();
}

// The stored rows, bypassing the settings object.
QMap<QString, QString> storedRows()
{
    // Reads the settings table directly, so a test sees what was written rather than what a
    // Settings object holds in memory.
    didevevu::Database::Query q(db());
    q.exec("SELECT name, value FROM settings");
    QMap<QString, QString> rows;
    for (int i = 0; i < q.numRows(); ++i) {
        QString name, value;
        q.getValue(i, "name", name);
        q.getValue(i, "value", value);
        rows.insert(name, value);
    }
    return rows;
}

void clearRows()
{
    // Emptying the table makes each test begin like a first start.
    didevevu::Database::Query q(db());
    q.exec("DELETE FROM settings");
}

void storeRow(const QString& name, const QString& value)
{
    // QCOMPARE in a void helper only returns from the helper on failure. The failure is still
    // recorded against the calling test.
    QCOMPARE(db()->saveSetting(name, value), int(RC_OK));
}

NoteInputManager* manager()
{
    return NoteInputManager::getInstance();
}

PitchDetector* micDetector()
{
    return manager()->micSource()->detector();
}

NoteInputSource* activeSourceOf(const QString& mode)
{
    // Any mode other than clapping or playing falls through to the singing input.
    if (mode == "clapping")
        return manager()->clappingInput()->activeSource();
    if (mode == "playing")
        return manager()->playingInput()->activeSource();
    return manager()->singingInput()->activeSource();
}

NoteInputSource* sourceNamed(const QString& name)
{
    // Any name other than "keyboard" maps to the microphone source, covering the two source texts
    // the settings use.
    if (name == "keyboard")
        return manager()->keyboardSource();
    return manager()->micSource();
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void firstStartStoresAndAppliesDefaults();
    void storedTextsLoad_data();
    void storedTextsLoad();
    void damagedRowsFallBack_data();
    void damagedRowsFallBack();
    void settersStoreSignalAndApply_data();
    void settersStoreSignalAndApply();
    void equalValueSignalsAgain();
    void refusedValuesChangeNothing_data();
    void refusedValuesChangeNothing();
    void unknownModeOrSourceAsserts();
    void devicesSelectedByName();

private:
    // Used as HOME, with its "data" subdirectory as XDG_DATA_HOME, so this run gets its own data
    // directory, removed with the test object.
    QTemporaryDir m_home;
    // Built only after the framework and the input manager are up. Each test then takes its
    // recorded assertions and expects none, or specific ones.
    std::unique_ptr<AssertRecorder> m_asserts;
};

void TestSettings::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Both variables are set before the framework initializes, so its data lands inside the
    // temporary directory.
    qputenv("HOME", m_home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (m_home.path() + "/data").toUtf8());
    QCOMPARE(didevevu::FrameworkManager::getInstance()->initialize("SettingsTest", "1"), int(RC_OK));
    // Debug level lets every log line, not only warnings, reach the recorder whose lines the tests
    // count.
    Debugging::setLoggingLevel(QsLogging::DebugLevel);
    // Creates the recorder singleton now, before any Settings object logs.
    LogRecorder::instance();
    QVERIFY(manager()->initialize());
    m_asserts = std::make_unique<AssertRecorder>();
}

void TestSettings::init()
{
    clearRows();
    // Log lines and assertions from the previous test are dropped, so counts start at zero.
    LogRecorder::instance().clear();
    m_asserts->clear();
}

void TestSettings::cleanupTestCase()
{
    Audio::terminate();
}

void TestSettings::firstStartStoresAndAppliesDefaults()
{
    // The inputs start on the microphone; the clapping default moves it.
    manager()->clappingInput()->setActiveSource(manager()->micSource());
    // Values unlike the defaults, so the checks after load() prove that the defaults were applied
    // and not just left in place.
    micDetector()->m_noiseFloor = 0.00001;
    Audio::setOutputVolume(1.0);

    Settings settings;
    settings.load();

    // With an empty table every name falls back to its default and logs one reset line.
    const QStringList resets = LogRecorder::instance().linesContaining("resetting property to default");
    QCOMPARE(resets.size(), kNames.size());
    // The device defaults are placeholder texts, not device names; devicesSelectedByName shows
    // they select nothing.
    const QMap<QString, QString> expected{{"output_device", "<defaultOutputDevice>"},
                                          {"output_volume", "0.9"},
                                          {"input_device", "<defaultInputDevice>"},
                                          {"input_sensitivity", "0.9"},
                                          {"input_mic_noise_floor", "0"},
                                          {"input_mic_peak_amplitude", "1"},
                                          {"input_mic_calibrated", "false"},
                                          {"input_default_clapping", "keyboard"},
                                          {"input_default_playing", "mic"},
                                          {"input_default_singing", "mic"}};
    QCOMPARE(storedRows(), expected);

    QCOMPARE(Audio::outputVolume(), 0.9);
    QCOMPARE(Audio::inputSensitivity(), 0.9);
    QCOMPARE(micDetector()->m_noiseFloor.load(), 0.0);
    QCOMPARE(micDetector()->m_peakAmplitude.load(), 1.0);
    QCOMPARE(activeSourceOf("clapping"), static_cast<NoteInputSource*>(manager()->keyboardSource()));
    QCOMPARE(activeSourceOf("playing"), static_cast<NoteInputSource*>(manager()->micSource()));
    QCOMPARE(activeSourceOf("singing"), static_cast<NoteInputSource*>(manager()->micSource()));
    // take() returns and clears the recorded assertion expressions; an empty list means load()
    // asserted nothing.
    QCOMPARE(m_asserts->take(), QStringList());

    // The next start reads what the first one stored.
    LogRecorder::instance().clear();
    Settings next;
    next.load();
    // No reset line here means every row stored by the first start read back as valid.
    QVERIFY(LogRecorder::instance().linesContaining("resetting property").isEmpty());
    QCOMPARE(next.output_volume(), 0.9);
    QCOMPARE(next.input_default_clapping(), QString("keyboard"));
    QCOMPARE(storedRows(), expected);
}

void TestSettings::storedTextsLoad_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QVariant>("loaded");

    // The boolean rows follow QVariant's string-to-bool rule: only empty text, "0" and "false" in
    // any case read false, so "no" reads true.
    QTest::newRow("true") << "input_mic_calibrated" << "true" << QVariant(true);
    QTest::newRow("1") << "input_mic_calibrated" << "1" << QVariant(true);
    QTest::newRow("no reads true") << "input_mic_calibrated" << "no" << QVariant(true);
    QTest::newRow("empty") << "input_mic_calibrated" << "" << QVariant(false);
    QTest::newRow("0") << "input_mic_calibrated" << "0" << QVariant(false);
    QTest::newRow("FALSE") << "input_mic_calibrated" << "FALSE" << QVariant(false);
    QTest::newRow("volume") << "output_volume" << "0.5" << QVariant(0.5);
    QTest::newRow("peak") << "input_mic_peak_amplitude" << "0.02" << QVariant(0.02);
    // A device name is loaded as plain text, with no check that such a device exists.
    QTest::newRow("device kept as text") << "output_device" << "some card" << QVariant("some card");
    // Clapping accepts "mic" as well as "keyboard", whereas playing and singing refuse "keyboard"
    // (see damagedRowsFallBack).
    QTest::newRow("clapping on the microphone") << "input_default_clapping" << "mic" << QVariant("mic");
}

void TestSettings::storedTextsLoad()
{
    QFETCH(QString, name);
    QFETCH(QString, stored);
    QFETCH(QVariant, loaded);

    storeRow(name, stored);
    Settings settings;
    settings.load();
    // Reads through the Q_PROPERTY of the same name, so every row name must also be a property of
    // Settings.
    QCOMPARE(settings.property(name.toLatin1().constData()), loaded);
    QCOMPARE(m_asserts->take(), QStringList());
}

void TestSettings::damagedRowsFallBack_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("fallback");

    // Text that is not a number, empty text, NaN and infinity all give the default volume. "1e999"
    // overflows a double and "0.1x" has trailing text, so both are refused whole.
    QTest::newRow("volume abc") << "output_volume" << "abc" << "0.9";
    QTest::newRow("volume empty") << "output_volume" << "" << "0.9";
    QTest::newRow("volume nan") << "output_volume" << "nan" << "0.9";
    QTest::newRow("volume inf") << "output_volume" << "inf" << "0.9";
    QTest::newRow("peak overflowing") << "input_mic_peak_amplitude" << "1e999" << "1";
    QTest::newRow("noise floor garbage") << "input_mic_noise_floor" << "0.1x" << "0";
    // A source name that a mode does not allow falls back: clapping has no "midi", and playing and
    // singing take no "keyboard".
    QTest::newRow("clapping midi") << "input_default_clapping" << "midi" << "keyboard";
    QTest::newRow("singing keyboard") << "input_default_singing" << "keyboard" << "mic";
    QTest::newRow("playing keyboard") << "input_default_playing" << "keyboard" << "mic";
    QTest::newRow("playing unknown") << "input_default_playing" << "guitar" << "mic";
}

void TestSettings::damagedRowsFallBack()
{
    QFETCH(QString, name);
    QFETCH(QString, stored);
    QFETCH(QString, fallback);

    storeRow(name, stored);
    Settings settings;
    settings.load();

    QCOMPARE(settings.property(name.toLatin1().constData()).toString(), fallback);
    // The fallback is also written back, replacing the damaged row in the table.
    QCOMPARE(storedRows().value(name), fallback);
    // Exactly one warning per damaged row, naming the property.
    QCOMPARE(LogRecorder::instance().linesContaining("stored property " + name).size(), 1);
    QVERIFY(LogRecorder::instance().linesContaining("stored property " + name).first().startsWith(" WARN"));
    // No assertion: one damaged row must not stop the application.
    QCOMPARE(m_asserts->take(), QStringList());
    // Volume is the only fallback whose effect on the audio layer is checked here.
    if (name == "output_volume")
        QCOMPARE(Audio::outputVolume(), 0.9);
}

void TestSettings::settersStoreSignalAndApply_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("storedText");

    // Each row is written through QObject::setProperty, so the property's WRITE setter runs.
    // storedText is the exact text expected both in the table and in the "saved property" log
    // line.
    QTest::newRow("output_volume") << "output_volume" << QVariant(0.5) << "0.5";
    QTest::newRow("input_sensitivity") << "input_sensitivity" << QVariant(0.25) << "0.25";
    QTest::newRow("input_mic_noise_floor") << "input_mic_noise_floor" << QVariant(0.01) << "0.01";
    QTest::newRow("input_mic_peak_amplitude") << "input_mic_peak_amplitude" << QVariant(0.75) << "0.75";
    QTest::newRow("input_mic_calibrated") << "input_mic_calibrated" << QVariant(true) << "true";
    QTest::newRow("input_default_clapping mic") << "input_default_clapping" << QVariant("mic") << "mic";
    QTest::newRow("input_default_clapping keyboard") << "input_default_clapping" << QVariant("keyboard")
                                                     << "keyboard";
    QTest::newRow("input_default_playing") << "input_default_playing" << QVariant("mic") << "mic";
    QTest::newRow("input_default_singing") << "input_default_singing" << QVariant("mic") << "mic";
    QTest::newRow("output_device") << "output_device" << QVariant("no such card") << "no such card";
    QTest::newRow("input_device") << "input_device" << QVariant("no such mic") << "no such mic";
}

void TestSettings::settersStoreSignalAndApply()
{
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(QString, storedText);

    // Start from values the write must change.
    Audio::setOutputVolume(1.0);
    Audio::setInputSensitivity(1.0);
    micDetector()->m_noiseFloor = 0.5;
    micDetector()->m_peakAmplitude = 0.5;
    // Clapping starts on the source opposite to a "mic" or "keyboard" value, so the clapping rows
    // pass only if the setter really switched it.
    manager()->clappingInput()->setActiveSource(value == "mic" ? static_cast<NoteInputSource*>(manager()->keyboardSource())
                                                               : manager()->micSource());

    Settings settings;
    const QByteArray property = name.toLatin1();
    // The NOTIFY signal is found by metadata, so one test covers every setter without naming each
    // signal.
    const QMetaProperty meta = settings.metaObject()->property(settings.metaObject()->indexOfProperty(property));
    QSignalSpy changed(&settings, meta.notifySignal());
    QVERIFY(settings.setProperty(property.constData(), value));

    QCOMPARE(changed.count(), 1);
    QCOMPARE(settings.property(property.constData()), value);
    // init left the table empty, so a single row proves that only the changed setting was written.
    QCOMPARE(storedRows(), (QMap<QString, QString>{{name, storedText}}));
    QCOMPARE(LogRecorder::instance().linesContaining("saved property " + name + " = " + storedText).size(), 1);

    if (name == "output_volume")
        QCOMPARE(Audio::outputVolume(), value.toDouble());
    else if (name == "input_sensitivity")
        QCOMPARE(Audio::inputSensitivity(), value.toDouble());
    else if (name == "input_mic_noise_floor")
        QCOMPARE(micDetector()->m_noiseFloor.load(), value.toDouble());
    else if (name == "input_mic_peak_amplitude")
        QCOMPARE(micDetector()->m_peakAmplitude.load(), value.toDouble());
    else if (name.startsWith("input_default_"))
        QCOMPARE(activeSourceOf(name.mid(14)), sourceNamed(value.toString()));
    QCOMPARE(m_asserts->take(), QStringList());
}

void TestSettings::equalValueSignalsAgain()
{
    Settings settings;
    QSignalSpy volume(&settings, &Settings::changed_output_volume);
    QSignalSpy calibrated(&settings, &Settings::changed_input_mic_calibrated);
    // The setters do not compare with the current value: each call saves and signals, so two equal
    // writes give two signals and two "saved" lines.
    settings.set_output_volume(0.5);
    settings.set_output_volume(0.5);
    settings.set_input_mic_calibrated(false);
    settings.set_input_mic_calibrated(false);
    QCOMPARE(volume.count(), 2);
    QCOMPARE(calibrated.count(), 2);
    QCOMPARE(LogRecorder::instance().linesContaining("saved property output_volume = 0.5").size(), 2);
}

void TestSettings::refusedValuesChangeNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("clapping midi") << "input_default_clapping" << QVariant("midi");
    QTest::newRow("playing keyboard") << "input_default_playing" << QVariant("keyboard");
    QTest::newRow("singing keyboard") << "input_default_singing" << QVariant("keyboard");
    // Empty text is not a source name for any mode; NaN and infinity are refused like their stored
    // texts at load.
    QTest::newRow("singing empty") << "input_default_singing" << QVariant("");
    QTest::newRow("volume nan") << "output_volume" << QVariant(std::numeric_limits<double>::quiet_NaN());
    QTest::newRow("peak infinite") << "input_mic_peak_amplitude" << QVariant(std::numeric_limits<double>::infinity());
}

void TestSettings::refusedValuesChangeNothing()
{
    QFETCH(QString, name);
    QFETCH(QVariant, value);

    Settings settings;
    // Loading first writes every default, so "before" holds a full table that the refused write
    // must leave as it is.
    settings.load();
    const QMap<QString, QString> before = storedRows();
    const QByteArray property = name.toLatin1();
    const QVariant old = settings.property(property.constData());
    NoteInputSource* clapping = activeSourceOf("clapping");
    NoteInputSource* singing = activeSourceOf("singing");
    const double volume = Audio::outputVolume();
    const double peak = micDetector()->m_peakAmplitude.load();
    // Cleared so the single refusal line counted below comes from setProperty alone.
    LogRecorder::instance().clear();

    const QMetaProperty meta = settings.metaObject()->property(settings.metaObject()->indexOfProperty(property));
    QSignalSpy changed(&settings, meta.notifySignal());
    // The return value is ignored; the test only requires that nothing at all changes.
    settings.setProperty(property.constData(), value);

    QCOMPARE(changed.count(), 0);
    QCOMPARE(settings.property(property.constData()), old);
    QCOMPARE(storedRows(), before);
    QCOMPARE(activeSourceOf("clapping"), clapping);
    QCOMPARE(activeSourceOf("singing"), singing);
    QCOMPARE(Audio::outputVolume(), volume);
    QCOMPARE(micDetector()->m_peakAmplitude.load(), peak);
    const QStringList refusals = LogRecorder::instance().linesContaining("refusing " + name);
    QCOMPARE(refusals.size(), 1);
    QVERIFY(refusals.first().startsWith(" WARN"));
    QCOMPARE(m_asserts->take(), QStringList());
}

void TestSettings::unknownModeOrSourceAsserts()
{
    Settings settings;
    // Mode names are matched with their case, so "Clapping" is unknown: it returns null and
    // records an assertion with the expression text "0".
    QCOMPARE(settings.getNoteInput("Clapping"), static_cast<NoteInput*>(nullptr));
    QCOMPARE(m_asserts->take(), QStringList{"0"});
    QCOMPARE(settings.getNoteInputSource("clapping", "piano"), static_cast<NoteInputSource*>(nullptr));
    QCOMPARE(m_asserts->take(), QStringList{"0"});
    NoteInputSource* before = activeSourceOf("clapping");
    // An unknown source name asserts on "source" and leaves the active source where it was.
    settings.setDefaultInputSource("clapping", "midi");
    QCOMPARE(m_asserts->take(), QStringList{"source"});
    QCOMPARE(activeSourceOf("clapping"), before);
}

void TestSettings::devicesSelectedByName()
{
    // A dummy audio server, so device selection can be tried without real hardware. When it cannot
    // start, the reason goes to MISSING_DEVICE.
    JackDummyServer server;
    QString reason;
    if (!server.start(true, &reason))
        MISSING_DEVICE(qPrintable(reason));
    QVERIFY(Audio::initialize());
    // Before any setting is applied, the input device is the server's "system" device.
    QCOMPARE(Audio::inputDeviceName(), QString("system"));

    Settings settings;
    // The setters select the named device at once, with no load() needed.
    settings.set_input_device("loopback");
    settings.set_output_device("loopback");
    QCOMPARE(Audio::inputDeviceName(), QString("loopback"));
    QCOMPARE(Audio::outputDeviceName(), QString("loopback"));

    // The first-start texts name no device: the selection stays.
    settings.set_input_device(settings.defaultValue("input_device"));
    settings.set_output_device(settings.defaultValue("output_device"));
    QCOMPARE(Audio::inputDeviceName(), QString("loopback"));
    QCOMPARE(Audio::outputDeviceName(), QString("loopback"));
    // The server is stopped explicitly before Audio::terminate runs in cleanupTestCase.
    server.stop();
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
