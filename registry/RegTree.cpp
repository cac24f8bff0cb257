/*
 * Holds one registry root in memory as a tree of keys, with lookup, creation and removal by path,
 * sorted listings, and replay of recorded changes. Each key owns its children through a map from
 * the first spelling of each name. RegNameHash folds case so that any spelling of a name lands in
 * the same bucket. Paths come either as a split list or as a backslash-separated view read segment
 * by segment; both skip empty segments. apply() sends each change kind to create, value assignment
 * or removal.
 */
#include "RegTree.h"

#include <algorithm>

size_t RegNameHash::operator()(QStringView name) const noexcept
{
    // Hashes the case-folded code points, so names equal without regard to case hash alike.
    size_t h = 1469598103934665603ULL;
    const qsizetype n = name.size();
    const QChar *s = name.constData();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = s[i].unicode();
        // ASCII letters are lowered directly without calling the folding routine, so "Run" and
        // "RUN" feed the same codes.
        if (c < 0x80) {
            c = c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
        } else {
            // A surrogate pair is joined into one code point before folding, so letters beyond the
            // basic plane fold whole; a lone surrogate is folded as it stands.
            if (QChar::isHighSurrogate(c) && i + 1 < n && s[i + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(char16_t(c), s[i + 1].unicode());
                ++i;
            }
            c = QChar::toCaseFolded(c);
        }
        h = (h ^ c) * 1099511628211ULL;
    }
    return h;
}

namespace {

bool nameLess(const QString &a, const QString &b)
{
    // Names equal without regard to case are then ordered by exact comparison, so the sort gives
    // one repeatable order.
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

} // namespace

RegTree::Key::~Key()
{
    if (children.empty()) {
        return;
    }
    // Each key's children are taken out before the key goes, so no destructor recurses.
    std::vector<decltype(children)> pending;
    pending.push_back(std::move(children));
    // A moved-from map is only valid, not surely empty; clearing it makes the emptiness certain.
    children.clear();
    while (!pending.empty()) {
        auto current = std::move(pending.back());
        pending.pop_back();
        for (auto &entry : current) {
            if (!entry.second->children.empty()) {
                pending.push_back(std::move(entry.second->children));
                entry.second->children.clear();
            }
        }
    }
}

RegTree::Key *RegTree::Key::child(QStringView name) const
{
    const auto it = children.find(name);
    return it == children.end() ? nullptr : it->second.get();
}

RegTree::Key *RegTree::Key::addChild(QStringView name)
{
    if (Key *existing = child(name)) {
        return existing;
    }
    // Only a new name is copied and stored, so the first spelling is the one kept.
    return children.emplace(name.toString(), std::make_unique<Key>()).first->second.get();
}

RegTree::Comments &RegTree::Key::ownComments()
{
    // Allocated only when first needed.
    if (!comments) {
        comments = std::make_unique<Comments>();
    }
    return *comments;
}

std::vector<std::pair<const QString *, const RegTree::Key *>> RegTree::Key::sortedChildren() const
{
    std::vector<std::pair<const QString *, const Key *>> out;
    // The pointers point into the map's own keys and stay valid only while the map is not changed.
    out.reserve(children.size());
    for (const auto &[name, key] : children) {
        out.emplace_back(&name, key.get());
    }
    std::sort(out.begin(), out.end(),
              [](const auto &a, const auto &b) { return nameLess(*a.first, *b.first); });
    return out;
}

QStringList RegTree::Key::sortedValueNames() const
{
    QStringList out;
    out.reserve(qsizetype(values.size()));
    for (const auto &entry : values) {
        out.append(entry.first);
    }
    std::sort(out.begin(), out.end(), nameLess); // "" sorts first
    return out;
}

RegTree::RegTree() : m_root(std::make_unique<Key>()) {}
RegTree::~RegTree() = default;
RegTree::RegTree(RegTree &&) noexcept = default;
RegTree &RegTree::operator=(RegTree &&) noexcept = default;

QStringList RegTree::split(const QString &path)
{
    // "\a\\b\" gives ["a", "b"]; an empty or all-backslash path gives an empty list, which stands
    // for the root.
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

const RegTree::Key *RegTree::find(const QStringList &path) const
{
    const Key *key = m_root.get();
    for (const QString &segment : path) {
        key = key->child(segment);
        if (!key) {
            return nullptr;
        }
    }
    return key;
}

RegTree::Key *RegTree::find(const QStringList &path)
{
    return const_cast<Key *>(std::as_const(*this).find(path));
}

RegTree::Key *RegTree::create(const QStringList &path)
{
    Key *key = m_root.get();
    for (const QString &segment : path) {
        key = key->addChild(segment);
    }
    return key;
}

bool RegTree::removeKey(const QStringList &path)
{
    if (path.isEmpty()) {
        return false;
    }
    // The list without its last segment is the parent's path; for a one-segment path it is empty
    // and the parent is the root.
    Key *parent = find(path.first(path.size() - 1));
    return parent && parent->children.erase(path.last()) > 0;
}

const RegTree::Key *RegTree::find(QStringView path) const
{
    const Key *key = m_root.get();
    for (QStringView segment : path.tokenize(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        key = key->child(segment);
        if (!key) {
            return nullptr;
        }
    }
    return key;
}

RegTree::Key *RegTree::create(QStringView path)
{
    Key *key = m_root.get();
    for (QStringView segment : path.tokenize(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        key = key->addChild(segment);
    }
    return key;
}

bool RegTree::removeKey(QStringView path)
{
    Key *parent = m_root.get();
    // `last` trails one segment behind the loop, so for "a\b\c" the walk ends with parent at "b"
    // and last "c".
    QStringView last;
    for (QStringView segment : path.tokenize(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        if (!last.isEmpty()) {
            parent = parent->child(last);
            if (!parent) {
                return false;
            }
        }
        last = segment;
    }
    if (last.isEmpty()) {
        return false; // never the root
    }
    const auto it = parent->children.find(last);
    if (it == parent->children.end()) {
        return false;
    }
    parent->children.erase(it);
    return true;
}

bool RegTree::apply(const Change &change)
{
    switch (change.kind) {
    case Change::CreateKey:
        // Counts as success even when the whole path already existed.
        create(change.path);
        return true;
    case Change::SetValue: {
        Key *key = create(change.path);
        const auto it = key->values.find(change.name);
        if (it != key->values.end()) {
            it->second = change.value; // keeps the spelling the value has
        } else {
            key->values.emplace(change.name, change.value);
        }
        return true;
    }
    case Change::RemoveValue: {
        Key *key = find(change.path);
        // False when the key or the value is absent, so the caller does not record the change.
        return key && key->values.erase(change.name) > 0;
    }
    case Change::RemoveKey:
        return removeKey(change.path);
    }
    // Reached only for a kind outside the four listed.
    return false;
}
