/*
 * Answers with one load from the shared toolkit state.
 */
#include "toolkit/PlayStateQuery.h"

#include "toolkit/CToolkitState.h"

namespace velmar {

std::int32_t TkGetPlayState()
{
    return Toolkit().playState.load();
}

}  // namespace velmar
