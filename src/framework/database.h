#ifndef DATABASE_H
#define DATABASE_H

#include "elementstate.h"
#include "returncodes.h"
#include "userinfo.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QVector>

struct sqlite3;

namespace didevevu {

// The learner-records database: one SQLite connection, every operation a
// member answering a return code. Main thread only.
class Database
{
public:
    // One statement at a time; its rows are kept as column texts.
    class Query
    {
    public:
        explicit Query(Database* db);
        ~Query();
        Query(const Query&) = delete;
        Query& operator=(const Query&) = delete;

        // Expands fmt with SQLite's printf (texts always as '%q') and runs it.
        // Answers SQLite's result code.
        int exec(const char* fmt, ...);

        // A value (a password) that the logged statements show masked.
        void setSecret(const QByteArray& value) { m_secret = value; }

        // The reset that every exec starts with: no result, no error, no rows.
        void init();
        long long getInsertedRowId() const;
        int getAffectedRows() const;

        bool isOK() const { return m_rc == 0; }
        int resultCode() const { return m_rc; }
        int numRows() const { return m_results.size(); }
        // False, leaving value alone, when the row has no such column.
        bool getValue(int row, const char* column, QString& value) const;
        QString getError() const;

        static int processQueryResult(void* query, int count, char** values, char** names);

    private:
        Database* mp_db;
        int m_rc = 0;
        char* mp_error = nullptr;
        QList<QMap<QString, QString>> m_results;
        QByteArray m_secret;
    };

    // A savepoint: statements run inside it are kept only when it is
    // committed; units nest. The destructor rolls back an uncommitted unit.
    class Unit
    {
    public:
        explicit Unit(Database* db);
        ~Unit();
        Unit(const Unit&) = delete;
        Unit& operator=(const Unit&) = delete;

        // False when the savepoint could not be started: the caller must not
        // go on with the unit's statements.
        bool isOpen() const { return m_open; }
        int commit();
        void rollback();

    private:
        Database* mp_db;
        QByteArray m_name;
        bool m_open = false;
        bool m_outermost = false;
    };

    // The key of the stored answers: an activity's normalized path and one tag.
    struct QuestionVariant
    {
        QuestionVariant() = default;
        QuestionVariant(const QString& path, const QString& tag)
            : path(path), tag(tag)
        {
        }
        explicit QuestionVariant(const QString& flattened);

        void unflatten(const QString& flattened);
        QString flatten() const { return path + QLatin1Char('@') + tag; }
        // Compares (path, tag) pairs, so no two different variants share a key.
        bool operator<(const QuestionVariant& other) const;
        bool operator==(const QuestionVariant& other) const
        {
            return path == other.path && tag == other.tag;
        }

        QString path;
        QString tag;
    };

    struct Answer
    {
        QDateTime timestamp;
        double correctness = 0.0;
    };

    struct Mark
    {
        QDateTime timestamp;
        QString path;
        double mark = 0.0;
        int ratingDelta = 0;
    };

    struct Rating
    {
        QDateTime timestamp;
        int rating = 0;
        bool practice = false;
    };

    enum JournalType {
        JournalTypeAnswer = 0,
        JournalTypeMark = 1,
        JournalTypeRating = 2,
        JournalTypeElementState = 3,
        JournalTypeContext = 4,
        JournalTypeUnknown = 5 // a stored name that is none of the above
    };

    // One element_state row of a user.
    struct ModuleInfo
    {
        QString path;
        ElementState::state_e state = ElementState::INVALID;
        bool selected = false;
        QDateTime completionTime; // invalid until the element was first completed
    };

    // What a user's element_state rows hold.
    struct ModuleStats
    {
        int elements = 0;
        int completed = 0;
    };

    struct JournalEntry
    {
        int id = 0;
        QDateTime timestamp;
        JournalType type = JournalTypeUnknown;
        QString json;
    };

    // Sum and count of a variant's answers, summed newest first as the
    // per-variant lists of getAnswers would be.
    struct AnswerTotal
    {
        double sum = 0.0;
        int count = 0;
    };

    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    sqlite3* getDb() const { return mp_db; }
    QString path() const { return m_path; }

    // The text the user sees about a records file that cannot be used.
    static QByteArray unusableFileMessage(const QString& path);
    // A statement met a damaged file: it was reported once, and from then on
    // nothing is read from or written to it.
    bool isDamaged() const { return m_damaged; }
    // Grows whenever the user's journal is emptied: an entry read before
    // then may since have been erased, and its id given to a new entry.
    int journalGeneration() const { return m_journalGeneration; }
    // Every SQLite result code of the connection passes here: the first one
    // that shows a damaged file reports it.
    void checkResult(int rc);

    int initialize(const QString& path);
    int openDb(const QString& path);
    void closeDb();
    int initTables();

    int createUser(const UserInfo* info);
    int getUser(const QString& name, UserInfo** out);
    int getUsers(QList<UserInfo>& list);
    int updateUser(const UserInfo* info);

    // Removes the user's learning records first: marks and journal rows do
    // not go with the user by themselves.
    int removeUser(const UserInfo* info);
    // Every user when all is true, else every user but the administrators.
    int removeAllUsers(bool all);
    void cleanup();

    int getSetting(const QString& name, QString& value);
    int saveSetting(const QString& name, const QString& value);

    int saveElementState(int user, const QString& path, ElementState::state_e state);
    int getElementState(int user, const QString& path, ElementState::state_e& state);
    // Every stored state of the user by path; fails only on a database error.
    int getElementStates(int user, QMap<QString, ElementState::state_e>& states);
    int setSelectedElement(int user, const QString& path);
    QString getSelectedElement(int user);
    // Tells "no selected element" (RC_OK, path null) from a database error.
    int getSelectedElement(int user, QString& path);

    int saveAnswer(int user, const QuestionVariant& variant, double correctness);
    // The answer readers skip and log the rows of a variant that cannot be
    // read back, and then answer RC_DB_ROWS_SKIPPED; the rest is complete.
    int getAnswers(int user, QMap<QuestionVariant, QList<Answer>>& answers, int limit = -1);
    // The correctness values getAnswers would list, without the timestamps
    // that the statistics never read.
    int getAnswerOutcomes(int user, QMap<QuestionVariant, QVector<double>>& outcomes, int limit = -1);
    // Every answer of the user in one pass, without the timestamps.
    int getAnswerTotals(int user, QMap<QuestionVariant, AnswerTotal>& totals);
    int saveMark(int user, const QString& path, double mark, int ratingDelta);
    // pattern is a LIKE pattern ("%%" reads as "%" too); empty selects every path.
    int getMarks(int user, QList<Mark>& marks, const QString& pattern, bool validOnly, int limit);
    // The marks of exactly this path: no wildcard, case as stored.
    int getMarksOfPath(int user, QList<Mark>& marks, const QString& path, bool validOnly, int limit);
    int saveRating(int user, int rating, bool practice);
    int getRatings(int user, QList<Rating>& ratings);

    int saveJournalEntry(int user, JournalType type, QJsonObject& json);
    int getJournalEntries(int user, QList<JournalEntry>& entries);
    // Deletes exactly the journal rows with these ids (the entries sent).
    int removeFromJournal(int user, int id);
    int removeFromJournal(int user, const QList<int>& ids);
    int removeUserState(const UserInfo* user);
    // The kind stored under name; JournalTypeUnknown for any other name.
    static JournalType journalTypeNameToType(const char* name);

    int getModuleCompletionStats(int user, QList<ModuleInfo>& list);
    int getModuleStats(int user, ModuleStats& stats);

    // The switch of the journal writer; set by the shell around the classroom login.
    bool m_journaling = false;

private:
    bool checkOpenedFile(const QString& path);
    // Reads the file SQLite opened for the checks of the open through a
    // connection of its own, which leaves every byte of it and of the files
    // beside it as they were.
    bool checkFileUntouched(const QString& file, const QByteArray& name);
    bool checkContents(const QByteArray& name);
    // Every column the readers name exists in its table.
    bool checkColumns(const QByteArray& name);
    int readMarks(int user, QList<Mark>& marks, const QString& path, bool exact, bool validOnly, int limit);

    sqlite3* mp_db = nullptr;
    int m_unitDepth = 0;
    QString m_path;
    bool m_checked = false; // the file passed the checks of the open
    // No -wal or -shm file was beside the file before this connection read it.
    bool m_walFilesOurs = false;
    bool m_damaged = false;
    int m_journalGeneration = 0;
};

extern const char* const g_journalTypeNames[];

} // namespace didevevu

#endif // DATABASE_H
