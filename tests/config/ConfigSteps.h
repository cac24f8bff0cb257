#pragma once

#include "ModalHelper.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

// Working the configuration windows in tests as a person does: typing, clicking, and the tax chain
// editor alone or opened from the taxes window.
namespace ConfigSteps {

inline QTreeWidget *tree(const QWidget *editor)
{
    return editor->findChild<QTreeWidget *>(QStringLiteral("TreeView"));
}

// A node and what is under it in one line: each node's text, its children in brackets ("Корень(A(C) b)").
inline QString outline(const QTreeWidgetItem *item)
{
    QStringList children;
    for (int i = 0; i < item->childCount(); ++i)
        children << outline(item->child(i));
    return children.isEmpty() ? item->text(0) : item->text(0) + u'(' + children.join(u' ') + u')';
}

// The editor's whole tree in one line.
inline QString outline(const QWidget *editor)
{
    QStringList top;
    for (int i = 0; i < tree(editor)->topLevelItemCount(); ++i)
        top << outline(tree(editor)->topLevelItem(i));
    return top.join(u' ');
}

// The node shown as `text`.
inline QTreeWidgetItem *node(const QWidget *editor, const QString &text)
{
    for (QTreeWidgetItemIterator it(tree(editor)); *it; ++it)
        if ((*it)->text(0) == text)
            return *it;
    return nullptr;
}

// Clicks the button or check box named `name`.
inline void press(const QWidget *window, const QString &name)
{
    auto *b = window->findChild<QAbstractButton *>(name);
    QVERIFY2(b && b->isEnabled(), qPrintable(name));
    QTest::mouseClick(b, Qt::LeftButton);
}

// Replaces a field's text by typing (Latin text only).
inline void typeIn(const QWidget *window, const QString &name, const QString &text)
{
    auto *field = window->findChild<QLineEdit *>(name);
    QVERIFY2(field && field->isEnabled(), qPrintable(name));
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

// Runs the steps on the shown editor: "select X" (the node shown as X), "none" (no node selected), or
// the name of a button to click.
inline void work(QWidget *editor, const QStringList &steps)
{
    for (const QString &step : steps) {
        if (step.startsWith(QStringLiteral("select "))) {
            QTreeWidgetItem *item = node(editor, step.mid(7));
            QVERIFY2(item, qPrintable(step));
            tree(editor)->setCurrentItem(item);
        } else if (step == QStringLiteral("none")) {
            tree(editor)->clearSelection();
        } else {
            press(editor, step);
        }
    }
}

// Opens the editor of chain `index` + 1 from the taxes window, runs the steps and ends it with the
// button `end`.
inline void editChain(QWidget *taxes, int index, const QStringList &steps,
                      const QString &end = QStringLiteral("OKButton"))
{
    whenModal([steps, end](QWidget *editor) {
        work(editor, steps);
        press(editor, end);
    });
    press(taxes, QStringLiteral("CmdEditChain_%1").arg(index));
}

} // namespace ConfigSteps
