#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/TrackInfo.h"

namespace velmar {

// The last session's list, kept in the data folder: session.ppl (the
// toolkit's playlist file, written through a temporary and renamed) and
// session.state beside it (the selected row, the playing track and its
// second, and whether the list had unsaved changes), written the same way.
// GUI thread only, toolkit initialised; except Write, which any thread may
// call (one at a time).
class CSessionList {
public:
    struct State {
        std::int32_t selectedRow = -1;
        std::int32_t playingRow = -1;
        std::int32_t seconds = 0;
        bool modified = false;
    };

    // folder: where both files live (created on the first save).
    explicit CSessionList(QString folder);

    QString ListPath() const;
    QString StatePath() const;

    // Writes the toolkit's list and the state; false (with the reason in
    // *error) when either could not be written. The list of an audio CD is
    // not kept: its tracks are only there while the disc is.
    bool Save(const State& state, QString* error = nullptr) const;

    // What Save writes, taken from the toolkit (nothing without a list), and
    // the writing of it: a long list is written away from the GUI thread.
    struct Snapshot {
        State state;
        std::vector<TrackInfo> tracks;
    };
    std::optional<Snapshot> Take(const State& state) const;
    bool Write(const Snapshot& snapshot, QString* error = nullptr) const;
    // Adds the kept list to the (empty) toolkit list and answers the kept
    // state; nothing when there is no kept list.
    std::optional<State> Restore() const;

    // The state's text and back. Pure.
    static QByteArray FormatState(const State& state);
    static State ParseState(const QByteArray& text);

private:
    QString folder_;
};

}  // namespace velmar
