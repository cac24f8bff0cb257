#pragma once

#include <QString>
#include <QtGlobal>

// One registry value with its type, so a DWORD can be told from a string.
struct RegistryValue
{
    enum Type { String, ExpandString, DWord };
    Type type = String;
    QString text;      // String and ExpandString
    quint32 dword = 0; // DWord

    static RegistryValue string(const QString &s) { return {String, s, 0}; }
    static RegistryValue expandString(const QString &s) { return {ExpandString, s, 0}; }
    static RegistryValue dwordValue(quint32 v) { return {DWord, QString(), v}; }
    bool operator==(const RegistryValue &) const = default;
};
