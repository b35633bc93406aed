/*
 * Catches the messages that ALSA and JACK print and moves them onto the program's log. The
 * installed handlers format each message and push it into a fixed ring of slots without locks,
 * from whatever thread the library calls on. logPending drains the ring in order, and startLogging
 * runs it at once and then every 200 ms. Each line carries a kind set by beginListing and
 * endListing: lines from device listing go to debug level with one summary line, the others to
 * warnings. A full ring drops lines and counts them for a later warning.
 */
#include "audiolibrarymessages.h"

#include "debugging.h"

#include <QCoreApplication>
#include <QTimer>

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

const char kModule[] = "audio";

enum Kind : int {
    Listing = 0,
    Running = 1
};

// ready is published last with release order, so the reader sees kind and text complete.
struct Slot
{
    std::atomic<bool> ready{false};
    int kind = Listing;
    char text[256];
};

// Enough for every line of a start without card or server (about 65).
const unsigned kSlots = 256;
Slot g_slots[kSlots];
std::atomic<unsigned> g_write{0};
std::atomic<unsigned> g_read{0};
std::atomic<unsigned> g_dropped{0};
// Process-wide: a message from any thread during listing is tagged as listing.
std::atomic<int> g_kind{Running};
std::atomic<bool> g_installed{false};
// Main thread only.
QTimer* g_timer = nullptr;

// Called on any thread: no lock, no allocation.
void push(const char* text)
{
    // A producer reserves an index by compare-and-swap on g_write; unsigned wraparound keeps index
    // - g_read correct, and since 256 divides 2^32, index % kSlots stays continuous across the
    // wrap.
    unsigned index = g_write.load(std::memory_order_relaxed);
    do {
        // 256 or more unread slots means the ring is full: the line is dropped and counted rather
        // than overwriting an unread slot.
        if (index - g_read.load(std::memory_order_acquire) >= kSlots) {
            g_dropped.fetch_add(1, std::memory_order_relaxed);
            return;
        }
    } while (!g_write.compare_exchange_weak(index, index + 1, std::memory_order_acq_rel));
    Slot& slot = g_slots[index % kSlots];
    slot.kind = g_kind.load(std::memory_order_relaxed);
    // Lines longer than 255 characters are cut.
    std::snprintf(slot.text, sizeof(slot.text), "%s", text);
    // ALSA and JACK end their lines themselves; the log adds its own.
    const size_t length = std::strlen(slot.text);
    if (length > 0 && slot.text[length - 1] == '\n')
        slot.text[length - 1] = '\0';
    slot.ready.store(true, std::memory_order_release);
}

void alsaHandler(const char* file, int line, const char* function, int err, const char* fmt, ...)
{
    char message[200];
    va_list args;
    va_start(args, fmt);
    // Messages longer than 199 characters are cut.
    std::vsnprintf(message, sizeof(message), fmt, args);
    va_end(args);
    AudioLibraryMessages::takeAlsaMessage(file, line, function, err, message);
}

void jackHandler(const char* text)
{
    AudioLibraryMessages::takeJackMessage(text);
}

} // namespace

void AudioLibraryMessages::takeAlsaMessage(const char* file, int line, const char* function, int err,
                                           const char* text)
{
    char full[256];
    // A nonzero err appends ALSA's text for that error code.
    if (err != 0)
        std::snprintf(full, sizeof(full), "ALSA lib %s:%i:(%s) %s: %s", file ? file : "", line,
                      function ? function : "", text ? text : "", snd_strerror(err));
    else
        std::snprintf(full, sizeof(full), "ALSA lib %s:%i:(%s) %s", file ? file : "", line,
                      function ? function : "", text ? text : "");
    push(full);
}

void AudioLibraryMessages::takeJackMessage(const char* text)
{
    char full[256];
    std::snprintf(full, sizeof(full), "JACK: %s", text ? text : "");
    push(full);
}

void AudioLibraryMessages::install()
{
    // exchange sets the flag and returns its old value, so only the first call installs the
    // handlers.
    if (g_installed.exchange(true))
        return;
    snd_lib_error_set_handler(alsaHandler);
    jack_set_error_function(jackHandler);
    jack_set_info_function(jackHandler);
}

void AudioLibraryMessages::beginListing()
{
    g_kind.store(Listing, std::memory_order_relaxed);
}

void AudioLibraryMessages::endListing()
{
    g_kind.store(Running, std::memory_order_relaxed);
}

void AudioLibraryMessages::startLogging()
{
    logPending();
    // Drains at once; the timer is created only once and only with an application instance,
    // parented to it so that it goes with the application.
    if (g_timer || !QCoreApplication::instance())
        return;
    g_timer = new QTimer(QCoreApplication::instance());
    QObject::connect(g_timer, &QTimer::timeout, &AudioLibraryMessages::logPending);
    g_timer->start(200);
}

void AudioLibraryMessages::logPending()
{
    int listed = 0;
    unsigned index = g_read.load(std::memory_order_relaxed);
    // Stops at the first reserved slot not yet written, even when later ones are ready, keeping
    // the log in order; the rest waits for the next pass.
    while (index != g_write.load(std::memory_order_acquire)) {
        Slot& slot = g_slots[index % kSlots];
        if (!slot.ready.load(std::memory_order_acquire))
            break; // still being written
        if (slot.kind == Listing) {
            DLOG(DebugLevel, kModule, "%s", slot.text);
            ++listed;
        } else {
            DLOG(WarnLevel, kModule, "%s", slot.text);
        }
        // The slot is cleared before g_read advances with release, so a producer reusing it never
        // finds it still marked ready.
        slot.ready.store(false, std::memory_order_relaxed);
        g_read.store(++index, std::memory_order_release);
    }
    if (listed > 0) {
        DLOG(InfoLevel, kModule, "%d messages of the sound libraries while listing devices (logged at debug)",
             listed);
    }
    // Reset in the same step in which it is read, so each lost message is reported once.
    const unsigned dropped = g_dropped.exchange(0);
    if (dropped > 0)
        DLOG(WarnLevel, kModule, "%u messages of the sound libraries were lost", dropped);
}
