/*
 * Wraps one course element for QML. The constructor fixes the item's type and page path and links
 * it into its parent's child list. State and the current flag are read live from the framework
 * model on each call. setState snapshots the whole course facade before writing, so every item
 * whose state or current flag changes as a side effect is signalled as well.
 */
#include "qmlfacadecourseitem.h"

#include "debugging.h"
#include "frameworkmodel.h"
#include "lmsactivityelement.h"
#include "lmscourse.h"
#include "lmsquestionactivity.h"
#include "qmlfacadecourse.h"
#include "qmlfacadequestioncontext.h"

#include <QDir>
#include <QQmlEngine>
#include <QUrl>

namespace {

const char* const kModule = "qml-course";

didevevu::FrameworkModel* frameworkModel()
{
    return didevevu::FrameworkModel::getInstance();
}

// Modules are checked first. For anything else the reserved names win over the activity type, so
// an activity named "#practice#" is Practice whatever its kind. A non-activity with any other name
// yields UnknownType.
QmlFacadeCourseItem::Type typeOf(LmsElement* element)
{
    if (dynamic_cast<LmsModuleElement*>(element))
        return QmlFacadeCourseItem::Module;
    LmsActivityElement* activity = dynamic_cast<LmsActivityElement*>(element);
    DASSERT(activity, "unexpected element type (not module or activity)");
    const QString name = element ? element->getName() : QString();
    if (name == QLatin1String("#practice#"))
        return QmlFacadeCourseItem::Practice;
    if (name == QLatin1String("#endofcourse#"))
        return QmlFacadeCourseItem::EndOfCourse;
    if (!activity)
        return QmlFacadeCourseItem::UnknownType;
    switch (activity->getActivityType()) {
    case LmsActivityElement::ActivityTypeTest:
        return QmlFacadeCourseItem::Test;
    case LmsActivityElement::ActivityTypeExercise:
        return QmlFacadeCourseItem::Exercise;
    case LmsActivityElement::ActivityTypeLearning:
        return QmlFacadeCourseItem::Learning;
    default:
        DLOG(FatalLevel, kModule, "unexpected element type (%d)", int(activity->getActivityType()));
        DASSERT(0, "unexpected element type");
        return QmlFacadeCourseItem::UnknownType;
    }
}

// A resource path stays a plain ":/" path; anything else becomes a "file:" URL.
QString pagePath(LmsElement* element, QmlFacadeCourseItem::Type type)
{
    LmsCourse* course = frameworkModel()->getCourse();
    const QString separator = QDir::separator();
    QString path = (course ? course->getPathPrefix() : QString()) + separator
        + (element ? element->getFsRelativePath() : QString()) + separator;
    if (type != QmlFacadeCourseItem::Module)
        path += QStringLiteral("page.qml");
    if (path.startsWith(QLatin1Char(':')))
        return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QUrl::fromLocalFile(path).toString();
}

} // namespace

// The QObject parent and the child list both point at the parent item. The destructor deletes the
// children itself, and each deletion also removes the child from its QObject parent, so Qt does
// not delete it a second time. The constructor already appends the item, so appendChild must not
// be called again for it, or it would appear twice.
QmlFacadeCourseItem::QmlFacadeCourseItem(LmsElement* element, QmlFacadeCourseItem* parent)
    : QObject(parent)
    , mp_parentItem(parent)
    , mp_element(element)
{
    // QML must never collect an item, whatever path handed it over.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    if (parent)
        parent->m_childItems.append(this);
    m_type = typeOf(element);
    // dynamic_cast yields null for an element that is not a question activity, and the context
    // receives that null.
    mp_questionContext = new QmlFacadeQuestionContext(this, dynamic_cast<LmsQuestionActivity*>(element));
    // This must follow the type assignment, because the type decides whether page.qml is appended.
    m_fsPath = pagePath(element, m_type);
}

QmlFacadeCourseItem::~QmlFacadeCourseItem()
{
    DLOG(TraceLevel, kModule, "destroying %s", m_fsPath.toUtf8().constData());
    if (mp_parentItem)
        mp_parentItem->m_childItems.removeAll(this);
    // The list is copied and cleared first, and each child's parent pointer is cut. This way a
    // child's destructor neither edits the list being walked nor reaches back into this item.
    const QList<QmlFacadeCourseItem*> children = m_childItems;
    m_childItems.clear();
    for (QmlFacadeCourseItem* child : children) {
        child->mp_parentItem = nullptr;
        delete child;
    }
    DASSERT(0, "course item being destroyed unexpectedly");
}

QString QmlFacadeCourseItem::name() const
{
    // The course marks its last page by this name; a student reads another.
    if (m_type == EndOfCourse)
        return QStringLiteral("End of the course");
    return mp_element ? mp_element->getName() : QString();
}

// Count and at only: QML may read the children but not change the tree.
QQmlListProperty<QmlFacadeCourseItem> QmlFacadeCourseItem::children()
{
    return QQmlListProperty<QmlFacadeCourseItem>(this, this, &QmlFacadeCourseItem::childrenCount,
                                                 &QmlFacadeCourseItem::childAt);
}

int QmlFacadeCourseItem::childrenCount(QQmlListProperty<QmlFacadeCourseItem>* list)
{
    return static_cast<QmlFacadeCourseItem*>(list->data)->m_childItems.size();
}

QmlFacadeCourseItem* QmlFacadeCourseItem::childAt(QQmlListProperty<QmlFacadeCourseItem>* list, int index)
{
    const QList<QmlFacadeCourseItem*>& children = static_cast<QmlFacadeCourseItem*>(list->data)->m_childItems;
    return index >= 0 && index < children.size() ? children.at(index) : nullptr;
}

QmlFacadeCourseItem::State QmlFacadeCourseItem::state() const
{
    return State(frameworkModel()->getElementState(mp_element));
}

void QmlFacadeCourseItem::setState(State state)
{
    DLOG_ENTERED(kModule);
    QmlFacadeCourse* facade = QmlFacadeCourse::instance();
    // The snapshot is taken before the framework changes; otherwise notifyChanges would see no
    // difference. Passing this skips the stateChanged already emitted here, while other items that
    // changed as a consequence still get theirs.
    const QmlFacadeCourse::Snapshot before = facade->snapshot();
    frameworkModel()->setElementState(mp_element, ElementState::state_e(state));
    emit stateChanged();
    facade->notifyChanges(before, this);
    facade->updateState();
}

bool QmlFacadeCourseItem::isCurrent() const
{
    const LmsElement* current = frameworkModel()->getCurrentActivity();
    // Walks from the current activity up through its parent modules, so an item is current if it
    // is that activity or any module containing it. For example, current activity A in module M in
    // grade G makes A, M and G current. With no current activity, nothing is current.
    for (const LmsElement* element = current; element; element = element->getParentModule()) {
        if (element == mp_element)
            return true;
    }
    return false;
}

QmlFacadeCourseItem* QmlFacadeCourseItem::child(int row) const
{
    DASSERT(m_childItems.length() > row, nullptr);
    QmlFacadeCourseItem* item = row >= 0 && row < m_childItems.size() ? m_childItems.at(row) : nullptr;
    DASSERT(item, nullptr);
    if (item)
        DASSERT(item->fsPath().length(), nullptr);
    return item;
}

int QmlFacadeCourseItem::row() const
{
    return mp_parentItem ? mp_parentItem->m_childItems.indexOf(const_cast<QmlFacadeCourseItem*>(this)) : 0;
}

void QmlFacadeCourseItem::appendChild(QmlFacadeCourseItem* item)
{
    DASSERT(item, nullptr);
    if (item)
        m_childItems.append(item);
}

void QmlFacadeCourseItem::removeChild(QmlFacadeCourseItem* item)
{
    DLOG(ErrorLevel, kModule, "%s removing %s", name().toUtf8().constData(),
         item ? item->name().toUtf8().constData() : "");
    // Only detaches the item from the list; the item is neither deleted nor given a new parent
    // pointer.
    m_childItems.removeAll(item);
}
