// Parsing, layout and drawing of a 32-measure melody and a 200-measure piece.
#include "gsystemqt.h"
#include "guidoengine.h"

#include <benchmark/benchmark.h>

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <memory>
#include <string>

namespace {

// Builds a GMN string with a clef, a key, a 4/4 meter and then measures bars cycled through the
// six below, so 8 measures use bars 0 to 5 and then 0 and 1.
std::string melody(int measures)
{
    static const char* const bars[] = {
        "c1/4 d e& f# | ", "g/8 a b& c2 d/4 c | ", "\\tie(b&1/2 b&/8) a g f | ",
        "e/12 f g a/4 {c/2, e, g} | ", "d/8. e/16 f/4 _/4 a | ", "g/1 | ",
    };
    std::string gmn = "[ \\clef<\"g\"> \\key<-1> \\meter<\"4/4\"> ";
    for (int m = 0; m < measures; ++m)
        gmn += bars[m % 6];
    return gmn + "]";
}

GuidoLayoutSettings defaultSettings()
{
    GuidoLayoutSettings settings;
    // The library's default layout settings are copied out, so every benchmark lays out with the
    // same values.
    GuidoGetDefaultLayoutSettings(&settings);
    return settings;
}

void parseAndLayout(benchmark::State& state)
{
    const std::string gmn = melody(static_cast<int>(state.range(0)));
    const GuidoLayoutSettings settings = defaultSettings();
    // One parser is opened before the loop and reused, so opening and closing it are not timed.
    GuidoParser* parser = GuidoOpenParser();
    for (auto _ : state) {
        ARHandler ar = GuidoString2AR(parser, gmn.c_str());
        GRHandler gr = nullptr;
        GuidoAR2GR(ar, &settings, &gr);
        benchmark::DoNotOptimize(gr);
        // The graphic result is freed before the abstract one it was built from, and both are
        // freed on every pass so memory does not grow across iterations.
        GuidoFreeGR(gr);
        GuidoFreeAR(ar);
    }
    GuidoCloseParser(parser);
}

void parseOnly(benchmark::State& state)
{
    const std::string gmn = melody(static_cast<int>(state.range(0)));
    GuidoParser* parser = GuidoOpenParser();
    for (auto _ : state) {
        ARHandler ar = GuidoString2AR(parser, gmn.c_str());
        benchmark::DoNotOptimize(ar);
        GuidoFreeAR(ar);
    }
    GuidoCloseParser(parser);
}

// Draws page 1 at 2 pixels per millimetre, as the score shows it.
void draw(benchmark::State& state)
{
    const std::string gmn = melody(static_cast<int>(state.range(0)));
    const GuidoLayoutSettings settings = defaultSettings();
    ARHandler ar = nullptr;
    // Parsing and layout happen once, outside the loop, so draw times only the drawing.
    GuidoParseString(gmn.c_str(), &ar);
    GRHandler gr = nullptr;
    GuidoAR2GR(ar, &settings, &gr);
    GuidoPageFormat format;
    GuidoGetPageFormat(gr, 1, &format);
    // The page size converted to centimetres times 20 gives pixels at 2 per millimetre, so a 21 cm
    // page becomes 420 pixels.
    QImage image(int(GuidoUnit2CM(format.width) * 20), int(GuidoUnit2CM(format.height) * 20),
                 QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The image is cleared on each pass so drawings do not pile up. The painter and the device
        // are also rebuilt on each pass, so their setup is part of the figure.
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        GSystemQt system(&painter);
        std::unique_ptr<VGDevice> device(system.CreateDisplayDevice());
        GuidoOnDrawDesc desc{gr, device.get(), 1, {true, 0, 0, 0, 0}, 0, 0, 0, image.width(), image.height(), 0};
        benchmark::DoNotOptimize(GuidoOnDraw(&desc));
    }
    GuidoFreeGR(gr);
    GuidoFreeAR(ar);
}

} // namespace

// Every benchmark runs at 32 and at 200 measures, which reach melody through state.range(0).
BENCHMARK(parseOnly)->Arg(32)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(parseAndLayout)->Arg(32)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(draw)->Arg(32)->Arg(200)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Defaults to the offscreen platform so the benchmark runs without a display, while a platform
    // set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(ARVOLIN_MUSIC_FONT));
    if (id >= 0)
        QFont::insertSubstitution(QStringLiteral("Guido2"), QFontDatabase::applicationFontFamilies(id).value(0));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
