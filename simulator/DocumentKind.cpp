/*
 * Maps the numeric document kinds to their fiscal status, whether they carry positions, the sign
 * of their money flow and their printed title.
 */
#include "DocumentKind.h"

bool DocumentKind::isFiscal(int kind)
{
    return kind == 1 || kind == 2 || kind == 6 || kind == 8 || kind == 9;
}

bool DocumentKind::hasPositions(int kind)
{
    return kind == 1 || kind == 2 || kind == 8 || kind == 9;
}

int DocumentKind::moneyDirection(int kind)
{
    // Only kinds 1, 4 and 9 count as money in; every other kind, the text kinds included, gives
    // -1.
    return (kind == 1 || kind == 4 || kind == 9) ? 1 : -1;
}

QString DocumentKind::title(int kind)
{
    switch (kind) {
    case 1:
        return QStringLiteral("ПРОДАЖА");
    case 2:
        return QStringLiteral("АННУЛИРОВАНИЕ");
    case 3:
        return QStringLiteral("ТЕКСТОВЫЙ ДОКУМЕНТ");
    case 4:
        return QStringLiteral("ВНЕСЕНИЕ");
    case 5:
        return QStringLiteral("ВЫПЛАТА");
    case 6:
        return QStringLiteral("ВОЗВРАТ");
    case 7:
        return QStringLiteral("ТЕКСТ");
    case 8:
        return QStringLiteral("ПОКУПКА");
    case 9:
        return QStringLiteral("ВОЗВРАТ ПОКУПКИ");
    default:
        // Kinds outside 1 to 9 print no title.
        return QString();
    }
}
