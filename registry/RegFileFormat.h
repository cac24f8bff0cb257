#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>

// The registry's own text export ("Windows Registry Editor Version 5.00") as a QSettings format.
//
// In the settings map a registry key is a '/'-separated group; every key present in the registry has the
// entry keyMarker() (so keys without values survive), and every ancestor of a key is present too. A value
// is an entry "<key>/<encoded name>" holding a RegistryValue; the key's default value is defaultName().
// '%', '/' and '\' in key and value names are percent-encoded, so QSettings never splits them.
//
// Writing refuses to replace a file that exists and does not parse, so a damaged file is never lost.
class RegFileFormat
{
public:
    // The QSettings format, registered on first use.
    static QSettings::Format format();

    // Parses a whole file for the root `rootName` ("HKEY_CURRENT_USER"). On failure returns false with
    // `error` set to "line N: why" (in the user's language) and leaves `map` unspecified.
    static bool parse(const QByteArray &data, const QString &rootName, QSettings::SettingsMap &map,
                      QString *error);
    // The file text for `map` under `rootName`: LF line ends, UTF-8, importable by the registry editor.
    static QByteArray serialize(const QString &rootName, const QSettings::SettingsMap &map);

    // "HKEY_CURRENT_USER" for ".../HKEY_CURRENT_USER.reg".
    static QString rootOfFile(const QString &fileName);

    static QString keyMarker() { return QStringLiteral("%k"); }
    static QString defaultName() { return QStringLiteral("%@"); }
    static QString encodeName(const QString &name); // a value name ("" -> defaultName()) or a key segment
    static QString decodeName(const QString &encoded);
};
