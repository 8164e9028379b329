/*
 * Turns the toolkit's filter text into Qt name filters and reads a save suffix back out of such a
 * filter. The second function relies on the "label (patterns)" form that the first one writes.
 */
#include "app/dialogs/FileDialogFilter.h"

namespace velmar {

QStringList TranslateFileFilter(const QString& filter)
{
    QStringList out;
    const QStringList parts = filter.split(u'|');
    // Walks label and pattern pairs; a last label without a partner is ignored.
    // "Audio|*.wav;*.mp3||" gives "Audio (*.wav *.mp3)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& label = parts[i];
        if (label.isEmpty())
            break;  // "||" ends the list
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
            const QString trimmed = p.trimmed();
            if (!trimmed.isEmpty())
                patterns << trimmed;
        }
        if (patterns.isEmpty())
            continue;
        out << QStringLiteral("%1 (%2)").arg(label, patterns.join(u' '));
    }
    return out;
}

QString SuffixForFilter(const QString& nameFilter, const QString& fallback)
{
    // The last parentheses are used, so a label may contain its own: "Music (all) (*.ppl)" gives
    // "ppl".
    const qsizetype open = nameFilter.lastIndexOf(u'(');
    const qsizetype close = nameFilter.lastIndexOf(u')');
    if (open < 0 || close < open)
        return fallback;
    const QStringList patterns =
        nameFilter.mid(open + 1, close - open - 1).split(u' ', Qt::SkipEmptyParts);
    if (patterns.isEmpty() || !patterns.first().startsWith(QStringLiteral("*.")))
        return fallback;
    // Everything after "*." is kept, so "*.tar.gz" gives "tar.gz", while "*.*" gives the fallback.
    const QString suffix = patterns.first().mid(2);
    if (suffix.isEmpty() || suffix.contains(u'*') || suffix.contains(u'?') || suffix.contains(u'['))
        return fallback;
    return suffix;
}

}  // namespace velmar
