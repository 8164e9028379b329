// Feeds arbitrary bytes as the CUESHEET block and the Vorbis comments of a
// FLAC file, and as the tail of a file with an APEv2 tag: the sheet text
// made from them must not crash and, when made, names the image in a FILE
// line.

#include <cstdint>
#include <cstdlib>

#include "sources/ApeTagSheet.h"
#include "sources/FlacEmbeddedSheet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (const auto item = velmar::ApeTagItem(std::span(data, size), "Cuesheet")) {
        const auto sheet = velmar::TagSheetText(*item, u"image.wv");
        if (sheet && sheet->find(u"FILE \"image.wv\" WAVE\n") == std::u16string::npos)
            std::abort();
    }
    if (size < 4)
        return 0;
    velmar::FlacSheetBlocks blocks;
    blocks.sampleRate = (static_cast<std::uint32_t>(data[0]) << 12 | data[1] << 4) + 1;
    // The rest split at a point the input chooses.
    const std::size_t rest = size - 3;
    const std::size_t cut = rest == 0 ? 0 : data[2] * rest / 256;
    blocks.cueSheet.assign(data + 3, data + 3 + cut);
    blocks.comments.assign(data + 3 + cut, data + size);
    const auto text = velmar::FlacEmbeddedSheetText(blocks, u"image.flac");
    if (text && text->find(u"FILE \"image.flac\" WAVE\n") == std::u16string::npos)
        std::abort();
    return 0;
}
