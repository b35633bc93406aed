// The learning records of Database: element states, the selected element,
// answers, marks, ratings and the sync journal. Each record is written in one
// unit with its journal entry, so neither exists without the other.

#include "database.h"

#include "debugging.h"

#include <QHash>
#include <QVector>
#include <QJsonDocument>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sqlite3.h>

namespace didevevu {

// Indexed by JournalType: the position of each name is the enum value it is stored for, and the
// trailing null ends the lookup loop.
const char* const g_journalTypeNames[] = {"answer", "mark", "rating", "element_state", "context", nullptr};

namespace {

const char* const kModule = "fmwk-db";
const char* const kTimestampFormat = "yyyy-MM-dd hh:mm:ss";

int logFailure(const char* operation, const Database::Query& q)
{
    DLOG(ErrorLevel, kModule, "%s: db error - %s", operation, q.getError().toUtf8().constData());
    return RC_DB_ERROR;
}

// Digits at [from, from + count) of text, or -1.
int digits(const QString& text, int from, int count)
{
    // There is no bounds check, so the caller must keep from + count within text. For example,
    // digits("hh07", 2, 2) gives 7, and any non-digit gives -1.
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// SQLite's "yyyy-MM-dd hh:mm:ss" in local time. The readers turn thousands of
// rows at a time, so the usual form is read directly; anything else goes
// through the general parser.
QDateTime parseTimestamp(const QString& text)
{
    // The six separators sit at fixed places of the 19-character form. A -1 from digits makes the
    // date or the time invalid, and such text falls through to the general parser.
    if (text.size() == 19 && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-')
        && text.at(10) == QLatin1Char(' ') && text.at(13) == QLatin1Char(':') && text.at(16) == QLatin1Char(':')) {
        const QDate date(digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2));
        const QTime time(digits(text, 11, 2), digits(text, 14, 2), digits(text, 17, 2));
        if (date.isValid() && time.isValid())
            return QDateTime(date, time);
    }
    return QDateTime::fromString(text, QLatin1String(kTimestampFormat));
}

// The columns are checked when the file is opened; a table changed under us
// since then is a data error, not a program error.
QString column(const Database::Query& q, int row, const char* name)
{
    // When the column is absent this logs and returns an empty string, so callers go on with a
    // default value rather than stop.
    QString value;
    if (!q.getValue(row, name, value))
        DLOG(ErrorLevel, kModule, "the stored row has no column %s", name);
    return value;
}

// A stored variant must hold exactly one separator to be read back.
bool isReadable(const QString& flattened)
{
    // For example, 'unit/a@b' is read back, while 'unit/a' or 'a@b@c' is skipped.
    if (flattened.count(QLatin1Char('@')) == 1)
        return true;
    DLOG(ErrorLevel, kModule, "skipping the answers of the malformed variant '%s'", flattened.toUtf8().constData());
    return false;
}

// A variant whose texts hold the separator could never be read back.
bool isStorable(const Database::QuestionVariant& variant)
{
    // Checked before saving, so a saved variant's flattened text holds exactly one '@' and passes
    // isReadable.
    return !variant.path.contains(QLatin1Char('@')) && !variant.tag.contains(QLatin1Char('@'));
}

} // namespace

// Answers RC_OK without writing anything while journaling is off, so the record savers go on and
// store their record alone.
int Database::saveJournalEntry(int user, JournalType type, QJsonObject& json)
{
    DLOG_ENTERED(kModule);
    if (!m_journaling)
        return RC_OK;
    DASSERT(type >= JournalTypeAnswer && type < JournalTypeUnknown, "journal type");
    // The type indexes g_journalTypeNames below, so an out-of-range value must stop here even
    // where the assertion does not stop the call.
    if (type < JournalTypeAnswer || type >= JournalTypeUnknown)
        return RC_DB_ERROR;

    // json is taken by reference, so the caller's object keeps the timestamp added here,
    // milliseconds since the epoch as text; a timestamp already present is kept.
    if (!json.contains(QLatin1String("timestamp")))
        json.insert(QLatin1String("timestamp"), QString::number(QDateTime::currentMSecsSinceEpoch()));
    const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact);
    const char* name = g_journalTypeNames[type];
    DLOG(DebugLevel, kModule, "journaling %s (%s)", name, text.constData());

    // When a record saver calls this, the unit nests inside the saver's own, so the entry is kept
    // only if the record is committed too.
    Unit unit(this);
    if (!unit.isOpen())
        return RC_DB_ERROR;
    Query q(this);
    if (q.exec("INSERT INTO journal (user_id, timestamp, type, json) VALUES (%d, datetime('now', 'localtime'), "
               "'%q', '%q')",
               user, name, text.constData())
        != SQLITE_OK) {
        DLOG(DebugLevel, kModule, "failed to write journal entry.");
        return logFailure("saveJournalEntry", q);
    }
    DLOG(DebugLevel, kModule, "successfully wrote journal entry to disk.");
    if (type == JournalTypeContext) {
        // The row just written has the highest id of the table: the user keeps
        // exactly one context entry, the newest.
        if (q.exec("DELETE FROM journal WHERE user_id=%d and type='context' and id not in (select max(id) from "
                   "journal where type='context')",
                   user)
            != SQLITE_OK)
            return logFailure("saveJournalEntry", q);
    }
    return unit.commit();
}

int Database::saveElementState(int user, const QString& path, ElementState::state_e state)
{
    DASSERT(mp_db, nullptr);
    // The journal entry is written first inside the unit. If it or the state statements fail, the
    // method returns before the commit and the unit's destructor discards both.
    Unit unit(this);
    if (!unit.isOpen())
        return RC_DB_ERROR;
    const char* stateName = ElementState::stateToStr(state);
    QJsonObject json{{QLatin1String("path"), path}, {QLatin1String("state"), QLatin1String(stateName)}};
    if (saveJournalEntry(user, JournalTypeElementState, json) != RC_OK)
        return RC_DB_ERROR;

    const QByteArray key = path.toUtf8();
    Query q(this);
    // This is a read-then-write upsert: with no row a new one is inserted, and an existing row is
    // updated by its id.
    if (q.exec("SELECT id FROM element_state WHERE path = '%q' AND user_id = %d", key.constData(), user)
        != SQLITE_OK)
        return logFailure("saveElementState", q);
    // completed_ts is set on every save of COMPLETED, so it holds the latest completion; other
    // states leave it as it was.
    const bool completed = state == ElementState::COMPLETED;
    if (q.numRows() == 0) {
        if (completed)
            q.exec("INSERT INTO element_state (path, user_id, state, completed_ts) VALUES ('%q', %d, '%q', "
                   "datetime('now', 'localtime'))",
                   key.constData(), user, stateName);
        else
            q.exec("INSERT INTO element_state (path, user_id, state) VALUES ('%q', %d, '%q')", key.constData(),
                   user, stateName);
    } else {
        DASSERT(q.numRows() == 1, nullptr);
        // strtol with base 0 reads the decimal text SQLite gives for an integer column; a missing
        // column's empty text gives 0.
        const int id = static_cast<int>(std::strtol(column(q, 0, "id").toUtf8().constData(), nullptr, 0));
        if (completed)
            q.exec("UPDATE element_state SET state = '%q', completed_ts=datetime('now', 'localtime') WHERE id = %d",
                   stateName, id);
        else
            q.exec("UPDATE element_state SET state = '%q' WHERE id = %d", stateName, id);
    }
    // Both branches leave their result in q, which is checked once here.
    if (!q.isOK())
        return logFailure("saveElementState", q);
    return unit.commit();
}

int Database::getElementState(int user, const QString& path, ElementState::state_e& state)
{
    DASSERT(mp_db, nullptr);
    Query q(this);
    if (q.exec("SELECT state FROM element_state WHERE path='%q' AND user_id=%d", path.toUtf8().constData(), user)
        != SQLITE_OK)
        return logFailure("getElementState", q);
    // No row answers RC_DB_ERROR, the same code as a failed query, and leaves state unchanged.
    if (q.numRows() == 0)
        return RC_DB_ERROR;
    DASSERT(q.numRows() == 1, nullptr);
    state = ElementState::strToState(column(q, 0, "state"));
    return RC_OK;
}

int Database::getElementStates(int user, QMap<QString, ElementState::state_e>& states)
{
    DASSERT(mp_db, nullptr);
    Query q(this);
    if (q.exec("SELECT path, state FROM element_state WHERE user_id=%d", user) != SQLITE_OK)
        return logFailure("getElementStates", q);
    // insert replaces, so if one path had two rows, the row read later wins; paths already in the
    // caller's map that are not read here stay.
    for (int row = 0; row < q.numRows(); ++row)
        states.insert(column(q, row, "path"), ElementState::strToState(column(q, row, "state")));
    return RC_OK;
}

int Database::setSelectedElement(int user, const QString& path)
{
    DASSERT(mp_db, nullptr);
    Unit unit(this);
    if (!unit.isOpen())
        return RC_DB_ERROR;
    // The context entry is journaled before the flags change; with journaling on, saveJournalEntry
    // also drops the user's older context entries.
    QJsonObject json{{QLatin1String("currentPath"), path}};
    if (saveJournalEntry(user, JournalTypeContext, json) != RC_OK)
        return RC_DB_ERROR;

    Query q(this);
    // Every selected flag of the user is cleared first, so after a commit at most the row updated
    // below is selected.
    if (q.exec("UPDATE element_state SET selected = 'false' WHERE user_id = %d", user) != SQLITE_OK)
        return RC_DB_ERROR;
    // An empty path means deselect: the cleared flags are committed with no row set.
    if (path.isEmpty())
        return unit.commit();

    if (q.exec("SELECT id FROM element_state WHERE path = '%q' AND user_id = %d", path.toUtf8().constData(), user)
        != SQLITE_OK)
        return logFailure("setSelectedElement", q);
    if (q.numRows() == 0) {
        // No such row: the user is left with no selected element, which is a
        // complete state of its own.
        unit.commit();
        return RC_DB_ERROR;
    }
    DASSERT(q.numRows() == 1, nullptr);
    const int id = static_cast<int>(std::strtol(column(q, 0, "id").toUtf8().constData(), nullptr, 0));
    if (q.exec("UPDATE element_state SET selected = 'true' WHERE id = %d", id) != SQLITE_OK)
        return logFailure("setSelectedElement", q);
    return unit.commit();
}

QString Database::getSelectedElement(int user)
{
    // The result is null both when nothing is selected and when the query fails; callers that must
    // tell these apart use the overload with a result code.
    QString path;
    getSelectedElement(user, path);
    return path;
}

int Database::getSelectedElement(int user, QString& path)
{
    DASSERT(mp_db, nullptr);
    // Cleared first so that every early return leaves a null path.
    path = QString();
    Query q(this);
    if (q.exec("SELECT path FROM element_state WHERE user_id = %d AND selected = 'true'", user) != SQLITE_OK)
        return RC_DB_ERROR;
    if (q.numRows() == 0)
        return RC_OK;
    DASSERT(q.numRows() == 1, nullptr);
    path = column(q, 0, "path");
    return RC_OK;
}

int Database::saveAnswer(int user, const QuestionVariant& variant, double correctness)
{
    DASSERT(mp_db, nullptr);
    // Refused before any unit opens, so neither the journal nor the answers table receives a
    // non-finite value.
    if (!std::isfinite(correctness)) {
        DLOG(ErrorLevel, kModule, "saveAnswer: refused a correctness that is not a number (%s)",
             variant.flatten().toUtf8().constData());
        return RC_DB_ERROR;
    }
    if (!isStorable(variant)) {
        DLOG(ErrorLevel, kModule, "saveAnswer: refused the variant %s: its path or tag holds '@'",
             variant.flatten().toUtf8().constData());
        return RC_DB_ERROR;
    }
    Unit unit(this);
    if (!unit.isOpen())
        return RC_DB_ERROR;
    // The journal keeps the exact correctness, while the answers table keeps it rounded by %.2f:
    // 0.333 is journaled as 0.333 and stored as 0.33.
    QJsonObject json{{QLatin1String("variant"), variant.flatten()}, {QLatin1String("percentage"), correctness}};
    if (saveJournalEntry(user, JournalTypeAnswer, json) != RC_OK)
        return RC_DB_ERROR;
    Query q(this);
    if (q.exec("INSERT INTO answers (user_id, variant, timestamp, correctness) VALUES (%d, '%q', datetime('now', "
               "'localtime'), %.2f)",
               user, variant.flatten().toUtf8().constData(), correctness)
        != SQLITE_OK) {
        DLOG(WarnLevel, kModule, "failed to write answer record.");
        return logFailure("saveAnswer", q);
    }
    DLOG(DebugLevel, kModule, "successfully wrote answer to disk.");
    return unit.commit();
}

namespace {

// Reads the stored correctness as its text reads as a number, the same way in
// every reader, so that their sums agree to the bit. A stored real always
// prints as the same text, so each distinct one is turned only once.
class CorrectnessReader
{
public:
    double read(sqlite3_stmt* statement, int column)
    {
        // Values stored as integer or text have no cache key and are converted every time.
        if (sqlite3_column_type(statement, column) != SQLITE_FLOAT)
            return fromText(statement, column);
        // The exact bit pattern of the stored real is the key, and the cached value is what its
        // text converted to the first time. For example, a stored 0.5 prints as '0.5' and reads
        // back as 0.5.
        const double stored = sqlite3_column_double(statement, column);
        quint64 bits = 0;
        std::memcpy(&bits, &stored, sizeof bits);
        const auto known = m_values.constFind(bits);
        if (known != m_values.constEnd())
            return known.value();
        const double value = fromText(statement, column);
        m_values.insert(bits, value);
        return value;
    }

private:
    static double fromText(sqlite3_stmt* statement, int column)
    {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        return text ? QByteArray::fromRawData(text, static_cast<int>(std::strlen(text))).toDouble() : 0.0;
    }

    QHash<quint64, double> m_values;
};

// Logs the failing SQL and SQLite's message, passes rc to checkResult so a damaged file is
// noticed, and answers RC_DB_ERROR.
int statementFailure(Database* db, int rc, const char* operation, const char* sql)
{
    DLOG(WarnLevel, kModule, "%s", sql);
    DLOG(ErrorLevel, kModule, "%s: db error - %s", operation, sqlite3_errmsg(db->getDb()));
    db->checkResult(rc);
    return RC_DB_ERROR;
}

struct Finalizer
{
    sqlite3_stmt* statement = nullptr;
    // Finalizes on every return path. sqlite3_finalize does nothing on a null statement, so a
    // failed prepare is covered too.
    ~Finalizer() { sqlite3_finalize(statement); }
};

// For every readable variant the user answered, binds its newest answers
// (at most limit when positive, newest first) to one statement prepared once
// for all variants, and calls read(variant, statement), which steps through
// the rows, keeps them only when all could be read, and answers the last
// step's code.
template <typename Read>
int readNewestAnswers(Database* database, int user, int limit, const char* columns, const char* operation, Read read)
{
    // Against a damaged file the reader fails at once, before preparing anything.
    if (database->isDamaged())
        return RC_DB_ERROR;
    sqlite3* db = database->getDb();
    const char* const variantsSql = "SELECT DISTINCT variant FROM answers WHERE user_id=?1";
    const QByteArray answersSql =
        QByteArray("SELECT ") + columns + " FROM answers WHERE variant=?1 AND user_id=?2 ORDER BY id DESC LIMIT ?3";
    Finalizer variants;
    Finalizer answers;
    int rc = sqlite3_prepare_v2(db, variantsSql, -1, &variants.statement, nullptr);
    if (rc != SQLITE_OK)
        return statementFailure(database, rc, operation, variantsSql);
    rc = sqlite3_prepare_v2(db, answersSql.constData(), -1, &answers.statement, nullptr);
    if (rc != SQLITE_OK)
        return statementFailure(database, rc, operation, answersSql.constData());
    DLOG(TraceLevel, kModule, "%s, per variant: %s", variantsSql, answersSql.constData());
    sqlite3_bind_int(variants.statement, 1, user);
    // The user and the limit are bound once here, since bindings survive sqlite3_reset; only ?1 is
    // rebound per variant. A limit of 0 also binds -1, which SQLite reads as no limit, while a
    // limit of 3 keeps the 3 newest rows per variant.
    sqlite3_bind_int(answers.statement, 2, user);
    // A negative limit is none.
    sqlite3_bind_int(answers.statement, 3, limit > 0 ? limit : -1);

    int result = RC_OK;
    while ((rc = sqlite3_step(variants.statement)) == SQLITE_ROW) {
        // text belongs to the variants statement and stays valid only until its next step. It is
        // bound with SQLITE_STATIC, so read must be done with the answers statement before the
        // loop steps again, as it is.
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(variants.statement, 0));
        const QString flattened = QString::fromUtf8(text);
        if (!isReadable(flattened)) {
            result = RC_DB_ROWS_SKIPPED;
            continue;
        }
        // The reset comes before rebinding, so the statement runs again from its first row for
        // this variant.
        sqlite3_reset(answers.statement);
        sqlite3_bind_text(answers.statement, 1, text, -1, SQLITE_STATIC);
        rc = read(Database::QuestionVariant(flattened), answers.statement);
        // read answers the last step's code, and anything but SQLITE_DONE stops the whole read; an
        // unreadable variant only marks the result and the loop goes on.
        if (rc != SQLITE_DONE)
            return statementFailure(database, rc, operation, answersSql.constData());
    }
    // Here rc is the final step code of the variants statement.
    if (rc != SQLITE_DONE)
        return statementFailure(database, rc, operation, variantsSql);
    // This is RC_DB_ROWS_SKIPPED when at least one variant was skipped, else RC_OK.
    return result;
}

} // namespace

int Database::getAnswers(int user, QMap<QuestionVariant, QList<Answer>>& answers, int limit)
{
    DASSERT(mp_db, nullptr);
    if (!mp_db)
        return RC_DB_ERROR;
    // One cache serves the whole read, shared by the rows of every variant.
    CorrectnessReader correctness;
    return readNewestAnswers(this, user, limit, "timestamp, correctness", "getAnswers",
                             [&answers, &correctness](const QuestionVariant& variant, sqlite3_stmt* statement) {
                                 QList<Answer> list;
                                 int rc = SQLITE_OK;
                                 while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
                                     Answer answer;
                                     answer.timestamp = parseTimestamp(QString::fromUtf8(
                                         reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
                                     answer.correctness = correctness.read(statement, 1);
                                     list.append(answer);
                                 }
                                 // A list is added only when every row of the variant was read; +=
                                 // appends to whatever the caller's map already holds for that
                                 // variant.
                                 if (rc == SQLITE_DONE)
                                     answers[variant] += list;
                                 return rc;
                             });
}

int Database::getAnswerOutcomes(int user, QMap<QuestionVariant, QVector<double>>& outcomes, int limit)
{
    DASSERT(mp_db, nullptr);
    if (!mp_db)
        return RC_DB_ERROR;
    CorrectnessReader correctness;
    return readNewestAnswers(this, user, limit, "correctness", "getAnswerOutcomes",
                             [&outcomes, &correctness](const QuestionVariant& variant, sqlite3_stmt* statement) {
                                 QVector<double> list;
                                 int rc = SQLITE_OK;
                                 while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
                                     list.append(correctness.read(statement, 0));
                                 // Same rule as getAnswers: only complete lists are added,
                                 // appended to the caller's existing entries.
                                 if (rc == SQLITE_DONE)
                                     outcomes[variant] += list;
                                 return rc;
                             });
}

int Database::getAnswerTotals(int user, QMap<QuestionVariant, AnswerTotal>& totals)
{
    DASSERT(mp_db, nullptr);
    // m_damaged is checked here because this reader does not go through readNewestAnswers.
    if (!mp_db || m_damaged)
        return RC_DB_ERROR;
    // Rows arrive grouped by variant, oldest first: each group is summed
    // newest first afterwards, in the order getAnswers lists it.
    const char* const sql = "SELECT variant, correctness FROM answers WHERE user_id=?1 ORDER BY variant, id";
    Finalizer rows;
    int rc = sqlite3_prepare_v2(mp_db, sql, -1, &rows.statement, nullptr);
    if (rc != SQLITE_OK)
        return statementFailure(this, rc, "getAnswerTotals", sql);
    DLOG(TraceLevel, kModule, "%s", sql);
    sqlite3_bind_int(rows.statement, 1, user);

    int result = RC_OK;
    CorrectnessReader correctness;
    // group holds the bytes of the variant being collected, and values holds its correctness
    // values, oldest first.
    QByteArray group;
    QVector<double> values;
    // Flushes the current group. For example, values [0.5, 1.0] are summed as 1.0 + 0.5, newest
    // first, and added to the caller's total with count 2. A group with an unreadable name is
    // dropped and marks the result.
    const auto addGroup = [&]() {
        if (values.isEmpty())
            return;
        const QString flattened = QString::fromUtf8(group);
        if (!isReadable(flattened)) {
            result = RC_DB_ROWS_SKIPPED;
            return;
        }
        double sum = 0.0;
        for (int i = values.size() - 1; i >= 0; --i)
            sum += values.at(i);
        AnswerTotal& total = totals[QuestionVariant(flattened)];
        total.sum += sum;
        total.count += values.size();
    };
    while ((rc = sqlite3_step(rows.statement)) == SQLITE_ROW) {
        const char* stored = reinterpret_cast<const char*>(sqlite3_column_text(rows.statement, 0));
        // A NULL variant is grouped as an empty text, which isReadable rejects.
        const char* variant = stored ? stored : "";
        const int length = sqlite3_column_bytes(rows.statement, 0);
        // A new group starts on the first row, or when the bytes differ in length or content from
        // the current group's.
        if (values.isEmpty() || group.size() != length || std::memcmp(group.constData(), variant, length) != 0) {
            addGroup();
            group = QByteArray(variant, length);
            values.clear();
        }
        values.append(correctness.read(rows.statement, 1));
    }
    if (rc != SQLITE_DONE)
        return statementFailure(this, rc, "getAnswerTotals", sql);
    // The loop flushes a group only when the next one starts, so the last group is flushed here.
    addGroup();
    return result;
}

int Database::saveMark(int user, const QString& path, double mark, int ratingDelta)
{
    DASSERT(mp_db, nullptr);
    // Refused before the unit opens, like a non-finite correctness.
    if (!std::isfinite(mark)) {
        DLOG(ErrorLevel, kModule, "saveMark: refused a mark that is not a number (%s)", path.toUtf8().constData());
        return RC_DB_ERROR;
    }
    Unit unit(this);
    if (!unit.isOpen())
        return RC_DB_ERROR;
    // The journal carries the mark as a percentage, so 0.75 is sent as 75, while the marks table
    // stores 0.75 rounded to two decimals.
    QJsonObject json{{QLatin1String("path"), path},
                     {QLatin1String("percentage"), 100 * mark},
                     {QLatin1String("ratingDelta"), ratingDelta}};
    if (saveJournalEntry(user, JournalTypeMark, json) != RC_OK)
        return RC_DB_ERROR;
    Query q(this);
    if (q.exec("INSERT INTO marks (user_id, path, mark, ratingDelta, timestamp) VALUES (%d, '%q', %.2f, %d, "
               "datetime('now', 'localtime'))",
               user, path.toUtf8().constData(), mark, ratingDelta)
        != SQLITE_OK) {
        DLOG(WarnLevel, kModule, "failed to write mark record.");
        return logFailure("saveMark", q);
    }
    DLOG(DebugLevel, kModule, "successfully wrote mark to disk.");
    return unit.commit();
}

int Database::getMarks(int user, QList<Mark>& marks, const QString& pattern, bool validOnly, int limit)
{
    return readMarks(user, marks, pattern, false, validOnly, limit);
}

int Database::getMarksOfPath(int user, QList<Mark>& marks, const QString& path, bool validOnly, int limit)
{
    return readMarks(user, marks, path, true, validOnly, limit);
}

int Database::readMarks(int user, QList<Mark>& marks, const QString& path, bool exact, bool validOnly, int limit)
{
    DASSERT(mp_db, nullptr);
    // The path is an argument, never part of the format: a quote in it
    // cannot end the text, and LIKE reads its doubled "%%" as "%" all the same.
    QByteArray format = "SELECT timestamp, path, mark, ratingDelta FROM marks WHERE user_id=%d";
    if (exact)
        format += " AND path = '%q'";
    else if (!path.isEmpty())
        format += " AND path LIKE '%q'";
    // Marks stored below zero count as not valid and are left out when validOnly is set.
    if (validOnly)
        format += " AND mark >= 0";
    format += " ORDER BY id DESC";
    // The limit is written into the text as a number; 0 or less reads every row, newest first.
    if (limit > 0)
        format += " LIMIT " + QByteArray::number(limit);

    Query q(this);
    // The path argument is always passed; when the format has no %q, as with an empty pattern,
    // printf-style expansion ignores it.
    if (q.exec(format.constData(), user, path.toUtf8().constData()) != SQLITE_OK)
        return logFailure("getMarks", q);
    for (int row = 0; row < q.numRows(); ++row) {
        Mark mark;
        mark.timestamp = parseTimestamp(column(q, row, "timestamp"));
        mark.path = column(q, row, "path");
        mark.mark = column(q, row, "mark").toDouble();
        mark.ratingDelta = column(q, row, "ratingDelta").toInt(nullptr, 10);
        marks.append(mark);
    }
    return RC_OK;
}

int Database::saveRating(int user, int rating, bool practice)
{
    DASSERT(mp_db, nullptr);
    Unit unit(this);
    if (!unit.isOpen())
        return RC_DB_ERROR;
    // isPractice goes to the journal as a JSON boolean, while the table stores 1 or 0, which
    // getRatings reads back as nonzero or zero.
    QJsonObject json{{QLatin1String("rating"), rating}, {QLatin1String("isPractice"), practice}};
    if (saveJournalEntry(user, JournalTypeRating, json) != RC_OK)
        return RC_DB_ERROR;
    Query q(this);
    if (q.exec("INSERT INTO ratings (user_id, timestamp, rating, practice) VALUES (%d, datetime('now', "
               "'localtime'), %d, %d)",
               user, rating, practice ? 1 : 0)
        != SQLITE_OK) {
        DLOG(DebugLevel, kModule, "failed to write rating record.");
        return logFailure("saveRating", q);
    }
    DLOG(DebugLevel, kModule, "successfully wrote rating to disk.");
    return unit.commit();
}

int Database::getRatings(int user, QList<Rating>& ratings)
{
    DASSERT(mp_db, nullptr);
    Query q(this);
    // Ratings come oldest first, unlike the marks, which are read newest first.
    if (q.exec("SELECT timestamp, rating, practice FROM ratings WHERE user_id=%d ORDER BY id", user) != SQLITE_OK)
        return logFailure("getRatings", q);
    for (int row = 0; row < q.numRows(); ++row) {
        Rating rating;
        rating.timestamp = parseTimestamp(column(q, row, "timestamp"));
        rating.rating = column(q, row, "rating").toInt();
        rating.practice = column(q, row, "practice").toInt() != 0;
        ratings.append(rating);
    }
    return RC_OK;
}

int Database::getJournalEntries(int user, QList<JournalEntry>& entries)
{
    DASSERT(mp_db, nullptr);
    Query q(this);
    // Entries come in id order, the order in which they were written.
    if (q.exec("SELECT id, timestamp, type, json FROM journal WHERE user_id=%d ORDER BY id", user) != SQLITE_OK)
        return logFailure("getJournalEntries", q);
    for (int row = 0; row < q.numRows(); ++row) {
        JournalEntry entry;
        entry.id = column(q, row, "id").toInt();
        entry.timestamp = parseTimestamp(column(q, row, "timestamp"));
        const QByteArray type = column(q, row, "type").toUtf8();
        entry.type = journalTypeNameToType(type.constData());
        // Kept and reported, so that a reader can leave it in place.
        if (entry.type == JournalTypeUnknown)
            DLOG(WarnLevel, kModule, "journal entry %d has an unknown kind '%s'", entry.id, type.constData());
        entry.json = column(q, row, "json");
        entries.append(entry);
    }
    return RC_OK;
}

int Database::removeFromJournal(int user, int id)
{
    DASSERT(mp_db, nullptr);
    Query q(this);
    // Both user and id must match, so an id from another user's journal deletes nothing and still
    // answers RC_OK.
    if (q.exec("DELETE FROM journal WHERE user_id=%d and id=%d", user, id) != SQLITE_OK)
        return logFailure("removeFromJournal", q);
    return RC_OK;
}

int Database::removeFromJournal(int user, const QList<int>& ids)
{
    // All deletions share one unit, so if one fails, the ones before it are rolled back as well;
    // an empty list commits nothing.
    Unit unit(this);
    if (!unit.isOpen())
        return RC_DB_ERROR;
    for (int id : ids) {
        if (removeFromJournal(user, id) != RC_OK)
            return RC_DB_ERROR;
    }
    return unit.commit();
}

int Database::removeUserState(const UserInfo* user)
{
    DASSERT(mp_db, nullptr);
    DASSERT(user, nullptr);
    if (!user)
        return RC_DB_ERROR;
    Unit unit(this);
    if (!unit.isOpen())
        return RC_DB_ERROR;
    // Whatever happens below, an upload that read the journal before must
    // not go on with it.
    ++m_journalGeneration;
    // These are the tables holding the user's learning records, cleared in this order within the
    // unit.
    static const char* const tables[] = {"element_state", "answers", "marks", "ratings", "journal"};
    Query q(this);
    for (const char* table : tables) {
        if (q.exec("DELETE FROM '%s' WHERE user_id=%d", table, user->id()) != SQLITE_OK)
            return logFailure("removeUserState", q);
    }
    return unit.commit();
}

} // namespace didevevu
