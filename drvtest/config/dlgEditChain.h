#pragma once

#include "TaxChainTree.h"

#include <QDialog>
#include <QIcon>
#include <memory>

class QTreeWidgetItem;
namespace Ui {
class dlgEditChain;
}

// The tax chain editor: one chain as a tree under the root "Корень", taxes added with the letter
// buttons under the selected node and removed with their subtrees. The caller sets sChain and the title
// before showing it, and reads sChain back when bOk is true. It calls no driver operation.
class dlgEditChain : public QDialog
{
    Q_OBJECT
public:
    explicit dlgEditChain(QWidget *parent = nullptr);
    ~dlgEditChain() override;

    // In: the chain string to edit, read when the dialog is first shown. Out (after OK): the rebuilt
    // 20-character chain string.
    QString sChain;
    // True only when the dialog was closed with OK.
    bool bOk = false;

private:
    void load();
    // A letter button: adds its tax under the selected node (under the root when none is selected).
    void addTax(QChar letter);
    void deleteSelected();
    void accept() override;

    // Shows the node and its children under `parent` (the tree's top when null).
    QTreeWidgetItem *addItem(QTreeWidgetItem *parent, const TaxChainTree::Node &node);
    QTreeWidgetItem *itemOf(const QString &key) const;

    std::unique_ptr<Ui::dlgEditChain> ui;
    TaxChainTree m_tree;
    QIcon m_nodeIcon;
};
