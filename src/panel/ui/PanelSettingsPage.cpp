/*
 * Builds and drives the panel settings page: a fixed top bar of command buttons above a scrolling
 * area that holds the device information, the general settings and the radio-module tabs. Each
 * setting gets one control in m_controls and a hidden red error row in m_errors, both indexed by
 * SettingIndex. Values flow from PanelSettings into the controls through showBlock and showEntry,
 * and flow back only on user input, through edited and controlEntry. PanelState decides, in
 * showInformation, which rows, boxes and tabs are visible. Read, write and the service commands
 * all pass through runOperation, which marks the page busy so updateButtons disables the link
 * buttons until the operation returns.
 */
#include "panel/ui/PanelSettingsPage.h"

#include "controls/ui/Shell.h"
#include "link/PanelLink.h"
#include "panel/PanelCommandOperation.h"
#include "panel/PanelSettings.h"
#include "panel/PanelState.h"
#include "panel/SettingsReadOperation.h"
#include "panel/SettingsWriteOperation.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace zef {

namespace {

// The values are 0, 1 and 2 in the order the tabs are added, so a Tab value is also the tab's
// index in m_tabs, its slot in m_tabPages and its bit in PanelState::FModules (bit 0 Wi-Fi, bit 1
// Bluetooth, bit 2 LoRaWAN).
enum Tab { WifiTab, BluetoothTab, LoraTab };

const QColor kMarkColor(Qt::blue);
const QColor kGreen(0x00, 0x80, 0x00);

// A changed value is bold and blue, an unchanged one regular and black.
void SetMarkedLook(QWidget *widget, bool marked)
{
    QFont font = widget->font();
    font.setBold(marked);
    widget->setFont(font);
    QPalette palette = widget->palette();
    const QColor color = marked ? kMarkColor : QColor(Qt::black);
    // Line edits, labels and group boxes, and buttons draw their text with different palette
    // roles, so all three are coloured for the mark to show on every kind of control.
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        palette.setColor(role, color);
    widget->setPalette(palette);
}

void SetColouredText(QLabel *label, const QString &text, const QColor &color)
{
    label->setText(text);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// Unknown, and any value not listed in the switch, falls through to black.
QColor NetworkStateColor(NetworkState state)
{
    switch (state) {
    case NetworkState::NotConnected:
        return Qt::red;
    case NetworkState::Connected:
        return kGreen;
    case NetworkState::Connecting:
        return Qt::blue;
    case NetworkState::Unknown:
        break;
    }
    return Qt::black;
}

// Plain text format keeps a value that comes from the panel from ever being taken as rich-text
// markup.
QLabel *ValueLabel(const char *name)
{
    auto *label = new QLabel;
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A read-only line edit, unlike a label, still lets the user select and copy the value.
QLineEdit *ReadOnlyEdit(const char *name)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(true);
    return edit;
}

// Secrets are shown as one "*" per character until asked for.
void ShowSecret(QLineEdit *edit, bool shown)
{
    edit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
}

} // namespace

// The widgets are all built before the signals are connected and before the first show calls,
// because showBlock, showInformation and showKeys touch controls from every section, including
// m_showKey and m_showLoraKeys.
PanelSettingsPage::PanelSettingsPage(PanelLink &link, PanelState &panel, PanelSettings &settings, Shell &shell,
                                     SaveLinkSettings saveLinkSettings, QWidget *parent)
    : QWidget(parent)
    , m_link(link)
    , m_panel(panel)
    , m_settings(settings)
    , m_shell(shell)
    , m_saveLinkSettings(std::move(saveLinkSettings))
{
    setObjectName(QStringLiteral("PanelSettingsPage"));
    // Password fields show "*" whatever the style's own character.
    setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));

    // The top bar "Panel18": its right click opens the firmware page's service menu (the
    // screen that holds both pages connects topBarMenuRequested to it).
    m_topBar = new QWidget;
    m_topBar->setObjectName(QStringLiteral("Panel18"));
    // With a custom context-menu policy, the bar emits customContextMenuRequested with a position
    // local to itself, which is mapped to screen coordinates before it is passed on.
    m_topBar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_topBar, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { Q_EMIT topBarMenuRequested(m_topBar->mapToGlobal(at)); });
    auto *toolBar = new QHBoxLayout(m_topBar);
    toolBar->setContentsMargins(9, 6, 9, 0);
    m_read = makeButton("RxSpeedButton12", QStringLiteral("Считать данные"), QStringLiteral("document-open"));
    m_write = makeButton("RxSpeedButton13", QStringLiteral("Записать данные"), QStringLiteral("document-save"));
    m_reboot = makeButton("RxSpeedButton38", QStringLiteral("Перезагрузка"), QStringLiteral("system-reboot"));
    toolBar->addWidget(m_read);
    toolBar->addWidget(m_write);
    toolBar->addSpacing(24);
    toolBar->addWidget(m_reboot);
    toolBar->addStretch(1);
    connect(m_read, &QToolButton::clicked, this, &PanelSettingsPage::RxSpeedButton12Click);
    connect(m_write, &QToolButton::clicked, this, &PanelSettingsPage::RxSpeedButton13Click);
    connect(m_reboot, &QToolButton::clicked, this, &PanelSettingsPage::RxSpeedButton38Click);

    auto *left = new QVBoxLayout;
    left->addWidget(buildInformation());
    left->addWidget(buildGeneral());
    left->addStretch(1);

    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("SettingsTabs"));
    // m_tabPages keeps each tab's page by Tab value, so that a write that refuses a field can find
    // the tab holding that field.
    m_tabPages[WifiTab] = buildWifiTab();
    m_tabPages[BluetoothTab] = buildBluetoothTab();
    m_tabPages[LoraTab] = buildLoraTab();
    // The tabs must be added in Tab order, because showInformation and showFirstTab use Tab values
    // directly as tab indexes.
    m_tabs->addTab(m_tabPages[WifiTab], QStringLiteral("Wi-Fi"));
    m_tabs->addTab(m_tabPages[BluetoothTab], QStringLiteral("BlueTooth"));
    m_tabs->addTab(m_tabPages[LoraTab], QStringLiteral("LoRaWAN"));

    auto *columns = new QHBoxLayout;
    // The information and general column takes two fifths of the width and the tabs take three
    // fifths.
    columns->addLayout(left, 2);
    columns->addWidget(m_tabs, 3);

    // Only the fields scroll: the bar above them stays in view however small the window.
    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->addLayout(columns, 1);
    m_fieldsArea = new QScrollArea;
    m_fieldsArea->setObjectName(QStringLiteral("SettingsFieldsArea"));
    // A resizable scroll area stretches the content to the area's width, so a scroll bar appears
    // only when the content's minimum size no longer fits.
    m_fieldsArea->setWidgetResizable(true);
    m_fieldsArea->setFrameShape(QFrame::NoFrame);
    m_fieldsArea->setWidget(content);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_topBar);
    outer->addWidget(m_fieldsArea, 1);

    // A new settings block redraws every control; information and mark changes redraw only their
    // own part.
    connect(&m_settings, &PanelSettings::blockChanged, this, &PanelSettingsPage::showBlock);
    connect(&m_settings, &PanelSettings::informationChanged, this, &PanelSettingsPage::showInformation);
    connect(&m_settings, &PanelSettings::markChanged, this, &PanelSettingsPage::showMark);
    // Write permission and link activity both feed updateButtons, so the buttons follow the link
    // even when this page runs nothing itself.
    connect(&m_settings, &PanelSettings::writableChanged, this, &PanelSettingsPage::updateButtons);
    connect(&m_link, &PanelLink::busyChanged, this, &PanelSettingsPage::updateButtons);

    showBlock();
    showInformation();
    showKeys();
    updateButtons();
}

QToolButton *PanelSettingsPage::makeButton(const char *name, const QString &text, const QString &icon)
{
    auto *button = new QToolButton;
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setIcon(QIcon::fromTheme(icon));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    return button;
}

// The control is registered under its SettingIndex and its error row is placed directly under it.
// textEdited fires only on user typing and not on setText, so showing a value never counts as an
// edit.
QLineEdit *PanelSettingsPage::addEdit(QFormLayout *form, Setting setting)
{
    const SettingField &field = FieldOf(setting);
    auto *edit = new QLineEdit;
    edit->setObjectName(QLatin1String(field.control));
    form->addRow(field.label, edit);
    m_controls[size_t(SettingIndex(setting))] = edit;
    addErrorRow(form, setting);
    connect(edit, &QLineEdit::textEdited, this, [this, setting] { edited(setting); });
    return edit;
}

// The items come from the field in order, so a combo index is the number stored as the entry.
// activated fires only when the user picks an item, not when the index is set in code.
QComboBox *PanelSettingsPage::addCombo(QFormLayout *form, Setting setting)
{
    const SettingField &field = FieldOf(setting);
    auto *combo = new QComboBox;
    combo->setObjectName(QLatin1String(field.control));
    combo->addItems(field.items);
    form->addRow(field.label, combo);
    m_controls[size_t(SettingIndex(setting))] = combo;
    addErrorRow(form, setting);
    connect(combo, &QComboBox::activated, this, [this, setting] { edited(setting); });
    return combo;
}

// clicked is not emitted by setChecked, so only the user's ticks reach edited.
QCheckBox *PanelSettingsPage::addCheck(QFormLayout *form, Setting setting)
{
    const SettingField &field = FieldOf(setting);
    auto *check = new QCheckBox(field.label);
    check->setObjectName(QLatin1String(field.control));
    form->addRow(check);
    m_controls[size_t(SettingIndex(setting))] = check;
    addErrorRow(form, setting);
    connect(check, &QCheckBox::clicked, this, [this, setting] { edited(setting); });
    return check;
}

// The label is named after the control with "Error" appended. It takes its row at once but stays
// hidden until showFieldError.
void PanelSettingsPage::addErrorRow(QFormLayout *form, Setting setting)
{
    auto *error = new QLabel;
    error->setObjectName(QString::fromLatin1(FieldOf(setting).control) + QStringLiteral("Error"));
    error->setTextFormat(Qt::PlainText);
    error->setWordWrap(true);
    QPalette palette = error->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    error->setPalette(palette);
    form->addRow(error);
    form->setRowVisible(error, false);
    m_errors[size_t(SettingIndex(setting))] = error;
}

// The form is found through the error label's parent widget, which is the page or group box the
// form is set on. If that layout is not a QFormLayout, the text is set but the row's visibility
// does not change.
void PanelSettingsPage::showFieldError(Setting setting, const QString &text)
{
    QLabel *error = fieldError(setting);
    error->setText(text);
    if (auto *form = qobject_cast<QFormLayout *>(error->parentWidget()->layout()))
        form->setRowVisible(error, true);
}

void PanelSettingsPage::hideFieldError(Setting setting)
{
    QLabel *error = fieldError(setting);
    error->clear();
    if (auto *form = qobject_cast<QFormLayout *>(error->parentWidget()->layout()))
        form->setRowVisible(error, false);
}

QWidget *PanelSettingsPage::buildInformation()
{
    auto *box = new QGroupBox(QStringLiteral("Информация о приборе"));
    // The form is kept as a member so that showInformation can hide the rows that only firmware
    // 01.13 and later fill.
    m_informationForm = new QFormLayout(box);
    m_serial = ReadOnlyEdit("Edit4");
    m_deviceType = ReadOnlyEdit("Edit10");
    m_firmware = ReadOnlyEdit("Edit6");
    m_flash = ValueLabel("FlashStateLabel");
    m_wifiBtState = ValueLabel("WifiBtStateLabel");
    m_loraState = ValueLabel("LoraStateLabel");
    m_informationForm->addRow(QStringLiteral("Серийный номер"), m_serial);
    m_informationForm->addRow(QStringLiteral("Тип прибора"), m_deviceType);
    m_informationForm->addRow(QStringLiteral("Версия прошивки"), m_firmware);
    m_informationForm->addRow(QStringLiteral("FLASH-память:"), m_flash);
    m_informationForm->addRow(QStringLiteral("Статус сети WF/BT:"), m_wifiBtState);
    m_informationForm->addRow(QStringLiteral("Статус сети LoRaWAN:"), m_loraState);
    return box;
}

QWidget *PanelSettingsPage::buildGeneral()
{
    auto *box = new QGroupBox(QStringLiteral("Настройки прибора"));
    m_generalForm = new QFormLayout(box);
    // The address is limited to three typed characters; for example "247" fits, but a fourth digit
    // cannot be entered.
    addEdit(m_generalForm, Setting::ModbusAddress)->setMaxLength(3);
    addCombo(m_generalForm, Setting::Rs485Speed1);
    addCombo(m_generalForm, Setting::Rs485Speed2);
    addCombo(m_generalForm, Setting::Rs485Speed3);
    addCheck(m_generalForm, Setting::Password);
    addCheck(m_generalForm, Setting::ReadArchives);
    addEdit(m_generalForm, Setting::ReadPeriod);
    addEdit(m_generalForm, Setting::LineByteWait);
    addEdit(m_generalForm, Setting::PacketWait);
    // The captions of the two time-outs have names of their own (they come and go with the firmware).
    for (auto [setting, name] : {std::pair{Setting::LineByteWait, "Label96"}, std::pair{Setting::PacketWait, "Label97"}})
        if (QWidget *label = m_generalForm->labelForField(control(setting)))
            label->setObjectName(QLatin1String(name));
    return box;
}

QWidget *PanelSettingsPage::buildWifiTab()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetWiFi"));
    auto *form = new QFormLayout(page);

    // Wi-Fi mode is a group of radio buttons whose ids equal the item index, so checkedId is the
    // entry number. The group box, not a button, is registered as the control, which is why
    // controlEntry and showEntry handle WifiMode separately.
    const SettingField &mode = FieldOf(Setting::WifiMode);
    auto *group = new QGroupBox(mode.label);
    group->setObjectName(QLatin1String(mode.control));
    auto *groupLayout = new QVBoxLayout(group);
    m_wifiMode = new QButtonGroup(group);
    for (int i = 0; i < mode.items.size(); ++i) {
        auto *radio = new QRadioButton(mode.items.at(i));
        radio->setObjectName(QStringLiteral("RadioGroup2Item%1").arg(i));
        groupLayout->addWidget(radio);
        m_wifiMode->addButton(radio, i);
    }
    m_controls[size_t(SettingIndex(Setting::WifiMode))] = group;
    // idClicked fires only on user clicks, so setting the buttons in showEntry does not count as
    // an edit.
    connect(m_wifiMode, &QButtonGroup::idClicked, this, [this] { edited(Setting::WifiMode); });
    form->addRow(group);
    addErrorRow(form, Setting::WifiMode);

    addCheck(form, Setting::AutoIp);
    addEdit(form, Setting::IpAddress);
    addEdit(form, Setting::SubnetMask);
    addEdit(form, Setting::Gateway);
    addEdit(form, Setting::TcpPort);
    // The name and the key are limited to the field's size, so longer text cannot be typed in.
    addEdit(form, Setting::WifiName)->setMaxLength(FieldOf(Setting::WifiName).size);
    addCombo(form, Setting::WifiSecurity);
    addEdit(form, Setting::WifiKey)->setMaxLength(FieldOf(Setting::WifiKey).size);
    m_showKey = new QCheckBox(QStringLiteral("Показать ключ"));
    m_showKey->setObjectName(QStringLiteral("CheckBox4"));
    connect(m_showKey, &QCheckBox::clicked, this, &PanelSettingsPage::CheckBox4Click);
    form->addRow(m_showKey);
    return page;
}

QWidget *PanelSettingsPage::buildBluetoothTab()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetBlueTooth"));
    auto *form = new QFormLayout(page);
    m_deviceName = ReadOnlyEdit("Edit11");
    form->addRow(QStringLiteral("Имя устройства"), m_deviceName);
    m_clearBluetooth = makeButton("SpeedButton9", QStringLiteral("Очистка списка подключенных устройств"),
                                  QStringLiteral("edit-clear"));
    connect(m_clearBluetooth, &QToolButton::clicked, this, &PanelSettingsPage::SpeedButton9Click);
    form->addRow(m_clearBluetooth);
    return page;
}

QWidget *PanelSettingsPage::buildLoraTab()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetLoRaWAN"));
    auto *layout = new QVBoxLayout(page);

    m_loraSettings = new QGroupBox(QStringLiteral("Параметры LoRaWAN"));
    m_loraSettings->setObjectName(QStringLiteral("LoraSettingsBox"));
    auto *settingsForm = new QFormLayout(m_loraSettings);
    addCombo(settingsForm, Setting::LoraActivation);
    addCombo(settingsForm, Setting::LoraAdr);
    addCombo(settingsForm, Setting::LoraTxRate);
    addCombo(settingsForm, Setting::LoraRx2Rate);
    {
        const SettingField &field = FieldOf(Setting::LoraPingPeriod);
        auto *spin = new QSpinBox;
        spin->setObjectName(QLatin1String(field.control));
        // valueChanged also fires when the value is set in code, so the QSignalBlocker in
        // showEntry is what keeps a displayed value from turning into an edit. An entry above
        // field.maxValue is clamped and shown as maxValue.
        spin->setRange(0, field.maxValue);
        settingsForm->addRow(field.label, spin);
        m_controls[size_t(SettingIndex(Setting::LoraPingPeriod))] = spin;
        addErrorRow(settingsForm, Setting::LoraPingPeriod);
        connect(spin, &QSpinBox::valueChanged, this, [this] { edited(Setting::LoraPingPeriod); });
    }
    layout->addWidget(m_loraSettings);

    m_loraIdentifiers = new QGroupBox(QStringLiteral("Идентификаторы"));
    m_loraIdentifiers->setObjectName(QStringLiteral("LoraIdentifiersBox"));
    auto *idForm = new QFormLayout(m_loraIdentifiers);
    // Each identifier edit is stored by field.id in a six-slot array, so every id must be below 6.
    for (const LoraIdentifierField &field : LoraIdentifierFields()) {
        QLineEdit *edit = ReadOnlyEdit(field.control);
        m_identifiers[size_t(field.id)] = edit;
        idForm->addRow(field.label, edit);
    }
    m_showLoraKeys = new QCheckBox(QStringLiteral("Показать ключи"));
    m_showLoraKeys->setObjectName(QStringLiteral("ShowLoraKeys"));
    connect(m_showLoraKeys, &QCheckBox::clicked, this, &PanelSettingsPage::showKeys);
    idForm->addRow(m_showLoraKeys);
    m_copyIds = makeButton("SpeedButton12", QStringLiteral("Скопировать в буфер обмена"), QStringLiteral("edit-copy"));
    connect(m_copyIds, &QToolButton::clicked, this, &PanelSettingsPage::SpeedButton12Click);
    idForm->addRow(m_copyIds);
    layout->addWidget(m_loraIdentifiers);

    m_networkInfo = new QGroupBox(QStringLiteral("Информация о сети"));
    m_networkInfo->setObjectName(QStringLiteral("NetworkInfoBox"));
    auto *netForm = new QFormLayout(m_networkInfo);
    m_joinState = ValueLabel("JoinStateLabel");
    m_signal = ValueLabel("SignalLabel");
    m_loraModel = ValueLabel("LoraModelLabel");
    m_loraVersion = ValueLabel("LoraVersionLabel");
    netForm->addRow(QStringLiteral("Статус присоединения:"), m_joinState);
    netForm->addRow(QStringLiteral("Уровень сигнала:"), m_signal);
    netForm->addRow(QStringLiteral("Модель устройства:"), m_loraModel);
    netForm->addRow(QStringLiteral("Версия ПО:"), m_loraVersion);
    // The refresh button has no text, so the tooltip is its only description.
    m_refreshNetwork = makeButton("SpeedButton11", QString(), QStringLiteral("view-refresh"));
    m_refreshNetwork->setToolTip(QStringLiteral("Обновить информацию о сети: прибор заново запрашивает у модуля "
                                                "LoRaWAN состояние сети, затем считываются статус присоединения "
                                                "и уровень сигнала"));
    m_refreshNetwork->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // When the icon theme has no "view-refresh", the style's reload icon is used so the icon-only
    // button is never blank.
    if (m_refreshNetwork->icon().isNull())
        m_refreshNetwork->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    connect(m_refreshNetwork, &QToolButton::clicked, this, &PanelSettingsPage::SpeedButton11Click);
    netForm->addRow(m_refreshNetwork);
    layout->addWidget(m_networkInfo);

    m_restartModule = makeButton("SpeedButton10", QStringLiteral("Перезагрузка модуля"), QStringLiteral("system-reboot"));
    connect(m_restartModule, &QToolButton::clicked, this, &PanelSettingsPage::SpeedButton10Click);
    layout->addWidget(m_restartModule);
    layout->addStretch(1);
    return page;
}

// Turns a control's state into the entry string that PanelSettings stores: the edit's text, the
// combo or radio index as a number (empty when nothing is selected), "1" or "0" for a check box,
// and the spin value. For example, the third combo item gives "2". The Wi-Fi mode group box
// matches none of the casts, so it reaches its own branch.
QString PanelSettingsPage::controlEntry(Setting setting) const
{
    QWidget *w = control(setting);
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return edit->text();
    if (auto *combo = qobject_cast<QComboBox *>(w))
        return combo->currentIndex() < 0 ? QString() : QString::number(combo->currentIndex());
    if (auto *check = qobject_cast<QCheckBox *>(w))
        return check->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    if (auto *spin = qobject_cast<QSpinBox *>(w))
        return QString::number(spin->value());
    if (setting == Setting::WifiMode)
        return m_wifiMode->checkedId() < 0 ? QString() : QString::number(m_wifiMode->checkedId());
    return {};
}

// The reverse of controlEntry, filling the control from the stored entry. For a combo, a
// non-numeric entry or an index past the last item clears the selection; for example, "5" on a
// four-item combo shows nothing.
void PanelSettingsPage::showEntry(Setting setting)
{
    const QString entry = m_settings.entry(setting);
    QWidget *w = control(setting);
    // Blocks the control's own signals while the value is shown, so the display is not sent back
    // to PanelSettings as an edit.
    const QSignalBlocker blocker(w);
    bool isNumber = false;
    const int number = entry.toInt(&isNumber);
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        edit->setText(entry);
    } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
        combo->setCurrentIndex(isNumber && number < combo->count() ? number : -1);
    } else if (auto *check = qobject_cast<QCheckBox *>(w)) {
        check->setChecked(entry == u"1");
    } else if (auto *spin = qobject_cast<QSpinBox *>(w)) {
        spin->setValue(isNumber ? number : 0);
    } else if (setting == Setting::WifiMode) {
        const QSignalBlocker groupBlocker(m_wifiMode);
        // An exclusive group cannot have every button unchecked, so exclusivity is switched off
        // while the buttons are set. This lets an unknown or empty entry leave every radio clear.
        m_wifiMode->setExclusive(false);
        for (QAbstractButton *b : m_wifiMode->buttons())
            b->setChecked(isNumber && m_wifiMode->id(b) == number);
        m_wifiMode->setExclusive(true);
    }
}

// Every user change goes into PanelSettings at once. The field is checked again only while its
// error row shows text, so a reason appears only after a write has refused the field, and
// CheckSetting's empty answer hides it again.
void PanelSettingsPage::edited(Setting setting)
{
    const QString entry = controlEntry(setting);
    m_settings.setEntry(setting, entry);
    // A refused value's reason stays only while the field still holds a value the panel
    // does not take; it goes as soon as the field is corrected.
    if (!fieldError(setting)->text().isEmpty()) {
        const QString why = CheckSetting(setting, entry);
        if (why.isEmpty())
            hideFieldError(setting);
        else
            showFieldError(setting, why);
    }
}

// Redraws all settings from the block: every control gets its entry and mark, and any refusal text
// is dropped. The Bluetooth device name shows the panel's own Wi-Fi name value, not the edited
// entry.
void PanelSettingsPage::showBlock()
{
    for (int i = 0; i < kSettingCount; ++i) {
        const Setting s = SettingAt(i);
        showEntry(s);
        hideFieldError(s);   // the panel's own values are shown again
        showMark(s, m_settings.isMarked(s));
    }
    // With no block read yet, the serial number is left empty instead of being taken from a block.
    m_serial->setText(m_settings.hasBlock() ? QString::number(BlockSerial(m_settings.block())) : QString());
    m_deviceName->setText(m_settings.panelValue(Setting::WifiName));
    for (const LoraIdentifierField &field : LoraIdentifierFields())
        m_identifiers[size_t(field.id)]->setText(m_settings.loraIdentifier(field.id));
    showInformation();
    updateButtons();
}

void PanelSettingsPage::showInformation()
{
    // Features of firmware 01.13 and later show only when the panel's state is known and it
    // reports that firmware.
    const bool v113 = m_panel.stateKnown && m_panel.FFirmwareV113;
    m_deviceType->setText(m_panel.stateKnown ? m_panel.caption() : QString());
    m_firmware->setText(m_panel.stateKnown ? m_panel.firmwareText() : QString());

    // Without a status byte, the flash and network labels are blanked rather than left with a
    // stale state.
    if (m_settings.statusByte()) {
        if (m_settings.flashFault())
            SetColouredText(m_flash, QStringLiteral("НЕ ИСПРАВНА"), Qt::red);
        else
            SetColouredText(m_flash, QStringLiteral("В НОРМЕ"), Qt::black);
        const NetworkState wifiBt = m_settings.wifiBtState();
        const NetworkState lora = m_settings.loraState();
        SetColouredText(m_wifiBtState, NetworkStateText(wifiBt), NetworkStateColor(wifiBt));
        SetColouredText(m_loraState, NetworkStateText(lora), NetworkStateColor(lora));
        // The join state on the LoRaWAN tab repeats the LoRa network state with the same text and
        // colour.
        SetColouredText(m_joinState, NetworkStateText(lora), NetworkStateColor(lora));
    } else {
        for (QLabel *label : {m_flash, m_wifiBtState, m_loraState, m_joinState})
            SetColouredText(label, QString(), Qt::black);
    }
    const auto signal = m_settings.loraSignal();
    // The signal is optional. For example, -87 is shown as "RSSI= -87 dBm", and no value leaves
    // the label empty.
    m_signal->setText(signal ? QStringLiteral("RSSI= %1 dBm").arg(*signal) : QString());
    m_loraModel->setText(m_settings.loraModel());
    m_loraVersion->setText(m_settings.loraVersion());

    // Rows of firmware 01.13 and later.
    m_informationForm->setRowVisible(m_wifiBtState, v113);
    m_informationForm->setRowVisible(m_loraState, v113);
    // These rows are found by their field widgets, so the captions Label96 and Label97 hide with
    // them.
    m_generalForm->setRowVisible(control(Setting::LineByteWait), v113);
    m_generalForm->setRowVisible(control(Setting::PacketWait), v113);
    m_loraSettings->setVisible(v113);
    m_loraIdentifiers->setVisible(v113);
    m_networkInfo->setVisible(v113);

    // The tabs of the panel's radio modules.
    const quint8 modules = m_panel.stateKnown ? m_panel.FModules : 0;
    m_tabs->setVisible(modules != 0);
    for (int tab = WifiTab; tab <= LoraTab; ++tab)
        m_tabs->setTabVisible(tab, (modules >> tab) & 1);
    // If the current tab has just been hidden, the first visible one is selected. When no tab is
    // visible, showFirstTab leaves the index unchanged.
    if (!m_tabs->isTabVisible(m_tabs->currentIndex()))
        showFirstTab();
}

// Selects the lowest-numbered visible tab in Tab order.
void PanelSettingsPage::showFirstTab()
{
    for (int tab = WifiTab; tab <= LoraTab; ++tab) {
        if (m_tabs->isTabVisible(tab)) {
            m_tabs->setCurrentIndex(tab);
            return;
        }
    }
}

void PanelSettingsPage::showMark(Setting setting, bool marked)
{
    SetMarkedLook(control(setting), marked);
}

void PanelSettingsPage::showKeys()
{
    // The Wi-Fi key follows "Показать ключ". A LoRaWAN identifier that is not secret is always
    // shown plainly, and a secret one only while "Показать ключи" is ticked.
    ShowSecret(qobject_cast<QLineEdit *>(control(Setting::WifiKey)), m_showKey->isChecked());
    for (const LoraIdentifierField &field : LoraIdentifierFields())
        ShowSecret(m_identifiers[size_t(field.id)], !field.secret || m_showLoraKeys->isChecked());
}

void PanelSettingsPage::updateButtons()
{
    // A button that uses the link is enabled only while this page runs no operation and the link
    // is not busy elsewhere; writing also needs PanelSettings to allow it. The copy button is not
    // in the list because it uses only the clipboard.
    const bool free = !m_running && !m_link.isBusy();
    m_read->setEnabled(free);
    m_write->setEnabled(free && m_settings.isWritable());
    for (QToolButton *b : {m_reboot, m_clearBluetooth, m_restartModule, m_refreshNetwork})
        b->setEnabled(free);
}

OperationResult PanelSettingsPage::runOperation(Operation &operation)
{
    // The operation's progress goes to the shell's status field 1. The connection ends when the
    // local operation object in the calling slot is destroyed.
    connect(&operation, &Operation::statusText, this, [this](const QString &text) { m_shell.setStatusText(1, text); });
    // m_running and m_current are set before operationStarted is emitted, so listeners already see
    // runningOperation and disabled buttons.
    m_running = true;
    m_current = &operation;
    updateButtons();
    Q_EMIT operationStarted(operation);
    // exec returns only when the operation has ended; both flags are cleared after it and the
    // buttons are enabled again.
    const OperationResult result = operation.exec();
    m_current = nullptr;
    m_running = false;
    updateButtons();
    // A failure because the link was busy is shown in status field 1, since the operation may not
    // have reported any status of its own.
    if (result.isFailed() && result.message == kLinkBusyText)
        m_shell.setStatusText(1, result.message);
    return result;
}

void PanelSettingsPage::RxSpeedButton12Click()
{
    SettingsReadOperation read(m_link, m_panel, m_settings);
    runOperation(read);
    // The read may have changed what PanelState knows about the panel, so the visible rows, boxes
    // and tabs are worked out again.
    showInformation();
    // A panel just read is shown from its first module's tab.
    if (read.informationRead())
        showFirstTab();
}

void PanelSettingsPage::RxSpeedButton13Click()
{
    SettingsWriteOperation write(m_link, m_panel, m_settings);
    const OperationResult result = runOperation(write);
    using Failure = SettingsWriteOperation::Failure;
    // With no block read, nothing can be written and the user is warned.
    if (write.failure() == Failure::NoBlock) {
        m_shell.showMessage(kNoDataToWriteText, QMessageBox::Warning);
    } else if (write.failure() == Failure::BadField) {
        m_shell.showMessage(result.message, QMessageBox::Warning);
        // The failure may carry no setting, in which case only the message box is shown.
        if (write.badSetting()) {
            // The field to correct comes into view, its reason under it.
            showFieldError(*write.badSetting(), result.message);
            QWidget *field = control(*write.badSetting());
            // A field in the left column lies in no tab page, so the current tab stays as it is.
            for (int tab = WifiTab; tab <= LoraTab; ++tab)
                if (m_tabPages[size_t(tab)]->isAncestorOf(field))
                    m_tabs->setCurrentIndex(tab);
            field->setFocus();
            // Focus is set before the scroll, and ensureWidgetVisible then brings the field into
            // view inside the scroll area.
            m_fieldsArea->ensureWidgetVisible(field);
        }
    }
    if (const auto moved = write.addressMoved()) {
        // The link already talks to the panel's new address; the configuration keeps it.
        QString text = m_shell.statusText(1) + QStringLiteral(". Связь с прибором переведена на адрес Modbus %1").arg(*moved);
        QString error;
        // With no callback, nothing is saved and this counts as success, so the text gets no
        // "saved" suffix. A failed save shows a critical message, but the status text is still set
        // without the suffix.
        if (!m_saveLinkSettings || m_saveLinkSettings(&error)) {
            text += m_saveLinkSettings ? QStringLiteral(" (сохранён в zef.ini)") : QString();
        } else {
            m_shell.showMessage(QStringLiteral("Новый адрес Modbus %1 не удалось сохранить в zef.ini: %2").arg(*moved).arg(error),
                                QMessageBox::Critical);
        }
        m_shell.setStatusText(1, text);
    }
}

void PanelSettingsPage::RxSpeedButton38Click()
{
    // Each service command runs the same way: a PanelCommandOperation on the stack, run to its end
    // through runOperation.
    PanelCommandOperation reboot(m_link, m_settings, PanelCommand::Reboot);
    runOperation(reboot);
}

void PanelSettingsPage::SpeedButton9Click()
{
    PanelCommandOperation clear(m_link, m_settings, PanelCommand::ClearBluetooth);
    runOperation(clear);
}

void PanelSettingsPage::SpeedButton10Click()
{
    PanelCommandOperation restart(m_link, m_settings, PanelCommand::RestartLora);
    runOperation(restart);
}

void PanelSettingsPage::SpeedButton11Click()
{
    PanelCommandOperation refresh(m_link, m_settings, PanelCommand::RefreshNetwork);
    runOperation(refresh);
}

void PanelSettingsPage::SpeedButton12Click()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // The clipboard is cleared first and then given all the LoRaWAN identifiers as one text from
    // PanelSettings, including secret keys even while they are hidden in the edits.
    clipboard->clear();
    clipboard->setText(m_settings.loraIdentifiersText());
}

void PanelSettingsPage::CheckBox4Click()
{
    showKeys();
}

void PanelSettingsPage::showEvent(QShowEvent *event)
{
    // The base handler runs first, then the information and the visibility of rows and tabs are
    // worked out again from the current PanelState.
    QWidget::showEvent(event);
    // The panel may have been connected (or another one) since the page was last shown.
    showInformation();
}

} // namespace zef
