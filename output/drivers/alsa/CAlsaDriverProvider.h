#pragma once

#include <string>
#include <vector>

#include "output/CAsioDriverList.h"

namespace velmar {

// One driver per ALSA hardware playback device ("<card>: <device> (hw:C,D)"),
// then the PCMs that the ALSA configuration lists for the player under
// velmar.outputs { <pcm name> "<description>" } as "<description> (<pcm>)".
class CAlsaDriverProvider final : public IAsioDriverProvider {
public:
    void Enumerate(std::vector<AsioDriverEntry>& entries) override;
    // Walks the cards only for a name that ends like a card's device.
    void EnumerateFor(const std::string& name, std::vector<AsioDriverEntry>& entries) override;
};

}  // namespace velmar
