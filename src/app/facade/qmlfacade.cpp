/*
 * Connects C++ objects to QML in two steps that both run before QML loads. registerTypes makes
 * classes known as QML types. installRuntime puts one "runtime" property map on the root context,
 * and through it pages reach the course, stats, practice, globals, settings, calibration and
 * system objects.
 */
#include "qmlfacade.h"

#include "englishplurals.h"
#include "imitationquestionengine.h"
#include "inputcalibrator.h"
#include "inputlevelmeter.h"
#include "mediaproxy.h"
#include "metronome.h"
#include "pitchcalibrator.h"
#include "practicegroupmodel.h"
#include "qmlfacadecourse.h"
#include "qmlfacadecourseitem.h"
#include "qmlfacadecoursemodel.h"
#include "qmlfacadepractice.h"
#include "qmlfacadequestioncontext.h"
#include "qmlfacadestats.h"
#include "qmlfacadesystem.h"
#include "qmlglobals.h"
#include "questionrun.h"
#include "roleitemmodel.h"
#include "score.h"
#include "scoreproxy.h"
#include "settings.h"
#include "settingsproxy.h"

#include <QQmlContext>
#include <QQmlPropertyMap>
#include <QQuickView>
#include <QStandardItemModel>
#include <QtQml>

namespace {
const char* const kUncreatable = "A message";
}

void QmlFacade::initialize(QQuickView* view)
{
    registerTypes();
    installRuntime(view->rootContext());
}

void QmlFacade::registerTypes()
{
    // The plural translator goes in first; install() does nothing while no QCoreApplication
    // exists.
    EnglishPlurals::install();
    qmlRegisterType<ScoreProxy>("Arvolin", 1, 0, "ScoreProxy");
    qmlRegisterType<MediaProxy>("Arvolin", 1, 0, "MediaProxy");
    qmlRegisterType<SettingsProxy>("Arvolin", 1, 0, "SettingsProxy");
    qmlRegisterType<PitchCalibrator>("Arvolin", 1, 0, "CalibrationSettingsProxy");
    qmlRegisterType<InputLevelMeter>("Arvolin", 1, 0, "InputLevelMeterProxy");
    qmlRegisterType<ImitationQuestionEngine>("Arvolin", 1, 0, "ImitationQuestionEngine");
    qmlRegisterType<QuestionRun>("Arvolin", 1, 0, "QuestionRun");
    // Anonymous registrations let QML use objects of these types that it receives as property
    // values, without any way to create them in QML.
    qmlRegisterAnonymousType<Settings>("Arvolin", 1);
    qmlRegisterAnonymousType<RoleItemModel>("Arvolin", 1);
    qmlRegisterAnonymousType<QStandardItemModel>("Arvolin", 1);
    qRegisterMetaType<PracticeGroupModel*>();
    // Uncreatable types can be named in QML, but creating one there fails with the kUncreatable
    // message.
    qmlRegisterUncreatableType<QmlFacadeQuestionContext>("QuestionContext", 1, 0, "QuestionContext", kUncreatable);
    qmlRegisterUncreatableType<QmlFacadeCourseItem>("CourseItem", 1, 0, "CourseItem", kUncreatable);
    qmlRegisterUncreatableType<QmlFacadeCourseModel>("CourseModel", 1, 0, "CourseModel", kUncreatable);
    qmlRegisterUncreatableType<Score>("Score", 1, 0, "Score", kUncreatable);
    qmlRegisterUncreatableType<Metronome>("Arvolin", 1, 0, "Metronome", kUncreatable);
}

void QmlFacade::installRuntime(QQmlContext* context)
{
    // Course, globals, settings and calibration come from their instance accessors and are only
    // pointed to by the map. Stats and practice, like system below, are created here as children
    // of the map and are deleted along with it.
    auto* runtime = new QQmlPropertyMap(context);
    runtime->insert(QStringLiteral("course"), QVariant::fromValue<QObject*>(QmlFacadeCourse::instance()));
    runtime->insert(QStringLiteral("stats"), QVariant::fromValue<QObject*>(new QmlFacadeStats(runtime)));
    runtime->insert(QStringLiteral("practice"), QVariant::fromValue<QObject*>(new QmlFacadePractice(runtime)));
    runtime->insert(QStringLiteral("globals"), QVariant::fromValue<QObject*>(QmlGlobals::getInstance()));
    runtime->insert(QStringLiteral("settings"), QVariant::fromValue<QObject*>(Settings::instance()));
    runtime->insert(QStringLiteral("calibration"), QVariant::fromValue<QObject*>(InputCalibrator::getInstance()));
    // Held by the map, which lives as long as the context: for the application
    // that is the whole process, and engines made by tests leave nothing behind.
    runtime->insert(QStringLiteral("system"), QVariant::fromValue<QObject*>(new QmlFacadeSystem(runtime)));
    context->setContextProperty(QStringLiteral("runtime"), runtime);
}
