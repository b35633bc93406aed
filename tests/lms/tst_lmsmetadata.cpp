/*
 * Unit tests for LmsMetadata, which reads and writes element metadata as script values through the
 * engine returned by LmsMetadata::engine(). They check that lenient input such as comments, single
 * quotes, bare keys and trailing commas parses like strict JSON. Input that would need code
 * execution must be rejected and never run. Other tests cover conversion to variants, text and
 * integers, and how toFile writes, replaces and refuses output. The last test compares the bundled
 * Json.js fallback with the engine's built-in JSON.
 */
#include "lmsmetadata.h"

#include <QScriptEngine>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Returns an empty array when the file can't be opened, so a missing resource shows up as a size
// or content mismatch.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// On failure QVERIFY returns from this helper only and the calling test goes on.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestLmsMetadata : public QObject
{
    Q_OBJECT

private slots:
    void defaultObjectRoundTrip();
    void lenientInputAccepted_data();
    void lenientInputAccepted();
    void codeRejected_data();
    void codeRejected();
    void rejectedCodeIsNeverRun();
    void deepNestingIsAnError();
    void fromFileCases();
    void numbersBecomeDoubles();
    void keyConversions();
    void toFileWritesAndReplaces();
    void toFileNeverLosesTheOldFile();
    void lineSeparatorsReadBack();
    void fallbackScriptMatchesNativeJson();
};

// Default.json holds the expected serialized text of getDefaultObject, and toString must reproduce
// it byte for byte.
void TestLmsMetadata::defaultObjectRoundTrip()
{
    const QByteArray expected = readAll(QStringLiteral(":/json/Default.json"));
    QCOMPARE(expected.size(), 148);
    const QScriptValue value = LmsMetadata::getDefaultObject();
    QVERIFY(value.isObject());
    QCOMPARE(LmsMetadata::toString(value).toUtf8(), expected);

    // Every call gives an independent object.
    QScriptValue changed = LmsMetadata::getDefaultObject();
    // Changing a nested property of one result must not show in the next call, whose elementName
    // is still "Undefined".
    changed.property("properties").setProperty("elementName", "Grade 1");
    QCOMPARE(LmsMetadata::getDefaultObject().property("properties").property("elementName").toString(),
             QStringLiteral("Undefined"));
}

// Each row pairs a lenient input with strict JSON for the same value. Both are parsed and
// serialized again, so formatting differences such as +1 against 1 or 300.0 against 3e2 don't
// matter.
void TestLmsMetadata::lenientInputAccepted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("strict");
    const QString strict = R"({"a": [1, -2.5, 3e2], "b": "x'y", "c": true, "d": null})";
    QTest::newRow("strict") << strict << strict;
    QTest::newRow("comments") << R"(/* head */ {"a": [1, -2.5, 3e2], // one
        "b": "x'y", "c": true, "d": null} // trailing comment)" << strict;
    QTest::newRow("single quotes and bare keys") << R"({a: [1, -2.5, 3e2], 'b': 'x\'y', c: true, d: null})" << strict;
    QTest::newRow("trailing commas") << R"({"a": [1, -2.5, 3e2,], "b": "x'y", "c": true, "d": null,})" << strict;
    QTest::newRow("plus sign and blanks") << "\n\t {\"a\": [+1, -2.5, 300.0], \"b\": \"x'y\", \"c\": true, \"d\": null}\n\n"
                                          << strict;
    // A top-level value need not be an object or an array.
    QTest::newRow("plain value") << "'text'" << "\"text\"";
}

void TestLmsMetadata::lenientInputAccepted()
{
    QFETCH(QString, text);
    QFETCH(QString, strict);
    const QScriptValue value = LmsMetadata::fromString(text);
    QVERIFY2(!value.isError(), qPrintable(value.toString()));
    QCOMPARE(LmsMetadata::toString(value), LmsMetadata::toString(LmsMetadata::fromString(strict)));
}

// Every row must give an error value. The rows cover empty text, expressions, identifiers,
// literals outside JSON, array holes, two values, unterminated tokens and an attempt to leave the
// value with ')'.
void TestLmsMetadata::codeRejected_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("blank") << "  \n ";
    QTest::newRow("call") << "{\"a\": print(1)}";
    QTest::newRow("function") << "{\"a\": function () { return 1; }}";
    QTest::newRow("arithmetic") << "[1 + 2]";
    QTest::newRow("identifier value") << "{\"a\": b}";
    QTest::newRow("undefined") << "undefined";
    QTest::newRow("NaN") << "[NaN]";
    QTest::newRow("new") << "new Date()";
    QTest::newRow("concatenation") << "\"a\" + \"b\"";
    QTest::newRow("two values") << "{} {}";
    QTest::newRow("hex") << "[0x10]";
    QTest::newRow("octal") << "[012]";
    QTest::newRow("hole") << "[1,,2]";
    QTest::newRow("unterminated string") << "{\"a\": \"b}";
    QTest::newRow("unterminated comment") << "{} /* open";
    QTest::newRow("closing paren escape") << "{}) ; (1";
    QTest::newRow("missing value") << "{\"a\": }";
}

void TestLmsMetadata::codeRejected()
{
    QFETCH(QString, text);
    QVERIFY(LmsMetadata::fromString(text).isError());
}

// The assignments are rejected, and the engine's global object afterwards has no planted property,
// which shows the text was not evaluated.
void TestLmsMetadata::rejectedCodeIsNeverRun()
{
    QVERIFY(LmsMetadata::fromString("{\"a\": (planted = 7)}").isError());
    QVERIFY(LmsMetadata::fromString("planted = 7").isError());
    QVERIFY(!LmsMetadata::engine()->globalObject().property("planted").isValid());
}

// 200000 nested brackets must give an error value, while 100 levels still parse as an array.
void TestLmsMetadata::deepNestingIsAnError()
{
    const int depth = 200000;
    const QString text = QString(depth, QLatin1Char('[')) + QString(depth, QLatin1Char(']'));
    QVERIFY(LmsMetadata::fromString(text).isError());
    const QString shallow = QString(100, QLatin1Char('[')) + QString(100, QLatin1Char(']'));
    QVERIFY(LmsMetadata::fromString(shallow).isArray());
}

// A missing file gives an invalid value and a warning, not an error value. An empty file is an
// error.
void TestLmsMetadata::fromFileCases()
{
    QTemporaryDir dir;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Can not load JSON object from file: \".*missing.json\"$"));
    const QScriptValue missing = LmsMetadata::fromFile(dir.filePath("missing.json"));
    QVERIFY(!missing.isValid());
    QVERIFY(!missing.isError());

    // The explicit length keeps the bytes after the embedded NUL, and only {"a": 1} in front of it
    // is parsed.
    writeAll(dir.filePath("nul.json"), QByteArray("{\"a\": 1}\0garbage(", 18));
    QCOMPARE(LmsMetadata::fromFile(dir.filePath("nul.json")).property("a").toInt32(), 1);

    writeAll(dir.filePath("empty.json"), QByteArray());
    QVERIFY(LmsMetadata::fromFile(dir.filePath("empty.json")).isError());

    // File content is decoded as UTF-8.
    writeAll(dir.filePath("utf8.json"), "{\"name\": \"Gr\xc3\xbc\xc3\x9f\x65\"}\n");
    QCOMPARE(LmsMetadata::fromFile(dir.filePath("utf8.json")).property("name").toString(), QString::fromUtf8("Grüße"));
}

// toVariant turns every number into a double, even an integral 3, and maps null to an invalid
// QVariant while keeping the key.
void TestLmsMetadata::numbersBecomeDoubles()
{
    const QVariant value = LmsMetadata::toVariant(
        LmsMetadata::fromString("{\"a\": 3, \"b\": [1, 2.5, \"x\", false], \"c\": {\"d\": 4}, \"e\": null}"));
    const QVariantMap map = value.toMap();
    QCOMPARE(map.value("a").userType(), int(QMetaType::Double));
    QCOMPARE(map.value("a").toDouble(), 3.0);
    const QVariantList list = map.value("b").toList();
    QCOMPARE(list.at(0).userType(), int(QMetaType::Double));
    QCOMPARE(list.at(2), QVariant("x"));
    QCOMPARE(list.at(3), QVariant(false));
    QCOMPARE(map.value("c").toMap().value("d").userType(), int(QMetaType::Double));
    QVERIFY(map.contains("e"));
    QVERIFY(!map.value("e").isValid());
}

// toText joins arrays with commas and gives a null string for null or absent values. toInteger
// reads numeric strings after leading blanks and truncates toward zero (" 7.9" to 7, -3.7 to -3).
// It returns 0 for non-numbers and clamps 1e20 to the int maximum.
void TestLmsMetadata::keyConversions()
{
    const QScriptValue value = LmsMetadata::fromString(
        "{n: 12, t: true, list: ['a', 'b'], text: ' 7.9', neg: -3.7, word: 'x', nil: null, big: 1e20}");
    QCOMPARE(LmsMetadata::toText(value.property("n")), QStringLiteral("12"));
    QCOMPARE(LmsMetadata::toText(value.property("t")), QStringLiteral("true"));
    QCOMPARE(LmsMetadata::toText(value.property("list")), QStringLiteral("a,b"));
    QCOMPARE(LmsMetadata::toText(value.property("nil")), QString());
    QCOMPARE(LmsMetadata::toText(value.property("absent")), QString());
    QCOMPARE(LmsMetadata::toInteger(value.property("text")), 7);
    QCOMPARE(LmsMetadata::toInteger(value.property("neg")), -3);
    QCOMPARE(LmsMetadata::toInteger(value.property("word")), 0);
    QCOMPARE(LmsMetadata::toInteger(value.property("absent")), 0);
    QCOMPARE(LmsMetadata::toInteger(value.property("big")), std::numeric_limits<int>::max());
}

// The old 4000-byte file is fully replaced, so no trailing x remains. Output uses two-space
// indentation and no final newline, and writing the same value again gives identical bytes.
void TestLmsMetadata::toFileWritesAndReplaces()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("meta.json");
    writeAll(path, QByteArray(4000, 'x'));
    const QScriptValue value = LmsMetadata::fromString("{\"a\": [1, 2], \"b\": {}}");
    QCOMPARE(LmsMetadata::toFile(value, path), LmsMetadata::StatusSuccess);
    const QByteArray first = readAll(path);
    QCOMPARE(first, QByteArray("{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": {}\n}"));
    QCOMPARE(LmsMetadata::toFile(value, path), LmsMetadata::StatusSuccess);
    QCOMPARE(readAll(path), first);

    // Writing into a missing directory fails without creating it and leaves no extra file, hidden
    // ones included, beside meta.json.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Can not save JSON object to file: .*"));
    QCOMPARE(LmsMetadata::toFile(value, dir.filePath("no/such/dir/meta.json")), LmsMetadata::StatusError);
    QVERIFY(!QFileInfo::exists(dir.filePath("no")));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList("meta.json"));
}

// Values that don't serialize, an invalid value (toString gives an empty string) and a function,
// must be refused, and the existing file must stay unchanged.
void TestLmsMetadata::toFileNeverLosesTheOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("meta.json");
    writeAll(path, "{\"kept\": true}");
    QCOMPARE(LmsMetadata::toString(QScriptValue()), QString());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Can not save JSON object to file: .*"));
    QCOMPARE(LmsMetadata::toFile(QScriptValue(), path), LmsMetadata::StatusError);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Can not save JSON object to file: .*"));
    const QScriptValue function = LmsMetadata::engine()->evaluate("(function () {})");
    QCOMPARE(LmsMetadata::toFile(function, path), LmsMetadata::StatusError);
    QCOMPARE(readAll(path), QByteArray("{\"kept\": true}"));

    // Saving to a resource path fails with a warning.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Can not save JSON object to file: \":/json/Default.json\"$"));
    QCOMPARE(LmsMetadata::toFile(LmsMetadata::getDefaultObject(), ":/json/Default.json"), LmsMetadata::StatusError);
}

// The script engine ends a line at U+2028 and U+2029, so a raw one inside a
// string would make the file unreadable.
void TestLmsMetadata::lineSeparatorsReadBack()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("meta.json");
    const QString text = QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b") + QChar(0x2029) + QStringLiteral("c");
    QScriptValue value = LmsMetadata::engine()->newObject();
    value.setProperty(QStringLiteral("introText"), text);
    QCOMPARE(LmsMetadata::toFile(value, path), LmsMetadata::StatusSuccess);
    const QByteArray bytes = readAll(path);
    QVERIFY(bytes.contains("a\\u2028b\\u2029c"));
    const QScriptValue back = LmsMetadata::fromFile(path);
    QVERIFY(back.isObject() && !back.isError());
    QCOMPARE(back.property(QStringLiteral("introText")).toString(), text);
}

// The first engine keeps its built-in JSON and produces the expected text. In the second, JSON is
// cleared before the script runs, and the "native code" check shows the script then provides its
// own stringify. That stringify must format the sample identically, and its parse must accept JSON
// and reject a call.
void TestLmsMetadata::fallbackScriptMatchesNativeJson()
{
    LmsMetadata::initialize(); // registers the compiled-in resources
    const QString script = QString::fromUtf8(readAll(QStringLiteral(":/json/Json.js")));
    QVERIFY(!script.isEmpty());
    // The sample covers escaped quotes and a newline in a string, a negative fraction, null, and
    // empty nested containers.
    const QString sample = QStringLiteral(
        "({ properties: { elementName: 'Grade \"1\"\\n', n: -2.5 }, list: [1, true, null, [], {}], empty: [] })");

    QScriptEngine native;
    native.evaluate(script);
    QVERIFY(!native.hasUncaughtException());
    native.globalObject().setProperty("obj", native.evaluate(sample));
    const QString expected = native.evaluate("JSON.stringify(obj, null, 2)").toString();

    QScriptEngine bare;
    bare.evaluate("JSON = undefined;");
    bare.evaluate(script);
    QVERIFY(!bare.hasUncaughtException());
    QVERIFY(!bare.evaluate("String(JSON.stringify)").toString().contains("native code"));
    bare.globalObject().setProperty("obj", bare.evaluate(sample));
    QCOMPARE(bare.evaluate("JSON.stringify(obj, null, 2)").toString(), expected);
    QCOMPARE(bare.evaluate("JSON.parse('{\"a\": [1, 2]}').a[1]").toInt32(), 2);
    QVERIFY(bare.evaluate("JSON.parse('{\"a\": alert(1)}')").isError());
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestLmsMetadata)
#include "tst_lmsmetadata.moc"
