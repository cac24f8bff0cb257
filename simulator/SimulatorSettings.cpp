/*
 * Reads the simulator's settings from the current user's registry into a struct that starts at its
 * defaults, one value at a time. Each reader leaves its field unchanged when the value is missing,
 * of an unusable type, or out of range, so a bad entry never replaces a default. load() also
 * copies the driver's logging settings through DriverLogSettings. takeLiveValues and
 * takeDeviceValues then decide which part of a fresh load a running configuration adopts.
 */
#include "SimulatorSettings.h"

#include <QDir>
#include <QRegularExpression>

#include "DriverLogSettings.h"
#include "Registry.h"

QString SimulatorSettings::defaultDataDirectory()
{
    // An empty or relative XDG_DATA_HOME is ignored, as the XDG base directory rules require. With
    // it unset, the result is home + "/.local/share/tarvik/simulator".
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/tarvik/simulator");
}

QString SimulatorSettings::effectiveDataDirectory() const
{
    return dataDirectory.isEmpty() ? defaultDataDirectory() : dataDirectory;
}

namespace {
// A DWORD is read as a signed 32-bit number, so 0xFFFFFFFF becomes -1; this lets ClockOffset hold
// negative values. Any other type is trimmed and parsed as decimal text. Example: a Port value of
// "300" is outside 1..255, so the previous port stays.
void readInt(const Registry &reg, const QString &key, const QString &name, int &out, int min, int max)
{
    const auto v = reg.value(key, name);
    if (v && v->type == RegistryValue::DWord) {
        const qint64 n = static_cast<qint32>(v->dword);
        if (n >= min && n <= max)
            out = static_cast<int>(n);
    } else if (v && v->type != RegistryValue::DWord) {
        bool ok = false;
        const int n = v->text.trimmed().toInt(&ok);
        if (ok && n >= min && n <= max)
            out = n;
    }
}

void readBool(const Registry &reg, const QString &key, const QString &name, bool &out)
{
    // Starting from the current value means a missing entry keeps the default. Any value in
    // 0..0x7fffffff that is not zero means true. A DWORD read as negative falls outside the range
    // and also keeps the default.
    int n = out ? 1 : 0;
    readInt(reg, key, name, n, 0, 0x7fffffff);
    out = n != 0;
}

// A DWORD is written as unsigned decimal text. An expandable string has its environment variables
// expanded. A missing value leaves out unchanged.
void readText(const Registry &reg, const QString &key, const QString &name, QString &out)
{
    const auto v = reg.value(key, name);
    if (!v)
        return;
    if (v->type == RegistryValue::DWord)
        out = QString::number(v->dword);
    else if (v->type == RegistryValue::ExpandString)
        out = DriverLogSettings::expandEnvironment(v->text);
    else
        out = v->text;
}
} // namespace

SimulatorSettings SimulatorSettings::load()
{
    SimulatorSettings s;
    Registry reg(Registry::CurrentUser);
    // When the registry file cannot be read, every field stays at its default and registryError
    // carries the reason.
    if (!reg.isValid()) {
        s.registryError = reg.errorString();
        return s;
    }
    const QString k = keyPath();
    readInt(reg, k, QStringLiteral("MajorVersion"), s.majorVersion, 1, 7);
    readInt(reg, k, QStringLiteral("MinorVersion"), s.minorVersion, 0, 99);
    readText(reg, k, QStringLiteral("SerialNumber"), s.serialNumber);
    readText(reg, k, QStringLiteral("TaxNumber"), s.taxNumber);
    readText(reg, k, QStringLiteral("RegistrationNumber"), s.registrationNumber);
    readInt(reg, k, QStringLiteral("Port"), s.port, 1, 255);
    readInt(reg, k, QStringLiteral("Speed"), s.speed, 0, 9);
    readText(reg, k, QStringLiteral("Password"), s.password);
    readInt(reg, k, QStringLiteral("EklzCapacity"), s.eklzCapacity, 10, 10000000);
    readText(reg, k, QStringLiteral("DataDirectory"), s.dataDirectory);
    // A relative directory is dropped, so effectiveDataDirectory() falls back to the default one.
    if (!s.dataDirectory.isEmpty() && !QDir::isAbsolutePath(s.dataDirectory))
        s.dataDirectory.clear();
    readInt(reg, k, QStringLiteral("Synchronous"), s.synchronous, 1, 2);
    readInt(reg, k, QStringLiteral("ClockOffset"), s.clockOffset, -0x7fffffff, 0x7fffffff);
    readBool(reg, k, QStringLiteral("FaultPaperEnd"), s.faultPaperEnd);
    readBool(reg, k, QStringLiteral("FaultPaperNearEnd"), s.faultPaperNearEnd);
    readBool(reg, k, QStringLiteral("FaultPrinterError"), s.faultPrinterError);
    readBool(reg, k, QStringLiteral("FaultNoLink"), s.faultNoLink);
    readBool(reg, k, QStringLiteral("Timing"), s.timing);
    QString fail;
    readText(reg, k, QStringLiteral("FailCommand"), fail);
    // Commas, semicolons and whitespace all separate names, and empty pieces are skipped. Example:
    // "A, B;;C" yields A, B and C.
    for (const QString &name : fail.split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts))
        s.failCommands.append(name.trimmed());

    // The driver's logging, by the rules drvsettings shows it by.
    const DriverLogSettings log = DriverLogSettings::read(reg);
    s.enableLog = log.enableLog;
    s.hlLogFileName = log.highLevel.expanded();
    s.llLogFileName = log.lowLevel.expanded();
    s.logFileSize = log.fileSize;
    s.logFileSizeDelta = log.fileSizeDelta;
    return s;
}

// Copies only the fault flags, the failing commands, the clock offset and timing. Versions,
// numbers, port, speed, password and data directory keep their current values.
void SimulatorSettings::takeLiveValues(const SimulatorSettings &fresh)
{
    faultPaperEnd = fresh.faultPaperEnd;
    faultPaperNearEnd = fresh.faultPaperNearEnd;
    faultPrinterError = fresh.faultPrinterError;
    faultNoLink = fresh.faultNoLink;
    failCommands = fresh.failCommands;
    clockOffset = fresh.clockOffset;
    timing = fresh.timing;
}

void SimulatorSettings::takeDeviceValues(const SimulatorSettings &fresh)
{
    // A snapshot of the current settings, taken before *this is overwritten. Only the five logging
    // fields are restored from it, so registryError and everything else come from fresh.
    const SimulatorSettings logging = *this;
    *this = fresh;
    enableLog = logging.enableLog;
    hlLogFileName = logging.hlLogFileName;
    llLogFileName = logging.llLogFileName;
    logFileSize = logging.logFileSize;
    logFileSizeDelta = logging.logFileSizeDelta;
}
