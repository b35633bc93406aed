/*
 * Gives QML a practice item whose progress, selection and lock are set from C++ and announced
 * through their change signals.
 */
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
    m_selected = selected;
    emit selectedChanged();
}

void PracticeItem::setLocked(bool locked)
{
    m_locked = locked;
    emit lockedChanged();
}
