#include "lmselement.h"

#include "lmscourse.h"
#include "lmsmoduleelement.h"

#include <QDir>
#include <QFileInfo>
#include <QRegExp>

namespace {
const QString CommonPrefix = QStringLiteral("common:");
const QString CommonFolder = QStringLiteral("common");
}

LmsElement::State::~State() = default;

LmsElement::LmsElement(const QString& name, const QString& fsName, LmsModuleElement* parent)
    : m_name(name.trimmed())
    , m_fsName(fsName)
    , mp_parent(parent)
{
    if (mp_parent) {
        mp_parent->getElementList().append(this);
        mp_parent->emitChanged();
    }
}

LmsElement::~LmsElement() = default;

bool LmsElement::hasDependencies() const
{
    return false;
}

void LmsElement::setModified(bool modified)
{
    if (m_modified == modified)
        return;
    m_modified = modified;
    if (modified && mp_parent)
        mp_parent->setModified(true);
}

QString LmsElement::getFsPath(bool relative) const
{
    QString path = mp_parent ? mp_parent->getFsPath(relative) : QString();
    if (!path.isEmpty())
        path += QLatin1Char('/');
    return path + m_fsName;
}

void LmsElement::setName(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed == m_name)
        return;
    m_name = trimmed;
    emitChanged();
}

QString LmsElement::getNormalizedElementName() const
{
    QString name = m_fsName;
    return name.replace(QRegExp(QStringLiteral("^[0-9]*_")), QString());
}

QString LmsElement::getNormalizedElementPath() const
{
    QString path = getFsPath(true);
    path.replace(QRegExp(QStringLiteral("^[0-9]*_")), QString());
    path.replace(QRegExp(QStringLiteral("\\\\[0-9]*_")), QStringLiteral("/"));
    path.replace(QRegExp(QStringLiteral("/[0-9]*_")), QStringLiteral("/"));
    return path;
}

QString LmsElement::getRelativePath(const LmsModuleElement* base) const
{
    if (!mp_parent || mp_parent == base || qobject_cast<const LmsCourse*>(mp_parent))
        return m_name;
    return QStringLiteral("%1 / %2").arg(mp_parent->getRelativePath(base), m_name);
}

void LmsElement::emitChanged()
{
    emit changed();
    if (mp_parent)
        mp_parent->emitElementChanged(this);
    setModified(true);
}

QString LmsElement::coursePrefix() const
{
    const LmsElement* top = this;
    while (top->mp_parent)
        top = top->mp_parent;
    if (!qobject_cast<const LmsCourse*>(top))
        return QString();
    return top->getFsPath(false);
}

QString LmsElement::getRelativeFilePath(const QString& path)
{
    if (path.startsWith(CommonPrefix))
        return path;
    const QString prefix = coursePrefix();
    const QDir common(prefix + QLatin1Char('/') + CommonFolder);
    const QFileInfo file(path);
    if (!prefix.isEmpty() && common.exists() && file.exists()) {
        const QString commonPath = common.canonicalPath();
        const QString filePath = file.canonicalFilePath();
        if (filePath.startsWith(commonPath + QLatin1Char('/')))
            return CommonPrefix + QDir(commonPath).relativeFilePath(filePath);
    }
    if (!m_fsName.isEmpty())
        return QDir(getFsPath(false)).relativeFilePath(path);
    return path;
}

QString LmsElement::getAbsoluteFilePath(const QString& name)
{
    if (name.startsWith(CommonPrefix)) {
        const QDir common(coursePrefix() + QLatin1Char('/') + CommonFolder);
        return common.absoluteFilePath(name.mid(CommonPrefix.size()));
    }
    return QDir(getFsPath(false)).absoluteFilePath(name);
}

LmsCourse* LmsElement::getCourse()
{
    if (!mp_parent)
        return nullptr;
    LmsElement* top = this;
    while (top->mp_parent)
        top = top->mp_parent;
    return qobject_cast<LmsCourse*>(top);
}

QString LmsElement::getCoursePath()
{
    LmsCourse* course = getCourse();
    return course ? course->getFsPath(false) : QString();
}
