// The course of the edition: loaded, pruned and given its element states.
#include "arvolin.h"

#include "debugging.h"
#include "elementstate.h"
#include "lmscourse.h"

#include <QPair>

namespace {

// Module tag passed to every log call in this file.
const char kModule[] = "qz-main";

// Attaches an ElementState to the element, then recurses through a module's children, skipping
// null entries; any other element type ends the walk.
void initializeLmsElementState(LmsElement* element)
{
    new ElementState(element);
    if (element->getElementType() != LmsElement::ElementTypeModule)
        return;
    for (LmsElement* child : static_cast<LmsModuleElement*>(element)->getElementList()) {
        if (child)
            initializeLmsElementState(child);
    }
}

} // namespace

// An unknown sku takes nothing. For example, "VDLv1" with count 7 gives (5, 2); with count 3 it
// gives (3, 0).
QPair<int, int> Arvolin::prunedRange(const QString& sku, int count)
{
    int first = 0;
    int length = 0;
    if (sku == QLatin1String("VDLv1")) {
        first = 5;
        length = 4;
    } else if (sku == QLatin1String("VDLv2")) {
        first = 0;
        length = 5;
    }
    // A shorter course loses only the positions it has.
    if (first >= count)
        return qMakePair(count, 0);
    return qMakePair(first, qMin(length, count - first));
}

LmsElement* Arvolin::initLms()
{
    DLOG_ENTERED(kModule);
    auto* course = new LmsCourse(QStringLiteral("Course"));
    // A non-zero status means the load failed: the course is deleted and null returned.
    const int status = course->load(coursePath, false);
    if (status != 0) {
        DLOG(ErrorLevel, kModule, "failed to load LMS (%d)\n", status);
        delete course;
        return nullptr;
    }

    QList<LmsElement*>& elements = course->getElementList();
    const QPair<int, int> range = prunedRange(sku, elements.size());
    // Each takeAt closes the gap, so repeated removal at one index drops consecutive elements.
    for (int i = 0; i < range.second; ++i)
        delete elements.takeAt(range.first);

    for (LmsElement* element : elements) {
        if (element)
            DLOG(TraceLevel, kModule, "%s\n", qUtf8Printable(element->getName()));
    }

    // States are attached after pruning, so removed elements never get one.
    initializeLmsElementState(course);
    return course;
}
