#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace velmar {

// One argument of FormatText: a signed or unsigned number or a wide text.
class FormatArg {
public:
    template <class T>
    requires std::is_integral_v<T> FormatArg(
        T v)  // NOLINT: implicit on purpose, arguments are written inline
    {
        if constexpr (std::is_signed_v<T>)
            value_ = static_cast<long long>(v);
        else
            value_ = static_cast<unsigned long long>(v);
    }
    FormatArg(std::u16string_view s) : value_(s) {}                             // NOLINT
    FormatArg(const std::u16string& s) : value_(std::u16string_view(s)) {}      // NOLINT
    FormatArg(const char16_t* s) : value_(std::u16string_view(s ? s : u"")) {}  // NOLINT

    const std::variant<long long, unsigned long long, std::u16string_view>& Value() const
    {
        return value_;
    }

private:
    std::variant<long long, unsigned long long, std::u16string_view> value_;
};

// printf-style formatting of the system's texts ("%d:%02d", "Track %02d", "%s").
// Understands %%, flags '-' and '0', a width, and d i u x X s c; a missing
// argument formats as nothing, a surplus one is ignored, so a wrong string
// table entry never reads past the arguments.
std::u16string FormatText(std::u16string_view format, std::initializer_list<FormatArg> args);

}  // namespace velmar
