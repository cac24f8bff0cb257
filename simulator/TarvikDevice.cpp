/*
 * Builds the device from given or loaded settings, optionally following the registry, and closes
 * its state on destruction.
 */
#include "TarvikDevice.h"

TarvikDevice::TarvikDevice(const SimulatorSettings &settings, bool followRegistry) : m_state(settings)
{
    if (followRegistry)
        m_driver.followRegistry();
}

TarvikDevice::TarvikDevice() : TarvikDevice(SimulatorSettings::load(), true) {}

TarvikDevice::~TarvikDevice()
{
    m_state.closeDevice();
}
