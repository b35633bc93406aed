/*
 * Gives every course-tree node its shared behavior: a new element joins its parent's list when
 * constructed, changes travel upwards through emitChanged and setModified, and paths are built by
 * asking the parent first. Normalized names and paths strip the two-digit index prefixes from
 * directory names, so they stay the same when an element is renumbered. File paths inside the
 * course's common folder are turned into "common:" names and back again.
 */
#include "lmselement.h"

#include "lmscourse.h"
#include "lmsmoduleelement.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString CommonPrefix = QStringLiteral("common:");
const QString CommonFolder = QStringLiteral("common");

// The length of the numeric prefix ("03_": ASCII digits, then an underscore)
// that starts at from, or 0 when there is none.
int prefixLength(const QString& text, int from)
{
    int end = from;
    // For "03_intervals" with from 0 the digits stop at 2, an underscore follows, and 3 is
    // returned; "intervals" and "03intervals" give 0.
    while (end < text.size() && text.at(end) >= QLatin1Char('0') && text.at(end) <= QLatin1Char('9'))
        ++end;
    return end < text.size() && text.at(end) == QLatin1Char('_') ? end + 1 - from : 0;
}

// Every separator followed by a numeric prefix becomes a slash; the
// statistics normalize thousands of paths at a time, so no regular expression.
QString replacePrefixes(const QString& text, QChar separator)
{
    if (!text.contains(separator))
        return text;
    QString result;
    result.reserve(text.size());
    for (int i = 0; i < text.size();) {
        // With '/' as the separator, "grade/03_intervals" gets a prefix length of 3 at the slash,
        // so one slash is written and four characters are skipped, giving "grade/intervals".
        const int length = text.at(i) == separator ? prefixLength(text, i + 1) : 0;
        if (length > 0) {
            result += QLatin1Char('/');
            i += 1 + length;
        } else {
            result += text.at(i++);
        }
    }
    return result;
}
}

LmsElement::State::~State() = default;

// Joining the parent's list here is what makes the module own the element; the parent's
// emitChanged then marks the parent and its ancestors modified.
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
    // Only a change to true travels upwards: clearing a child's flag leaves its parents marked,
    // while setting it calls the parent's setModified(true).
    if (modified && mp_parent)
        mp_parent->setModified(true);
}

QString LmsElement::getFsPath(bool relative) const
{
    // The parent's path comes first; an empty one adds no slash, so in relative form a direct
    // child of the course gives just its fsName.
    QString path = mp_parent ? mp_parent->getFsPath(relative) : QString();
    if (!path.isEmpty())
        path += QLatin1Char('/');
    return path + m_fsName;
}

void LmsElement::setName(const QString& name)
{
    const QString trimmed = name.trimmed();
    // An unchanged trimmed name emits nothing and leaves the modified flag alone.
    if (trimmed == m_name)
        return;
    m_name = trimmed;
    emitChanged();
}

QString LmsElement::getNormalizedElementName() const
{
    return m_fsName.mid(prefixLength(m_fsName, 0));
}

QString LmsElement::getNormalizedElementPath() const
{
    QString path = getFsPath(true);
    // The leading prefix is cut first because replacePrefixes only finds prefixes after a
    // separator; both separators are handled, so "00_grade/03_intervals" becomes
    // "grade/intervals", and backslash paths normalize in the same way.
    path.remove(0, prefixLength(path, 0));
    return replacePrefixes(replacePrefixes(path, QLatin1Char('\\')), QLatin1Char('/'));
}

QString LmsElement::getRelativePath(const LmsModuleElement* base) const
{
    // Stops at base, at a direct child of the course, or at the top of the tree, so the course's
    // own name never appears; a grandchild of base gives "Parent / Name".
    if (!mp_parent || mp_parent == base || qobject_cast<const LmsCourse*>(mp_parent))
        return m_name;
    return QStringLiteral("%1 / %2").arg(mp_parent->getRelativePath(base), m_name);
}

void LmsElement::emitChanged()
{
    // Listeners hear first, then the parent learns which child changed, and last the element is
    // marked modified, which marks its ancestors too.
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
    // A tree whose top is not a course has no prefix, so no common folder can be found for it.
    if (!qobject_cast<const LmsCourse*>(top))
        return QString();
    return top->getFsPath(false);
}

QString LmsElement::getRelativeFilePath(const QString& path)
{
    // A name that already has the common prefix is returned untouched.
    if (path.startsWith(CommonPrefix))
        return path;
    const QString prefix = coursePrefix();
    const QDir common(prefix + QLatin1Char('/') + CommonFolder);
    const QFileInfo file(path);
    // Only existing files are compared. Both sides are canonicalized so that links and ".." are
    // resolved, and the trailing slash keeps a sibling such as "common2" out:
    // "<course>/common/img/a.png" gives "common:img/a.png".
    if (!prefix.isEmpty() && common.exists() && file.exists()) {
        const QString commonPath = common.canonicalPath();
        const QString filePath = file.canonicalFilePath();
        if (filePath.startsWith(commonPath + QLatin1Char('/')))
            return CommonPrefix + QDir(commonPath).relativeFilePath(filePath);
    }
    // Otherwise the path is made relative to this element's absolute directory; an element with no
    // fsName keeps the path as given.
    if (!m_fsName.isEmpty())
        return QDir(getFsPath(false)).relativeFilePath(path);
    return path;
}

QString LmsElement::getAbsoluteFilePath(const QString& name)
{
    // "common:img/a.png" resolves under the course's common folder; any other name resolves
    // against this element's directory, and an absolute name stays as it is.
    if (name.startsWith(CommonPrefix)) {
        const QDir common(coursePrefix() + QLatin1Char('/') + CommonFolder);
        return common.absoluteFilePath(name.mid(CommonPrefix.size()));
    }
    return QDir(getFsPath(false)).absoluteFilePath(name);
}

LmsCourse* LmsElement::getCourse()
{
    // An element with no parent gets null, and that includes the course itself.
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
