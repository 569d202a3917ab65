/*
 * The connection settings panel: a raised frame laid over its parent's right edge that shows the
 * settings of the PanelLink, lets the user edit them and applies them on "ОК". buildControls lays
 * out a fixed-size body once. fillFields and RxSpeedButton15Click copy the settings and the
 * present serial ports into the fields, and BitBtn1Click converts every field the chosen link type
 * uses before it changes anything, then hands the new settings to the link and emits them. Opening
 * and closing animate the frame's size between 1×1 and the body's full size, and m_closing tells a
 * closing apart from an opening while the frame is still visible.
 */
#include "link/ui/ConnectionSettingsPanel.h"

#include "base/DbAddress.h"

#include "controls/ui/CenteredMessageDlg.h"
#include "controls/ui/Shell.h"
#include "link/LinkActivity.h"
#include "link/PanelLink.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>


namespace zef {

namespace {

// Width of the content alone; the panel's full width adds two frame widths (see the end of
// buildControls).
constexpr int kBodyWidth = 400;

// Texts of the type buttons by button id. The ids are cast to and from LinkType (fillFields,
// BitBtn1Click), so this order must stay that of LinkType's values: Serial 0, Tcp 1, Broker 2,
// Bluetooth 3.
const char16_t *const kTypeNames[] = {u"COM-порт", u"TCP", u"ОМТЛ-5 (БРОКЕР)", u"Bluetooth"};

// A sunken frame that holds the controls of one link type; only one of the four is visible at a
// time.
QFrame *SubPanel(const char *name, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
}

// The maximum length only limits how many characters can be typed; the range of the value is
// checked by readNumber on "ОК".
QLineEdit *Edit(const char *name, int maxLength, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(maxLength);
    return edit;
}

// The item index of a speed box is what the broker settings keep as SpeedIndex, and its text is
// what the serial settings keep as baudRate.
QComboBox *SpeedBox(const char *name, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->addItems(SpeedList());
    return box;
}

// Adds "label  control" as the next row of a grid.
void AddRow(QGridLayout *grid, const QString &label, QWidget *control)
{
    // Each call takes the grid's next row, so the rows appear in the order of the calls; the label
    // is given to the grid's widget when it is added.
    const int row = grid->rowCount();
    auto *text = new QLabel(label);
    // With the control as buddy, the label's shortcut moves the focus to the control.
    text->setBuddy(control);
    grid->addWidget(text, row, 0);
    grid->addWidget(control, row, 1);
}

} // namespace

// The port list comes from the system unless setPortSource replaces the source.
TConnectionSettingsPanel::TConnectionSettingsPanel(PanelLink &link, LinkActivity &activity, Shell &shell,
                                                   QWidget *parent)
    : QFrame(parent)
    , m_link(link)
    , m_activity(activity)
    , m_shell(shell)
    , m_portSource(&SerialPortList::SystemPorts)
{
    setObjectName(QStringLiteral("Panel9"));
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    // The line width must be set before buildControls, which reads frameWidth() to place the body
    // and to work out m_fullSize.
    setLineWidth(2);
    setAutoFillBackground(true);
    buildControls();

    // Animates the frame's size property; OpenSettingsPanel and CloseSettingsPanel set duration,
    // start and end before each run.
    m_animation = new QPropertyAnimation(this, "size", this);
    connect(m_animation, &QPropertyAnimation::finished, this, &TConnectionSettingsPanel::onAnimationFinished);

    // Each found device rebuilds the box at once; the end of a search also updates the state text,
    // and a failure changes only the text.
    connect(&m_bluetooth, &BluetoothDevices::deviceAdded, this, &TConnectionSettingsPanel::rebuildDeviceBox);
    connect(&m_bluetooth, &BluetoothDevices::finished, this, [this] {
        rebuildDeviceBox();
        showBluetoothState();
    });
    connect(&m_bluetooth, &BluetoothDevices::failed, this, &TConnectionSettingsPanel::showBluetoothState);

    // The parent's resizes reach eventFilter, which keeps the panel at the parent's right edge.
    if (parent)
        parent->installEventFilter(this);
    // The fields are filled before the panel is first shown; placeAtRight needs m_fullSize, which
    // buildControls has set.
    fillFields();
    hide();
    placeAtRight();
}

TConnectionSettingsPanel::~TConnectionSettingsPanel() = default;

void TConnectionSettingsPanel::buildControls()
{
    // The body is placed by hand at the frame's inner corner (end of buildControls); the frame
    // itself has no layout, so the animation can make it smaller than its content.
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("Panel9Body"));
    auto *layout = new QVBoxLayout(m_body);
    layout->setContentsMargins(10, 6, 10, 8);
    layout->setSpacing(4);

    auto *title = new QLabel(QStringLiteral("Параметры соединения"), m_body);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);

    // Link type and the controls of each type, of which only the chosen type's are shown.
    RadioGroup1 = new QGroupBox(QStringLiteral("Тип соединения"), m_body);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    auto *typeLayout = new QGridLayout(RadioGroup1);
    typeLayout->setContentsMargins(8, 4, 8, 4);
    // Ids 0..3 are laid two to a row: id 2 goes to row 1, column 0.
    m_types = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        auto *radio = new QRadioButton(QString::fromUtf16(kTypeNames[i]), RadioGroup1);
        radio->setObjectName(QStringLiteral("RadioGroup1Item%1").arg(i));
        m_types->addButton(radio, i);
        typeLayout->addWidget(radio, i / 2, i % 2);
    }
    // idClicked passes the id, but RadioGroup1Click reads the checked id itself.
    connect(m_types, &QButtonGroup::idClicked, this, &TConnectionSettingsPanel::RadioGroup1Click);
    layout->addWidget(RadioGroup1);

    auto *typeArea = new QWidget(m_body);
    auto *typeStack = new QGridLayout(typeArea);
    typeStack->setContentsMargins(0, 0, 0, 0);

    Panel10 = SubPanel("Panel10", typeArea);
    {
        auto *grid = new QGridLayout(Panel10);
        ComboBox7 = new QComboBox(Panel10);
        ComboBox7->setObjectName(QStringLiteral("ComboBox7"));
        ComboBox7->setEditable(true);  // a port the system does not list (a pty) can be typed
        // A typed name is not added to the list; BitBtn1Click reads it from currentText().
        ComboBox7->setInsertPolicy(QComboBox::NoInsert);
        ComboBox5 = SpeedBox("ComboBox5", Panel10);
        AddRow(grid, QStringLiteral("Порт"), ComboBox7);
        AddRow(grid, QStringLiteral("Скорость"), ComboBox5);
    }
    Panel11 = SubPanel("Panel11", typeArea);
    {
        auto *grid = new QGridLayout(Panel11);
        // Fifteen characters fit the longest dotted IPv4 address, such as 255.255.255.255.
        Edit13 = Edit("Edit13", 15, Panel11);
        Edit15 = Edit("Edit15", 6, Panel11);
        AddRow(grid, QStringLiteral("IP адрес"), Edit13);
        AddRow(grid, QStringLiteral("Порт"), Edit15);
    }
    Panel33 = SubPanel("Panel33", typeArea);
    {
        auto *grid = new QGridLayout(Panel33);
        Edit17 = Edit("Edit17", 15, Panel33);
        Edit18 = Edit("Edit18", 6, Panel33);
        Edit19 = Edit("Edit19", 10, Panel33);
        ComboBox9 = SpeedBox("ComboBox9", Panel33);
        AddRow(grid, QStringLiteral("IP брокера"), Edit17);
        AddRow(grid, QStringLiteral("Порт"), Edit18);
        AddRow(grid, QStringLiteral("ID ОМТЛ-5"), Edit19);
        AddRow(grid, QStringLiteral("Скорость"), ComboBox9);
    }
    Panel34 = SubPanel("Panel34", typeArea);
    {
        auto *grid = new QGridLayout(Panel34);
        auto *chooser = new QWidget(Panel34);
        auto *row = new QHBoxLayout(chooser);
        row->setContentsMargins(0, 0, 0, 0);
        // Each item keeps the device's name as text and its address as data (rebuildDeviceBox);
        // the address is what is saved and matched.
        nrDeviceBox1 = new QComboBox(chooser);
        nrDeviceBox1->setObjectName(QStringLiteral("nrDeviceBox1"));
        nrDeviceBox1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        ButtonBluetoothSearch = new QPushButton(QStringLiteral("Найти"), chooser);
        ButtonBluetoothSearch->setObjectName(QStringLiteral("ButtonBluetoothSearch"));
        ButtonBluetoothSearch->setToolTip(QStringLiteral("Найти устройства Bluetooth"));
        connect(ButtonBluetoothSearch, &QPushButton::clicked, this, &TConnectionSettingsPanel::searchBluetooth);
        row->addWidget(nrDeviceBox1);
        row->addWidget(ButtonBluetoothSearch);
        AddRow(grid, QStringLiteral("Устройство"), chooser);
        LabelBluetoothState = new QLabel(Panel34);
        LabelBluetoothState->setObjectName(QStringLiteral("LabelBluetoothState"));
        LabelBluetoothState->setWordWrap(true);
        LabelBluetoothState->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Room for two lines is reserved so that the measured height of this sub-panel, and so the
        // fixed height of the type area, already fits a state text that wraps once.
        LabelBluetoothState->setMinimumHeight(2 * LabelBluetoothState->fontMetrics().lineSpacing());
        grid->addWidget(LabelBluetoothState, grid->rowCount(), 0, 1, 2);
    }
    // The sub-panels lie in one place; the area is as high as the highest of them so that
    // the panel keeps its size whichever type is chosen.
    int highest = 0;
    // All four share cell 0,0 and stay at its top, so hiding all but one shows the chosen type's
    // controls at the same place.
    for (QFrame *panel : {Panel10, Panel11, Panel33, Panel34}) {
        typeStack->addWidget(panel, 0, 0, Qt::AlignTop);
        highest = qMax(highest, panel->sizeHint().height());
    }
    typeArea->setFixedHeight(highest);
    layout->addWidget(typeArea);

    RzCheckBox1 = new QCheckBox(QStringLiteral("  Не закрывать порт"), m_body);
    RzCheckBox1->setObjectName(QStringLiteral("RzCheckBox1"));
    layout->addWidget(RzCheckBox1);

    auto *exchange = new QGridLayout;
    Edit1 = Edit("Edit1", 3, m_body);
    Edit14 = Edit("Edit14", 2, m_body);
    Edit16 = Edit("Edit16", 6, m_body);
    Edit20 = Edit("Edit20", 3, m_body);
    AddRow(exchange, QStringLiteral("Адрес в ModBus"), Edit1);
    AddRow(exchange, QStringLiteral("Число попыток запросов"), Edit14);
    AddRow(exchange, QStringLiteral("Длительность между повторами (мс)"), Edit16);
    AddRow(exchange, QStringLiteral("Ожидание последнего байта (мс)"), Edit20);
    layout->addLayout(exchange);

    auto *pathLabel = new QLabel(QStringLiteral("Путь для записи файлов *.vd5"), m_body);
    layout->addWidget(pathLabel);
    auto *pathRow = new QHBoxLayout;
    Edit22 = new QLineEdit(m_body);
    Edit22->setObjectName(QStringLiteral("Edit22"));
    pathLabel->setBuddy(Edit22);
    Button1 = new QPushButton(QStringLiteral("<<"), m_body);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFixedWidth(40);
    connect(Button1, &QPushButton::clicked, this, &TConnectionSettingsPanel::Button1Click);
    pathRow->addWidget(Edit22);
    pathRow->addWidget(Button1);
    layout->addLayout(pathRow);

    // Where "Считать архивы" pushes the store after a reading: a PostgreSQL address, none by
    // default. The password is never kept here (PGPASSWORD or ~/.pgpass hold it).
    auto *databaseLabel = new QLabel(QStringLiteral("База данных для архивов (PostgreSQL)"), m_body);
    layout->addWidget(databaseLabel);
    m_databaseEdit = new QLineEdit(m_body);
    m_databaseEdit->setObjectName(QStringLiteral("EditDatabase"));
    m_databaseEdit->setPlaceholderText(QStringLiteral("postgresql://пользователь@узел:5432/база"));
    databaseLabel->setBuddy(m_databaseEdit);
    layout->addWidget(m_databaseEdit);

    // The skin: the desktop layout or one of the two touch layouts; the screens change at once.
    auto *skinRow = new QHBoxLayout;
    auto *skinLabel = new QLabel(QStringLiteral("Оформление"), m_body);
    auto *skinBox = new QComboBox(m_body);
    skinBox->setObjectName(QStringLiteral("SkinBox"));
    skinBox->addItems({QStringLiteral("Компьютер"), QStringLiteral("Сенсорный экран, пульт 700×416"),
                       QStringLiteral("Сенсорный экран, пульт 1000×594")});
    skinLabel->setBuddy(skinBox);
    // activated fires only on the user's choice, so showSkin, which sets the index from code, does
    // not emit skinChosen again.
    connect(skinBox, &QComboBox::activated, this, &TConnectionSettingsPanel::skinChosen);
    skinRow->addWidget(skinLabel);
    skinRow->addWidget(skinBox, 1);
    layout->addLayout(skinRow);
    m_skinBox = skinBox;

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BitBtn1 = new QPushButton(QStringLiteral("ОК"), m_body);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("Отмена"), m_body);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    connect(BitBtn1, &QPushButton::clicked, this, &TConnectionSettingsPanel::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TConnectionSettingsPanel::BitBtn2Click);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);

    // The content keeps its full size while the panel grows and shrinks around it, so the
    // animation uncovers it instead of squeezing it.
    const int frame = frameWidth();
    // The height is taken from the size hint after every row has been added. With a frame width of
    // 2 the full size is 404 wide and the body's height plus 4 high.
    m_body->setFixedSize(kBodyWidth, m_body->sizeHint().height());
    m_body->move(frame, frame);
    m_fullSize = m_body->size() + QSize(2 * frame, 2 * frame);
    resize(m_fullSize);
}

bool TConnectionSettingsPanel::isOpen() const
{
    // A panel shrinking towards 1×1 is still visible but counts as closed, so RxSpeedButton8Click
    // reopens it instead of closing it twice.
    return isVisible() && !m_closing;
}

int TConnectionSettingsPanel::linkTypeChoice() const
{
    // checkedId() is -1 while no button is checked; that case reads as type 0, the serial port.
    return qMax(m_types->checkedId(), 0);
}

void TConnectionSettingsPanel::setLinkTypeChoice(int type)
{
    // A type outside 0..3 checks button 0; RadioGroup1Click then shows the matching sub-panel and
    // may start a Bluetooth search.
    if (QAbstractButton *button = m_types->button(type >= 0 && type <= 3 ? type : 0))
        button->setChecked(true);
    RadioGroup1Click();
}

void TConnectionSettingsPanel::setPortSource(std::function<QList<SerialPortEntry>()> source)
{
    // An empty function leaves listSerialPorts with no ports to list.
    m_portSource = std::move(source);
}

void TConnectionSettingsPanel::showSkin(int skin)
{
    // A skin outside 0..2 shows as the first one.
    m_skinBox->setCurrentIndex(skin >= 0 && skin <= 2 ? skin : 0);
}

void TConnectionSettingsPanel::fillFields()
{
    const LinkSettings &s = m_link.settings();
    // Visibility is set here directly rather than by RadioGroup1Click, so filling the fields never
    // starts a Bluetooth search.
    if (QAbstractButton *button = m_types->button(int(s.linkType)))
        button->setChecked(true);
    Panel10->setVisible(s.linkType == LinkType::Serial);
    Panel11->setVisible(s.linkType == LinkType::Tcp);
    Panel33->setVisible(s.linkType == LinkType::Broker);
    Panel34->setVisible(s.linkType == LinkType::Bluetooth);

    // The box's items come from the same m_ports rebuild in listSerialPorts; the count check
    // covers a box not yet filled from it, and an unlisted port is shown as typed text.
    const int port = m_ports.indexOf(s.serialPort);
    if (port >= 0 && port < ComboBox7->count())
        ComboBox7->setCurrentIndex(port);
    else
        ComboBox7->setEditText(s.serialPort);
    // A speed the list does not have shows as no choice.
    ComboBox5->setCurrentIndex(int(SpeedList().indexOf(s.baudRate)));
    Edit13->setText(s.tcpAddress);
    Edit15->setText(QString::number(s.tcpPort));
    Edit17->setText(s.broker.Address);
    Edit18->setText(QString::number(s.broker.TcpPort));
    Edit19->setText(QString::number(s.broker.PanelId));
    // A SpeedIndex beyond the list shows as no choice, and BitBtn1Click then keeps the stored
    // index.
    ComboBox9->setCurrentIndex(s.broker.SpeedIndex < SpeedList().size() ? int(s.broker.SpeedIndex) : -1);
    m_wantedDevice = s.bluetoothAddress;
    // The saved device is put into the device list so that it shows and can be kept before any
    // search finds it again.
    if (!s.bluetoothAddress.isEmpty())
        m_bluetooth.add({s.bluetoothName, s.bluetoothAddress});
    // With no current item rebuildDeviceBox chooses m_wantedDevice, the saved address, instead of
    // the box's old choice.
    nrDeviceBox1->setCurrentIndex(-1);
    rebuildDeviceBox();
    RzCheckBox1->setChecked(s.keepOpen);
    Edit1->setText(QString::number(s.addrModbus));
    Edit14->setText(QString::number(s.packPovt));
    Edit16->setText(QString::number(s.packTimer));
    Edit20->setText(QString::number(s.packWaitByte));
    Edit22->setText(s.exportPath);
}

void TConnectionSettingsPanel::showDatabase(const QString &address)
{
    // Only the address without its password is shown.
    m_databaseEdit->setText(DbAddressWithoutPassword(address));
}

// The same button opens the panel and closes it.
void TConnectionSettingsPanel::RxSpeedButton8Click()
{
    if (isOpen()) {
        CloseSettingsPanel();
        return;
    }
    Image7DblClick();
}

void TConnectionSettingsPanel::Image7DblClick()
{
    if (isOpen())
        return;
    // Placed, refreshed and then animated, so the panel grows at its final place with the current
    // port list.
    placeAtRight();
    Q_EMIT statusText(1, QStringLiteral("Параметры соединения"));
    RxSpeedButton15Click();
    OpenSettingsPanel();
}

void TConnectionSettingsPanel::RxSpeedButton15Click()
{
    PanelLink &link = m_link;
    const LinkSettings &s = link.settings();
    // A serial port stays free while its settings are edited (another program may want it,
    // or the user is about to choose another port); the link opens again at the next exchange.
    // An exchange under way keeps it until it ends (the link closes it then).
    // A running operation (a reading, programming) keeps it for its whole run, its pauses
    // between exchanges included.
    if (!s.keepOpen && link.isLinkOpen() && s.linkType == LinkType::Serial
        && !m_activity.isOperationRunning())
        link.CloseLink();
    // Only the ModBus address is reloaded from the settings here; the other fields keep the text
    // they had, also text typed before an earlier "Отмена".
    Edit1->setText(QString::number(s.addrModbus));
    RadioGroup1Click();
    listSerialPorts();
}

void TConnectionSettingsPanel::listSerialPorts()
{
    // Ports listed now replace the previous list and its Bluetooth flags, which BitBtn1Click
    // reads.
    m_ports.rebuild(m_portSource ? m_portSource() : QList<SerialPortEntry>());
    const QString current = m_link.settings().serialPort;
    // Clearing drops the typed text as well, so the current port name is set again below.
    ComboBox7->clear();
    ComboBox7->addItems(m_ports.names());
    const int found = m_ports.indexOf(current);
    if (found >= 0) {
        ComboBox7->setCurrentIndex(found);
    } else {
        // The chosen port is not present now (unplugged, or a path the system does not list):
        // its name stays typed in rather than being lost at the next "ОК".
        ComboBox7->setCurrentIndex(-1);
        ComboBox7->setEditText(current);
    }
}

void TConnectionSettingsPanel::RadioGroup1Click()
{
    const int type = linkTypeChoice();
    Panel10->setVisible(type == 0);
    Panel11->setVisible(type == 1);
    Panel33->setVisible(type == 2);
    Panel34->setVisible(type == 3);
    if (type == 3 && isVisible() && !m_bluetooth.isRunning())
        searchBluetooth();
}

void TConnectionSettingsPanel::searchBluetooth()
{
    if (m_bluetooth.isRunning())
        return;
    ButtonBluetoothSearch->setEnabled(false);
    LabelBluetoothState->setText(QStringLiteral("Поиск устройств..."));
    // Without an adapter this fails before it returns; the state shows the reason then.
    m_bluetooth.refresh();
    showBluetoothState();
}

void TConnectionSettingsPanel::showBluetoothState()
{
    ButtonBluetoothSearch->setEnabled(!m_bluetooth.isRunning());
    if (m_bluetooth.isRunning())
        LabelBluetoothState->setText(QStringLiteral("Поиск устройств..."));
    else if (!m_bluetooth.errorText().isEmpty())
        LabelBluetoothState->setText(QStringLiteral("Поиск устройств не удался: ") + m_bluetooth.errorText());
    else
        LabelBluetoothState->setText(
            QStringLiteral("Поиск завершён, устройств в списке: %1").arg(m_bluetooth.devices().size()));
}

void TConnectionSettingsPanel::rebuildDeviceBox()
{
    // The device chosen in the box is kept by its address; with none chosen the saved address is
    // used. Signals are blocked while the box is emptied and filled, so the rebuild emits no
    // choice changes, and an address not in the list leaves no choice.
    const QString chosen = nrDeviceBox1->currentIndex() >= 0 ? nrDeviceBox1->currentData().toString() : m_wantedDevice;
    const QSignalBlocker block(nrDeviceBox1);
    nrDeviceBox1->clear();
    for (const BluetoothDevice &device : m_bluetooth.devices())
        nrDeviceBox1->addItem(device.name, device.address);
    nrDeviceBox1->setCurrentIndex(chosen.isEmpty() ? -1 : m_bluetooth.indexOf(chosen));
}

bool TConnectionSettingsPanel::readNumber(QLineEdit *edit, const QString &label, const IntSettingRule &rule,
                                          qint64 *value)
{
    bool ok = false;
    // Base 10 after trimming: " 12 " reads as 12, while "0x10", "1,5" or an empty field fail.
    const qint64 number = edit->text().trimmed().toLongLong(&ok, 10);
    // A number that converts but falls outside the rule's range fails as well; the message shows
    // the rule's min and max.
    if (ok && rule.allows(number)) {
        *value = number;
        return true;
    }
    // The range is kept on one line (no-break spaces): "от 0 до 99" split over two lines
    // reads as two different statements.
    CenteredMessageDlg(QStringLiteral("Поле «%1»: «%2» не является числом от\u00A0%3\u00A0до\u00A0%4.\n"
                                      "Параметры соединения не изменены.")
                           .arg(label, edit->text())
                           .arg(rule.min)
                           .arg(rule.max),
                       MsgDlgType::Error, QMessageBox::Ok);
    // The wrong field gets the focus with its text selected, so the next key replaces it.
    edit->setFocus();
    edit->selectAll();
    return false;
}

void TConnectionSettingsPanel::BitBtn1Click()
{
    // The rest of an exchange or of an operation (a reading, programming, a settings write)
    // would go to another panel or address: nothing is applied until the link is free. The
    // typed values stay for a later "ОК".
    if (!m_activity.isIdle()) {
        CenteredMessageDlg(kLinkBusyForSettingsText, MsgDlgType::Error, QMessageBox::Ok);
        return;
    }
    const int type = linkTypeChoice();
    // Every field the choice uses is converted before anything is applied.
    qint64 addr = 0, povt = 0, timer = 0, wait = 0, tcpPort = 0, brokerPort = 0, panelId = 0;
    // The checks stop at the first failing field; its message is the only one shown, and no
    // setting has changed yet.
    if (!readNumber(Edit1, QStringLiteral("Адрес в ModBus"), LinkRules::AddrModbus, &addr)
        || !readNumber(Edit14, QStringLiteral("Число попыток запросов"), LinkRules::PackPovt, &povt)
        || !readNumber(Edit16, QStringLiteral("Длительность между повторами (мс)"), LinkRules::PackTimer, &timer)
        || !readNumber(Edit20, QStringLiteral("Ожидание последнего байта (мс)"), LinkRules::PackWaitByte, &wait))
        return;
    // The port and address fields of the types not chosen are not converted; their settings keep
    // their stored values.
    if (type == int(LinkType::Tcp) && !readNumber(Edit15, QStringLiteral("Порт (TCP)"), LinkRules::TcpPort, &tcpPort))
        return;
    if (type == int(LinkType::Broker)
        && (!readNumber(Edit18, QStringLiteral("Порт (брокер)"), LinkRules::BrokerPort, &brokerPort)
            || !readNumber(Edit19, QStringLiteral("ID ОМТЛ-5"), LinkRules::BrokerPanelId, &panelId)))
        return;

    // Answering "No" applies the low value as typed; "Yes" raises it both in the field and in the
    // settings about to be applied.
    if (type == int(LinkType::Broker) && timer < kBrokerPackTimer) {
        const int answer = CenteredMessageDlg(
            QStringLiteral("Работа через ОМТЛ-5. Время ожидания выставлено слишком низким. "
                           "Рекомендуется увеличить до 5сек. Увеличить ?"),
            MsgDlgType::Confirmation, QMessageBox::Yes | QMessageBox::No, 0, QStringLiteral("Внимание"));
        if (answer == mrYes) {
            Edit16->setText(QString::number(kBrokerPackTimer));
            timer = kBrokerPackTimer;
        }
    }

    PanelLink &link = m_link;
    // A copy of the current settings: fields of the types not chosen stay as they were.
    LinkSettings s = link.settings();
    s.addrModbus = quint8(addr);
    s.packPovt = int(povt);
    s.packTimer = int(timer);
    s.packWaitByte = int(wait);
    s.linkType = LinkType(type);
    switch (s.linkType) {
    case LinkType::Serial:
        s.serialPort = ComboBox7->currentText().trimmed();
        // The flag is looked up in the last listing of ports, so a name typed in that the listing
        // did not hold gets the flag of a plain port.
        s.bluetoothPortFlag = m_ports.bluetoothFlag(s.serialPort);
        if (ComboBox5->currentIndex() >= 0)  // no choice keeps the speed as it was
            s.baudRate = ComboBox5->currentText();
        break;
    case LinkType::Tcp:
        s.tcpAddress = Edit13->text().trimmed();
        s.tcpPort = int(tcpPort);
        break;
    case LinkType::Broker:
        s.broker.Address = Edit17->text().trimmed();
        s.broker.TcpPort = qint32(brokerPort);
        s.broker.PanelId = qint32(panelId);
        if (ComboBox9->currentIndex() >= 0)
            s.broker.SpeedIndex = quint8(ComboBox9->currentIndex());
        break;
    case LinkType::Bluetooth:
        break;
    }
    // A chosen Bluetooth device is saved whatever the link type, and becomes the wanted device for
    // later rebuilds of the box.
    if (nrDeviceBox1->currentIndex() >= 0) {
        s.bluetoothDevice = nrDeviceBox1->currentIndex();
        s.bluetoothAddress = nrDeviceBox1->currentData().toString();
        s.bluetoothName = nrDeviceBox1->currentText();
        m_wantedDevice = s.bluetoothAddress;
    }
    s.keepOpen = RzCheckBox1->isChecked();
    s.exportPath = Edit22->text();
    s.configured = 1;
    const QString database = m_databaseEdit->text().trimmed();
    // A password in the address is taken out of the field and of the emitted address; only the
    // message tells the user where to put it.
    if (DbAddressHasPassword(database)) {
        m_databaseEdit->setText(DbAddressWithoutPassword(database));
        CenteredMessageDlg(QStringLiteral("Пароль из адреса базы данных не сохраняется: укажите его в переменной "
                                          "PGPASSWORD или в файле ~/.pgpass."),
                           MsgDlgType::Information, QMessageBox::Ok);
    }

    link.setSettings(s);  // closes an open link to another far end
    Q_EMIT settingsApplied(s);
    Q_EMIT databaseChosen(DbAddressWithoutPassword(database));
    CloseSettingsPanel();
}

void TConnectionSettingsPanel::BitBtn2Click()
{
    CloseSettingsPanel();
}

void TConnectionSettingsPanel::Button1Click()
{
    // An empty result, as when the choice is cancelled, keeps the path as it was.
    const QString folder = m_shell.chooseFolder(QStringLiteral("Выберите каталог"), Edit22->text());
    if (!folder.isEmpty())
        Edit22->setText(folder);
}

void TConnectionSettingsPanel::OpenSettingsPanel()
{
    m_animation->stop();
    m_closing = false;
    // A panel still shrinking grows back from its current size; a hidden one starts at 1×1. The
    // size is set before show() so the panel never appears at full size first.
    const QSize from = isVisible() ? size() : QSize(1, 1);
    resize(from);
    show();
    raise();
    m_animation->setDuration(kOpenMs);
    m_animation->setStartValue(from);
    m_animation->setEndValue(m_fullSize);
    m_animation->start();
    // Opening with the Bluetooth type already chosen starts a search, as choosing that type does.
    if (linkTypeChoice() == int(LinkType::Bluetooth) && !m_bluetooth.isRunning())
        searchBluetooth();
}

void TConnectionSettingsPanel::CloseSettingsPanel()
{
    // Closing a hidden panel or one already closing does nothing, so the closed() signal comes
    // once per closing.
    if (!isVisible() || m_closing)
        return;
    m_animation->stop();
    m_closing = true;
    m_animation->setDuration(kCloseMs);
    m_animation->setStartValue(size());
    m_animation->setEndValue(QSize(1, 1));
    m_animation->start();
}

void TConnectionSettingsPanel::onAnimationFinished()
{
    // The end of an opening animation needs nothing; only a closing hides the panel.
    if (!m_closing)
        return;
    hide();
    // The hidden panel gets its full size back, so its geometry matches that of the open panel.
    resize(m_fullSize);
    m_closing = false;
    Q_EMIT closed();
}

void TConnectionSettingsPanel::placeAtRight()
{
    // The full width is used, not the current one, so the panel keeps its place while it grows
    // from its left edge. For a parent 1000 wide, a full width of 404 and a gap of 8, x is 588.
    if (QWidget *area = parentWidget())
        move(area->width() - m_fullSize.width() - kRightGap, kTop);
}

bool TConnectionSettingsPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Only the parent's resizes move the panel; the event still goes on to the base class.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        placeAtRight();
    return QFrame::eventFilter(watched, event);
}

void TConnectionSettingsPanel::keyPressEvent(QKeyEvent *event)
{
    // Keys with modifiers, and keys while the panel is closed or closing, go to the base class.
    if (isOpen() && event->modifiers() == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // A button that has the focus is pressed by Enter ("Отмена" cancels, "<<" opens
            // the folder browser); elsewhere Enter is "ОК".
            if (auto *button = qobject_cast<QPushButton *>(focusWidget())) {
                // A disabled button that has the focus, such as "Найти" during a search, swallows
                // Enter, so the settings are not applied by accident.
                if (button->isEnabled())
                    button->click();
                return;
            }
            BitBtn1Click();
            return;
        case Qt::Key_Escape:
            // Escape cancels like "Отмена": the typed values stay in the fields but are not
            // applied.
            BitBtn2Click();
            return;
        default:
            break;
        }
    }
    // Every other key goes to the base class as usual.
    QFrame::keyPressEvent(event);
}

} // namespace zef
