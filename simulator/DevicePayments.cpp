/*
 * Registers and resets the payments of the open document. tender2 checks the amount, then either
 * hands the payment to the driver state while it caches payments, or checks the device and passes
 * the payment to registerPayment. registerPayment weighs it against the total, earlier payments,
 * change rules and the drawer. It then updates the document values, the payment list and the
 * store. A payment that pays up a document with positions can end it through the document
 * completion.
 */
#include "DevicePayments.h"

#include "TarvikDevice.h"

#include "DeviceConfiguration.h"
#include "DocumentCompletion.h"
#include "DocumentKind.h"
#include "DriverState.h"

#include <cmath>

using Doc = Requires::Document;

// The payments of a document add up to at most the amount a document can hold, as its positions do.
QString DevicePayments::overflowDetail(qint64 paid) const
{
    return tr(u"оплат в документе не больше ", u"payments of a document up to ") +
           PaperTape::money(DeviceModel::MaxAmount) +
           (paid > 0 ? tr(u", уже оплачено ", u", already paid ") + PaperTape::money(paid) : QString());
}

int DevicePayments::registerPayment(const Payment &p)
{
    const int type = m_document.type();
    if (p.type < 1 || p.type > 8)
        return fail(ResultCode::BadParameter, tr(u"тип оплаты 1..8", u"payment type 1..8"));
    if (p.amount <= 0)
        return fail(ResultCode::BadParameter,
                    tr(u"сумма оплаты должна быть больше нуля", u"the payment amount must be above zero"));
    if (p.card.size() > 40 || p.authorisation.size() > 40)
        return fail(ResultCode::BadParameter);
    const qint64 due = m_values.get(Key::docTotal);
    const qint64 paid = m_values.get(Key::docPaid);
    // The check is made by subtraction so it cannot itself overflow: with 99999999000 already
    // paid, at most 999 more is taken.
    if (p.amount > DeviceModel::MaxAmount - paid)
        return fail(ResultCode::Overflow, overflowDetail(paid));
    // Whether a mean counts as cash is a device value per mean, not fixed by its type number.
    const bool isCash = m_values.get(Key::meanCash(p.type)) != 0;
    const int direction = DocumentKind::moneyDirection(type);
    qint64 change = 0;
    if (DocumentKind::hasPositions(type)) {
        // Once a document with a positive total is paid up, nothing more is taken. A zero total
        // skips this check and goes straight to the overpayment rules.
        if (paid >= due && due > 0)
            return fail(ResultCode::Overpaid, tr(u"документ уже оплачен", u"the document is already paid"));
        // An overpayment is refused for money going out and for a mean without change; otherwise
        // the excess becomes change. Example: total 10000, nothing paid, 15000 tendered by a mean
        // with change gives change 5000.
        if (paid + p.amount > due) {
            if (direction < 0)
                return fail(ResultCode::Overpaid,
                            tr(u"к выплате ", u"to pay out ") + PaperTape::money(due - paid));
            if (!m_values.get(Key::meanChange(p.type)))
                return fail(ResultCode::NoChangeForMean, m_configuration.paymentName(p.type));
            change = paid + p.amount - due;
        }
    }
    // Money leaving the drawer must be there.
    qint64 cashDelta = 0; // effect of this payment on the drawer
    if (isCash)
        cashDelta = direction * p.amount;
    // The drawer as it would stand with this document's earlier payments, whose cash effect is
    // kept apart in docCashDelta.
    const qint64 drawer = m_values.drawerCash() + m_values.get(Key::docCashDelta);
    if (direction < 0 && isCash && drawer + cashDelta < 0)
        return fail(ResultCode::NoCashInDrawer,
                    tr(u"в кассе ", u"in the drawer ") + PaperTape::money(m_values.drawerCash()));
    // With option 15 set, the change must also be in the drawer; without it, change is given
    // regardless.
    if (change > 0 && m_values.get(Key::option(15)) && drawer + cashDelta - change < 0)
        return fail(ResultCode::NoCashInDrawer, tr(u"сдача ", u"change ") + PaperTape::money(change));
    // Change leaves the drawer whatever the mean. 15000 in cash with 5000 change moves 10000 in,
    // while a non-cash payment with change moves only minus the change.
    if (change > 0)
        cashDelta -= change;
    m_values.add(Key::docCashDelta, cashDelta);
    m_values.set(Key::docPaid, paid + p.amount);
    m_values.add(Key::docPaymentCount, 1);
    // This is set, not added, so only the change of the latest payment is kept.
    m_values.set(Key::docChange, change);
    m_document.payments().push_back(p);
    m_state.store().appendDocumentPayment(p);
    return ResultCode::Ok;
}

int DevicePayments::tender2(double amount, int type, const QString &card, const QString &authorisation)
{
    const Requires needs{.document = Doc::Open, .notInError = true, .kinds = {1, 2, 4, 5, 6, 8, 9}};
    return m_frame.run("Tender2", needs, [&] {
        const int kind = m_document.type();
        if (!std::isfinite(amount) || amount <= 0)
            return fail(ResultCode::BadParameter, tr(u"сумма оплаты должна быть больше нуля",
                                                     u"the payment amount must be above zero"));
        if (amount > double(DeviceModel::MaxAmount))
            return fail(ResultCode::Overflow, overflowDetail(0));
        // The amount is rounded to a whole kopeck in the current rounding mode. By default halves
        // go to the even neighbour, so 150.5 becomes 150 and 0.5 becomes 0.
        const Payment p{type, static_cast<qint64>(std::nearbyint(amount)), card, authorisation};
        // While the driver caches payments, the device is neither checked nor changed. The payment
        // only has to fit under the maximum together with the registered and already cached ones.
        if (driverState().cachesPayments()) {
            // The driver keeps the payment until the document ends.
            if (p.type < 1 || p.type > 8)
                return fail(ResultCode::BadParameter, tr(u"тип оплаты 1..8", u"payment type 1..8"));
            // Catches amounts that rounded down to zero.
            if (p.amount <= 0)
                return fail(ResultCode::BadParameter);
            qint64 cached = m_values.get(Key::docPaid);
            for (const Payment &c : driverState().cachedPayments())
                cached += c.amount;
            if (p.amount > DeviceModel::MaxAmount - cached)
                return fail(ResultCode::Overflow, overflowDetail(cached));
            driverState().cachePayment(p);
            return int(ResultCode::Ok);
        }
        const Requires device{.duration = Requires::Duration::ForFiscalDocument,
                              .printer = Requires::Printer::ReadyElseDocumentError};
        if (int r = m_frame.check(device))
            return r;
        if (int r = registerPayment(p))
            return r;
        // paidUp also holds for a zero total, so such a document can end at its first payment.
        const bool paidUp = m_values.get(Key::docPaid) >= m_values.get(Key::docTotal);
        // Only documents with positions close themselves: kinds 2 and 9 always, others on models
        // before version 6 or when driver option 16 is set.
        const bool autoClose =
            DocumentKind::hasPositions(kind) && paidUp &&
            (kind == 2 || kind == 9 || majorVersion() < 6 || driverState().driverOption(16) != 0);
        if (autoClose)
            return m_completion.finishDocument(true);
        return int(ResultCode::Ok);
    });
}

int DevicePayments::resetPayInfo()
{
    return m_frame.run("ResetPayInfo", {.document = Doc::Open}, [&] {
        driverState().clearCachedPayments();
        // The store, the values and the printed line change only when the device holds payments;
        // cached ones are dropped without a trace.
        if (!m_document.payments().empty()) {
            m_state.store().clearDocumentPayments();
            m_document.payments().clear();
            m_values.set(Key::docPaid, 0);
            m_values.set(Key::docPaymentCount, 0);
            m_values.set(Key::docChange, 0);
            m_values.set(Key::docCashDelta, 0);
            m_document.printLine(QStringLiteral("ОПЛАТА СБРОШЕНА"));
        }
        return int(ResultCode::Ok);
    });
}

DriverCommands DevicePayments::commands()
{
    // The letters match the accessors used: d for the amount, n for the type, s for card and
    // authorisation.
    static const DriverCommand rows[] = {
        {"Tender2", "diss",
         [](TarvikDevice &d, DriverArgs &a) {
             return resultCode(d.payments().tender2(a.d(0), a.n(1), a.s(2), a.s(3)));
         }},
        {"ResetPayInfo", "",
         [](TarvikDevice &d, DriverArgs &) { return resultCode(d.payments().resetPayInfo()); }},
    };
    return rows;
}
