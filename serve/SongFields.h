#pragma once

// The fields that describe one song in replies: file, tags, time, format,
// and its place and id in the queue. Pure.

#include <cstdint>
#include <string>

#include "core/TrackInfo.h"

namespace velmar::serve {

// "44100:16:2" for PCM, "dsd64:2" for DSD; empty when the format is unknown.
std::string AudioFormatText(const TrackInfo& track);

// Whole and exact seconds of the track itself (a cue track: its part of the file).
double TrackDurationSeconds(const TrackInfo& track);

struct SongRecord;

// The index's record of a track that a reader gave.
void FillRecord(const TrackInfo& track, SongRecord* song);
// A song of the index in replies: the same fields as AppendSong, and the
// file's modification time.
void AppendRecord(std::string& out, const SongRecord& song);

// "2026-01-31T12:00:00Z".
std::string IsoTime(std::int64_t seconds);

// pos and id below 0 are left out.
void AppendSong(std::string& out, const TrackInfo& track, const std::string& uri, std::int64_t pos,
                std::int64_t id);

}  // namespace velmar::serve
