/*
 * Pulls gapless and codec facts out of the bytes of a moov box and refuses one whose boxes or
 * sample tables claim more than they hold. ParseMoov drives it: ForEachChild steps through sibling
 * boxes by way of ReadBoxHeader, and Child picks single boxes on the way down a track. The edit
 * list and the iTunSMPB text both end up in M4aTrackFacts, which TrimFor later turns into a delay
 * and a length in decoded samples. The functions share no state beyond the structures passed to
 * them, and ParseMoov has to succeed before its facts are worth giving to TrimFor.
 */
#include "plugins/m4a/M4aBoxes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

namespace velmar {

namespace {

using Bytes = std::span<const std::uint8_t>;

// Checks no bounds: each caller makes sure that four bytes exist at `at`. The bytes are widened
// before the shift because a plain uint8_t would promote to signed int, and a top byte of 0x80 or
// more would run into its sign bit.
std::uint32_t Be32(Bytes b, std::uint64_t at)
{
    return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) |
           (std::uint32_t(b[at + 2]) << 8) | std::uint32_t(b[at + 3]);
}

std::uint64_t Be64(Bytes b, std::uint64_t at)
{
    return (std::uint64_t(Be32(b, at)) << 32) | Be32(b, at + 4);
}

// The payload of a box (what follows its header).
Bytes Payload(Bytes parent, const M4aBox& box)
{
    // Relies on a header read from this same parent with no slack; only then does the box surely
    // end inside it.
    return parent.subspan(box.offset + box.headerSize, box.size - box.headerSize);
}

// Calls `visit(box, payload)` for each child; false when a child does not fit.
template <class Visit>
bool ForEachChild(Bytes payload, Visit&& visit)
{
    // The walk ends because ReadBoxHeader never returns a size below 8, so `at` grows on every
    // round.
    std::uint64_t at = 0;
    while (at < payload.size()) {
        // Fewer than 8 bytes cannot hold a header. One to three left over are accepted as they
        // are, four to seven only if the first four are zero.
        if (payload.size() - at < 8)
            return at + 4 > payload.size() || Be32(payload, at) == 0;  // trailing padding
        const std::optional<M4aBox> box = ReadBoxHeader(payload, at);
        if (!box)
            return false;
        // A visitor that returns false stops the walk and makes the whole call false, just as a
        // box that does not fit does.
        if (!visit(*box, Payload(payload, *box)))
            return false;
        at += box->size;
    }
    return true;
}

// The first child of a type, or an empty span.
std::optional<Bytes> Child(Bytes payload, std::uint32_t type)
{
    // The result of the walk is dropped on purpose of the lookup: a match seen before a broken
    // sibling is still returned. Duplicates after the first are ignored.
    std::optional<Bytes> found;
    ForEachChild(payload, [&](const M4aBox& box, Bytes inner) {
        if (box.type == type && !found)
            found = inner;
        return true;
    });
    return found;
}

// A full box: one byte version, three bytes flags.
struct FullBox {
    std::uint8_t version = 0;
    Bytes body;
};

std::optional<FullBox> AsFullBox(Bytes payload)
{
    if (payload.size() < 4)
        return std::nullopt;
    return FullBox{payload[0], payload.subspan(4)};
}

// The time scale of an mvhd or mdhd box.
std::uint32_t TimeScale(Bytes payload)
{
    const std::optional<FullBox> box = AsFullBox(payload);
    if (!box)
        return 0;
    // Two times come before the scale: 64-bit each in version 1, 32-bit each otherwise, hence 16
    // or 8 bytes to skip.
    const std::uint64_t at = box->version == 1 ? 16 : 8;
    return box->body.size() >= at + 4 ? Be32(box->body, at) : 0;
}

// Entry count times entry size must fit what follows the count.
bool TableFits(Bytes payload, std::uint64_t headerBytes, std::uint64_t entryBytes)
{
    const std::optional<FullBox> box = AsFullBox(payload);
    if (!box || box->body.size() < headerBytes)
        return false;
    // The count is the last word of the header, whatever comes before it. With 28 body bytes, a
    // 4-byte header and 8-byte entries, 24 / 8 = 3 entries fit and a count of 4 is refused.
    const std::uint64_t count = Be32(box->body, headerBytes - 4);
    return count <= (box->body.size() - headerBytes) / entryBytes;
}

// Box types not listed pass here; ForEachChild has already made sure that they fit their parent.
bool SampleTablesFit(Bytes stbl)
{
    return ForEachChild(stbl, [](const M4aBox& box, Bytes payload) {
        switch (box.type) {
            case FourCc("stts"):
            case FourCc("ctts"):
                return TableFits(payload, 4, 8);
            case FourCc("stsc"):
                return TableFits(payload, 4, 12);
            case FourCc("stco"):
            case FourCc("stss"):
                return TableFits(payload, 4, 4);
            case FourCc("co64"):
                return TableFits(payload, 4, 8);
            case FourCc("stsz"): {
                const std::optional<FullBox> full = AsFullBox(payload);
                if (!full || full->body.size() < 8)
                    return false;
                // A common size means no table follows.
                return Be32(full->body, 0) != 0 || TableFits(payload, 8, 4);
            }
            case FourCc("stz2"): {
                const std::optional<FullBox> full = AsFullBox(payload);
                if (!full || full->body.size() < 8)
                    return false;
                // The entry width in bits sits in the fourth byte. Entries are packed, so the byte
                // count rounds up: three 4-bit entries are 12 bits, (12 + 7) / 8 = 2 bytes.
                const std::uint32_t field = full->body[3];
                if (field != 4 && field != 8 && field != 16)
                    return false;
                const std::uint64_t count = Be32(full->body, 4);
                return (count * field + 7) / 8 <= full->body.size() - 8;
            }
            case FourCc("stsd"):
                // Descriptions vary in length, but each is a box with a header of at least 8
                // bytes, which bounds their number.
                return TableFits(payload, 4, 8);
            default:
                return true;
        }
    });
}

// Every packet of the time-to-sample table lasts at most `limit` ticks: no
// audio codec packs more than a second (or 65,536 samples) into one, and a
// larger delta only makes the demuxer lay out hours of nothing.
bool SampleDeltasPlausible(Bytes stbl, std::uint64_t limit)
{
    const std::optional<Bytes> stts = Child(stbl, FourCc("stts"));
    if (!stts)
        return true;
    const std::optional<FullBox> box = AsFullBox(*stts);
    if (!box || box->body.size() < 4)
        return false;
    const std::uint64_t count = Be32(box->body, 0);
    // Bounded by the bytes present as well as by the count, so it stays inside the table even
    // without TableFits before it. An entry is a packet count followed by the delta, and only the
    // delta is compared.
    for (std::uint64_t i = 0; i < count && 4 + (i + 1) * 8 <= box->body.size(); ++i) {
        if (Be32(box->body, 4 + i * 8 + 4) > limit)
            return false;
    }
    return true;
}

// The type of the first sample description.
std::uint32_t FirstSampleEntry(Bytes stbl)
{
    const std::optional<Bytes> stsd = Child(stbl, FourCc("stsd"));
    if (!stsd || stsd->size() < 16)
        return 0;
    // Version and flags, the entry count and the entry's own size take 12 bytes before its type.
    return Be32(*stsd, 12);
}

void ReadEditList(Bytes elst, M4aGapless& gapless)
{
    const std::optional<FullBox> box = AsFullBox(elst);
    if (!box || box->body.size() < 4)
        return;
    const std::uint64_t count = Be32(box->body, 0);
    const std::uint64_t entryBytes = box->version == 1 ? 20 : 12;
    for (std::uint64_t i = 0; i < count && 4 + (i + 1) * entryBytes <= box->body.size(); ++i) {
        const std::uint64_t at = 4 + i * entryBytes;
        std::uint64_t duration = 0;
        std::int64_t mediaTime = 0;
        if (box->version == 1) {
            duration = Be64(box->body, at);
            mediaTime = static_cast<std::int64_t>(Be64(box->body, at + 8));
        } else {
            duration = Be32(box->body, at);
            // The signed 32-bit step matters: 0xFFFFFFFF has to become -1, an empty edit, and not
            // a media time of 4294967295.
            mediaTime = static_cast<std::int32_t>(Be32(box->body, at + 4));
        }
        // An empty edit (-1) only delays the presentation; the first edit
        // that shows media tells where the music starts and how long it is.
        if (mediaTime >= 0) {
            gapless.fromEditList = true;
            gapless.editMediaTime = static_cast<std::uint64_t>(mediaTime);
            gapless.editDuration = duration;
            return;
        }
    }
}

// iTunes' free-form items: '----' with 'mean', 'name' and 'data' children.
void ReadItemList(Bytes ilst, M4aGapless& gapless)
{
    ForEachChild(ilst, [&](const M4aBox& item, Bytes payload) {
        if (item.type != FourCc("----"))
            return true;
        std::string name;
        std::string value;
        ForEachChild(payload, [&](const M4aBox& part, Bytes body) {
            // 'name' and 'mean' carry 4 bytes of version and flags, 'data' 8
            // (type and locale).
            if (part.type == FourCc("name") && body.size() >= 4)
                name.assign(body.begin() + 4, body.end());
            else if (part.type == FourCc("data") && body.size() >= 8)
                value.assign(body.begin() + 8, body.end());
            return true;
        });
        // Parsed only after all children are seen, so the order of 'name' and 'data' does not
        // matter. Text that fails to parse leaves `gapless` as it was.
        if (name == "iTunSMPB")
            ParseSmpbText(value, gapless);
        return true;
    });
}

// 'meta' is a full box in MP4 files and a plain one in QuickTime files.
void ReadMeta(Bytes meta, M4aGapless& gapless)
{
    // In a plain box the first child's type is at byte 4; in a full box that place holds the
    // child's size, so finding 'hdlr' there tells the two apart.
    const bool plain = meta.size() >= 8 && Be32(meta, 4) == FourCc("hdlr");
    const Bytes children = plain || meta.size() < 4 ? meta : meta.subspan(4);
    if (const std::optional<Bytes> ilst = Child(children, FourCc("ilst")))
        ReadItemList(*ilst, gapless);
}

bool IsProtected(std::uint32_t entry)
{
    return entry == FourCc("drms") || entry == FourCc("enca") || entry == FourCc("drmi") ||
           entry == FourCc("p608");
}

}  // namespace

std::optional<M4aBox> ReadBoxHeader(std::span<const std::uint8_t> bytes, std::uint64_t offset,
                                    std::uint64_t slack)
{
    // The offset is compared first, since the subtraction would wrap for one past the end.
    if (offset > bytes.size() || bytes.size() - offset < 8)
        return std::nullopt;
    M4aBox box;
    box.offset = offset;
    box.type = Be32(bytes, offset + 4);
    box.headerSize = 8;
    const std::uint64_t room = bytes.size() - offset;
    std::uint64_t size = Be32(bytes, offset);
    // Size 1 means that the real size follows the type as 64 bits, which makes the header 16 bytes
    // long.
    if (size == 1) {
        if (room < 16)
            return std::nullopt;
        size = Be64(bytes, offset + 8);
        box.headerSize = 16;
    } else if (size == 0) {
        size = room + slack;
    }
    // A size below the header would make Payload's subtraction wrap and could stall a walk over
    // siblings. With 100 bytes of room, a size of 120 is refused without slack and accepted with a
    // slack of 50.
    if (size < box.headerSize || size > room + slack)
        return std::nullopt;
    box.size = size;
    return box;
}

M4aCheck ParseMoov(std::span<const std::uint8_t> moov, M4aTrackFacts& facts)
{
    // Cleared first so that a reused structure carries nothing over. After a result other than Ok
    // it may be partly filled.
    facts = M4aTrackFacts{};
    const std::optional<M4aBox> top = ReadBoxHeader(moov, 0);
    // The moov box has to fill the span exactly; bytes after it are refused too.
    if (!top || top->type != FourCc("moov") || top->size != moov.size())
        return M4aCheck::NotMp4;
    const Bytes body = Payload(moov, *top);
    bool damaged = false;
    bool found = false;
    bool encrypted = false;
    // Collected apart from `facts` and merged at the end, as the tags may come before or after the
    // track.
    M4aGapless smpb;
    const bool fits = ForEachChild(body, [&](const M4aBox& box, Bytes payload) {
        if (box.type == FourCc("mvhd")) {
            facts.movieTimeScale = TimeScale(payload);
        } else if (box.type == FourCc("udta")) {
            if (const std::optional<Bytes> meta = Child(payload, FourCc("meta")))
                ReadMeta(*meta, smpb);
        } else if (box.type == FourCc("meta")) {
            ReadMeta(payload, smpb);
        } else if (box.type == FourCc("trak")) {
            const std::optional<Bytes> mdia = Child(payload, FourCc("mdia"));
            const std::optional<Bytes> minf = mdia ? Child(*mdia, FourCc("minf")) : std::nullopt;
            const std::optional<Bytes> stbl = minf ? Child(*minf, FourCc("stbl")) : std::nullopt;
            // Runs for every track reached, sound or not, and also after the sound track has been
            // found.
            if (stbl && !SampleTablesFit(*stbl)) {
                damaged = true;
                return false;
            }
            const std::optional<Bytes> hdlr = mdia ? Child(*mdia, FourCc("hdlr")) : std::nullopt;
            const bool sound = hdlr && hdlr->size() >= 12 && Be32(*hdlr, 8) == FourCc("soun");
            // A sound track without sample tables is passed over, so a later complete one can
            // still be taken.
            if (!sound || found || !stbl)
                return true;
            found = true;
            if (const std::optional<Bytes> mdhd = Child(*mdia, FourCc("mdhd")))
                facts.mediaTimeScale = TimeScale(*mdhd);
            // The media time scale has to be read before this. At 44100 the limit is 65536 ticks,
            // at 96000 it is 96000, which is one second.
            if (!SampleDeltasPlausible(*stbl,
                                       std::max<std::uint64_t>(facts.mediaTimeScale, 65536))) {
                damaged = true;
                return false;
            }
            facts.sampleEntry = FirstSampleEntry(*stbl);
            encrypted = IsProtected(facts.sampleEntry);
            if (const std::optional<Bytes> edts = Child(payload, FourCc("edts"))) {
                if (const std::optional<Bytes> elst = Child(*edts, FourCc("elst")))
                    ReadEditList(*elst, facts.gapless);
            }
        }
        return true;
    });
    // Damage outranks the other results: a file with a broken table is reported as such even if it
    // is also encrypted or has no sound track.
    if (!fits || damaged)
        return M4aCheck::Damaged;
    if (!found)
        return M4aCheck::NoSoundTrack;
    if (encrypted)
        return M4aCheck::Encrypted;
    // Copied field by field, because assigning the whole structure would wipe the edit list values
    // read from the track.
    facts.gapless.fromSmpb = smpb.fromSmpb;
    facts.gapless.smpbDelay = smpb.smpbDelay;
    facts.gapless.smpbPadding = smpb.smpbPadding;
    facts.gapless.smpbLength = smpb.smpbLength;
    return M4aCheck::Ok;
}

bool ParseSmpbText(std::string_view text, M4aGapless& gapless)
{
    // Nothing reaches `gapless` until all four words have parsed. In the header's sample text they
    // give a delay of 0x840 = 2112, a padding of 0x1CA = 458 and a length of 0x3F31F6 = 4141558.
    std::array<std::uint64_t, 4> words{};
    std::size_t count = 0;
    std::size_t at = 0;
    while (count < words.size()) {
        while (at < text.size() && text[at] == ' ')
            ++at;
        const std::size_t start = at;
        while (at < text.size() && text[at] != ' ' && text[at] != '\0')
            ++at;
        // An empty word means that the text ended early, by its length or at a NUL. More than 16
        // hex digits would not fit 64 bits.
        if (at == start || at - start > 16)
            return false;
        const auto [end, ec] =
            std::from_chars(text.data() + start, text.data() + at, words[count], 16);
        // The number has to use up the whole word, so one with a stray character such as "12G4"
        // fails.
        if (ec != std::errc{} || end != text.data() + at)
            return false;
        ++count;
    }
    if (words[3] == 0)
        return false;
    gapless.fromSmpb = true;
    gapless.smpbDelay = words[1];
    gapless.smpbPadding = words[2];
    gapless.smpbLength = words[3];
    return true;
}

}  // namespace velmar

namespace velmar {

namespace {

// __int128 is a compiler extension; __extension__ keeps pedantic builds quiet about it.
__extension__ using Wide = unsigned __int128;

// a * b / c rounded to nearest, without overflow for file-sized values.
std::uint64_t Scale(std::uint64_t a, std::uint64_t b, std::uint64_t c)
{
    if (c == 0)
        return 0;
    // Half the divisor is added before dividing to round to nearest: 1 * 44100 / 48000 becomes
    // 68100 / 48000 = 1, where plain division gives 0.
    const Wide wide = static_cast<Wide>(a) * b + c / 2;
    const Wide q = wide / c;
    return q > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(q);
}

}  // namespace

M4aTrim TrimFor(const M4aTrackFacts& facts, std::uint64_t rawTotal, std::uint32_t rate)
{
    M4aTrim trim;
    const M4aGapless& g = facts.gapless;
    // Both time scales are needed, since the start is in media units and the duration in movie
    // units. If either is zero, iTunSMPB gets its turn. A duration of 6000 at a movie scale of 600
    // is 441000 samples at 44100 Hz.
    if (g.fromEditList && facts.mediaTimeScale != 0 && facts.movieTimeScale != 0) {
        trim.delay = Scale(g.editMediaTime, rate, facts.mediaTimeScale);
        // A duration of 0 (fragmented files) presents everything after the delay.
        trim.total =
            g.editDuration == 0 ? UINT64_MAX : Scale(g.editDuration, rate, facts.movieTimeScale);
    } else if (g.fromSmpb) {
        trim.delay = g.smpbDelay;
        trim.total = g.smpbLength;
    } else {
        trim.total = rawTotal;
    }
    // Never promise more than the tables hold.
    trim.delay = std::min(trim.delay, rawTotal);
    // The delay has to be clamped before this, or the subtraction could wrap. With 100000 raw
    // samples, a delay of 2112 and an open-ended total, 97888 remain.
    trim.total = std::min(trim.total, rawTotal - trim.delay);
    return trim;
}

}  // namespace velmar
