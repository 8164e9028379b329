/*
 * Turns results, device failures and what reading a track met into finished UTF-16 lines for the
 * user. Nearly all follow one path: a string id is looked up with EngineString and FormatText
 * fills its placeholders from a braced list, whose order must match the placeholders in that text.
 * ErrorTextForCode feeds known numbers into ErrorText, and DamageText builds its positions with
 * PlayTimeText. No function here keeps state between calls.
 */
#include "core/ErrorTexts.h"

#include <algorithm>

#include "core/EngineStrings.h"
#include "platform/TextFormat.h"

namespace velmar {

std::u16string ErrorText(SourceResult result, const std::u16string& path)
{
    switch (result) {
        case SourceResult::Ok:
        case SourceResult::EndOfData:
            return {};
        case SourceResult::BadArgument:
            return std::u16string(EngineString(kStrParameterError));
        case SourceResult::WrongState:
            return std::u16string(EngineString(kStrSequenceError));
        case SourceResult::CannotOpen:
            return FormatText(EngineString(kStrCantOpenFile), {path});
        case SourceResult::BadFormat:
            return FormatText(EngineString(kStrBrokenFile), {path});
        case SourceResult::NoMemory:
            return FormatText(EngineString(kStrNoMemoryForFile), {path});
        case SourceResult::ReadFailed:
            return FormatText(EngineString(kStrReadError), {path});
        case SourceResult::TooLarge:
            return FormatText(EngineString(kStrTooLargeFile), {path});
    }
    // Reached only by a value that names no enumerator. With no default label above, a compiler
    // can warn when a new result is left out of the switch.
    return FormatText(EngineString(kStrUnknownError), {static_cast<std::uint32_t>(CodeOf(result))});
}

std::u16string ErrorTextForCode(std::int32_t code, const std::u16string& path)
{
    // Known codes share ErrorText's wording, so 0 and -1200 give an empty text here too. Others
    // are shown as unsigned: -5 is passed on as 4294967291.
    if (const std::optional<SourceResult> result = SourceResultFromCode(code))
        return ErrorText(*result, path);
    return FormatText(EngineString(kStrUnknownError), {static_cast<std::uint32_t>(code)});
}

std::u16string DeviceUnavailableText(const std::u16string& device)
{
    return FormatText(EngineString(kStrDeviceUnavailable), {device});
}

// The range test also sends NaN to 0, since both comparisons fail for it, and keeps the cast
// within what long long can hold.
std::u16string UnsupportedFormatText(const std::u16string& device, bool dsd, double sampleRate)
{
    // Truncated like an integer cast; out-of-range rates show as 0.
    const long long rate =
        sampleRate >= 0 && sampleRate < 9.0e18 ? static_cast<long long>(sampleRate) : 0;
    return FormatText(EngineString(kStrUnsupportedFormat), {device, dsd ? u"DSD" : u"PCM", rate});
}

std::u16string TooFewChannelsText(const std::u16string& device, int deviceChannels,
                                  int sourceChannels)
{
    return FormatText(
        EngineString(kStrTooFewChannels),
        {device, static_cast<long long>(deviceChannels), static_cast<long long>(sourceChannels)});
}

std::u16string DeviceErrorText(std::int32_t driverCode)
{
    return FormatText(EngineString(kStrDeviceError), {driverCode});
}

std::u16string DeviceStoppedText(const std::u16string& device)
{
    return FormatText(EngineString(kStrDeviceStopped), {device});
}

std::u16string PlayTimeText(std::uint64_t frames, std::uint32_t rate)
{
    // A zero rate gives 0:00 instead of a division by zero.
    const std::uint64_t seconds = rate != 0 ? frames / rate : 0;
    // 3723 seconds gives 1, 62 % 60 = 2 and 3, shown as 1:02:03.
    if (seconds >= 3600)
        return FormatText(u"%u:%02u:%02u", {seconds / 3600, seconds / 60 % 60, seconds % 60});
    return FormatText(u"%u:%02u", {seconds / 60, seconds % 60});
}

std::u16string DamageText(const TrackDamage& damage, const std::u16string& path)
{
    // The divisions by the rate below rely on this early return.
    if (!damage.Any() || damage.rate == 0)
        return {};
    std::u16string text;
    auto add = [&text](std::u16string line) {
        if (!text.empty())
            text += u"; ";
        text += line;
    };
    if (damage.firstDamaged != TrackDamage::kNone && damage.silencedFrames != 0) {
        // Hundredths of a second, never shown as 0.00 for a loss of a few samples.
        const std::uint64_t hundredths = std::max<std::uint64_t>(
            1, (damage.silencedFrames * 100 + damage.rate / 2) / damage.rate);
        // At 44100, 66150 silenced frames round to 150 hundredths, shown as 1.50; 100 frames round
        // to 0 and are raised to 1, shown as 0.01.
        const std::u16string seconds = FormatText(u"%u.%02u", {hundredths / 100, hundredths % 100});
        add(FormatText(EngineString(kStrDamagedFile),
                       {PlayTimeText(damage.firstDamaged, damage.rate), seconds, path}));
    }
    // At most one of these three is added, after any damage text; a format change hides an early
    // end.
    if (damage.formatChangedAt != TrackDamage::kNone)
        add(FormatText(EngineString(kStrFormatChanges),
                       {PlayTimeText(damage.formatChangedAt, damage.rate), path}));
    else if (damage.endedAt != TrackDamage::kNone)
        add(FormatText(EngineString(kStrFileEndsEarly),
                       {PlayTimeText(damage.endedAt, damage.rate),
                        PlayTimeText(damage.totalFrames, damage.rate), path}));
    else if (damage.longerThanClaimed)
        add(FormatText(EngineString(kStrFileLongerThanHeader),
                       {PlayTimeText(damage.totalFrames, damage.rate), path}));
    return text;
}

std::u16string DeviceFailedText(const std::u16string& device, const std::u16string& reason)
{
    // The reason comes before the device, the reverse of the parameters, because the text names
    // them in that order.
    return FormatText(EngineString(kStrDeviceFailed), {reason, device});
}

}  // namespace velmar
