#pragma once

#include <cstdint>

namespace velmar {

// The GUI's string ids that the code uses (texts in strings.txt).
enum AppStringId : std::uint32_t {
    kIdsAppTitle = 57344,
    kIdsMainWindowClass = 116,
    kIdsDocTemplate = 128,
    kIdsOleInitFailed = 203,
    kIdsErrorDialogCaption = 172,
    kIdsClose = 238,
    kIdsAddFolder = 240,
    kIdsNoCdDrive = 241,
    kIdsAllMusicFiles = 242,
    kIdsAddFolderTitle = 243,
};

// Every id above, for the test that loads them all.
inline constexpr AppStringId kUsedAppStringIds[] = {
    kIdsAppTitle, kIdsMainWindowClass, kIdsDocTemplate, kIdsOleInitFailed, kIdsErrorDialogCaption,
    kIdsClose,    kIdsAddFolder,       kIdsNoCdDrive,   kIdsAllMusicFiles, kIdsAddFolderTitle,
};

}  // namespace velmar
