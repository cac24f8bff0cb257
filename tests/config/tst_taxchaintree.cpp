/*
 * Checks TaxChainTree, which reads a 20-character tax chain into a tree under a root keyed "R" and
 * writes the tree back as a chain. The data-driven slots pass chains through fromChain and compare
 * three things: the tree's one-line outline, the rebuilt chain, and the letters left out as
 * repeats. Each rebuilt chain is then parsed again to show it is stable. Other slots check node
 * keys, group starts, which characters count as taxes, and add/remove edits applied in sequence to
 * one tree.
 */
#include "TaxChainTree.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The tree in one line: each node's letter, its children in brackets ("A(C) b").
QString outline(const TaxChainTree::Node &node)
{
    // The root itself is never printed, only its children, so an empty tree outlines as an empty
    // string and only nodes with children get brackets.
    QStringList parts;
    for (const TaxChainTree::Node &child : node.children)
        parts << (child.children.isEmpty() ? QString(child.tax) : child.tax + u'(' + outline(child) + u')');
    return parts.join(u' ');
}

// Every key of the tree, depth first.
QStringList keys(const TaxChainTree::Node &node)
{
    // Pre-order: a node's key comes before its children's keys, the order keysOfReadNodes expects.
    QStringList out{node.key};
    for (const TaxChainTree::Node &child : node.children)
        out << keys(child);
    return out;
}

// A chain with no taxes in it; empty input and inputs of the wrong length rebuild to this.
const QString kEmpty = u"00000000000000000000"_s;

} // namespace

// The chain string as a tree and back, and the edits the chain editor makes on the tree.
class tst_TaxChainTree : public QObject
{
    Q_OBJECT

private slots:
    void fromChainAndBack_data()
    {
        QTest::addColumn<QString>("chain");
        QTest::addColumn<QString>("tree");
        QTest::addColumn<QString>("rebuilt");
        QTest::addColumn<QString>("repeated");

        QTest::newRow("all empty") << kEmpty << QString() << kEmpty << QString();
        QTest::newRow("19 characters") << u"A000000000000000000"_s << QString() << kEmpty << QString();
        QTest::newRow("21 characters") << u"A00000000000000000000"_s << QString() << kEmpty << QString();
        QTest::newRow("empty text") << QString() << QString() << kEmpty << QString();
        // A and b sit in the root group (positions 1-4), and A's group (5-8) holds C; writing back
        // packs each group's letters to its front, so b moves from 3 to 2.
        QTest::newRow("gap closed") << u"A0b0C000000000000000"_s << u"A(C) b"_s << u"Ab00C000000000000000"_s
                                    << QString();
        QTest::newRow("digit 2 is b")
            << u"20000000000000000000"_s << u"b"_s << u"b0000000000000000000"_s << QString();
        // Digits 1 to 4 read as the small letters a to d and are written back as letters.
        QTest::newRow("digits 1..4") << u"1234000000000000000"_s + u'0' << u"a b c d"_s
                                     << u"abcd0000000000000000"_s << QString();
        QTest::newRow("digit nested")
            << u"A0003000000000000000"_s << u"A(c)"_s << u"A000c000000000000000"_s << QString();
        QTest::newRow("two levels") << u"AB00C000D00000000000"_s << u"A(C) B(D)"_s
                                    << u"AB00C000D00000000000"_s << QString();
        // The leading 0 is skipped; B's group starts at 9 like b's, so c at 9 sits under B, since
        // group starts ignore case.
        QTest::newRow("three levels")
            << u"0A00B000c00000000000"_s << u"A(B(c))"_s << u"A000B000c00000000000"_s << QString();
        QTest::newRow("gap inside a nested group")
            << u"A0000b0d000000000000"_s << u"A(b d)"_s << u"A000bd00000000000000"_s << QString();
        // A group whose tax is not in the chain is not read.
        QTest::newRow("unreached group")
            << u"A00000000000C0000000"_s << u"A"_s << u"A0000000000000000000"_s << QString();
        // x, '-' and the space are passed over, and the A at position 3 still lands under the
        // root.
        QTest::newRow("other characters skipped")
            << u"x0A-000000000000000 "_s << u"A"_s << u"A0000000000000000000"_s << QString();
        // Each tax once: the first occurrence met stays, the others are left out.
        QTest::newRow("repeat in one group")
            << u"AA000000000000000000"_s << u"A"_s << u"A0000000000000000000"_s << u"A"_s;
        // Repeats ignore case: a is the same tax as A, so it is dropped and reported in its own
        // case.
        QTest::newRow("repeat in other case")
            << u"Ab0a0000000000000000"_s << u"A b"_s << u"Ab000000000000000000"_s << u"a"_s;
        QTest::newRow("letter in its own group")
            << u"A000A000000000000000"_s << u"A"_s << u"A0000000000000000000"_s << u"A"_s;
        QTest::newRow("letter in another group")
            << u"AB000000a00000000000"_s << u"A B"_s << u"AB000000000000000000"_s << u"a"_s;
        // The A in B's group is dropped as a repeat, so the tree stays A(B).
        QTest::newRow("cycle") << u"A000B000A00000000000"_s << u"A(B)"_s << u"A000B000000000000000"_s
                               << u"A"_s;
        // Reading goes depth first: A's group (B at 5) is read before the root's fourth slot, so
        // the nested B stays and the B at 4 is the repeat.
        QTest::newRow("nested first")
            << u"A00BB000000000000000"_s << u"A(B)"_s << u"A000B000000000000000"_s << u"B"_s;
        // The root group A,a,A,B yields a then A as repeats, and B's group at 9 then yields b,
        // giving "aAb".
        QTest::newRow("several repeats")
            << u"AaAB0000b00000000000"_s << u"A B"_s << u"AB000000000000000000"_s << u"aAb"_s;
    }
    void fromChainAndBack()
    {
        QFETCH(QString, chain);
        QFETCH(QString, tree);
        QFETCH(QString, rebuilt);
        QFETCH(QString, repeated);
        const TaxChainTree t = TaxChainTree::fromChain(chain);
        QCOMPARE(t.root().key, u"R"_s);
        QCOMPARE(outline(t.root()), tree);
        QCOMPARE(t.chain(), rebuilt);
        QCOMPARE(t.repeated(), repeated);
        // The rebuilt chain reads as the same tree, with nothing left out.
        const TaxChainTree again = TaxChainTree::fromChain(rebuilt);
        QCOMPARE(outline(again.root()), tree);
        QCOMPARE(again.repeated(), QString());
        QCOMPARE(again.chain(), rebuilt);
    }

    // A node read from the chain is keyed by its letter and the first position of its group.
    void keysOfReadNodes()
    {
        // A at 2 and b at 4 are in the root group starting at 1, and C at 6 is in A's group
        // starting at 5. Keys come out depth first, so "C 5" precedes "b 1".
        const TaxChainTree t = TaxChainTree::fromChain(u"0A0b0C00000000000000"_s);
        QCOMPARE(keys(t.root()), (QStringList{u"R"_s, u"A 1"_s, u"C 5"_s, u"b 1"_s}));
    }

    void groupStart_data()
    {
        QTest::addColumn<QChar>("letter");
        QTest::addColumn<int>("start");
        // Groups are four wide after the root's positions 1-4, and the chain rows show B sharing 9
        // with b.
        QTest::newRow("A") << QChar(u'A') << 5;
        QTest::newRow("b") << QChar(u'b') << 9;
        QTest::newRow("C") << QChar(u'C') << 13;
        QTest::newRow("d") << QChar(u'd') << 17;
    }
    void groupStart()
    {
        QFETCH(QChar, letter);
        QFETCH(int, start);
        QCOMPARE(TaxChainTree::groupStart(letter), start);
        QVERIFY(TaxChainTree::isTax(letter));
    }

    void notTaxes()
    {
        // A digit 1 reads as a inside a chain, yet isTax itself refuses it.
        for (QChar c : u"E0e1Z "_s)
            QVERIFY2(!TaxChainTree::isTax(c), qPrintable(QString(c)));
    }

    // Edits as "+PARENT:LETTER" (add) and "-KEY" (remove), each with whether it changed the tree.
    void edits_data()
    {
        QTest::addColumn<QString>("chain");
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<QList<bool>>("done");
        QTest::addColumn<QString>("tree");
        QTest::addColumn<QString>("rebuilt");

        QTest::newRow("add to empty")
            << kEmpty << QStringList{u"+R:a"_s} << QList<bool>{true} << u"a"_s << u"a0000000000000000000"_s;
        QTest::newRow("appended after A") << u"A0000000000000000000"_s << QStringList{u"+R:B"_s}
                                          << QList<bool>{true} << u"A B"_s << u"AB000000000000000000"_s;
        // c is C in the other case and C cannot go under itself, so both edits fail and the tree
        // is unchanged.
        QTest::newRow("reverse of a present tax")
            << u"C0000000000000000000"_s << QStringList{u"+R:c"_s, u"+C 1:C"_s} << QList<bool>{false, false}
            << u"C"_s << u"C0000000000000000000"_s;
        // a is refused at the root and under A because A is already present, case ignored; that A
        // was read from position 9.
        QTest::newRow("A nested, a refused")
            << u"B0000000A00000000000"_s << QStringList{u"+R:a"_s, u"+A 9:a"_s} << QList<bool>{false, false}
            << u"B(A)"_s << u"B0000000A00000000000"_s;
        QTest::newRow("under a read node") << u"A0000000000000000000"_s << QStringList{u"+A 1:c"_s}
                                           << QList<bool>{true} << u"A(c)"_s << u"A000c000000000000000"_s;
        // Added nodes are keyed by their letter alone, hence parents "D" and "b". Written back, D
        // goes at 1, b at D's start 17, and A at b's start 9.
        QTest::newRow("under an added node")
            << kEmpty << QStringList{u"+R:D"_s, u"+D:b"_s, u"+b:A"_s} << QList<bool>{true, true, true}
            << u"D(b(A))"_s << u"D0000000A0000000b000"_s;
        QTest::newRow("no such parent")
            << kEmpty << QStringList{u"+A 1:B"_s} << QList<bool>{false} << QString() << kEmpty;
        QTest::newRow("not a tax") << kEmpty << QStringList{u"+R:E"_s, u"+R:0"_s} << QList<bool>{false, false}
                                   << QString() << kEmpty;
        // Removing a node takes its subtree too: C and d go with A, and B packs to position 1.
        QTest::newRow("delete A with its subtree")
            << u"AB00Cd00000000000000"_s << QStringList{u"-A 1"_s} << QList<bool>{true} << u"B"_s
            << u"B0000000000000000000"_s;
        QTest::newRow("delete nested") << u"A000Cd00000000000000"_s << QStringList{u"-C 5"_s}
                                       << QList<bool>{true} << u"A(d)"_s << u"A000d000000000000000"_s;
        // The root cannot be removed, so remove returns false.
        QTest::newRow("root stays") << u"A0000000000000000000"_s << QStringList{u"-R"_s} << QList<bool>{false}
                                    << u"A"_s << u"A0000000000000000000"_s;
        // Removing A frees its letter, so a can be added and then removed by its bare-letter key.
        QTest::newRow("deleted tax added again")
            << u"A0000000000000000000"_s << QStringList{u"-A 1"_s, u"+R:a"_s, u"-a"_s}
            << QList<bool>{true, true, true} << QString() << kEmpty;
    }
    void edits()
    {
        QFETCH(QString, chain);
        QFETCH(QStringList, edits);
        QFETCH(QList<bool>, done);
        QFETCH(QString, tree);
        QFETCH(QString, rebuilt);
        TaxChainTree t = TaxChainTree::fromChain(chain);
        QList<bool> results;
        for (const QString &edit : edits) {
            // The parent key is the text between '+' and ':', and the letter is the edit's last
            // character.
            if (edit.startsWith(u'+'))
                results << t.add(edit.mid(1).section(u':', 0, 0), edit.back());
            else
                results << t.remove(edit.mid(1));
        }
        QCOMPARE(results, done);
        QCOMPARE(outline(t.root()), tree);
        QCOMPARE(t.chain(), rebuilt);
    }

    void contains()
    {
        const TaxChainTree t = TaxChainTree::fromChain(u"0b000000000000000000"_s);
        QVERIFY(t.contains(u'b'));
        // contains ignores case, so the b read from the chain answers for B.
        QVERIFY(t.contains(u'B'));
        QVERIFY(!t.contains(u'a'));
        QVERIFY(!t.contains(u'0'));
    }
};

QTEST_MAIN(tst_TaxChainTree)
#include "tst_taxchaintree.moc"
