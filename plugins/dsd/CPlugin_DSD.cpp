/*
 * Holds the single instantiation of the plug-in frame for the DSD readers.
 */
#include "plugins/dsd/CPlugin_DSD.h"

namespace velmar {

template class CPluginFrame<CFileInfo_DSD>;

}  // namespace velmar
