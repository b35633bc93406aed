/*
 * Reads and writes the course tree as nested directories, each holding a _metadata.json that
 * LmsMetadata parses into script values. loadModule sorts a directory's subdirectories, accepts
 * only two-digit-indexed names numbered from 00 without gaps, and loads each one through
 * loadElement, which builds a module (recursing), a learning activity, or a question activity with
 * its templates, questions and associations. Association paths other than "." are gathered per
 * module and resolved through the module's getElement only after all of its children exist.
 * saveModule checks the whole tree with checkWritable before writeModule renames directories to
 * match the list order and writeElement merges each element into its existing metadata.
 */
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
#include <QSaveFile>
#include <QTemporaryDir>
#include <QScriptEngine>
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
    // The list is emptied before the deletes, so no pointer to a freed element is left in it.
    children.swap(module->getElementList());
    qDeleteAll(children);
}

// The entries of an array in index order, or the members of an object in
// their order; nothing for any other value.
QList<QScriptValue> entriesOf(const QScriptValue& value)
{
    QList<QScriptValue> entries;
    // Invalid or error values give an empty list, so a missing "templates", "questions" or
    // "associations" key reads as none.
    if (!value.isValid() || value.isError())
        return entries;
    if (value.isArray()) {
        // Indices run up to the length property, so the holes of a sparse array come back as
        // invalid values, which the callers log and skip as non-objects.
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
    // ResolveLocal looks only at the object's own properties, so a key inherited through the
    // prototype does not count as present.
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
        // Keys that start with an underscore are the reader's own fields (_type, _uid, _tags,
        // _difficulty) and never become attributes; an empty key is skipped too.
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
        // Arrays are objects in script, so they are excluded explicitly; n is the 1-based position
        // the log reports for a skipped entry.
        if (!entry.isObject() || entry.isArray()) {
            qDebug() << "template description is not an object (" << n << ")";
            continue;
        }
        const QString type = LmsMetadata::toText(entry.property(QStringLiteral("_type")));
        if (type.isEmpty()) {
            qWarning() << "invalid template description (" << n << ")";
            continue;
        }
        // Templates take no uid and no difficulty, and they go into the template map rather than
        // the question list.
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
        // An entry needs a non-empty type and a uid of 0 or more; a bad entry is skipped with a
        // warning and the others still load.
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
        // "." is the activity itself and is set at once; any other path stays in the map with its
        // association, because its source may be a sibling that is read later.
        if (path == QLatin1String("."))
            association->setSource(activity);
        else
            associations.insert(association, path);

        LmsQuestionFilter* filter = new LmsQuestionFilter();
        association->setFilter(filter);
        // Only keys present in the entry touch the filter, so absent ones keep the filter's own
        // defaults.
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
    // Any earlier children are freed first, so a reload starts from an empty module.
    dropChildren(module);

    QStringList names = QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    // Plain string order puts "00_" before "01_", so the sorted names follow their indexes.
    std::sort(names.begin(), names.end());

    const QRegExp nameRule(FileNameRegExp, Qt::CaseSensitive);
    QStringList kept;
    int expected = 0;
    for (const QString& name : qAsConst(names)) {
        // Names outside the rule, such as "_assets" or "3_x", are ignored. The rest must number
        // 00, 01, 02 in order: "00_a" followed by "02_b" fails at 02 because 1 was expected, and
        // so does a repeated index; the module is refused before any element is loaded.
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
        // One failing child drops every sibling loaded so far, so a module ends up either complete
        // or empty.
        if (!loadElement(path + QLatin1Char('/') + name, module, associations)) {
            dropChildren(module);
            qWarning() << "Error while populating of module:" << path;
            return StatusError;
        }
    }

    for (auto it = associations.cbegin(); it != associations.cend(); ++it) {
        // A path naming a learning activity or a module gives null here, and the null source is
        // still stored on the association.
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
    // The parent's depth decides where modules may stand: a module is accepted only under a parent
    // of depth 1 or 2.
    const int depth = parent->getDepth();
    const QDir dir(path);

    // A directory without metadata fails this element and, with it, the whole parent module.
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
    // The directory's own name, prefix included, such as "03_intervals", becomes the fsName.
    const QString fsName = QFileInfo(path).fileName();

    LmsElement* element = nullptr;
    if (type == QLatin1String("module")) {
        if (depth != 1 && depth != 2) {
            qWarning() << "unexpected module at level" << depth;
            return nullptr;
        }
        // The constructor already put the module in the parent's list, so a failed subtree must be
        // taken out of that list before it is deleted.
        LmsModuleElement* module = new LmsModuleElement(name, fsName, parent);
        // Icons are stored by their fixed file names, relative to the element's directory, or left
        // empty when the file is absent.
        module->setEnabledIconPath(dir.exists(EnabledIconFileName) ? EnabledIconFileName : QString());
        module->setDisabledIconPath(dir.exists(DisabledIconFileName) ? DisabledIconFileName : QString());
        if (loadModule(path, module) != StatusSuccess) {
            parent->getElementList().removeAll(module);
            delete module;
            return nullptr;
        }
        element = module;
    } else if (type == QLatin1String("learning_activity")) {
        // A learning activity has data when its directory holds anything besides the metadata and
        // the two icon files.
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
        // Unresolved association paths go into the caller's map, which loadModule resolves once
        // every sibling has been read.
        readAssociations(metadata, activity, associations);
        element = activity;
    } else {
        // An unknown or missing elementType fails the element and therefore the parent module.
        qWarning() << "unknown element type at" << path;
        return nullptr;
    }
    return element;
}

namespace {

// Directory names carry two index digits: the reader's rule allows no more.
const int MaxChildren = 100;
// Temporary prefix for the two-step renames in writeModule; "NEW_03_x" falls outside the reader's
// name rule, so the reader skips it.
const QString RenamePrefix = QStringLiteral("NEW_");
// Outside the reader's name rule: never read as an element.
const QString AsidePattern = QStringLiteral("OLD_XXXXXX");

// The renames of one module's save, undone newest first when one fails.
class Renames
{
public:
    explicit Renames(const QDir& dir)
        : m_dir(dir)
    {
    }

    bool rename(const QString& from, const QString& to)
    {
        // Only successful renames are recorded, so undo reverses exactly what was done.
        if (!m_dir.rename(from, to)) {
            qWarning() << "could not rename" << m_dir.filePath(from) << "to" << to;
            return false;
        }
        m_done.append(qMakePair(from, to));
        return true;
    }

    void undo()
    {
        // Newest first, because later renames build on earlier ones: old becomes NEW_x and then x,
        // so x must go back to NEW_x before NEW_x can go back to old.
        for (int i = m_done.size() - 1; i >= 0; --i) {
            // A failed move back is only logged, and the remaining ones are still tried.
            if (!m_dir.rename(m_done.at(i).second, m_done.at(i).first))
                qWarning() << "could not move back" << m_dir.filePath(m_done.at(i).second) << "to"
                           << m_done.at(i).first;
        }
        m_done.clear();
    }

private:
    QDir m_dir;
    QList<QPair<QString, QString>> m_done;
};

// Attribute values go out as text (the type description converts them back);
// lists and maps keep their shape.
QScriptValue attributeValue(QScriptEngine* engine, const QVariant& value)
{
    const int type = value.userType();
    // A QStringList is treated as a list; toList turns it into string variants, which are then
    // written one by one.
    if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
        const QVariantList list = value.toList();
        QScriptValue array = engine->newArray(quint32(list.size()));
        for (int i = 0; i < list.size(); ++i)
            array.setProperty(quint32(i), attributeValue(engine, list.at(i)));
        return array;
    }
    if (type == QMetaType::QVariantMap || type == QMetaType::QVariantHash) {
        const QVariantMap map = value.toMap();
        QScriptValue object = engine->newObject();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.setProperty(it.key(), attributeValue(engine, it.value()));
        return object;
    }
    // Everything else, numbers and booleans included, is written as its string form: 3 becomes "3"
    // and true becomes "true".
    return QScriptValue(value.toString());
}

void writeAttributes(QScriptEngine* engine, const LmsQuestion* question, QScriptValue& object)
{
    const QMap<QString, QVariant> attributes = question->getAttributeMap();
    // Attributes are written as top-level members of the same object, as readAttributes collects
    // every key without an underscore.
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        object.setProperty(it.key(), attributeValue(engine, it.value()));
}

QScriptValue templatesArray(QScriptEngine* engine, const LmsQuestionActivity* activity)
{
    const QList<LmsQuestion*> templates = activity->getTemplateMap().getQuestions();
    QScriptValue array = engine->newArray(quint32(templates.size()));
    quint32 n = 0;
    for (const LmsQuestion* question : templates) {
        QScriptValue object = engine->newObject();
        object.setProperty(QStringLiteral("_type"), question->getType());
        // _tags is written only when hasTagList(false) holds; without that key the reader sets no
        // tag list.
        if (question->hasTagList(false))
            object.setProperty(QStringLiteral("_tags"), question->getTagList(false).join(QStringLiteral(", ")));
        writeAttributes(engine, question, object);
        array.setProperty(n++, object);
    }
    return array;
}

QScriptValue questionsArray(QScriptEngine* engine, const LmsQuestionActivity* activity)
{
    const QList<LmsQuestion*> questions = activity->getQuestionList().getQuestions();
    QScriptValue array = engine->newArray(quint32(questions.size()));
    quint32 n = 0;
    for (const LmsQuestion* question : questions) {
        QScriptValue object = engine->newObject();
        object.setProperty(QStringLiteral("_type"), question->getType());
        // _uid and _difficulty are always written, so a question saved this way satisfies the
        // reader's uid check whenever its uid is 0 or more.
        object.setProperty(QStringLiteral("_uid"), question->getUid());
        if (question->hasTagList(false))
            object.setProperty(QStringLiteral("_tags"), question->getTagList(false).join(QStringLiteral(", ")));
        object.setProperty(QStringLiteral("_difficulty"), question->getDifficulty());
        writeAttributes(engine, question, object);
        array.setProperty(n++, object);
    }
    return array;
}

QScriptValue associationsArray(QScriptEngine* engine, LmsQuestionActivity* activity)
{
    // Not pre-sized, because associations without a source or a filter are left out; n counts only
    // the entries actually written.
    QScriptValue array = engine->newArray();
    quint32 n = 0;
    for (const LmsQuestionAssociation* association : activity->getAssociationList().getAssociations()) {
        const LmsQuestionActivity* source = association->getSource();
        const LmsQuestionFilter* filter = association->getFilter();
        if (!source || !filter)
            continue;
        QScriptValue object = engine->newObject();
        // The activity itself is written as "."; any other source is written as its display-name
        // path from this activity's module, such as "Intervals / Test" for a test inside a sibling
        // module named Intervals.
        object.setProperty(QStringLiteral("path"), source == activity
                                                       ? QStringLiteral(".")
                                                       : source->getRelativePath(activity->getParentModule()));
        // With a uid of 0 or more only the uid is written, and the reader then leaves the filter's
        // other fields at their defaults; otherwise type, tags, difficulty and count are written
        // instead.
        if (filter->getUid() >= 0) {
            object.setProperty(QStringLiteral("uid"), filter->getUid());
        } else {
            object.setProperty(QStringLiteral("type"), filter->getType());
            object.setProperty(QStringLiteral("tags"), filter->getTagList().join(QStringLiteral(", ")));
            object.setProperty(QStringLiteral("difficulty"), filter->getDifficulty());
            object.setProperty(QStringLiteral("count"), filter->getCount());
        }
        array.setProperty(n++, object);
    }
    return array;
}

bool isPlainObject(const QScriptValue& value)
{
    // Arrays, errors and functions are script objects too, but only a plain object can hold the
    // metadata's keys.
    return value.isObject() && !value.isArray() && !value.isError() && !value.isFunction();
}

} // namespace

QString LmsFilesystem::directoryName(int index, const QString& name)
{
    QString base = name;
    // Every character outside A-Z, a-z and 0-9 becomes an underscore, and the result is lowercased
    // behind a zero-padded index: index 3 with "Major Scales!" gives "03_major_scales_". An empty
    // name gives "03_", which fails the name rule.
    base.replace(QRegExp(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
    return QStringLiteral("%1_%2").arg(index, 2, 10, QLatin1Char('0')).arg(base.toLower());
}

bool LmsFilesystem::checkWritable(const QString& path, const LmsModuleElement* module)
{
    // An empty path, or a resource path starting with ':', can never be written.
    if (path.isEmpty() || path.startsWith(QLatin1Char(':'))) {
        qWarning() << "course can not be saved to" << (path.isEmpty() ? QStringLiteral("an empty path") : path);
        return false;
    }
    const QList<LmsElement*>& children = module->getElementList();
    if (children.size() > MaxChildren) {
        qWarning() << "module" << module->getName() << "has" << children.size()
                   << "elements; a module holds at most" << MaxChildren;
        return false;
    }
    const QRegExp nameRule(FileNameRegExp, Qt::CaseSensitive);
    for (int i = 0; i < children.size(); ++i) {
        const LmsElement* child = children.at(i);
        if (!child) {
            qWarning() << "module" << module->getName() << "has an empty slot at" << i;
            return false;
        }
        // The check uses the name the writer is about to give the directory, not the element's
        // current fsName.
        if (!nameRule.exactMatch(directoryName(i, child->getName()))) {
            qWarning() << "element" << i << "of module" << module->getName() << "has no usable name:" << child->getName();
            return false;
        }
        if (const LmsModuleElement* sub = qobject_cast<const LmsModuleElement*>(child)) {
            // The reader takes modules only as grades and subjects.
            if (module->getDepth() > 2) {
                qWarning() << "module" << child->getName() << "is below a subject; modules hold activities only there";
                return false;
            }
            // Recurses with the path the child will have after the save; the whole tree is checked
            // before any rename, so a refused save leaves the disk unchanged.
            if (!checkWritable(path + QLatin1Char('/') + directoryName(i, child->getName()), sub))
                return false;
        }
    }
    return true;
}

LmsFilesystem::Status LmsFilesystem::saveModule(const QString& path, LmsModuleElement* module)
{
    if (!module || !checkWritable(path, module))
        return StatusError;
    // The root directory must already exist; writeModule only creates the children's directories.
    if (!QFileInfo(path).isDir()) {
        qWarning() << "course can not be saved: no directory" << path;
        return StatusError;
    }
    return writeModule(path, module);
}

LmsFilesystem::Status LmsFilesystem::writeModule(const QString& path, LmsModuleElement* module)
{
    QDir dir(path);
    const QList<LmsElement*>& children = module->getElementList();

    QStringList current;
    QStringList wanted;
    // current holds each child's directory as it is now (empty for a new element), and wanted
    // holds the name it must take: an element in "05_b" moved to position 1 gets current "05_b"
    // and wanted "01_b".
    for (int i = 0; i < children.size(); ++i) {
        current << children.at(i)->getFsName();
        wanted << directoryName(i, children.at(i)->getName());
    }

    // Until every directory has its new name, nothing is lost: directories
    // of no child are only moved aside, and a failed rename moves everything
    // back, so the course reads as it did before the save.
    Renames renames(dir);
    const QRegExp nameRule(FileNameRegExp, Qt::CaseSensitive);
    QStringList stale;
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        // Only directories that match the rule count as elements; one that no child holds, such as
        // a deleted element's directory, is stale.
        if (nameRule.exactMatch(name) && !current.contains(name))
            stale << name;
    }
    QString asideName;
    bool done = true;
    if (!stale.isEmpty()) {
        // A new directory built from AsidePattern, its X's replaced by random characters, receives
        // the stale directories; auto-removal is off because it is removed explicitly below, on
        // success as well as on failure.
        QTemporaryDir aside(dir.filePath(AsidePattern));
        aside.setAutoRemove(false);
        // Only the bare name is kept, so every rename stays relative to this module's directory
        // and can be undone.
        asideName = QFileInfo(aside.path()).fileName();
        done = aside.isValid();
        if (!done)
            qWarning() << "could not create a directory in" << path;
    }
    for (int i = 0; done && i < stale.size(); ++i)
        done = renames.rename(stale.at(i), asideName + QLatin1Char('/') + stale.at(i));

    // Every moved directory first takes a name no child holds, so that a
    // directory never lands on one that has not left yet.
    QStringList moved;
    for (int i = 0; done && i < children.size(); ++i) {
        // Only children whose directory exists under another name are moved; new elements and ones
        // already in place are skipped. Swapping "00_a" and "01_b" first makes NEW_00_b and
        // NEW_01_a and then the final names, where renaming "01_b" straight to "00_b" would fail
        // while "00_a" is still there.
        if (!current.at(i).isEmpty() && current.at(i) != wanted.at(i) && dir.exists(current.at(i))) {
            done = renames.rename(current.at(i), RenamePrefix + wanted.at(i));
            if (done)
                moved << wanted.at(i);
        }
    }
    for (int i = 0; done && i < moved.size(); ++i)
        done = renames.rename(RenamePrefix + moved.at(i), moved.at(i));

    // A failed rename reverses every recorded one, which empties the aside directory again so that
    // rmdir, which removes only empty directories, can take it away.
    if (!done) {
        renames.undo();
        if (!asideName.isEmpty())
            dir.rmdir(asideName);
        return StatusError;
    }
    // The directory is the writer's own: removed whole, hidden entries too.
    if (!asideName.isEmpty() && !QDir(dir.filePath(asideName)).removeRecursively())
        qWarning() << "could not remove" << dir.filePath(asideName);

    // fsNames change only after every rename has succeeded, so after a failure the tree still
    // names the old directories.
    for (int i = 0; i < children.size(); ++i)
        children.at(i)->setFsName(wanted.at(i));
    for (const LmsElement* child : children) {
        // New elements get an empty directory; a failed mkdir is only logged here.
        if (!dir.exists(child->getFsName()) && !dir.mkdir(child->getFsName()))
            qWarning() << "could not create" << dir.filePath(child->getFsName());
    }

    // Writing stops at the first child that fails, so later children are left as they were.
    for (LmsElement* child : children) {
        if (writeElement(dir.filePath(child->getFsName()), child) != StatusSuccess)
            return StatusError;
    }
    return StatusSuccess;
}

LmsFilesystem::Status LmsFilesystem::saveElement(const QString& path, LmsElement* element)
{
    if (!element)
        return StatusError;
    // Only a module gets the tree check; an activity is written to the given path directly.
    if (const LmsModuleElement* module = qobject_cast<const LmsModuleElement*>(element)) {
        if (!checkWritable(path, module))
            return StatusError;
    }
    return writeElement(path, element);
}

LmsFilesystem::Status LmsFilesystem::writeElement(const QString& path, LmsElement* element)
{
    const QDir dir(path);
    const QString metadataPath = dir.filePath(MetadataFileName);

    QScriptValue base;
    // Existing metadata serves as the base, so keys this writer does not set survive the save; an
    // unreadable or non-object file is replaced by the default object.
    if (QFileInfo::exists(metadataPath)) {
        base = LmsMetadata::fromFile(metadataPath);
        if (!isPlainObject(base))
            qWarning() << "unreadable metadata replaced:" << metadataPath;
    }
    if (!isPlainObject(base))
        base = LmsMetadata::getDefaultObject();
    QScriptEngine* engine = LmsMetadata::engine();
    QScriptValue properties = base.property(QStringLiteral("properties"));
    if (!isPlainObject(properties))
        properties = engine->newObject();
    properties.setProperty(QStringLiteral("elementName"), element->getName());

    bool iconsCopied = true;
    LmsModuleElement* module = qobject_cast<LmsModuleElement*>(element);
    if (module) {
        properties.setProperty(QStringLiteral("elementType"), QStringLiteral("module"));
        // Both icons are tried even when the first copy fails, and the result records either
        // failure.
        iconsCopied = copyIcon(path, module, true);
        iconsCopied = copyIcon(path, module, false) && iconsCopied;
    } else if (LmsActivityElement* activity = dynamic_cast<LmsActivityElement*>(element)) {
        switch (activity->getActivityType()) {
        case LmsActivityElement::ActivityTypeExercise:
        case LmsActivityElement::ActivityTypeTest: {
            // The exercise and test types belong to question activities; loadElement builds only
            // LmsExerciseActivity and LmsTestActivity for them.
            LmsQuestionActivity* questions = static_cast<LmsQuestionActivity*>(activity);
            properties.setProperty(QStringLiteral("elementType"),
                                   activity->getActivityType() == LmsActivityElement::ActivityTypeExercise
                                       ? QStringLiteral("exercise_activity")
                                       : QStringLiteral("test_activity"));
            properties.setProperty(QStringLiteral("introText"), questions->getIntroText());
            properties.setProperty(QStringLiteral("introGraphic"), questions->getIntroGraphicPath());
            base.setProperty(QStringLiteral("templates"), templatesArray(engine, questions));
            base.setProperty(QStringLiteral("questions"), questionsArray(engine, questions));
            base.setProperty(QStringLiteral("associations"), associationsArray(engine, questions));
            break;
        }
        case LmsActivityElement::ActivityTypeLearning:
            properties.setProperty(QStringLiteral("elementType"), QStringLiteral("learning_activity"));
            break;
        // No elementType is set, so whatever the base metadata held is kept.
        case LmsActivityElement::ActivityTypeNone:
            break;
        }
    }
    base.setProperty(QStringLiteral("properties"), properties);

    const bool written = LmsMetadata::toFile(base, metadataPath) == LmsMetadata::StatusSuccess;
    // A module's children are written even when its own metadata failed; the save succeeds only
    // when the metadata, the children and both icons all succeed.
    const Status contents = module ? writeModule(path, module) : StatusSuccess;
    return written && contents == StatusSuccess && iconsCopied ? StatusSuccess : StatusError;
}

bool LmsFilesystem::copyIcon(const QString& directory, LmsModuleElement* module, bool enabled)
{
    const QString iconPath = enabled ? module->getEnabledIconPath() : module->getDisabledIconPath();
    const QString fileName = enabled ? EnabledIconFileName : DisabledIconFileName;
    // A missing icon path, or one that names no file, is not an error, and nothing is copied.
    if (iconPath.isEmpty())
        return true;
    const QDir dir(directory);
    // A relative icon path resolves against the element's directory, so "_enabled_icon.png" as
    // read by the loader points into that same directory.
    const QFileInfo source(dir.absoluteFilePath(iconPath));
    if (!source.isFile())
        return true;
    // The same file named another way ("./", an absolute path, a link) stays.
    const QFileInfo target(dir.filePath(fileName));
    if (target.exists() && source.canonicalFilePath() == target.canonicalFilePath()) {
        enabled ? module->setEnabledIconPath(fileName) : module->setDisabledIconPath(fileName);
        return true;
    }

    // Written beside the old icon and renamed over it: a failed copy keeps it.
    QFile in(source.absoluteFilePath());
    QSaveFile out(target.absoluteFilePath());
    // QSaveFile writes to a temporary file, and commit renames it over the target only when every
    // step succeeded; cancelWriting discards the partial copy.
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
        qWarning() << "could not copy icon" << source.absoluteFilePath() << "to" << target.absoluteFilePath();
        return false;
    }
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError || out.write(bytes) != bytes.size() || !out.commit()) {
        out.cancelWriting();
        qWarning() << "could not copy icon" << source.absoluteFilePath() << "to" << target.absoluteFilePath();
        return false;
    }
    // The module now refers to the copy under its fixed name in its own directory.
    enabled ? module->setEnabledIconPath(fileName) : module->setDisabledIconPath(fileName);
    return true;
}

void LmsFilesystem::removeDirectory(const QString& path)
{
    const QFileInfo info(path);
    // A link is removed as itself and never followed, so nothing outside path is deleted through
    // it.
    if (info.isSymLink()) {
        QFile::remove(path);
        return;
    }
    if (!info.isDir())
        return;
    QDir dir(path);
    // QDir::System also lists special files and broken links, so they are removed along with the
    // rest.
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.isSymLink())
            removeDirectory(entry.filePath());
        else
            QFile::remove(entry.filePath());
    }
    // rmdir removes only an empty directory, so an entry that could not be removed leaves the
    // directory in place without any report.
    dir.rmdir(path);
}
