/*
 * Tests ImitationQuestionSettings. The settings object is given a pointer to a QVariantMap and
 * reads six keys from it when load() is called. The tests check that every key is read, that
 * unrelated keys are ignored, and how text, number and bool values are converted. They also check
 * that the first missing, null or unconvertible key makes load() fail with a single warning, and
 * that the map is read at load time rather than at construction. A table covers which name
 * captureTypeName gives each capture type.
 */
#include "enginetestsupport.h"
#include "imitationquestionsettings.h"

#include <QtTest>

namespace {

// Gives a valid value for each of the six keys load() reads. captureType is 1, so a load that
// never reaches that key leaves a 0 that the failure test can tell apart.
QVariantMap completeMap()
{
    return QVariantMap{{"playbackMetronomeCountIn", true}, {"playbackMetronome", false},
                       {"captureMetronomeCountIn", true},  {"captureMetronome", true},
                       {"capturePlayback", false},         {"captureType", 1}};
}

} // namespace

class TestImitationQuestionSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loadsEveryKey();
    void valuesAreConverted_data();
    void valuesAreConverted();
    void failsAtTheFirstUnreadableKey_data();
    void failsAtTheFirstUnreadableKey();
    void readsTheMapAsItIsWhenLoaded();
    void captureTypeNames_data();
    void captureTypeNames();
};

void TestImitationQuestionSettings::initTestCase()
{
    // Warnings must reach the log recorder, which failsAtTheFirstUnreadableKey searches for the
    // load() message.
    EngineTest::startLogging(QsLogging::WarnLevel);
}

void TestImitationQuestionSettings::loadsEveryKey()
{
    QVariantMap map = completeMap();
    // This key is not a setting and holds a list. load() still succeeds, which shows that keys it
    // does not read are ignored.
    map.insert("somethingElse", QVariantList{1, 2});
    ImitationQuestionSettings settings(&map);
    QVERIFY(settings.load());
    QCOMPARE(settings.playbackMetronomeCountIn, true);
    QCOMPARE(settings.playbackMetronome, false);
    QCOMPARE(settings.captureMetronomeCountIn, true);
    QCOMPARE(settings.captureMetronome, true);
    QCOMPARE(settings.capturePlayback, false);
    QCOMPARE(settings.captureType, 1);
}

void TestImitationQuestionSettings::valuesAreConverted_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expected");

    // Numeric text and doubles become ints and true becomes 1. Non-numeric text such as "pitch"
    // loads as 0 instead of failing.
    QTest::newRow("type as text") << "captureType" << QVariant("2") << QVariant(2);
    QTest::newRow("type as double") << "captureType" << QVariant(3.0) << QVariant(3);
    QTest::newRow("type as bool") << "captureType" << QVariant(true) << QVariant(1);
    QTest::newRow("type as other text") << "captureType" << QVariant("pitch") << QVariant(0);
    // For flags, nonzero numbers and "1" read as true, "TRUE" in capitals reads as true, and other
    // text such as "yes" reads as false, still without failing.
    QTest::newRow("flag as number") << "capturePlayback" << QVariant(1) << QVariant(true);
    QTest::newRow("flag as zero") << "captureMetronome" << QVariant(0) << QVariant(false);
    QTest::newRow("flag as true text") << "capturePlayback" << QVariant("TRUE") << QVariant(true);
    QTest::newRow("flag as false text") << "captureMetronome" << QVariant("false") << QVariant(false);
    QTest::newRow("flag as numeric text") << "capturePlayback" << QVariant("1") << QVariant(true);
    QTest::newRow("flag as other text") << "captureMetronome" << QVariant("yes") << QVariant(false);
}

void TestImitationQuestionSettings::valuesAreConverted()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QVariant, expected);

    QVariantMap map = completeMap();
    map.insert(key, value);
    ImitationQuestionSettings settings(&map);
    QVERIFY(settings.load());
    // Any key other than captureType and capturePlayback is read back from captureMetronome, which
    // is the only other key the rows use.
    const QVariant read = key == "captureType" ? QVariant(settings.captureType)
                        : key == "capturePlayback" ? QVariant(settings.capturePlayback)
                                                   : QVariant(settings.captureMetronome);
    QCOMPARE(read, expected);
}

void TestImitationQuestionSettings::failsAtTheFirstUnreadableKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value"); // invalid: the key is removed
    QTest::addColumn<QString>("warning");
    QTest::addColumn<bool>("earlierFlagsRead");

    // playbackMetronomeCountIn is true in completeMap, so it reads back true only if load() got
    // past it. In this row it stays false because that key itself is missing.
    QTest::newRow("first key missing") << "playbackMetronomeCountIn" << QVariant() << "invalid attribute \"playbackMetronomeCountIn\"" << false;
    QTest::newRow("capturePlayback missing") << "capturePlayback" << QVariant() << "invalid attribute \"capturePlayback\"" << true;
    QTest::newRow("captureType missing") << "captureType" << QVariant() << "invalid attribute \"captureType\"" << true;
    QTest::newRow("null text") << "captureMetronome" << QVariant(QString()) << "null attribute \"captureMetronome\"" << true;
    // A valid but null int, unlike a removed key, gives the "null attribute" warning instead of
    // "invalid attribute".
    QTest::newRow("null type") << "captureType" << QVariant(QVariant::Int) << "null attribute \"captureType\"" << true;
    QTest::newRow("list for a flag") << "capturePlayback" << QVariant(QVariantList{true}) << "cannot convert \"capturePlayback\" to bool" << true;
    QTest::newRow("map for the type") << "captureType" << QVariant(QVariantMap{{"a", 1}}) << "cannot convert \"captureType\" to int" << true;
}

void TestImitationQuestionSettings::failsAtTheFirstUnreadableKey()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, warning);
    QFETCH(bool, earlierFlagsRead);

    QVariantMap map = completeMap();
    // An invalid value in the table means the row tests a missing key, so the key is removed
    // instead of replaced.
    if (value.isValid())
        map.insert(key, value);
    else
        map.remove(key);

    // Cleared so that only lines logged by this load() are counted.
    EngineTest::LogRecorder::instance().clear();
    ImitationQuestionSettings settings(&map);
    QVERIFY(!settings.load());
    const QStringList lines = EngineTest::LogRecorder::instance().linesContaining(warning);
    // Exactly one matching line shows that load() stops at the first unreadable key instead of
    // going on to report more.
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().startsWith(" WARN"));
    QVERIFY(lines.first().contains("qz-iqe"));
    // The flags before the failing key were read; the type never is.
    QCOMPARE(settings.playbackMetronomeCountIn, earlierFlagsRead);
    QCOMPARE(settings.captureType, 0);
}

void TestImitationQuestionSettings::readsTheMapAsItIsWhenLoaded()
{
    QVariantMap map = completeMap();
    ImitationQuestionSettings settings(&map);
    // The map changes after construction but before load(), and load() sees the new 3. The
    // settings keep the pointer and read through it only when loaded.
    map.insert("captureType", 3);
    QVERIFY(settings.load());
    QCOMPARE(settings.captureType, 3);
}

void TestImitationQuestionSettings::captureTypeNames_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << 0 << "none";
    QTest::newRow("1") << 1 << "rhythm";
    QTest::newRow("2") << 2 << "pitch";
    QTest::newRow("3") << 3 << "rhythm_and_pitch";
    // Values outside 0 to 3, on either side, give an empty name.
    QTest::newRow("4") << 4 << "";
    QTest::newRow("-1") << -1 << "";
}

void TestImitationQuestionSettings::captureTypeNames()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QCOMPARE(ImitationQuestionSettings::captureTypeName(type), name);
}

QTEST_MAIN(TestImitationQuestionSettings)
#include "tst_imitationquestionsettings.moc"
