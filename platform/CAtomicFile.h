#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmar {

// Replaces a file so that a crash or a full disk never leaves it half
// written: the new contents go to a temporary file in the same folder, which
// is flushed to disk and renamed over the target; the folder is flushed
// afterwards so that the rename itself survives a power cut. Until Commit
// the old file is untouched; a writer destroyed without Commit removes its
// temporary file. One thread uses an object; no locks.
class CAtomicFile {
public:
    explicit CAtomicFile(std::filesystem::path target);
    ~CAtomicFile();
    CAtomicFile(const CAtomicFile&) = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;

    // Creates the temporary file (with the old file's permissions, or 0644),
    // locked while this writer holds it. Temporaries of the same name that
    // an earlier writer left behind (killed before its rename: no lock held)
    // are removed first.
    bool Open(std::string* error = nullptr);
    bool Write(std::string_view data, std::string* error = nullptr);
    // Flushes, renames over the target and flushes the folder.
    bool Commit(std::string* error = nullptr);

    const std::string& TempPath() const { return temp_; }

private:
    void Discard();

    std::filesystem::path target_;
    std::string temp_;
    int fd_ = -1;
    bool failed_ = false;
};

// The whole file in one step.
bool WriteFileAtomically(const std::filesystem::path& target, std::string_view data,
                         std::string* error = nullptr);

}  // namespace velmar
