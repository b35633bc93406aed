/*
 * The static registries of question and attribute types are filled and queried here. load() scans
 * one directory for *.json files whose base name ends in Question or AttributeType; an
 * AttributeType file only registers its name, while a Question file is parsed through LmsMetadata
 * and its top-level entries become the type's default values and declared attribute types. The
 * query functions only read those maps, so they give empty results until load() has run.
 */
#include "lmsplugins.h"

#include "lmsmetadata.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegExp>
#include <QScriptValueIterator>

QSet<QObject*> LmsPlugins::m_loadedPlugins;
QMap<QString, LmsQuestionPlugin*> LmsPlugins::m_questionPlugins;
QMap<QString, QScriptValue> LmsPlugins::m_questionMetadata;
QMap<QString, LmsAttributeTypePlugin*> LmsPlugins::m_attributeTypePlugins;
QMap<QString, QMap<QString, QVariant>> LmsPlugins::m_defaultAttributeMap;
QMap<QString, QMap<QString, QString>> LmsPlugins::m_attributeTypeMap;

namespace {

// Splitting on ';' gives the single filter "*.json".
const QStringList PluginFilters = QStringLiteral("*.json").split(QLatin1Char(';'));
// "ChoiceQuestion" gives name "Choice" and kind "Question"; a base name of just "Question" leaves
// no character for the first group and does not match.
const QRegExp PluginNameRegExp(QStringLiteral("^(.+)(Question|AttributeType)$"), Qt::CaseSensitive);

} // namespace

void LmsPlugins::load(const QString& directory)
{
    qDebug() << "LmsPlugins::load(...) :" << directory;

    // Every registry is reset first, so a load replaces the previous contents instead of adding to
    // them.
    m_loadedPlugins.clear();
    m_questionPlugins.clear();
    m_questionMetadata.clear();
    m_attributeTypePlugins.clear();
    // A second load must not keep the attributes of the first.
    m_defaultAttributeMap.clear();
    m_attributeTypeMap.clear();

    const QDir dir(directory);
    const QStringList files = dir.entryList(PluginFilters, QDir::Files, QDir::Unsorted);
    for (const QString& file : files) {
        const QString pluginPath = dir.absoluteFilePath(file);
        qDebug() << "pluginPath:" << pluginPath;
        // completeBaseName keeps inner dots: "a.bQuestion.json" gives "a.bQuestion".
        const QString baseName = QFileInfo(pluginPath).completeBaseName();
        // A fresh copy for each file, since exactMatch stores its captures inside the QRegExp
        // object.
        QRegExp nameRegExp(PluginNameRegExp);
        if (!nameRegExp.exactMatch(baseName))
            continue;
        const QString name = nameRegExp.cap(1);
        if (nameRegExp.cap(2) == QLatin1String("AttributeType")) {
            m_attributeTypePlugins.insert(name, nullptr);
            continue;
        }

        const QScriptValue description = LmsMetadata::fromFile(dir.absoluteFilePath(baseName + QStringLiteral(".json")));
        // A description that cannot be read (already warned about) or is no
        // object declares nothing and does not count as a description.
        if (!description.isObject() || description.isError() || description.isArray()) {
            if (description.isValid())
                qWarning() << "question description is not readable:" << pluginPath << description.toString();
            // The name is removed from all four maps so an unusable description leaves no partial
            // entry behind.
            m_questionPlugins.remove(name);
            m_questionMetadata.remove(name);
            m_defaultAttributeMap.remove(name);
            m_attributeTypeMap.remove(name);
            continue;
        }
        m_questionPlugins.insert(name, nullptr);
        m_questionMetadata.insert(name, description);
        // operator[] creates the inner maps on first use; they are cleared so the entries come
        // from this description alone.
        QMap<QString, QVariant>& defaults = m_defaultAttributeMap[name];
        QMap<QString, QString>& types = m_attributeTypeMap[name];
        defaults.clear();
        types.clear();
        QScriptValueIterator it(description);
        while (it.hasNext()) {
            it.next();
            // _type is stored as a default as it stands, with no nested type field required.
            if (it.name() == QLatin1String("_type")) {
                defaults.insert(it.name(), LmsMetadata::toVariant(it.value()));
                continue;
            }
            // Any other entry needs a non-empty type field: {"count": {"type": "Integer",
            // "default": 3}} records type Integer and default 3.0, since toVariant yields doubles;
            // entries without a type are left out of both maps.
            const QString type = LmsMetadata::toText(it.value().property(QStringLiteral("type")));
            if (type.isEmpty())
                continue;
            types.insert(it.name(), type);
            // A declared attribute without a default gets an invalid QVariant, yet hasDefaultValue
            // still reports true for it because the key exists.
            defaults.insert(it.name(), LmsMetadata::toVariant(it.value().property(QStringLiteral("default"))));
        }
    }
}

QStringList LmsPlugins::getTypeList()
{
    // QMap keys come out sorted, so the list is in name order.
    return m_questionPlugins.keys();
}

bool LmsPlugins::hasAttributeTypePlugin(const QString& name)
{
    return m_attributeTypePlugins.contains(name);
}

LmsAttributeTypePlugin* LmsPlugins::getAttributeTypePlugin(const QString& name)
{
    // load() inserts nullptr for every attribute type, so presence is better tested with
    // hasAttributeTypePlugin.
    return m_attributeTypePlugins.value(name);
}

bool LmsPlugins::hasMetadata(const QString& type)
{
    return m_questionMetadata.contains(type);
}

QScriptValue LmsPlugins::getMetadata(const QString& type)
{
    return m_questionMetadata.value(type);
}

bool LmsPlugins::hasDefaultValue(const QString& type, const QString& attribute)
{
    const auto it = m_defaultAttributeMap.constFind(type);
    return it != m_defaultAttributeMap.constEnd() && it->contains(attribute);
}

QVariant LmsPlugins::getDefaultValue(const QString& type, const QString& attribute)
{
    return m_defaultAttributeMap.value(type).value(attribute);
}

QString LmsPlugins::getAttributeType(const QString& type, const QString& attribute)
{
    return m_attributeTypeMap.value(type).value(attribute);
}

const QMap<QString, QVariant>& LmsPlugins::getDefaultAttributeMap(const QString& type)
{
    // Unknown types get a reference to an empty static map; a reference into m_defaultAttributeMap
    // stays valid only until the next load() clears it.
    static const QMap<QString, QVariant> none;
    const auto it = m_defaultAttributeMap.constFind(type);
    return it != m_defaultAttributeMap.constEnd() ? *it : none;
}
