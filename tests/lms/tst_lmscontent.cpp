#include "lms.h"
#include "lmscourse.h"
#include "lmsexerciseactivity.h"
#include "lmslearningactivity.h"
#include "lmsmetadata.h"
#include "lmsquestion.h"
#include "lmsquestionassociation.h"
#include "lmsquestionfilter.h"
#include "lmstestactivity.h"

#include <QResource>
#include <QtTest>

// The shipped course, read from the source tree and from a resource file
// packed the way the application's own is.

namespace {

QStringList g_warnings;

void captureWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings << text;
}

// The imitation engine's settings reader: six required keys, capture type 1 to 3.
bool passesImitationSettings(const QVariantMap& map, QString* why)
{
    const QStringList flags = {"playbackMetronomeCountIn", "playbackMetronome", "captureMetronomeCountIn",
                               "captureMetronome", "capturePlayback"};
    for (const QString& key : flags + QStringList("captureType")) {
        const QVariant value = map.value(key);
        const bool isFlag = key != QLatin1String("captureType");
        if (!value.isValid()) {
            *why = QStringLiteral("invalid attribute \"%1\"").arg(key);
            return false;
        }
        if (value.isNull()) {
            *why = QStringLiteral("null attribute \"%1\"").arg(key);
            return false;
        }
        if (isFlag ? !value.canConvert<bool>() : !value.canConvert<int>()) {
            *why = QStringLiteral("cannot convert \"%1\"").arg(key);
            return false;
        }
    }
    const int captureType = map.value("captureType").toInt();
    if (captureType < 1 || captureType > 3) {
        *why = QStringLiteral("capture type %1").arg(captureType);
        return false;
    }
    return true;
}

// Practice item of an exercise name, and the items each subject group keeps.
QString practiceItemName(const QString& activityName)
{
    QString name = activityName;
    name.remove(QRegExp("^Exercise:\\s+"));
    name.remove(QRegExp("\\s+\\d$"));
    if (name == QLatin1String("Rhythm Sight Tapping"))
        return QStringLiteral("Rhythm Tapping");
    if (name == QLatin1String("Harmonic Interval Recognition"))
        return QStringLiteral("Harmonic Intervals");
    return name;
}

const QMap<QString, QStringList>& practiceGroups()
{
    static const QMap<QString, QStringList> groups = {
        {"Rhythm", {"Beat Tapping", "Note Tapping", "Rhythm Tapping", "Rhythm Imitation", "Meter Recognition"}},
        {"Melody", {"Pitch Comparison", "Pitch Singing", "Motion Recognition", "Scale Recognition", "Scale Singing",
                    "Interval Recognition", "Interval Singing", "Harmonic Intervals", "Sight Singing", "Melody Imitation"}},
        {"Harmony", {"Arpeggio Singing", "Chord Recognition", "Inversion Recognition", "Cadence Recognition",
                     "Chord Progressions"}},
    };
    return groups;
}

QStringList topLevelNames(const QList<LmsElement*>& elements)
{
    QStringList names;
    for (const LmsElement* element : elements)
        names << element->getName();
    return names;
}

// A description of the whole tree, to compare two loads.
QStringList describe(LmsCourse& course)
{
    QStringList lines;
    QList<LmsElement*> elements;
    course.findElementsByType(elements);
    for (LmsElement* element : elements) {
        QString line = element->getNormalizedElementPath() + " " + element->getPath();
        if (auto* activity = dynamic_cast<LmsQuestionActivity*>(element)) {
            line += QStringLiteral(" t%1 q%2 a%3").arg(activity->getTemplateMap().getCount())
                        .arg(activity->getQuestionList().getCount()).arg(activity->getAssociationList().getCount());
            for (LmsQuestionAssociation* association : activity->getAssociationList().getAssociations())
                line += " <" + (association->getSource() ? association->getSource()->getNormalizedElementPath() : "-");
        }
        lines << line;
    }
    return lines;
}

} // namespace

class TestLmsContent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loadsWithoutWarnings();
    void sameTreeFromTheResourceFile();
    void editionsKeepTheirGrades();
    void associationsResolveAndFill();
    void questionsHaveDescriptionsAndSettings();
    void practiceGroupsFill();
    void pagesAndStatisticsPaths();

private:
    LmsCourse m_course{QStringLiteral("Course")};
};

void TestLmsContent::initTestCase()
{
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureWarnings);
    Lms::loadPlugins(QStringLiteral(LMS_CONTENT_DIR "/lms"));
    const int status = m_course.load(QStringLiteral(LMS_CONTENT_DIR), false);
    qInstallMessageHandler(previous);
    QCOMPARE(status, int(LmsCourse::LoadSuccess));
}

void TestLmsContent::loadsWithoutWarnings()
{
    QCOMPARE(g_warnings, QStringList());
    QCOMPARE(Lms::getTypeList(), QStringList({"Choice", "Imitation"}));
    for (const char* type : {"Gmn", "String", "StringList", "Integer", "Boolean"})
        QVERIFY2(Lms::hasAttributeTypePlugin(type), type);

    const QList<LmsElement*>& top = m_course.getElementList();
    QCOMPARE(top.count(), 10);
    for (int grade = 1; grade <= 9; ++grade) {
        auto* module = qobject_cast<LmsModuleElement*>(top.at(grade - 1));
        QVERIFY(module);
        QCOMPARE(module->getName(), QStringLiteral("Grade %1").arg(grade));
        QStringList subjects;
        for (LmsElement* child : module->getElementList()) {
            if (child->getElementType() == LmsElement::ElementTypeModule)
                subjects << child->getName();
        }
        QCOMPARE(subjects, QStringList({"Rhythm", "Melody", "Harmony"}));
    }
    QCOMPARE(top.at(9)->getName(), QStringLiteral("Final Review"));
}

void TestLmsContent::sameTreeFromTheResourceFile()
{
    QVERIFY(QResource::registerResource(QStringLiteral(LMS_CONTENT_RCC)));
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureWarnings);
    Lms::loadPlugins(QStringLiteral(":/qml/content/lms"));
    LmsCourse packed(QStringLiteral("Course"));
    const int status = packed.load(QStringLiteral(":/qml/content"), false);
    qInstallMessageHandler(previous);
    QCOMPARE(status, int(LmsCourse::LoadSuccess));
    QCOMPARE(g_warnings, QStringList());
    QCOMPARE(describe(packed), describe(m_course));
    QCOMPARE(Lms::getTypeList(), QStringList({"Choice", "Imitation"}));
    QVERIFY(QResource::unregisterResource(QStringLiteral(LMS_CONTENT_RCC)));
}

void TestLmsContent::editionsKeepTheirGrades()
{
    QList<LmsElement*> volume1 = m_course.getElementList();
    volume1.erase(volume1.begin() + 5, volume1.begin() + 9);
    QCOMPARE(topLevelNames(volume1),
             QStringList({"Grade 1", "Grade 2", "Grade 3", "Grade 4", "Grade 5", "Final Review"}));
    QList<LmsElement*> volume2 = m_course.getElementList();
    volume2.erase(volume2.begin(), volume2.begin() + 5);
    QCOMPARE(topLevelNames(volume2), QStringList({"Grade 6", "Grade 7", "Grade 8", "Grade 9", "Final Review"}));
}

void TestLmsContent::associationsResolveAndFill()
{
    QList<LmsQuestionActivity*> activities;
    m_course.findElementsByType(activities);
    QVERIFY(activities.count() > 60);
    for (LmsQuestionActivity* activity : activities) {
        const QString where = activity->getNormalizedElementPath();
        const QList<LmsQuestionAssociation*> associations = activity->getAssociationList().getAssociations();
        QVERIFY2(!associations.isEmpty(), qPrintable(where));
        for (LmsQuestionAssociation* association : associations) {
            QVERIFY2(association->getSource(), qPrintable(where));
            const LmsQuestionFilter* filter = association->getFilter();
            QVERIFY2(filter && filter->getCount() > 0, qPrintable(where));
            const int matches = association->getSource()->getMatchesCount(filter);
            QVERIFY2(matches >= filter->getCount(),
                     qPrintable(QStringLiteral("%1: %2 of %3 from %4").arg(where).arg(matches).arg(filter->getCount())
                                    .arg(association->getSource()->getNormalizedElementPath())));
            QCOMPARE(association->getSource()->selectQuestions(filter).count(), filter->getCount());
        }
    }
}

void TestLmsContent::questionsHaveDescriptionsAndSettings()
{
    QList<LmsQuestionActivity*> activities;
    m_course.findElementsByType(activities);
    int imitation = 0;
    for (LmsQuestionActivity* activity : activities) {
        const QString where = activity->getNormalizedElementPath();
        for (LmsQuestion* pattern : activity->getTemplateMap().getQuestions())
            QVERIFY2(LmsMetadata::hasMetadata(pattern->getType()), qPrintable(where));
        for (LmsQuestion* question : activity->getQuestionList().getQuestions()) {
            const QString at = QStringLiteral("%1 #%2").arg(where).arg(question->getUid());
            QVERIFY2(LmsMetadata::hasMetadata(question->getType()), qPrintable(at));
            QVERIFY2(!question->getTagList(false).isEmpty(), qPrintable(at));
            const QVariantMap attributes = question->getResolvedAttributeMap();
            const QString score = attributes.value("question").toString();
            QVERIFY2(score.startsWith("[ ") && score.endsWith(" ]"), qPrintable(at));
            if (question->getType() == QLatin1String("Imitation")) {
                ++imitation;
                QString why;
                QVERIFY2(passesImitationSettings(attributes, &why), qPrintable(at + ": " + why));
            } else {
                const int answer = attributes.value("answer").toInt();
                QVERIFY2(answer >= 0 && answer < attributes.value("choices").toList().count(), qPrintable(at));
            }
        }
    }
    QVERIFY(imitation > 100);
}

void TestLmsContent::practiceGroupsFill()
{
    QList<LmsExerciseActivity*> exercises;
    m_course.findElementsByType(exercises);
    QMap<QString, QSet<QString>> filled;
    for (LmsExerciseActivity* exercise : exercises) {
        const LmsModuleElement* subject = exercise->getParentModule();
        if (subject->getDepth() != 3)
            continue;
        const QString item = practiceItemName(exercise->getName());
        QVERIFY2(practiceGroups().value(subject->getName()).contains(item), qPrintable(exercise->getPath()));
        filled[subject->getName()].insert(item);
    }
    for (auto it = practiceGroups().cbegin(); it != practiceGroups().cend(); ++it) {
        for (const QString& item : it.value())
            QVERIFY2(filled.value(it.key()).contains(item), qPrintable(it.key() + ": " + item));
    }
}

void TestLmsContent::pagesAndStatisticsPaths()
{
    const QString root = QStringLiteral(LMS_CONTENT_DIR);
    QVERIFY(QFile::exists(root + "/#practice#/page.qml"));
    QList<LmsActivityElement*> activities;
    m_course.findElementsByType(activities);
    for (LmsActivityElement* activity : activities) {
        const QString path = activity->getNormalizedElementPath();
        QVERIFY2(QFile::exists(root + "/" + activity->getFsRelativePath() + "/page.qml"), qPrintable(path));
        const QStringList parts = path.split('/');
        const bool quizPath = parts.count() == 3 && parts.last() == QLatin1String("quiz");
        const bool examPath = parts.count() == 2 && parts.last() == QLatin1String("exam");
        if (activity->getActivityType() == LmsActivityElement::ActivityTypeTest) {
            QVERIFY2(quizPath || examPath, qPrintable(path));
            if (quizPath)
                QCOMPARE(activity->getParentModule()->getDepth(), 3);
        } else {
            QVERIFY2(!path.endsWith("/quiz") && !path.endsWith("/exam"), qPrintable(path));
        }
        QVERIFY2(activity->getActivityType() != LmsActivityElement::ActivityTypeLearning
                     || static_cast<LmsLearningActivity*>(activity)->hasData(), qPrintable(path));
    }
    for (int grade = 1; grade <= 9; ++grade) {
        QVERIFY(m_course.findElementByNormalizedPath(QStringLiteral("grade_%1/exam").arg(grade)));
        for (const char* subject : {"rhythm", "melody", "harmony"})
            QVERIFY(m_course.findElementByNormalizedPath(QStringLiteral("grade_%1/%2/quiz").arg(grade).arg(subject)));
    }
}

QTEST_GUILESS_MAIN(TestLmsContent)
#include "tst_lmscontent.moc"
