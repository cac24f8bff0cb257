#include "DevicePart.h"

#include "DriverSession.h"

void DevicePart::clearDocument()
{
    m_document.clear();
    driver().documentEnded();
}
