#pragma once

#include <QStringList>

class QComboBox;

// The list of the eight payment types the registrar accepts, shared by the sale, payment and
// annulment windows. The payment type (tender number) is the entry's position plus one.
class TenderList
{
public:
    // "1- Платежные карты 1" ... "8- Наличные", in list order.
    static QStringList texts();
    // Fills the list in order and selects the last entry, "8- Наличные".
    static void fill(QComboBox *combo);
    // The payment type of the selected entry (1 to 8); 0 when nothing is selected.
    static qint32 paymentType(const QComboBox *combo);
};
