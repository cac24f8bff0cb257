/*
 * Pairs each tape line with the record the device stored for it. Records are cached per block of
 * 64 KiB of tape offsets, and a few decoded pictures are cached too, both evicted least recently
 * used first. line() reads one block through a reader of its own, while lines() reads one span for
 * a batch through the caller's reader. drawn() uses a record only when its stored text equals the
 * line's bytes, resolves picture references, and otherwise draws the line from its text.
 */
#include "TapeDrawing.h"

#include "DeviceMemory.h"

namespace {

constexpr int CachedBlocks = 32;
constexpr int CachedPictures = 4; // a picture's pixels may take 2.4 MB

} // namespace

void TapeDrawing::setDataDirectory(const QString &directory)
{
    // Records, pictures and the last error all belong to the old directory, so they are dropped.
    m_directory = directory;
    forget();
}

void TapeDrawing::forget()
{
    m_blocks.clear();
    m_blockUse.clear();
    m_pictures.clear();
    m_pictureUse.clear();
    m_error.clear();
}

void TapeDrawing::forgetFrom(qint64 offset)
{
    for (auto it = m_blocks.begin(); it != m_blocks.end();) {
        // Block i goes when (i + 1) × BlockSize > offset. With offset 70000, block 0 (bytes 0 to
        // 65535) stays and block 1 onward are dropped.
        if ((it.key() + 1) * BlockSize > offset) {
            m_blockUse.removeAll(it.key());
            it = m_blocks.erase(it);
        } else {
            ++it;
        }
    }
}

const TapeDrawing::Block &TapeDrawing::block(qint64 index)
{
    auto it = m_blocks.find(index);
    if (it != m_blocks.end()) {
        // A block found in m_blocks is always in m_blockUse as well, since every insert and
        // removal touches both, so last() has an element.
        if (m_blockUse.last() != index) {
            m_blockUse.removeOne(index);
            m_blockUse.append(index);
        }
        return it.value();
    }
    Block rows;
    TapeRecordReader reader(m_directory);
    // Collects the records for line offsets in [index × BlockSize, (index + 1) × BlockSize).
    // Whatever was collected is cached even when the read fails, and m_error always reflects the
    // latest read.
    const bool read = reader.read(index * BlockSize, (index + 1) * BlockSize,
                                  [&](qint64 at, QByteArrayView text, QByteArrayView record) {
                                      rows.insert(at, {text.toByteArray(), record.toByteArray()});
                                  });
    m_error = read ? QString() : reader.error();
    while (m_blockUse.size() >= CachedBlocks)
        m_blocks.remove(m_blockUse.takeFirst());
    m_blockUse.append(index);
    return m_blocks.insert(index, rows).value();
}

std::optional<PrintLine> TapeDrawing::picture(const PrintPictureRef &ref, TapeRecordReader *reader)
{
    auto it = m_pictures.constFind(ref.id);
    // Only a record that decodes as a picture is cached. A missing or undecodable one gives
    // nullopt and is looked up again on the next call.
    if (it != m_pictures.constEnd())
        return *it;
    std::optional<QByteArray> record;
    if (reader) {
        record = reader->picture(ref.id);
    } else {
        TapeRecordReader own(m_directory);
        record = own.picture(ref.id);
    }
    const std::optional<PrintLine> line = record ? PrintLine::fromRecord(*record) : std::nullopt;
    if (!line || !line->asPicture())
        return std::nullopt;
    while (m_pictureUse.size() >= CachedPictures)
        m_pictures.remove(m_pictureUse.takeFirst());
    m_pictureUse.append(ref.id);
    m_pictures.insert(ref.id, *line);
    return line;
}

PrintLine TapeDrawing::drawn(const Stored *stored, const QByteArray &text, TapeRecordReader *reader)
{
    const QString line = QString::fromUtf8(text);
    // A record belongs to the line the device printed at that place, and to no other.
    if (!stored || stored->text != text)
        return PrintLine::fromTapeLine(line);
    const std::optional<PrintLine> record = PrintLine::fromRecord(stored->record);
    if (!record)
        return PrintLine::fromTapeLine(line);
    // A picture reference is replaced by the stored picture; when that cannot be had, the line is
    // drawn from its text.
    if (const PrintPictureRef *ref = record->asPictureRef()) {
        const std::optional<PrintLine> pixels = picture(*ref, reader);
        return pixels ? *pixels : PrintLine::fromTapeLine(line);
    }
    return *record;
}

PrintLine TapeDrawing::line(qint64 offset, const QByteArray &text)
{
    const Block &rows = block(offset / BlockSize);
    const auto it = rows.constFind(offset);
    return drawn(it == rows.constEnd() ? nullptr : &it.value(), text, nullptr);
}

QList<PrintLine> TapeDrawing::lines(TapeRecordReader &reader, const QList<qint64> &offsets,
                                    const QList<QByteArray> &texts)
{
    QList<PrintLine> out;
    if (offsets.isEmpty())
        return out;
    Block rows;
    // One read covers the first offset up to just past the last, so offsets must come in ascending
    // order. Pairs stop at the shorter of offsets and texts.
    const bool read = reader.read(offsets.first(), offsets.last() + 1,
                                  [&](qint64 at, QByteArrayView text, QByteArrayView record) {
                                      rows.insert(at, {text.toByteArray(), record.toByteArray()});
                                  });
    m_error = read ? QString() : reader.error();
    out.reserve(offsets.size());
    for (qsizetype i = 0; i < offsets.size() && i < texts.size(); ++i) {
        const auto it = rows.constFind(offsets[i]);
        out << drawn(it == rows.constEnd() ? nullptr : &it.value(), texts[i], &reader);
    }
    return out;
}
