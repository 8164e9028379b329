#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace velmar {

class CAppConfigData;
class IListControl;

// The view's dialogs, in one place so that each is opened the same way from
// every command. GUI thread only.
// Configure: edits `config` and answers true on OK.
bool RunConfigureDialog(QWidget* owner, CAppConfigData& config);
// Open audio CD: the chosen drive's device path, nothing when cancelled.
std::optional<QString> RunOpenAudioCdDialog(QWidget* owner);
// Properties (modeless): shows the track selected in `list`.
void ShowTrackProperties(QWidget* owner, IListControl* list);
// Add folder: the chosen folder, nothing when cancelled.
std::optional<QString> RunAddFolderDialog(QWidget* owner);
// About: modal.
void RunAboutDialog(QWidget* owner);

}  // namespace velmar
