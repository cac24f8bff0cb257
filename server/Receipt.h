#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// A whole document as POST /api/v1/receipts takes it: its kind (the main window's nine kinds), its
// positions, text lines and payments, quantities in thousandths and money in kopecks as the driver takes
// them. Parsing checks types and ranges only; what the device accepts is the device's to say.
struct Receipt
{
    struct Item
    {
        QString name;
        qint32 quantity = 1000;
        qint32 price = 0;
        qint32 tax = 0;
        std::optional<qint16> section; // another department than the document's
    };
    struct Payment
    {
        qint32 type = 8; // 8: cash
        qint64 amount = 0;
        QString card;
        QString authorisation;
    };

    qint32 kind = 1;
    qint16 section = 1;
    QString order = QStringLiteral("1");
    QString clerk = QStringLiteral("Кассир2");
    QString shiftClerk = QStringLiteral("Кассир1"); // opens the shift when none is open
    QList<Item> items;
    QList<Payment> payments;
    QStringList text;

    static bool hasPositions(int kind) { return kind == 1 || kind == 2 || kind == 8 || kind == 9; }
    static bool isText(int kind) { return kind == 3 || kind == 7; }
    static bool isPurchase(int kind) { return kind == 8 || kind == 9; }

    // Nothing, with `error` saying what is wrong, when the object is not a receipt.
    static std::optional<Receipt> fromJson(const QJsonObject &object, QString *error);
};

// JSON numbers that must be whole: nothing when the value is not a whole number from min to max.
std::optional<qint64> wholeNumber(const QJsonValue &value, qint64 min, qint64 max);
