/*
 * Turns error codes and device details into finished messages. Each function picks a template from
 * EngineString and, where it has places to fill, passes it to FormatText with arguments in the
 * template's order. No state is kept, and the results are strings the caller owns.
 */
#include "core/ErrorTexts.h"

#include "core/EngineStrings.h"
#include "platform/TextFormat.h"

namespace velmar {

std::u16string ErrorTextForCode(std::int32_t code, const std::u16string& path)
{
    switch (code) {
        case 0:
        case -1200:
            return {};
        case -1000:
            return std::u16string(EngineString(kStrParameterError));
        case -1001:
            return std::u16string(EngineString(kStrSequenceError));
        case -1100:
            return FormatText(EngineString(kStrCantOpenFile), {path});
        case -1101:
            return FormatText(EngineString(kStrBrokenFile), {path});
        case -1102:
            return FormatText(EngineString(kStrNoMemoryForFile), {path});
        case -1103:
            return FormatText(EngineString(kStrReadError), {path});
        case -1104:
            return FormatText(EngineString(kStrTooLargeFile), {path});
        default:
            // The cast shows a negative code as its 32-bit pattern: -1105 becomes fffffbaf.
            return FormatText(EngineString(kStrUnknownError), {static_cast<std::uint32_t>(code)});
    }
}

std::u16string DeviceUnavailableText(const std::u16string& device)
{
    return FormatText(EngineString(kStrDeviceUnavailable), {device});
}

// The range is tested before the cast because converting a value that does not fit is undefined.
// NaN fails the comparisons too and gives 0.
std::u16string UnsupportedFormatText(const std::u16string& device, bool dsd, double sampleRate)
{
    // Truncated like an integer cast; out-of-range rates show as 0.
    const long long rate =
        sampleRate >= 0 && sampleRate < 9.0e18 ? static_cast<long long>(sampleRate) : 0;
    return FormatText(EngineString(kStrUnsupportedFormat), {device, dsd ? u"DSD" : u"PCM", rate});
}

std::u16string DeviceErrorText(std::int32_t driverCode)
{
    return FormatText(EngineString(kStrDeviceError), {driverCode});
}

std::u16string DeviceStoppedText(const std::u16string& device)
{
    return FormatText(EngineString(kStrDeviceStopped), {device});
}

}  // namespace velmar
