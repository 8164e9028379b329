#pragma once

#include <QStringList>

namespace velmar {

// The command line: every argument that is not a flag names a file,
// playlist or folder to add, in order. On Linux an absolute path starts
// with "/", so only "-" marks a flag; flags are ignored. Relative paths are
// made absolute against the current folder, because the running instance
// that receives them works in another one. Pure apart from that folder.
class CAppCommandLineInfo {
public:
    static constexpr int kShellCommandOpenFiles = 9;

    explicit CAppCommandLineInfo(bool createWindow) : createWindow_(createWindow) {}

    // arguments: without the program name.
    void Parse(const QStringList& arguments);
    void ParseParam(const QString& param, bool flag, bool last);

    bool CreateWindow() const { return createWindow_; }
    const QStringList& Files() const { return files_; }
    int ShellCommand() const { return shellCommand_; }

private:
    bool createWindow_;
    QStringList files_;
    int shellCommand_ = kShellCommandOpenFiles;
};

}  // namespace velmar
