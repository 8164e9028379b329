/*
 * Keeps one process-wide holder pointer, null until it is set, and never deletes it.
 */
#include "app/settings/IAppConfigHolder.h"

namespace velmar {
namespace {

IAppConfigHolder* g_holder = nullptr;

}  // namespace

IAppConfigHolder* AppConfigHolder()
{
    return g_holder;
}

void SetAppConfigHolder(IAppConfigHolder* holder)
{
    g_holder = holder;
}

}  // namespace velmar
