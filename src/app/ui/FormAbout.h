#pragma once
// The About box ("О программе"): what the program is for and its version. A click anywhere
// on it closes it.

#include <QDialog>

class QLabel;

namespace zef {

class TFormAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFormAbout(QWidget *parent = nullptr);

    QString descriptionText() const;
    QString versionText() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_description;
    QLabel *m_version;
};

} // namespace zef
