/*
 * Turns a POST body's JSON object into a Receipt, or refuses it with a message that names the
 * offending field. At every level the object's keys are checked against a fixed list of names,
 * numbers must be whole and in range through wholeNumber, and texts must be strings; fields left
 * out keep the struct's defaults. Items and payments are read in order, with their index in any
 * message. After everything is read, the kind decides which lists must be empty or filled, and the
 * list sizes are checked last.
 */
#include "Receipt.h"

#include <QJsonArray>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

// JSON numbers arrive as doubles: 3.0 is accepted as 3, while 3.5, NaN, infinities and non-numbers
// are not. For example, with min 1 and max 9, the value 2 gives 2 and 10 gives nothing. The bounds
// are compared as doubles, which is exact for the 32-bit limits and for ±2^53.
std::optional<qint64> wholeNumber(const QJsonValue &value, qint64 min, qint64 max)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < double(min) || d > double(max))
        return std::nullopt;
    return qint64(d);
}

namespace {

constexpr qint64 kInt32Max = std::numeric_limits<qint32>::max();
constexpr qint64 kInt32Min = std::numeric_limits<qint32>::min();
// Payments go to the driver as a double of kopecks; whole kopecks up to 2^53 stay exact.
constexpr qint64 kAmountMax = 9007199254740992LL;

// Reads an optional whole-number field; false with `error` when it is present and not one.
bool readWhole(const QJsonObject &o, const QString &field, const QString &where, qint64 min, qint64 max,
               qint64 *out, QString *error)
{
    // An absent field leaves *out untouched, so the value the caller preset acts as the default.
    if (!o.contains(field))
        return true;
    const auto v = wholeNumber(o.value(field), min, max);
    if (!v) {
        *error = u"%1\"%2\": нужно целое число от %3 до %4"_s.arg(where, field).arg(min).arg(max);
        return false;
    }
    *out = *v;
    return true;
}

bool readText(const QJsonObject &o, const QString &field, const QString &where, QString *out, QString *error)
{
    if (!o.contains(field))
        return true;
    if (!o.value(field).isString()) {
        *error = u"%1\"%2\": нужна строка"_s.arg(where, field);
        return false;
    }
    *out = o.value(field).toString();
    return true;
}

// Any key outside `known` is an error, and the message lists the accepted names.
bool onlyFields(const QJsonObject &o, const QStringList &known, const QString &where, QString *error)
{
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!known.contains(it.key())) {
            *error = u"%1\"%2\": такого поля нет (есть %3)"_s.arg(where, it.key(), known.join(u", "_s));
            return false;
        }
    return true;
}

} // namespace

std::optional<Receipt> Receipt::fromJson(const QJsonObject &o, QString *error)
{
    Receipt r;
    if (!onlyFields(o,
                    {u"kind"_s, u"section"_s, u"order"_s, u"clerk"_s, u"shift_clerk"_s, u"items"_s,
                     u"payments"_s, u"text"_s},
                    QString(), error))
        return std::nullopt;
    // kind is the only top-level field that must be given.
    if (!o.contains(u"kind"_s)) {
        *error = u"\"kind\": не задан вид документа, от 1 до 9"_s;
        return std::nullopt;
    }
    qint64 v = 0;
    if (!readWhole(o, u"kind"_s, QString(), 1, 9, &v, error))
        return std::nullopt;
    r.kind = qint32(v);
    // v is preset to the default section, so an absent "section" keeps 1.
    v = r.section;
    if (!readWhole(o, u"section"_s, QString(), 1, 32767, &v, error))
        return std::nullopt;
    r.section = qint16(v);
    if (!readText(o, u"order"_s, QString(), &r.order, error) ||
        !readText(o, u"clerk"_s, QString(), &r.clerk, error) ||
        !readText(o, u"shift_clerk"_s, QString(), &r.shiftClerk, error))
        return std::nullopt;

    // Checked before reading, because toArray() on a value that is not an array would quietly give
    // an empty list; an absent list is allowed and reads as empty.
    for (const QString &list : {u"items"_s, u"payments"_s, u"text"_s})
        if (o.contains(list) && !o.value(list).isArray()) {
            *error = u"\"%1\": нужен список"_s.arg(list);
            return std::nullopt;
        }
    const QJsonArray items = o.value(u"items"_s).toArray();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString where = u"items[%1]."_s.arg(i);
        if (!items.at(i).isObject()) {
            *error = u"items[%1]: нужен объект"_s.arg(i);
            return std::nullopt;
        }
        const QJsonObject io = items.at(i).toObject();
        if (!onlyFields(io, {u"name"_s, u"quantity"_s, u"price"_s, u"tax"_s, u"section"_s}, where, error))
            return std::nullopt;
        Item item;
        // A section of -1 marks it as absent, so item.section stays empty. price needs its own
        // presence check below, since readWhole accepts an absent field.
        qint64 quantity = item.quantity, price = -1, tax = 0, section = -1;
        if (!readText(io, u"name"_s, where, &item.name, error) ||
            !readWhole(io, u"quantity"_s, where, kInt32Min, kInt32Max, &quantity, error) ||
            !readWhole(io, u"price"_s, where, kInt32Min, kInt32Max, &price, error) ||
            !readWhole(io, u"tax"_s, where, kInt32Min, kInt32Max, &tax, error) ||
            !readWhole(io, u"section"_s, where, 1, 32767, &section, error))
            return std::nullopt;
        if (!io.contains(u"price"_s)) {
            *error = where + u"\"price\": не задана цена в копейках"_s;
            return std::nullopt;
        }
        // Purchase kinds (8 and 9) must not carry a tax group; an explicit 0 passes, the same as
        // leaving it out.
        if (isPurchase(r.kind) && tax != 0) {
            *error = where + u"\"tax\": у покупок нет налоговой группы"_s;
            return std::nullopt;
        }
        item.quantity = qint32(quantity);
        item.price = qint32(price);
        item.tax = qint32(tax);
        // A section that is given is kept even when it equals the document's own; ReceiptRunner
        // makes that comparison.
        if (section >= 0)
            item.section = qint16(section);
        r.items << item;
    }
    const QJsonArray payments = o.value(u"payments"_s).toArray();
    for (qsizetype i = 0; i < payments.size(); ++i) {
        const QString where = u"payments[%1]."_s.arg(i);
        if (!payments.at(i).isObject()) {
            *error = u"payments[%1]: нужен объект"_s.arg(i);
            return std::nullopt;
        }
        const QJsonObject po = payments.at(i).toObject();
        if (!onlyFields(po, {u"type"_s, u"amount"_s, u"card"_s, u"auth"_s}, where, error))
            return std::nullopt;
        Payment p;
        // type starts at the struct's default of 8, which is kept when "type" is absent.
        qint64 type = p.type, amount = 0;
        if (!readWhole(po, u"type"_s, where, kInt32Min, kInt32Max, &type, error) ||
            !readWhole(po, u"amount"_s, where, -kAmountMax, kAmountMax, &amount, error) ||
            !readText(po, u"card"_s, where, &p.card, error) ||
            !readText(po, u"auth"_s, where, &p.authorisation, error))
            return std::nullopt;
        if (!po.contains(u"amount"_s)) {
            *error = where + u"\"amount\": не задана сумма в копейках"_s;
            return std::nullopt;
        }
        p.type = qint32(type);
        p.amount = amount;
        r.payments << p;
    }
    const QJsonArray text = o.value(u"text"_s).toArray();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!text.at(i).isString()) {
            *error = u"text[%1]: нужна строка"_s.arg(i);
            return std::nullopt;
        }
        r.text << text.at(i).toString();
    }

    // From the three kind tests: kinds 1, 2, 8 and 9 need items; kinds 3 and 7 need text and take
    // no payments; the remaining kinds 4, 5 and 6 take no items and need at least one payment.
    if (hasPositions(r.kind) && r.items.isEmpty()) {
        *error = u"\"items\": документу вида %1 нужна хотя бы одна позиция"_s.arg(r.kind);
        return std::nullopt;
    }
    if (!hasPositions(r.kind) && !r.items.isEmpty()) {
        *error = u"\"items\": у документа вида %1 не бывает позиций"_s.arg(r.kind);
        return std::nullopt;
    }
    if (isText(r.kind) && !r.payments.isEmpty()) {
        *error = u"\"payments\": у текстового документа не бывает оплат"_s;
        return std::nullopt;
    }
    if (isText(r.kind) && r.text.isEmpty()) {
        *error = u"\"text\": текстовому документу нужна хотя бы одна строка"_s;
        return std::nullopt;
    }
    if (!hasPositions(r.kind) && !isText(r.kind) && r.payments.isEmpty()) {
        *error = u"\"payments\": документ вида %1 состоит из оплат, нужна хотя бы одна"_s.arg(r.kind);
        return std::nullopt;
    }
    // The limits are checked after the loops, so an oversized list is refused only after every
    // entry has passed; 1001 valid items get this message, while a bad entry among them is
    // reported first.
    if (items.size() > 1000 || payments.size() > 100 || text.size() > 1000) {
        *error = u"не больше 1000 позиций, 100 оплат и 1000 строк текста"_s;
        return std::nullopt;
    }
    return r;
}
