/*
 * Turns the JSON body of a call request into a CallBatch, refusing the whole batch at the first
 * fault with an error that names the field and index. It also classifies operations by name,
 * telling calls that only read apart from those that change the device and from those that concern
 * its connection.
 */
#include "CallBatch.h"

#include <QJsonArray>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

std::optional<CallBatch> CallBatch::fromJson(const QJsonObject &object, QString *error)
{
    // Any key other than calls is refused, so a misspelt field fails instead of being ignored.
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it.key() != u"calls"_s) {
            *error = u"\"%1\": такого поля у списка вызовов нет (есть calls)"_s.arg(it.key());
            return std::nullopt;
        }
    if (!object.value(u"calls"_s).isArray() || object.value(u"calls"_s).toArray().isEmpty()) {
        *error = u"\"calls\": нет списка вызовов {\"op\": ..., \"args\": [...]} или он пуст"_s;
        return std::nullopt;
    }
    const QJsonArray calls = object.value(u"calls"_s).toArray();
    if (calls.size() > MaxCalls) {
        *error = u"\"calls\": не больше %1 вызовов в запросе"_s.arg(MaxCalls);
        return std::nullopt;
    }
    // An op is a letter followed by at most 63 letters, digits or underscores, so 64 characters at
    // most; the error quotes up to 80 characters of it.
    static const QRegularExpression name(u"^[A-Za-z][A-Za-z0-9_]{0,63}$"_s);
    CallBatch batch;
    for (qsizetype i = 0; i < calls.size(); ++i) {
        const QJsonObject c = calls.at(i).toObject();
        if (!calls.at(i).isObject() || !c.value(u"op"_s).isString()) {
            *error = u"calls[%1]: нужен объект с \"op\" — именем операции"_s.arg(i);
            return std::nullopt;
        }
        for (auto it = c.begin(); it != c.end(); ++it)
            if (it.key() != u"op"_s && it.key() != u"args"_s) {
                *error = u"calls[%1].\"%2\": такого поля у вызова нет (есть op, args)"_s.arg(i).arg(it.key());
                return std::nullopt;
            }
        Call call;
        call.op = c.value(u"op"_s).toString();
        if (!name.match(call.op).hasMatch()) {
            *error = u"calls[%1].op: «%2» — не имя операции"_s.arg(i).arg(call.op.left(80));
            return std::nullopt;
        }
        // args may be left out, which gives a call with no arguments, but when present it must be
        // an array.
        if (c.contains(u"args"_s) && !c.value(u"args"_s).isArray()) {
            *error = u"calls[%1].args: нужен список строк ТИП:ЗНАЧЕНИЕ"_s.arg(i);
            return std::nullopt;
        }
        const QJsonArray args = c.value(u"args"_s).toArray();
        for (qsizetype k = 0; k < args.size(); ++k) {
            if (!args.at(k).isString()) {
                *error =
                    u"calls[%1].args[%2]: нужна строка ТИП:ЗНАЧЕНИЕ (i2, i4, r8, s, dt, b)"_s.arg(i).arg(k);
                return std::nullopt;
            }
            QString why;
            // Each argument is parsed here, so a returned batch holds only arguments that
            // CallSyntax accepted.
            const auto arg = CallSyntax::parseArgument(args.at(k).toString(), &why);
            if (!arg) {
                *error = u"calls[%1].args[%2]: %3"_s.arg(i).arg(k).arg(why);
                return std::nullopt;
            }
            call.arguments << *arg;
        }
        batch.calls << call;
    }
    return batch;
}

QString CallBatch::localFileOperation() const
{
    for (const Call &c : calls)
        if (CallSyntax::namesLocalFile(c.op))
            return c.op;
    return {};
}

bool CallBatch::isInformation(const QString &op)
{
    // Only the prefix counts, in any case: getDeviceInfo is an information call as well.
    return op.startsWith(u"Get"_s, Qt::CaseInsensitive);
}

bool CallBatch::isConnection(const QString &op)
{
    for (const QString &c : {u"SetPassword"_s, u"SetStartupOpt"_s, u"InitDevice"_s, u"DeinitDevice"_s})
        if (op.compare(c, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool CallBatch::changesDevice() const
{
    // False for a batch with no calls; fromJson never returns one.
    for (const Call &c : calls)
        if (!isInformation(c.op) && !isConnection(c.op))
            return true;
    return false;
}
