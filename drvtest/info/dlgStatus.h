#pragma once

#include <QDialog>
#include <memory>

class Driver;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// "Статус устройства": the registrar's status flags as a ticked list, read once when the window opens.
class dlgStatus : public QDialog
{
    Q_OBJECT
public:
    dlgStatus(std::shared_ptr<Driver> driver, qint32 majorVersion, QWidget *parent = nullptr);

    // Set by the sale window before it opens this window: only the paper-end rows are shown.
    bool m_bPrinterOnly = false;

    QGroupBox *fraSample1;
    QTreeWidget *lvStatus;
    QLineEdit *StatusText;
    QPushButton *CancelButton;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void load();
    // Reads one flag and adds its row, ticked when the value is exactly 1.
    void addRow(const QString &label, const QString &operation, qint16 number);

    std::shared_ptr<Driver> m_driver;
    qint32 m_MajorVersion;
    bool m_loaded = false;
};
