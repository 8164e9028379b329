#pragma once

#include <QString>
#include <QStringList>

namespace velmar {

// The toolkit's filter text "label|*.a;*.b|label|*.c||" as Qt name filters
// ("label (*.a *.b)", "label (*.c)"). A label without patterns is dropped.
// Pure.
QStringList TranslateFileFilter(const QString& filter);

}  // namespace velmar
