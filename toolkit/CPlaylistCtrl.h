#pragma once

#include <memory>

#include "toolkit/CPlaylistCtrlImpl.h"

namespace velmar {

// The handle that the toolkit and the player thread share; it forwards to
// the one list object, which keeps its own lock.
class CPlaylistCtrl {
public:
    CPlaylistCtrl() : impl_(std::make_shared<CPlaylistCtrlImpl>()) {}

    CPlaylistCtrlImpl* operator->() const { return impl_.get(); }
    CPlaylistCtrlImpl& Impl() const { return *impl_; }

private:
    std::shared_ptr<CPlaylistCtrlImpl> impl_;
};

}  // namespace velmar
