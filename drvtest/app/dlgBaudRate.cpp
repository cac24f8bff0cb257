#include "dlgBaudRate.h"

#include "ExchangeSpeeds.h"
#include "Form.h"
#include "WindowPlacement.h"
#include "ui_dlgBaudRate.h"

dlgBaudRate::dlgBaudRate(QWidget *parent) : QDialog(parent), ui(setUpForm<Ui::dlgBaudRate>(this))
{
    WindowPlacement::placeOnFirstShow(this);
    // The entries are the speeds by position; each carries its position.
    const QStringList speeds = ExchangeSpeeds::upTo115200();
    for (int i = 0; i < speeds.size(); ++i) {
        auto *item = new QListWidgetItem(speeds.at(i), ui->lbBaudRate);
        item->setData(Qt::UserRole, i);
    }
    // As large as the entries, no scroll bar.
    ui->lbBaudRate->setMinimumWidth(ui->lbBaudRate->sizeHintForColumn(0) +
                                    8 * ui->lbBaudRate->fontMetrics().averageCharWidth());

    connect(ui->OKButton, &QPushButton::clicked, this, &dlgBaudRate::onOk);
    connect(ui->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Confirmation counts only for the showing that "OK" ended.
    connect(this, &QDialog::finished, this, [this](int result) { bOk = result == QDialog::Accepted; });
}

dlgBaudRate::~dlgBaudRate() = default;

void dlgBaudRate::onOk()
{
    // The selected entry, not the current one: the list gets a current row with the focus alone.
    const QList<QListWidgetItem *> selected = ui->lbBaudRate->selectedItems();
    Index = selected.isEmpty() ? qint16(-1) : qint16(ui->lbBaudRate->row(selected.constFirst()));
    accept();
}
