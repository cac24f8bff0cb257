#include "Registry.h"

#include <QSettings>
#include <memory>

// The Windows half of Registry: the native registry through QSettings. Built on Windows; elsewhere the
// build compiles it once more into an object nothing links, so it keeps compiling (it uses Qt alone).

QString Registry::filePath(Root root)
{
    Q_UNUSED(root);
    return QString();
}

// The native registry keeps types, case-insensitivity and empty keys itself.
struct Registry::Private
{
    Root root = CurrentUser;
    QString file;
    std::unique_ptr<QSettings> settings;
    bool valid = true;
    QString error;

    struct Resolved
    {
        QString group; // the settings group of the key, spelled as stored when it exists
        bool exists = false;
    };

    static QStringList segments(const QString &key)
    {
        return key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    }

    // The child groups or keys of a settings group (of the root for an empty one).
    QStringList childrenOf(const QString &group, QStringList (QSettings::*list)() const) const
    {
        if (group.isEmpty()) {
            return (settings.get()->*list)();
        }
        settings->beginGroup(group);
        const QStringList out = (settings.get()->*list)();
        settings->endGroup();
        return out;
    }
    QStringList childGroupsOf(const QString &group) const
    {
        return childrenOf(group, &QSettings::childGroups);
    }
    QStringList childKeysOf(const QString &group) const { return childrenOf(group, &QSettings::childKeys); }
    // The child groups or keys of an existing key; none for a key that does not exist.
    QStringList childrenOfKey(const QString &key, QStringList (QSettings::*list)() const) const
    {
        if (!settings) {
            return {};
        }
        const Resolved r = resolve(key);
        return r.exists ? childrenOf(r.group, list) : QStringList();
    }

    static QString join(const QString &group, const QString &name)
    {
        return group.isEmpty() ? name : group + QLatin1Char('/') + name;
    }

    // A value written and removed again leaves its key behind, empty.
    static QString keyMarker() { return QStringLiteral("%k"); }

    Resolved resolve(const QString &key) const
    {
        const QString group = segments(key).join(QLatin1Char('/'));
        if (group.isEmpty()) {
            return {QString(), true};
        }
        const qsizetype slash = group.lastIndexOf(QLatin1Char('/'));
        const QStringList siblings = childGroupsOf(slash < 0 ? QString() : group.left(slash));
        return {group, siblings.contains(group.mid(slash + 1), Qt::CaseInsensitive)};
    }
    // QSettings names a key's default value "Default" (and lists it under that name).
    static QString settingsName(const QString &name)
    {
        return name.isEmpty() ? QStringLiteral("Default") : name;
    }
    static QString userName(const QString &name)
    {
        return name == QLatin1String("Default") ? QString() : name;
    }

    // The stored spelling of a value's settings name in an existing group, or empty.
    QString findValue(const QString &group, const QString &name) const
    {
        const QString wanted = settingsName(name);
        for (const QString &child : childKeysOf(group)) {
            if (child != keyMarker() && child.compare(wanted, Qt::CaseInsensitive) == 0) {
                return child;
            }
        }
        return QString();
    }

    bool refuseChange() { return !valid || !settings; }
};

Registry::Registry(Root root) : d(new Private)
{
    d->root = root;
    d->settings = std::make_unique<QSettings>(rootName(root), QSettings::NativeFormat);
}

Registry::~Registry()
{
    delete d;
}

bool Registry::isValid() const
{
    return d->valid;
}

QString Registry::errorString() const
{
    return d->error;
}

bool Registry::keyExists(const QString &key) const
{
    return d->settings && d->resolve(key).exists;
}

std::optional<RegistryValue> Registry::value(const QString &key, const QString &name) const
{
    if (!d->settings) {
        return std::nullopt;
    }
    const Private::Resolved r = d->resolve(key);
    if (!r.exists) {
        return std::nullopt;
    }
    const QString stored = d->findValue(r.group, name);
    if (stored.isEmpty()) {
        return std::nullopt;
    }
    const QVariant v = d->settings->value(Private::join(r.group, stored));
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
        return RegistryValue::dwordValue(v.toUInt());
    default:
        return RegistryValue::string(v.toString());
    }
}

QStringList Registry::valueNames(const QString &key) const
{
    QStringList out;
    for (const QString &child : d->childrenOfKey(key, &QSettings::childKeys)) {
        if (child != Private::keyMarker()) {
            out << Private::userName(child);
        }
    }
    return out;
}

QStringList Registry::subKeys(const QString &key) const
{
    return d->childrenOfKey(key, &QSettings::childGroups);
}

bool Registry::createKey(const QString &key)
{
    if (d->refuseChange()) {
        return false;
    }
    QString partial;
    for (const QString &segment : Private::segments(key)) {
        partial += (partial.isEmpty() ? QString() : QStringLiteral("\\")) + segment;
        const Private::Resolved r = d->resolve(partial);
        if (!r.exists) {
            d->settings->setValue(Private::join(r.group, Private::keyMarker()), 0);
            d->settings->remove(Private::join(r.group, Private::keyMarker()));
        }
    }
    return true;
}

bool Registry::setValue(const QString &key, const QString &name, const RegistryValue &value)
{
    if (d->refuseChange() || !createKey(key)) {
        return false;
    }
    const Private::Resolved r = d->resolve(key);
    QString stored = d->findValue(r.group, name);
    if (stored.isEmpty()) {
        stored = Private::settingsName(name);
    }
    // The native backend keeps a string or a DWORD; an expandable string is stored as a plain string.
    d->settings->setValue(Private::join(r.group, stored), value.type == RegistryValue::DWord
                                                              ? QVariant(qint32(value.dword))
                                                              : QVariant(value.text));
    return true;
}

bool Registry::removeValue(const QString &key, const QString &name)
{
    if (d->refuseChange()) {
        return false;
    }
    const Private::Resolved r = d->resolve(key);
    if (!r.exists) {
        return false;
    }
    const QString stored = d->findValue(r.group, name);
    if (stored.isEmpty()) {
        return false;
    }
    d->settings->remove(Private::join(r.group, stored));
    return true;
}

bool Registry::removeKey(const QString &key)
{
    if (d->refuseChange()) {
        return false;
    }
    const Private::Resolved r = d->resolve(key);
    if (r.group.isEmpty() || !r.exists) {
        return false; // the root itself cannot be removed
    }
    d->settings->remove(r.group);
    return true;
}

bool Registry::sync()
{
    if (!d->valid || !d->settings) {
        return false;
    }
    d->settings->sync();
    if (d->settings->status() != QSettings::NoError) {
        d->error = QStringLiteral("Не удается записать в системный реестр (%1)").arg(rootName(d->root));
        return false;
    }
    return true;
}
