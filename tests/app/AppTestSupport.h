/*
 * Helpers for the GUI tests: a private configuration folder for the length of a scope, and small
 * functions that write and read whole files. ScopedConfigHome changes the process environment, so
 * it must be created before the code that looks up the configuration folder.
 */
#pragma once

#include <stdlib.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "support/WavWriter.h"

namespace velmar::test {

// Points XDG_CONFIG_HOME at a fresh folder for the life of the object.
class ScopedConfigHome {
public:
    ScopedConfigHome()
    {
        old_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path()));
    }
    // Puts the earlier value back before the temporary folder is removed with its contents.
    ~ScopedConfigHome() { qputenv("XDG_CONFIG_HOME", old_); }
    QString Path() const { return dir_.path(); }
    QString SettingsFolder() const
    {
        return dir_.path() + QStringLiteral("/VELMAR/VELMAR Audio Player");
    }
    QString IniPath() const { return SettingsFolder() + QStringLiteral("/config.ini"); }

private:
    QTemporaryDir dir_;
    QByteArray old_;
};

// A short 44.1 kHz stereo WAV file.
inline QString WriteWav(const QString& path, std::uint32_t frames = 4410)
{
    // Four bytes a frame for 16-bit stereo: the default 4410 frames give 17640 bytes, or 0.1 s.
    Bytes data(frames * 4, 3);
    WriteBytes(QFile::encodeName(path).toStdString(),
               Riff(Join({Chunk("fmt ", FmtBody(1, 2, 44100, 16)), Chunk("data", data)})));
    return path;
}

inline QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so a test that cares must check for existence
    // separately.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteFile(const QString& path, const QByteArray& bytes)
{
    // Creates the parent folders first, since QFile would not.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

}  // namespace velmar::test
