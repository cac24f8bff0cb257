#include "TarvikDevice.h"

TarvikDevice::TarvikDevice(const SimulatorSettings &settings, bool followRegistry) : m_state(settings)
{
    m_state.followRegistry = followRegistry;
    m_state.registryStamp = SimulatorSettings::registryStamp();
}

TarvikDevice::TarvikDevice() : TarvikDevice(SimulatorSettings::load(), true) {}

TarvikDevice::~TarvikDevice()
{
    m_state.store().close();
}
