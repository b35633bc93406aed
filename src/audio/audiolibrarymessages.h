#ifndef AUDIOLIBRARYMESSAGES_H
#define AUDIOLIBRARYMESSAGES_H

// The sound libraries' own messages (ALSA's, the JACK client's), which they
// would print on standard error: taken into the log instead. While devices
// are listed they are expected (every missing card and server says so) and
// go to the log at debug with one line counting them; later ones (a stream
// opening or running) at warn. The handlers may run on stream threads, so
// they only copy into a fixed ring; the main thread writes the log lines.
class AudioLibraryMessages
{
public:
    // Installs the handlers; idempotent. Before the first Pa_Initialize.
    static void install();

    // Brackets a device listing.
    static void beginListing();
    static void endListing();

    // Writes what the ring holds to the log, and from then on every 200 ms
    // on the calling (main) thread, once the log has started.
    static void startLogging();
    static void logPending();

    // Test seams: a message as a library would hand it over.
    static void takeAlsaMessage(const char* file, int line, const char* function, int err, const char* text);
    static void takeJackMessage(const char* text);

private:
    AudioLibraryMessages() = delete;
};

#endif // AUDIOLIBRARYMESSAGES_H
