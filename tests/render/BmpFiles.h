#pragma once

#include <QByteArray>
#include <QList>
#include <QtEndian>
#include <functional>

// Bitmap files as drawing programs write them, for the tests: the oldest header (12 bytes), the common
// one (40) and the newer one with colour masks (108); bottom-up or top-down rows; colour tables, three
// colour bytes, or four bytes with bit fields.
struct BmpLayout
{
    int width = 8;
    int height = 8;
    int bitsPerPixel = 1;
    QList<quint32> palette{}; // 0xRRGGBB, for 1, 4 and 8 bits; written as it is (it may be shorter)
    int header = 40;          // 12, 40 or 108
    bool topDown = false;
    bool bitFields = false; // 32 bits with masks: red in the top byte, green, blue, alpha in the lowest
    // A pixel: its colour index (1, 4, 8 bits) or 0xAARRGGBB.
    std::function<quint32(int x, int y)> pixel{};
};

// A colour table of `count` entries, entry i coloured of(i).
inline QList<quint32> bmpPalette(const std::function<quint32(quint32 i)> &of, int count = 256)
{
    QList<quint32> out;
    for (int i = 0; i < count; ++i)
        out << of(static_cast<quint32>(i));
    return out;
}

inline QByteArray bmpFile(const BmpLayout &s)
{
    const int bpp = s.bitsPerPixel;
    const int rowBytes = ((s.width * bpp + 31) / 32) * 4;
    const bool old = s.header == 12;
    const int masks = s.bitFields && s.header == 40 ? 12 : 0;
    const int paletteBytes = static_cast<int>(s.palette.size()) * (old ? 3 : 4);
    const int offset = 14 + s.header + masks + paletteBytes;
    QByteArray out(offset + rowBytes * s.height, '\0');
    auto *p = reinterpret_cast<uchar *>(out.data());
    p[0] = 'B';
    p[1] = 'M';
    qToLittleEndian<quint32>(static_cast<quint32>(out.size()), p + 2);
    qToLittleEndian<quint32>(static_cast<quint32>(offset), p + 10);
    qToLittleEndian<quint32>(static_cast<quint32>(s.header), p + 14);
    if (old) {
        qToLittleEndian<quint16>(static_cast<quint16>(s.width), p + 18);
        qToLittleEndian<quint16>(static_cast<quint16>(s.height), p + 20);
        qToLittleEndian<quint16>(1, p + 22);
        qToLittleEndian<quint16>(static_cast<quint16>(bpp), p + 24);
    } else {
        qToLittleEndian<qint32>(s.width, p + 18);
        qToLittleEndian<qint32>(s.topDown ? -s.height : s.height, p + 22);
        qToLittleEndian<quint16>(1, p + 26);
        qToLittleEndian<quint16>(static_cast<quint16>(bpp), p + 28);
        qToLittleEndian<quint32>(s.bitFields ? 3 : 0, p + 30);
        qToLittleEndian<quint32>(static_cast<quint32>(rowBytes * s.height), p + 34);
        qToLittleEndian<qint32>(7992, p + 38);
        qToLittleEndian<qint32>(7992, p + 42);
        if (bpp <= 8 && s.palette.size() < (1 << bpp))
            qToLittleEndian<quint32>(static_cast<quint32>(s.palette.size()), p + 46);
        if (s.bitFields) {
            // After the 40-byte header, or inside the newer one (which has an alpha mask as well).
            qToLittleEndian<quint32>(0xFF000000u, p + 54);
            qToLittleEndian<quint32>(0x00FF0000u, p + 58);
            qToLittleEndian<quint32>(0x0000FF00u, p + 62);
            if (s.header >= 56)
                qToLittleEndian<quint32>(0x000000FFu, p + 66);
        }
        if (s.header >= 108)
            qToLittleEndian<quint32>(0x73524742u, p + 70); // 'sRGB'
    }
    uchar *pal = p + 14 + s.header + masks;
    for (quint32 c : s.palette) {
        pal[0] = c & 0xFF;
        pal[1] = (c >> 8) & 0xFF;
        pal[2] = (c >> 16) & 0xFF;
        pal += old ? 3 : 4;
    }
    for (int y = 0; y < s.height; ++y) {
        uchar *row = p + offset + (s.topDown ? y : s.height - 1 - y) * rowBytes;
        for (int x = 0; x < s.width; ++x) {
            const quint32 v = s.pixel(x, y);
            if (bpp <= 8) {
                const int bit = x * bpp;
                row[bit / 8] |= static_cast<uchar>(v << (8 - bpp - bit % 8));
            } else if (bpp == 24) {
                row[3 * x] = v & 0xFF;
                row[3 * x + 1] = (v >> 8) & 0xFF;
                row[3 * x + 2] = (v >> 16) & 0xFF;
            } else if (s.bitFields) {
                const quint32 a = v >> 24, r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
                qToLittleEndian<quint32>(r << 24 | g << 16 | b << 8 | a, row + 4 * x);
            } else {
                qToLittleEndian<quint32>(v, row + 4 * x);
            }
        }
    }
    return out;
}
