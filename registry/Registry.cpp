#include "Registry.h"

#include "RegFileFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <memory>

// The native registry (Windows) keeps types, case-insensitivity and empty keys itself; elsewhere the
// settings live in RegFileFormat files where every key carries a marker entry and names are encoded.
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

    QStringList childGroupsOf(const QString &group) const
    {
        if (group.isEmpty()) {
            return settings->childGroups();
        }
        settings->beginGroup(group);
        const QStringList out = settings->childGroups();
        settings->endGroup();
        return out;
    }

    QStringList childKeysOf(const QString &group) const
    {
        if (group.isEmpty()) {
            return settings->childKeys();
        }
        settings->beginGroup(group);
        const QStringList out = settings->childKeys();
        settings->endGroup();
        return out;
    }

    static QString join(const QString &group, const QString &name)
    {
        return group.isEmpty() ? name : group + QLatin1Char('/') + name;
    }

#ifdef Q_OS_WIN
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
#else
    // Walks the key's segments matching existing keys without regard to case, as the registry does.
    Resolved resolve(const QString &key) const
    {
        Resolved r{QString(), true};
        for (const QString &segment : segments(key)) {
            const QString encoded = RegFileFormat::encodeName(segment);
            QString match;
            if (r.exists) {
                for (const QString &child : childGroupsOf(r.group)) {
                    if (child.compare(encoded, Qt::CaseInsensitive) == 0) {
                        match = child;
                        break;
                    }
                }
            }
            if (match.isEmpty()) {
                r.exists = false;
                match = encoded;
            }
            r.group = join(r.group, match);
        }
        return r;
    }
    static QString settingsName(const QString &name)
    {
        return RegFileFormat::encodeName(name);
    }
    static QString userName(const QString &name)
    {
        return RegFileFormat::decodeName(name);
    }
#endif

    // The stored spelling of a value's settings name in an existing group, or empty.
    QString findValue(const QString &group, const QString &name) const
    {
        const QString wanted = settingsName(name);
        for (const QString &child : childKeysOf(group)) {
            if (child != RegFileFormat::keyMarker() && child.compare(wanted, Qt::CaseInsensitive) == 0) {
                return child;
            }
        }
        return QString();
    }

    bool refuseChange()
    {
        return !valid || !settings;
    }

    // Reads the file as it is on disk now: false (with `error`) when it exists and does not parse.
    bool checkFile(QSettings::SettingsMap *out = nullptr)
    {
        QSettings::SettingsMap map;
        if (!QFileInfo::exists(file)) {
            if (out) {
                out->clear();
            }
            return true;
        }
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("Не удается прочитать файл реестра %1: %2").arg(file, f.errorString());
            return false;
        }
        QString why;
        if (!RegFileFormat::parse(f.readAll(), RegFileFormat::rootOfFile(file), map, &why)) {
            error = QStringLiteral("Файл реестра %1 поврежден (%2). Файл оставлен без изменений, "
                                   "изменения в него не записываются.")
                        .arg(file, why);
            return false;
        }
        if (out) {
            *out = map;
        }
        return true;
    }
};

Registry::Registry(Root root) : d(new Private)
{
    d->root = root;
#ifdef Q_OS_WIN
    d->settings = std::make_unique<QSettings>(rootName(root), QSettings::NativeFormat);
#else
    d->file = filePath(root);
    if (!d->checkFile()) {
        // Nothing is read from or written to a damaged file.
        d->valid = false;
        return;
    }
    d->settings = std::make_unique<QSettings>(d->file, RegFileFormat::format());
#endif
}

Registry::~Registry()
{
    delete d;
}

QString Registry::rootName(Root root)
{
    return root == ClassesRoot ? QStringLiteral("HKEY_CLASSES_ROOT") : QStringLiteral("HKEY_CURRENT_USER");
}

QString Registry::filePath(Root root)
{
#ifdef Q_OS_WIN
    Q_UNUSED(root);
    return QString();
#else
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || QDir::isRelativePath(config)) {
        config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    }
    return QDir(config).filePath(QStringLiteral("tarvik/registry/") + rootName(root) +
                                 QStringLiteral(".reg"));
#endif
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
    if (v.metaType() == QMetaType::fromType<RegistryValue>()) {
        return v.value<RegistryValue>();
    }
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
    if (!d->settings) {
        return out;
    }
    const Private::Resolved r = d->resolve(key);
    if (!r.exists) {
        return out;
    }
    for (const QString &child : d->childKeysOf(r.group)) {
        if (child != RegFileFormat::keyMarker()) {
            out << Private::userName(child);
        }
    }
    return out;
}

QStringList Registry::subKeys(const QString &key) const
{
    QStringList out;
    if (!d->settings) {
        return out;
    }
    const Private::Resolved r = d->resolve(key);
    if (!r.exists) {
        return out;
    }
    for (const QString &child : d->childGroupsOf(r.group)) {
#ifdef Q_OS_WIN
        out << child;
#else
        out << RegFileFormat::decodeName(child);
#endif
    }
    return out;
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
#ifdef Q_OS_WIN
            // A value written and removed again leaves the key behind, empty.
            d->settings->setValue(Private::join(r.group, RegFileFormat::keyMarker()), 0);
            d->settings->remove(Private::join(r.group, RegFileFormat::keyMarker()));
#else
            d->settings->setValue(Private::join(r.group, RegFileFormat::keyMarker()), true);
#endif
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
#ifdef Q_OS_WIN
    // The native backend keeps a string or a DWORD; an expandable string is stored as a plain string.
    d->settings->setValue(Private::join(r.group, stored), value.type == RegistryValue::DWord
                                                              ? QVariant(qint32(value.dword))
                                                              : QVariant(value.text));
#else
    d->settings->setValue(Private::join(r.group, stored), QVariant::fromValue(value));
#endif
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
#ifdef Q_OS_WIN
    d->settings->sync();
    if (d->settings->status() != QSettings::NoError) {
        d->error = QStringLiteral("Не удается записать в системный реестр (%1)").arg(rootName(d->root));
        return false;
    }
    return true;
#else
    // A file damaged since it was read is left alone (the format's writer refuses it as well).
    if (!d->checkFile()) {
        d->valid = false;
        return false;
    }
    d->settings->sync();
    // QSettings keeps its first error for good, so success is judged by what the file now holds.
    QSettings::SettingsMap onDisk;
    if (!d->checkFile(&onDisk)) {
        d->valid = false;
        return false;
    }
    bool same = true;
    const QStringList keys = d->settings->allKeys();
    if (keys.size() != onDisk.size()) {
        same = false;
    }
    for (const QString &k : keys) {
        if (!same) {
            break;
        }
        const auto it = onDisk.constFind(k);
        if (it == onDisk.constEnd()) {
            same = false;
        } else if (!k.endsWith(QLatin1Char('/') + RegFileFormat::keyMarker()) &&
                   it->value<RegistryValue>() != d->settings->value(k).value<RegistryValue>()) {
            same = false;
        }
    }
    if (!same) {
        QString reason;
        QDir dir = QFileInfo(d->file).absoluteDir();
        if (!dir.exists() && !QDir().mkpath(dir.absolutePath())) {
            reason = QStringLiteral("не удается создать папку %1").arg(dir.absolutePath());
        } else {
            QSaveFile probe(d->file);
            if (!probe.open(QIODevice::WriteOnly)) {
                reason = probe.errorString();
            }
            probe.cancelWriting();
        }
        d->error = QStringLiteral("Не удается записать файл реестра %1").arg(d->file) +
                   (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
        return false;
    }
    d->error.clear();
    return true;
#endif
}
