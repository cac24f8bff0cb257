/*
 * Programs and prints bar codes and bitmap images for the simulated printer. Each programming
 * command passes the frame two lambdas: one checks the arguments, and the other stores them under
 * the Doc::None document requirement. A bar code is programmed either as a typed value or as a raw
 * 0/1 mask, and programming the typed value clears the mask. programmedBarCode and barCodeMark
 * read whichever one is set when a document prints it. Images are parsed as BMP and kept in the
 * store under their number. imageMark later turns the stored file into a tape picture and caches
 * its id until the image is loaded again or deleted.
 */
#include "DeviceGraphics.h"

#include "TarvikDevice.h"

#include "BmpImage.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

using Doc = Requires::Document;
using Model = Requires::Model;

// ---------------------------------------------------------------------------------------------------
// Bar codes

int DeviceGraphics::programBarCode(int textAfter, int textBefore, int alignment, int scaling, int width,
                                   int fontSize, int type, int height, const QString &code)
{
    return m_frame.run(
        "ProgramBarCode", {.model = Model::Version3Minor1},
        [&] {
            // Each text flag must be exactly 0 or 1, because both are stored and later read as
            // booleans.
            if ((textAfter != 0 && textAfter != 1) || (textBefore != 0 && textBefore != 1))
                return fail(ResultCode::BadParameter, tr(u"расшифровка 0 или 1", u"text flags 0 or 1"));
            if (alignment < 0 || alignment > 2 || scaling < 0 || scaling > 3 || fontSize < 0 || fontSize > 1)
                return fail(ResultCode::BadParameter);
            if (width < 0 || width > 2)
                return fail(ResultCode::BadParameter, tr(u"толщина линий 0..2", u"line width 0..2"));
            if (type < 0 || type > 8)
                return fail(ResultCode::BadParameter, tr(u"тип кода 0..8", u"code type 0..8"));
            if (height < 1 || height > 255)
                return fail(ResultCode::BadParameter, tr(u"высота 1..255", u"height 1..255"));
            // Accepts a code of lo..hi characters that are all ASCII digits; the unicode() > 127
            // test refuses digits from other scripts that isDigit would accept.
            auto digits = [&](int lo, int hi) {
                if (code.size() < lo || code.size() > hi)
                    return false;
                for (QChar c : code)
                    if (!c.isDigit() || c.unicode() > 127)
                        return false;
                return true;
            };
            bool ok = false;
            // Types follow the names in barCodeMark. UPC A, UPC E, JAN 13 and JAN 8 take digits
            // only, in the lengths shown, so a 12-digit code suits both type 0 and type 2.
            switch (type) {
            case 0:
                ok = digits(11, 12);
                break;
            case 1:
                ok = digits(6, 8);
                break;
            case 2:
                ok = digits(12, 13);
                break;
            case 3:
                ok = digits(7, 8);
                break;
            case 4: {
                // CODE 39 takes digits, capital letters, space and -.$/+%, so lower-case letters
                // are refused.
                static const QString allowed = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ -.$/+%");
                ok = !code.isEmpty() && code.size() <= 40 &&
                     std::all_of(code.begin(), code.end(), [](QChar c) { return allowed.contains(c); });
                break;
            }
            case 5:
                // ITF takes an even number of digits: 12345 is refused and 123456 passes.
                ok = digits(2, 40) && code.size() % 2 == 0;
                break;
            case 6: {
                static const QString allowed = QStringLiteral("0123456789-$:/.+ABCD");
                ok = !code.isEmpty() && code.size() <= 40 &&
                     std::all_of(code.begin(), code.end(), [](QChar c) { return allowed.contains(c); });
                break;
            }
            default:
                // CODE 93 and CODE128 (types 7 and 8) take any printable ASCII, from 1 to 40
                // characters.
                ok = !code.isEmpty() && code.size() <= 40 &&
                     std::all_of(code.begin(), code.end(),
                                 [](QChar c) { return c.unicode() >= 32 && c.unicode() < 127; });
            }
            // A value the printer would change to print it, or could not print, is refused here rather
            // than printed as an error on every receipt.
            ok = ok && PrintBarCode::printsAsItIs(static_cast<BarCodeType>(type), code);
            if (!ok)
                return fail(ResultCode::BadParameter,
                            tr(u"код \"", u"code \"") + code +
                                tr(u"\" недопустим для этого типа", u"\" is not valid for this type"));
            return int(ResultCode::Ok);
        },
        {.document = Doc::None},
        [&] {
            // The mask is cleared here so that programmedBarCode and barCodeMark use this typed
            // code from now on.
            m_values.set(Key::barCodeTextAfter, textAfter);
            m_values.set(Key::barCodeTextBefore, textBefore);
            m_values.set(Key::barCodeAlignment, alignment);
            m_values.set(Key::barCodeScaling, scaling);
            m_values.set(Key::barCodeWidth, width);
            m_values.set(Key::barCodeFont, fontSize);
            m_values.set(Key::barCodeType, type);
            m_values.set(Key::barCodeHeight, height);
            m_values.set(Key::barCode, code);
            m_values.set(Key::barCodeMask, QString());
            return int(ResultCode::Ok);
        });
}

int DeviceGraphics::programBarCodeDirect(const QString &mask)
{
    return m_frame.run(
        "ProgramBarCodeDirect", {.model = Model::Version3},
        [&] {
            // At most 144 characters, each of them 0 or 1; an empty mask passes.
            if (mask.size() > 144)
                return fail(ResultCode::BadParameter,
                            tr(u"маска длиннее 144 символов", u"mask longer than 144 characters"));
            for (QChar c : mask)
                if (c != u'0' && c != u'1')
                    return fail(ResultCode::BadParameter,
                                tr(u"маска состоит из 0 и 1", u"the mask is made of 0 and 1"));
            return int(ResultCode::Ok);
        },
        {.document = Doc::None},
        [&] {
            // A non-empty mask takes precedence over the typed code but leaves it stored. An empty
            // mask also clears the typed code, so nothing is programmed afterwards.
            m_values.set(Key::barCodeMask, mask);
            if (mask.isEmpty())
                m_values.set(Key::barCode, QString());
            return int(ResultCode::Ok);
        });
}

PrintBarCode DeviceGraphics::programmedBarCode(int heightFactor) const
{
    PrintBarCode c;
    const QString mask = m_values.get(Key::barCodeMask);
    const int height = static_cast<int>(m_values.get(Key::barCodeHeight));
    c.height = height >= 1 && height <= 255 ? height : 50; // a mask programmed alone: the usual height
    c.heightFactor = heightFactor;
    c.scaling = static_cast<int>(m_values.get(Key::barCodeScaling));
    c.lineWidth = static_cast<int>(m_values.get(Key::barCodeWidth));
    c.alignment = static_cast<int>(m_values.get(Key::barCodeAlignment));
    c.fontSize = static_cast<int>(m_values.get(Key::barCodeFont));
    // A mask has no readable text, so both text flags are switched off.
    if (!mask.isEmpty()) {
        c.type = BarCodeType::Mask;
        c.value = mask;
        c.textBefore = c.textAfter = false;
    } else {
        // Clamped to 0..8, so an out-of-range stored value still gives a valid type.
        c.type = static_cast<BarCodeType>(qBound(0, static_cast<int>(m_values.get(Key::barCodeType)), 8));
        c.value = m_values.get(Key::barCode);
        c.textBefore = m_values.get(Key::barCodeTextBefore) != 0;
        c.textAfter = m_values.get(Key::barCodeTextAfter) != 0;
    }
    return c;
}

TapeLines DeviceGraphics::barCodeMark(bool start) const
{
    QStringList out;
    // A zero or negative height turns the mark off for that end of the document.
    const int height = static_cast<int>(m_values.get(Key::option(start ? 38 : 39)));
    if (height <= 0)
        return out;
    const QString mask = m_values.get(Key::barCodeMask);
    const QString code = m_values.get(Key::barCode);
    if (mask.isEmpty() && code.isEmpty())
        return out;
    QString bars;
    // For a mask, each 1 becomes a bar and each 0 a gap, one character per module.
    if (!mask.isEmpty()) {
        for (QChar c : mask)
            bars += c == u'1' ? u'|' : u' ';
    } else {
        // A typed code is only sketched. Each character's code modulo 16 gives four bits, highest
        // first, followed by a separator bar. '5' is 53, and 53 % 16 = 5 = 0101, which gives ' |
        // |' then '|'.
        for (QChar c : code) {
            const int v = c.unicode() % 16;
            for (int b = 3; b >= 0; --b)
                bars += (v >> b) & 1 ? u'|' : u' ';
            bars += u'|';
        }
    }
    // Cut to the tape width so that each row of bars fits on one line.
    bars = bars.left(PaperTape::Width);
    static const char16_t *types[] = {u"UPC A", u"UPC E",   u"JAN 13",  u"JAN 8",  u"CODE 39",
                                      u"ITF",   u"CODABAR", u"CODE 93", u"CODE128"};
    const int type = static_cast<int>(m_values.get(Key::barCodeType));
    out << (mask.isEmpty()
                ? QStringLiteral("[ШТРИХ-КОД %1]").arg(QString::fromUtf16(types[qBound(0, type, 8)]))
                : QStringLiteral("[ШТРИХ-КОД МАСКА]"));
    if (mask.isEmpty() && m_values.get(Key::barCodeTextBefore))
        out << code;
    // The bar row repeats height times, so a height of 3 prints three identical rows.
    for (int i = 0; i < height; ++i)
        out << bars;
    if (mask.isEmpty() && m_values.get(Key::barCodeTextAfter))
        out << code;
    // The mark, its text and its rows of bars are one bar code on the paper.
    TapeLines lines;
    // The printer's height factor is the option height clamped to 1..3, so a height of 5 is drawn
    // with factor 3.
    const PrintBarCode drawn = programmedBarCode(qBound(1, height, 3));
    // If the programmed code is not valid, the text lines go on the tape without any drawing
    // attached.
    if (drawn.isValid())
        lines.add(out, PrintLines::spanning(drawn, static_cast<int>(out.size())));
    else
        lines << out;
    return lines;
}

// ---------------------------------------------------------------------------------------------------
// Images

int DeviceGraphics::loadImage(int n, const QString &path)
{
    return m_frame.run(
        "LoadImage", {.model = Model::Version3Minor1},
        [&] {
            if (n < 0 || n > 255)
                return fail(ResultCode::BadParameter, tr(u"номер рисунка 0..255", u"image number 0..255"));
            return int(ResultCode::Ok);
        },
        {.document = Doc::None},
        [&] {
            QFile f(path);
            // Empty, missing or non-file paths fail with FileNotFound, and files over 4 MB fail
            // with BadImage before any byte is read.
            if (path.isEmpty() || !QFileInfo(path).isFile())
                return fail(ResultCode::FileNotFound, path);
            if (QFileInfo(path).size() > 4 * 1024 * 1024)
                return fail(ResultCode::BadImage, tr(u"файл больше 4 МБ", u"file larger than 4 MB"));
            if (!f.open(QIODevice::ReadOnly))
                return fail(ResultCode::FileNotFound, path);
            const QByteArray data = f.readAll();
            BmpImage bmp;
            QString why;
            // parse fills why with the reason the data is not an accepted bitmap, and that reason
            // becomes the failure text.
            if (!bmp.parse(data, &why))
                return fail(ResultCode::BadImage, why);
            // The whole file is stored with its parsed size and depth. forgetPicture resets the
            // cached tape picture so that the next print rebuilds it from this file.
            m_state.store().putImage(
                {n, bmp.width, bmp.height, bmp.bitsPerPixel, QFileInfo(path).fileName(), data});
            forgetPicture(n);
            return int(ResultCode::Ok);
        });
}

int DeviceGraphics::loadImages(const QString &path1, const QString &path2, const QString &path3)
{
    // Here checks and storing share one lambda, so a failure on the second file leaves the first
    // one already stored.
    return m_frame.run("LoadImages", {.model = Model::Version6, .document = Doc::None}, [&] {
        const QString paths[] = {path1, path2, path3};
        if (path1.isEmpty() && path2.isEmpty() && path3.isEmpty())
            return fail(ResultCode::FileNotFound, tr(u"не задан ни один файл", u"no file given"));
        for (int i = 0; i < 3; ++i) {
            if (paths[i].isEmpty())
                continue;
            QFile f(paths[i]);
            if (!QFileInfo(paths[i]).isFile() || !f.open(QIODevice::ReadOnly))
                return fail(ResultCode::FileNotFound, paths[i]);
            // Reads one byte past the limit, so an oversized file is caught by its length without
            // reading all of it.
            const QByteArray data = f.read(4 * 1024 * 1024 + 1);
            BmpImage bmp;
            QString why;
            if (data.size() > 4 * 1024 * 1024 || !bmp.parse(data, &why))
                return fail(ResultCode::BadImage, tr(u"рисунок %1: ", u"picture %1: ").arg(i + 1) + why);
            // The three pictures become images 1001, 1002 and 1003. These lie outside 0..255, so
            // requireLoadedImage refuses them in SetImage and DeleteImage.
            m_state.store().putImage(
                {1001 + i, bmp.width, bmp.height, bmp.bitsPerPixel, QFileInfo(paths[i]).fileName(), data});
            forgetPicture(1001 + i);
        }
        return int(ResultCode::Ok);
    });
}

// Selecting or deleting an image: it must have been loaded. Returns the failure, or 0.
int DeviceGraphics::requireLoadedImage(int n)
{
    // A number outside 0..255 fails the same way as an image that was never loaded.
    if (n < 0 || n > 255 || !m_state.store().hasImage(n))
        return fail(ResultCode::NotFound, tr(u"рисунок %1 не загружен", u"image %1 not loaded").arg(n));
    return 0;
}

int DeviceGraphics::setImage(int n)
{
    return m_frame.run("SetImage", {.model = Model::Version3Minor1, .document = Doc::None}, [&] {
        if (const int refused = requireLoadedImage(n))
            return refused;
        m_values.set(Key::currentImage, n);
        return int(ResultCode::Ok);
    });
}

int DeviceGraphics::deleteImage(int n)
{
    return m_frame.run("DeleteImage", {.model = Model::Version3Minor1, .document = Doc::None}, [&] {
        if (const int refused = requireLoadedImage(n))
            return refused;
        m_state.store().deleteImage(n);
        forgetPicture(n);
        // Deleting the current image leaves no image selected (-1).
        if (m_values.get(Key::currentImage) == n)
            m_values.set(Key::currentImage, -1);
        return int(ResultCode::Ok);
    });
}

TapeLines DeviceGraphics::imageMark(int n, const QString &title)
{
    DeviceStore &store = m_state.store();
    // imageSize is empty for an image that is not in the store, and then nothing is printed.
    const auto image = store.imageSize(n);
    if (!image)
        return {};
    const QString mark = QStringLiteral("[РИСУНОК %1: %2x%3 точек, %4 бит]")
                             .arg(title)
                             .arg(image->width)
                             .arg(image->height)
                             .arg(image->bitsPerPixel);
    TapeLines lines;
    // The cached picture id is 0 after loading or deleting, and positive once the picture has been
    // stored for the tape.
    qint64 picture = m_values.get(Key::imagePicture(n));
    if (picture <= 0) {
        // The first print since the image was loaded: its picture is kept once, in this command.
        const std::optional<QByteArray> file = store.imageData(n);
        const std::optional<PrintPicture> pixels = file ? PrintPicture::fromBmp(n, *file) : std::nullopt;
        // If the file yields no picture, or the append fails, picture is -1 and nothing is cached,
        // so the next print tries again.
        picture = pixels ? store.appendTapePicture(PrintLine(*pixels).toRecord()) : -1;
        if (picture > 0)
            m_values.set(Key::imagePicture(n), picture);
    }
    if (picture > 0)
        lines.add(mark, PrintPictureRef{n, picture});
    else
        lines << mark; // drawn as its mark
    return lines;
}

DriverCommands DeviceGraphics::commands()
{
    // Each row pairs a command name and its argument letters with a lambda that calls the matching
    // method of the device's graphics part.
    static const DriverCommand rows[] = {
        {"ProgramBarCode", "iiiiiiiis",
         [](TarvikDevice &d, DriverArgs &a) {
             return resultCode(d.graphics().programBarCode(a.n(0), a.n(1), a.n(2), a.n(3), a.n(4), a.n(5),
                                                           a.n(6), a.n(7), a.s(8)));
         }},
        {"ProgramBarCodeDirect", "s",
         [](TarvikDevice &d, DriverArgs &a) {
             return resultCode(d.graphics().programBarCodeDirect(a.s(0)));
         }},
        {"LoadImage", "is",
         [](TarvikDevice &d, DriverArgs &a) { return resultCode(d.graphics().loadImage(a.n(0), a.s(1))); }},
        {"LoadImages", "sss",
         [](TarvikDevice &d, DriverArgs &a) {
             return resultCode(d.graphics().loadImages(a.s(0), a.s(1), a.s(2)));
         }},
        {"SetImage", "i",
         [](TarvikDevice &d, DriverArgs &a) { return resultCode(d.graphics().setImage(a.n(0))); }},
        {"DeleteImage", "i",
         [](TarvikDevice &d, DriverArgs &a) { return resultCode(d.graphics().deleteImage(a.n(0))); }},
    };
    return rows;
}
