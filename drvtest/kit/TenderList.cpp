/*
 * Supplies the eight tender names for a payment-type combo box and maps the selected row back to a
 * tender number, which is the row index plus one.
 */
#include "TenderList.h"

#include <QComboBox>

QStringList TenderList::texts()
{
    return {
        QStringLiteral("1- Платежные карты 1"),
        QStringLiteral("2- Платежные карты 2"),
        QStringLiteral("3- Платежные карты 3"),
        QStringLiteral("4- Платежные карты 4"),
        QStringLiteral("5- Платежные карты 5"),
        QStringLiteral("6- Чек"),
        QStringLiteral("7- Кредит"),
        QStringLiteral("8- Наличные"),
    };
}

void TenderList::fill(QComboBox *combo)
{
    combo->clear();
    combo->addItems(texts());
    combo->setCurrentIndex(int(combo->count()) - 1);
}

qint32 TenderList::paymentType(const QComboBox *combo)
{
    // With no selection currentIndex is -1, so the result is 0; row 0 gives tender 1 and row 7
    // gives tender 8.
    return qint32(combo->currentIndex() + 1);
}
