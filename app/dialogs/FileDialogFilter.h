#pragma once

#include <QString>
#include <QStringList>

namespace velmar {

// The toolkit's filter text "label|*.a;*.b|label|*.c||" as Qt name filters
// ("label (*.a *.b)", "label (*.c)"). A label without patterns is dropped.
// Pure.
QStringList TranslateFileFilter(const QString& filter);
// The suffix a save dialog adds for a chosen Qt name filter: the extension
// of its first pattern ("m3u8 playlist (*.m3u8)" gives "m3u8"), else the
// fallback, also when that pattern holds a wildcard in its extension. Pure.
QString SuffixForFilter(const QString& nameFilter, const QString& fallback);

}  // namespace velmar
