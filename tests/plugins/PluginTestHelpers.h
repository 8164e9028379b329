/*
 * Builds DSF or DFF reader plug-ins for tests and drives them through CPlayerPluginIF. OpenImage
 * takes a plug-in through Init, output mode and OpenMemory in that order; ReadRange and
 * TotalSamples then query the opened result. Failed steps are recorded with EXPECT_EQ, so a helper
 * carries on and still returns a value.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "plugins/PluginInterface.h"
#include "plugins/dsd/CFileInfo_DFF.h"
#include "plugins/dsd/CFileInfo_DSF.h"
#include "plugins/dsd/CPlugin_DSD.h"
#include "support/TestEnvironment.h"

namespace velmar::test {

enum class Reader { Dsf, Dff };

struct PluginDeleter {
    void operator()(CPlayerPluginIF* p) const { delete p; }
};
using PluginPtr = std::unique_ptr<CPlayerPluginIF, PluginDeleter>;

inline PluginPtr MakePlugin(Reader reader, bool init = true)
{
    PluginPtr p(reader == Reader::Dsf ? MakeDsdPlugin<CFileInfo_DSF>()
                                      : MakeDsdPlugin<CFileInfo_DFF>());
    if (init) {
        EXPECT_EQ(p->Init(&kPluginInterfaceId), kPluginOk);
    }
    return p;
}

// A plug-in with a memory image that lives as long as the plug-in.
struct OpenedPlugin {
    std::vector<std::uint8_t> image;
    // Declared after image, so it is destroyed first, while the bytes given to OpenMemory still
    // exist.
    PluginPtr plugin;

    CPlayerPluginIF* operator->() const { return plugin.get(); }
    CPlayerPluginIF& operator*() const { return *plugin; }
    CPlayerPluginIF* get() const { return plugin.get(); }
};

// A plug-in in the given mode with a copy of the image opened from memory.
inline OpenedPlugin OpenImage(Reader reader, std::vector<std::uint8_t> image, bool native)
{
    OpenedPlugin p{std::move(image), MakePlugin(reader)};
    EXPECT_EQ(p->SetOutputMode(native ? kOutputNative : kOutputDsdOverPcm), kPluginOk);
    EXPECT_EQ(p->OpenMemory(p.image.data(), static_cast<std::int64_t>(p.image.size())), kPluginOk);
    // Moving a vector keeps its heap buffer, so the pointer passed to OpenMemory stays valid in
    // the caller's object.
    return p;
}

// Reads [first, last] and releases the buffer; the bytes delivered.
inline std::vector<std::uint8_t> ReadRange(CPlayerPluginIF& p, std::int32_t first,
                                           std::int32_t last, std::int32_t* code = nullptr)
{
    EXPECT_EQ(p.SetRange(first, last), kPluginOk);
    std::uint8_t* data = nullptr;
    std::int32_t bytes = -1;
    const std::int32_t rc = p.ReadData(&data, &bytes);
    // A caller that passes code judges the result itself; a failed read then yields an empty
    // vector without failing the test here.
    if (code) {
        *code = rc;
    } else {
        EXPECT_EQ(rc, kPluginOk);
    }
    std::vector<std::uint8_t> out;
    if (rc == kPluginOk && bytes > 0)
        out.assign(data, data + bytes);
    // Runs after the copy into out, and also when the read failed.
    p.ReleaseData();
    return out;
}

inline std::int32_t TotalSamples(CPlayerPluginIF& p)
{
    std::int32_t total = -1;
    EXPECT_EQ(p.GetTotalSamples(&total), kPluginOk);
    return total;
}

}  // namespace velmar::test
