/*
 * Adds positions, voids, corrections of the last line, discounts and surcharges, and the subtotal
 * to the open document. Each public operation runs in the command frame under the requirements it
 * names, mostly those built by positionIn. Most then go through addPosition, addVoid or
 * addCorrection, which validate against the document's limits and append a DocumentLine. They also
 * move the tax totals through taxesOf and addTaxes, bump the document counters and print the tape
 * lines. Amounts are in kopecks and quantities in thousandths, and roundDiv applies the rounding
 * chosen by option 23 to every derived amount.
 */
#include "DevicePositions.h"

#include "TarvikDevice.h"

#include "DeviceConfiguration.h"
#include "NumberConversions.h"
#include "TaxChain.h"

#include <cstdlib>

Requires DevicePositions::positionIn(DocKinds kinds, Requires::Model model)
{
    // Positions need an open document of one of the given kinds, no error, no payment yet, enough
    // time for a fiscal document and a ready printer.
    return {.model = model,
            .document = Requires::Document::Open,
            .notInError = true,
            .kinds = kinds,
            .noPayment = true,
            .duration = Requires::Duration::ForFiscalDocument,
            .printer = Requires::Printer::ReadyElseDocumentError};
}

// ---------------------------------------------------------------------------------------------------
// Amounts and taxes

qint64 DevicePositions::roundDiv(qint64 numerator, qint64 denominator) const
{
    // Option 23 picks the rounding: 2 rounds any remainder away from zero, 1 rounds halves away
    // from zero, and anything else truncates toward zero.
    const int mode = static_cast<int>(m_values.get(Key::option(23)));
    const bool negative = (numerator < 0) != (denominator < 0);
    const qint64 a = numerator < 0 ? -numerator : numerator;
    const qint64 b = denominator < 0 ? -denominator : denominator;
    // The division works on magnitudes and restores the sign, so rounding is symmetric. With mode
    // 1, 2500/1000 gives 3 and -2500/1000 gives -3; with truncation they give 2 and -2.
    qint64 q = a / b;
    const qint64 r = a % b;
    if (mode == 2 && r > 0)
        ++q;
    else if (mode == 1 && r * 2 >= b)
        ++q;
    return negative ? -q : q;
}

qint64 DevicePositions::positionAmount(qint64 quantity, qint64 price) const
{
    // Quantity in thousandths times price in kopecks: 1500 × 199 = 298500, divided by 1000 is
    // 298.5, which mode 1 makes 299 and truncation 298.
    return roundDiv(quantity * price, 1000);
}

std::array<qint64, 4> DevicePositions::taxesOf(qint64 amount, int group, qint64 *added) const
{
    std::array<qint64, 4> out{};
    *added = 0;
    // Group 0 is untaxed: zero taxes and nothing added.
    if (group <= 0)
        return out;
    std::array<int, 4> rates{};
    for (int i = 0; i < 4; ++i)
        rates[i] = m_configuration.getTaxRate(i + 1);
    // With option 7 on models from version 3, the group's tax chain decides, and it may add tax on
    // top of the amount through *added.
    if (majorVersion() >= 3 && m_values.get(Key::option(7))) {
        const TaxChain::Result r = TaxChain::compute(m_configuration.getTaxChain(group), amount, rates);
        *added = r.added;
        return r.tax;
    }
    // Otherwise only groups 1..4 carry a tax, included in the amount and placed in the slot of
    // their group; a higher group yields no tax.
    if (group <= 4)
        out[group - 1] = TaxChain::includedTax(amount, rates[group - 1]);
    return out;
}

void DevicePositions::addTaxes(const std::array<qint64, 4> &taxes, int sign)
{
    // Zero slots are skipped, so tax values this amount does not touch are not written.
    for (int i = 0; i < 4; ++i)
        if (taxes[i])
            m_values.add(Key::docTax(i + 1), sign * taxes[i]);
}

// ---------------------------------------------------------------------------------------------------
// Positions

int DevicePositions::addPosition(int op, qint64 quantity, qint64 price, const QString &name, int tax,
                                 int section)
{
    // A negative section means the call named no department, so the document's current one is
    // used.
    const int sec = section < 0 ? static_cast<int>(m_values.get(Key::docSection)) : section;
    if (quantity <= 0 || quantity > 99999999)
        return fail(ResultCode::BadParameter,
                    tr(u"количество в тысячных: 1..99999999", u"quantity in thousandths: 1..99999999"));
    if (price < 0 || price > 9999999999LL)
        return fail(ResultCode::BadParameter,
                    tr(u"цена в копейках: 0..9999999999", u"price in kopecks: 0..9999999999"));
    if (name.size() > 40)
        return fail(ResultCode::BadParameter,
                    tr(u"название длиннее 40 символов", u"name longer than 40 characters"));
    // Groups 5..8 exist only with tax chains (option 7 from version 3).
    const int maxTax = (majorVersion() >= 3 && m_values.get(Key::option(7))) ? 8 : 4;
    if (tax < 0 || tax > maxTax)
        return fail(ResultCode::BadParameter,
                    tr(u"налоговая группа 0..", u"tax group 0..") + QString::number(maxTax));
    if (sec < 1 || sec > 99)
        return fail(ResultCode::BadParameter, tr(u"номер отдела 1..99", u"department 1..99"));
    // There are two document limits: the count of lines, and the memory. Each position takes 24
    // bytes plus its name in UTF-8, so "Хлеб" needs 32.
    if (static_cast<int>(m_document.lines().size()) >= DeviceModel::MaxLines)
        return fail(ResultCode::DocumentFull);
    if (m_values.get(Key::docMemory) + 24 + DeviceModel::utf8Size(name) > DeviceModel::DocumentMemory)
        return fail(ResultCode::DocumentFull, tr(u"нет памяти документа", u"document memory exhausted"));
    qint64 added = 0;
    qint64 amount = positionAmount(quantity, price);
    const auto taxes = taxesOf(amount, tax, &added);
    // Tax added by a chain becomes part of the position's amount, and so of the total.
    amount += added;
    // A tare return is money back, so it lowers the total.
    const qint64 signedAmount = op == OpReturnTare ? -amount : amount;
    const qint64 total = m_values.get(Key::docTotal) + signedAmount;
    if (total > DeviceModel::MaxAmount)
        return fail(ResultCode::Overflow);
    // Only a tare return larger than the total so far can reach this.
    if (total < 0)
        return fail(ResultCode::BadParameter,
                    tr(u"итог документа стал бы отрицательным", u"the document total would become negative"));
    DocumentLine line;
    line.op = op;
    line.quantity = quantity;
    line.price = price;
    line.amount = signedAmount;
    line.name = name;
    line.tax = tax;
    line.section = sec;
    // Every check comes before applyLine, so a refused position changes nothing.
    m_document.applyLine(line, true);
    // A tare return takes its taxes off again.
    addTaxes(taxes, op == OpReturnTare ? -1 : 1);
    if (op == OpTare) {
        m_values.add(Key::docTare, 1);
        m_values.add(Key::docTareSum, amount);
    } else if (op == OpReturnTare) {
        m_values.add(Key::docTareReturns, 1);
        m_values.add(Key::docTareReturnSum, amount);
    }
    const QString prefix = op == OpTare ? QStringLiteral("ТАРА ")
                                        : (op == OpReturnTare ? QStringLiteral("ВОЗВРАТ ТАРЫ ") : QString());
    QStringList out;
    // A quantity line is printed unless the quantity is exactly 1 (1000 thousandths); with option
    // 8 it is always printed.
    if (quantity != 1000 || m_values.get(Key::option(8)))
        out << QStringLiteral("  %1 x %2")
                   .arg(QString::number(quantity / 1000.0, 'f', 3), PaperTape::money(price));
    QString right = PaperTape::money(signedAmount);
    // The group's Cyrillic letter follows the amount: group 1 gives _А, group 2 gives _Б.
    if (tax > 0)
        right += u'_' + QString(QChar(u'А' + qMin(tax, 8) - 1));
    QString left = prefix + name;
    // A two-digit department prefix, such as "05 " for department 5, appears with option 9 or when
    // the position's department differs from the document's.
    if (m_values.get(Key::option(9)) || sec != m_values.get(Key::docSection))
        left = QStringLiteral("%1 ").arg(sec, 2, 10, QLatin1Char('0')) + left;
    // Prepended so the name and amount come before the quantity line.
    out.prepend(PaperTape::twoColumns(left, right));
    if (m_values.get(Key::option(36)))
        out << PaperTape::rule(u'.');
    m_document.printLines(out);
    return ResultCode::Ok;
}

int DevicePositions::item(qint64 quantity, qint64 price, const QString &name, int tax, int section)
{
    // A negative section is the plain Item form; ItemEx passes its own department.
    return m_frame.run(section < 0 ? "Item" : "ItemEx", positionIn({1, 2}),
                       [&] { return addPosition(OpItem, quantity, price, name, tax, section); });
}

int DevicePositions::itemTare(qint64 quantity, qint64 price, const QString &name, int tax, int section)
{
    return m_frame.run(section < 0 ? "ItemTare" : "ItemTareEx", positionIn({1}),
                       [&] { return addPosition(OpTare, quantity, price, name, tax, section); });
}

int DevicePositions::returnTare(qint64 price, qint64 quantity)
{
    // A tare return has no name and no tax group, and always uses the document's department.
    return m_frame.run("ReturnTare", positionIn({1}),
                       [&] { return addPosition(OpReturnTare, quantity, price, QString(), 0, -1); });
}

int DevicePositions::itemPurchase(qint64 quantity, qint64 price, const QString &name, int section)
{
    return m_frame.run("ItemPurchase", positionIn({8, 9}), [&] {
        // A purchase must name its department: a negative one is refused here rather than falling
        // back to the document's department as addPosition would.
        if (section < 1 || section > 99)
            return fail(ResultCode::BadParameter, tr(u"номер отдела 1..99", u"department 1..99"));
        return addPosition(OpPurchase, quantity, price, name, 0, section);
    });
}

// ---------------------------------------------------------------------------------------------------
// Voids

int DevicePositions::addVoid(int op, const QString &quantityText, qint64 price, const QString &name, int tax,
                             int section)
{
    // A quantity given as text is read as the program's windows read a quantity field for Item: by the
    // regional number rules, rounded to whole thousandths with halves to the even neighbour ("1,5" is
    // 2); a full stop is taken as the decimal separator too, whatever the region.
    std::optional<qint32> read = NumberConversions::wholeNumber32(quantityText);
    if (!read)
        read = NumberConversions::wholeNumber32(quantityText, QLocale::c());
    // Text that reads as no whole number in either locale becomes 0 and is refused below.
    const qint64 quantity = read.value_or(0);
    if (quantity <= 0)
        return fail(ResultCode::BadParameter, tr(u"количество \"", u"quantity \"") + quantityText +
                                                  tr(u"\" не является положительным числом тысячных",
                                                     u"\" is not a positive number of thousandths"));
    const int sec = section < 0 ? static_cast<int>(m_values.get(Key::docSection)) : section;
    const int kind = m_document.type();
    // A void looks for the position it undoes. Item voids match purchases in kinds 8 and 9 and
    // sales elsewhere; tare voids match tare, and the rest match tare returns.
    const int positionOp = op == OpVoidItem ? (kind == 8 || kind == 9 ? OpPurchase : OpItem)
                                            : (op == OpVoidTare ? OpTare : OpReturnTare);
    // The quantity still open for voiding at that name, price, tax group and department; zero or
    // less means none. With 1500 left, voiding 2000 is refused naming 1500.
    const qint64 left = m_document.remaining(positionOp, name, price, tax, sec);
    if (left <= 0)
        return fail(ResultCode::NotFound,
                    tr(u"позиция \"", u"position \"") + name +
                        tr(u"\" по этой цене не зарегистрирована", u"\" at this price is not registered"));
    if (quantity > left)
        return fail(ResultCode::BadParameter,
                    tr(u"отменяется больше, чем зарегистрировано: ", u"voiding more than registered: ") +
                        QString::number(left));
    if (static_cast<int>(m_document.lines().size()) >= DeviceModel::MaxLines)
        return fail(ResultCode::DocumentFull);
    qint64 added = 0;
    qint64 amount = positionAmount(quantity, price);
    const auto taxes = taxesOf(amount, tax, &added);
    amount += added;
    // A void reverses its position's sign: voiding a sale lowers the total, and voiding a tare
    // return raises it.
    const qint64 signedAmount = positionOp == OpReturnTare ? amount : -amount;
    if (m_values.get(Key::docTotal) + signedAmount < 0)
        return fail(ResultCode::BadParameter,
                    tr(u"итог документа стал бы отрицательным", u"the document total would become negative"));
    DocumentLine line;
    line.op = op;
    // The quantity is negative, as the void takes it back.
    line.quantity = -quantity;
    line.price = price;
    line.amount = signedAmount;
    line.name = name;
    line.tax = tax;
    line.section = sec;
    m_document.applyLine(line, true);
    // Taxes move opposite to the original position.
    addTaxes(taxes, positionOp == OpReturnTare ? 1 : -1);
    m_values.add(Key::docVoids, 1);
    // The void counters take the unsigned amount.
    m_values.add(Key::docVoidSum, amount);
    m_document.printLines(
        {PaperTape::twoColumns(QStringLiteral("СТОРНО ") + name, PaperTape::money(signedAmount)),
         QStringLiteral("  %1 x %2")
             .arg(QString::number(quantity / 1000.0, 'f', 3), PaperTape::money(price))});
    return ResultCode::Ok;
}

int DevicePositions::voidItem(const QString &quantity, qint64 price, const QString &name, int tax,
                              int section)
{
    return m_frame.run(section < 0 ? "VoidItem" : "VoidItemEx", positionIn({1, 2, 8, 9}),
                       [&] { return addVoid(OpVoidItem, quantity, price, name, tax, section); });
}

int DevicePositions::voidItemTare(const QString &quantity, qint64 price, const QString &name, int tax,
                                  int section)
{
    return m_frame.run(section < 0 ? "VoidItemTare" : "VoidItemTareEx", positionIn({1}),
                       [&] { return addVoid(OpVoidTare, quantity, price, name, tax, section); });
}

int DevicePositions::voidReturnTare(qint64 price, const QString &quantity)
{
    return m_frame.run("VoidReturnTare", positionIn({1}),
                       [&] { return addVoid(OpVoidReturnTare, quantity, price, QString(), 0, -1); });
}

// ---------------------------------------------------------------------------------------------------
// The last operation

int DevicePositions::correctLastItem()
{
    return m_frame.run("CorrectLastItem", positionIn({1, 2, 8, 9}), [&] {
        const std::vector<DocumentLine> &lines = m_document.lines();
        const qint64 last = m_values.get(Key::docLastLine);
        // docLastLine indexes the last operation. If it is out of range or that line is already
        // cancelled, there is nothing to correct.
        if (last < 0 || last >= static_cast<qint64>(lines.size()) ||
            lines[static_cast<size_t>(last)].cancelled)
            return fail(ResultCode::NothingToCorrect);
        const DocumentLine target = lines[static_cast<size_t>(last)];
        if (m_values.get(Key::docTotal) - target.amount < 0)
            return fail(ResultCode::BadParameter, tr(u"итог документа стал бы отрицательным",
                                                     u"the document total would become negative"));
        DocumentLine line;
        line.op = OpCancelLast;
        // The cancelling line carries the opposite amount and points at its target by index.
        line.amount = -target.amount;
        line.name = target.name;
        line.target = last;
        m_document.applyLine(line, true);
        // This is set after applyLine, so the cancelling line itself cannot be corrected, and a
        // second CorrectLastItem in a row finds nothing.
        m_values.set(Key::docLastLine, -1);
        // A corrected discount or surcharge moves no taxes here. A position's taxes are recomputed
        // from its unsigned amount and applied with the opposite sign, so a tare return's taxes
        // are added back.
        if (target.op != OpCorrection) {
            qint64 added = 0;
            addTaxes(taxesOf(std::llabs(target.amount), target.tax, &added), target.amount >= 0 ? -1 : 1);
        }
        m_values.add(Key::docCorrections, 1);
        // It counts as a correction of the unsigned amount.
        m_values.add(Key::docCorrectionSum, std::llabs(target.amount));
        m_document.printLine(PaperTape::twoColumns(QStringLiteral("КОРРЕКЦИЯ ") + target.name,
                                                   PaperTape::money(-target.amount)));
        return int(ResultCode::Ok);
    });
}

int DevicePositions::repeatItem()
{
    return m_frame.run("RepeatItem", positionIn({1, 2, 8, 9}), [&] {
        const std::vector<DocumentLine> &lines = m_document.lines();
        const qint64 last = m_values.get(Key::docLastLine);
        // Only the bounds are checked here; the cancelled flag and the operation are checked next,
        // with their own message.
        if (last < 0 || last >= static_cast<qint64>(lines.size()))
            return fail(ResultCode::NothingToCorrect);
        const DocumentLine l = lines[static_cast<size_t>(last)];
        if (l.cancelled || (l.op != OpItem && l.op != OpTare && l.op != OpReturnTare && l.op != OpPurchase))
            return fail(ResultCode::NothingToCorrect, tr(u"последняя операция не является позицией",
                                                         u"the last operation is not a position"));
        // Replays the position with its own operation, quantity, price, name, tax and department.
        // Every limit is therefore checked again, and the new line prints as a new position.
        return addPosition(l.op, l.quantity, l.price, l.name, l.tax, l.section);
    });
}

// ---------------------------------------------------------------------------------------------------
// Discounts and surcharges

int DevicePositions::addCorrection(qint64 amount, const QString &note, int percent)
{
    const std::vector<DocumentLine> &lines = m_document.lines();
    const qint64 last = m_values.get(Key::docLastLine);
    qint64 base = 0;
    qint64 target = -1;
    int tax = 0;
    // After PrintResult, the correction applies to the whole total, with no target line and no tax
    // group. Otherwise it applies to the last line, which must be an item, purchase or tare that
    // is not cancelled.
    if (m_values.get(Key::docSubtotal)) {
        base = m_values.get(Key::docTotal);
    } else if (last >= 0 && last < static_cast<qint64>(lines.size())) {
        const DocumentLine &l = lines[static_cast<size_t>(last)];
        if (l.cancelled || (l.op != OpItem && l.op != OpPurchase && l.op != OpTare))
            return fail(ResultCode::NothingToCorrect,
                        tr(u"скидка/наценка относится к позиции или к промежуточному итогу",
                           u"a discount/surcharge applies to a position or to the subtotal"));
        base = l.amount;
        target = last;
        tax = l.tax;
    } else {
        // Without a subtotal and with no last line, there is nothing to apply it to.
        return fail(ResultCode::NothingToCorrect);
    }
    if (percent != 0) {
        if (percent < -100 || percent > 100)
            return fail(ResultCode::BadParameter, tr(u"процент -100..100", u"per cent -100..100"));
        // The percent becomes an amount of the base: base 12345 at -10% is -1234.5, which mode 1
        // rounds to -1235 and truncation to -1234.
        amount = roundDiv(base * percent, 100);
    }
    // This is also reached when a small percent rounds to zero, e.g. 1% of 49 kopecks under
    // truncation.
    if (amount == 0)
        return fail(ResultCode::BadParameter, tr(u"нулевая скидка/наценка", u"zero discount/surcharge"));
    // A discount may bring its base down to zero but not below.
    if (base + amount < 0)
        return fail(ResultCode::BadParameter, tr(u"скидка больше суммы", u"discount larger than the amount"));
    if (m_values.get(Key::docTotal) + amount > DeviceModel::MaxAmount)
        return fail(ResultCode::Overflow);
    if (note.size() > 40)
        return fail(ResultCode::BadParameter,
                    tr(u"текст длиннее 40 символов", u"text longer than 40 characters"));
    DocumentLine line;
    line.op = OpCorrection;
    line.amount = amount;
    line.name = note;
    line.target = target;
    line.tax = tax;
    m_document.applyLine(line, true);
    // Only a correction bound to a position moves taxes, in that position's group; one on the
    // subtotal leaves the tax totals alone.
    if (target >= 0) {
        qint64 added = 0;
        addTaxes(taxesOf(std::llabs(amount), tax, &added), amount >= 0 ? 1 : -1);
    }
    const bool discount = amount < 0;
    m_values.add(discount ? Key::docDiscounts : Key::docSurcharges, 1);
    m_values.add(discount ? Key::docDiscountSum : Key::docSurchargeSum, std::llabs(amount));
    QString label = discount ? QStringLiteral("СКИДКА") : QStringLiteral("НАЦЕНКА");
    // The label shows the unsigned percent, so -10 prints as СКИДКА 10%.
    if (percent != 0)
        label += QStringLiteral(" %1%").arg(std::abs(percent));
    if (target < 0)
        label += QStringLiteral(" НА ЧЕК");
    QStringList out;
    // A note is printed on its own line above the label.
    if (!note.isEmpty())
        out << note;
    out << PaperTape::twoColumns(label, PaperTape::money(amount));
    m_document.printLines(out);
    return ResultCode::Ok;
}

int DevicePositions::absoluteCorrection(qint64 amount, const QString &note)
{
    return m_frame.run("AbsoluteCorrection", positionIn({1, 2, 8, 9}),
                       [&] { return addCorrection(amount, note, 0); });
}

int DevicePositions::absoluteCorrectionText(qint64 amount, const QString &note)
{
    // Same as AbsoluteCorrection, but with the model requirement Version3.
    return m_frame.run("AbsoluteCorrectionText", positionIn({1, 2, 8, 9}, Requires::Model::Version3),
                       [&] { return addCorrection(amount, note, 0); });
}

int DevicePositions::percentCorrection(int percent)
{
    return m_frame.run("PercentCorrection", positionIn({1, 2, 8, 9}), [&] {
        // Zero is refused here because addCorrection reads percent 0 as an absolute amount.
        if (percent == 0)
            return fail(ResultCode::BadParameter, tr(u"нулевой процент", u"zero per cent"));
        return addCorrection(0, QString(), percent);
    });
}

int DevicePositions::printResult()
{
    // Unlike positionIn, these needs leave out noPayment, notInError, the fiscal-document duration
    // and the model, and kindNamed is off.
    const Requires needs{.document = Requires::Document::Open,
                         .kinds = {1, 2, 8, 9},
                         .kindNamed = false,
                         .printer = Requires::Printer::Ready};
    return m_frame.run("PrintResult", needs, [&] {
        // The subtotal flag makes later discounts and surcharges apply to the whole total.
        m_values.set(Key::docSubtotal, 1);
        m_document.printLine(
            PaperTape::twoColumns(QStringLiteral("ПОДИТОГ"), PaperTape::money(m_values.get(Key::docTotal))));
        return int(ResultCode::Ok);
    });
}

DriverCommands DevicePositions::commands()
{
    // Each row pairs the driver's name and argument letters with a call on this part. The Ex rows
    // pass a department as a fifth argument. ReturnTare takes the price first and then the
    // quantity, the reverse of the Item rows.
    static const DriverCommand rows[] = {
        {"Item", "iisi",
         [](TarvikDevice &d, DriverArgs &a) {
             return resultCode(d.positions().item(a.i(0), a.i(1), a.s(2), a.n(3)));
         }},
        {"ItemEx", "iisii",
         [](TarvikDevice &d, DriverArgs &a) {
             return resultCode(d.positions().item(a.i(0), a.i(1), a.s(2), a.n(3), a.n(4)));
         }},
        {"ItemTare", "iisi",
         [](TarvikDevice &d, DriverArgs &a) {
             return resultCode(d.positions().itemTare(a.i(0), a.i(1), a.s(2), a.n(3)));
         }},
        {"ItemTareEx", "iisii",
         [](TarvikDevice &d, DriverArgs &a) {
             return resultCode(d.positions().itemTare(a.i(0), a.i(1), a.s(2), a.n(3), a.n(4)));
         }},
        {"ReturnTare", "ii",
         [](TarvikDevice &d, DriverArgs &a) { return resultCode(d.positions().returnTare(a.i(0), a.i(1))); }},
        {"ItemPurchase", "iisi",
         [](TarvikDevice &d, DriverArgs &a) {
             return resultCode(d.positions().itemPurchase(a.i(0), a.i(1), a.s(2), a.n(3)));
         }},
        {"VoidItem", "qisi",
         [](TarvikDevice &d, DriverArgs &a) {
             // Void quantities come as text under the letter q, are read with s, and are parsed by
             // addVoid.
             return resultCode(d.positions().voidItem(a.s(0), a.i(1), a.s(2), a.n(3)));
         }},
        {"VoidItemEx", "qisii",
         [](TarvikDevice &d, DriverArgs &a) {
             return resultCode(d.positions().voidItem(a.s(0), a.i(1), a.s(2), a.n(3), a.n(4)));
         }},
        {"VoidItemTare", "qisi",
         [](TarvikDevice &d, DriverArgs &a) {
             return resultCode(d.positions().voidItemTare(a.s(0), a.i(1), a.s(2), a.n(3)));
         }},
        {"VoidItemTareEx", "qisii",
         [](TarvikDevice &d, DriverArgs &a) {
             return resultCode(d.positions().voidItemTare(a.s(0), a.i(1), a.s(2), a.n(3), a.n(4)));
         }},
        {"VoidReturnTare", "iq",
         [](TarvikDevice &d, DriverArgs &a) {
             // Like ReturnTare, the price comes before the quantity.
             return resultCode(d.positions().voidReturnTare(a.i(0), a.s(1)));
         }},
        {"CorrectLastItem", "",
         [](TarvikDevice &d, DriverArgs &) { return resultCode(d.positions().correctLastItem()); }},
        {"RepeatItem", "",
         [](TarvikDevice &d, DriverArgs &) { return resultCode(d.positions().repeatItem()); }},
        {"AbsoluteCorrection", "i",
         [](TarvikDevice &d, DriverArgs &a) { return resultCode(d.positions().absoluteCorrection(a.i(0))); }},
        {"AbsoluteCorrectionText", "is",
         [](TarvikDevice &d, DriverArgs &a) {
             return resultCode(d.positions().absoluteCorrectionText(a.i(0), a.s(1)));
         }},
        {"PercentCorrection", "i",
         [](TarvikDevice &d, DriverArgs &a) { return resultCode(d.positions().percentCorrection(a.n(0))); }},
        {"PrintResult", "",
         [](TarvikDevice &d, DriverArgs &) { return resultCode(d.positions().printResult()); }},
    };
    return rows;
}
