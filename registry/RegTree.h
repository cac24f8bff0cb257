#pragma once

#include "RegistryValue.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

// Key and value names are matched without regard to case, as the registry matches them. Both take a
// QStringView as well, so a name read from a file is looked up without a copy.
struct RegNameHash
{
    using is_transparent = void;
    size_t operator()(QStringView name) const noexcept;
    size_t operator()(const QString &name) const noexcept { return (*this)(QStringView(name)); }
};
struct RegNameEqual
{
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const noexcept
    {
        return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
    }
};

// The keys and values of one registry root in memory, with the comment lines of the file they came from.
// Every lookup goes through a hash of the names, so it costs the same in a file of any size; the order
// of keys and values (case-insensitive, the default value first) is made only where a list is asked for.
class RegTree
{
public:
    // Comment lines of a section: those just before its header, those before one of its values (by the
    // value's name) and those after its last value.
    struct Comments
    {
        QStringList leading;
        std::vector<std::pair<QString, QString>> beforeValue;
        QStringList trailing;
    };

    struct Key
    {
        // Keyed by the name as first spelled.
        std::unordered_map<QString, std::unique_ptr<Key>, RegNameHash, RegNameEqual> children;
        std::unordered_map<QString, RegistryValue, RegNameHash, RegNameEqual> values;
        std::unique_ptr<Comments> comments; // most keys have none

        Key() = default;
        ~Key(); // frees a deep chain of keys without deep recursion
        Key(const Key &) = delete;
        Key &operator=(const Key &) = delete;

        Key *child(QStringView name) const;
        Key *addChild(QStringView name); // the existing child of that name, or a new one
        Comments &ownComments();

        // Sorted without regard to case; a name's spelling is the one stored.
        std::vector<std::pair<const QString *, const Key *>> sortedChildren() const;
        QStringList sortedValueNames() const; // the default value ("") first
    };

    // One change made through the registry object, replayed on what the file holds when it is saved.
    struct Change
    {
        enum Kind { CreateKey, SetValue, RemoveValue, RemoveKey };
        Kind kind = CreateKey;
        QStringList path;
        QString name;
        RegistryValue value;
    };

    RegTree();
    ~RegTree();
    RegTree(RegTree &&) noexcept;
    RegTree &operator=(RegTree &&) noexcept;

    static QStringList split(const QString &path); // backslash-separated, empty segments dropped

    Key &root() { return *m_root; }
    const Key &root() const { return *m_root; }
    const Key *find(const QStringList &path) const;
    Key *find(const QStringList &path);
    Key *create(const QStringList &path);
    bool removeKey(const QStringList &path); // with everything below it; never the root
    // The same for a backslash-separated path; empty segments are skipped.
    const Key *find(QStringView path) const;
    Key *create(QStringView path);
    bool removeKey(QStringView path);

    // Applies a change; false when there was nothing to remove.
    bool apply(const Change &change);

    QStringList topComments; // comment lines at the head of the file

private:
    std::unique_ptr<Key> m_root;
};
