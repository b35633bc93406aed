// detect_notes [--expected NOTES.csv] FILE.wav
// Runs the application's note detector over a recording and prints the notes
// it reports as CSV "onset_seconds,midi_note" (onsets without a note as -1).

#include "debugging.h"
#include "expectednotes.h"
#include "notedetectionrun.h"
#include "wavreader.h"

#include <QStringList>

#include <cstdio>

namespace {
// Prints the reason and the usage line to stderr, and returns exit status 2 so that argument
// errors stay distinct from the status 1 used for read failures.
int usage(const char* message)
{
    fprintf(stderr, "detect_notes: %s\nusage: detect_notes [--expected NOTES.csv] FILE.wav\n", message);
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    QString wavPath;
    QString expectedPath;
    // Arguments are read in order: --expected takes the next argument as its file, and the first
    // non-option argument is the WAV file.
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == QLatin1String("--expected")) {
            if (i + 1 >= argc)
                return usage("--expected needs a file");
            expectedPath = QString::fromLocal8Bit(argv[++i]);
        } else if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            return usage("unknown option");
        } else if (wavPath.isEmpty()) {
            wavPath = argument;
        } else {
            return usage("one WAV file only");
        }
    }
    if (wavPath.isEmpty())
        return usage("no WAV file given");

    // Only warnings and more severe messages reach the console while detecting.
    Debugging::setLoggingLevel(QsLogging::WarnLevel);
    Debugging::enableConsoleLogging();

    QString error;
    QList<PitchDetector::NoteInfo> expected;
    // The expected list is optional, and without --expected the run gets an empty list.
    if (!expectedPath.isEmpty() && !ExpectedNotes::read(expectedPath, expected, error)) {
        fprintf(stderr, "detect_notes: %s\n", qPrintable(error));
        return 1;
    }
    QVector<short> samples;
    if (!WavReader::read(wavPath, samples, error)) {
        fprintf(stderr, "detect_notes: %s\n", qPrintable(error));
        return 1;
    }

    double cpuSeconds = 0.0;
    const QVector<NoteDetectionRun::Event> events = NoteDetectionRun::run(samples, expected, &cpuSeconds);
    // The CSV goes to stdout and the timing figures to stderr, so stdout can be redirected as pure
    // CSV.
    fputs(NoteDetectionRun::toCsv(events).toUtf8().constData(), stdout);
    fflush(stdout);
    // The sample count is read as 44100 Hz audio, so 2646000 samples give 60 seconds.
    const double audioSeconds = samples.size() / 44100.0;
    // A zero CPU time reports a factor of 0 instead of dividing by zero.
    const double factor = cpuSeconds > 0.0 ? audioSeconds / cpuSeconds : 0.0;
    fprintf(stderr, "audio_seconds=%.3f cpu_seconds=%.3f realtime_factor=%.1f\n", audioSeconds, cpuSeconds, factor);
    return 0;
}
