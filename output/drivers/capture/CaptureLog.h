#pragma once

#include <filesystem>
#include <string>

namespace velmar {

inline constexpr const char* kCaptureLogName = "capture.log";

// Appends one line (a newline is added) to capture.log in the folder. A log
// that cannot be written is passed over: the capture itself goes on.
void AppendCaptureLog(const std::filesystem::path& folder, const std::string& line);

}  // namespace velmar
