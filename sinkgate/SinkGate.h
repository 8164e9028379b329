/* The C interface of the bridge library sinkgate.so, which plays to the sinks
 * of a PulseAudio server (or PipeWire's PulseAudio service) through the method
 * set of an ASIO driver. The program loads the library at run time and looks
 * the 22 functions up by name; nothing here is needed to link against it.
 *
 * Field widths are fixed so that the records agree byte for byte with the
 * program's own copies of them. All functions use the platform's C calling
 * convention. Text is UTF-16 (16-bit code units) where it is wide.
 *
 * Threads: every function may be called from any thread. From inside a
 * buffer-switch callback only GetSamplePosition and OutputReady may be called;
 * the others answer SG_ASE_InvalidMode there.
 */
#ifndef VELMAR_SINKGATE_H
#define VELMAR_SINKGATE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
typedef char16_t SgWideChar;
#else
#include <uchar.h>
typedef char16_t SgWideChar;
#endif

#if defined(SINKGATE_BUILDING_LIBRARY)
#define SINKGATE_API __attribute__((visibility("default")))
#else
#define SINKGATE_API
#endif

typedef int32_t SgLong;
typedef int32_t SgBool;
typedef int32_t SgError;
typedef double SgSampleRate;
typedef int32_t SgSampleType;

/* Result codes. */
#define SG_ASE_OK 0
#define SG_ASE_SUCCESS 0x3f4847a0 /* answer of a supported Future selector */
#define SG_ASE_NotPresent (-1000)
#define SG_ASE_HWMalfunction (-999)
#define SG_ASE_InvalidParameter (-998)
#define SG_ASE_InvalidMode (-997)
#define SG_ASE_SPNotAdvancing (-996)
#define SG_ASE_NoClock (-995)
#define SG_ASE_NoMemory (-994)

/* The one sample type of the bridge's channels: 32-bit little-endian integer. */
#define SG_SAMPLE_INT32LSB 18

/* Future selectors and the I/O format types they take. */
#define SG_SET_IO_FORMAT 0x23111961
#define SG_GET_IO_FORMAT 0x23111983
#define SG_CAN_DO_IO_FORMAT 0x23112004
#define SG_FORMAT_PCM 0
#define SG_FORMAT_DSD 1

/* Host message selectors that the bridge sends through asioMessage. */
#define SG_MESSAGE_SELECTOR_SUPPORTED 1
#define SG_MESSAGE_RESET_REQUEST 3 /* the sink or the server went away */
#define SG_MESSAGE_SUPPORTS_TIME_INFO 7

/* Time-info flags. */
#define SG_SYSTEM_TIME_VALID 0x1u
#define SG_SAMPLE_POSITION_VALID 0x2u
#define SG_SAMPLE_RATE_VALID 0x4u

/* Endpoint list: entries of 512 UTF-16 units, the display name in units
 * 0..255 and the identifier in units 256..511, each ending in a zero unit. */
#define SG_MAX_ENDPOINTS 64
#define SG_ENTRY_UNITS 512
#define SG_NAME_UNITS 256
#define SG_ID_UNITS 256

/* Selection flag: keep the device open across stops. */
#define SG_FLAG_KEEP_OPEN 0x10000u

#define SG_NAME_LENGTH 32

typedef struct SgClockSource {
    SgLong index;
    SgLong associatedChannel;
    SgLong associatedGroup;
    SgBool isCurrentSource;
    char name[SG_NAME_LENGTH];
} SgClockSource;

typedef struct SgChannelInfo {
    SgLong channel; /* in: the channel asked for */
    SgBool isInput; /* in */
    SgBool isActive;
    SgLong channelGroup;
    SgSampleType type;
    char name[SG_NAME_LENGTH];
} SgChannelInfo;

typedef struct SgBufferInfo {
    SgBool isInput;    /* in */
    SgLong channelNum; /* in */
    void* buffers[2];  /* out: the two halves, owned by the library */
} SgBufferInfo;

/* A 64-bit count in two 32-bit halves. */
typedef struct SgSamples {
    uint32_t hi;
    uint32_t lo;
} SgSamples;
typedef SgSamples SgTimeStamp; /* nanoseconds of CLOCK_MONOTONIC */

typedef struct SgTimeInfo {
    double speed;
    SgTimeStamp systemTime;
    SgSamples samplePosition;
    SgSampleRate sampleRate;
    uint32_t flags;
    char reserved[12];
} SgTimeInfo;

typedef struct SgTimeCode {
    double speed;
    SgSamples timeCodeSamples;
    uint32_t flags;
    char future[64];
} SgTimeCode;

typedef struct SgTime {
    SgLong reserved[4];
    SgTimeInfo timeInfo;
    SgTimeCode timeCode;
} SgTime;

/* The host's functions; the record must live from CreateBuffers to
 * DisposeBuffers. bufferSwitchTimeInfo is used when asioMessage answers 1 to
 * SG_MESSAGE_SELECTOR_SUPPORTED / SG_MESSAGE_SUPPORTS_TIME_INFO, else
 * bufferSwitch. The index names the half that the host fills now. */
typedef struct SgCallbacks {
    void (*bufferSwitch)(SgLong doubleBufferIndex, SgBool directProcess);
    void (*sampleRateDidChange)(SgSampleRate rate);
    SgLong (*asioMessage)(SgLong selector, SgLong value, void* message, double* opt);
    SgTime* (*bufferSwitchTimeInfo)(SgTime* params, SgLong doubleBufferIndex, SgBool directProcess);
} SgCallbacks;

typedef struct SgIoFormat {
    int32_t FormatType;
    char future[512 - sizeof(int32_t)];
} SgIoFormat;

/* The driver methods. */
SINKGATE_API SgError Init(void* sysHandle);
SINKGATE_API SgError Exit(void);
SINKGATE_API SgError Start(void);
SINKGATE_API SgError Stop(void);
SINKGATE_API SgError GetChannels(SgLong* numInputChannels, SgLong* numOutputChannels);
SINKGATE_API SgError GetLatencies(SgLong* inputLatency, SgLong* outputLatency);
SINKGATE_API SgError GetBufferSize(SgLong* minSize, SgLong* maxSize, SgLong* preferredSize,
                                   SgLong* granularity);
SINKGATE_API SgError CanSampleRate(SgSampleRate rate);
SINKGATE_API SgError GetSampleRate(SgSampleRate* rate);
SINKGATE_API SgError SetSampleRate(SgSampleRate rate);
SINKGATE_API SgError GetClockSources(SgClockSource* clocks, SgLong* numSources);
SINKGATE_API SgError SetClockSource(SgLong reference);
SINKGATE_API SgError GetSamplePosition(SgSamples* position, SgTimeStamp* timeStamp);
SINKGATE_API SgError GetChannelInfo(SgChannelInfo* info);
SINKGATE_API SgError CreateBuffers(SgBufferInfo* bufferInfos, SgLong numChannels, SgLong bufferSize,
                                   SgCallbacks* callbacks);
SINKGATE_API SgError DisposeBuffers(void);
SINKGATE_API SgError ControlPanel(void);
SINKGATE_API SgError Future(SgLong selector, void* opt);
SINKGATE_API SgError OutputReady(void);

/* Endpoint choice. Nonzero on success; *count tells how many entries of the
 * buffer (capacity entries of SG_ENTRY_UNITS units) were filled. */
SINKGATE_API int32_t EnumerateWASAPIDevices(SgWideChar* entries, int32_t capacity, int32_t* count);
/* Nonzero when the sink whose description equals displayName is now the
 * bridge's device; flags are kept for GetSelectedFlags. */
SINKGATE_API int32_t SelectWASAPIDevice(const SgWideChar* displayName, uint32_t flags);
SINKGATE_API uint32_t GetSelectedFlags(void);

/* Pointer types for the program's look-up by name. */
typedef SgError (*SgInitFn)(void*);
typedef SgError (*SgExitFn)(void);
typedef SgError (*SgStartFn)(void);
typedef SgError (*SgStopFn)(void);
typedef SgError (*SgGetChannelsFn)(SgLong*, SgLong*);
typedef SgError (*SgGetLatenciesFn)(SgLong*, SgLong*);
typedef SgError (*SgGetBufferSizeFn)(SgLong*, SgLong*, SgLong*, SgLong*);
typedef SgError (*SgCanSampleRateFn)(SgSampleRate);
typedef SgError (*SgGetSampleRateFn)(SgSampleRate*);
typedef SgError (*SgSetSampleRateFn)(SgSampleRate);
typedef SgError (*SgGetClockSourcesFn)(SgClockSource*, SgLong*);
typedef SgError (*SgSetClockSourceFn)(SgLong);
typedef SgError (*SgGetSamplePositionFn)(SgSamples*, SgTimeStamp*);
typedef SgError (*SgGetChannelInfoFn)(SgChannelInfo*);
typedef SgError (*SgCreateBuffersFn)(SgBufferInfo*, SgLong, SgLong, SgCallbacks*);
typedef SgError (*SgDisposeBuffersFn)(void);
typedef SgError (*SgControlPanelFn)(void);
typedef SgError (*SgFutureFn)(SgLong, void*);
typedef SgError (*SgOutputReadyFn)(void);
typedef int32_t (*SgEnumerateWASAPIDevicesFn)(SgWideChar*, int32_t, int32_t*);
typedef int32_t (*SgSelectWASAPIDeviceFn)(const SgWideChar*, uint32_t);
typedef uint32_t (*SgGetSelectedFlagsFn)(void);

#ifdef __cplusplus
}
#endif

#endif
