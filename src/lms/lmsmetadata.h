#ifndef LMSMETADATA_H
#define LMSMETADATA_H

#include <QMap>
#include <QScriptValue>
#include <QString>
#include <QVariant>

class QScriptEngine;

// Reads and writes the course's JSON through one process-wide script engine.
// Input is checked to be plain data (objects, arrays, strings, numbers,
// true/false/null, comments) before the engine evaluates it.
class LmsMetadata
{
public:
    enum Status {
        StatusSuccess = 0,
        StatusError = 1
    };

    static void initialize();
    static void finalize();

    // The value, an Error value (bad text), or the invalid value (no readable file).
    static QScriptValue fromFile(const QString& path);
    static QScriptValue fromString(const QString& text);
    // Replaces the file only once the whole text is written.
    static Status toFile(const QScriptValue& value, const QString& path);
    // Empty when the value has no JSON form.
    static QString toString(const QScriptValue& value);
    static QScriptValue getDefaultObject();

    // A script value as a variant: numbers as double, null and undefined invalid.
    static QVariant toVariant(const QScriptValue& value);
    // The text form of a key ("" for absent, null or undefined).
    static QString toText(const QScriptValue& value);
    // The number truncated toward zero, 0 for no number.
    static int toInteger(const QScriptValue& value);

    static bool hasMetadata(const QString& type);
    static QScriptValue getMetadata(const QString& type);
    static bool hasDefaultValue(const QString& type, const QString& attribute);
    static QVariant getDefaultValue(const QString& type, const QString& attribute);
    static QString getAttributeType(const QString& type, const QString& attribute);
    static const QMap<QString, QVariant>& getDefaultAttributeMap(const QString& type);

    static QScriptEngine* engine();

private:
    LmsMetadata() = delete;

    static QScriptEngine* mp_scriptEngine;
};

#endif // LMSMETADATA_H
