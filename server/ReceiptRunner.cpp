/*
 * Prints one Receipt on the driver as a sequence of calls: a shift if needed, StartDocument, one
 * item call per position, the text lines, then Tender2 for each payment and EndDocument. Each call
 * goes through call(), which turns a DriverError into -1 and a message, and through step(), which
 * turns any nonzero result into a Refusal naming the operation and the index of the list entry.
 * The first refusal stops the run, and refuse() builds the 422 answer, cancelling the document if
 * this run started it. The hooks show the caller the answer before payment begins and let it act
 * before a cancel once payment is under way.
 */
#include "ReceiptRunner.h"

#include "Driver.h"
#include "ProtocolNumbers.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

constexpr qint16 kDocumentNumber = 1; // GetDocInfo: the open document's number

QVariant i2(qint16 v)
{
    return QVariant::fromValue(v);
}

} // namespace

// The result is the call's return value as an int; a DriverError gives -1 and its description.
int ReceiptRunner::call(const QString &operation, QVariantList args, QString *dispatchError)
{
    try {
        return m_driver.dynamicCall(operation, args).toInt();
    } catch (const DriverError &e) {
        *dispatchError = e.description();
        return -1;
    }
}

std::optional<ReceiptRunner::Refusal> ReceiptRunner::step(const QString &operation, QVariantList args,
                                                          int index)
{
    QString dispatchError;
    const int r = call(operation, std::move(args), &dispatchError);
    // Success needs both a zero result and no dispatch error; a dispatch failure becomes a Refusal
    // with code -1 and the message.
    if (r == 0 && dispatchError.isEmpty())
        return std::nullopt;
    return Refusal{r, operation, index, dispatchError};
}

int ReceiptRunner::documentOpen()
{
    QString ignored;
    // Only a result of 1 counts as open; any other value, including -1 after a dispatch error,
    // counts as closed.
    return call(u"GetDeviceInfo"_s, {QVariant::fromValue(DeviceInfo::DocumentOpen)}, &ignored) == 1 ? 1 : 0;
}

ApiAnswer ReceiptRunner::refuse(const Refusal &refusal, bool documentStarted)
{
    QJsonObject error{{u"op"_s, refusal.op}};
    if (refusal.index >= 0)
        error.insert(u"index"_s, refusal.index);
    // A device refusal carries its code and the device's comments, while a dispatch failure gives
    // a null code and its own message as the comment.
    if (refusal.dispatchError.isEmpty()) {
        error.insert(u"code"_s, refusal.code);
        QString ignored;
        error.insert(u"comment"_s, m_driver.value(u"GetErrorComment"_s, qint32(refusal.code)).toString());
        // The extended comment is added only when GetErrorCode2 could be called and the comment is
        // not empty.
        const int extended = call(u"GetErrorCode2"_s, {}, &ignored);
        const QString detail = m_driver.value(u"GetErrorComment2"_s, qint32(extended)).toString();
        if (!detail.isEmpty() && ignored.isEmpty())
            error.insert(u"detail"_s, detail);
    } else {
        error.insert(u"code"_s, QJsonValue());
        error.insert(u"comment"_s, refusal.dispatchError);
    }
    QJsonObject body{{u"error"_s, error}};
    // A cancel is tried only for a document this run started and that is still open.
    if (documentStarted && documentOpen()) {
        // The document is cancelled, so nothing is left open; an interrupted one (a printer fault) is
        // cancelled by resetting the error.
        if (m_ending && m_hooks.beforeCancelling)
            m_hooks.beforeCancelling();
        QString ignored;
        // ResetError is tried only when CancelDocument refused and the document is still open.
        if (call(u"CancelDocument"_s, {}, &ignored) != 0 && documentOpen())
            call(u"ResetError"_s, {}, &ignored);
        const bool stillOpen = documentOpen();
        // "cancelled" is true when nothing is left open; when the document stays open,
        // "document_open" reports it as well.
        body.insert(u"cancelled"_s, !stillOpen);
        if (stillOpen)
            body.insert(u"document_open"_s, true);
    }
    return {422, body};
}

ApiAnswer ReceiptRunner::run(const Receipt &r)
{
    try {
        // A shift for documents that need one, as the main window opens it.
        if (!Receipt::isText(r.kind) && m_driver.deviceInfo(DeviceInfo::SessionOpen).toInt() == 0)
            if (auto refusal = step(u"StartSession"_s, {r.shiftClerk, qint32(1)}))
                return refuse(*refusal, false);

        // A document already open (left by another program or client) is never continued.
        if (documentOpen())
            return refuse({12, u"StartDocument"_s, -1, {}}, false);

        // The section goes as a 16-bit value through i2.
        if (auto refusal = step(u"StartDocument"_s, {r.kind, i2(r.section), r.order, r.clerk}))
            return refuse(*refusal, false);
        // The number is read right after the document starts, so both a success and the
        // beforeEnding hook can report it.
        const int number = m_driver.docInfo(kDocumentNumber).toInt();

        for (qsizetype i = 0; i < r.items.size(); ++i) {
            const Receipt::Item &item = r.items.at(i);
            std::optional<Refusal> refusal;
            // Kind 8 passes the section as a 16-bit value and kind 9 as a 32-bit one. Other kinds
            // use ItemEx only when the item names a section different from the document's;
            // otherwise Item is sent without a section.
            if (r.kind == 8)
                refusal = step(u"ItemPurchase"_s,
                               {item.quantity, item.price, item.name, i2(item.section.value_or(r.section))},
                               int(i));
            else if (r.kind == 9)
                refusal = step(
                    u"ItemPurchase"_s,
                    {item.quantity, item.price, item.name, qint32(item.section.value_or(r.section))}, int(i));
            else if (item.section && *item.section != r.section)
                refusal = step(u"ItemEx"_s,
                               {item.quantity, item.price, item.name, item.tax, i2(*item.section)}, int(i));
            else
                refusal = step(u"Item"_s, {item.quantity, item.price, item.name, item.tax}, int(i));
            if (refusal)
                return refuse(*refusal, true);
        }
        for (qsizetype i = 0; i < r.text.size(); ++i)
            if (auto refusal = step(u"TextLine"_s, {r.text.at(i)}, int(i)))
                return refuse(*refusal, true);

        qint64 paid = 0;
        // The sum of every requested payment amount.
        for (const Receipt::Payment &p : r.payments)
            paid += p.amount;
        // Kinds with positions read the total from the device; text kinds have 0; payment-only
        // kinds take the sum paid. Change applies only to kinds with positions: a total of 15000
        // paid with 20000 gives 5000, and an underpayment gives 0, never a negative value.
        const qint64 total = Receipt::hasPositions(r.kind) ? m_driver.docInfo(DocInfo::Amount).toLongLong()
                                                           : (Receipt::isText(r.kind) ? 0 : paid);
        const qint64 change = Receipt::hasPositions(r.kind) ? qMax<qint64>(0, paid - total) : 0;
        const QJsonObject answer{{u"document"_s, number}, {u"total"_s, total}, {u"change"_s, change}};
        if (m_hooks.beforeEnding)
            m_hooks.beforeEnding(answer);
        // From here on a refusal triggers beforeCancelling in refuse().
        m_ending = true;

        QJsonArray unused;
        bool open = true;
        // Once a Tender2 has closed the document, the remaining payments are not sent and their
        // indexes are listed instead. For example, if the first of three payments closes it,
        // unused is [1, 2].
        for (qsizetype i = 0; i < r.payments.size(); ++i) {
            const Receipt::Payment &p = r.payments.at(i);
            if (!open) {
                unused << int(i);
                continue;
            }
            // The amount goes to the driver as a double of kopecks.
            if (auto refusal =
                    step(u"Tender2"_s, {double(p.amount), p.type, p.card, p.authorisation}, int(i)))
                return refuse(*refusal, true);
            open = documentOpen();
        }
        // EndDocument is sent only if the payments left the document open, which includes the case
        // of no payments at all.
        if (open)
            if (auto refusal = step(u"EndDocument"_s, {}))
                return refuse(*refusal, true);
        QJsonObject body = answer;
        if (!unused.isEmpty()) {
            body.insert(u"unused_payments"_s, unused);
            body.insert(u"warning"_s,
                        u"устройство завершило документ, когда он был оплачен; следующие оплаты "
                        "не проведены"_s);
        }
        return {201, body};
    } catch (const DriverError &e) {
        // An information call the driver cannot make.
        return ApiAnswer::error(502, e.description());
    }
}
