#pragma once

// The records, codes and selectors that the output devices exchange with the
// player: the driver method set of the built-in drivers and the C functions of
// the bridge library use them. Field widths are fixed so that the bridge, built
// on its own, agrees with the program byte for byte.

#include <cstdint>

namespace velmar {

using AsioLong = std::int32_t;
using ASIOBool = std::int32_t;
using ASIOError = std::int32_t;
using ASIOSampleRate = double;
using ASIOSampleType = std::int32_t;

inline constexpr ASIOBool ASIOFalse = 0;
inline constexpr ASIOBool ASIOTrue = 1;

// Result codes.
inline constexpr ASIOError ASE_OK = 0;
inline constexpr ASIOError ASE_SUCCESS = 0x3f4847a0;  // a supported ASIOFuture selector
inline constexpr ASIOError ASE_NotPresent = -1000;
inline constexpr ASIOError ASE_HWMalfunction = -999;
inline constexpr ASIOError ASE_InvalidParameter = -998;
inline constexpr ASIOError ASE_InvalidMode = -997;
inline constexpr ASIOError ASE_SPNotAdvancing = -996;
inline constexpr ASIOError ASE_NoClock = -995;
inline constexpr ASIOError ASE_NoMemory = -994;

// Sample types of a channel.
inline constexpr ASIOSampleType ASIOSTInt16MSB = 0;
inline constexpr ASIOSampleType ASIOSTInt24MSB = 1;
inline constexpr ASIOSampleType ASIOSTInt32MSB = 2;
inline constexpr ASIOSampleType ASIOSTFloat32MSB = 3;
inline constexpr ASIOSampleType ASIOSTFloat64MSB = 4;
inline constexpr ASIOSampleType ASIOSTInt32MSB16 = 8;
inline constexpr ASIOSampleType ASIOSTInt32MSB18 = 9;
inline constexpr ASIOSampleType ASIOSTInt32MSB20 = 10;
inline constexpr ASIOSampleType ASIOSTInt32MSB24 = 11;
inline constexpr ASIOSampleType ASIOSTInt16LSB = 16;
inline constexpr ASIOSampleType ASIOSTInt24LSB = 17;
inline constexpr ASIOSampleType ASIOSTInt32LSB = 18;
inline constexpr ASIOSampleType ASIOSTFloat32LSB = 19;
inline constexpr ASIOSampleType ASIOSTFloat64LSB = 20;
inline constexpr ASIOSampleType ASIOSTInt32LSB16 = 24;
inline constexpr ASIOSampleType ASIOSTInt32LSB18 = 25;
inline constexpr ASIOSampleType ASIOSTInt32LSB20 = 26;
inline constexpr ASIOSampleType ASIOSTInt32LSB24 = 27;
inline constexpr ASIOSampleType ASIOSTDSDInt8LSB1 = 32;
inline constexpr ASIOSampleType ASIOSTDSDInt8MSB1 = 33;  // 8 DSD bits a byte, earliest bit first
inline constexpr ASIOSampleType ASIOSTDSDInt8NER8 = 40;

// Selectors of ASIOFuture.
inline constexpr AsioLong kAsioSetIoFormat = 0x23111961;
inline constexpr AsioLong kAsioGetIoFormat = 0x23111983;
inline constexpr AsioLong kAsioCanDoIoFormat = 0x23112004;
// Our own selector, asked before canSampleRate: opt points to an AsioLong with
// the significant bits of the PCM data to come. A driver that has to narrow
// the samples then refuses the rates it cannot carry without loss. Drivers
// that do not know it answer an error, which changes nothing.
inline constexpr AsioLong kVelmarSetSourceBits = 0x56454c01;
// Our own selector, asked just before a stop that is a pause (opt unused): a
// driver whose device still holds queued samples at that stop keeps them and
// plays them first at the next start, so that a pause loses nothing. Any other
// stop, and new buffers or a new rate, forget them. Drivers that do not know
// it answer an error; their queue is lost at a pause as at any stop.
inline constexpr AsioLong kVelmarPauseNextStop = 0x56454c03;
// Our own selector, for a device that renders the music into a file instead of
// playing it: opt points to a VelmarMusicRange, the samples of the run (counted
// from the first sample of its first buffer half) that hold music. The device
// keeps only those: no silence before the first track, none after the last
// sample. Asked after createBuffers (new buffers forget it) and before each
// start; the end may come after the switch that held it, before the stop.
// Devices that record what a DAC would receive answer an error.
inline constexpr AsioLong kVelmarMusicRange = 0x56454c05;
inline constexpr std::uint64_t kVelmarMusicToTheStop = ~std::uint64_t{0};
struct VelmarMusicRange {
    std::uint64_t first = 0;
    std::uint64_t end = kVelmarMusicToTheStop;  // one past the last sample
};

// Selectors of the host's asioMessage callback.
inline constexpr AsioLong kAsioSelectorSupported = 1;
inline constexpr AsioLong kAsioEngineVersion = 2;
inline constexpr AsioLong kAsioResetRequest = 3;
inline constexpr AsioLong kAsioBufferSizeChange = 4;
inline constexpr AsioLong kAsioResyncRequest = 5;
inline constexpr AsioLong kAsioLatenciesChanged = 6;
inline constexpr AsioLong kAsioSupportsTimeInfo = 7;
inline constexpr AsioLong kAsioSupportsTimeCode = 8;
inline constexpr AsioLong kAsioMMCCommand = 9;
inline constexpr AsioLong kAsioSupportsInputMonitor = 10;
// Our own selector, for a driver paced by the data instead of a clock: asked
// from the driver's own thread before each buffer switch, never from inside
// one. message points to a VelmarDataWaiter that the host keeps and calls
// when data arrive. value kVelmarAskHalf: answers 1 when the next buffer
// switch finds a whole half of data or the end of the stream, 0 when the
// driver should wait for the waiter's call. value kVelmarForgetWaiter (the
// run ends): the host forgets that waiter and never calls it again. Hosts that
// do not know the selector answer 0 to kAsioSelectorSupported, and the driver
// then calls as fast as it can.
inline constexpr AsioLong kVelmarNextHalfReady = 0x56454c02;
inline constexpr AsioLong kVelmarAskHalf = 0;
inline constexpr AsioLong kVelmarForgetWaiter = 1;

struct VelmarDataWaiter {
    void (*wake)(void* context);  // any thread; must not call back into the host
    void* context;
};

inline constexpr int kAsioNameLength = 32;
inline constexpr int kAsioErrorMessageLength = 124;

struct ASIODriverInfo {
    AsioLong asioVersion;
    AsioLong driverVersion;
    char name[kAsioNameLength];
    char errorMessage[kAsioErrorMessageLength];
    void* sysRef;
};

struct ASIOClockSource {
    AsioLong index;
    AsioLong associatedChannel;
    AsioLong associatedGroup;
    ASIOBool isCurrentSource;
    char name[kAsioNameLength];
};

struct ASIOChannelInfo {
    AsioLong channel;
    ASIOBool isInput;
    ASIOBool isActive;
    AsioLong channelGroup;
    ASIOSampleType type;
    char name[kAsioNameLength];
};

struct ASIOBufferInfo {
    ASIOBool isInput;
    AsioLong channelNum;
    void* buffers[2];
};

// A 64-bit count split into two 32-bit halves.
struct ASIOSamples {
    std::uint32_t hi;
    std::uint32_t lo;
};
using ASIOTimeStamp = ASIOSamples;  // nanoseconds of the monotonic clock

constexpr std::uint64_t AsioToUint64(const ASIOSamples& v)
{
    return (static_cast<std::uint64_t>(v.hi) << 32) | v.lo;
}
constexpr ASIOSamples AsioFromUint64(std::uint64_t v)
{
    return {static_cast<std::uint32_t>(v >> 32), static_cast<std::uint32_t>(v)};
}

// Flags of AsioTimeInfo.
inline constexpr std::uint32_t kSystemTimeValid = 1u << 0;
inline constexpr std::uint32_t kSamplePositionValid = 1u << 1;
inline constexpr std::uint32_t kSampleRateValid = 1u << 2;
inline constexpr std::uint32_t kSpeedValid = 1u << 3;
inline constexpr std::uint32_t kSampleRateChanged = 1u << 4;
inline constexpr std::uint32_t kClockSourceChanged = 1u << 5;

struct AsioTimeInfo {
    double speed;
    ASIOTimeStamp systemTime;
    ASIOSamples samplePosition;
    ASIOSampleRate sampleRate;
    std::uint32_t flags;
    char reserved[12];
};

struct ASIOTimeCode {
    double speed;
    ASIOSamples timeCodeSamples;
    std::uint32_t flags;
    char future[64];
};

struct ASIOTime {
    AsioLong reserved[4];
    AsioTimeInfo timeInfo;
    ASIOTimeCode timeCode;
};

// The host's functions that a driver calls; the record belongs to the host
// and lives from ASIOCreateBuffers to ASIODisposeBuffers.
struct ASIOCallbacks {
    void (*bufferSwitch)(AsioLong doubleBufferIndex, ASIOBool directProcess);
    void (*sampleRateDidChange)(ASIOSampleRate rate);
    AsioLong (*asioMessage)(AsioLong selector, AsioLong value, void* message, double* opt);
    ASIOTime* (*bufferSwitchTimeInfo)(ASIOTime* params, AsioLong doubleBufferIndex,
                                      ASIOBool directProcess);
};

// I/O format of kAsioCanDoIoFormat / kAsioSetIoFormat / kAsioGetIoFormat.
using ASIOIoFormatType = std::int32_t;
inline constexpr ASIOIoFormatType kASIOFormatInvalid = -1;
inline constexpr ASIOIoFormatType kASIOPCMFormat = 0;
inline constexpr ASIOIoFormatType kASIODSDFormat = 1;

struct ASIOIoFormat {
    ASIOIoFormatType FormatType;
    char future[512 - sizeof(ASIOIoFormatType)];
};

}  // namespace velmar
