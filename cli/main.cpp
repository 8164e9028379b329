// velmar-play: the player on the command line, driving the same toolkit
// calls as the GUI.
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "VersionInfo.h"
#include "platform/Clock.h"
#include "platform/PathParts.h"
#include "platform/TextConvert.h"
#include "toolkit/PlaylistCtrl.h"
#include "toolkit/Toolkit.h"

namespace {

using namespace velmar;

// Prints the toolkit's reports as they come, from whichever thread.
class ConsoleCallback : public ITkCallback {
public:
    void OnBeforePlay() override { Print("before play"); }
    void OnPlayStateChanged(std::int32_t kind, std::intptr_t data) override
    {
        if (kind == kPlayStatePlaying) {
            auto* info = reinterpret_cast<PlayingInfo*>(data);
            Print("playing track " + std::to_string(info->index + 1) + " (" +
                  std::to_string(info->lengthSeconds) + " s)");
            delete info;
        } else {
            Print("play state " + std::to_string(kind) + " " + std::to_string(data));
        }
    }
    void OnPlayTime(std::int32_t track, std::int32_t playlist) override
    {
        Print("time " + std::to_string(track) + " / " + std::to_string(playlist));
    }
    void OnPlaylistChanged(std::int32_t kind) override
    {
        Print("playlist changed " + std::to_string(kind));
    }
    void OnReservedFlag(bool) override {}
    void OnReserved() override {}
    void OnTrackTitle(std::u16string* title, bool) override
    {
        Print("cannot play " + Utf16ToUtf8(*title));
        delete title;
    }

private:
    void Print(const std::string& line)
    {
        std::lock_guard lock(mutex_);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
    std::mutex mutex_;
};

// The rows of a console list: nothing is drawn, marks and selection are kept.
class ConsoleList : public IListControl, public IPlaylistViewCtrl {
public:
    std::int32_t GetItemCount() override
    {
        std::lock_guard lock(mutex_);
        return static_cast<std::int32_t>(images_.size());
    }
    std::int32_t GetItemImage(std::int32_t row) override
    {
        std::lock_guard lock(mutex_);
        return Valid(row) ? images_[static_cast<std::size_t>(row)] : 0;
    }
    void SetItemImage(std::int32_t row, std::int32_t image) override
    {
        std::lock_guard lock(mutex_);
        if (Valid(row))
            images_[static_cast<std::size_t>(row)] = image;
    }
    void RedrawItem(std::int32_t) override {}
    std::int32_t GetSelectedCount() override { return 0; }
    std::int32_t GetNextSelected(std::int32_t) override { return -1; }
    ListPoint ClientToScreen(ListPoint p) override { return p; }
    void SetReorderEnabled(bool) override {}
    void SetMinColumnWidth(std::int32_t) override {}
    void SetDropEnabled(bool) override {}
    bool GetDropPoint(std::int32_t* point) override { return point != nullptr; }

    void AddRow()
    {
        std::lock_guard lock(mutex_);
        images_.push_back(0);
    }

private:
    bool Valid(std::int32_t row) const
    {
        return row >= 0 && static_cast<std::size_t>(row) < images_.size();
    }
    std::mutex mutex_;
    std::vector<int> images_;
};

int Usage()
{
    std::printf(
        "usage: velmar-play [--shuffle] FILE...\n"
        "Builds a playlist of the files and runs it through the playback toolkit.\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> files;
    bool shuffle = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
            return Usage();
        if (arg == "--version") {
            std::printf("%s %s\n", version::kProductName, version::kFileVersion);
            return 0;
        }
        if (arg == "--shuffle")
            shuffle = true;
        else
            files.push_back(arg);
    }

    ConsoleCallback callback;
    ConsoleList list;
    int viewWindow = 0;
    TkInitParams params{&callback, &list, &list, &viewWindow};
    if (TkInitialize(&params) != kTkOk) {
        std::fprintf(stderr, "velmar-play: the playback toolkit did not start\n");
        return 1;
    }
    std::shared_ptr<CPlaylistCtrl> playlist = TkGetPlaylist();
    for (const std::string& file : files) {
        const std::u16string path = Utf8ToUtf16(file);
        if (!TkIsSupportedFile(path)) {
            std::printf("skipped (not a playable file type): %s\n", file.c_str());
            continue;
        }
        TrackInfo track;
        track.path = path;
        track.fileName = std::u16string(PathFileName(path));
        (*playlist)->Append(track);
        list.AddRow();
    }
    TkSetShuffle(shuffle);
    (*playlist)->SetShuffle(shuffle, -1);
    std::printf("%d tracks in the playlist; play order:", (*playlist)->GetCount());
    for (std::int32_t index : (*playlist)->PlayOrder()) {
        TrackInfo t;
        (*playlist)->GetTrack(index, t);
        std::printf(" %s", Utf16ToUtf8(t.fileName).c_str());
    }
    std::printf("\n");
    TkTerminate();
    return 0;
}
