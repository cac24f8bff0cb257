#include "BarCodeSymbol.h"

#include <zint.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

bool allDigits(const QString &s)
{
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return !s.isEmpty();
}

bool printableAscii(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() < 32 || c.unicode() > 126)
            return false;
    return !s.isEmpty();
}

// How libzint is asked for a code type and a value, and what its human-readable text must then be for
// the symbol to carry the value unchanged: `prefix` followed by `extra` characters it adds (a check
// digit), inside `wrap` (Code 39's asterisks).
struct Request
{
    int symbology = 0;
    QString prefix;
    int extra = 0;
    QString wrap;
};

// Nothing when the value is not one the code type takes as it is.
std::optional<Request> request(BarCodeType type, const QString &v)
{
    const qsizetype n = v.size();
    switch (type) {
    case BarCodeType::UpcA:
        // 11 digits and the check digit computed, or 12 with it.
        if (!allDigits(v) || (n != 11 && n != 12))
            return std::nullopt;
        return Request{BARCODE_UPCA, v, n == 11 ? 1 : 0, {}};
    case BarCodeType::UpcE:
        // Six digits of number system 0, or the number system (0 or 1) and six digits, with or without
        // the check digit. libzint would take another number system for 0.
        if (!allDigits(v) || n < 6 || n > 8 || (n > 6 && v[0] != u'0' && v[0] != u'1'))
            return std::nullopt;
        if (n == 6)
            return Request{BARCODE_UPCE, QStringLiteral("0") + v, 1, {}};
        return Request{BARCODE_UPCE, v, n == 7 ? 1 : 0, {}};
    case BarCodeType::Jan13:
        if (!allDigits(v) || (n != 12 && n != 13))
            return std::nullopt;
        return Request{BARCODE_EANX, v, n == 12 ? 1 : 0, {}};
    case BarCodeType::Jan8:
        // libzint's EAN takes 8 digits for a padded EAN-13: with their check digit they go to the
        // variant that checks it.
        if (!allDigits(v) || (n != 7 && n != 8))
            return std::nullopt;
        return Request{n == 7 ? BARCODE_EANX : BARCODE_EANX_CHK, v, n == 7 ? 1 : 0, {}};
    case BarCodeType::Code39:
        if (!printableAscii(v))
            return std::nullopt;
        return Request{BARCODE_CODE39, v, 0, QStringLiteral("*")};
    case BarCodeType::Itf:
        // An odd number of digits would be padded with a zero.
        if (!allDigits(v) || n % 2 != 0)
            return std::nullopt;
        return Request{BARCODE_C25INTER, v, 0, {}};
    case BarCodeType::Codabar:
        if (!printableAscii(v))
            return std::nullopt;
        return Request{BARCODE_CODABAR, v, 0, {}};
    case BarCodeType::Code93:
        if (!printableAscii(v))
            return std::nullopt;
        return Request{BARCODE_CODE93, v, 0, {}};
    case BarCodeType::Code128:
        if (!printableAscii(v))
            return std::nullopt;
        return Request{BARCODE_CODE128, v, 0, {}};
    case BarCodeType::Mask:
        break;
    }
    return std::nullopt;
}

} // namespace

int BarCodeSymbol::quietModules(BarCodeType type)
{
    switch (type) {
    case BarCodeType::UpcA:
    case BarCodeType::UpcE:
        return 9;
    case BarCodeType::Jan13:
        return 11;
    case BarCodeType::Jan8:
        return 7;
    case BarCodeType::Mask:
        return 0;
    default:
        return 10;
    }
}

BarCodeSymbol BarCodeSymbol::encode(const PrintBarCode &code)
{
    BarCodeSymbol out;
    if (code.type == BarCodeType::Mask) {
        // The bars as given.
        const QString &mask = code.value;
        if (mask.isEmpty() || mask.size() > 1152 ||
            !std::all_of(mask.begin(), mask.end(), [](QChar c) { return c == u'0' || c == u'1'; })) {
            out.error = code.refusedText();
            return out;
        }
        out.modules.resize(mask.size());
        for (qsizetype i = 0; i < mask.size(); ++i)
            out.modules.setBit(i, mask[i] == u'1');
        return out;
    }

    const std::optional<Request> req = request(code.type, code.value);
    if (!req) {
        out.error = code.refusedText();
        return out;
    }
    std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    if (!symbol) {
        out.error = code.refusedText();
        return out;
    }
    symbol->symbology = req->symbology;
    symbol->input_mode = DATA_MODE;
    // A warning (a symbol made against the standard) is a refusal too.
    symbol->warn_level = WARN_FAIL_ALL;
    const QByteArray data = code.value.toLatin1();
    const int result =
        ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char *>(data.constData()),
                        static_cast<int>(data.size()));
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(symbol->text));
    const QString inner = req->wrap.isEmpty() || text.size() < 2 * req->wrap.size() ||
                                  !text.startsWith(req->wrap) || !text.endsWith(req->wrap)
                              ? (req->wrap.isEmpty() ? text : QString())
                              : text.mid(req->wrap.size(), text.size() - 2 * req->wrap.size());
    const bool sameValue = inner.startsWith(req->prefix) && inner.size() == req->prefix.size() + req->extra;
    if (result != 0 || symbol->rows != 1 || symbol->width <= 0 || symbol->width > 144 * 8 || !sameValue) {
        out.error = code.refusedText();
        return out;
    }
    out.modules.resize(symbol->width);
    for (int x = 0; x < symbol->width; ++x)
        out.modules.setBit(x, (symbol->encoded_data[0][x >> 3] >> (x & 7)) & 1);
    out.text = text;
    return out;
}
