#pragma once

#include <QString>

class Registry;

// A log file name as the driver's settings hold it.
struct LogFileName
{
    QString text;            // as stored; the default file when the stored value is of another type
    bool expandable = false; // stored as an expandable string: %NAME% refers to the environment
    bool stored = false;     // a value of that name exists (of any type)

    // The text with %NAME% references to set environment variables replaced (expandable strings only).
    QString expanded() const;
};

// The driver's logging settings under HKEY_CURRENT_USER\Software\QRM\FP Tarvik Driver\Settings, read by
// one set of rules for every program: drvsettings shows and edits them, the driver logs by them.
//   EnableLog         DWORD, on when not zero; missing or of another type: off
//   HL_LogFileName    string or expandable string; missing: empty; another type: the default file
//   LL_LogFileName    the same
//   LogFileSize       DWORD, a signed 32-bit number; missing or of another type: 20000000
//   LogFileSizeDelta  DWORD, a signed 32-bit number; missing or of another type: 1000000
struct DriverLogSettings
{
    static QString keyPath() { return QStringLiteral("Software\\QRM\\FP Tarvik Driver\\Settings"); }
    static constexpr qint32 DefaultFileSize = 20000000;
    static constexpr qint32 DefaultFileSizeDelta = 1000000;

    bool keyFound = false; // the key exists: otherwise everything below is its default
    bool enableLog = false;
    LogFileName highLevel;
    LogFileName lowLevel;
    qint32 fileSize = DefaultFileSize;
    qint32 fileSizeDelta = DefaultFileSizeDelta;

    // Reads the settings from the current user's registry (the defaults when it is not valid).
    static DriverLogSettings read(const Registry &currentUser);

    // The driver's traditional log file of that name ("hl_tarvik.log"): in the root of drive C on
    // Windows, elsewhere in the user's state folder ($XDG_STATE_HOME, by default ~/.local/state).
    static QString defaultFile(const QString &fileName);
    // %NAME% references to set environment variables replaced by their values; others kept as written.
    static QString expandEnvironment(const QString &text);
};
