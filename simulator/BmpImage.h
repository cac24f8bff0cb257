#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A Windows bitmap file as the device accepts it: uncompressed, 1, 4, 8, 24 or 32 bits per pixel, at
// most 576 dots wide and 1024 dots high.
struct BmpImage
{
    static constexpr int MaxWidth = 576;
    static constexpr int MaxHeight = 1024;

    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;

    // Filled by load(): the colour table of a picture of 1, 4 or 8 bits per pixel (0xAARRGGBB, opaque,
    // as many entries as the file has), and the pixels row by row from the top, each row
    // (width × bitsPerPixel + 7) / 8 bytes without the file's padding. A row holds what the file holds:
    // colour indexes, the leftmost pixel in the most significant bits (1, 4, 8 bits), or blue, green and
    // red bytes (24 bits) followed by a fourth byte (32 bits: the file's fourth byte, or the alpha of its
    // bit fields, 0 when it has none).
    QList<quint32> palette;
    QByteArray pixels;

    // Parses and checks the file's content; false with the reason when it is not an acceptable bitmap.
    bool parse(const QByteArray &data, QString *why);
    // parse() and reads the colour table and the pixels as well.
    bool load(const QByteArray &data, QString *why);
};
