#pragma once

#include "toolkit/FileDialogs.h"

namespace velmar {

// The last playlist file ("File") for the toolkit's playlist dialogs, over
// the application's configuration; a new value is saved at once.
// User-interface thread.
class CConfigPlaylistFileSetting : public ITkPlaylistFileSetting {
public:
    std::u16string GetPlaylistFile() override;
    void SetPlaylistFile(const std::u16string& path) override;
};

}  // namespace velmar
