#ifndef PRACTICEDRAW_H
#define PRACTICEDRAW_H

#include "lmsquestionactivity.h"

#include <QList>
#include <QMap>
#include <QString>

class LmsExerciseActivity;

// Weighted random choice of practice questions: the variants the student
// has mastered least are drawn most often. Works on one practice item at a
// time; rand() is the source, so srand() makes a draw repeatable.
class PracticeDraw
{
public:
    struct EligibleActivityInfo
    {
        LmsExerciseActivity* activity = nullptr;
        QMap<QString, double> tagOutcomes; // tag to average outcome, by tag
    };

    struct WeightedQuestionVariantInfo
    {
        LmsExerciseActivity* activity = nullptr;
        QString tag;
        double weight = 0.0;
        int chosen = 0; // in the current pass
    };

    // Keyed by flattened variant; the draw walks it in key order.
    using VariantWeightMap = QMap<QString, WeightedQuestionVariantInfo>;

    // Below this a weight counts as nothing.
    static constexpr double kMinWeight = 0.0001;
    static const int kMaxPasses = 999;

    // The unlocked activities up to and including the first whose mean
    // outcome is below 0.85; averages are by flattened variant.
    static QList<EligibleActivityInfo> findEligibleActivities(const QList<LmsExerciseActivity*>& activities,
                                                              const QMap<QString, double>& averages);
    // Weight 1 - outcome; mastered tags of earlier activities drop out, the
    // final activity keeps them at a small weight.
    static VariantWeightMap variantWeightMap(const QList<EligibleActivityInfo>& eligible);
    // Appends up to share one-question associations drawn from map; answers
    // how many were appended.
    static int draw(const VariantWeightMap& map, int share, LmsQuestionActivity::AssociationList& list);
};

#endif // PRACTICEDRAW_H
