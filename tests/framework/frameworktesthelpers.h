#ifndef FRAMEWORKTESTHELPERS_H
#define FRAMEWORKTESTHELPERS_H

#include "assertrecorder.h"
#include "database.h"
#include "debugging.h"
#include "elementstate.h"
#include "lmscourse.h"
#include "lmsexerciseactivity.h"
#include "lmslearningactivity.h"
#include "lmstestactivity.h"

#include <QStringList>

#include <sqlite3.h>

using TestSupport::AssertRecorder;

// Rows of a statement run straight on the connection, columns joined by "|",
// NULL as "<null>". Bypasses the code under test.
inline QStringList rows(sqlite3* db, const char* sql)
{
    QStringList result;
    sqlite3_exec(
        db, sql,
        [](void* out, int count, char** values, char**) {
            QStringList columns;
            for (int i = 0; i < count; ++i)
                columns.append(values[i] ? QString::fromUtf8(values[i]) : QStringLiteral("<null>"));
            static_cast<QStringList*>(out)->append(columns.join(QLatin1Char('|')));
            return 0;
        },
        &result, nullptr);
    return result;
}

inline int execRaw(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

inline int count(sqlite3* db, const QString& table)
{
    const QStringList result = rows(db, QStringLiteral("SELECT count(*) FROM %1").arg(table).toUtf8().constData());
    return result.isEmpty() ? -1 : result.first().toInt();
}

// Gives the element and everything below it a state, as the start-up does.
inline void attachStates(LmsElement* element)
{
    new ElementState(element);
    if (LmsModuleElement* module = dynamic_cast<LmsModuleElement*>(element)) {
        for (LmsElement* child : module->getElementList())
            attachStates(child);
    }
}

inline QString fixturePath(const QString& name)
{
    return QString::fromLocal8Bit(qgetenv("ARVOLIN_TEST_FIXTURES")) + QStringLiteral("/framework/") + name;
}

#endif // FRAMEWORKTESTHELPERS_H
