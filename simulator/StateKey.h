#pragma once

#include <QString>

// A small number for a value's name, the same for the whole process: the device keeps its values in a
// table by this number instead of hashing the name at every access.
int stateKeyId(const QString &name);

// A value of the device's state: its name in the store (the key of the kv table, kept as it is so an
// existing device.sqlite keeps its meaning), its type, and the value it has before anything is stored.
template <typename T> class StateKey
{
public:
    StateKey(QString name, T fallback = T())
        : m_name(std::move(name)), m_id(stateKeyId(m_name)), m_fallback(std::move(fallback))
    {
    }

    const QString &name() const { return m_name; }
    int id() const { return m_id; }
    const T &fallback() const { return m_fallback; }

private:
    QString m_name;
    int m_id;
    T m_fallback;
};

using NumberKey = StateKey<qint64>;
using TextKey = StateKey<QString>;

// Every value the device keeps. A family of values (per option, per tax, per header line, ...) is a
// function of its number.
namespace Key {

// The open document and its running figures.
inline const NumberKey docOpen{QStringLiteral("doc.open")};
inline const NumberKey docType{QStringLiteral("doc.type")};
inline const NumberKey docSection{QStringLiteral("doc.section")};
inline const TextKey docOrder{QStringLiteral("doc.order")};
inline const TextKey docClerk{QStringLiteral("doc.clerk")};
inline const NumberKey docNumber{QStringLiteral("doc.number")};
inline const TextKey docStart{QStringLiteral("doc.start")};
inline const NumberKey docTotal{QStringLiteral("doc.total")};
inline const NumberKey docPaid{QStringLiteral("doc.paid")};
inline const NumberKey docPaymentCount{QStringLiteral("doc.paycount")};
inline const NumberKey docRecords{QStringLiteral("doc.records")};
inline const NumberKey docUnits{QStringLiteral("doc.units")};
inline const NumberKey docUniquePositions{QStringLiteral("doc.unique")};
inline const NumberKey docMemory{QStringLiteral("doc.mem")};
inline const NumberKey docSubtotal{QStringLiteral("doc.subtotal")};
inline const NumberKey docError{QStringLiteral("doc.error")};
// The paper ran out while the document was open: its last printed line is printed again once paper is in.
inline const NumberKey docPaperOut{QStringLiteral("doc.paperout")};
inline const NumberKey docChange{QStringLiteral("doc.change")};
inline const NumberKey docCashDelta{QStringLiteral("doc.cashdelta")}; // payments' effect on the drawer
inline const NumberKey docDiscounts{QStringLiteral("doc.disc.n")};
inline const NumberKey docDiscountSum{QStringLiteral("doc.disc.s")};
inline const NumberKey docSurcharges{QStringLiteral("doc.surch.n")};
inline const NumberKey docSurchargeSum{QStringLiteral("doc.surch.s")};
inline const NumberKey docVoids{QStringLiteral("doc.void.n")};
inline const NumberKey docVoidSum{QStringLiteral("doc.void.s")};
inline const NumberKey docCorrections{QStringLiteral("doc.corr.n")};
inline const NumberKey docCorrectionSum{QStringLiteral("doc.corr.s")};
inline const NumberKey docTare{QStringLiteral("doc.tare.n")};
inline const NumberKey docTareSum{QStringLiteral("doc.tare.s")};
inline const NumberKey docTareReturns{QStringLiteral("doc.rtare.n")};
inline const NumberKey docTareReturnSum{QStringLiteral("doc.rtare.s")};
inline const NumberKey docLastLine{QStringLiteral("doc.lastline"), -1}; // the line a correction acts on
NumberKey docTax(int group);                                            // tax of group 1..4 in the document

// Shift and business day (the time from the first fiscal document to the Z report).
inline const NumberKey shiftOpen{QStringLiteral("shift.open")};
inline const TextKey shiftStart{QStringLiteral("shift.start")};
inline const NumberKey shiftRegister{QStringLiteral("shift.register")};
inline const TextKey clerk{QStringLiteral("clerk")};
inline const NumberKey dayOpen{QStringLiteral("bday.open")};
inline const TextKey dayStart{QStringLiteral("bday.start")};
inline const NumberKey dayNumber{QStringLiteral("bday.number")};

// The device itself.
inline const TextKey created{QStringLiteral("dev.created")};
inline const NumberKey zReports{QStringLiteral("dev.zcount")};
inline const NumberKey deviceSpeed{QStringLiteral("dev.speed")};
inline const NumberKey clockOffset{QStringLiteral("clock.offset")}; // seconds the clock was set forward
inline const NumberKey paperType{QStringLiteral("paper.type")};
// Bytes of tape.txt that hold what the device accepted; -1: not known yet (the file is taken as it is).
inline const NumberKey tapeLength{QStringLiteral("tape.length"), -1};
// The offset on the tape from which the printed lines are stored (tape_lines): 0 for a device that stored
// them from its start; -1: not yet (a device from before they were stored).
inline const NumberKey tapeStoredFrom{QStringLiteral("tape.stored"), -1};
// Bytes of tape.txt synced to the disk when the device was last let go cleanly: what a power cut or a killed
// program since cannot have touched. -1: not known (never synced, or synchronous=NORMAL).
inline const NumberKey tapeSynced{QStringLiteral("tape.synced"), -1};

// ЭКЛЗ.
inline const TextKey eklzActivated{QStringLiteral("eklz.activated")};
inline const NumberKey eklzKpk{QStringLiteral("eklz.kpk")};
inline const NumberKey eklzRecords{QStringLiteral("eklz.count")};
inline const TextKey eklzLast{QStringLiteral("eklz.last")};

// Document numbering.
inline const NumberKey allDocuments{QStringLiteral("cnt.all")};
inline const NumberKey fiscalDocuments{QStringLiteral("cnt.fiscal")};
inline const NumberKey nonFiscalDocuments{QStringLiteral("cnt.nonfiscal")};
inline const NumberKey lastReceipt{QStringLiteral("last.receipt")}; // КПК of the last sale receipt

// Extra text lines at the start and at the end of documents ('\n' between lines).
inline const TextKey extraStart{QStringLiteral("extra.start")};
inline const NumberKey extraStartLines{QStringLiteral("extra.start.n")};
inline const TextKey extraEnd{QStringLiteral("extra.end")};

// Extra document data (42 order, 80 customer, 81 card, 82 document).
TextKey extraDocData(int descriptor);

// Slip printing.
inline const NumberKey slipMode{QStringLiteral("slip.mode")};
inline const NumberKey slipSide{QStringLiteral("slip.side")};
inline const NumberKey slipCopies{QStringLiteral("slip.copies")};
inline const NumberKey slipFiscalCopy{QStringLiteral("slip.fiscal")};
inline const NumberKey slipRowsBefore{QStringLiteral("slip.before")};
inline const NumberKey slipRowsBetween{QStringLiteral("slip.between")};

// Customer line display.
inline const TextKey displayText{QStringLiteral("ld.text")};

// Bar code and images.
inline const NumberKey barCodeTextAfter{QStringLiteral("bc.after")};
inline const NumberKey barCodeTextBefore{QStringLiteral("bc.before")};
inline const NumberKey barCodeAlignment{QStringLiteral("bc.align")};
inline const NumberKey barCodeScaling{QStringLiteral("bc.scale")};
inline const NumberKey barCodeWidth{QStringLiteral("bc.width")};
inline const NumberKey barCodeFont{QStringLiteral("bc.font")};
inline const NumberKey barCodeType{QStringLiteral("bc.type")};
inline const NumberKey barCodeHeight{QStringLiteral("bc.height")};
inline const TextKey barCode{QStringLiteral("bc.code")};
inline const TextKey barCodeMask{QStringLiteral("bc.mask")};
inline const NumberKey currentImage{QStringLiteral("image.current"), -1};
// Loaded image n as printed: the key of its picture in the device's store (tape_pictures); 0 when it has
// not been printed since it was loaded.
NumberKey imagePicture(int n);

// Programming: options, header, taxes, payment means, descriptors.
NumberKey option(int n);        // device option n (its factory value until set)
TextKey header(int line);       // header line 1..8
NumberKey headerBold(int line); // header line 1..8 printed bold
NumberKey taxRate(int n);       // rate 1..4 in hundredths of a per cent
TextKey taxChain(int n);        // tax chain 1..8
TextKey meanName(int mean);     // payment mean 1..8 and its flags
NumberKey meanCard(int mean);
NumberKey meanCash(int mean);
NumberKey meanDrawer(int mean);
NumberKey meanChange(int mean);
TextKey descriptor(int n); // descriptor text 0..122

// Counters: of the shift (cleared by the Z report), since the start (never cleared), sales by department.
NumberKey shiftCounter(int k);
NumberKey totalCounter(int k);
NumberKey sectionSales(int section);
// The values a Z report clears: the shift's counters and the sales by department.
bool clearedByZReport(const QString &name);

// Factory values of options and descriptors.
int optionDefault(int option);
QString descriptorDefault(int n);

} // namespace Key
