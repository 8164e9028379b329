/*
 * Puts a C-style function table over CM4aDecoder, so that a caller on the far side of the module
 * boundary needs no C++ types. Create hands out a handle that holds the byte source and the
 * decoder reading from it; Open fills the first and then opens the second on it. Results cross as
 * plain integers, and the exceptions of opening and reading are turned into such codes on the way
 * out.
 */
#include "plugins/m4a/M4aDecoderFunctions.h"

#include <iterator>
#include <new>

#include "plugins/m4a/CM4aDecoder.h"

namespace velmar {
namespace {

// Open passes the decoder's result on by a bare cast, so the two sets of numbers have to agree; a
// value changed on one side alone stops the build here.
static_assert(static_cast<std::int32_t>(M4aOpenResult::Ok) == kM4aOpenOk);
static_assert(static_cast<std::int32_t>(M4aOpenResult::CannotOpen) == kM4aOpenCannotOpen);
static_assert(static_cast<std::int32_t>(M4aOpenResult::NotMp4) == kM4aOpenNotMp4);
static_assert(static_cast<std::int32_t>(M4aOpenResult::Unsupported) == kM4aOpenUnsupported);
static_assert(static_cast<std::int32_t>(M4aOpenResult::NoMemory) == kM4aOpenNoMemory);

// The reader's positioned reads as the decoder's byte source.
class CSourceBytes final : public IM4aBytes {
public:
    void Use(const VelmarM4aSource& source) { source_ = source; }
    std::uint64_t Size() const override { return source_.size; }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const override
    {
        return source_.readAt(source_.context, offset, into.data(), into.size());
    }

private:
    VelmarM4aSource source_{};
};

}  // namespace
}  // namespace velmar

struct VelmarM4aDecoder {
    velmar::CSourceBytes bytes;
    velmar::CM4aDecoder decoder;  // after the bytes it reads: closed first
};

namespace velmar {
namespace {

VelmarM4aDecoder* Create()
{
    // A failed allocation gives the caller null instead of an exception.
    return new (std::nothrow) VelmarM4aDecoder;
}

void Destroy(VelmarM4aDecoder* d)
{
    delete d;
}

std::int32_t Open(VelmarM4aDecoder* d, const VelmarM4aSource* source, VelmarM4aStream* stream)
{
    // No exception crosses the module's boundary.
    try {
        // The source goes into the handle first, because the decoder is given a reference to bytes
        // and not to the caller's struct. The context inside it is still the caller's and has to
        // outlive the reads.
        d->bytes.Use(*source);
        const M4aOpenResult result = d->decoder.Open(d->bytes);
        if (result != M4aOpenResult::Ok)
            return static_cast<std::int32_t>(result);
        const M4aFormat& f = d->decoder.Format();
        *stream = VelmarM4aStream{f.channels, f.rate, f.containerBytes, f.isFloat ? 1u : 0u,
                                  d->decoder.TotalSamples()};
        return kM4aOpenOk;
    } catch (const std::bad_alloc&) {
        // An exception can leave the decoder half opened, so it is closed before the code is
        // returned.
        d->decoder.Close();
        return kM4aOpenNoMemory;
    } catch (...) {
        d->decoder.Close();
        return kM4aOpenCannotOpen;
    }
}

void Close(VelmarM4aDecoder* d)
{
    d->decoder.Close();
}

std::int32_t Tag(const VelmarM4aDecoder* d, std::uint32_t index, const char** key,
                 const char** value)
{
    const auto& tags = d->decoder.Tags();
    // An index at or past the number of tags gives 0 and leaves key and value untouched, so a
    // caller can count up from 0 until 0 comes back.
    if (index >= tags.size())
        return 0;
    const auto at = std::next(tags.begin(), index);
    *key = at->first.c_str();
    *value = at->second.c_str();
    return 1;
}

std::int64_t Read(VelmarM4aDecoder* d, std::uint64_t first, std::uint64_t count, std::uint8_t* into,
                  std::size_t bytes)
{
    try {
        return d->decoder.Read(first, count, {into, bytes});
    } catch (const std::bad_alloc&) {
        return kM4aReadNoMemory;
    } catch (...) {
        return kM4aReadFailed;
    }
}

// Filled by position: the order here must follow the order of the members in VelmarM4aDecoderApi.
constexpr VelmarM4aDecoderApi kFunctions = {
    kM4aDecoderVersion,
    sizeof(VelmarM4aDecoderApi),
    kM4aDecoderIdentity,
    Create,
    Destroy,
    Open,
    Close,
    Tag,
    Read,
};

}  // namespace

const VelmarM4aDecoderApi* M4aDecoderFunctions()
{
    return &kFunctions;
}

}  // namespace velmar
