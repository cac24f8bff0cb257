#pragma once

#include "DriverLogSettings.h"

#include <QString>
#include <QStringList>

// The simulator's own settings, under HKEY_CURRENT_USER\Software\QRM\Tarvik Simulator, and the driver's
// logging settings under HKEY_CURRENT_USER\Software\QRM\FP Tarvik Driver\Settings (read as drvsettings
// reads them, see DriverLogSettings). Missing or mistyped values keep their defaults.
struct SimulatorSettings
{
    static QString keyPath() { return QStringLiteral("Software\\QRM\\Tarvik Simulator"); }
    static QString logKeyPath() { return DriverLogSettings::keyPath(); }

    int majorVersion = 6;
    int minorVersion = 1;
    QString serialNumber = QStringLiteral("40200017");
    QString taxNumber = QStringLiteral("7701234567");
    QString registrationNumber = QStringLiteral("0000123456");
    int port = 1;
    int speed = 1; // index in the exchange-speed list: 1 = 9600
    QString password = QStringLiteral(TARVIK_DEFAULT_PASSWORD);
    int eklzCapacity = 20000; // documents the ЭКЛЗ holds
    QString dataDirectory;    // empty: $XDG_DATA_HOME/tarvik/simulator
    // SQLite's synchronous setting for the device's database: 2 (FULL, an accepted command is on disk
    // before its result returns) or 1 (NORMAL: faster; a power cut may lose the last commands).
    int synchronous = 2;
    int clockOffset = 0; // seconds the device's clock runs ahead of the computer's (negative: behind)

    bool faultPaperEnd = false;
    bool faultPaperNearEnd = false;
    bool faultPrinterError = false;
    bool faultNoLink = false;
    QStringList failCommands; // operation names that fail with the injected-fault code
    // Each command takes the time a registrar on a serial line would (see DeviceTiming); off: at once.
    bool timing = false;

    // Driver logging (the driver's own key).
    bool enableLog = false;
    QString hlLogFileName;
    QString llLogFileName;
    qint64 logFileSize = DriverLogSettings::DefaultFileSize;           // not above zero: the default
    qint64 logFileSizeDelta = DriverLogSettings::DefaultFileSizeDelta; // below zero: the default

    // Why the registry could not be read (its file does not parse: the text names the file and the
    // line); empty when it could. The settings are then all defaults.
    QString registryError;

    // Reads both keys; returns the defaults where the registry has nothing usable.
    static SimulatorSettings load();
    // Default data directory: $XDG_DATA_HOME/tarvik/simulator (XDG_DATA_HOME defaults to ~/.local/share).
    static QString defaultDataDirectory();
    QString effectiveDataDirectory() const;
    // Takes what the registry can change while the device works: the faults and the clock offset.
    void takeLiveValues(const SimulatorSettings &fresh);
    // Takes everything but the driver's logging settings (read when the driver is created): what
    // InitDevice reads.
    void takeDeviceValues(const SimulatorSettings &fresh);
};
