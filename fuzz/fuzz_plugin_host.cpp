// The plug-in host's path over the delivered DSD reader modules: the input is
// written as a .dsf or .dff file (the last byte chooses), opened through the
// plug-in table as the player opens it, its track described, then read in
// several ranges in both DSD modes.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "FuzzFolder.h"
#include "platform/CModule.h"
#include "platform/TextConvert.h"
#include "sources/CMusicDataPlugin.h"
#include "sources/CPluginCtrl.h"

namespace {

const std::shared_ptr<velmar::CPluginCtrl>& Plugins()
{
    static const std::shared_ptr<velmar::CPluginCtrl> plugins = [] {
        auto table = std::make_shared<velmar::CPluginCtrl>();
        if (table->LoadPluginsFrom(velmar::ModuleFolder() / "fuzz-plugins") != 0)
            std::abort();
        return table;
    }();
    return plugins;
}

void ReadSome(velmar::CMusicDataPlugin& source, int blocks)
{
    for (int i = 0; i < blocks; ++i) {
        void* buffer = nullptr;
        std::uint32_t bytes = 0;
        if (source.ReadBlock(&buffer, &bytes) != velmar::SourceResult::Ok)
            break;
        const auto* p = static_cast<const volatile std::uint8_t*>(buffer);
        if (bytes > 0)
            (void)(p[0] ^ p[bytes - 1]);
        source.FreeBuffer(buffer);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool dff = (data[size - 1] & 1) != 0;
    const std::filesystem::path path =
        velmar::fuzz::PrivateFolder("fuzz-plugin-host") / (dff ? "input.dff" : "input.dsf");
    velmar::fuzz::WriteFile(path, {reinterpret_cast<const char*>(data), size});

    const std::u16string wide = velmar::Utf8ToUtf16(path.string());
    for (const std::int32_t mode : {1, 0}) {
        velmar::CMusicDataPlugin source(Plugins(), wide);
        if (!source.HasInstance())
            std::abort();  // the modules claim both extensions
        source.SetDsdMode(mode);
        velmar::OpenParams params;
        params.path = wide;
        if (source.Open(params) != velmar::SourceResult::Ok)
            return 0;
        std::int32_t count = 0;
        source.GetTrackCount(&count);
        velmar::TrackInfo info;
        if (count != 1 || source.GetTrackInfo(0, &info) != velmar::SourceResult::Ok)
            continue;
        std::int32_t flag = 0;
        source.GetDsdFlag(&flag);
        source.GetJoinFlag(&flag);
        const std::uint32_t end = info.endFrame;
        for (const std::uint32_t start : {0u, end / 2, end}) {
            if (source.SetPlayRange(start, end, 0) != velmar::SourceResult::Ok)
                continue;
            ReadSome(source, 2);
        }
        if (source.SetPlayRange(0, end, end / 3) == velmar::SourceResult::Ok)
            ReadSome(source, 2);
    }
    return 0;
}
