#include "dlgBaudRate.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

dlgBaudRate::dlgBaudRate(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(u"Скорость обмена"_s);

    lbBaudRate = new QListWidget(this);
    lbBaudRate->setObjectName(u"lbBaudRate"_s);
    lbBaudRate->setSelectionMode(QAbstractItemView::SingleSelection);
    const QStringList speeds{u"4800"_s,  u"9600"_s,  u"19200"_s, u"38400"_s,
                             u"57600"_s, u"76800"_s, u"115200"_s};
    for (int i = 0; i < speeds.size(); ++i) {
        auto *item = new QListWidgetItem(speeds.at(i), lbBaudRate);
        item->setData(Qt::UserRole, i);
    }
    // As large as the entries, no scroll bar.
    lbBaudRate->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    lbBaudRate->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lbBaudRate->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lbBaudRate->setMinimumWidth(lbBaudRate->sizeHintForColumn(0) +
                                8 * lbBaudRate->fontMetrics().averageCharWidth());

    OKButton = new QPushButton(u"OK"_s, this);
    OKButton->setObjectName(u"OKButton"_s);
    OKButton->setDefault(true);
    CancelButton = new QPushButton(u"Отмена"_s, this);
    CancelButton->setObjectName(u"CancelButton"_s);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    buttons->addStretch();

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(lbBaudRate, 1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    connect(OKButton, &QPushButton::clicked, this, &dlgBaudRate::onOk);
    connect(CancelButton, &QPushButton::clicked, this, &dlgBaudRate::onCancel);
}

void dlgBaudRate::showEvent(QShowEvent *event)
{
    // Confirmation counts only for the showing in which "OK" is pressed.
    bOk = false;
    QDialog::showEvent(event);
}

void dlgBaudRate::onOk()
{
    bOk = true;
    // The selected entry, not the current one: the list gets a current row with the focus alone.
    const QList<QListWidgetItem *> selected = lbBaudRate->selectedItems();
    Index = selected.isEmpty() ? qint16(-1) : qint16(lbBaudRate->row(selected.constFirst()));
    accept();
}

void dlgBaudRate::onCancel()
{
    bOk = false;
    reject();
}
