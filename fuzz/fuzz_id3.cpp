// The ID3 readers on the input as a file, the in-memory walks, and the text
// decoding in every encoding.
#include <cstddef>
#include <cstdint>
#include <span>

#include "MemoryFile.h"
#include "sources/Id3Tags.h"
#include "sources/TagText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    for (std::uint8_t encoding = 0; encoding < 5; ++encoding)
        velmar::DecodeTagText(bytes, encoding);

    velmar::Id3Tag tag;
    velmar::ParseId3v2(bytes, &tag);
    std::u16string title, artist;
    velmar::ReadId3ChunkTexts(bytes, &title, &artist);

    velmar::fuzz::CMemoryFile file(data, size);
    if (!file.Valid())
        return 0;
    // Kept across inputs, so that each run does not pay for a fresh 1 MiB buffer.
    static velmar::CSmartFileReader reader;
    if (!reader.Open(file.Path()))
        return 0;
    velmar::ReadId3v2(reader, 0, size, &tag);
    velmar::ReadId3v1(reader, 0, size, &tag);
    if (size > 16)
        velmar::ReadId3v2(reader, 3, size - 3, &tag);
    return 0;
}
