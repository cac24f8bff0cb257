#include "DocumentCompletion.h"

#include "CardNumber.h"
#include "DeviceConfiguration.h"
#include "DeviceGraphics.h"
#include "DocumentKind.h"
#include "DriverState.h"

int DocumentCompletion::finishDocument(bool automatic)
{
    const int kind = m_document.type();
    const qint64 total = m_values.get(Key::docTotal);
    const qint64 paid = m_values.get(Key::docPaid);
    if (DocumentKind::hasPositions(kind)) {
        if (paid < total)
            return fail(ResultCode::NotFullyPaid,
                        tr(u"к оплате ", u"to pay ") + PaperTape::money(total - paid));
        if (total == 0 && kind == 1 && !m_values.get(Key::option(16)))
            return fail(ResultCode::ZeroTotal);
    } else if (kind == 4 || kind == 5 || kind == 6) {
        if (m_document.payments().empty())
            return fail(ResultCode::NotFullyPaid, tr(u"нет ни одной оплаты", u"no payment registered"));
    }
    const qint64 amount = DocumentKind::hasPositions(kind) ? total : paid;
    // A payment by a mean whose drawer flag is set opens the cash drawer when the document ends.
    for (const Payment &p : m_document.payments())
        if (m_values.get(Key::meanDrawer(p.type)) != 0)
            driverState().setDrawerOpened(true);
    m_document.printLines(endLines(kind, automatic));
    count(kind, amount);
    printSlipCopies(kind);
    const int section = static_cast<int>(m_values.get(Key::docSection));
    if (kind == 1)
        m_values.add(Key::sectionSales(section), amount);
    if (kind != 7)
        m_values.add(Key::allDocuments, 1);
    if (DocumentKind::isFiscal(kind)) {
        m_values.add(Key::fiscalDocuments, 1);
        m_state.appendJournal(kind, amount, m_state.store().documentPrint());
        m_values.set(Key::lastReceipt,
                     kind == 1 ? m_values.get(Key::eklzKpk) : m_values.get(Key::lastReceipt));
    } else if (kind != 7) {
        m_values.add(Key::nonFiscalDocuments, 1);
    }
    clearDocument();
    return ResultCode::Ok;
}

// The end of the document as printed: total and taxes, payments, change, extra lines, bar code, the
// fiscal sign.
TapeLines DocumentCompletion::endLines(int kind, bool automatic)
{
    const qint64 total = m_values.get(Key::docTotal);
    const qint64 change = m_values.get(Key::docChange);
    TapeLines out;
    if (DocumentKind::hasPositions(kind)) {
        if (m_values.get(Key::option(25)))
            out << PaperTape::rule();
        const QString star = m_values.get(Key::option(14)) ? QStringLiteral("*") : QString();
        if (m_values.get(Key::option(13)))
            out << PaperTape::bold(PaperTape::twoColumns(
                QStringLiteral("ИТОГ"), star + PaperTape::money(total), PaperTape::BoldWidth));
        else
            out << PaperTape::twoColumns(QStringLiteral("ИТОГ"), star + PaperTape::money(total));
        const bool detailed = m_values.get(Key::option(3)) || m_values.get(Key::option(4));
        for (int i = 1; i <= 4 && detailed; ++i) {
            const qint64 t = m_values.get(Key::docTax(i));
            if (t == 0)
                continue;
            QString label = QStringLiteral("В Т.Ч. НАЛОГ %1").arg(QChar(u'А' + i - 1));
            if (m_values.get(Key::option(5)))
                label += QStringLiteral(" %1%").arg(
                    QString::number(m_configuration.getTaxRate(i) / 100.0, 'f', 2));
            out << PaperTape::twoColumns(label, PaperTape::money(t));
        }
    }
    for (const Payment &p : m_document.payments()) {
        out << PaperTape::twoColumns(m_configuration.paymentName(p.type), PaperTape::money(p.amount));
        if (!p.card.isEmpty())
            out << PaperTape::twoColumns(QStringLiteral("  КАРТА"), CardNumber::masked(p.card));
        if (!p.authorisation.isEmpty())
            out << PaperTape::twoColumns(QStringLiteral("  ДОКУМЕНТ"), p.authorisation);
    }
    if (change > 0)
        out << PaperTape::twoColumns(QStringLiteral("СДАЧА"), PaperTape::money(change));
    if (majorVersion() >= 6) {
        const QString end = m_values.get(Key::extraEnd);
        if (!end.isEmpty())
            out << PaperTape::wrapped(end.split(u'\n'));
    }
    out << m_graphics.barCodeMark(false);
    const qint64 kpk = m_values.get(Key::eklzKpk) + 1;
    if (DocumentKind::isFiscal(kind)) {
        out << PaperTape::twoColumns(QStringLiteral("ЭКЛЗ %1").arg(m_model.eklzNumber()),
                                     QStringLiteral("КПК %1").arg(kpk, 8, 10, QLatin1Char('0')));
        out << PaperTape::centred(QStringLiteral("ФП"));
    }
    if (automatic)
        out << PaperTape::centred(QStringLiteral("ЧЕК ЗАВЕРШЕН АВТОМАТИЧЕСКИ"));
    out << PaperTape::rule(u'=');
    return out;
}

// The counters of a finished document.
void DocumentCompletion::count(int kind, qint64 amount)
{
    const qint64 change = m_values.get(Key::docChange);
    const int dir = DocumentKind::moneyDirection(kind);
    const std::vector<Payment> &payments = m_document.payments();
    // The change is paid in cash from the drawer: a cash mean that overpaid counts what it kept; a mean
    // that is not cash (a card that gives change) counts all it took, and the change leaves the drawer's
    // first cash mean, as the payment's own check of the drawer took it.
    int changeFrom = 0;
    if (change > 0 && !payments.empty()) {
        changeFrom = payments.back().type;
        if (!m_values.get(Key::meanCash(changeFrom)))
            for (int m = 1; m <= 8; ++m)
                if (m_values.get(Key::meanCash(m))) {
                    changeFrom = m;
                    break;
                }
    }
    for (const Payment &p : payments)
        m_values.addCounter(p.type, dir * p.amount);
    if (changeFrom)
        m_values.addCounter(changeFrom, -dir * change);
    if (kind == 1 || kind == 2 || kind == 8 || kind == 9) {
        for (int i = 1; i <= 4; ++i)
            m_values.addCounter(22 + i, (kind == 1 || kind == 9 ? 1 : -1) * m_values.get(Key::docTax(i)));
        if (m_values.get(Key::option(28))) { // voids and corrections counted
            m_values.addCounter(31, m_values.get(Key::docVoids));
            m_values.addCounter(32, m_values.get(Key::docVoidSum));
            m_values.addCounter(33, m_values.get(Key::docCorrections));
            m_values.addCounter(34, m_values.get(Key::docCorrectionSum));
        }
        // Surcharges and discounts (count and sum of each) from four counters on: all documents' at 15,
        // sales' at 49, purchases' at 53.
        const auto addChanges = [&](int first) {
            m_values.addCounter(first, m_values.get(Key::docSurcharges));
            m_values.addCounter(first + 1, m_values.get(Key::docSurchargeSum));
            m_values.addCounter(first + 2, m_values.get(Key::docDiscounts));
            m_values.addCounter(first + 3, m_values.get(Key::docDiscountSum));
        };
        addChanges(15);
        if (kind == 1) {
            addChanges(49);
            m_values.addCounter(35, m_values.get(Key::docTare));
            m_values.addCounter(36, m_values.get(Key::docTareSum));
            m_values.addCounter(37, m_values.get(Key::docTareReturns));
            m_values.addCounter(38, m_values.get(Key::docTareReturnSum));
        } else if (kind == 8) {
            addChanges(53);
        }
    }
    // The counters a closed document of each kind adds to: one more document, and its amount.
    struct KindCounters
    {
        int kind;
        int count;
        int sum;
    };
    static constexpr KindCounters counters[] = {
        {1, 41, 10},              // sales
        {2, 13, 14},              // annulments
        {4, 19, 20},              // cash-in
        {5, 21, 22},              // cash-out
        {6, 11, 12}, {6, 44, 45}, // returns: all returns, and returns of sales
        {8, 42, 43},              // purchases
        {9, 11, 12}, {9, 46, 47}, // returns: all returns, and returns of purchases
    };
    for (const KindCounters &c : counters) {
        if (c.kind == kind) {
            m_values.addCounter(c.count, 1);
            m_values.addCounter(c.sum, amount);
        }
    }
}

// The slip printer prints its copies of the document on the inserted form.
void DocumentCompletion::printSlipCopies(int kind)
{
    if (m_values.get(Key::slipMode) != 2 || kind == 7)
        return;
    PaperTape &tape = m_state.tape();
    const QStringList doc = m_state.store().documentPrint();
    const int copies = static_cast<int>(m_values.get(Key::slipCopies));
    for (int k = 1; k <= copies; ++k) {
        const qint64 blank = m_values.get(k == 1 ? Key::slipRowsBefore : Key::slipRowsBetween);
        for (qint64 r = 0; r < blank; ++r)
            tape.print(QString());
        tape.print(
            QStringLiteral("[ПОДКЛАДНОЙ ДОКУМЕНТ: КОПИЯ %1%2, %3]")
                .arg(k)
                .arg(k == m_values.get(Key::slipFiscalCopy) ? QStringLiteral(" ФИСКАЛЬНАЯ") : QString())
                .arg(m_values.get(Key::slipSide) == 2 ? QStringLiteral("С ЛЕВОЙ СТОРОНЫ")
                                                      : QStringLiteral("С ПРАВОЙ СТОРОНЫ")));
        tape.print(doc);
    }
}
