#include "practiceitem.h"

#include <QQmlEngine>

PracticeItem::PracticeItem(const QString& name)
    : m_name(name)
{
    // Owned by its group; QML only borrows it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

void PracticeItem::setProgress(double progress)
{
    m_progress = progress;
    emit progressChanged();
}

void PracticeItem::setSelected(bool selected)
{
    // A locked item cannot be left out of a session by the student, so it
    // never joins one.
    m_selected = selected && !m_locked;
    emit selectedChanged();
}

void PracticeItem::setLocked(bool locked)
{
    m_locked = locked;
    emit lockedChanged();
    if (locked && m_selected)
        setSelected(false);
}
