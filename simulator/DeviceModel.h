#pragma once

#include "SimulatorSettings.h"

#include <QString>

// What the model of the device is: the limits every model shares, and what the model set by the settings
// has (its ЭКЛЗ, its line display, its counters, its name). It follows the settings as they are read
// again, so a model changed in the registry takes effect at the next InitDevice.
class DeviceModel
{
public:
    static constexpr int MaxLines = 5000;                // positions a document holds
    static constexpr qint64 DocumentMemory = 512 * 1024; // bytes of document memory
    static constexpr qint64 MaxAmount = 99999999999LL;   // kopecks
    static constexpr int FiscalMemoryShifts = 2000;      // Z reports the fiscal memory holds
    // Bytes a text takes in the document memory (UTF-8).
    static qsizetype utf8Size(const QString &text);
    static bool isSumCounter(int k); // counter k counts money (kopecks), not documents

    explicit DeviceModel(const SimulatorSettings &settings) : m_settings(settings) {}

    bool hasEklz() const;
    bool hasLineDisplay() const;
    int counterCount() const;
    QString modelName() const;
    QString eklzNumber() const; // empty for a model without ЭКЛЗ

private:
    const SimulatorSettings &m_settings;
};
