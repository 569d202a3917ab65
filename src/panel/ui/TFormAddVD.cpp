/*
 * A modal dialog that edits one cell of the meter list: a read-only cell number, a hex serial
 * field limited to kSerialTextLength characters, and a fixed list of system names. fill loads a
 * cell's values and puts the cursor in the serial field. accept keeps the dialog open until
 * ParseSerialText takes the serial. After that the caller reads serial() and systemIndex().
 */
#include "panel/ui/TFormAddVD.h"

#include "controls/ui/CenteredMessageDlg.h"
#include "link/Frames.h"
#include "panel/NameTables.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zef {

TFormAddVD::TFormAddVD(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormAddVD"));
    setWindowTitle(QStringLiteral("Изменение списка приборов"));
    setModal(true);

    m_cell = new QLineEdit(this);
    m_cell->setObjectName(QStringLiteral("CellEdit"));
    m_cell->setReadOnly(true);
    m_serial = new QLineEdit(this);
    m_serial->setObjectName(QStringLiteral("SerialEdit"));
    m_serial->setMaxLength(kSerialTextLength);
    m_system = new QComboBox(this);
    m_system->setObjectName(QStringLiteral("SystemBox"));
    m_system->setEditable(false);
    // Item i is SystemName(i), so a combo index is the system number itself; fill and systemIndex
    // rely on this to map the index both ways.
    for (int i = 0; i < SystemCount(); ++i)
        m_system->addItem(SystemName(i));

    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Номер ячейки"), m_cell);
    fields->addRow(QStringLiteral("Серийный номер"), m_serial);
    fields->addRow(QStringLiteral("Тип системы"), m_system);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("OkButton"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_cancel->setObjectName(QStringLiteral("CancelButton"));
    connect(m_ok, &QPushButton::clicked, this, &TFormAddVD::accept);
    connect(m_cancel, &QPushButton::clicked, this, &TFormAddVD::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    // Wide enough for its whole title: window managers draw titles in a bold font and put
    // the icon and the close, minimise and maximise buttons beside it.
    setMinimumWidth(TitleWidth(windowTitle()));
}

int TFormAddVD::TitleWidth(const QString &title)
{
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    // Multiplying before dividing keeps the 5/4 margin in integer arithmetic: a title 200 px wide
    // gives 200*5/4 + 160 = 410.
    return QFontMetrics(titleFont).horizontalAdvance(title) * 5 / 4 + 160;
}

void TFormAddVD::fill(int cell, quint32 serial, int system)
{
    m_cell->setText(QString::number(cell));
    m_serial->setText(SerialText(serial));
    // A system outside the combo's items, for example -1 or count(), selects index -1. The box is
    // then blank and systemIndex() returns -1 until the user picks one.
    m_system->setCurrentIndex(system >= 0 && system < m_system->count() ? system : -1);
    m_serial->setFocus();
    // With the old serial selected, the first key typed replaces it.
    m_serial->selectAll();
}

std::optional<quint32> TFormAddVD::serial() const
{
    return ParseSerialText(m_serial->text());
}

int TFormAddVD::systemIndex() const
{
    return m_system->currentIndex();
}

void TFormAddVD::accept()
{
    // serial() parses the field's current text on each call; an empty optional means the text is
    // not an acceptable serial.
    if (!serial()) {
        CenteredMessageDlg(QStringLiteral("Серийный номер прибора - шестнадцатеричное число не длиннее 8 цифр "
                                          "(0-9, A-F)"),
                           MsgDlgType::Warning, QMessageBox::Ok);
        m_serial->setFocus();
        m_serial->selectAll();
        // Returning without QDialog::accept leaves the dialog open and exec() still running, with
        // the cursor back in the serial field.
        return;
    }
    QDialog::accept();
}

} // namespace zef
