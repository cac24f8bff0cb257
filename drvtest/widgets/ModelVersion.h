#pragma once

#include <QtGlobal>

class Driver;

// The registrar's model: its major and minor version (device information 201 and 202), read by one
// rule, and the features that depend on them.
class ModelVersion
{
public:
    qint32 m_MajorVersion = 0;
    qint32 m_MinorVersion = 0;

    // Reads 201 then 202, each as a 32-bit whole number.
    static ModelVersion read(Driver &driver);
    // Reads 201 alone, for a window that keeps its own copy of the major version.
    static qint32 readMajor(Driver &driver);

    bool atLeast(qint32 major) const { return m_MajorVersion >= major; }
    // Extra document data (descriptors 42, 80-82) and the extra-data window.
    bool hasExtraDocData() const { return m_MajorVersion >= 3; }
    // The statistics window and the document kind "text document without a number".
    bool hasStatistics() const { return m_MajorVersion >= 4; }
    // The ЭКЛЗ reports.
    bool hasEklz() const { return m_MajorVersion >= 4; }
    // A customer line display in place of the ЭКЛЗ button: below version 4, and version 4.3.
    bool hasLineDisplay() const { return m_MajorVersion < 4 || (m_MajorVersion == 4 && m_MinorVersion == 3); }
    // How many counters the shift and total lists of the statistics window show.
    int counterCount() const;
};
