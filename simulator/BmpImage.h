#pragma once

#include <QByteArray>
#include <QString>

// A Windows bitmap file as the device accepts it: uncompressed, 1, 4, 8, 24 or 32 bits per pixel, at
// most 576 dots wide and 1024 dots high.
struct BmpImage
{
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;

    // Parses and checks the file's content; false with the reason when it is not an acceptable bitmap.
    bool parse(const QByteArray &data, QString *why);
};
