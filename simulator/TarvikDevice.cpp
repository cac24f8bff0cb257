#include "TarvikDevice.h"

#include "Registry.h"

TarvikDevice::TarvikDevice(const SimulatorSettings &settings, bool followRegistry) : m_state(settings)
{
    m_state.followRegistry = followRegistry;
    if (followRegistry)
        m_state.registryWatch.watch(Registry::filePath(Registry::CurrentUser));
}

TarvikDevice::TarvikDevice() : TarvikDevice(SimulatorSettings::load(), true) {}

TarvikDevice::~TarvikDevice()
{
    m_state.closeDevice();
}
