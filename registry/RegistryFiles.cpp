#include "Registry.h"

#include "RegFile.h"
#include "RegFileFormat.h"
#include "RegTree.h"

#include <QDir>
#include <QStandardPaths>
#include <algorithm>
#include <vector>

// The half of Registry for systems without a native registry: one text file per root.

QString Registry::filePath(Root root)
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || QDir::isRelativePath(config)) {
        config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    }
    return QDir(config).filePath(QStringLiteral("tarvik/registry/") + rootName(root) +
                                 QStringLiteral(".reg"));
}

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
