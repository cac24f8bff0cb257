#include "Registry.h"

#include <QDir>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <QSettings>
#include <memory>
#else
#include "RegFile.h"
#include "RegFileFormat.h"
#include "RegTree.h"

#include <algorithm>
#include <vector>
#endif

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

#ifdef Q_OS_WIN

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
    if (!d->settings) {
        return out;
    }
    const Private::Resolved r = d->resolve(key);
    if (!r.exists) {
        return out;
    }
    for (const QString &child : d->childKeysOf(r.group)) {
        if (child != Private::keyMarker()) {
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
        out << child;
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

#else

// Elsewhere the keys live in a RegTree read from the root's file. Every change is applied to the tree at
// once and also kept in a list; saving takes the file's lock, reads the file afresh, applies the listed
// changes to what it holds and writes the result, so changes saved meanwhile by others stay.
struct Registry::Private
{
    Root root = CurrentUser;
    QString file;
    bool valid = true;
    QString error;
    RegTree tree;
    std::vector<RegTree::Change> pending;

    QString readError(const QString &reason) const
    {
        return QStringLiteral("Не удается прочитать файл реестра %1: %2").arg(file, reason);
    }
    QString writeError(const QString &reason) const
    {
        return QStringLiteral("Не удается записать файл реестра %1").arg(file) +
               (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
    }

    // Reads the file as it is on disk now into `out`: false (with `error`) when it cannot be read or
    // does not parse. `io` is left knowing the file for a write.
    bool load(RegFile &io, RegTree &out, bool forWriting)
    {
        QByteArray data;
        QString reason;
        switch (io.read(data, reason)) {
        case RegFile::Missing:
            out = RegTree();
            return true;
        case RegFile::Failed:
            error = forWriting ? writeError(reason) : readError(reason);
            return false;
        case RegFile::Read:
            break;
        }
        QString why;
        if (!RegFileFormat::parse(data, rootName(root), out, &why)) {
            error = QStringLiteral("Файл реестра %1 поврежден (%2). Файл оставлен без изменений, "
                                   "изменения в него не записываются.")
                        .arg(file, why);
            return false;
        }
        return true;
    }

    // A line break would end the name's line in the file.
    static bool writableName(const QString &name)
    {
        return !name.contains(QLatin1Char('\n')) && !name.contains(QLatin1Char('\r'));
    }
    static bool writablePath(const QStringList &path)
    {
        return std::all_of(path.cbegin(), path.cend(), writableName);
    }

    bool change(RegTree::Change c)
    {
        if (!tree.apply(c)) {
            return false;
        }
        pending.push_back(std::move(c));
        return true;
    }
};

Registry::Registry(Root root) : d(new Private)
{
    d->root = root;
    d->file = filePath(root);
    RegFile io(d->file);
    // Nothing is read from or written to a damaged file.
    d->valid = d->load(io, d->tree, false);
}

Registry::~Registry()
{
    // Changes not saved yet are saved now, as settings objects do when they go.
    if (d->valid && !d->pending.empty()) {
        sync();
    }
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
    return d->valid && d->tree.find(QStringView(key));
}

std::optional<RegistryValue> Registry::value(const QString &key, const QString &name) const
{
    const RegTree::Key *k = d->valid ? d->tree.find(QStringView(key)) : nullptr;
    if (!k) {
        return std::nullopt;
    }
    const auto it = k->values.find(name);
    if (it == k->values.end()) {
        return std::nullopt;
    }
    return it->second;
}

QStringList Registry::valueNames(const QString &key) const
{
    const RegTree::Key *k = d->valid ? d->tree.find(QStringView(key)) : nullptr;
    return k ? k->sortedValueNames() : QStringList();
}

QStringList Registry::subKeys(const QString &key) const
{
    QStringList out;
    if (const RegTree::Key *k = d->valid ? d->tree.find(QStringView(key)) : nullptr) {
        for (const auto &child : k->sortedChildren()) {
            out << *child.first;
        }
    }
    return out;
}

bool Registry::createKey(const QString &key)
{
    const QStringList path = RegTree::split(key);
    if (!d->valid || !Private::writablePath(path)) {
        return false;
    }
    return path.isEmpty() || d->change({RegTree::Change::CreateKey, path, QString(), RegistryValue()});
}

bool Registry::setValue(const QString &key, const QString &name, const RegistryValue &value)
{
    const QStringList path = RegTree::split(key);
    if (!d->valid || !Private::writablePath(path) || !Private::writableName(name)) {
        return false;
    }
    return d->change({RegTree::Change::SetValue, path, name, value});
}

bool Registry::removeValue(const QString &key, const QString &name)
{
    return d->valid && d->change({RegTree::Change::RemoveValue, RegTree::split(key), name, RegistryValue()});
}

bool Registry::removeKey(const QString &key)
{
    // The root itself cannot be removed.
    return d->valid &&
           d->change({RegTree::Change::RemoveKey, RegTree::split(key), QString(), RegistryValue()});
}

bool Registry::sync()
{
    if (!d->valid) {
        return false;
    }
    RegFile io(d->file);
    RegTree fresh;
    if (d->pending.empty()) {
        // Nothing to write: the view catches up with the file.
        if (!d->load(io, fresh, false)) {
            d->valid = false;
            return false;
        }
        d->tree = std::move(fresh);
        d->error.clear();
        return true;
    }

    QString reason;
    if (!io.lock(reason)) {
        d->error = d->writeError(reason);
        return false;
    }
    // A file damaged (or replaced by something other than a file) since it was read is left alone.
    if (!d->load(io, fresh, true)) {
        d->valid = false;
        return false;
    }
    for (const RegTree::Change &c : d->pending) {
        fresh.apply(c);
    }
    const bool written = io.write(RegFileFormat::serialize(rootName(d->root), fresh), reason);
    io.unlock();
    d->tree = std::move(fresh);
    if (!written) {
        d->error = d->writeError(reason); // the changes stay listed for the next try
        return false;
    }
    d->pending.clear();
    d->error.clear();
    return true;
}

#endif
