/*
 * Binds the payment button of a document window. A click reads the amount, sends Tender2 with the
 * listed or cash payment type and the card fields, and enables the ending after an accepted
 * payment. It then asks the registrar whether the document ended. enableEndWhenPaid applies the
 * same enabling rule to a continued document, judged by its payment count.
 */
#include "TenderCommand.h"

#include "DeviceContext.h"
#include "DriverValue.h"
#include "FieldReader.h"
#include "ProtocolNumbers.h"
#include "TenderList.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {

// The payment type of the purchase windows.
constexpr qint16 kCash = 8;

} // namespace

void TenderCommand::bind(const CommandRunner &run, QDialog *window, const DeviceContext &context,
                         std::function<void()> refresh) const
{
    // The list is filled when the button is bound, before any click reads it.
    if (type)
        TenderList::fill(type);
    // The lambda keeps this copy of the table, but `run` and `context` are held by reference.
    const TenderCommand c = *this;
    run.bind(button, [c, &run, window, &context, refresh] {
        FieldReader in(run);
        const double amount = in.floating(c.amount, c.amountLabel);
        if (!in.ok())
            return;
        const QVariant type =
            c.type ? QVariant::fromValue(TenderList::paymentType(c.type)) : QVariant::fromValue(kCash);
        QVariantList args{amount, type, c.cardNumber->text(), c.authCode->text()};
        const int r = run.commandWith(c.progress, u"Tender2"_s, args, c.report);
        // Example: with endNeedsCaching set and payment caching off, an accepted payment (0) still
        // leaves the ending disabled.
        if (r == 0 && (!c.endNeedsCaching || context.m_bCashPay))
            c.end->setEnabled(true);
        // Runs after every payment, accepted or refused.
        run.closeIfDocumentEnded(window, refresh);
    });
}

void TenderCommand::enableEndWhenPaid(const CommandRunner &run, const DeviceContext &context) const
{
    if (endNeedsCaching && !context.m_bCashPay)
        return;
    // Any payment count above zero enables the ending.
    if (DriverValue::whole32(run.driver().docInfo(DocInfo::Tenders)) > 0)
        end->setEnabled(true);
}
