#pragma once

#include <string>
#include <utility>
#include <vector>

#include "toolkit/FileDialogs.h"

namespace velmar::cli {

// File dialogs answered from the command line: the save dialog gets the
// path of --save, the open dialogs are cancelled. Main thread.
class ArgumentDialogs : public ITkFileDialogs {
public:
    explicit ArgumentDialogs(std::u16string path) : path_(std::move(path)) {}
    bool OpenMany(const FileDialogRequest&, std::vector<std::u16string>*) override { return false; }
    bool OpenOne(const FileDialogRequest&, std::u16string*) override { return false; }
    bool SaveOne(const FileDialogRequest&, std::u16string* path) override
    {
        *path = path_;
        return true;
    }

private:
    std::u16string path_;
};

}  // namespace velmar::cli
