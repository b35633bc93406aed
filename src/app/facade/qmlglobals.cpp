/*
 * A process-wide lock depth, created on first use and never deleted: each push raises it, each pop
 * lowers it, and the signal fires on reaching 1 or ending at 0.
 */
#include "qmlglobals.h"

#include "debugging.h"

namespace {
const char* const kModule = "qz-qml";
}

QmlGlobals* QmlGlobals::getInstance()
{
    static QmlGlobals* const s_instance = new QmlGlobals;
    return s_instance;
}

void QmlGlobals::pushLock()
{
    ++m_depth;
    if (m_depth == 1)
        emit interactionEnabledUpdated();
    DLOG(DebugLevel, kModule, "pushLock(depth=%d)\n", m_depth);
}

void QmlGlobals::popLock()
{
    if (m_depth > 0)
        --m_depth;
    if (m_depth == 0)
        emit interactionEnabledUpdated();
    DLOG(DebugLevel, kModule, "popLock(depth=%d)\n", m_depth);
}
