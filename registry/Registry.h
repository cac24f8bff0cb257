#pragma once

#include "RegistryValue.h"

#include <QString>
#include <QStringList>
#include <optional>

// Access to one registry root: the native registry on Windows; elsewhere one text file per root in the
// registry's own export format under $XDG_CONFIG_HOME/tarvik/registry/<ROOT>.reg.
//
// Key paths are backslash-separated below the root ("Software\QRM\FP Tarvik Driver\Settings"); an empty
// value name is the key's default value; names match without regard to case. Changes are kept in memory
// until sync() (or until the object goes). Saving waits for other processes' saves, applies this
// object's own changes since it last read the file to what the file holds now and replaces the file
// atomically, owner-only; it reports its own outcome, and the object then sees the others' changes too.
// A file that does not parse, or something other than a regular file (or a link to one) at its place,
// is reported by isValid()/errorString() and never overwritten: sync() then refuses. A key or value name
// with a line break cannot be stored in the file and is refused.
class Registry
{
public:
    enum Root { ClassesRoot, CurrentUser };

    explicit Registry(Root root);
    ~Registry();
    Registry(const Registry &) = delete;
    Registry &operator=(const Registry &) = delete;

    static QString rootName(Root root); // "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER"
    static QString filePath(Root root); // the file behind the root (empty on Windows)

    bool isValid() const;
    QString errorString() const; // which file and why, after a failed parse or a failed sync

    bool keyExists(const QString &key) const;
    std::optional<RegistryValue> value(const QString &key, const QString &name) const;
    QStringList valueNames(const QString &key) const;
    QStringList subKeys(const QString &key) const;

    bool createKey(const QString &key);
    bool setValue(const QString &key, const QString &name, const RegistryValue &value);
    bool removeValue(const QString &key, const QString &name);
    bool removeKey(const QString &key); // with everything below it

    bool sync(); // false with errorString() when the file is invalid or cannot be written

private:
    struct Private;
    Private *d;
};
