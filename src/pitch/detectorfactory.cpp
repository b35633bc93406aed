#include "detectorfactory.h"

#include "averagingheuristic.h"
#include "closestoctaveheuristic.h"
#include "defaultonsetdetectionstrategy.h"
#include "onsetcoordinatorheuristic.h"
#include "pitchdetector.h"
#include "pitchquantizationheuristic.h"
#include "silencefilterheuristic.h"
#include "uniquefilterheuristic.h"
#include "waveletstrategy.h"

PitchDetector* DetectorFactory::createPitchDetector()
{
    auto* detector = new PitchDetector;
    detector->setOwnsParts(true);
    detector->setPitchDetectionStrategy(new WaveletStrategy);
    detector->setOnsetDetectionStrategy(new DefaultOnsetDetectionStrategy(2048, 512, 44100));
    // Three votes in ten windows: a short note may have its pitch measured in
    // no more than three; a brief note needs an attack of its own besides.
    detector->addHeuristic(new AveragingHeuristic(detector, 10, 3));
    detector->addHeuristic(new SilenceFilterHeuristic(detector));
    detector->addHeuristic(new ClosestOctaveHeuristic(detector));
    detector->addHeuristic(new PitchQuantizationHeuristic(detector, 0.8));
    detector->addHeuristic(new UniqueFilterHeuristic(detector, true, true, true));
    detector->addHeuristic(new OnsetCoordinatorHeuristic(detector, 0.1, 0.8, true));
    detector->setChunkSize(2048);
    detector->setSubdivisions(2);
    return detector;
}
