/*
 * Tests how question and attribute-type descriptions are loaded from a directory of JSON files
 * through the Lms, LmsMetadata and LmsPlugins entry points. Each case writes files into a
 * temporary directory, calls a load function, then queries the registry that the load filled. The
 * registry is shared process state, so every test function sees what an earlier load left behind.
 * secondLoadStartsEmpty and missingDirectory check that each load replaces the previous contents
 * rather than merging with them.
 */
#include "lms.h"
#include "lmsmetadata.h"
#include "lmsplugins.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Writes bytes to a file in dir. A failing QVERIFY here only returns from this helper, so the
// calling test keeps running and then fails on the file it expected.
void writeFile(const QDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile file(dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestLmsPlugins : public QObject
{
    Q_OBJECT

private slots:
    void registersTypesAndAttributes();
    void secondLoadStartsEmpty();
    void unreadableDescriptionIsReported();
    void missingDirectory();
};

void TestLmsPlugins::registersTypesAndAttributes()
{
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    // Only files named <Type>Question.json register a question type, named by the part before the
    // suffix, here "Interval". Of its entries, the test expects only objects with a non-empty
    // "type" to become attributes. "label" (empty type) and "loose" (not an object) drop out,
    // while "bare" stays even though it has no default.
    writeFile(dir, "IntervalQuestion.json", R"({
        "_type": "Melody",
        "count": { "type": "Integer", "default": 2 },
        "label": { "type": "", "default": "x" },
        "loose": 5,
        "bare": { "type": "Boolean" }
    })");
    // An <Name>AttributeType.json file registers its name even when its content does not parse.
    // The plugin is then reported as known, but its pointer stays null.
    writeFile(dir, "ClefAttributeType.json", "this is not read (");
    // Names that do not fit the pattern are expected to be skipped: "Question.json" has no type
    // name before the suffix, and "notes.json" and the .txt file lack the suffix.
    writeFile(dir, "Question.json", "{}");
    writeFile(dir, "notes.json", "{}");
    writeFile(dir, "ScaleQuestion.txt", "{}");
    // A directory named like a description must not be read as one.
    QVERIFY(dir.mkdir("FolderQuestion.json"));

    Lms::loadPlugins(dir.path());
    QCOMPARE(Lms::getTypeList(), QStringList("Interval"));
    QVERIFY(Lms::hasAttributeTypePlugin("Clef"));
    QCOMPARE(Lms::getAttributeTypePlugin("Clef"), static_cast<LmsAttributeTypePlugin*>(nullptr));
    QVERIFY(LmsMetadata::hasMetadata("Interval"));
    QVERIFY(LmsMetadata::getMetadata("Interval").isObject());

    const QVariantMap defaults = LmsMetadata::getDefaultAttributeMap("Interval");
    // QVariantMap keeps its keys sorted, and '_' sorts before lower-case letters, so "_type" comes
    // first.
    QCOMPARE(defaults.keys(), QStringList({"_type", "bare", "count"}));
    // JSON numbers carry no integer form, so the default 2 is stored as a double even though the
    // attribute declares Integer.
    QCOMPARE(defaults.value("count").userType(), int(QMetaType::Double));
    QCOMPARE(defaults.value("count").toDouble(), 2.0);
    QCOMPARE(defaults.value("_type"), QVariant("Melody"));
    QCOMPARE(LmsMetadata::getAttributeType("Interval", "count"), QStringLiteral("Integer"));
    QCOMPARE(LmsMetadata::getAttributeType("Interval", "_type"), QString());
    // An attribute declared without "default" still counts as having a default, but that default
    // is an invalid QVariant.
    QVERIFY(LmsMetadata::hasDefaultValue("Interval", "bare"));
    QVERIFY(!LmsMetadata::getDefaultValue("Interval", "bare").isValid());
    QVERIFY(!LmsMetadata::hasDefaultValue("Interval", "label"));
    // A type with no description gives no defaults and an empty map rather than an error.
    QVERIFY(!LmsMetadata::hasDefaultValue("Scale", "count"));
    QVERIFY(LmsMetadata::getDefaultAttributeMap("Scale").isEmpty());
}

void TestLmsPlugins::secondLoadStartsEmpty()
{
    QTemporaryDir first;
    writeFile(QDir(first.path()), "DrillQuestion.json", R"({"speed": {"type": "Integer", "default": 1}})");
    QTemporaryDir second;
    writeFile(QDir(second.path()), "DrillQuestion.json", R"({"depth": {"type": "Integer", "default": 2}})");

    // Two loads in a row of the same type name: after the second, the first directory's "speed"
    // attribute must be gone entirely, not kept alongside "depth".
    LmsPlugins::load(first.path());
    QVERIFY(LmsPlugins::hasDefaultValue("Drill", "speed"));
    LmsPlugins::load(second.path());
    QVERIFY(!LmsPlugins::hasDefaultValue("Drill", "speed"));
    QVERIFY(LmsPlugins::getAttributeType("Drill", "speed").isEmpty());
    QCOMPARE(LmsPlugins::getDefaultAttributeMap("Drill").keys(), QStringList("depth"));
}

void TestLmsPlugins::unreadableDescriptionIsReported()
{
    QTemporaryDir tmp;
    // A syntax error and a top-level JSON array both make a description unreadable, and each is
    // expected to log the warning matched below.
    writeFile(QDir(tmp.path()), "BrokenQuestion.json", R"({"a": {"type": "Integer"}, oops})");
    writeFile(QDir(tmp.path()), "ListQuestion.json", R"([{"type": "Integer"}])");
    writeFile(QDir(tmp.path()), "GoodQuestion.json", R"({"a": {"type": "Integer", "default": 1}})");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^question description is not readable: .*BrokenQuestion.json.*"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^question description is not readable: .*ListQuestion.json.*"));
    LmsPlugins::load(tmp.path());
    // An unreadable description registers no metadata and no defaults for its type.
    QVERIFY(!LmsPlugins::hasMetadata("Broken"));
    QVERIFY(!LmsPlugins::hasMetadata("List"));
    QVERIFY(LmsPlugins::getDefaultAttributeMap("Broken").isEmpty());
    QVERIFY(LmsPlugins::getDefaultAttributeMap("List").isEmpty());
    // No question can be made of a type without its description.
    QCOMPARE(LmsPlugins::getTypeList(), QStringList("Good"));
}

void TestLmsPlugins::missingDirectory()
{
    // A path that does not exist must leave the registry empty, dropping the types that earlier
    // test functions loaded.
    LmsPlugins::load(QStringLiteral("/no/such/directory"));
    QVERIFY(LmsPlugins::getTypeList().isEmpty());
    // Checks the stored default map directly, not only through a getter, so no entry from an
    // earlier load survives.
    QVERIFY(LmsPlugins::m_defaultAttributeMap.isEmpty());
}

QTEST_GUILESS_MAIN(TestLmsPlugins)
#include "tst_lmsplugins.moc"
