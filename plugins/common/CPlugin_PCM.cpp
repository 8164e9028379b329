/*
 * Holds the single explicit instantiation that the header's extern template declaration leaves to
 * the linker.
 */
#include "plugins/common/CPlugin_PCM.h"

namespace velmar {

template class CPluginFrame<CPcmReader>;

}  // namespace velmar
