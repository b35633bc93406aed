#ifndef PRACTICEITEM_H
#define PRACTICEITEM_H

#include <QList>
#include <QObject>
#include <QString>

class LmsExerciseActivity;

// One thing to practise: the exercise activities of a subject that share a
// name across the grades, with the student's progress over their variants.
class PracticeItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(bool locked READ locked WRITE setLocked NOTIFY lockedChanged)

public:
    explicit PracticeItem(const QString& name);

    QString name() const { return m_name; }
    double progress() const { return m_progress; }
    void setProgress(double progress);
    bool selected() const { return m_selected; }
    // Both store and signal even when unchanged. A locked item may be
    // selected (preselected through an open later activity); it is never
    // drawn for a session.
    void setSelected(bool selected);
    bool locked() const { return m_locked; }
    void setLocked(bool locked);

    QString gradeName() const { return m_gradeName; }
    void setGradeName(const QString& name) { m_gradeName = name; }
    const QList<LmsExerciseActivity*>& activities() const { return m_activities; }
    void appendActivity(LmsExerciseActivity* activity) { m_activities.append(activity); }

signals:
    void progressChanged();
    void selectedChanged();
    void lockedChanged();

private:
    const QString m_name;
    QString m_gradeName;
    double m_progress = 0.0;
    bool m_selected = false;
    bool m_locked = false;
    QList<LmsExerciseActivity*> m_activities;
};

#endif // PRACTICEITEM_H
