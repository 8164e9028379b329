/*
 * Keeps the arguments that name something to open, in their order, as absolute paths.
 */
#include "app/CAppCommandLineInfo.h"

#include <QDir>

namespace velmar {

void CAppCommandLineInfo::Parse(const QStringList& arguments)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        const bool flag = arg.startsWith(u'-');
        ParseParam(flag ? arg.mid(1) : arg, flag, i + 1 == arguments.size());
    }
}

void CAppCommandLineInfo::ParseParam(const QString& param, bool flag, bool last)
{
    // With /music as the current folder, "a.flac" is stored as "/music/a.flac"; an empty argument
    // adds nothing.
    if (!flag && !param.isEmpty())
        files_ << (QDir::isAbsolutePath(param) ? param : QDir::current().absoluteFilePath(param));
    if (last)
        shellCommand_ = kShellCommandOpenFiles;
}

}  // namespace velmar
