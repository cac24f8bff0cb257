#pragma once

#include <QDialog>
#include <optional>

class QFormLayout;
class QLabel;

// The properties of a file, for desktops without a file manager that shows its own properties sheet:
// path, size, modification time, owner, permissions and, for a driver module, its contract version.
class FilePropertiesDialog : public QDialog
{
    Q_OBJECT

public:
    explicit FilePropertiesDialog(const QString &path, QWidget *parent = nullptr);

    // The value shown in a row ("path", "size", "modified", "owner", "permissions", "contract"); empty
    // when the row is absent.
    QString field(const QString &name) const;

    // tarvik_contract_version() of a driver module; nothing when the file is not one.
    static std::optional<qint32> contractVersion(const QString &path);
    // "rw-r--r--" with the octal mode, e.g. "rw-r--r-- (644)".
    static QString permissionsText(const QString &path);

private:
    void addRow(const QString &name, const QString &caption, const QString &value);

    QFormLayout *m_form = nullptr;
};
