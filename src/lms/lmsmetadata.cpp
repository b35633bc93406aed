/*
 * One lazily created, process-wide QScriptEngine is used for reading and writing JSON-like course
 * data. The reading and writing functions call initialize() first, which creates the engine,
 * registers the resource and runs Json.js once; a file-scope object calls finalize() at exit.
 * Reading goes from fromFile to fromString, which refuses any text LmsJsonChecker rejects before
 * evaluating it wrapped in parentheses; writing goes from toFile to toString, which runs
 * JSON.stringify inside a pushed context. The other helpers convert script values to Qt types, and
 * the metadata queries forward to LmsPlugins.
 */
#include "lmsmetadata.h"

#include "lmsjsonchecker.h"
#include "lmsplugins.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>
#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptValueIterator>

#include <cmath>
#include <limits>

// Null until initialize() runs; finalize() deletes it and resets it to null, so a later
// initialize() would build a new engine.
QScriptEngine* LmsMetadata::mp_scriptEngine = nullptr;

namespace {

// Deletes the shared engine at process exit.
class JsonHelper
{
public:
    ~JsonHelper() { LmsMetadata::finalize(); }
};

// Its destructor runs during static destruction; the order relative to static objects in other
// translation units is not defined by the language.
JsonHelper jsonHelper;

// The bytes up to the first NUL, as UTF-8.
QString textUpToNul(const QByteArray& bytes)
{
    // Text after an embedded NUL is dropped: for "a\0b" indexOf gives 1 and only "a" is decoded;
    // with no NUL it returns -1 and the whole array is used.
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}

} // namespace

void LmsMetadata::initialize()
{
    // Once the engine exists later calls return at once, so Json.js is evaluated only a single
    // time.
    if (mp_scriptEngine)
        return;
    mp_scriptEngine = new QScriptEngine();
    Q_INIT_RESOURCE(lmsmetadata);

    QFile script(QStringLiteral(":/json/Json.js"));
    // If the script cannot be opened the engine still exists without it, and no later call retries
    // because mp_scriptEngine is already set.
    if (!script.open(QIODevice::ReadOnly))
        return;
    const QString text = textUpToNul(script.readAll());
    script.close();
    mp_scriptEngine->evaluate(text, QString(), 1);
    // A pending exception from the script is cleared so it does not carry over into the next
    // evaluation.
    mp_scriptEngine->clearExceptions();
}

void LmsMetadata::finalize()
{
    delete mp_scriptEngine;
    mp_scriptEngine = nullptr;
}

QScriptEngine* LmsMetadata::engine()
{
    initialize();
    return mp_scriptEngine;
}

QScriptValue LmsMetadata::fromFile(const QString& path)
{
    initialize();
    QFile file(path);
    // A missing or unreadable file gives the invalid QScriptValue, not an Error value, which
    // LmsPlugins::load tells apart with isValid().
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        qWarning() << "Can not load JSON object from file:" << path;
        return QScriptValue();
    }
    const QString text = textUpToNul(file.readAll());
    file.close();
    return fromString(text);
}

QScriptValue LmsMetadata::fromString(const QString& text)
{
    initialize();
    // Trimmed once so the checker and the evaluation see the same text.
    const QString trimmed = text.trimmed();
    LmsJsonChecker checker(trimmed);
    if (!checker.check()) {
        QScriptValue syntaxError = mp_scriptEngine->globalObject().property(QStringLiteral("SyntaxError"));
        // A rejected text comes back as a constructed SyntaxError object, not a thrown exception,
        // so callers detect it with isError(); the message carries the checker's reason.
        return syntaxError.construct(QScriptValueList() << QStringLiteral("not plain data: %1").arg(checker.error()));
    }
    // The closing parenthesis goes on its own line so a trailing line comment
    // cannot swallow it.
    const QScriptValue value = mp_scriptEngine->evaluate(QStringLiteral("( %1\n)").arg(trimmed), QString(), 1);
    // If evaluation throws, the exception value is what value holds; clearing afterwards leaves
    // the engine with no pending exception.
    mp_scriptEngine->clearExceptions();
    return value;
}

QString LmsMetadata::toString(const QScriptValue& value)
{
    initialize();
    // Every path between pushContext and popContext reaches the pop, keeping the calls paired; obj
    // is set on the global object, which the stringify expression reads.
    QScriptContext* context = mp_scriptEngine->pushContext();
    Q_UNUSED(context)
    mp_scriptEngine->globalObject().setProperty(QStringLiteral("obj"), value);
    // Two-space indentation; JSON.stringify returns undefined for a function or undefined, which
    // the isString test below turns into an empty result.
    const QScriptValue text = mp_scriptEngine->evaluate(QStringLiteral("JSON.stringify(obj, null, 2)"), QString(), 1);
    mp_scriptEngine->clearExceptions();
    mp_scriptEngine->popContext();
    // An exception or a value without JSON form must not pass for JSON text.
    if (!text.isString())
        return QString();
    // The line and paragraph separators are legal in JSON strings but end a
    // line for the script engine that reads the file back.
    QString json = text.toString();
    json.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    json.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return json;
}

LmsMetadata::Status LmsMetadata::toFile(const QScriptValue& value, const QString& path)
{
    initialize();
    const QString text = toString(value);
    // Any real JSON text is non-empty (even an empty string serialises as two quotes), so
    // emptiness reliably marks a value with no JSON form.
    if (text.isEmpty()) {
        qWarning() << "Can not save JSON object to file:" << path << "(the value has no JSON form)";
        return StatusError;
    }
    // Written beside the target and renamed over it, so a failed write leaves
    // the old file whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "Can not save JSON object to file:" << path;
        return StatusError;
    }
    const QByteArray bytes = text.toUtf8();
    // A short write counts as failure just like a failed commit, and cancelling leaves the
    // existing file as it was.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        file.cancelWriting();
        qWarning() << "Can not save JSON object to file:" << path << file.errorString();
        return StatusError;
    }
    return StatusSuccess;
}

QScriptValue LmsMetadata::getDefaultObject()
{
    // The resource path is served by the resource registered in initialize(), which fromFile calls
    // first.
    return fromFile(QStringLiteral(":/json/Default.json"));
}

QVariant LmsMetadata::toVariant(const QScriptValue& value)
{
    // An invalid value, null and undefined all map to an invalid QVariant.
    if (!value.isValid() || value.isNull() || value.isUndefined())
        return QVariant();
    // Integers become double too: 3 yields QVariant(3.0).
    if (value.isNumber())
        return QVariant(double(value.toNumber()));
    if (value.isBool())
        return QVariant(value.toBool());
    if (value.isString())
        return QVariant(value.toString());
    // Arrays are tested before objects because an array is also an object; elements are read by
    // index up to length, so a hole becomes an invalid QVariant.
    if (value.isArray()) {
        QVariantList list;
        const quint32 length = value.property(QStringLiteral("length")).toUInt32();
        for (quint32 i = 0; i < length; ++i)
            list.append(toVariant(value.property(i)));
        return list;
    }
    // Functions and Error objects skip this branch and fall through to the engine's own toVariant
    // below.
    if (value.isObject() && !value.isFunction() && !value.isError()) {
        QVariantMap map;
        QScriptValueIterator it(value);
        while (it.hasNext()) {
            it.next();
            // Properties flagged as not enumerable are left out of the map.
            if (it.flags() & QScriptValue::SkipInEnumeration)
                continue;
            map.insert(it.name(), toVariant(it.value()));
        }
        return map;
    }
    return value.toVariant();
}

QString LmsMetadata::toText(const QScriptValue& value)
{
    if (!value.isValid() || value.isNull() || value.isUndefined())
        return QString();
    return value.toString();
}

int LmsMetadata::toInteger(const QScriptValue& value)
{
    if (!value.isValid())
        return 0;
    // Truncates toward zero: 2.9 gives 2, -2.9 gives -2; values beyond int are clamped below, so
    // 1e12 becomes the int maximum.
    const double number = value.toInteger();
    if (std::isnan(number))
        return 0;
    if (number >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (number <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(number);
}

bool LmsMetadata::hasMetadata(const QString& type)
{
    // This and the metadata queries below all read the registries that LmsPlugins::load fills.
    return LmsPlugins::hasMetadata(type);
}

QScriptValue LmsMetadata::getMetadata(const QString& type)
{
    return LmsPlugins::getMetadata(type);
}

bool LmsMetadata::hasDefaultValue(const QString& type, const QString& attribute)
{
    return LmsPlugins::hasDefaultValue(type, attribute);
}

QVariant LmsMetadata::getDefaultValue(const QString& type, const QString& attribute)
{
    return LmsPlugins::getDefaultValue(type, attribute);
}

QString LmsMetadata::getAttributeType(const QString& type, const QString& attribute)
{
    return LmsPlugins::getAttributeType(type, attribute);
}

const QMap<QString, QVariant>& LmsMetadata::getDefaultAttributeMap(const QString& type)
{
    return LmsPlugins::getDefaultAttributeMap(type);
}
