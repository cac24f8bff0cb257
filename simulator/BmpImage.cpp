/*
 * Reads a Windows bitmap from memory: readHeader() checks the 14-byte file header and either the
 * 12-byte core header or a header of 40 bytes or more, and fills a Header. It refuses through
 * refuse(), which puts the reason in the caller's string. parse() stops there and records only the
 * size and depth. load() also copies the colour table and rebuilds the rows top-down without
 * padding, copying plain rows as they are. For bit fields, channel() scales each masked field to a
 * byte and the pixel is rewritten in blue, green, red, alpha order.
 */
#include "BmpImage.h"

#include <QtEndian>
#include <bit>

namespace {

// What the file's headers say about its pixels.
struct Header
{
    quint32 offset = 0;     // where the pixels start
    quint32 headerSize = 0; // 12 (the oldest header) or 40 and more
    qint64 width = 0;
    qint64 height = 0;
    bool topDown = false;
    int bitsPerPixel = 0;
    quint32 compression = 0;
    quint32 coloursUsed = 0;
};

// Lets every check fail in one statement: the reason is written only when the caller passed
// somewhere to put it, and the result is always false.
bool refuse(QString *why, const QString &reason)
{
    if (why)
        *why = reason;
    return false;
}

bool readHeader(const QByteArray &data, Header &h, QString *why)
{
    // 26 bytes cover the file header and the core header's fields read below; the longer header's
    // fields are read only once 54 bytes are there, which reaches past the colours-used field at
    // byte 46.
    if (data.size() < 26 || data[0] != 'B' || data[1] != 'M')
        return refuse(why, QStringLiteral("файл не является рисунком BMP"));
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    h.offset = qFromLittleEndian<quint32>(p + 10);
    h.headerSize = qFromLittleEndian<quint32>(p + 14);
    // The core header holds 16-bit unsigned sizes, so its height is never negative and such files
    // are always bottom-up; the newer headers hold signed 32-bit sizes.
    if (h.headerSize == 12) {
        h.width = qFromLittleEndian<quint16>(p + 18);
        h.height = qFromLittleEndian<quint16>(p + 20);
        h.bitsPerPixel = qFromLittleEndian<quint16>(p + 24);
    } else if (h.headerSize >= 40 && data.size() >= 54) {
        h.width = qFromLittleEndian<qint32>(p + 18);
        h.height = qFromLittleEndian<qint32>(p + 22);
        h.bitsPerPixel = qFromLittleEndian<quint16>(p + 28);
        h.compression = qFromLittleEndian<quint32>(p + 30);
        h.coloursUsed = qFromLittleEndian<quint32>(p + 46);
    } else {
        return refuse(why, QStringLiteral("неизвестный заголовок BMP"));
    }
    // A negative height marks rows stored from the top; it is made positive so the checks and row
    // arithmetic below see a plain size: -100 becomes 100 with topDown set.
    if (h.height < 0) {
        h.height = -h.height;
        h.topDown = true;
    }
    const int bpp = h.bitsPerPixel;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)
        return refuse(why, QStringLiteral("недопустимое число бит на точку: %1").arg(bpp));
    // Only uncompressed pixels pass, plus compression 3 (bit fields) at 32 bits per pixel, whose
    // masks load() reads.
    if (h.compression != 0 && !(h.compression == 3 && (bpp == 32)))
        return refuse(why, QStringLiteral("сжатые рисунки не поддерживаются"));
    if (h.width <= 0 || h.height <= 0)
        return refuse(why, QStringLiteral("пустой рисунок"));
    if (h.width > BmpImage::MaxWidth || h.height > BmpImage::MaxHeight)
        return refuse(why, QStringLiteral("рисунок %1x%2 больше %3x%4 точек")
                               .arg(h.width)
                               .arg(h.height)
                               .arg(BmpImage::MaxWidth)
                               .arg(BmpImage::MaxHeight));
    // File rows are padded to whole 4-byte words: 10 pixels at 24 bits are 240 bits, (240 + 31) /
    // 32 = 8 words, so 32 bytes per row, of which 30 hold pixels.
    const qint64 rowBytes = ((h.width * bpp + 31) / 32) * 4;
    // The pixels must start after both headers, and every one of the height padded rows must lie
    // inside the data.
    if (h.offset < 14 + h.headerSize || static_cast<qint64>(h.offset) + rowBytes * h.height > data.size())
        return refuse(why, QStringLiteral("файл рисунка усечен"));
    return true;
}

// A channel of a pixel with bit fields, scaled to 0..255; 0 without a mask.
quint32 channel(quint32 pixel, quint32 mask)
{
    // A zero mask gives 0, which load() relies on for the alpha of headers that have no alpha
    // mask.
    if (mask == 0)
        return 0;
    // The field is shifted down to bit 0 and scaled by 255 over its largest value: mask 0x7C00
    // gives shift 10 and maximum 31, so a field of 16 becomes 16 × 255 / 31 = 131 and 31 becomes
    // 255.
    const int shift = std::countr_zero(mask);
    const quint64 maximum = mask >> shift;
    return static_cast<quint32>(((pixel & mask) >> shift) * 255 / maximum);
}

} // namespace

// Only validates and records width, height and depth; palette and pixels keep whatever they held
// before.
bool BmpImage::parse(const QByteArray &data, QString *why)
{
    Header h;
    if (!readHeader(data, h, why))
        return false;
    width = static_cast<int>(h.width);
    height = static_cast<int>(h.height);
    bitsPerPixel = h.bitsPerPixel;
    return true;
}

bool BmpImage::load(const QByteArray &data, QString *why)
{
    // Cleared first, so a refused file leaves no palette or pixels behind, while width, height and
    // bitsPerPixel keep their previous values.
    palette.clear();
    pixels.clear();
    Header h;
    if (!readHeader(data, h, why))
        return false;
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    const int bpp = h.bitsPerPixel;

    QList<quint32> colours;
    if (bpp <= 8) {
        // The colour table follows the header: blue, green, red (and a fourth byte after the newer
        // headers), as many entries as the header says, at most one for each index.
        const qint64 entrySize = h.headerSize == 12 ? 3 : 4;
        const quint32 full = 1u << bpp;
        // A count of 0, or one above what bpp bits can index, means the full table: at 4 bits,
        // coloursUsed 0 or 20 gives 16 entries, and 6 gives 6.
        const quint32 count = h.coloursUsed == 0 || h.coloursUsed > full ? full : h.coloursUsed;
        const qint64 start = 14 + static_cast<qint64>(h.headerSize);
        if (start + count * entrySize > data.size())
            return refuse(why, QStringLiteral("палитра рисунка усечена"));
        for (quint32 i = 0; i < count; ++i) {
            const uchar *e = p + start + i * entrySize;
            // Entries are stored blue first, so e[2] is red; each becomes opaque 0xFFRRGGBB and
            // the fourth byte of newer tables is ignored.
            colours << (0xFF000000u | quint32(e[2]) << 16 | quint32(e[1]) << 8 | e[0]);
        }
    }

    // Without bit fields the masks are not used; with them the first three are always read from
    // the file, so only the alpha entry's 0 can remain.
    quint32 masks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0};
    const bool bitFields = h.compression == 3;
    if (bitFields) {
        // Red, green and blue masks right after the 40-byte header (inside the newer headers, at the same
        // place), alpha after them in the headers that have it.
        if (data.size() < 66)
            return refuse(why, QStringLiteral("файл рисунка усечен"));
        for (int i = 0; i < 3; ++i)
            masks[i] = qFromLittleEndian<quint32>(p + 54 + 4 * i);
        // The alpha mask is read only with headers of 56 bytes or more; otherwise it stays 0 and
        // every pixel's alpha comes out 0.
        if (h.headerSize >= 56)
            masks[3] = qFromLittleEndian<quint32>(p + 66);
    }

    const int w = static_cast<int>(h.width);
    const int rows = static_cast<int>(h.height);
    // fileRow is the padded row in the file, rowBytes the unpadded row kept in pixels: 10 pixels
    // at 4 bits give fileRow 8 and rowBytes 5.
    const qint64 fileRow = ((h.width * bpp + 31) / 32) * 4;
    const qsizetype rowBytes = (static_cast<qsizetype>(w) * bpp + 7) / 8;
    QByteArray out(rowBytes * rows, Qt::Uninitialized);
    for (int y = 0; y < rows; ++y) {
        // Bottom-up files store the picture's last row first, so output row y comes from file row
        // rows - 1 - y.
        const int fileY = h.topDown ? y : rows - 1 - y;
        const uchar *src = p + h.offset + fileY * fileRow;
        uchar *dst = reinterpret_cast<uchar *>(out.data()) + y * rowBytes;
        if (!bitFields) {
            std::copy(src, src + rowBytes, dst);
            // Bits beyond the last pixel of a row are not the picture's.
            const int spare = static_cast<int>(rowBytes * 8 - static_cast<qsizetype>(w) * bpp);
            // At 1 bit and width 10, rowBytes is 2 and spare is 6, so the last byte is ANDed with
            // 0xC0, keeping the two leftmost bits that hold pixels 8 and 9.
            if (spare > 0)
                dst[rowBytes - 1] &= static_cast<uchar>(0xFF << spare);
            continue;
        }
        // Bit-field pixels are rewritten as blue, green, red, alpha bytes, the same order plain
        // 32-bit rows already have.
        for (int x = 0; x < w; ++x) {
            const quint32 v = qFromLittleEndian<quint32>(src + 4 * x);
            dst[4 * x] = static_cast<uchar>(channel(v, masks[2]));
            dst[4 * x + 1] = static_cast<uchar>(channel(v, masks[1]));
            dst[4 * x + 2] = static_cast<uchar>(channel(v, masks[0]));
            dst[4 * x + 3] = static_cast<uchar>(channel(v, masks[3]));
        }
    }
    // Assigned only after every row is built, so a refusal above never leaves a size that
    // disagrees with the pixels.
    width = w;
    height = rows;
    bitsPerPixel = bpp;
    palette = colours;
    pixels = out;
    return true;
}
