#pragma once

#include <QString>
#include <QtGlobal>

class Driver;

// The registrar's model: its major and minor version (device information 201 and 202), read by one
// rule, and the features that depend on them. Windows ask the named features, never the numbers.
class ModelVersion
{
public:
    qint32 m_MajorVersion = 0;
    qint32 m_MinorVersion = 0;

    // Reads 201 then 202, each as a 32-bit whole number.
    static ModelVersion read(Driver &driver);
    // Reads 201 alone, for a window that asks the registrar itself when it loads.
    static qint32 readMajor(Driver &driver);
    // The same as a model whose minor version is unknown (0): ask it only features of the major version.
    static ModelVersion readMajorOnly(Driver &driver);

    bool atLeast(qint32 major) const { return m_MajorVersion >= major; }
    // The model as the user knows it: "4.1".
    QString name() const { return QStringLiteral("%1.%2").arg(m_MajorVersion).arg(m_MinorVersion); }

    // Corrections with a text, descriptors, extra document data (SetExtraDocData, descriptors 42, 80-82)
    // and its window, the document's free memory (GetDocInfo 15), the header read back, tax chains and
    // rates, options 7, 30, 35, 36, 38 and 39.
    bool hasExtraDocData() const { return m_MajorVersion >= 3; }
    bool hasCorrectionText() const { return m_MajorVersion >= 3; }
    bool hasDocumentMemory() const { return m_MajorVersion >= 3; }
    bool hasHeaderReadBack() const { return m_MajorVersion >= 3; }
    bool hasTaxChains() const { return m_MajorVersion >= 3; }
    bool hasVersion3Options() const { return m_MajorVersion >= 3; }
    // Bar-code heights at the start and end of a document and the bar-code mask; bar codes and numbered
    // images need a minor version of 1 or more besides.
    bool hasBarCodeHeights() const { return m_MajorVersion >= 3; }
    bool hasBarCodesAndImages() const { return m_MajorVersion >= 3 && m_MinorVersion >= 1; }
    // The statistics window, the document kind "text document without a number" and its print styles.
    bool hasStatistics() const { return m_MajorVersion >= 4; }
    bool hasUnnumberedText() const { return m_MajorVersion >= 4; }
    // SetExtraDocData2 (the document data as texts) and the extra lines at the start of a receipt.
    bool hasExtraDocData2() const { return m_MajorVersion >= 4; }
    // The ЭКЛЗ reports and the ЭКЛЗ's text information.
    bool hasEklz() const { return m_MajorVersion >= 4; }
    // A customer line display in place of the ЭКЛЗ button: below version 4, and version 4.3.
    bool hasLineDisplay() const { return m_MajorVersion < 4 || (m_MajorVersion == 4 && m_MinorVersion == 3); }
    // A full cut of the paper (option 10): all but 4.1 and 4.2.
    bool hasFullCut() const { return !(m_MajorVersion == 4 && (m_MinorVersion == 1 || m_MinorVersion == 2)); }
    // Text lines in a receipt (from version 5 on): printed with TextLine on version 5, added at the end
    // of the receipt with AddExtraString2 on version 6.
    bool hasReceiptTextLines() const { return m_MajorVersion >= 5; }
    bool printsReceiptTextLine() const { return m_MajorVersion == 5; }
    bool addsReceiptTextLine() const { return m_MajorVersion == 6; }
    // The business-day flag, descriptor texts read back, payment-mean names and card flags.
    bool hasBusinessDay() const { return m_MajorVersion >= 5; }
    bool hasDescriptorReadBack() const { return m_MajorVersion >= 5; }
    bool hasPaymentMeanNames() const { return m_MajorVersion >= 5; }
    // The slip printer's paper flags and the purchase mode (from version 6 on), the driver's automatic
    // closing as a choice (below version 6 it is always on), the options of version 6 and later.
    bool hasSlipPrinterFlags() const { return m_MajorVersion >= 6; }
    bool hasPurchaseMode() const { return m_MajorVersion >= 6; }
    bool hasAutoCloseOption() const { return m_MajorVersion >= 6; }
    bool hasVersion6Options() const { return m_MajorVersion >= 6; }
    // The paper type, the clock and picture options 47..51: version 6 only.
    bool hasPaperType() const { return m_MajorVersion == 6; }
    // How many counters the shift and total lists of the statistics window show.
    int counterCount() const;
};
