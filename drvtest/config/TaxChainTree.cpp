/*
 * Converts between the 20-character tax chain string and a tree of tax nodes. fromChain() reads
 * the first group and, for each tax it accepts, at once recurses into that tax's own group. Taxes
 * already in the tree go to m_repeated instead. chain() writes the tree back depth first through
 * writeChildren. add() and remove() edit the tree by node key, and contains() (case ignored) keeps
 * each tax to one node.
 */
#include "TaxChainTree.h"

namespace {

constexpr int kGroupSize = 4;

TaxChainTree::Node *find(TaxChainTree::Node &node, const QString &key)
{
    if (node.key == key)
        return &node;
    for (TaxChainTree::Node &child : node.children)
        if (TaxChainTree::Node *found = find(child, key))
            return found;
    return nullptr;
}

// Removes the node keyed `key` from under `node`.
bool removeUnder(TaxChainTree::Node &node, const QString &key)
{
    for (qsizetype i = 0; i < node.children.size(); ++i) {
        if (node.children[i].key == key) {
            node.children.removeAt(i);
            return true;
        }
        if (removeUnder(node.children[i], key))
            return true;
    }
    return false;
}

bool containsTax(const TaxChainTree::Node &node, QChar capital)
{
    for (const TaxChainTree::Node &child : node.children)
        if (child.tax.toUpper() == capital || containsTax(child, capital))
            return true;
    return false;
}

void writeChildren(QString &buffer, int position, const TaxChainTree::Node &node)
{
    for (const TaxChainTree::Node &child : node.children) {
        // `position` counts from 1 and advances once per child, so the children fill their group
        // from its first position. Each child's own group is then written by the recursion.
        buffer[position - 1] = child.tax;
        ++position;
        writeChildren(buffer, TaxChainTree::groupStart(child.tax), child);
    }
}

} // namespace

TaxChainTree::TaxChainTree()
{
    m_root.key = rootKey();
}

bool TaxChainTree::isTax(QChar c)
{
    const QChar capital = c.toUpper();
    return capital >= u'A' && capital <= u'D';
}

int TaxChainTree::groupStart(QChar letter)
{
    // For 'B' (66): 4 × (66 − 64) + 1 = 9, so B's group is positions 9..12. A small letter is
    // raised first, so 'b' gives 9 as well.
    return kGroupSize * (letter.toUpper().unicode() - 64) + 1;
}

QString TaxChainTree::normalised(const QString &chain)
{
    QString out = chain;
    for (QChar &c : out)
        if (c >= u'1' && c <= u'4')
            c = QChar(u'a' + (c.unicode() - u'1'));
    return out;
}

TaxChainTree TaxChainTree::fromChain(const QString &chain)
{
    TaxChainTree tree;
    const QString text = normalised(chain);
    // A string of any other length leaves only the root.
    if (text.size() == Length)
        tree.addGroup(text, 1, tree.m_root);
    return tree;
}

void TaxChainTree::addGroup(const QString &chain, int start, Node &parent)
{
    for (int i = start; i < start + kGroupSize; ++i) {
        const QChar c = chain[i - 1];
        // '0' and any other non-tax character are skipped, so no gap is left among the children.
        if (!isTax(c))
            continue;
        // The check covers the whole tree built so far, so the first occurrence in build order
        // wins.
        if (contains(c)) {
            m_repeated += c;
            continue;
        }
        // For example, 'b' found in the group starting at 5 is keyed "b 5".
        parent.children.append(Node{c, QString(c) + u' ' + QString::number(start), {}});
        // Recursing here builds a nested group before the later positions of the current group are
        // read.
        addGroup(chain, groupStart(c), parent.children.last());
    }
}

QString TaxChainTree::chain() const
{
    // Every position starts as '0'; writeChildren overwrites only the ones in use.
    QString buffer(Length, u'0');
    writeChildren(buffer, 1, m_root);
    return buffer;
}

bool TaxChainTree::contains(QChar letter) const
{
    return containsTax(m_root, letter.toUpper());
}

bool TaxChainTree::add(const QString &parentKey, QChar letter)
{
    if (!isTax(letter) || contains(letter))
        return false;
    Node *parent = find(m_root, parentKey);
    if (!parent)
        return false;
    // A node added here is keyed by its letter alone. The tax is not yet in the tree, so the key
    // is not taken by another added node.
    parent->children.append(Node{letter, QString(letter), {}});
    return true;
}

bool TaxChainTree::remove(const QString &key)
{
    // The root key is refused, so the root can never be removed.
    return key != rootKey() && removeUnder(m_root, key);
}
