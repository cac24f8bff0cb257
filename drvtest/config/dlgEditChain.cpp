/*
 * Runs the chain editor. On first show it rebuilds m_tree from sChain and mirrors it in a
 * QTreeWidget, storing each node's key under kKeyRole. The letter buttons and the delete button
 * change m_tree first and touch the widget only if that succeeds, finding items by key through
 * itemOf(). This keeps the model and the view in step. On OK, accept() writes the tree back into
 * sChain and sets bOk. If the chain named a tax more than once, a note lists the repeats that were
 * left out.
 */
#include "dlgEditChain.h"

#include "Controls.h"
#include "FirstShow.h"
#include "Form.h"
#include "WindowPlacement.h"
#include "ui_dlgEditChain.h"

#include <QPainter>
#include <QPushButton>
#include <QTreeWidgetItemIterator>

using namespace Qt::StringLiterals;

namespace {

constexpr int kKeyRole = Qt::UserRole;
constexpr int kIconSize = 16;

// The node pictures: a tax token, filled in while its node is selected.
QPixmap nodePicture(bool selected)
{
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x1f, 0x4e, 0x8c);
    p.setPen(QPen(ink, 1.5));
    p.setBrush(selected ? QColor(0xf2, 0xb1, 0x34) : QColor(0xdd, 0xe8, 0xf6));
    p.drawRoundedRect(QRectF(1.5, 1.5, kIconSize - 3, kIconSize - 3), 3, 3);
    p.setBrush(selected ? Qt::white : ink);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(5.5, 5.5, 5, 5));
    return pixmap;
}

// One icon for every node: the second picture normally, the first while the node is selected.
QIcon nodeIcon()
{
    QIcon icon;
    icon.addPixmap(nodePicture(false), QIcon::Normal);
    icon.addPixmap(nodePicture(true), QIcon::Selected);
    return icon;
}

// The letter buttons: the direct taxes A..D on the first row, the reverse ones a..d on the second.
struct LetterButton
{
    const char16_t *name;
    const char16_t *tip;
    char16_t first;
};
// Each row yields four buttons: letters first to first + 3, named name_0..name_3.
const LetterButton kLetterRows[] = {
    {u"CmdDirect", u"Прямой расчет налога %1", u'A'},
    {u"CmdReverse", u"Обратный расчет налога %1", u'a'},
};

} // namespace

dlgEditChain::dlgEditChain(QWidget *parent)
    : QDialog(parent), ui(setUpForm<Ui::dlgEditChain>(this)), m_nodeIcon(nodeIcon())
{
    ui->TreeView->setIconSize(QSize(kIconSize, kIconSize));
    // Keyboard order: the tree, the letters row by row, delete, then OK and cancel.
    QWidget *previous = ui->TreeView;
    for (int row = 0; row < int(std::size(kLetterRows)); ++row) {
        const LetterButton &kind = kLetterRows[row];
        for (int i = 0; i < 4; ++i) {
            // Gives A..D on the first row and a..d on the second.
            const QChar letter(char16_t(kind.first + i));
            QPushButton *b = Controls::button(QString::fromUtf16(kind.name) + u'_' + QString::number(i),
                                              QString(letter), this);
            // %1 in the tip is the tax number, from 1 to 4.
            b->setToolTip(QString::fromUtf16(kind.tip).arg(i + 1));
            b->setAccessibleDescription(b->toolTip());
            b->setFixedWidth(b->fontMetrics().horizontalAdvance(u"WW"_s) + 16);
            ui->letterGrid->addWidget(b, row, i);
            // The letter is captured by value, so each button always adds its own tax.
            connect(b, &QPushButton::clicked, this, [this, letter] { addTax(letter); });
            setTabOrder(previous, b);
            previous = b;
        }
    }
    ui->CmdDelete->setFixedWidth(ui->CmdDelete->fontMetrics().horizontalAdvance(u"WW"_s) + 16);
    setTabOrder(previous, ui->CmdDelete);

    connect(ui->CmdDelete, &QPushButton::clicked, this, &dlgEditChain::deleteSelected);
    // Loading waits for the first show, so the caller can set sChain after constructing the
    // dialog.
    onFirstShow(this, [this] {
        load();
        WindowPlacement::place(this);
    });
}

dlgEditChain::~dlgEditChain() = default;

void dlgEditChain::load()
{
    // Reset, so bOk becomes true only through accept().
    bOk = false;
    m_tree = TaxChainTree::fromChain(sChain);
    ui->TreeView->clear();
    // Builds the whole tree of items recursively from the root.
    QTreeWidgetItem *root = addItem(nullptr, m_tree.root());
    ui->TreeView->expandAll();
    ui->TreeView->setCurrentItem(root);

    const QString repeated = m_tree.repeated();
    if (!repeated.isEmpty()) {
        QStringList letters;
        for (QChar c : repeated)
            letters << QString(c);
        ui->lblRepeated->setText(
            u"Налоги повторяются в цепочке (%1): показано только первое вхождение каждого налога, "
            u"по кнопке OK цепочка будет записана без повторов."_s.arg(letters.join(u", "_s)));
    }
    ui->lblRepeated->setVisible(!repeated.isEmpty());
    // The window only grows to fit the note; it never shrinks below its current size.
    if (!repeated.isEmpty()) // room for the note
        resize(qMax(width(), sizeHint().width()), qMax(height(), sizeHint().height()));
}

QTreeWidgetItem *dlgEditChain::addItem(QTreeWidgetItem *parent, const TaxChainTree::Node &node)
{
    // The root item is captioned "Корень"; every other item shows its tax letter.
    const QString text = parent ? QString(node.tax) : u"Корень"_s;
    auto *item = parent ? new QTreeWidgetItem(parent, {text}) : new QTreeWidgetItem(ui->TreeView, {text});
    // The key connects each item back to its node in m_tree.
    item->setData(0, kKeyRole, node.key);
    item->setIcon(0, m_nodeIcon);
    // Node texts are not edited in place.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    for (const TaxChainTree::Node &child : node.children)
        addItem(item, child);
    return item;
}

QTreeWidgetItem *dlgEditChain::itemOf(const QString &key) const
{
    // Walks every item in the tree and returns the first whose key matches, or null.
    for (QTreeWidgetItemIterator it(ui->TreeView); *it; ++it)
        if ((*it)->data(0, kKeyRole).toString() == key)
            return *it;
    return nullptr;
}

void dlgEditChain::addTax(QChar letter)
{
    const QList<QTreeWidgetItem *> selected = ui->TreeView->selectedItems();
    // With nothing selected, the tax goes under the root.
    const QString parentKey =
        selected.isEmpty() ? TaxChainTree::rootKey() : selected.first()->data(0, kKeyRole).toString();
    // m_tree rejects a repeated tax or an unknown parent, and in that case the widget is left
    // untouched.
    if (!m_tree.add(parentKey, letter))
        return;
    QTreeWidgetItem *parent = itemOf(parentKey);
    // The node passed here is keyed by the letter alone, matching the node m_tree.add created, so
    // later lookups by key find it.
    QTreeWidgetItem *item = addItem(parent, TaxChainTree::Node{letter, QString(letter), {}});
    ui->TreeView->scrollToItem(item);
}

void dlgEditChain::deleteSelected()
{
    const QList<QTreeWidgetItem *> selected = ui->TreeView->selectedItems();
    // remove() refuses the root key, so the root item cannot be deleted.
    if (selected.isEmpty() || !m_tree.remove(selected.first()->data(0, kKeyRole).toString()))
        return;
    QTreeWidgetItem *parent = selected.first()->parent();
    // Deleting the item also deletes its child items, matching the subtree already removed from
    // m_tree.
    delete selected.first();
    ui->TreeView->setCurrentItem(parent);
}

void dlgEditChain::accept()
{
    // The string is written from the tree, so gaps are closed and repeated taxes are gone.
    sChain = m_tree.chain();
    bOk = true;
    QDialog::accept();
}
