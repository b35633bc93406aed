// The learning records and the journal: stored forms, journal texts, and
// the units that keep a record and its journal entry together.

#include "frameworktesthelpers.h"
#include "usersession.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <limits>

using didevevu::Database;
using didevevu::UserInfo;
using Variant = Database::QuestionVariant;
using Operation = std::function<int(Database&)>;
// Tests the record tables of Database (answers, marks, ratings, element_state), the journal it
// writes beside them, and the units that commit or undo a record together with its journal entry.
// Every test starts from a new temporary database file with journaling off, unless the test turns
// m_journaling on. User 1 is the subject; user 2 is the other user whose rows must be left alone.
// Checks read and alter the tables with plain SQL on the Database's own sqlite3 handle, where
// rows() gives each row's columns joined by '|'. Operation is registered as a metatype so that
// data rows can carry the call to run.
Q_DECLARE_METATYPE(Operation)

class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void stateNames_data();
    void stateNames();
    void elementStateAndSession();
    void variants();

    void elementStateRows();
    void selectedElement();
    void answersNewestFirst();
    void answerTotalsMatchAnswers();
    void storedCorrectnessReadAlike_data();
    void storedCorrectnessReadAlike();
    void storedRounding_data();
    void storedRounding();
    void journalTexts_data();
    void journalTexts();
    void journalingOffWritesNoJournal();
    void oneContextRowPerUser();
    void marks_data();
    void marks();
    void ratings();
    void nonFiniteNumbersAreRefused_data();
    void nonFiniteNumbersAreRefused();
    void journalRemovalByIds();
    void unitsAreAtomic_data();
    void unitsAreAtomic();
    void unitsNest();
    void journalTypeNames_data();
    void journalTypeNames();
    void moduleStatistics();

private:
    // This is the Database's own connection, so statements run here share its open transaction.
    // That is why sqlite3_get_autocommit on it tells whether a unit was left open.
    sqlite3* raw() const { return m_db->getDb(); }
    // The journal rows with the timestamp digits replaced by "T".
    QStringList journal() const;

    QScopedPointer<QTemporaryDir> m_dir;
    QScopedPointer<Database> m_db;
    QScopedPointer<AssertRecorder> m_asserts;
    // User 1. Tests use user 2 for rows that user 1's reads and removals must not touch.
    int m_user = 1;
};

void TestRecords::init()
{
    m_asserts.reset(new AssertRecorder);
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_db.reset(new Database);
    QCOMPARE(m_db->initialize(m_dir->filePath("records.db")), int(RC_OK));
}

void TestRecords::cleanup()
{
    // Closing the database before the check also catches assertions raised while it closes.
    m_db.reset();
    QCOMPARE(m_asserts->take(), QStringList());
    m_asserts.reset();
}

QStringList TestRecords::journal() const
{
    QStringList result;
    // Journal timestamps are 13 digits of milliseconds since the epoch. Masking them makes the
    // rows comparable across runs.
    static const QRegularExpression timestamp("\"timestamp\":\"\\d{13}\"");
    // row is a copy, so replace edits it and not the list rows() returned.
    for (QString row : rows(raw(), "SELECT user_id, type, json FROM journal ORDER BY id"))
        result.append(row.replace(timestamp, "\"timestamp\":\"T\""));
    return result;
}

void TestRecords::stateNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("state");
    // Names are read regardless of case. An unknown or empty name gives INVALID.
    QTest::newRow("exact") << "LOCKED" << int(ElementState::LOCKED);
    QTest::newRow("lower case") << "completed" << int(ElementState::COMPLETED);
    QTest::newRow("mixed case") << "UnLocked" << int(ElementState::UNLOCKED);
    QTest::newRow("none") << "none" << int(ElementState::NONE);
    QTest::newRow("unknown") << "done" << int(ElementState::INVALID);
    QTest::newRow("empty") << "" << int(ElementState::INVALID);
}

void TestRecords::stateNames()
{
    QFETCH(QString, name);
    QFETCH(int, state);
    QCOMPARE(int(ElementState::strToState(name)), state);
    // stateToStr gives the upper-case name, so "UnLocked" comes back as "UNLOCKED". INVALID is
    // skipped because it has no name to compare.
    if (state != ElementState::INVALID)
        QCOMPARE(QString(ElementState::stateToStr(ElementState::state_e(state))), name.toUpper());
}

void TestRecords::elementStateAndSession()
{
    LmsCourse course("Course");
    ElementState* state = new ElementState(&course);
    // Creating a state with a parent attaches it as the parent's mp_state.
    QCOMPARE(course.mp_state, static_cast<LmsElement::State*>(state));
    QCOMPARE(state->getParentElement(), static_cast<LmsElement*>(&course));
    QCOMPARE(state->getState(), ElementState::INVALID);
    state->setState(ElementState::ABORTED);
    QCOMPARE(state->getState(), ElementState::ABORTED);
    delete state;

    UserInfo* info = new UserInfo(4, "u", "p", false);
    didevevu::UserSession session(info);
    QCOMPARE(session.getUserInfo(), info);
}

void TestRecords::variants()
{
    // A flattened variant splits at '@' into path and tag.
    const Variant withTag("grade1/rhythm/clap@syncopation");
    QCOMPARE(withTag.path, QString("grade1/rhythm/clap"));
    QCOMPARE(withTag.tag, QString("syncopation"));
    QCOMPARE(Variant("a@").tag, QString());
    // flatten writes the '@' even for an empty tag.
    QCOMPARE(Variant("a", "").flatten(), QString("a@"));

    // Pairs, not joined texts: "ab"+"c" and "a"+"bc" are different keys.
    QVERIFY(Variant("ab", "c") < Variant("a", "bc") || Variant("a", "bc") < Variant("ab", "c"));
    QCOMPARE(m_db->saveAnswer(m_user, Variant("ab", "c"), 1.0), int(RC_OK));
    QCOMPARE(m_db->saveAnswer(m_user, Variant("a", "bc"), 0.0), int(RC_OK));
    QMap<Variant, QList<Database::Answer>> answers;
    QCOMPARE(m_db->getAnswers(m_user, answers), int(RC_OK));
    QCOMPARE(answers.size(), 2);
    QCOMPARE(answers.value(Variant("ab", "c")).size(), 1);

    // A text without '@' trips the assertion. take clears the record so that cleanup sees none.
    Variant("no separator");
    QCOMPARE(m_asserts->take(), QStringList{"tokens.count() == 2"});
    // A path holding '@' could not be split back into the same pair, and the save is refused
    // without writing a row.
    QCOMPARE(m_db->saveAnswer(m_user, Variant("a@b", "c"), 1.0), int(RC_DB_ERROR));
    QCOMPARE(count(raw(), "answers"), 2);
}

void TestRecords::elementStateRows()
{
    ElementState::state_e state = ElementState::NONE;
    // A missing row fails and leaves the out value unchanged.
    QCOMPARE(m_db->getElementState(m_user, "g/s", state), int(RC_DB_ERROR));
    QCOMPARE(state, ElementState::NONE);

    QCOMPARE(m_db->saveElementState(m_user, "g/s", ElementState::COMPLETED), int(RC_OK));
    QCOMPARE(m_db->saveElementState(m_user, "g/t", ElementState::LOCKED), int(RC_OK));
    // completed_ts is set only for COMPLETED, and selected is stored as the text 'false'.
    QCOMPARE(rows(raw(), "SELECT path, state, completed_ts IS NULL, selected FROM element_state ORDER BY id"),
             (QStringList{"g/s|COMPLETED|0|false", "g/t|LOCKED|1|false"}));

    // A later state keeps the completion time; completing again renews it.
    execRaw(raw(), "UPDATE element_state SET completed_ts = '2001-01-01 00:00:00'");
    QCOMPARE(m_db->saveElementState(m_user, "g/s", ElementState::UNLOCKED), int(RC_OK));
    QCOMPARE(rows(raw(), "SELECT state, completed_ts FROM element_state WHERE path = 'g/s'"),
             QStringList{"UNLOCKED|2001-01-01 00:00:00"});
    QCOMPARE(m_db->saveElementState(m_user, "g/s", ElementState::COMPLETED), int(RC_OK));
    QVERIFY(rows(raw(), "SELECT completed_ts FROM element_state WHERE path = 'g/s'").first() > "2002");
    // Each save for the same user and path updates that row, so two rows remain.
    QCOMPARE(count(raw(), "element_state"), 2);

    QCOMPARE(m_db->getElementState(m_user, "g/s", state), int(RC_OK));
    QCOMPARE(state, ElementState::COMPLETED);
    // A state text the enum doesn't know reads as INVALID, but the row is still listed.
    execRaw(raw(), "UPDATE element_state SET state = 'finished' WHERE path = 'g/t'");
    QMap<QString, ElementState::state_e> states;
    QCOMPARE(m_db->getElementStates(m_user, states), int(RC_OK));
    QCOMPARE(states.value("g/t"), ElementState::INVALID);
    QCOMPARE(states.size(), 2);
}

void TestRecords::selectedElement()
{
    m_db->saveElementState(m_user, "g/a", ElementState::UNLOCKED);
    m_db->saveElementState(m_user, "g/b", ElementState::UNLOCKED);
    m_db->saveElementState(2, "g/a", ElementState::UNLOCKED);
    // No selection reads as a null QString.
    QVERIFY(m_db->getSelectedElement(m_user).isNull());

    QCOMPARE(m_db->setSelectedElement(m_user, "g/a"), int(RC_OK));
    QCOMPARE(m_db->setSelectedElement(2, "g/a"), int(RC_OK));
    // Selecting g/b moves user 1's selection off g/a. User 2's selection of the same path stays,
    // leaving one selected row per user.
    QCOMPARE(m_db->setSelectedElement(m_user, "g/b"), int(RC_OK));
    QCOMPARE(m_db->getSelectedElement(m_user), QString("g/b"));
    QCOMPARE(m_db->getSelectedElement(2), QString("g/a"));
    QCOMPARE(count(raw(), "element_state WHERE selected = 'true'"), 2);

    // A path without a row fails and still clears the previous selection, as the next check shows.
    QCOMPARE(m_db->setSelectedElement(m_user, "g/missing"), int(RC_DB_ERROR));
    QVERIFY(m_db->getSelectedElement(m_user).isNull());
    // An empty path clears the selection and counts as success.
    QCOMPARE(m_db->setSelectedElement(2, ""), int(RC_OK));
    QVERIFY(m_db->getSelectedElement(2).isNull());
}

void TestRecords::answersNewestFirst()
{
    const Variant variant("g/s/a", "t");
    // Correctness runs from 0.1 to 0.8. Read newest first, the list is 0.8, 0.7, 0.6, 0.5, 0.4 and
    // so on, so index 4 holds 0.4.
    for (int i = 1; i <= 8; ++i)
        QCOMPARE(m_db->saveAnswer(m_user, variant, i / 10.0), int(RC_OK));
    m_db->saveAnswer(2, variant, 1.0);

    // A limit of 0 or -1 means no limit and gives all 8 of user 1's answers. User 2's answer never
    // appears.
    for (int limit : {5, 0, -1}) {
        QMap<Variant, QList<Database::Answer>> answers;
        QCOMPARE(m_db->getAnswers(m_user, answers, limit), int(RC_OK));
        const QList<Database::Answer> list = answers.value(variant);
        QCOMPARE(list.size(), limit > 0 ? limit : 8);
        QCOMPARE(list.first().correctness, 0.8);
        QCOMPARE(list.at(4).correctness, 0.4);
        // The stored time must read back within a minute of now.
        QVERIFY(qAbs(list.first().timestamp.secsTo(QDateTime::currentDateTime())) < 60);
    }

    // Stored texts read as the general parser reads them, odd ones included.
    for (const char* stored : {"2024-03-31 02:30:00", "1999-12-31 23:59:59", "2023-02-29 10:00:00", "yesterday"}) {
        execRaw(raw(), QString("UPDATE answers SET timestamp = '%1'").arg(stored).toUtf8().constData());
        QMap<Variant, QList<Database::Answer>> answers;
        QCOMPARE(m_db->getAnswers(m_user, answers, 1), int(RC_OK));
        QCOMPARE(answers.value(variant).first().timestamp, QDateTime::fromString(stored, "yyyy-MM-dd hh:mm:ss"));
    }
}

void TestRecords::answerTotalsMatchAnswers()
{
    const double values[] = {0.1, 0.7, 0.33, 1.0, 0.67, 0.125, 0.2};
    // This spreads 70 answers over 3 paths times 2 tags. Since i mod 3 and i mod 2 together repeat
    // every 6, four variants get 12 answers and two get 11.
    for (int i = 0; i < 70; ++i)
        m_db->saveAnswer(m_user, Variant(QString("g/s/a%1").arg(i % 3), QString::number(i % 2)), values[i % 7]);
    QMap<Variant, QList<Database::Answer>> answers;
    QMap<Variant, Database::AnswerTotal> totals;
    QCOMPARE(m_db->getAnswers(m_user, answers), int(RC_OK));
    QCOMPARE(m_db->getAnswerTotals(m_user, totals), int(RC_OK));
    QCOMPARE(totals.keys(), answers.keys());
    for (auto it = answers.constBegin(); it != answers.constEnd(); ++it) {
        double sum = 0.0;
        // Summed in the order getAnswers lists them, newest first.
        for (const Database::Answer& answer : it.value())
            sum += answer.correctness;
        // Bit for bit: the truncations of the ratings depend on it.
        QCOMPARE(totals.value(it.key()).sum, sum);
        QCOMPARE(totals.value(it.key()).count, it.value().size());
    }
}

void TestRecords::storedCorrectnessReadAlike_data()
{
    QTest::addColumn<QStringList>("literals");
    // Reals whose printed text reads back as another number, repeated.
    QTest::newRow("sum printed shorter") << QStringList{"0.1 + 0.2", "0.1 + 0.2", "0.3", "0.1 + 0.2"};
    QTest::newRow("many digits") << QStringList{"123456789.123456789", "1e-300", "123456789.123456789"};
    QTest::newRow("texts that are no number") << QStringList{"'0.5abc'", "0.5", "'0.5abc'", "'x'"};
    QTest::newRow("integers and signed zeros") << QStringList{"1", "'1'", "-0.0", "0.0", "-0.0"};
}

// Every reader takes a stored correctness as its stored text reads, whether
// the row is a variant's first or a later one with the same value.
void TestRecords::storedCorrectnessReadAlike()
{
    QFETCH(QStringList, literals);
    const Variant variant("g/s/a", "t");
    const Variant other("g/s/b", "t");
    for (const QString& literal : literals) {
        // Each pass adds a row of the tested variant with the literal and a row of the other
        // variant with 0.25, all with the same timestamp.
        QCOMPARE(execRaw(raw(), QString("INSERT INTO answers (user_id, variant, timestamp, correctness) VALUES "
                                        "(%1, 'g/s/a@t', '2026-01-01 10:00:00', %2), "
                                        "(%1, 'g/s/b@t', '2026-01-01 10:00:00', 0.25)")
                                    .arg(m_user)
                                    .arg(literal)
                                    .toUtf8()
                                    .constData()),
                 SQLITE_OK);
    }
    QVector<double> expected;
    for (const QString& text : rows(raw(), "SELECT correctness FROM answers WHERE variant = 'g/s/a@t' ORDER BY id DESC"))
        expected.append(text.toDouble());

    QMap<Variant, QList<Database::Answer>> answers;
    QCOMPARE(m_db->getAnswers(m_user, answers), int(RC_OK));
    QVector<double> read;
    for (const Database::Answer& answer : answers.value(variant))
        read.append(answer.correctness);
    QCOMPARE(read, expected);

    for (int limit : {-1, 2}) {
        QMap<Variant, QVector<double>> outcomes;
        QCOMPARE(m_db->getAnswerOutcomes(m_user, outcomes, limit), int(RC_OK));
        // Limit -1 gives every value, and 2 gives the two newest.
        QCOMPARE(outcomes.value(variant), limit > 0 ? expected.mid(0, limit) : expected);
        QCOMPARE(outcomes.value(other), QVector<double>(limit > 0 ? limit : literals.size(), 0.25));
    }

    QMap<Variant, Database::AnswerTotal> totals;
    QCOMPARE(m_db->getAnswerTotals(m_user, totals), int(RC_OK));
    double sum = 0.0;
    for (double value : expected)
        sum += value;
    QCOMPARE(totals.value(variant).count, expected.size());
    // == is used instead of QCOMPARE, which compares doubles with a tolerance, so the total must
    // equal the sum exactly.
    QVERIFY(totals.value(variant).sum == sum);
}

void TestRecords::storedRounding_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("stored");
    // Each row pairs a given value with the text the stored column reads back as. The rounded text
    // is kept as a number, so 1.00 reads as '1.0'.
    QTest::newRow("0.125") << 0.125 << "0.13";
    QTest::newRow("0.625") << 0.625 << "0.63";
    QTest::newRow("0.666") << 0.666 << "0.67";
    QTest::newRow("0.005") << 0.005 << "0.01";
    QTest::newRow("1") << 1.0 << "1.0";
    QTest::newRow("negative") << -1.0 << "-1.0";
}

// Numbers go through SQLite's own "%.2f": the journal keeps the value as given.
void TestRecords::storedRounding()
{
    QFETCH(double, value);
    QFETCH(QString, stored);
    m_db->m_journaling = true;
    QCOMPARE(m_db->saveAnswer(m_user, Variant("p", "t"), value), int(RC_OK));
    QCOMPARE(m_db->saveMark(m_user, "p", value, 0), int(RC_OK));
    QCOMPARE(rows(raw(), "SELECT correctness FROM answers"), QStringList{stored});
    QCOMPARE(rows(raw(), "SELECT mark FROM marks"), QStringList{stored});
    const QJsonObject answer =
        QJsonDocument::fromJson(rows(raw(), "SELECT json FROM journal WHERE type = 'answer'").value(0).toUtf8())
            .object();
    // The journal keeps the unrounded value, e.g. 0.666, while the answers row holds 0.67.
    QCOMPARE(answer.value("percentage").toDouble(), value);

    QList<Database::Mark> marks;
    QCOMPARE(m_db->getMarks(m_user, marks, "", false, -1), int(RC_OK));
    // Marks are read back rounded, as stored.
    QCOMPARE(marks.first().mark, stored.toDouble());
}

void TestRecords::journalTexts_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("expected");
    // Expected rows are user|type|json with the timestamp masked. The json keys come out in
    // alphabetical order.
    QTest::newRow("answer") << Operation([](Database& db) {
        return db.saveAnswer(1, Variant("grade1/rhythm/clap", "syncopation"), 0.666);
    }) << R"(1|answer|{"percentage":0.666,"timestamp":"T","variant":"grade1/rhythm/clap@syncopation"})";
    QTest::newRow("answer without tag") << Operation([](Database& db) {
        return db.saveAnswer(1, Variant("grade1/rhythm/clap", ""), 1);
    }) << R"(1|answer|{"percentage":1,"timestamp":"T","variant":"grade1/rhythm/clap@"})";
    // A mark's percentage is the mark times 100: 0.85 gives 85 and the flagged -1 gives -100. An
    // answer keeps its fraction instead.
    QTest::newRow("mark") << Operation([](Database& db) { return db.saveMark(1, "grade1/rhythm/clap", 0.85, 12); })
                          << R"(1|mark|{"path":"grade1/rhythm/clap","percentage":85,"ratingDelta":12,"timestamp":"T"})";
    QTest::newRow("flagged mark") << Operation([](Database& db) { return db.saveMark(1, "g/a", -1, -3); })
                                  << R"(1|mark|{"path":"g/a","percentage":-100,"ratingDelta":-3,"timestamp":"T"})";
    QTest::newRow("rating") << Operation([](Database& db) { return db.saveRating(1, 1234, true); })
                            << R"(1|rating|{"isPractice":true,"rating":1234,"timestamp":"T"})";
    QTest::newRow("element state") << Operation([](Database& db) {
        return db.saveElementState(1, "grade1/rhythm", ElementState::COMPLETED);
    }) << R"(1|element_state|{"path":"grade1/rhythm","state":"COMPLETED","timestamp":"T"})";
    QTest::newRow("context") << Operation([](Database& db) { return db.setSelectedElement(1, ""); })
                             << R"(1|context|{"currentPath":"","timestamp":"T"})";
    // The path's double quotes come out escaped, and the %s stays as written.
    QTest::newRow("quotes in texts") << Operation([](Database& db) {
        return db.saveElementState(1, "it's \"%s\"", ElementState::LOCKED);
    }) << R"(1|element_state|{"path":"it's \"%s\"","state":"LOCKED","timestamp":"T"})";
}

void TestRecords::journalTexts()
{
    QFETCH(Operation, operation);
    QFETCH(QString, expected);
    m_db->m_journaling = true;
    // before and after bracket the call, so the entry's millisecond timestamp must fall between
    // them.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QCOMPARE(operation(*m_db), int(RC_OK));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    QCOMPARE(journal(), QStringList{expected});

    QList<Database::JournalEntry> entries;
    QCOMPARE(m_db->getJournalEntries(m_user, entries), int(RC_OK));
    QCOMPARE(entries.size(), 1);
    // The entry's type indexes g_journalTypeNames, whose text must equal the type column of the
    // row.
    QCOMPARE(QString(didevevu::g_journalTypeNames[entries.first().type]), expected.section('|', 1, 1));
    const qint64 stamp =
        QJsonDocument::fromJson(entries.first().json.toUtf8()).object().value("timestamp").toString().toLongLong();
    QVERIFY(stamp >= before && stamp <= after);
}

void TestRecords::journalingOffWritesNoJournal()
{
    QCOMPARE(m_db->saveAnswer(m_user, Variant("p", "t"), 0.5), int(RC_OK));
    QCOMPARE(m_db->saveMark(m_user, "p", 0.5, 1), int(RC_OK));
    QCOMPARE(m_db->saveRating(m_user, 10, false), int(RC_OK));
    QCOMPARE(m_db->saveElementState(m_user, "p", ElementState::UNLOCKED), int(RC_OK));
    QCOMPARE(m_db->setSelectedElement(m_user, "p"), int(RC_OK));
    QCOMPARE(count(raw(), "journal"), 0);
    // Three rows come from the answer, mark and rating. The state and the selection land in
    // element_state.
    QCOMPARE(count(raw(), "answers") + count(raw(), "marks") + count(raw(), "ratings"), 3);
}

void TestRecords::oneContextRowPerUser()
{
    m_db->m_journaling = true;
    m_db->setSelectedElement(2, "");
    m_db->setSelectedElement(m_user, "");
    m_db->saveRating(m_user, 1, false);
    m_db->setSelectedElement(m_user, "");
    // Each context entry replaces the user's previous one. Id 2, user 1's first context, is gone,
    // and user 1's newest context took id 4 after the rating.
    QCOMPARE(rows(raw(), "SELECT id, user_id, type FROM journal ORDER BY id"),
             (QStringList{"1|2|context", "3|1|rating", "4|1|context"}));
}

void TestRecords::marks_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("validOnly");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("expected");
    // Marks are listed newest first. User 2's g1/exam mark is never included.
    QTest::newRow("all") << "" << false << -1
                         << QStringList{"it's/exam", "g2/x/quiz", "g1/examx", "g1/s/quiz", "g1/exam", "g1/exam"};
    // "%%/exam" matches paths ending in "/exam" but not "g1/examx". validOnly drops the flagged -1
    // mark.
    QTest::newRow("exams") << "%%/exam" << false << -1 << QStringList{"it's/exam", "g1/exam", "g1/exam"};
    QTest::newRow("valid exams") << "%%/exam" << true << -1 << QStringList{"it's/exam", "g1/exam"};
    // A limit of 0 means no limit, and "%/quiz" selects the same rows as "%%/%%/quiz".
    QTest::newRow("quizzes") << "%%/%%/quiz" << false << 0 << QStringList{"g2/x/quiz", "g1/s/quiz"};
    QTest::newRow("single percent") << "%/quiz" << false << -1 << QStringList{"g2/x/quiz", "g1/s/quiz"};
    // Only the valid g1/exam mark counts, so limit 1 gives the 0.5 mark even though the flagged
    // one is newer.
    QTest::newRow("newest of one path") << "g1/exam" << true << 1 << QStringList{"g1/exam"};
    QTest::newRow("quote in pattern") << "it's/exam" << false << -1 << QStringList{"it's/exam"};
    // Quotes in the pattern are matched as data, so the statement text finds no path.
    QTest::newRow("statement text") << "x' OR '1'='1" << false << -1 << QStringList();
}

void TestRecords::marks()
{
    QFETCH(QString, pattern);
    QFETCH(bool, validOnly);
    QFETCH(int, limit);
    QFETCH(QStringList, expected);
    m_db->saveMark(m_user, "g1/exam", 0.5, 3);
    m_db->saveMark(m_user, "g1/exam", -1, 0);
    m_db->saveMark(m_user, "g1/s/quiz", 0.25, -2);
    m_db->saveMark(m_user, "g1/examx", 1, 0);
    m_db->saveMark(m_user, "g2/x/quiz", 0.75, 0);
    m_db->saveMark(m_user, "it's/exam", 0.9, 0);
    m_db->saveMark(2, "g1/exam", 0.1, 0);

    // The list starts with a default entry and paths are read from index 1, so getMarks must
    // append to what the list already holds.
    QList<Database::Mark> marks{Database::Mark()};
    QCOMPARE(m_db->getMarks(m_user, marks, pattern, validOnly, limit), int(RC_OK));
    QStringList paths;
    for (int i = 1; i < marks.size(); ++i)
        paths.append(marks.at(i).path);
    QCOMPARE(paths, expected);
    if (pattern == "g1/exam") {
        QCOMPARE(marks.at(1).mark, 0.5);
        QCOMPARE(marks.at(1).ratingDelta, 3);
    }
}

void TestRecords::ratings()
{
    m_db->saveRating(m_user, 100, false);
    m_db->saveRating(m_user, 250, true);
    m_db->saveRating(2, 7, false);
    QList<Database::Rating> ratings;
    QCOMPARE(m_db->getRatings(m_user, ratings), int(RC_OK));
    QCOMPARE(ratings.size(), 2);
    // Ratings are listed oldest first, unlike answers and marks.
    QCOMPARE(ratings.at(0).rating, 100);
    QVERIFY(!ratings.at(0).practice);
    QCOMPARE(ratings.at(1).rating, 250);
    QVERIFY(ratings.at(1).practice);
    QVERIFY(ratings.at(1).timestamp.isValid());
    // practice is stored as the integer 0 or 1.
    QCOMPARE(rows(raw(), "SELECT practice FROM ratings ORDER BY id"), (QStringList{"0", "1", "0"}));
}

void TestRecords::nonFiniteNumbersAreRefused_data()
{
    QTest::addColumn<double>("value");
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    QTest::newRow("-infinity") << -std::numeric_limits<double>::infinity();
}

void TestRecords::nonFiniteNumbersAreRefused()
{
    QFETCH(double, value);
    m_db->m_journaling = true;
    QCOMPARE(m_db->saveAnswer(m_user, Variant("p", "t"), value), int(RC_DB_ERROR));
    QCOMPARE(m_db->saveMark(m_user, "p", value, 0), int(RC_DB_ERROR));
    // Nothing at all is written, not even a journal entry.
    QCOMPARE(count(raw(), "answers") + count(raw(), "marks") + count(raw(), "journal"), 0);
}

// Ids are reused once the newest rows are gone: only the ids sent are removed.
void TestRecords::journalRemovalByIds()
{
    m_db->m_journaling = true;
    for (int i = 0; i < 3; ++i)
        m_db->saveRating(m_user, i, false);
    m_db->saveRating(2, 9, false);
    // User 2's entry 4 has no match for user 1 and stays.
    QCOMPARE(m_db->removeFromJournal(m_user, QList<int>{1, 2, 3}), int(RC_OK));
    QCOMPARE(rows(raw(), "SELECT id, user_id FROM journal"), QStringList{"4|2"});
    QCOMPARE(m_db->removeFromJournal(2, 4), int(RC_OK));

    m_db->saveRating(m_user, 10, false);
    m_db->saveRating(m_user, 11, false);
    // With the table empty, the ids start again at 1.
    QCOMPARE(rows(raw(), "SELECT id FROM journal ORDER BY id"), (QStringList{"1", "2"}));
    // Removing an id with no row still succeeds.
    QCOMPARE(m_db->removeFromJournal(m_user, 3), int(RC_OK));
    QCOMPARE(m_db->removeFromJournal(m_user, 1), int(RC_OK));
    QCOMPARE(rows(raw(), "SELECT id FROM journal"), QStringList{"2"});
}

void TestRecords::unitsAreAtomic_data()
{
    // Each row names where to inject an abort, the call to make, and the tables whose full
    // contents must not change.
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("tables");

    QTest::newRow("answer") << "BEFORE INSERT ON answers" << Operation([](Database& db) {
        return db.saveAnswer(1, Variant("p", "t"), 0.5);
    }) << "answers,journal";
    QTest::newRow("mark") << "BEFORE INSERT ON marks"
                          << Operation([](Database& db) { return db.saveMark(1, "p", 0.5, 1); }) << "marks,journal";
    QTest::newRow("rating") << "BEFORE INSERT ON ratings"
                            << Operation([](Database& db) { return db.saveRating(1, 5, true); }) << "ratings,journal";
    QTest::newRow("new element state") << "BEFORE INSERT ON element_state" << Operation([](Database& db) {
        return db.saveElementState(1, "new", ElementState::LOCKED);
    }) << "element_state,journal";
    QTest::newRow("changed element state") << "BEFORE UPDATE ON element_state" << Operation([](Database& db) {
        return db.saveElementState(1, "g/a", ElementState::COMPLETED);
    }) << "element_state,journal";
    // The abort falls on the journal insert after the answer row was written, so the answer must
    // be undone too.
    QTest::newRow("journal of a record") << "BEFORE INSERT ON journal" << Operation([](Database& db) {
        return db.saveAnswer(1, Variant("p", "t"), 0.5);
    }) << "answers,journal";
    QTest::newRow("selected element") << "BEFORE UPDATE ON element_state WHEN NEW.selected = 'true'"
                                      << Operation([](Database& db) { return db.setSelectedElement(1, "g/b"); })
                                      << "element_state,journal";
    // The abort comes at the ratings delete, and every table the removal touches must be back as
    // it was.
    QTest::newRow("removal of a user's state") << "BEFORE DELETE ON ratings" << Operation([](Database& db) {
        const UserInfo user(1, "user", "", false);
        return db.removeUserState(&user);
    }) << "element_state,answers,marks,ratings,journal";
    // Ids 1 and 2 are deleted before the abort on 3, and both must return.
    QTest::newRow("journal removal") << "BEFORE DELETE ON journal WHEN OLD.id = 3" << Operation([](Database& db) {
        return db.removeFromJournal(1, QList<int>{1, 2, 3});
    }) << "journal";
}

// A fault between the statements of a unit leaves nothing half done.
void TestRecords::unitsAreAtomic()
{
    QFETCH(QString, trigger);
    QFETCH(Operation, operation);
    QFETCH(QString, tables);

    // These calls put rows in every table, so updates and deletes find something. Journaling
    // starts after the states, so only the answer, mark and rating are journaled.
    m_db->saveElementState(m_user, "g/a", ElementState::UNLOCKED);
    m_db->saveElementState(m_user, "g/b", ElementState::UNLOCKED);
    m_db->setSelectedElement(m_user, "g/a");
    m_db->m_journaling = true;
    m_db->saveAnswer(m_user, Variant("q", "t"), 1);
    m_db->saveMark(m_user, "q", 1, 0);
    m_db->saveRating(m_user, 3, false);

    QStringList before;
    for (const QString& table : tables.split(','))
        before += rows(raw(), QString("SELECT * FROM %1 ORDER BY id").arg(table).toUtf8().constData());
    const QString create =
        QString("CREATE TRIGGER fault %1 BEGIN SELECT RAISE(ABORT, 'injected fault'); END").arg(trigger);
    QCOMPARE(execRaw(raw(), create.toUtf8().constData()), SQLITE_OK);

    QCOMPARE(operation(*m_db), int(RC_DB_ERROR));
    QStringList after;
    for (const QString& table : tables.split(','))
        after += rows(raw(), QString("SELECT * FROM %1 ORDER BY id").arg(table).toUtf8().constData());
    QCOMPARE(after, before);
    // The failure leaves the set of tables as it was.
    QCOMPARE(rows(raw(), "SELECT count(*) FROM sqlite_master WHERE type = 'table'"), QStringList{"9"});

    // Nothing stays open: the next write is committed on its own.
    execRaw(raw(), "DROP TRIGGER fault");
    // With the trigger gone, the same call succeeds, and autocommit shows the failure left no
    // transaction open.
    QCOMPARE(operation(*m_db), int(RC_OK));
    QVERIFY(sqlite3_get_autocommit(raw()));
}

void TestRecords::unitsNest()
{
    {
        // A unit opened inside another can be rolled back alone: rating 2 is undone, while 1 and 3
        // commit with the outer unit.
        Database::Unit outer(m_db.data());
        QVERIFY(outer.isOpen());
        QCOMPARE(m_db->saveRating(m_user, 1, false), int(RC_OK));
        {
            Database::Unit inner(m_db.data());
            QCOMPARE(m_db->saveRating(m_user, 2, false), int(RC_OK));
            inner.rollback();
        }
        QCOMPARE(m_db->saveRating(m_user, 3, false), int(RC_OK));
        QCOMPARE(outer.commit(), int(RC_OK));
    }
    QCOMPARE(rows(raw(), "SELECT rating FROM ratings ORDER BY id"), (QStringList{"1", "3"}));
    {
        // A unit destroyed without commit undoes its work, so rating 4 is not kept.
        Database::Unit outer(m_db.data());
        QCOMPARE(m_db->saveRating(m_user, 4, false), int(RC_OK));
    }
    QCOMPARE(count(raw(), "ratings"), 2);
    QVERIFY(sqlite3_get_autocommit(raw()));
}

void TestRecords::journalTypeNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("type");
    QTest::newRow("answer") << QByteArray("answer") << int(Database::JournalTypeAnswer);
    QTest::newRow("mark") << QByteArray("mark") << int(Database::JournalTypeMark);
    QTest::newRow("rating") << QByteArray("rating") << int(Database::JournalTypeRating);
    QTest::newRow("element_state") << QByteArray("element_state") << int(Database::JournalTypeElementState);
    QTest::newRow("context") << QByteArray("context") << int(Database::JournalTypeContext);
    // Matching is exact and case-sensitive. Every other name, null included, gives 5.
    QTest::newRow("other case") << QByteArray("Mark") << 5;
    QTest::newRow("prefix") << QByteArray("answers") << 5;
    QTest::newRow("empty") << QByteArray("") << 5;
    QTest::newRow("null") << QByteArray() << 5;
}

void TestRecords::journalTypeNames()
{
    QFETCH(QByteArray, name);
    QFETCH(int, type);
    QCOMPARE(int(Database::journalTypeNameToType(name.isNull() ? nullptr : name.constData())), type);
}

void TestRecords::moduleStatistics()
{
    QCOMPARE(m_db->saveElementState(m_user, "g", ElementState::UNLOCKED), int(RC_OK));
    QCOMPARE(m_db->saveElementState(m_user, "g/s", ElementState::COMPLETED), int(RC_OK));
    QCOMPARE(m_db->saveElementState(m_user, "g/t", ElementState::COMPLETED), int(RC_OK));
    QCOMPARE(m_db->saveElementState(2, "g/s", ElementState::COMPLETED), int(RC_OK));
    QCOMPARE(m_db->setSelectedElement(m_user, "g/t"), int(RC_OK));
    // This sets the time on user 2's g/s row too, but only user 1's rows are counted.
    execRaw(raw(), "UPDATE element_state SET completed_ts = '2024-03-05 10:11:12' WHERE path = 'g/s'");

    Database::ModuleStats stats;
    QCOMPARE(m_db->getModuleStats(m_user, stats), int(RC_OK));
    // User 1 has three elements, two of them completed.
    QCOMPARE(stats.elements, 3);
    QCOMPARE(stats.completed, 2);

    QList<Database::ModuleInfo> list;
    QCOMPARE(m_db->getModuleCompletionStats(m_user, list), int(RC_OK));
    QCOMPARE(list.size(), 3);
    // Rows come in the order g, g/s, g/t. completionTime is invalid for an element not completed,
    // and the stored text reads as that local time.
    QCOMPARE(list.at(0).path, QString("g"));
    QCOMPARE(list.at(0).state, ElementState::UNLOCKED);
    QVERIFY(!list.at(0).completionTime.isValid());
    QCOMPARE(list.at(1).completionTime, QDateTime(QDate(2024, 3, 5), QTime(10, 11, 12)));
    QVERIFY(!list.at(1).selected);
    QCOMPARE(list.at(2).state, ElementState::COMPLETED);
    QVERIFY(list.at(2).selected);

    // Without the table both reads fail, and the list is left empty.
    execRaw(raw(), "DROP TABLE element_state");
    QCOMPARE(m_db->getModuleStats(m_user, stats), int(RC_DB_ERROR));
    list.clear();
    QCOMPARE(m_db->getModuleCompletionStats(m_user, list), int(RC_DB_ERROR));
    QVERIFY(list.isEmpty());
}

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
