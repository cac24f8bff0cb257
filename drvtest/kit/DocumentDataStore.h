#pragma once

#include <QString>

// The extra document data kept between documents: written by the extra document data window, sent to
// the registrar when a document is opened. Descriptor texts (m_sDesc..) and the data values, as numbers
// for registrars below version 4 (m_lValDesc..) and as texts from version 4 on (m_sValDesc..).
struct DocumentDataStore
{
    QString m_sDesc42;
    QString m_sDesc80;
    QString m_sDesc81;
    QString m_sDesc82;
    qint32 m_lValDesc42 = 0;
    QString m_sValDesc80;
    qint32 m_lValDesc81 = 0;
    qint32 m_lValDesc82 = 0;
    QString m_sValDesc42;
    QString m_sValDesc81;
    QString m_sValDesc82;
    QString m_sExtraStrings;
};
