/*
 * Draws practice questions at random, leaning towards what the student has mastered least, in
 * three steps run in order. findEligibleActivities picks the activities to draw from, with an
 * average outcome per tag. variantWeightMap turns each activity-and-tag variant into a weight.
 * draw makes weighted picks and appends one-question associations to a list. Every variant is
 * keyed by Variant(path, tag).flatten(), the key the averages arrive under.
 */
#include "practicedraw.h"

#include "database.h"
#include "debugging.h"
#include "elementstate.h"
#include "frameworkmodel.h"
#include "lmsexerciseactivity.h"
#include "lmsmoduleelement.h"
#include "lmsquestion.h"
#include "lmsquestionassociation.h"
#include "lmsquestionfilter.h"

#include <cstdlib>

namespace {

const char* const kModule = "qml-practice";

QByteArray text(const QString& value)
{
    return value.toUtf8();
}

using Variant = didevevu::Database::QuestionVariant;

QString flatten(const LmsExerciseActivity* activity, const QString& tag)
{
    return Variant(activity->getNormalizedElementPath(), tag).flatten();
}

} // namespace

QList<PracticeDraw::EligibleActivityInfo>
PracticeDraw::findEligibleActivities(const QList<LmsExerciseActivity*>& activities,
                                     const QMap<QString, double>& averages)
{
    QList<EligibleActivityInfo> eligible;
    didevevu::FrameworkModel* model = didevevu::FrameworkModel::getInstance();
    for (LmsExerciseActivity* activity : activities) {
        if (!activity)
            continue;
        const QString path = activity->getNormalizedElementPath();
        LmsModuleElement* module = activity->getParentModule();
        if (module && model->getElementState(module) == ElementState::LOCKED) {
            DLOG(DebugLevel, kModule, "skipping locked %s", text(path).constData());
            continue;
        }
        EligibleActivityInfo info;
        info.activity = activity;
        // A question without tags counts under the empty tag. A tag met again keeps its first
        // entry, and a variant with no recorded average starts at outcome 0.0.
        for (LmsQuestion* question : activity->getQuestionList().getQuestions()) {
            QStringList tags = question->getTagList(false);
            if (tags.isEmpty())
                tags.append(QString());
            for (const QString& tag : tags) {
                if (!info.tagOutcomes.contains(tag))
                    info.tagOutcomes.insert(tag, averages.value(Variant(path, tag).flatten(), 0.0));
            }
        }
        DLOG(DebugLevel, kModule, "adding eligible %s", text(path).constData());
        DASSERT(info.tagOutcomes.count(), nullptr);
        // An activity without questions has no outcomes and is left out.
        if (info.tagOutcomes.isEmpty())
            continue;
        eligible.append(info);
        double sum = 0.0;
        for (double outcome : info.tagOutcomes)
            sum += outcome;
        // For example, tag outcomes 0.9 and 0.7 give a mean of 0.8, which is below 0.85, so that
        // activity is the last one taken and the activities after it are never looked at.
        const double mean = sum / info.tagOutcomes.size();
        DLOG(DebugLevel, kModule, "%s average outcome = %.2lf", text(path).constData(), mean);
        if (mean < 0.85) {
            DLOG(DebugLevel, kModule, "reached final eligible activity");
            break;
        }
    }
    return eligible;
}

PracticeDraw::VariantWeightMap PracticeDraw::variantWeightMap(const QList<EligibleActivityInfo>& eligible)
{
    VariantWeightMap map;
    const int final = eligible.size() - 1;
    for (int i = 0; i < eligible.size(); ++i) {
        const EligibleActivityInfo& info = eligible.at(i);
        for (auto it = info.tagOutcomes.constBegin(); it != info.tagOutcomes.constEnd(); ++it) {
            const double outcome = it.value();
            // An outcome of 0.4 gives weight 0.6. In the final activity an outcome of 1.0 gives
            // 0.01 instead of 0. In an earlier activity 0.97 gives 0, which falls below kMinWeight
            // and is skipped, while 0.9 keeps weight 0.1.
            double weight = 1.0 - outcome;
            if (i == final && outcome > 0.99)
                weight = 0.01;
            else if (i != final && outcome > 0.95)
                weight = 0.0;
            const QString key = flatten(info.activity, it.key());
            const bool skipped = weight < kMinWeight;
            DLOG(DebugLevel, kModule, "%s outcome=%.2lf weight=%.2lf %s", text(key).constData(), outcome, weight,
                 skipped ? "(skipping)" : "");
            if (skipped)
                continue;
            WeightedQuestionVariantInfo entry;
            entry.activity = info.activity;
            entry.tag = it.key();
            entry.weight = weight;
            map.insert(key, entry);
        }
    }
    return map;
}

int PracticeDraw::draw(const VariantWeightMap& map, int share, LmsQuestionActivity::AssociationList& list)
{
    double total = 0.0;
    for (const WeightedQuestionVariantInfo& entry : map)
        total += entry.weight;
    // With share 10 the cap is 3: a variant leaves the pass after 3 picks, or sooner when it has
    // fewer matching questions.
    const double cap = 0.3 * share;
    int remaining = share;
    // This starts one above kMaxPasses because the count drops before each pass. An empty map
    // breaks out of every pass at once, runs them all and gives 0.
    int passes = kMaxPasses + 1;
    while (remaining > 0) {
        if (--passes == 0) {
            DLOG(WarnLevel, kModule, " exceeded max iterations.  breaking out...");
            break;
        }
        // Each pass works on a fresh copy, so removed variants come back and chosen counts start
        // again at 0.
        VariantWeightMap work = map;
        double passTotal = total;
        QString previous;
        while (remaining > 0) {
            // This is a roulette pick in key order: x falls in [0, passTotal], and the first entry
            // whose weight exceeds what is left of x is taken. With weights 0.6 and 0.1 and x =
            // 0.65, the first entry fails, x drops to 0.05 and the second entry is picked.
            double x = std::rand() / double(RAND_MAX) * passTotal;
            auto picked = work.end();
            for (auto it = work.begin(); it != work.end(); ++it) {
                if (it.value().weight > x) {
                    picked = it;
                    break;
                }
                x -= it.value().weight;
            }
            // The same variant twice in a row is refused; the round adds nothing and draws again.
            if (picked != work.end() && picked.key() == previous) {
                DLOG(DebugLevel, kModule, " ignoring duplicate (%s)", text(picked.key()).constData());
            } else if (picked != work.end()) {
                previous = picked.key();
                WeightedQuestionVariantInfo& entry = picked.value();
                auto* filter = new LmsQuestionFilter;
                filter->setTagList(entry.tag);
                // Any difficulty: the variant is the tag alone.
                filter->setDifficulty(0);
                filter->setCount(1);
                // This is how many of the activity's questions carry the tag, and the variant is
                // never chosen more often than that in one pass.
                const int matches = entry.activity->getMatchesCount(filter);
                DASSERT(matches, nullptr);
                if (matches == 0) {
                    // A variant without questions can give none: it leaves the draw.
                    delete filter;
                    passTotal -= entry.weight;
                    work.erase(picked);
                } else {
                    DLOG(DebugLevel, kModule, " adding %s (%d)", text(picked.key()).constData(), 1);
                    auto* association = new LmsQuestionAssociation;
                    association->setSource(entry.activity);
                    association->setFilter(filter);
                    list.append(association);
                    ++entry.chosen;
                    --remaining;
                    if (entry.chosen >= matches || entry.chosen >= cap) {
                        DLOG(DebugLevel, kModule,
                             "reached threshold for %s (chosen=%d; matches=%d; questionsToSelect=%d)",
                             text(picked.key()).constData(), entry.chosen, matches, share);
                        passTotal -= entry.weight;
                        work.erase(picked);
                    }
                }
            }
            // A pass ends once the weight left is below kMinWeight or at most one variant remains.
            // The outer loop then starts a new pass if questions are still owed.
            if (passTotal < kMinWeight || work.size() <= 1) {
                DLOG(DebugLevel, kModule, " ran out of entropy; recycling questions.");
                break;
            }
        }
    }
    return share - remaining;
}
