#pragma once
// The exchange log window ("Протокол работы"): every frame sent to the panel and every answer
// accepted from it, one hex line each. It logs only while it is shown and "протокол обмена в
// LOG" is ticked; frames exchanged while it is hidden never appear.

#include "link/ExchangeLog.h"

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;

namespace zef {

class PanelLink;

class TProtocolForm : public QWidget {
    Q_OBJECT
public:
    explicit TProtocolForm(QWidget *parent = nullptr);

    // Logs the frames the link sends and the answers it hands to its callers.
    void attachTo(PanelLink *link);

    void LogFrame(const QByteArray &bytes, LogDirection direction);

    QString logText() const;
    QCheckBox *CheckBox1;
    QPushButton *BitBtn1;
    QPlainTextEdit *Memo1;

public Q_SLOTS:
    void BitBtn1Click();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QGroupBox *m_controls;
};

} // namespace zef
