#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/Toolkit.h"

namespace velmar {

// Flags of the file dialogs, as the list operations ask for them.
inline constexpr std::uint32_t kDlgOverwritePrompt = 0x2;
inline constexpr std::uint32_t kDlgHideReadOnly = 0x4;
inline constexpr std::uint32_t kDlgNoChangeDir = 0x8;
inline constexpr std::uint32_t kDlgAllowMultiSelect = 0x200;
inline constexpr std::uint32_t kDlgPathMustExist = 0x800;
inline constexpr std::uint32_t kDlgFileMustExist = 0x1000;
inline constexpr std::uint32_t kDlgNoTestFileCreate = 0x10000;

struct FileDialogRequest {
    // "label|*.a;*.b|label|*.c||"
    std::u16string filter;
    std::u16string title;
    std::u16string initialName;
    std::u16string defaultExtension;  // without dot; empty for none
    std::uint32_t flags = 0;
    WindowHandle parent = nullptr;
};

// The file dialogs the list operations show. The GUI shows its own; tests
// and tools answer them. Each answers false when the user cancelled.
class ITkFileDialogs {
public:
    virtual ~ITkFileDialogs() = default;
    virtual bool OpenMany(const FileDialogRequest& request, std::vector<std::u16string>* paths) = 0;
    virtual bool OpenOne(const FileDialogRequest& request, std::u16string* path) = 0;
    virtual bool SaveOne(const FileDialogRequest& request, std::u16string* path) = 0;
};

// The configuration's last playlist file ("File"); the setter also saves it.
class ITkPlaylistFileSetting {
public:
    virtual ~ITkPlaylistFileSetting() = default;
    virtual std::u16string GetPlaylistFile() = 0;
    virtual void SetPlaylistFile(const std::u16string& path) = 0;
};

// Not owned; nullptr removes them (dialogs then count as cancelled).
void TkSetFileDialogs(ITkFileDialogs* dialogs);
void TkSetPlaylistFileSetting(ITkPlaylistFileSetting* setting);

}  // namespace velmar
