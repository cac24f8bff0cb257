#pragma once

#include "Prompts.h"

#include <QDBusConnection>
#include <QWidget>
#include <memory>

class QLineEdit;
namespace Ui {
class TDSMainForm;
}

// The window of drvsettings: where the driver module is installed, and the driver's logging settings
// under HKEY_CURRENT_USER\Software\QRM\FP Tarvik Driver\Settings.
class TDSMainForm : public QWidget
{
    Q_OBJECT

public:
    explicit TDSMainForm(QWidget *parent = nullptr);
    ~TDSMainForm() override;

    static QString settingsKey(); // "Software\QRM\FP Tarvik Driver\Settings"
    static QString classKey();    // "CLSID\{5A1D7C30-...}\InprocServer32"

    // The bus that carries the request for the desktop's properties sheet (the session bus by default).
    void setBus(const QDBusConnection &bus) { m_bus = bus; }

    // The file dialog of the "..." buttons; its folder is the last one shown.
    Prompts::FileDialog OpenDialog;

signals:
    // After "Свойства...": the desktop's sheet was asked for (onDesktop) or our own dialog opened.
    void propertiesShown(const QString &path, bool onDesktop);

public slots:
    void btnPropertiesClick();
    void btnHLLogFNClick();
    void btnLLLogFNClick();
    void btnSaveLogSettingsClick();

private:
    // Reads where the driver is installed and its logging settings (when the window is first shown).
    void FormCreate();
    void readSettings();
    void browse(QLineEdit *field, const QString &title);
    void showOwnProperties(const QString &path);
    void errorBox(const QString &text);

    std::unique_ptr<Ui::TDSMainForm> ui;
    QDBusConnection m_bus;
};
