#pragma once
// "Изменение списка приборов": the dialog that changes one cell of the panel's meter list —
// the meter's serial number (hex) and its heating system. It only collects the values; the
// meter-list page decides what to write.

#include <QDialog>

#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace zef {

class TFormAddVD : public QDialog {
    Q_OBJECT
public:
    static constexpr int kSerialTextLength = 10;  // "Серийный номер" holds at most 10 characters

    explicit TFormAddVD(QWidget *parent = nullptr);

    // Fills the fields for a cell: the number, the serial in hex without leading zeros ("0" for
    // an empty cell) and the system selected (nothing selected for a system without a name).
    void fill(int cell, quint32 serial, int system);

    // The serial number typed, when it is a hex number of at most 8 significant digits.
    std::optional<quint32> serial() const;
    // Index of the system chosen, -1 when none is.
    int systemIndex() const;


    QLineEdit *cellEdit() const { return m_cell; }
    QLineEdit *serialEdit() const { return m_serial; }
    QComboBox *systemBox() const { return m_system; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

    // The least width that shows `title` whole in the window's title bar.
    static int TitleWidth(const QString &title);

public Q_SLOTS:
    // OK: refused with a message while the serial number is not a valid one; the dialog
    // stays open on the field.
    void accept() override;

private:
    QLineEdit *m_cell = nullptr;
    QLineEdit *m_serial = nullptr;
    QComboBox *m_system = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace zef
