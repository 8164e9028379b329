/*
 * Walks the format once, copying plain text and turning each specifier into a body that Pad fits
 * to the width. Arguments are taken strictly in order, and a specifier with an unknown letter
 * takes one too. Length letters are skipped, because FormatArg already holds its numbers in the
 * widest type.
 */
#include "platform/TextFormat.h"

#include <vector>

namespace velmar {
namespace {

// Takes the lowest digit first and inserts each one at the front. The loop body runs once even for
// 0, which gives "0" rather than an empty text.
std::u16string Digits(unsigned long long v, unsigned base, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::u16string s;
    do {
        s.insert(s.begin(), static_cast<char16_t>(digits[v % base]));
        v /= base;
    } while (v != 0);
    return s;
}

// A body that reaches the width goes out whole, never cut. left wins over zero, since zeros after
// a number would change its value.
void Pad(std::u16string& out, std::u16string body, std::size_t width, bool left, bool zero)
{
    if (body.size() >= width) {
        out += body;
        return;
    }
    const std::size_t fill = width - body.size();
    if (left) {
        out += body;
        out.append(fill, u' ');
    } else if (zero) {
        // The zeros go between sign and digits: -5 at width 4 becomes -005.
        std::size_t signLen = (!body.empty() && body[0] == u'-') ? 1 : 0;
        out.append(body, 0, signLen);
        out.append(fill, u'0');
        out.append(body, signLen);
    } else {
        out.append(fill, u' ');
        out += body;
    }
}

}  // namespace

std::u16string FormatText(std::u16string_view format, std::initializer_list<FormatArg> args)
{
    std::vector<const FormatArg*> list;
    for (const FormatArg& a : args)
        list.push_back(&a);
    std::size_t next = 0;
    std::u16string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char16_t c = format[i];
        if (c != u'%' || i + 1 >= format.size()) {
            out.push_back(c);
            continue;
        }
        std::size_t j = i + 1;
        if (format[j] == u'%') {
            out.push_back(u'%');
            i = j;
            continue;
        }
        bool left = false;
        bool zero = false;
        // In %02d the 0 is taken here as a flag and 2 is the width. In %10d this loop stops at the
        // 1, so the 0 belongs to the width.
        for (; j < format.size() && (format[j] == u'-' || format[j] == u'0'); ++j)
            (format[j] == u'-' ? left : zero) = true;
        std::size_t width = 0;
        for (; j < format.size() && format[j] >= u'0' && format[j] <= u'9'; ++j)
            width = width * 10 + static_cast<std::size_t>(format[j] - u'0');
        while (j < format.size() && (format[j] == u'l' || format[j] == u'h' || format[j] == u'z'))
            ++j;
        // A specifier cut off before its letter is copied as it stands: "50%3" stays "50%3".
        if (j >= format.size()) {
            out.append(format.substr(i));
            break;
        }
        const char16_t conv = format[j];
        i = j;
        const FormatArg* arg = next < list.size() ? list[next++] : nullptr;
        if (arg == nullptr)
            continue;
        const auto& v = arg->Value();
        std::u16string body;
        if (conv == u's') {
            // A number given to %s leaves the body empty, so only the padding appears.
            if (const auto* s = std::get_if<std::u16string_view>(&v))
                body = *s;
            Pad(out, body, width, left, false);
            continue;
        }
        // Both stay 0 when the argument is a text, so %d then prints 0.
        long long sv = 0;
        unsigned long long uv = 0;
        if (const auto* s = std::get_if<long long>(&v)) {
            sv = *s;
            uv = static_cast<unsigned long long>(*s);
        } else if (const auto* u = std::get_if<unsigned long long>(&v)) {
            sv = static_cast<long long>(*u);
            uv = *u;
        }
        switch (conv) {
            case u'd':
            case u'i':
                // Negating as unsigned also works for the lowest long long, whose magnitude does
                // not fit the signed type.
                body = sv < 0 ? u"-" + Digits(0ull - static_cast<unsigned long long>(sv), 10, false)
                              : Digits(static_cast<unsigned long long>(sv), 10, false);
                break;
            case u'u':
                body = Digits(uv, 10, false);
                break;
            case u'x':
            case u'X':
                body = Digits(uv, 16, conv == u'X');
                break;
            case u'c':
                body.push_back(static_cast<char16_t>(uv));
                break;
            default:
                body = std::u16string(format.substr(i, 1));
                break;
        }
        Pad(out, body, width, left, zero);
    }
    return out;
}

}  // namespace velmar
