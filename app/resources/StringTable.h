#pragma once

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>

#include "platform/TextFormat.h"

namespace velmar {

// The GUI's string table (app/resources/strings.txt, compiled in), keyed by
// the system's string ids; the engine's own texts are looked up in the
// engine. Loaded once on first use; read from any thread afterwards.
std::optional<QString> LoadAppString(std::uint32_t id);
// Registers the compiled-in resources (strings, icon); safe to call again.
void EnsureAppResources();
// Every id of the GUI's table, in file order.
std::vector<std::uint32_t> AppStringIds();

// A missing string resource: the framework's failure exception.
class CResourceException : public std::runtime_error {
public:
    explicit CResourceException(std::uint32_t id);
    std::uint32_t Id() const { return id_; }

private:
    std::uint32_t id_;
};

// Loads string `id` and formats it printf-style with the arguments; throws
// CResourceException when the id does not exist.
QString LoadFormattedString(std::uint32_t id, std::initializer_list<FormatArg> args = {});

// The text of `id`, or `fallback` when it does not exist (menus keep their text).
QString AppStringOr(std::uint32_t id, const QString& fallback);

}  // namespace velmar
