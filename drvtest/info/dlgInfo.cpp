#include "dlgInfo.h"

#include "BoundUpDown.h"
#include "Controls.h"
#include "DeviceContext.h"
#include "Form.h"
#include "ProtocolNumbers.h"
#include "WindowPlacement.h"
#include "ui_dlgInfo.h"

#include <QKeySequence>
#include <QShortcut>

using namespace Qt::StringLiterals;

namespace {

// Labels of the identification texts, from TextInfo::SerialNumber on.
const char16_t *const kTextLabels[] = {
    u"Заводской номер",
    u"ИНН",
    u"Рег. номер",
    u"Итог продаж",
    u"Версия",
    u"Последний КПК",
    u"Номер ЭКЛЗ",
    u"Дата последнего документа в ЭКЛЗ",
    u"Время последнего документа в ЭКЛЗ",
};

} // namespace

dlgInfo::dlgInfo(const DeviceContext &context, QWidget *parent)
    : QDialog(parent), ui(setUpForm<Ui::dlgInfo>(this)), m_run(ui->StatusText, context.GetTarvik()),
      m_version(context.version)
{
    // The window has no title; an empty one the desktop would fill with the program's name.
    setWindowTitle(u" "_s);
    for (QLineEdit *number : {ui->txtDescriptorNum, ui->txtMessageNum}) {
        Controls::fitDigits(number, 4);
        number->setMaximumWidth(number->minimumWidth());
    }
    // Both number boxes follow their spin controls: a typed number within the range becomes the
    // spin control's value, anything else shows the value again. The reads take the spin values.
    new BoundUpDown(ui->txtDescriptorNum, ui->udDescriptorNum);
    new BoundUpDown(ui->txtMessageNum, ui->udMessageNum);

    auto *nextTab = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    connect(nextTab, &QShortcut::activated, this, [this] {
        ui->tbsOptions->setCurrentIndex((ui->tbsOptions->currentIndex() + 1) % ui->tbsOptions->count());
    });

    m_run.bind(ui->cmdGetDescriptorValue, [this] {
        readText(TextInfo::DescriptorBase + qint32(ui->udDescriptorNum->value()), ui->txtDescriptorValue);
    });
    m_run.bind(ui->cmdGetMessageValue, [this] {
        readText(TextInfo::MessageBase + qint32(ui->udMessageNum->value()), ui->txtMessageValue);
    });
    m_run.onFirstShow(this, [this] {
        WindowPlacement::place(this);
        load();
    });
}

dlgInfo::~dlgInfo() = default;

void dlgInfo::load()
{
    ui->tbsOptions->setCurrentIndex(0);
    ui->lvTextInfo->clear();
    // The ЭКЛЗ's texts on the models with an ЭКЛЗ.
    const qint16 last = m_version.hasEklz() ? TextInfo::EklzLastTime : TextInfo::Version;
    for (qint16 n = TextInfo::SerialNumber; n <= last; ++n) {
        const QString text = m_run.driver().textDeviceInfo(n);
        new QTreeWidgetItem(ui->lvTextInfo,
                            {QString::fromUtf16(kTextLabels[n - TextInfo::SerialNumber]), text});
    }
    ui->lvTextInfo->resizeColumnToContents(0);
}

void dlgInfo::readText(qint32 number, QLineEdit *value)
{
    m_run.show(QString()); // a failure shown by an earlier read goes
    value->setText(m_run.driver().value(u"GetTextDeviceInfo"_s, number).toString());
}
