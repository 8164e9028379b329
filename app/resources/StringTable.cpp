/*
 * Looks up texts by number, first in the compiled-in table and then among the engine's strings, so
 * an entry in the table overrides the engine's. The table is read from the resource on first use
 * and kept for the life of the process. The lookup answers an empty optional for an unknown id;
 * LoadFormattedString turns that into an exception and AppStringOr into a fallback.
 */
#include "app/resources/StringTable.h"

#include <QFile>
#include <QHash>
#include <string>
#include <vector>

#include "core/EngineStrings.h"

// The compiled-in resources live in a static library: registered on first use.
static void InitAppResources()
{
    // The macro declares a function at global scope, so it must stand outside any namespace.
    Q_INIT_RESOURCE(app);
}

namespace velmar {
namespace {

struct Table {
    QHash<std::uint32_t, QString> texts;
    std::vector<std::uint32_t> order;
};

QString Unescape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A backslash before a character other than n or t yields that character, so two give one;
        // a lone one at the end is kept.
        if (c == u'\\' && i + 1 < text.size()) {
            const QChar next = text[++i];
            out += next == u'n' ? QChar(u'\n') : next == u't' ? QChar(u'\t') : next;
        } else {
            out += c;
        }
    }
    return out;
}

Table LoadTable()
{
    Table table;
    InitAppResources();
    QFile file(QStringLiteral(":/velmar/strings.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return table;
    // The lines are views into this string, so it must outlive the loop.
    const QString all = QString::fromUtf8(file.readAll());
    for (QStringView line : QStringView(all).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype tab = line.indexOf(u'\t');
        if (tab <= 0)
            continue;
        bool ok = false;
        const std::uint32_t id = line.left(tab).toUInt(&ok);
        // The first entry for an id wins, which also keeps order free of duplicates.
        if (!ok || table.texts.contains(id))
            continue;
        table.texts.insert(id, Unescape(line.mid(tab + 1)));
        table.order.push_back(id);
    }
    return table;
}

const Table& TheTable()
{
    static const Table table = LoadTable();
    return table;
}

}  // namespace

std::optional<QString> LoadAppString(std::uint32_t id)
{
    const Table& table = TheTable();
    if (const auto it = table.texts.constFind(id); it != table.texts.constEnd())
        return *it;
    const std::u16string_view engine = EngineString(id);
    // An empty engine text counts as missing, whereas an empty text in the table counts as found.
    if (!engine.empty())
        return QString::fromUtf16(engine.data(), static_cast<qsizetype>(engine.size()));
    return std::nullopt;
}

void EnsureAppResources()
{
    (void)TheTable();
}

std::vector<std::uint32_t> AppStringIds()
{
    return TheTable().order;
}

CResourceException::CResourceException(std::uint32_t id)
    : std::runtime_error("string resource " + std::to_string(id) + " is missing"), id_(id)
{
}

QString LoadFormattedString(std::uint32_t id, std::initializer_list<FormatArg> args)
{
    const std::optional<QString> format = LoadAppString(id);
    if (!format)
        throw CResourceException(id);
    const std::u16string text = FormatText(format->toStdU16String(), args);
    return QString::fromStdU16String(text);
}

QString AppStringOr(std::uint32_t id, const QString& fallback)
{
    return LoadAppString(id).value_or(fallback);
}

}  // namespace velmar
