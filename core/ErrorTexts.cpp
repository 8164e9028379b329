#include "core/ErrorTexts.h"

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
    return FormatText(EngineString(kStrUnknownError), {static_cast<std::uint32_t>(CodeOf(result))});
}

std::u16string ErrorTextForCode(std::int32_t code, const std::u16string& path)
{
    if (const std::optional<SourceResult> result = SourceResultFromCode(code))
        return ErrorText(*result, path);
    return FormatText(EngineString(kStrUnknownError), {static_cast<std::uint32_t>(code)});
}

std::u16string DeviceUnavailableText(const std::u16string& device)
{
    return FormatText(EngineString(kStrDeviceUnavailable), {device});
}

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

}  // namespace velmar
