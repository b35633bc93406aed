// Standard MIDI file export of parsed music (format 0, one track).
#include "guidoengine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <vector>

namespace {

// The product num × 4 × ticks in dateToTicks is formed in 128 bits, so it cannot overflow before
// the division.
__extension__ typedef __int128 Int128;

const int64_t kMaxTick = 0x0FFFFFFF;  // largest delta a variable-length quantity holds

// A sounding note in absolute ticks; it later becomes one note-on and one note-off event.
struct MidiNote
{
    int64_t on;
    int64_t off;
    int channel;
    int key;
    int velocity;
};

struct MidiEvent
{
    int64_t tick;
    int order;  // note-offs before note-ons at the same tick
    unsigned char bytes[3];
};

// Exact date in ticks, rounded to the nearest tick.
bool dateToTicks(const Fraction& date, int ticksPerQuarter, int64_t& ticks)
{
    if (!date.isValid() || date.den() <= 0)
        return false;
    // A whole note is 4 × ticksPerQuarter ticks; adding half the denominator before dividing
    // rounds to the nearest tick: 1/7 at 480 gives 3847 / 14 = 274 (exact value 274.3).
    Int128 scaled = Int128(date.num()) * 4 * ticksPerQuarter;
    Int128 rounded = (2 * scaled + date.den()) / (2 * Int128(date.den()));
    // A date outside 0..kMaxTick fails, and the caller then abandons the whole export.
    if (rounded < 0 || rounded > kMaxTick)
        return false;
    ticks = static_cast<int64_t>(rounded);
    return true;
}

void writeVarLen(std::vector<unsigned char>& out, uint32_t value)
{
    unsigned char buffer[4];
    int n = 0;
    // Seven bits per byte, most significant group first, with the high bit set on every byte but
    // the last: 200 becomes 0x81 0x48. Four bytes hold any value up to kMaxTick.
    buffer[n++] = value & 0x7F;
    while ((value >>= 7) != 0)
        buffer[n++] = static_cast<unsigned char>((value & 0x7F) | 0x80);
    while (n > 0)
        out.push_back(buffer[--n]);
}

void write32(std::vector<unsigned char>& out, uint32_t v)
{
    out.push_back(static_cast<unsigned char>(v >> 24));
    out.push_back(static_cast<unsigned char>(v >> 16));
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}

// The sounding part of a note: the articulation's factor in place of the
// plain duration factor, a fermata lengthening it further.
double lengthFactor(int articulations, const Guido2MidiParams& p)
{
    // The last matching assignment wins, so staccato overrides tenuto and tenuto overrides slur;
    // with staccatoFactor 0.5 and fermataFactor 2 a staccato fermata sounds its full length. A
    // negative result becomes 0, and the caller still gives the note one tick.
    double factor = p.durationFactor;
    if (articulations & ARNote::Slurred)
        factor = p.slurFactor;
    if (articulations & ARNote::Tenuto)
        factor = p.tenutoFactor;
    if (articulations & ARNote::Staccato)
        factor = p.staccatoFactor;
    if (articulations & ARNote::Fermata)
        factor *= p.fermataFactor;
    return factor > 0 ? factor : 0;
}

// Notes of a voice grouped by date, for following ties to the next event.
std::vector<std::vector<const ARNote*>> eventsOf(const ARMusicalVoice& voice)
{
    // Each note or rest at a new date opens a group, so the notes of a chord share one. A rest
    // leaves its group empty, so a tie never reaches across it; empty events add no note either.
    std::vector<std::vector<const ARNote*>> events;
    Fraction lastDate(-1);
    for (const auto& object : voice.objects()) {
        const ARNote* note = dynamic_cast<const ARNote*>(object.get());
        bool isRest = dynamic_cast<const ARRest*>(object.get()) != nullptr;
        if (!note && !isRest)
            continue;
        if (events.empty() || object->date() != lastDate) {
            events.emplace_back();
            lastDate = object->date();
        }
        if (note && !note->isEmptyEvent())
            events.back().push_back(note);
    }
    return events;
}

} // namespace

GuidoErrCode GuidoAR2MIDIFile(CARHandler ar, const char* path, const Guido2MidiParams* params)
{
    if (!ar || !ar->armusic)
        return guidoErrInvalidHandle;
    // The tick count must fit the 15 bits of the header's division field, because a set top bit
    // there selects SMPTE timing.
    if (!path || !*path || !params || params->tempo <= 0 || params->ticks <= 0 ||
        params->ticks > 0x7FFF || params->channel < 0 || params->channel > 15)
        return guidoErrBadParameter;
    const Guido2MidiParams& p = *params;
    const int tpq = p.ticks;

    std::vector<MidiNote> notes;
    int voiceNumber = 0;
    for (const auto& voice : ar->armusic->voices()) {
        ++voiceNumber;
        int channel = p.channel;
        auto mapped = p.voiceToChannel.find(voiceNumber);
        // A mapped channel outside 0..15 is ignored, and the voice keeps the default channel.
        if (mapped != p.voiceToChannel.end() && mapped->second >= 0 && mapped->second <= 15)
            channel = mapped->second;
        std::vector<std::vector<const ARNote*>> events = eventsOf(*voice);
        for (size_t i = 0; i < events.size(); ++i) {
            for (const ARNote* note : events[i]) {
                // A note whose previous event holds a note of the same pitch tied onward is
                // skipped, since its time is already in that note's chain; a tie with no such
                // partner sounds on its own.
                if (note->tiedFromPrevious() && i > 0) {
                    bool continues = false;
                    for (const ARNote* before : events[i - 1])
                        continues = continues || (before->tiedToNext() && before->midiPitch() == note->midiPitch());
                    if (continues)
                        continue;  // sounds as part of the note it is tied from
                }
                // a tie chain sounds as one note
                Fraction length = note->duration();
                int articulations = note->articulations();
                const ARNote* current = note;
                // Follows the chain event by event while the current note is tied onward: a
                // quarter tied to an eighth gives 3/8, 720 ticks at 480 per quarter before the
                // factor. Later notes add only a fermata; the other articulations come from the
                // first note.
                for (size_t j = i + 1; j < events.size() && current->tiedToNext(); ++j) {
                    const ARNote* next = nullptr;
                    for (const ARNote* candidate : events[j]) {
                        if (candidate->tiedFromPrevious() && candidate->midiPitch() == current->midiPitch())
                            next = candidate;
                    }
                    if (!next)
                        break;
                    length = length + next->duration();
                    articulations |= next->articulations() & ARNote::Fermata;
                    current = next;
                }
                int64_t on = 0;
                if (!dateToTicks(note->date(), tpq, on))
                    return guidoErrBadParameter;
                double ticks = length.toDouble() * 4 * tpq * lengthFactor(articulations, p);
                if (!(ticks < static_cast<double>(kMaxTick)))
                    return guidoErrBadParameter;
                int64_t off = on + std::max<int64_t>(1, std::llround(ticks));
                if (off > kMaxTick)
                    return guidoErrBadParameter;
                // With intensity 0.8 the velocity is 101.6, rounded to 102; an accent factor of
                // 1.2 makes it 121.92, rounded to 122. The result is then clamped to 1..127.
                double velocity = p.intensity * 127.0;
                if (articulations & ARNote::Accent)
                    velocity *= p.accentFactor;
                if (articulations & ARNote::Marcato)
                    velocity *= p.marcatoFactor;
                int v = static_cast<int>(std::lround(velocity));
                int key = std::max(0, std::min(127, note->midiPitch()));
                notes.push_back(MidiNote{on, off, channel, key, std::max(1, std::min(127, v))});
            }
        }
    }

    // A note of a key ends no later than the next start of that key on its
    // channel, so that a lengthened note never cuts the following one short.
    std::sort(notes.begin(), notes.end(), [](const MidiNote& a, const MidiNote& b) {
        if (a.channel != b.channel)
            return a.channel < b.channel;
        if (a.key != b.key)
            return a.key < b.key;
        return a.on < b.on;
    });
    // After the sort, a note from 0 to 600 followed by the same key at 480 now ends at 480; an end
    // never falls before its own start.
    for (size_t i = 0; i + 1 < notes.size(); ++i) {
        if (notes[i].channel == notes[i + 1].channel && notes[i].key == notes[i + 1].key)
            notes[i].off = std::max(notes[i].on, std::min(notes[i].off, notes[i + 1].on));
    }

    int64_t end = 0;
    // The track lasts the whole music, or longer when a note ends later.
    if (!dateToTicks(ar->armusic->duration(), tpq, end))
        return guidoErrBadParameter;
    std::vector<MidiEvent> events;
    for (const MidiNote& n : notes) {
        unsigned char ch = static_cast<unsigned char>(n.channel);
        unsigned char key = static_cast<unsigned char>(n.key);
        events.push_back(MidiEvent{n.on, 1, {static_cast<unsigned char>(0x90 | ch), key,
                                             static_cast<unsigned char>(n.velocity)}});
        events.push_back(MidiEvent{n.off, 0, {static_cast<unsigned char>(0x80 | ch), key, 64}});
        end = std::max(end, n.off);
    }
    // At equal ticks a note-off (order 0) comes before a note-on, so a repeated key is released
    // before it sounds again.
    std::stable_sort(events.begin(), events.end(), [](const MidiEvent& a, const MidiEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });

    std::vector<unsigned char> track;
    // Microseconds per quarter, capped to the 24 bits of the tempo event: a tempo of 120 gives
    // 500000.
    uint32_t tempo = static_cast<uint32_t>(std::min<int64_t>(0xFFFFFF, 60000000LL / p.tempo));
    writeVarLen(track, 0);
    track.insert(track.end(), {0xFF, 0x51, 0x03, static_cast<unsigned char>(tempo >> 16),
                               static_cast<unsigned char>(tempo >> 8), static_cast<unsigned char>(tempo)});
    int64_t last = 0;
    for (const MidiEvent& e : events) {
        writeVarLen(track, static_cast<uint32_t>(e.tick - last));
        track.insert(track.end(), e.bytes, e.bytes + 3);
        last = e.tick;
    }
    // end is at least the tick of the last event, so this delta is never negative.
    writeVarLen(track, static_cast<uint32_t>(end - last));
    track.insert(track.end(), {0xFF, 0x2F, 0x00});

    // Header chunk: length 6, format 0, one track, then the division.
    std::vector<unsigned char> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1};
    file.push_back(static_cast<unsigned char>(tpq >> 8));
    file.push_back(static_cast<unsigned char>(tpq));
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    write32(file, static_cast<uint32_t>(track.size()));
    file.insert(file.end(), track.begin(), track.end());

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return guidoErrFileAccess;
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    out.close();
    // close sets the stream's failure state if writing or flushing failed, so checking after it
    // covers the whole write.
    return out ? guidoNoErr : guidoErrFileAccess;
}
