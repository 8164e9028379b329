/*
 * Carries C calls on an opaque VelmarDecoder over to the CStreamDecoder behind it. The entries
 * answer null arguments with a code, a zero or no action, and Open and Read turn a failed
 * allocation into a return code. DecoderTableFunctions collects them but leaves create null, since
 * only the DecoderModuleTable template knows the concrete class.
 */
#include "plugins/common/DecoderModuleTable.h"

namespace velmar {

namespace {

CStreamDecoder* Of(VelmarDecoder* decoder)
{
    // The cast adjusts no address, so the handle must have been made from a CStreamDecoder
    // pointer, not from one to the derived class; create converts to the base first for this
    // reason.
    return reinterpret_cast<CStreamDecoder*>(decoder);
}

const CStreamDecoder* Of(const VelmarDecoder* decoder)
{
    return reinterpret_cast<const CStreamDecoder*>(decoder);
}

void Destroy(VelmarDecoder* decoder)
{
    // Deleting null does nothing, and the virtual destructor reaches the derived class.
    delete Of(decoder);
}

std::int32_t Open(VelmarDecoder* decoder, const VelmarDecoderSource* source,
                  const VelmarDecoderSource* companion, VelmarDecoderStream* stream)
{
    if (decoder == nullptr || source == nullptr || source->readAt == nullptr || stream == nullptr)
        return kDecoderOpenNotFormat;
    // A companion that cannot be read is dropped, so the main file is still tried alone.
    if (companion != nullptr && companion->readAt == nullptr)
        companion = nullptr;
    try {
        return Of(decoder)->Open(*source, companion, *stream);
    } catch (const std::bad_alloc&) {
        Of(decoder)->Close();
        return kDecoderOpenNoMemory;
    }
}

void Close(VelmarDecoder* decoder)
{
    if (decoder != nullptr)
        Of(decoder)->Close();
}

std::int32_t Tag(const VelmarDecoder* decoder, std::uint32_t index, const char** key,
                 const char** value)
{
    if (decoder == nullptr || key == nullptr || value == nullptr)
        return 0;
    const auto& tags = Of(decoder)->Tags();
    if (index >= tags.size())
        return 0;
    *key = tags[index].first.c_str();
    *value = tags[index].second.c_str();
    return 1;
}

std::int64_t Read(VelmarDecoder* decoder, std::uint64_t first, std::uint64_t count,
                  std::uint8_t* into, std::size_t bytes)
{
    if (decoder == nullptr || into == nullptr)
        return kDecoderReadFailed;
    try {
        return Of(decoder)->Read(first, count, into, bytes);
    } catch (const std::bad_alloc&) {
        return kDecoderReadNoMemory;
    }
}

std::uint64_t Damaged(const VelmarDecoder* decoder)
{
    return decoder != nullptr ? Of(decoder)->Damaged() : 0;
}

}  // namespace

VelmarDecoderApi DecoderTableFunctions(const char* identity)
{
    VelmarDecoderApi t{};
    t.version = kDecoderModuleVersion;
    t.size = sizeof(VelmarDecoderApi);
    t.identity = identity;
    t.destroy = &Destroy;
    t.open = &Open;
    t.close = &Close;
    t.tag = &Tag;
    t.read = &Read;
    t.damaged = &Damaged;
    return t;
}

}  // namespace velmar
