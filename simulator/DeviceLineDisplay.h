#pragma once

#include "DevicePart.h"
#include "DriverCommand.h"

#include <QIODevice>

// The customer line display (models with one): two lines of 20 characters, shown in display.txt in the
// data directory (owner-only; a link or a special file at its place is refused: no link with the display).
class DeviceLineDisplay : public DevicePart
{
public:
    // The driver operations this part implements, as the dispatcher calls them.
    static DriverCommands commands();

    DeviceLineDisplay(DeviceState &state, CommandFrame &frame) : DevicePart(state, frame) {}

    int initLineDisplay();
    int stringToLineDisplay(const QString &text);
    int stringToLineDisplayDirect(const QString &data);

private:
    QString displayFile() const;
    // Writes the display's file; 6 with the file and the reason when it cannot be written.
    int show(QIODevice::OpenMode mode, const QByteArray &text);
};
