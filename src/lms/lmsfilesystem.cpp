#include "lmsfilesystem.h"

#include "lmsexerciseactivity.h"
#include "lmslearningactivity.h"
#include "lmsmetadata.h"
#include "lmsmoduleelement.h"
#include "lmsquestion.h"
#include "lmsquestionassociation.h"
#include "lmsquestionfilter.h"
#include "lmstestactivity.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegExp>
#include <QScriptValueIterator>

#include <algorithm>
#include <functional>

namespace {

const QString MetadataFileName = QStringLiteral("_metadata.json");
const QString EnabledIconFileName = QStringLiteral("_enabled_icon.png");
const QString DisabledIconFileName = QStringLiteral("_disabled_icon.png");
const QString FileNameRegExp = QStringLiteral("^(\\d{2})_([a-z0-9_]+)$");

// Empties a module's list and frees what was in it: nothing else refers to
// the elements of a load that failed or is being replaced.
void dropChildren(LmsModuleElement* module)
{
    QList<LmsElement*> children;
    children.swap(module->getElementList());
    qDeleteAll(children);
}

// The entries of an array in index order, or the members of an object in
// their order; nothing for any other value.
QList<QScriptValue> entriesOf(const QScriptValue& value)
{
    QList<QScriptValue> entries;
    if (!value.isValid() || value.isError())
        return entries;
    if (value.isArray()) {
        const quint32 length = value.property(QStringLiteral("length")).toUInt32();
        for (quint32 i = 0; i < length; ++i)
            entries.append(value.property(i));
    } else if (value.isObject()) {
        QScriptValueIterator it(value);
        while (it.hasNext()) {
            it.next();
            if (!(it.flags() & QScriptValue::SkipInEnumeration))
                entries.append(it.value());
        }
    }
    return entries;
}

bool hasKey(const QScriptValue& object, const QString& key)
{
    return object.property(key, QScriptValue::ResolveLocal).isValid();
}

// Every key without a leading underscore becomes an attribute.
void readAttributes(const QScriptValue& entry, LmsQuestion* question)
{
    QScriptValueIterator it(entry);
    while (it.hasNext()) {
        it.next();
        if (it.flags() & QScriptValue::SkipInEnumeration)
            continue;
        const QString name = it.name();
        if (name.isEmpty() || name.startsWith(QLatin1Char('_')))
            continue;
        question->setAttribute(name, LmsMetadata::toVariant(it.value()));
    }
}

void readTemplates(const QScriptValue& metadata, LmsQuestionActivity* activity)
{
    int n = 0;
    for (const QScriptValue& entry : entriesOf(metadata.property(QStringLiteral("templates")))) {
        ++n;
        if (!entry.isObject() || entry.isArray()) {
            qDebug() << "template description is not an object (" << n << ")";
            continue;
        }
        const QString type = LmsMetadata::toText(entry.property(QStringLiteral("_type")));
        if (type.isEmpty()) {
            qWarning() << "invalid template description (" << n << ")";
            continue;
        }
        LmsQuestion* question = new LmsQuestion(nullptr);
        question->setType(type);
        if (hasKey(entry, QStringLiteral("_tags")))
            question->setTagList(LmsMetadata::toText(entry.property(QStringLiteral("_tags"))));
        readAttributes(entry, question);
        activity->getTemplateMap().insert(question);
    }
}

void readQuestions(const QScriptValue& metadata, LmsQuestionActivity* activity)
{
    int n = 0;
    for (const QScriptValue& entry : entriesOf(metadata.property(QStringLiteral("questions")))) {
        ++n;
        if (!entry.isObject() || entry.isArray()) {
            qDebug() << "question description is not an object (" << n << ")";
            continue;
        }
        const QString type = LmsMetadata::toText(entry.property(QStringLiteral("_type")));
        const int uid = LmsMetadata::toInteger(entry.property(QStringLiteral("_uid")));
        if (type.isEmpty() || uid < 0) {
            qWarning() << "invalid question description (" << n << ")";
            continue;
        }
        LmsQuestion* question = new LmsQuestion(nullptr);
        question->setType(type);
        question->setUid(uid);
        if (hasKey(entry, QStringLiteral("_tags")))
            question->setTagList(LmsMetadata::toText(entry.property(QStringLiteral("_tags"))));
        question->setDifficulty(LmsMetadata::toInteger(entry.property(QStringLiteral("_difficulty"))));
        readAttributes(entry, question);
        activity->getQuestionList().append(question);
    }
}

void readAssociations(const QScriptValue& metadata, LmsQuestionActivity* activity,
                      QMap<LmsQuestionAssociation*, QString>& associations)
{
    int n = 0;
    for (const QScriptValue& entry : entriesOf(metadata.property(QStringLiteral("associations")))) {
        ++n;
        if (!entry.isObject() || entry.isArray()) {
            qDebug() << "association is not an object (" << n << ")";
            continue;
        }
        const QString path = LmsMetadata::toText(entry.property(QStringLiteral("path"))).trimmed();
        if (path.isEmpty()) {
            qWarning() << "invalid association description (" << n << ")";
            continue;
        }
        LmsQuestionAssociation* association = new LmsQuestionAssociation();
        if (path == QLatin1String("."))
            association->setSource(activity);
        else
            associations.insert(association, path);

        LmsQuestionFilter* filter = new LmsQuestionFilter();
        association->setFilter(filter);
        if (hasKey(entry, QStringLiteral("uid")))
            filter->setUid(LmsMetadata::toInteger(entry.property(QStringLiteral("uid"))));
        if (hasKey(entry, QStringLiteral("type")))
            filter->setType(LmsMetadata::toText(entry.property(QStringLiteral("type"))));
        if (hasKey(entry, QStringLiteral("tags")))
            filter->setTagList(LmsMetadata::toText(entry.property(QStringLiteral("tags"))));
        if (hasKey(entry, QStringLiteral("difficulty")))
            filter->setDifficulty(LmsMetadata::toInteger(entry.property(QStringLiteral("difficulty"))));
        if (hasKey(entry, QStringLiteral("count")))
            filter->setCount(LmsMetadata::toInteger(entry.property(QStringLiteral("count"))));
        activity->getAssociationList().append(association);
    }
}

} // namespace

LmsFilesystem::Status LmsFilesystem::loadModule(const QString& path, LmsModuleElement* module)
{
    dropChildren(module);

    QStringList names = QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    std::sort(names.begin(), names.end());

    const QRegExp nameRule(FileNameRegExp, Qt::CaseSensitive);
    QStringList kept;
    int expected = 0;
    for (const QString& name : qAsConst(names)) {
        if (!nameRule.exactMatch(name))
            continue;
        if (name.leftRef(2).toInt() != expected) {
            qWarning() << "Invalid module elements indexes at:" << path;
            return StatusError;
        }
        kept.append(name);
        ++expected;
    }

    QMap<LmsQuestionAssociation*, QString> associations;
    for (const QString& name : qAsConst(kept)) {
        if (!loadElement(path + QLatin1Char('/') + name, module, associations)) {
            dropChildren(module);
            qWarning() << "Error while populating of module:" << path;
            return StatusError;
        }
    }

    for (auto it = associations.cbegin(); it != associations.cend(); ++it) {
        LmsQuestionActivity* source = dynamic_cast<LmsQuestionActivity*>(module->getElement(it.value()));
        it.key()->setSource(source);
        // Reported now rather than when a student first opens the activity.
        if (!source)
            qWarning() << "association path names no exercise or test:" << it.value() << "in" << path;
    }
    return StatusSuccess;
}

LmsElement* LmsFilesystem::loadElement(const QString& path, LmsModuleElement* parent,
                                       QMap<LmsQuestionAssociation*, QString>& associations)
{
    qDebug() << "loading" << path;
    const int depth = parent->getDepth();
    const QDir dir(path);

    if (!dir.exists(MetadataFileName)) {
        qWarning() << "metadata not found in" << path;
        return nullptr;
    }
    const QScriptValue metadata = LmsMetadata::fromFile(dir.filePath(MetadataFileName));
    if (metadata.isError()) {
        qWarning() << "metadata parsing error in" << path;
        return nullptr;
    }
    const QScriptValue properties = metadata.property(QStringLiteral("properties"));
    if (properties.isError()) {
        qWarning() << "metadata parsing error (properties) in" << path;
        return nullptr;
    }

    const QString name = LmsMetadata::toText(properties.property(QStringLiteral("elementName")));
    const QString type = LmsMetadata::toText(properties.property(QStringLiteral("elementType")));
    const QString fsName = QFileInfo(path).fileName();

    LmsElement* element = nullptr;
    if (type == QLatin1String("module")) {
        if (depth != 1 && depth != 2) {
            qWarning() << "unexpected module at level" << depth;
            return nullptr;
        }
        LmsModuleElement* module = new LmsModuleElement(name, fsName, parent);
        module->setEnabledIconPath(dir.exists(EnabledIconFileName) ? EnabledIconFileName : QString());
        module->setDisabledIconPath(dir.exists(DisabledIconFileName) ? DisabledIconFileName : QString());
        if (loadModule(path, module) != StatusSuccess) {
            parent->getElementList().removeAll(module);
            delete module;
            return nullptr;
        }
        element = module;
    } else if (type == QLatin1String("learning_activity")) {
        QStringList entries = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        entries.removeAll(MetadataFileName);
        entries.removeAll(EnabledIconFileName);
        entries.removeAll(DisabledIconFileName);
        LmsLearningActivity* activity = new LmsLearningActivity(name, fsName, parent);
        activity->setHasData(!entries.isEmpty());
        element = activity;
    } else if (type == QLatin1String("exercise_activity") || type == QLatin1String("test_activity")) {
        const QString introText = LmsMetadata::toText(properties.property(QStringLiteral("introText")));
        const QString introGraphic = LmsMetadata::toText(properties.property(QStringLiteral("introGraphic")));
        LmsQuestionActivity* activity;
        if (type == QLatin1String("exercise_activity"))
            activity = new LmsExerciseActivity(name, fsName, parent);
        else
            activity = new LmsTestActivity(name, fsName, parent);
        activity->setIntroText(introText);
        activity->setIntroGraphicPath(introGraphic);
        readTemplates(metadata, activity);
        readQuestions(metadata, activity);
        readAssociations(metadata, activity, associations);
        element = activity;
    } else {
        qWarning() << "unknown element type at" << path;
        return nullptr;
    }
    return element;
}
