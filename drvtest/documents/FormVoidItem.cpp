#include "FormVoidItem.h"

#include "DeviceContext.h"
#include "DocumentCounters.h"
#include "DriverValue.h"
#include "FieldReader.h"
#include "Form.h"
#include "InfoNumbers.h"
#include "KeepOpen.h"
#include "TenderList.h"
#include "dlgExtraInfo2.h"
#include "ui_FormVoidItem.h"

using namespace Qt::StringLiterals;

FormVoidItem::FormVoidItem(DeviceContext &context, QWidget *parent)
    : QDialog(parent), ui(setUpForm<Ui::FormVoidItem>(this)), m_run(ui->StatusText, context.GetTarvik()),
      m_context(context)
{
    keepOpenOnEscape(this);
    m_run.onFirstShow(this, [this] { load(); });
    m_run.bind(ui->CmdItem, [this] { position(false); });
    m_run.bind(ui->CmdVoidItem, [this] { position(true); });
    m_run.bind(ui->Command1, [this] { correctLastItem(); });
    m_run.bind(ui->CmdTender, [this] { tender(); });
    m_run.bind(ui->CmdCloseDoc, [this] { endDocument(); });
    m_run.bind(ui->CmdCancel, [this] { cancelDocument(); });
    connect(ui->CmdExtraInfo, &QPushButton::clicked, this, &FormVoidItem::showStatistics);
}

FormVoidItem::~FormVoidItem() = default;

void FormVoidItem::load()
{
    TenderList::fill(ui->ComboTenderID);
    m_version.m_MajorVersion = ModelVersion::readMajor(m_run.driver());
    refreshCounters();
    ui->CmdExtraInfo->setEnabled(m_version.hasStatistics());
}

void FormVoidItem::refreshCounters()
{
    DocumentCounters::show(m_run.driver(), {{ui->TxtAllItems, DocInfo::AllItems},
                                            {ui->TxtUnicalItems, DocInfo::UniqueItems},
                                            {ui->TxtAllAmount, DocInfo::Amount},
                                            {ui->TxtTenders, DocInfo::Tenders},
                                            {ui->TxtAllTenderAmount, DocInfo::TenderAmount}});
}

template <typename... A> qint16 FormVoidItem::call(const QString &operation, const A &...a)
{
    m_lastResult = DriverValue::whole16(m_run.driver().value(operation, a...));
    return m_lastResult;
}

template <typename... A> qint16 FormVoidItem::report(const QString &operation, const A &...a)
{
    call(operation, a...);
    showLastResult();
    return m_lastResult;
}

void FormVoidItem::showLastResult()
{
    // The driver's text alone, for the code as the window keeps it.
    m_run.show(m_run.driver().value(u"GetErrorComment"_s, m_lastResult).toString());
}

void FormVoidItem::position(bool isVoid)
{
    // An item takes the quantity as a whole number; cancelling takes it as typed.
    FieldReader in(m_run);
    const QVariant quantity = in.quantity(ui->TxtQuantity, u"Кол-во"_s, isVoid);
    const qint32 amount = in.whole32(ui->TxtAmount, u"Сумма"_s);
    const qint32 taxGroup = in.whole32(ui->TxtTaxGroup, u"Налог"_s);
    if (!in.ok())
        return;
    report(isVoid ? u"VoidItem"_s : u"Item"_s, quantity, amount, ui->TxtText->text(), taxGroup);
    refreshCounters();
}

void FormVoidItem::correctLastItem()
{
    report(u"CorrectLastItem"_s);
    refreshCounters();
}

void FormVoidItem::tender()
{
    FieldReader in(m_run);
    const double amount = in.floating32(ui->TxtTenderAmount, u"Сумма"_s);
    if (!in.ok())
        return;
    const qint32 type = TenderList::paymentType(ui->ComboTenderID);
    const qint16 r =
        report(u"Tender2"_s, amount, type, ui->TxtTenderCardNum->text(), ui->TxtTenderAuthCode->text());
    // With payment caching the payments wait in the driver until the receipt is printed.
    if (r == 0 && m_context.m_bCashPay)
        ui->CmdCloseDoc->setEnabled(true);
    // Only the registrar knows whether the payment ended the receipt.
    if (!m_run.documentOpen()) {
        accept();
        return;
    }
    refreshCounters();
}

void FormVoidItem::endDocument()
{
    if (call(u"EndDocument"_s) == 0) {
        accept();
        return;
    }
    showLastResult();
    refreshCounters();
}

void FormVoidItem::cancelDocument()
{
    if (call(u"CancelDocument"_s) == 0) {
        accept();
        return;
    }
    showLastResult();
}

void FormVoidItem::showStatistics()
{
    dlgExtraInfo2 dlg(m_context, this);
    dlg.exec();
}
