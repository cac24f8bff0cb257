/*
 * Turns on following the registry and starts watching the current user's registry file.
 */
#include "DriverState.h"

#include "Registry.h"

void DriverState::watchRegistry()
{
    m_followRegistry = true;
    m_registryWatch.watch(Registry::filePath(Registry::CurrentUser));
}
