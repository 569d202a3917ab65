#pragma once
// "Параметры и настройки": the connected panel's identity and state, its settings with their
// change marks, and its service commands.
//
// "Считать данные" reads the information area, the settings block and the LoRa module's
// information; a control the user changes turns bold and blue while it differs from the
// panel's value; "Записать данные" writes the block back with the marked values put in. The
// tab control shows the panel's radio modules: "Wi-Fi", "BlueTooth", "LoRaWAN". Every value
// lives in PanelSettings and PanelState; the page only shows them and hands edits over.
//
// Keys (the Wi-Fi key and the three LoRaWAN keys) are shown as "*" until "Показать ключ" /
// "Показать ключи" is ticked.
//
// The bar of the page's buttons stays at the top while the fields scroll below it, so a small
// window still reaches every field and the buttons. A value refused on write shows its reason
// in red under its field until the field holds a value the panel takes.

#include "panel/SettingsFields.h"

#include <QWidget>

#include <array>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace zef {

class Operation;
class PanelLink;
class PanelSettings;
class Shell;
struct OperationResult;
struct PanelState;

class PanelSettingsPage : public QWidget {
    Q_OBJECT
public:
    // Saves the link's settings to zef.ini; called when a write moved the panel to another
    // Modbus address and the link followed it. False with the reason when it could not.
    using SaveLinkSettings = std::function<bool(QString *error)>;

    PanelSettingsPage(PanelLink &link, PanelState &panel, PanelSettings &settings, Shell &shell,
                      SaveLinkSettings saveLinkSettings = {}, QWidget *parent = nullptr);

    // The control that shows a setting (QLineEdit, QComboBox, QCheckBox, QSpinBox, or the
    // QGroupBox of the radio buttons).
    QWidget *control(Setting setting) const { return m_controls[size_t(SettingIndex(setting))]; }
    // The red text under a setting's control that says why its value was refused.
    QLabel *fieldError(Setting setting) const { return m_errors[size_t(SettingIndex(setting))]; }
    QTabWidget *tabs() const { return m_tabs; }
    // The area the fields scroll in, below the top bar.
    QScrollArea *fieldsArea() const { return m_fieldsArea; }
    // "Panel18", the bar of the page's buttons.
    QWidget *topBar() const { return m_topBar; }
    // The read, write or service command running now; null when none runs.
    Operation *runningOperation() const { return m_current; }

Q_SIGNALS:
    // An operation over the link starts: the window counts it as the link's activity, so
    // nothing else starts on the link (nor are its settings changed) until it ends.
    void operationStarted(zef::Operation &operation);
    // A right click on the top bar "Panel18" (at `globalPos`): the firmware page's service
    // menu opens there.
    void topBarMenuRequested(const QPoint &globalPos);

public Q_SLOTS:
    void RxSpeedButton12Click();  // "Считать данные"
    void RxSpeedButton13Click();  // "Записать данные"
    void RxSpeedButton38Click();  // "Перезагрузка"
    void SpeedButton9Click();     // "Очистка списка подключенных устройств"
    void SpeedButton10Click();    // "Перезагрузка модуля"
    void SpeedButton11Click();    // "Обновить информацию о сети"
    void SpeedButton12Click();    // "Скопировать в буфер обмена"
    void CheckBox4Click();        // "Показать ключ"

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildInformation();
    QWidget *buildGeneral();
    QWidget *buildWifiTab();
    QWidget *buildBluetoothTab();
    QWidget *buildLoraTab();
    QLineEdit *addEdit(QFormLayout *form, Setting setting);
    QComboBox *addCombo(QFormLayout *form, Setting setting);
    QCheckBox *addCheck(QFormLayout *form, Setting setting);
    QToolButton *makeButton(const char *name, const QString &text, const QString &icon);
    // The row under the setting's control for its error text, hidden until a write refuses it.
    void addErrorRow(QFormLayout *form, Setting setting);
    void showFieldError(Setting setting, const QString &text);
    void hideFieldError(Setting setting);

    // The control's state as an entry, and the entry shown in the control.
    QString controlEntry(Setting setting) const;
    void showEntry(Setting setting);
    void edited(Setting setting);

    void showBlock();
    void showInformation();
    void showFirstTab();
    void showMark(Setting setting, bool marked);
    void showKeys();
    void updateButtons();
    OperationResult runOperation(Operation &operation);

    PanelLink &m_link;
    PanelState &m_panel;
    PanelSettings &m_settings;
    Shell &m_shell;
    SaveLinkSettings m_saveLinkSettings;
    bool m_running = false;
    Operation *m_current = nullptr;

    std::array<QWidget *, kSettingCount> m_controls{};
    std::array<QLabel *, kSettingCount> m_errors{};
    QScrollArea *m_fieldsArea = nullptr;
    QButtonGroup *m_wifiMode = nullptr;
    QToolButton *m_read = nullptr;
    QToolButton *m_write = nullptr;
    QToolButton *m_reboot = nullptr;
    QToolButton *m_clearBluetooth = nullptr;
    QToolButton *m_restartModule = nullptr;
    QToolButton *m_refreshNetwork = nullptr;
    QToolButton *m_copyIds = nullptr;

    QLineEdit *m_serial = nullptr;      // Edit4
    QLineEdit *m_deviceType = nullptr;  // Edit10
    QLineEdit *m_firmware = nullptr;    // Edit6
    QLabel *m_flash = nullptr;
    QLabel *m_wifiBtState = nullptr;
    QLabel *m_loraState = nullptr;
    QFormLayout *m_informationForm = nullptr;
    QFormLayout *m_generalForm = nullptr;
    QWidget *m_topBar = nullptr;
    QTabWidget *m_tabs = nullptr;
    std::array<QWidget *, 3> m_tabPages{};
    QLineEdit *m_deviceName = nullptr;  // Edit11
    QCheckBox *m_showKey = nullptr;     // CheckBox4
    QCheckBox *m_showLoraKeys = nullptr;
    QGroupBox *m_loraSettings = nullptr;
    QGroupBox *m_loraIdentifiers = nullptr;
    QGroupBox *m_networkInfo = nullptr;
    std::array<QLineEdit *, 6> m_identifiers{};
    QLabel *m_joinState = nullptr;
    QLabel *m_signal = nullptr;
    QLabel *m_loraModel = nullptr;
    QLabel *m_loraVersion = nullptr;
};

} // namespace zef
