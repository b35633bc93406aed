// The machine answers the shipped course through the real application: the
// real start-up over Resources/course.dat in a temporary data directory, a
// private JACK dummy server whose loopback ports bring what is played back to
// the microphone, and the window on a display of its own. Every exercise and
// test is opened from the course tree with the keyboard and answered as a
// student answers it: Space on each note of a rhythm when the heard position
// of the audio time line reaches it, tones at the answer's pitches and times
// into the loopback for a sung or played question, the digit of the right
// choice. A perfect pass must be graded perfect (clean tones at least 0.9),
// and a pass with one planned mistake per question must get exactly the rows
// that mistake deserves. The rows shown, the stored answers, the stored mark
// and the rating change must agree.
//
// The environment chooses the slice:
//   ARVOLIN_SELFPLAY_SHARD=i/n      every n-th activity from the i-th (default 0/1)
//   ARVOLIN_SELFPLAY_KINDS=first    only the first activity of each kind (beat tapping, a
//                                   rhythm quiz, an exam, ...)
//   ARVOLIN_SELFPLAY_QUESTIONS=k    answer the first k questions (0, the default: all)
//   ARVOLIN_SELFPLAY_PASSES=slice   one pass: the first question perfect, the others with
//                                   their mistake; "perfect" or "mistakes": that pass only
//                                   (default: a perfect pass, then a mistake pass)
//   ARVOLIN_SELFPLAY_EDITION=code   the edition, whose course may hold other grades
//   ARVOLIN_SELFPLAY_TABLE=file     append a line per activity and pass to file

#include "arvolin.h"
#include "assertrecorder.h"
#include "audio.h"
#include "audiobuffer.h"
#include "database.h"
#include "frameworkmanager.h"
#include "frameworktesthelpers.h"
#include "imitationquestionengine.h"
#include "jackdummyserver.h"
#include "lmsquestion.h"
#include "lmsquestionactivity.h"
#include "lmsquestionassociation.h"
#include "lmsquestionfilter.h"
#include "micsignals.h"
#include "pitch.h"
#include "qmlfacadecourseitem.h"
#include "selfplaystudent.h"
#include "settings.h"
#include "turnstudent.h"
#include "walkdriver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QQmlProperty>
#include <QQuickItem>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>

using SelfPlay::AnswerNote;
using SelfPlay::Mistake;

namespace {

std::mutex g_messagesMutex;
QStringList g_messages;
QtMessageHandler g_previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        std::lock_guard<std::mutex> lock(g_messagesMutex);
        g_messages << message;
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

int envInt(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariable(name).toInt(&ok);
    return ok ? value : fallback;
}

// The words the outcome list writes for each grade, in the grades' order (a
// near miss is written "close, " and its grade).
const QStringList kGradeWords{QString(),    "perfect",      "a little early", "a little late",
                              "very early", "very late",    "a little low",   "a little high",
                              "very low",   "very high",    "wrong or missed", "not graded"};
// Columns of the table: the grades a note can get.
const QStringList kGradeColumns{"perfect", "early", "late", "v.early", "v.late", "low", "high", "v.low", "v.high",
                                "missed", "n.graded"};

// The activity's folder in the course, as "00_grade_1/00_rhythm/01_beat_tapping".
QString activityPath(QObject* item)
{
    QString path = item->property("fsPath").toString();
    path.remove(QRegularExpression(QStringLiteral("^:/qml/content/")));
    path.remove(QRegularExpression(QStringLiteral("/page\\.qml$")));
    return path;
}

// About how long answering the activity takes: the questions it draws from
// its sources, those played and imitated (some 20 s each) rather than chosen.
double answeringCost(QObject* item, int limit, int* drawn)
{
    auto* activity = dynamic_cast<LmsQuestionActivity*>(static_cast<QmlFacadeCourseItem*>(item)->element());
    if (!activity)
        return 0.0;
    int questions = 0;
    double imitated = 0.0;
    for (LmsQuestionAssociation* association : activity->getAssociationList().getAssociations()) {
        if (!association || !association->getSource() || !association->getFilter())
            continue;
        const QList<LmsQuestion*> pool = association->getSource()->getQuestionList().getQuestions();
        int imitations = 0;
        for (LmsQuestion* question : pool) {
            if (!question->getResolvedAttributeMap().contains(QStringLiteral("choices")))
                ++imitations;
        }
        const int count = association->getFilter()->getCount();
        questions += count;
        if (!pool.isEmpty())
            imitated += double(count) * imitations / pool.size();
    }
    *drawn = questions;
    if (limit > 0 && questions > limit)
        imitated *= double(limit) / questions;
    return 1.0 + 20.0 * imitated;
}

// Answers are stored with two decimals.
const double kStoredPrecision = 0.005 + 1e-9;
// A tap made later than this after its note, by the time line heard, is the
// student's own lateness (a tap within 75 ms is perfect); a question is taken
// at most this many times over it.
const double kStudentLate = 0.04;
const int kStudentTakes = 3;

sqlite3* db()
{
    return didevevu::FrameworkManager::getInstance()->getDatabase()->getDb();
}

} // namespace

// What one pass over an activity gave.
struct PassResult
{
    int questions = 0;
    double mark = -1.0;
    QVector<int> grades = QVector<int>(12, 0);
    int choicesRight = 0;
    int choicesWrong = 0;
    double seconds = 0.0;
    QList<double> outcomes;
};

class SelfPlayCourse : public QObject
{
    Q_OBJECT

public slots:
    // Whatever engine the page uses for a question, its student's take is
    // laid on the time line it builds when it starts.
    void hookEngine();

private slots:
    void initTestCase();
    void activity_data();
    void activity();
    void cleanup();
    void noQmlFaults();

private:
    QObject* course() const { return m_driver.facade(QStringLiteral("course")); }
    QQuickItem* find(const QString& name) const { return m_driver.find(name); }
    void key(int key) { m_driver.key(key); }
    bool openActivity(const QString& row, int grade);
    QQuickItem* runner() const { return find(QStringLiteral("questionRunner")); }
    ImitationQuestionEngine* engine() const;
    void prepareTake(ImitationQuestionEngine* engine);
    // One run of the activity's questions; the first `limit` are answered
    // (0: all), from the one numbered `firstMistake` on with a planned mistake.
    void runPass(QObject* item, int limit, int firstMistake, PassResult* result);
    void answerImitation(int question, bool mistake, bool keyboard, PassResult* result, int take = 1);
    void tapAnswer(ImitationQuestionEngine* engine, const QList<AnswerNote>& notes, int leftOut, QList<double>* late);
    QList<int> rowsShown() const;
    void report(const QString& path, const QString& name, const QString& pass, const PassResult& result);

    WalkDriver m_driver;
    // The question the next engine start belongs to, and how it is answered.
    int m_firstMistake = 0;
    int m_limit = 0;
    QList<std::shared_ptr<AudioBuffer>> m_takes;
    // What the evaluator was given in the take (MIDI@seconds), told on the
    // detector's thread.
    std::mutex m_heardMutex;
    QStringList m_heard;
    QList<QPointer<ImitationQuestionEngine>> m_hooked;
};

void SelfPlayCourse::initTestCase()
{
    Arvolin* view = Arvolin::getInstance();
    QVERIFY(view->rootObject());
    m_driver.attach(view);
    view->resize(1024, 768);
    QVERIFY(QTest::qWaitForWindowExposed(view));
    view->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(view));
    QTRY_COMPARE_WITH_TIMEOUT(m_driver.currentScreen(), QStringLiteral("home"), 10000);

    // The microphone hears the loopback: what is played to its output, the
    // student's tones among it, comes back on its input.
    QVERIFY2(Audio::inputDeviceList().contains(QStringLiteral("loopback")),
             qPrintable(Audio::inputDeviceList().join(QStringLiteral(", "))));
    Settings* settings = Settings::instance();
    settings->set_input_device(QStringLiteral("loopback"));
    settings->set_output_device(QStringLiteral("loopback"));
    settings->set_output_volume(1.0);
    settings->set_input_default_clapping(QStringLiteral("keyboard"));
    settings->set_input_default_singing(QStringLiteral("mic"));
    settings->set_input_default_playing(QStringLiteral("mic"));
    QCOMPARE(Audio::inputDeviceName(), QStringLiteral("loopback"));
    QCOMPARE(Audio::outputDeviceName(), QStringLiteral("loopback"));
}

void SelfPlayCourse::activity_data()
{
    QTest::addColumn<QObject*>("item");
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("grade");
    // Listing the data tags runs no initTestCase.
    m_driver.attach(Arvolin::getInstance());

    int shard = 0;
    int shards = 1;
    const QStringList shardText = qEnvironmentVariable("ARVOLIN_SELFPLAY_SHARD").split(QLatin1Char('/'));
    if (shardText.size() == 2) {
        shard = shardText.at(0).toInt();
        shards = qMax(1, shardText.at(1).toInt());
    }
    QObject* root = course()->property("rootItem").value<QObject*>();
    QVERIFY(root);
    auto children = [](QObject* item) {
        return static_cast<QmlFacadeCourseItem*>(item)->childItems();
    };
    // An activity's kind: its folder without the number, and a quiz's subject.
    auto kindOf = [](QObject* item) {
        static const QRegularExpression number(QStringLiteral("^\\d+_"));
        QStringList folders = item->property("fsPath").toString().split(QLatin1Char('/'));
        folders.removeLast();
        QString kind = folders.value(folders.size() - 1).remove(number);
        if (kind == QLatin1String("quiz"))
            kind.prepend(folders.value(folders.size() - 2).remove(number) + QLatin1Char('_'));
        return kind;
    };
    auto isQuestions = [](QObject* item) {
        const int type = item->property("type").toInt();
        return type == QmlFacadeCourseItem::Exercise || type == QmlFacadeCourseItem::Test;
    };
    const bool oneOfEachKind = qEnvironmentVariable("ARVOLIN_SELFPLAY_KINDS") == QLatin1String("first");
    const int limit = envInt("ARVOLIN_SELFPLAY_QUESTIONS", 0);
    QSet<QString> kinds;
    struct Candidate
    {
        QObject* item;
        QString row;
        int grade;
        double cost;
    };
    QList<Candidate> candidates;
    int questions = 0;
    // The tree's row names: activity_<grade>_<subject>_<activity>, or
    // activity_<grade>_<index> for an activity straight in a grade.
    const auto grades = children(root);
    for (int g = 0; g < grades.size(); ++g) {
        const auto subjects = children(grades.at(g));
        for (int s = 0; s < subjects.size(); ++s) {
            QList<QPair<QObject*, QString>> rows;
            if (subjects.at(s)->type() == QmlFacadeCourseItem::Module) {
                const auto activities = children(subjects.at(s));
                for (int a = 0; a < activities.size(); ++a)
                    rows << qMakePair<QObject*, QString>(activities.at(a), QStringLiteral("activity_%1_%2_%3").arg(g).arg(s).arg(a));
            } else {
                rows << qMakePair<QObject*, QString>(subjects.at(s), QStringLiteral("activity_%1_%2").arg(g).arg(s));
            }
            for (const auto& row : qAsConst(rows)) {
                if (!isQuestions(row.first))
                    continue;
                if (oneOfEachKind) {
                    const QString kind = kindOf(row.first);
                    if (kinds.contains(kind))
                        continue;
                    kinds << kind;
                }
                int drawn = 0;
                candidates << Candidate{row.first, row.second, g, answeringCost(row.first, limit, &drawn)};
                questions += drawn;
            }
        }
    }
    qInfo("SELFPLAY-COURSE\t%d activities\t%d questions", int(candidates.size()), questions);
    QVERIFY2(!candidates.isEmpty(), "the course has no exercise or test");
    // Every process works out the same spread: the costliest activity first,
    // each to the process with the least to answer so far.
    QList<int> order;
    for (int i = 0; i < candidates.size(); ++i)
        order << i;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return candidates.at(a).cost > candidates.at(b).cost; });
    QVector<double> load(shards, 0.0);
    QSet<int> mine;
    for (int i : qAsConst(order)) {
        const int least = int(std::min_element(load.begin(), load.end()) - load.begin());
        load[least] += candidates.at(i).cost;
        if (least == shard)
            mine << i;
    }
    for (int i = 0; i < candidates.size(); ++i) {
        if (mine.contains(i))
            QTest::newRow(qPrintable(activityPath(candidates.at(i).item)))
                << candidates.at(i).item << candidates.at(i).row << candidates.at(i).grade;
    }
}

// From Home: one Tab stop to the tree, Right to unfold the activity's grade,
// the arrow keys to its row, Return to open it.
bool SelfPlayCourse::openActivity(const QString& row, int grade)
{
    if (m_driver.currentScreen() != QLatin1String("home") && !m_driver.openByToolBar(QStringLiteral("home")))
        return false;
    QQuickItem* tree = m_driver.tabTo(QStringLiteral("courseTree"));
    if (!tree || !m_driver.focusFault(tree).isEmpty())
        return false;
    auto rowIndex = [&](const QString& name) {
        const QVariantList rows = tree->property("model").toList();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows.at(i).toMap().value(QStringLiteral("name")).toString() == name)
                return i;
        }
        return -1;
    };
    auto moveTo = [&](int target) {
        for (int press = 0; press < 400; ++press) {
            const int current = tree->property("currentIndex").toInt();
            if (current == target)
                return true;
            key(current < target ? Qt::Key_Down : Qt::Key_Up);
        }
        return false;
    };
    if (rowIndex(row) < 0) {
        if (!moveTo(rowIndex(QStringLiteral("grade_%1").arg(grade))))
            return false;
        key(Qt::Key_Right);
    }
    const int target = rowIndex(row);
    if (target < 0 || !moveTo(target))
        return false;
    key(Qt::Key_Return);
    return QTest::qWaitFor([&] { return m_driver.currentScreen() == QLatin1String("activity") && runner(); }, 10000);
}

ImitationQuestionEngine* SelfPlayCourse::engine() const
{
    QQuickItem* page = runner();
    return page ? qobject_cast<ImitationQuestionEngine*>(page->property("engine").value<QObject*>()) : nullptr;
}

void SelfPlayCourse::hookEngine()
{
    ImitationQuestionEngine* current = engine();
    if (!current || m_hooked.contains(current))
        return;
    m_hooked << current;
    connect(current, &ImitationQuestionEngine::started, this, [this, current] { prepareTake(current); },
            Qt::DirectConnection);
}

void SelfPlayCourse::prepareTake(ImitationQuestionEngine* engine)
{
    QQuickItem* page = runner();
    const int question = page->property("questionIndex").toInt();
    const bool keyboard = page->property("keyboardInput").toBool();
    if (keyboard || !engine->answerScore() || (m_limit > 0 && question >= m_limit)) {
        engine->setStudentTake(nullptr, 0.0);
        return;
    }
    const QList<AnswerNote> notes = SelfPlay::answerNotes(*engine->answerScore());
    const int high = SelfPlay::mistakeNote(notes, question >= m_firstMistake ? SelfPlay::SemitoneHigh : SelfPlay::None);
    double end = 0.0;
    for (const AnswerNote& note : notes)
        end = qMax(end, note.start + note.length);
    EngineTest::MicTake take(end + 0.5);
    for (int n = 0; n < notes.size(); ++n) {
        const AnswerNote& note = notes.at(n);
        // A gap before the next note lets the detector hear a new onset; fast
        // notes are played detached, as a player repeating a pitch would.
        const double gap = note.length < 0.25 ? 0.4 * note.length : qMin(0.08, note.length * 0.2);
        const double length = qMax(0.05, note.length - gap);
        take.tone(note.frequency * (n == high ? std::pow(2.0, 1.0 / 12.0) : 1.0), note.start, length);
    }
    std::shared_ptr<AudioBuffer> buffer = EngineTest::toBuffer(take);
    m_takes << buffer;
    {
        std::lock_guard<std::mutex> lock(m_heardMutex);
        m_heard.clear();
    }
    if (engine->evaluator()) {
        engine->evaluator()->setInputProbe([this](Pitch::Note note, int octave, double offset) {
            std::lock_guard<std::mutex> lock(m_heardMutex);
            m_heard << QStringLiteral("%1@%2").arg(Pitch::midiNote(note, octave)).arg(offset, 0, 'f', 3);
        });
    }
    engine->setStudentTake(buffer.get(), 0.0);
}

QList<int> SelfPlayCourse::rowsShown() const
{
    static const QRegularExpression pattern(QStringLiteral("^([\u2713\u2248\u2717]) (\\d+): (close, )?(.+)$"));
    QList<int> rows;
    QQuickItem* list = find(QStringLiteral("outcomeList"));
    const int count = list ? list->property("count").toInt() : 0;
    for (int row = 0; row < count; ++row) {
        QQuickItem* label = find(QStringLiteral("outcomeRow%1").arg(row));
        const QRegularExpressionMatch match = pattern.match(label ? label->property("text").toString() : QString());
        const int grade = match.hasMatch() && match.captured(2).toInt() == row + 1
                              ? kGradeWords.indexOf(match.captured(4)) : -1;
        rows << grade;
    }
    return rows;
}

// Space when the heard position of the time line reaches each note; how late
// the student knows each tap to be, by the time line heard just after it.
void SelfPlayCourse::tapAnswer(ImitationQuestionEngine* engine, const QList<AnswerNote>& notes, int leftOut,
                               QList<double>* late)
{
    const double c = TestSupport::turnStart(*engine);
    QVERIFY(c > 0.0);
    QQuickItem* page = runner();
    QString phase;
    for (int n = 0; n < notes.size(); ++n) {
        const bool heard = TestSupport::waitUntilHeard(*engine, c + notes.at(n).start, [&] {
            phase = page->property("phase").toString();
            return phase == QLatin1String("yourTurn") || phase == QLatin1String("getReady");
        });
        QVERIFY2(heard, qPrintable(QStringLiteral("the turn ended before note %1 (the page shows %2)").arg(n + 1).arg(phase)));
        if (n != leftOut) {
            key(Qt::Key_Space);
            *late << TestSupport::heardPast(*engine, c + notes.at(n).start);
        }
    }
}

void SelfPlayCourse::answerImitation(int question, bool mistake, bool keyboard, PassResult* result, int take)
{
    QQuickItem* page = runner();
    // Ready before the turn begins, as a student is: the first note falls on its first moment.
    QTRY_VERIFY_WITH_TIMEOUT(page->property("phase").toString() == QLatin1String("getReady")
                                 || page->property("phase").toString() == QLatin1String("yourTurn")
                                 || page->property("phase").toString() == QLatin1String("graded")
                                 || page->property("phase").toString() == QLatin1String("stopped"),
                             60000);
    QVERIFY2(page->property("errorText").toString().isEmpty(), qPrintable(page->property("errorText").toString()));
    ImitationQuestionEngine* current = engine();
    QVERIFY(current && current->answerScore());
    const QList<AnswerNote> notes = SelfPlay::answerNotes(*current->answerScore());
    QVERIFY2(!notes.isEmpty(), "the answer has no note to play");
    const Mistake planned = !mistake ? SelfPlay::None : keyboard ? SelfPlay::TapLeftOut : SelfPlay::SemitoneHigh;
    QList<double> late;
    if (keyboard) {
        tapAnswer(current, notes, SelfPlay::mistakeNote(notes, planned), &late);
        if (QTest::currentTestFailed())
            return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(page->property("phase").toString() == QLatin1String("graded"), 60000);
    const double outcome = page->property("lastOutcome").toDouble();
    const QList<int> rows = rowsShown();
    const QList<int> expected = SelfPlay::expectedRows(notes, planned);
    // A loaded machine can hold the student up past a perfect tap: then the
    // grade is right but the take is not the one planned, and an exercise
    // lets it be taken again.
    const double latest = late.isEmpty() ? 0.0 : *std::max_element(late.begin(), late.end());
    const QQuickItem* retry = find(QStringLiteral("retryButton"));
    if (keyboard && rows != expected && latest > kStudentLate && take < kStudentTakes && retry && retry->isVisible()) {
        qInfo("question %d: the student tapped %.0f ms late, taken again", question + 1, latest * 1000.0);
        QTRY_VERIFY(m_driver.facade(QStringLiteral("globals"))->property("interactionEnabled").toBool());
        TAB_TO(again, QStringLiteral("retryButton"));
        key(Qt::Key_Return);
        answerImitation(question, mistake, keyboard, result, take + 1);
        return;
    }
    result->outcomes << outcome;
    for (const AnswerNote& note : notes)
        ++result->grades[qBound(0, rows.value(note.entry, Evaluator::WRONG), 11)];
    const QString what = QStringLiteral("question %1 (%2, answer %3): rows %4, expected %5, outcome %6")
                             .arg(question + 1)
                             .arg(keyboard ? QStringLiteral("taps") : QStringLiteral("tones"),
                                  current->answerScore()->gmnCode())
                             .arg([&] {
                                 QStringList words;
                                 for (int g : rows)
                                     words << kGradeWords.value(g, QStringLiteral("?"));
                                 return words.join(QLatin1Char(','));
                             }())
                             .arg([&] {
                                 QStringList words;
                                 for (int g : expected)
                                     words << kGradeWords.value(g);
                                 return words.join(QLatin1Char(','));
                             }())
                             .arg(outcome)
                         + QStringLiteral(", the student's latest tap %1 ms late").arg(latest * 1000.0, 0, 'f', 0);
    if (!keyboard) {
        // A failure message is cut short: what was heard goes to the log.
        std::lock_guard<std::mutex> lock(m_heardMutex);
        qInfo("question %d heard (MIDI@s): %s", question + 1, qPrintable(m_heard.join(QLatin1Char(' '))));
    }
    // The outcome is the mean of the sounding notes' marks: a miss counts
    // nothing, a slight miss three quarters, a severe one half.
    double sum = 0.0;
    for (const AnswerNote& note : notes) {
        static const QVector<double> marks{0, 1, 0.75, 0.75, 0.5, 0.5, 0.75, 0.75, 0.5, 0.5, 0, 0};
        sum += marks.value(rows.value(note.entry, -1), 0.0);
    }
    QVERIFY2(qAbs(sum / notes.size() - outcome) < 1e-9, qPrintable(what));
    if (keyboard || mistake) {
        QVERIFY2(rows == expected, qPrintable(what));
        QVERIFY2(mistake ? outcome < 1.0 : outcome == 1.0, qPrintable(what));
    } else {
        // Clean tones: every note heard, nearly every one perfect.
        QVERIFY2(rows.size() == expected.size() && outcome >= 0.9, qPrintable(what));
    }
}

void SelfPlayCourse::runPass(QObject* item, int limit, int firstMistake, PassResult* result)
{
    QQuickItem* page = runner();
    QVERIFY(page);
    QObject* context = item->property("questionContext").value<QObject*>();
    QVERIFY(context);
    QObject* globals = m_driver.facade(QStringLiteral("globals"));
    m_firstMistake = firstMistake;
    m_limit = limit;
    m_hooked.clear();
    hookEngine();
    // The page may make an engine for each question, and start it at once.
    QVERIFY(QQmlProperty(page, QStringLiteral("engine")).connectNotifySignal(this, SLOT(hookEngine())));
    const int marksBefore = count(db(), QStringLiteral("marks"));
    QElapsedTimer clock;
    clock.start();
    auto timed = qScopeGuard([&] { result->seconds = clock.elapsed() / 1000.0; });

    TAB_TO(start, QStringLiteral("startButton"));
    key(Qt::Key_Return);
    const int questions = page->property("questionCount").toInt();
    QVERIFY2(questions > 0, "the activity has no question");
    const int answered = limit > 0 ? qMin(limit, questions) : questions;
    result->questions = answered;
    for (int question = 0; question < answered; ++question) {
        QTRY_COMPARE_WITH_TIMEOUT(page->property("questionIndex").toInt(), question, 20000);
        hookEngine();
        const QVariantMap attributes = page->property("attributes").toMap();
        const bool mistake = question >= firstMistake;
        if (attributes.contains(QStringLiteral("choices"))) {
            const int choices = attributes.value(QStringLiteral("choices")).toList().size();
            const int answer = attributes.value(QStringLiteral("answer")).toInt();
            QVERIFY2(answer >= 0 && answer < choices && choices <= 9,
                     qPrintable(QStringLiteral("question %1: answer %2 of %3 choices").arg(question + 1).arg(answer).arg(choices)));
            const int chosen = mistake ? (answer + 1) % choices : answer;
            const QString button = QStringLiteral("choiceButton%1").arg(chosen);
            QTRY_VERIFY_WITH_TIMEOUT(find(button) && find(button)->isVisible() && find(button)->isEnabled()
                                         && globals->property("interactionEnabled").toBool(), 20000);
            key(Qt::Key_1 + chosen);
            QTRY_COMPARE(page->property("phase").toString(), QStringLiteral("graded"));
            const double outcome = page->property("lastOutcome").toDouble();
            QCOMPARE(outcome, mistake ? 0.0 : 1.0);
            result->outcomes << outcome;
            ++(mistake ? result->choicesWrong : result->choicesRight);
        } else {
            answerImitation(question, mistake, page->property("keyboardInput").toBool(), result);
            if (QTest::currentTestFailed())
                return;
        }
        qInfo("question %d of %d answered after %.1f s", question + 1, answered, clock.elapsed() / 1000.0);
        // On to the next question: this one's answer is stored, once for
        // each of its tags, with the outcome shown.
        QTRY_VERIFY(globals->property("interactionEnabled").toBool());
        const QString lastId = rows(db(), "SELECT coalesce(max(id), 0) FROM answers").value(0);
        TAB_TO(next, QStringLiteral("nextQuestionButton"));
        key(Qt::Key_Return);
        const QStringList stored =
            rows(db(), QStringLiteral("SELECT correctness FROM answers WHERE id > %1").arg(lastId).toUtf8().constData());
        QVERIFY2(!stored.isEmpty(), qPrintable(QStringLiteral("question %1: no answer stored").arg(question + 1)));
        for (const QString& correctness : stored)
            QVERIFY2(qAbs(correctness.toDouble() - result->outcomes.last()) <= kStoredPrecision,
                     qPrintable(QStringLiteral("question %1 stored as %2, graded %3")
                                    .arg(question + 1).arg(correctness).arg(result->outcomes.last())));
    }

    if (answered < questions) {
        // A slice: the next question has begun; stop it and leave.
        QTRY_VERIFY_WITH_TIMEOUT(page->property("questionIndex").toInt() == answered, 10000);
        key(Qt::Key_Escape);
        QTRY_VERIFY(globals->property("interactionEnabled").toBool());
        QCOMPARE(count(db(), QStringLiteral("marks")), marksBefore);
        return;
    }

    // The whole run: its mark is the mean of the outcomes, stored with the
    // rating change the page shows.
    QTRY_COMPARE_WITH_TIMEOUT(page->property("phase").toString(), QStringLiteral("result"), 10000);
    double sum = 0.0;
    for (double outcome : qAsConst(result->outcomes))
        sum += outcome;
    const double mark = sum / answered;
    result->mark = mark;
    QVERIFY(qAbs(page->property("runMark").toDouble() - mark) < 1e-9);
    QCOMPARE(count(db(), QStringLiteral("marks")), marksBefore + 1);
    const QStringList last = rows(db(), "SELECT mark, ratingDelta FROM marks ORDER BY id DESC LIMIT 1");
    QCOMPARE(last.size(), 1);
    const QStringList columns = last.first().split(QLatin1Char('|'));
    QVERIFY2(qAbs(columns.at(0).toDouble() - mark) <= kStoredPrecision, qPrintable(last.first()));
    const int delta = columns.at(1).toInt();
    QCOMPARE(qRound(page->property("ratingChange").toDouble()), delta);
    // The page words the stored mark and the rating change for the student;
    // an earlier mark of the activity may be named beside the new one.
    const QString rating = delta == 0 ? QStringLiteral("Your skill rating stayed the same.")
                                      : QStringLiteral("Your skill rating went %1 by %2 %3.")
                                            .arg(delta > 0 ? QStringLiteral("up") : QStringLiteral("down"))
                                            .arg(qAbs(delta))
                                            .arg(qAbs(delta) == 1 ? QStringLiteral("point") : QStringLiteral("points"));
    const QRegularExpression expectedLabel(
        QStringLiteral("^%1 % is now your mark for this activity(, in place of your earlier \\d+ %)?\\."
                       "( You passed it before, so it stays done\\.)? %2 The skill rating measures ")
            .arg(qRound(columns.at(0).toDouble() * 100))
            .arg(QRegularExpression::escape(rating)));
    const QString label = find(QStringLiteral("markLabel"))->property("text").toString();
    QVERIFY2(expectedLabel.match(label).hasMatch(), qPrintable(label));
}

void SelfPlayCourse::report(const QString& path, const QString& name, const QString& pass, const PassResult& result)
{
    QStringList cells{path, name, pass, QString::number(result.questions),
                      result.mark < 0 ? QStringLiteral("-") : QString::number(result.mark, 'f', 3)};
    for (int grade = 1; grade <= 11; ++grade)
        cells << QString::number(result.grades.at(grade));
    cells << QString::number(result.choicesRight) << QString::number(result.choicesWrong)
          << QString::number(result.seconds, 'f', 1);
    const QString line = cells.join(QLatin1Char('\t'));
    qInfo("SELFPLAY\t%s", qPrintable(line));
    const QString file = qEnvironmentVariable("ARVOLIN_SELFPLAY_TABLE");
    if (file.isEmpty())
        return;
    QFile out(file);
    if (out.open(QIODevice::Append | QIODevice::Text))
        out.write((line + QLatin1Char('\n')).toUtf8());
}

void SelfPlayCourse::activity()
{
    QFETCH(QObject*, item);
    QFETCH(QString, row);
    QFETCH(int, grade);
    const QString path = activityPath(item);
    const QString name = item->property("name").toString();
    const int limit = envInt("ARVOLIN_SELFPLAY_QUESTIONS", 0);
    const QString passes = qEnvironmentVariable("ARVOLIN_SELFPLAY_PASSES");
    const bool slice = passes == QLatin1String("slice");
    const int never = std::numeric_limits<int>::max();
    QList<int> firstMistakes{never, 0};
    if (slice)
        firstMistakes = {1};
    else if (passes == QLatin1String("perfect"))
        firstMistakes = {never};
    else if (passes == QLatin1String("mistakes"))
        firstMistakes = {0};

    // Only this activity is opened for the run: its successor must be
    // unlocked by the pass itself.
    if (item->property("state").toInt() == QmlFacadeCourseItem::Locked)
        item->setProperty("state", int(QmlFacadeCourseItem::Unlocked));
    for (const int firstMistake : qAsConst(firstMistakes)) {
        QVERIFY2(openActivity(row, grade), qPrintable(QStringLiteral("%1 is not opened from the course tree").arg(row)));
        PassResult result;
        runPass(item, limit, firstMistake, &result);
        report(path, name, slice ? QStringLiteral("slice") : firstMistake == never ? QStringLiteral("perfect")
                                                                                  : QStringLiteral("mistakes"),
               result);
        if (QTest::currentTestFailed())
            return;
        if (result.mark >= 0 && firstMistake < never)
            QVERIFY2(result.mark < 1.0, qPrintable(QString::number(result.mark)));
        if (result.mark >= 0 && firstMistake == never) {
            // Passed: done, and the next activity of its subject is open. A
            // passed test completes its module and opens no sibling itself (the
            // course's end follows the final exam only when the student moves on).
            QCOMPARE(item->property("state").toInt(), int(QmlFacadeCourseItem::Completed));
            const bool test = item->property("type").toInt() == QmlFacadeCourseItem::Test;
            auto* parent = test ? nullptr : static_cast<QmlFacadeCourseItem*>(item)->parentItem();
            const int index = parent ? parent->childItems().indexOf(static_cast<QmlFacadeCourseItem*>(item)) : -1;
            if (QmlFacadeCourseItem* next = parent ? parent->childItems().value(index + 1) : nullptr)
                QVERIFY2(next->state() != QmlFacadeCourseItem::Locked,
                         qPrintable(QStringLiteral("%1 stays locked after %2 passed").arg(next->name(), name)));
        }
        cleanup();
        QVERIFY(m_driver.currentScreen() != QLatin1String("activity"));
    }
}

// After each activity, failed or not: back to a usable screen for the next.
void SelfPlayCourse::cleanup()
{
    QObject* globals = m_driver.facade(QStringLiteral("globals"));
    for (int press = 0; press < 6 && m_driver.currentScreen() == QLatin1String("activity"); ++press) {
        key(Qt::Key_Escape);
        if (!QTest::qWaitFor([&] { return globals->property("interactionEnabled").toBool(); }, 5000))
            qWarning("the page still holds the interaction lock");
    }
    m_takes.clear();
}

void SelfPlayCourse::noQmlFaults()
{
    std::lock_guard<std::mutex> lock(g_messagesMutex);
    QStringList faults;
    for (const QString& message : qAsConst(g_messages)) {
        if (!message.contains(QLatin1String("qrc:/qml/")))
            continue;
        for (const char* kind : {"Error", "TypeError", "ReferenceError", "Binding loop"}) {
            if (message.contains(QLatin1String(kind))) {
                faults << message;
                break;
            }
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

int main(int argc, char** argv)
{
    QTemporaryDir temp;
    if (!temp.isValid())
        qFatal("no temporary directory");
    for (const char* folder : {"data", "home", "tmp"})
        QDir().mkpath(temp.filePath(QLatin1String(folder)));
    qputenv("XDG_DATA_HOME", QFile::encodeName(temp.filePath(QStringLiteral("data"))));
    qputenv("HOME", QFile::encodeName(temp.filePath(QStringLiteral("home"))));
    qputenv("TMPDIR", QFile::encodeName(temp.filePath(QStringLiteral("tmp"))));

    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        qWarning("FAIL: needs a display (run through scripts/headless.sh)");
        return 1;
    }
    g_previousHandler = qInstallMessageHandler(recordMessage);
    TestSupport::AssertRecorder asserts;
    // Every activity is one row of one test function, answered in real time:
    // a process may answer for an hour or more; each wait has its own limit.
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "86400000");
    const QByteArray edition = qgetenv("ARVOLIN_SELFPLAY_EDITION");
    if (!edition.isEmpty())
        Arvolin::setEditionCode(edition.constData());

    JackDummyServer server;
    QString reason;
    // JACK runs only a few servers per user at once; parallel suites may hold
    // them all for a while. Servers that start at the same moment can fail
    // together: the slices, started together, wait unequal times.
    bool started = server.start(true, &reason);
    for (int attempt = 0; attempt < 12 && !started; ++attempt) {
        QThread::msleep(2000 + QRandomGenerator::global()->bounded(6000));
        started = server.start(true, &reason);
    }
    if (!started) {
        qWarning("FAIL: no JACK dummy server with loopback ports: %s", qPrintable(reason));
        return 1;
    }
    // A server that starts beside others may offer its devices a moment late.
    Audio::initialize();
    for (int attempt = 0; attempt < 20 && !Audio::inputDeviceList().contains(QStringLiteral("loopback")); ++attempt) {
        Audio::terminate();
        QThread::msleep(500);
        Audio::initialize();
    }
    if (!Audio::inputDeviceList().contains(QStringLiteral("loopback"))) {
        qWarning("FAIL: the JACK server %s offers no loopback device", qPrintable(server.name()));
        return 1;
    }

    int status = 1;
    SelfPlayCourse selfPlay;
    QTimer ready;
    ready.setInterval(100);
    QObject::connect(&ready, &QTimer::timeout, &app, [&]() {
        Arvolin* view = Arvolin::getInstance();
        if (!view->isVisible() || !view->rootObject())
            return;
        ready.stop();
        status = QTest::qExec(&selfPlay, argc, argv);
        if (!asserts.expressions().isEmpty()) {
            qWarning("FAIL: assertions fired: %s",
                     qPrintable(asserts.expressionsWithMessages().join(QStringLiteral("; "))));
            status = 1;
        }
        Arvolin::getInstance()->close();
        QCoreApplication::quit();
    });
    ready.start();
    if (!Arvolin::getInstance()->init(nullptr, argc, argv))
        qFatal("the application did not start");
    server.stop();
    qInstallMessageHandler(g_previousHandler);
    return status;
}

#include "tst_selfplay.moc"
