#pragma once
// The connection settings ("Параметры соединения"): a floating panel over the main window's
// screens in which the user chooses the link type and its parameters, the exchange's tries and
// timing, the panel's Modbus address and the folder of exported files.
//
// "ОК" applies the values to the link (zef.ini gets them at exit); "Отмена" only hides the
// panel, the typed texts stay for the next opening. A value that does not convert stops "ОК"
// with a message naming its field, and then nothing at all is applied: a link half set up
// with new and half with old values is never left behind. Nor is anything applied while an
// exchange or an operation over the link runs: its remaining exchanges would go elsewhere.

#include "link/BluetoothDevices.h"
#include "link/LinkSettings.h"
#include "link/SerialPortList.h"

#include <QFrame>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPropertyAnimation;
class QPushButton;

namespace zef {

class LinkActivity;
class PanelLink;
class Shell;

// "ОК" while an exchange or an operation over the link runs.
inline const QString kLinkBusyForSettingsText =
    QStringLiteral("Канал связи занят: дождитесь окончания обмена.\nПараметры соединения не изменены.");

class TConnectionSettingsPanel : public QFrame {
    Q_OBJECT
public:
    // Durations of the opening and closing animations.
    static constexpr int kOpenMs = 100;
    static constexpr int kCloseMs = 150;
    // Distance from the main window's right edge and from its top.
    static constexpr int kRightGap = 20;
    static constexpr int kTop = 100;
    // Below this answer time-out the broker cannot relay an exchange in time.
    static constexpr int kBrokerPackTimer = 5000;

    // parent is the area the screens lie in; the panel keeps its place at the area's right.
    // The settings applied go to `link`; while `activity` is not idle "ОК" applies nothing.
    TConnectionSettingsPanel(PanelLink &link, LinkActivity &activity, Shell &shell, QWidget *parent);
    ~TConnectionSettingsPanel() override;

    // Open and not closing.
    bool isOpen() const;
    // The size the panel has when fully open.
    QSize fullSize() const { return m_fullSize; }
    // The radio group's choice, 0..3.
    int linkTypeChoice() const;
    void setLinkTypeChoice(int type);
    // The serial ports as last listed, with their Bluetooth flags.
    const SerialPortList &serialPorts() const { return m_ports; }
    BluetoothDevices &bluetoothDevices() { return m_bluetooth; }

    // Where the list of serial ports comes from (the system's ports by default).
    void setPortSource(std::function<QList<SerialPortEntry>()> source);

    // Controls, named as the screen's controls are.
    QGroupBox *RadioGroup1;
    QFrame *Panel10;     // serial
    QFrame *Panel11;     // TCP
    QFrame *Panel33;     // broker
    QFrame *Panel34;     // Bluetooth
    QComboBox *ComboBox7;
    QComboBox *ComboBox5;
    QLineEdit *Edit13;
    QLineEdit *Edit15;
    QLineEdit *Edit17;
    QLineEdit *Edit18;
    QLineEdit *Edit19;
    QComboBox *ComboBox9;
    QComboBox *nrDeviceBox1;
    QPushButton *ButtonBluetoothSearch;
    QLabel *LabelBluetoothState;
    QCheckBox *RzCheckBox1;
    QLineEdit *Edit1;
    QLineEdit *Edit14;
    QLineEdit *Edit16;
    QLineEdit *Edit20;
    QLineEdit *Edit22;
    QPushButton *Button1;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;

public Q_SLOTS:
    // "Параметры соединения": opens the panel, or closes it when it is open.
    void RxSpeedButton8Click();
    // A double click on the home picture: opens the panel (never closes it).
    void Image7DblClick();
    // The refresh of the opening without showing the panel: closes an open serial port, shows
    // the Modbus address and the chosen type's controls, lists the serial ports again.
    void RxSpeedButton15Click();
    void RadioGroup1Click();
    void BitBtn1Click();  // "ОК"
    void BitBtn2Click();  // "Отмена"
    void Button1Click();  // "<<"
    void OpenSettingsPanel();
    void CloseSettingsPanel();
    // Every field from the link's current settings (at start, once zef.ini is read).
    void fillFields();
    // The skin shown in "Оформление" (0..2; another index shows as 0).
    void showSkin(int skin);
    // The database address shown in "База данных для архивов" (empty: none).
    void showDatabase(const QString &address);

Q_SIGNALS:
    // The user picked another skin in "Оформление": it applies at once, without "ОК".
    void skinChosen(int skin);
    // "ОК" took the database address (without a password; empty: readings push nowhere).
    void databaseChosen(const QString &address);
    // Status bar texts: panel 1 names the screen.
    void statusText(int panel, const QString &text);
    // "ОК" applied new settings to the link; the program keeps them for zef.ini, and screens
    // that show them refresh.
    void settingsApplied(const zef::LinkSettings &settings);
    // The closing animation ended and the panel is hidden.
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Enter is "ОК" and Escape "Отмена" wherever the focus is in the panel, except that Enter
    // on a button that has the focus presses that button.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildControls();
    void placeAtRight();
    void listSerialPorts();
    void searchBluetooth();
    void rebuildDeviceBox();
    void showBluetoothState();
    void onAnimationFinished();
    // Converts one field; on failure tells the user which field is wrong and gives it the focus.
    bool readNumber(QLineEdit *edit, const QString &label, const IntSettingRule &rule, qint64 *value);

    PanelLink &m_link;
    LinkActivity &m_activity;
    Shell &m_shell;
    QWidget *m_body = nullptr;
    QButtonGroup *m_types = nullptr;
    QComboBox *m_skinBox = nullptr;  // "Оформление"
    QLineEdit *m_databaseEdit = nullptr;  // "База данных для архивов"
    QPropertyAnimation *m_animation = nullptr;
    QSize m_fullSize;
    bool m_closing = false;
    SerialPortList m_ports;
    std::function<QList<SerialPortEntry>()> m_portSource;
    BluetoothDevices m_bluetooth;
    QString m_wantedDevice;  // address of the device to select once it is listed
};

} // namespace zef
