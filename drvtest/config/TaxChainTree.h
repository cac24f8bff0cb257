#pragma once

#include <QChar>
#include <QList>
#include <QString>

// A tax chain as a tree, and back. The chain string has 20 positions in five groups of four: the
// first-level taxes, then the taxes nested under A, B, C and D (group of letter L at 4 × (L − 64) + 1,
// counting from 1). A position holds a tax letter, capital when the tax is added to the amount, small
// when it is included in the price, or "0" when empty; a digit 1..4 reads as the small letter.
//
// Each tax occurs at most once in the tree, whatever its direction. A chain that names a tax again
// (twice in one group, inside its own group, or in two groups) keeps the first occurrence met while the
// tree is built, position by position and each nested group at once; the others are left out and listed
// by repeated().
class TaxChainTree
{
public:
    struct Node
    {
        QChar tax;   // the letter with its case; none for the root
        QString key; // unique in the tree
        QList<Node> children;
    };

    static constexpr int Length = 20;
    static QString rootKey() { return QStringLiteral("R"); }

    // The root alone.
    TaxChainTree();

    // The tree of a chain string; a string whose length is not 20 gives the root alone. A node read
    // from the string is keyed by its letter, a blank and the first position of the group it stands in.
    static TaxChainTree fromChain(const QString &chain);
    // The chain string: each group filled from its first position in the order of the children, the
    // rest of it "0" (gaps closed).
    QString chain() const;

    const Node &root() const { return m_root; }
    // The letters left out of the tree because their tax was already in it, as written in the chain.
    const QString &repeated() const { return m_repeated; }

    // Whether the tax of `letter` (either case) is in the tree.
    bool contains(QChar letter) const;
    // Adds the tax `letter` as the last child of the node keyed `parentKey`, keyed by the letter alone.
    // Nothing is added (false) when the letter is not a tax, the tax is already in the tree, or there is
    // no such node.
    bool add(const QString &parentKey, QChar letter);
    // Removes the node keyed `key` with every node under it; the root stays (false).
    bool remove(const QString &key);

    // A tax letter A..D or a..d.
    static bool isTax(QChar c);
    // The first position (counting from 1) of the group nested under the tax of `letter`.
    static int groupStart(QChar letter);
    // The digits 1..4 written as the small letters they stand for.
    static QString normalised(const QString &chain);

private:
    void addGroup(const QString &chain, int start, Node &parent);

    Node m_root;
    QString m_repeated;
};
