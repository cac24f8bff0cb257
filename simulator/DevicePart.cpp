/*
 * Ends the open document on the device and in the driver state.
 */
#include "DevicePart.h"

#include "DriverState.h"

void DevicePart::clearDocument()
{
    m_document.clear();
    driverState().documentEnded();
}
