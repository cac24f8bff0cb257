#include "BmpImage.h"

#include <QtEndian>

bool BmpImage::parse(const QByteArray &data, QString *why)
{
    auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (data.size() < 26 || data[0] != 'B' || data[1] != 'M')
        return refuse(QStringLiteral("файл не является рисунком BMP"));
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    const quint32 offset = qFromLittleEndian<quint32>(p + 10);
    const quint32 header = qFromLittleEndian<quint32>(p + 14);
    qint64 w = 0, h = 0;
    int bpp = 0;
    quint32 compression = 0;
    if (header == 12) {
        w = qFromLittleEndian<quint16>(p + 18);
        h = qFromLittleEndian<quint16>(p + 20);
        bpp = qFromLittleEndian<quint16>(p + 24);
    } else if (header >= 40 && data.size() >= 54) {
        w = qFromLittleEndian<qint32>(p + 18);
        h = qFromLittleEndian<qint32>(p + 22);
        bpp = qFromLittleEndian<quint16>(p + 28);
        compression = qFromLittleEndian<quint32>(p + 30);
    } else {
        return refuse(QStringLiteral("неизвестный заголовок BMP"));
    }
    if (h < 0)
        h = -h;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)
        return refuse(QStringLiteral("недопустимое число бит на точку: %1").arg(bpp));
    if (compression != 0 && !(compression == 3 && (bpp == 32)))
        return refuse(QStringLiteral("сжатые рисунки не поддерживаются"));
    if (w <= 0 || h <= 0)
        return refuse(QStringLiteral("пустой рисунок"));
    if (w > 576 || h > 1024)
        return refuse(QStringLiteral("рисунок %1x%2 больше 576x1024 точек").arg(w).arg(h));
    const qint64 rowBytes = ((w * bpp + 31) / 32) * 4;
    if (offset < 14 + header || static_cast<qint64>(offset) + rowBytes * h > data.size())
        return refuse(QStringLiteral("файл рисунка усечен"));
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    bitsPerPixel = bpp;
    return true;
}
