/*
 * Tests the tax chain editor: a chain string put in sChain is loaded, when the dialog is shown,
 * into a tree under the root "Корень", edited with the letter buttons and Delete, and written back
 * to sChain with bOk set only when OK or Enter ends the dialog. Data-driven cases run
 * ConfigSteps::work steps inside whenModal while exec() holds the dialog, then compare the tree's
 * outline and the returned chain. Other cases check captions, the repeated-letter note, node
 * pictures, the focus order and that no control is clipped.
 */
#include "ConfigSteps.h"
#include "WindowChecks.h"
#include "dlgEditChain.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

using namespace Qt::StringLiterals;
using namespace ConfigSteps;

namespace {

QPushButton *button(const dlgEditChain &dlg, const QString &name)
{
    return dlg.findChild<QPushButton *>(name);
}

QString selectedText(const dlgEditChain &dlg)
{
    const QList<QTreeWidgetItem *> selected = tree(&dlg)->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text(0);
}

// Twenty zeros is the chain with no taxes; every chain the dialog returns in these tests has
// twenty characters.
const QString kEmpty = u"00000000000000000000"_s;

} // namespace

class tst_dlgEditChain : public QObject
{
    Q_OBJECT

private slots:
    // Fixes the default locale before any dialog is built, so that results do not depend on the
    // machine's locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    // Each test must close what it opened: closeLeftWindows counts the windows still open, and any
    // count but 0 fails the test.
    void cleanup() { QCOMPARE(closeLeftWindows(), 0); }

    // Checks the dialog as built, before it is shown: direct buttons A–D and reverse buttons a–d
    // with tooltips numbered 1–4, and the visible labels in order.
    void window()
    {
        dlgEditChain dlg;
        QCOMPARE(dlg.objectName(), u"dlgEditChain"_s);
        QVERIFY(!dlg.bOk);
        QVERIFY(tree(&dlg));
        const QString letters = u"ABCD"_s;
        for (int i = 0; i < 4; ++i) {
            QPushButton *direct = button(dlg, u"CmdDirect_%1"_s.arg(i));
            QPushButton *reverse = button(dlg, u"CmdReverse_%1"_s.arg(i));
            QVERIFY(direct && reverse);
            QCOMPARE(direct->text(), QString(letters[i]));
            QCOMPARE(reverse->text(), QString(letters[i].toLower()));
            QCOMPARE(direct->toolTip(), u"Прямой расчет налога %1"_s.arg(i + 1));
            QCOMPARE(reverse->toolTip(), u"Обратный расчет налога %1"_s.arg(i + 1));
        }
        QCOMPARE(button(dlg, u"CmdDelete"_s)->text(), u"X"_s);
        QCOMPARE(button(dlg, u"CmdDelete"_s)->toolTip(), u"Удалить"_s);
        QCOMPARE(button(dlg, u"OKButton"_s)->text(), u"OK"_s);
        QVERIFY(button(dlg, u"OKButton"_s)->isDefault());
        QCOMPARE(button(dlg, u"CancelButton"_s)->text(), u"Отмена"_s);
        QStringList labels;
        // Only labels that are not hidden are collected, so lblRepeated, hidden while no letter
        // repeats, stays out of the list.
        for (QLabel *l : dlg.findChildren<QLabel *>())
            if (!l->isHidden())
                labels << l->text();
        QCOMPARE(
            labels,
            (QStringList{u"Буквы A(a), B(b), C(c), D(d) соответствуют ставкам налогов 1 - 4."_s,
                         u"Заглавные буквы означают прямое начисление налогов (сумма продаж увеличивается на "
                         u"сумму начисленного налога), строчные буквы - обратное начисление налогов (налоги "
                         u"включены в стоимость продаж)."_s}));
    }

    void loadsTheTree_data()
    {
        QTest::addColumn<QString>("chain");
        QTest::addColumn<QString>("shown");
        QTest::newRow("all empty") << kEmpty << u"Корень"_s;
        // A chain one character short or long loads only the root; editAndConfirm shows that a tax
        // added to such a chain still comes back as twenty characters.
        QTest::newRow("19 characters") << u"A000000000000000000"_s << u"Корень"_s;
        QTest::newRow("21 characters") << u"A00000000000000000000"_s << u"Корень"_s;
        QTest::newRow("nested") << u"A0b0C000000000000000"_s << u"Корень(A(C) b)"_s;
        // A digit in the chain also loads as a tax: "2" shows as the node b.
        QTest::newRow("digit 2") << u"20000000000000000000"_s << u"Корень(b)"_s;
    }
    void loadsTheTree()
    {
        QFETCH(QString, chain);
        QFETCH(QString, shown);
        dlgEditChain dlg;
        dlg.sChain = chain;
        // Set to true before loading so that the check below proves loading clears it.
        dlg.bOk = true; // loading starts unconfirmed
        dlg.show();
        QVERIFY(!dlg.bOk);
        QCOMPARE(outline(&dlg), shown);
        QCOMPARE(selectedText(dlg), u"Корень"_s);
        // The root node carries "R" in its user data.
        QCOMPARE(tree(&dlg)->topLevelItem(0)->data(0, Qt::UserRole).toString(), u"R"_s);
        // Every node in view.
        for (QTreeWidgetItemIterator it(tree(&dlg)); *it; ++it)
            QVERIFY2(!(*it)->parent() || (*it)->parent()->isExpanded(), qPrintable((*it)->text(0)));
        // With no repeated letter the note stays hidden.
        QVERIFY(dlg.findChild<QLabel *>(u"lblRepeated"_s)->isHidden());
    }

    // The steps on the shown chain, then OK: the tree and the returned chain.
    void editAndConfirm_data()
    {
        QTest::addColumn<QString>("chain");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("returned");

        QTest::newRow("empty unchanged") << kEmpty << QStringList() << u"Корень"_s << kEmpty;
        // No step is taken, yet OK rewrites the chain: b moves from index 2 to index 1 beside A,
        // and C stays at index 4 under A.
        QTest::newRow("gap closed") << u"A0b0C000000000000000"_s << QStringList() << u"Корень(A(C) b)"_s
                                    << u"Ab00C000000000000000"_s;
        QTest::newRow("digit returned as letter")
            << u"20000000000000000000"_s << QStringList() << u"Корень(b)"_s << u"b0000000000000000000"_s;
        QTest::newRow("19 characters, tax added")
            << u"A000000000000000000"_s << QStringList{u"CmdReverse_2"_s} << u"Корень(c)"_s
            << u"c0000000000000000000"_s;
        QTest::newRow("21 characters, tax added")
            << u"A00000000000000000000"_s << QStringList{u"CmdDirect_3"_s} << u"Корень(D)"_s
            << u"D0000000000000000000"_s;
        // Tax 1 cannot appear twice in either form: reverse a is refused both at the root and
        // under A, so the chain is unchanged.
        QTest::newRow("a refused beside A")
            << u"A0000000000000000000"_s << QStringList{u"CmdReverse_0"_s, u"select A"_s, u"CmdReverse_0"_s}
            << u"Корень(A)"_s << u"A0000000000000000000"_s;
        QTest::newRow("a refused with A nested")
            << u"B0000000A00000000000"_s << QStringList{u"CmdReverse_0"_s, u"select B"_s, u"CmdReverse_0"_s}
            << u"Корень(B(A))"_s << u"B0000000A00000000000"_s;
        QTest::newRow("B appended after A") << u"A0000000000000000000"_s << QStringList{u"CmdDirect_1"_s}
                                            << u"Корень(A B)"_s << u"AB000000000000000000"_s;
        QTest::newRow("under the selected node")
            << u"A0000000000000000000"_s << QStringList{u"select A"_s, u"CmdReverse_2"_s, u"CmdDirect_3"_s}
            << u"Корень(A(c D))"_s << u"A000cD00000000000000"_s;
        // With the selection cleared, an added tax goes under the root, beside A, not under it.
        QTest::newRow("nothing selected: under the root")
            << u"A0000000000000000000"_s << QStringList{u"select A"_s, u"none"_s, u"CmdDirect_1"_s}
            << u"Корень(A B)"_s << u"AB000000000000000000"_s;
        QTest::newRow("deleting A removes its subtree")
            << u"AB00Cd00000000000000"_s << QStringList{u"select A"_s, u"CmdDelete"_s} << u"Корень(B)"_s
            << u"B0000000000000000000"_s;
        // After C is deleted the selection falls to its parent A, so B is added under A and
        // returned at index 4.
        QTest::newRow("deleting selects the parent")
            << u"A000C000000000000000"_s << QStringList{u"select C"_s, u"CmdDelete"_s, u"CmdDirect_1"_s}
            << u"Корень(A(B))"_s << u"A000B000000000000000"_s;
        // The root is selected after loading, and Delete leaves it in place.
        QTest::newRow("the root stays") << u"A0000000000000000000"_s << QStringList{u"CmdDelete"_s}
                                        << u"Корень(A)"_s << u"A0000000000000000000"_s;
        QTest::newRow("nothing selected: nothing deleted")
            << u"A0000000000000000000"_s << QStringList{u"select A"_s, u"none"_s, u"CmdDelete"_s}
            << u"Корень(A)"_s << u"A0000000000000000000"_s;
        // Deleting A frees tax 1, so its reverse form a can then be added.
        QTest::newRow("deleted tax added again in reverse")
            << u"A0000000000000000000"_s << QStringList{u"select A"_s, u"CmdDelete"_s, u"CmdReverse_0"_s}
            << u"Корень(a)"_s << u"a0000000000000000000"_s;
        // A second A in the chain is dropped when loading, and the returned chain keeps only the
        // first.
        QTest::newRow("repeated letter dropped")
            << u"AA000000000000000000"_s << QStringList() << u"Корень(A)"_s << u"A0000000000000000000"_s;
    }
    void editAndConfirm()
    {
        QFETCH(QString, chain);
        QFETCH(QStringList, steps);
        QFETCH(QString, shown);
        QFETCH(QString, returned);
        dlgEditChain dlg;
        dlg.sChain = chain;
        // exec() blocks, so the steps and the outline check run in the callback that whenModal
        // calls once the dialog is modal; a failed QCOMPARE there returns only from the callback.
        whenModal([&](QWidget *w) {
            QCOMPARE(w, &dlg);
            work(&dlg, steps);
            QCOMPARE(outline(&dlg), shown);
            QTest::mouseClick(button(dlg, u"OKButton"_s), Qt::LeftButton);
        });
        QCOMPARE(dlg.exec(), int(QDialog::Accepted));
        QVERIFY(dlg.bOk);
        QCOMPARE(dlg.sChain, returned);
    }

    void endingWithoutOk_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Отмена") << u"Отмена"_s;
        QTest::newRow("Escape") << u"Escape"_s;
        QTest::newRow("close box") << u"close"_s;
    }
    void endingWithoutOk()
    {
        QFETCH(QString, how);
        dlgEditChain dlg;
        dlg.sChain = u"A0000000000000000000"_s;
        // B is added before the dialog is ended each way, to show that a rejected dialog leaves
        // sChain as it was given and bOk false.
        whenModal([&](QWidget *) {
            work(&dlg, {u"CmdDirect_1"_s});
            if (how == u"Отмена"_s)
                QTest::mouseClick(button(dlg, u"CancelButton"_s), Qt::LeftButton);
            else if (how == u"Escape"_s)
                QTest::keyClick(&dlg, Qt::Key_Escape);
            else
                dlg.close();
        });
        QCOMPARE(dlg.exec(), int(QDialog::Rejected));
        QVERIFY(!dlg.bOk);
        QCOMPARE(dlg.sChain, u"A0000000000000000000"_s);
    }

    void enterConfirms()
    {
        dlgEditChain dlg;
        dlg.sChain = kEmpty;
        whenModal([&](QWidget *) {
            work(&dlg, {u"CmdDirect_0"_s});
            // Return pressed on the tree reaches OK, the default button, and accepts the dialog.
            QTest::keyClick(tree(&dlg), Qt::Key_Return);
        });
        QCOMPARE(dlg.exec(), int(QDialog::Accepted));
        QVERIFY(dlg.bOk);
        QCOMPARE(dlg.sChain, u"A0000000000000000000"_s);
    }

    // A chain that names a tax again opens with its first occurrence and says so.
    void repeatedLetterNoted()
    {
        dlgEditChain dlg;
        // Here b at index 8 repeats the b at index 1 and a at index 3 repeats A, so the tree keeps
        // only A and b and the note lists the repeats as "(b, a)".
        dlg.sChain = u"Ab0a0000b00000000000"_s;
        dlg.show();
        QCOMPARE(outline(&dlg), u"Корень(A b)"_s);
        auto *note = dlg.findChild<QLabel *>(u"lblRepeated"_s);
        QVERIFY(note->isVisible());
        QVERIFY2(note->text().contains(u"(b, a)"_s), qPrintable(note->text()));
        QVERIFY2(note->text().contains(u"первое вхождение"_s), qPrintable(note->text()));
        // The shown note must not push any control out of view, and the dialog is at least as tall
        // as it asks to be.
        QCOMPARE(clippedControls(&dlg), QStringList());
        QVERIFY(dlg.height() >= dlg.sizeHint().height());
        // When TARVIK_SHOTS names a folder, a picture of the dialog is saved there for inspection.
        const QString shots = qEnvironmentVariable("TARVIK_SHOTS");
        if (!shots.isEmpty())
            dlg.grab().save(shots + u"/dlgEditChain_repeated.png"_s);
        dlg.close();
    }

    void nodesNotEditable()
    {
        dlgEditChain dlg;
        dlg.sChain = u"A0000000000000000000"_s;
        dlg.show();
        QCOMPARE(tree(&dlg)->editTriggers(), QAbstractItemView::NoEditTriggers);
        for (QTreeWidgetItemIterator it(tree(&dlg)); *it; ++it)
            QVERIFY(!((*it)->flags() & Qt::ItemIsEditable));
        QTreeWidgetItem *a = node(&dlg, u"A"_s);
        tree(&dlg)->setCurrentItem(a);
        // F2 is the usual key that starts editing an item; no editor may open and the text stays
        // A.
        QTest::keyClick(tree(&dlg), Qt::Key_F2);
        QVERIFY(!tree(&dlg)->isPersistentEditorOpen(a));
        QCOMPARE(a->text(0), u"A"_s);
        dlg.close();
    }

    // Every node shows one picture, another one while it is selected.
    void nodePictures()
    {
        dlgEditChain dlg;
        dlg.sChain = u"AB000000000000000000"_s;
        dlg.show();
        for (QTreeWidgetItemIterator it(tree(&dlg)); *it; ++it) {
            const QIcon icon = (*it)->icon(0);
            QVERIFY(!icon.isNull());
            const QImage normal = icon.pixmap(16, QIcon::Normal).toImage();
            const QImage selected = icon.pixmap(16, QIcon::Selected).toImage();
            QVERIFY(!normal.isNull() && !selected.isNull());
            // Each node's icon must give a different picture in the Selected mode than in the
            // Normal mode.
            QVERIFY(normal != selected);
        }
        work(&dlg, {u"select B"_s, u"CmdDirect_2"_s});
        QTreeWidgetItem *added = node(&dlg, u"C"_s);
        QVERIFY(added);
        // A node added by a button uses the same icon, by cache key, as the nodes loaded from the
        // chain.
        QCOMPARE(added->icon(0).cacheKey(), node(&dlg, u"A"_s)->icon(0).cacheKey());
        dlg.close();
    }

    void accessibleAndUnclipped()
    {
        dlgEditChain dlg;
        dlg.setWindowTitle(u"Цепочка № 1"_s);
        dlg.sChain = u"A000B000C000D0000000"_s;
        dlg.show();
        QCOMPARE(unnamedControls(&dlg), QStringList());
        QStringList order;
        // The focus chain wraps around, so the walk stops after twelve tab-stop widgets, starting
        // from the tree.
        for (QWidget *next = tree(&dlg); order.size() < 12; next = next->nextInFocusChain())
            if (next->focusPolicy() & Qt::TabFocus)
                order << next->objectName();
        QCOMPARE(order,
                 (QStringList{u"TreeView"_s, u"CmdDirect_0"_s, u"CmdDirect_1"_s, u"CmdDirect_2"_s,
                              u"CmdDirect_3"_s, u"CmdReverse_0"_s, u"CmdReverse_1"_s, u"CmdReverse_2"_s,
                              u"CmdReverse_3"_s, u"CmdDelete"_s, u"OKButton"_s, u"CancelButton"_s}));
        QCOMPARE(clippedControls(&dlg), QStringList());
        // With four nodes under the root the last one, D, must fit in the tree's viewport without
        // scrolling.
        const QRect last = tree(&dlg)->visualItemRect(node(&dlg, u"D"_s));
        QVERIFY(last.bottom() <= tree(&dlg)->viewport()->height());
        const QString shot = qEnvironmentVariable("TARVIK_SHOTS");
        if (!shot.isEmpty())
            dlg.grab().save(shot + u"/dlgEditChain.png"_s);
        dlg.close();
    }
};

QTEST_MAIN(tst_dlgEditChain)
#include "tst_dlgeditchain.moc"
