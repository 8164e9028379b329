#pragma once

#include <QString>
#include <optional>

namespace velmar {

// Pure. The main window's title: the application title, preceded by the playing
// track's name when there is one, and by the loading percent while that track is
// read into memory (percent 0 or more).
inline QString MainWindowTitle(const QString& appTitle, const std::optional<QString>& track,
                               int percent, const QString& loadingText)
{
    if (!track)
        return appTitle;
    if (percent >= 0)
        return QStringLiteral("[%1 %2%...] %3 - %4")
            .arg(loadingText)
            .arg(percent)
            .arg(*track, appTitle);
    return QStringLiteral("%1 - %2").arg(*track, appTitle);
}

// A loading report of 100 or more means loading has ended.
constexpr int LoadingPercentOf(int value)
{
    return value >= 100 ? -1 : value;
}

}  // namespace velmar
