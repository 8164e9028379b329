#include "app/view/ViewDialogs.h"

namespace velmar {

// The dialogs' classes join the program separately; until then these answer
// as if the user had cancelled, so every command's other steps still run.

bool RunConfigureDialog(QWidget*, CAppConfigData&)
{
    return false;
}

std::optional<QString> RunOpenAudioCdDialog(QWidget*)
{
    return std::nullopt;
}

void ShowTrackProperties(QWidget*, const TrackInfo&) {}

void RunAboutDialog(QWidget*) {}

}  // namespace velmar
