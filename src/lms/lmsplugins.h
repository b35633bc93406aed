/*
 * LmsPlugins cannot be instantiated and holds only static functions and registries keyed by type
 * name. Its maps are public and filled by load(), and LmsMetadata's metadata queries forward to
 * it.
 */
#ifndef LMSPLUGINS_H
#define LMSPLUGINS_H

#include <QMap>
#include <QScriptValue>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

class QObject;

// Declared only: the registries keep names, no plug-in object is ever made.
class LmsQuestionPlugin;
class LmsAttributeTypePlugin;

// Process-wide registry of the question-type and attribute-type descriptions
// found in the course's description directory.
class LmsPlugins
{
public:
    static void load(const QString& directory);

    static QStringList getTypeList();
    static bool hasAttributeTypePlugin(const QString& name);
    static LmsAttributeTypePlugin* getAttributeTypePlugin(const QString& name);
    static bool hasMetadata(const QString& type);
    static QScriptValue getMetadata(const QString& type);
    static bool hasDefaultValue(const QString& type, const QString& attribute);
    static QVariant getDefaultValue(const QString& type, const QString& attribute);
    static QString getAttributeType(const QString& type, const QString& attribute);
    static const QMap<QString, QVariant>& getDefaultAttributeMap(const QString& type);

    static QSet<QObject*> m_loadedPlugins;
    // Question type names mapped to null pointers; the keys alone make up getTypeList().
    static QMap<QString, LmsQuestionPlugin*> m_questionPlugins;
    static QMap<QString, QScriptValue> m_questionMetadata;
    // Attribute type names mapped to null pointers; presence is what hasAttributeTypePlugin tests.
    static QMap<QString, LmsAttributeTypePlugin*> m_attributeTypePlugins;
    // Per question type, each attribute name mapped to its default value, _type included.
    static QMap<QString, QMap<QString, QVariant>> m_defaultAttributeMap;
    // Per question type, each attribute name mapped to the text of its declared type.
    static QMap<QString, QMap<QString, QString>> m_attributeTypeMap;

private:
    LmsPlugins() = delete;
};

#endif // LMSPLUGINS_H
