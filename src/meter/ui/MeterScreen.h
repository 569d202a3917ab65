#pragma once
// "Panel13": the screen of one meter, opened by a click on its tile. A menu on the left
// ("Panel14") names the meter (heating system, model, serial number) and leads back to the
// home screen; the work area ("Panel4") holds the meter's views.

#include <QWidget>

class QLabel;
class QToolButton;

namespace zef {

struct TMeterEntry;

class MeterScreen : public QWidget {
    Q_OBJECT
public:
    explicit MeterScreen(QWidget *parent = nullptr);

    QWidget *menu() const { return m_menu; }
    QWidget *workArea() const { return m_workArea; }
    QLabel *Label34() const { return m_label34; }
    QLabel *Label40() const { return m_label40; }
    QLabel *Label41() const { return m_label41; }
    QToolButton *homeButton() const { return m_homeButton; }

    // Shows the meter's heating system, model with modification and serial number.
    void showMeter(const TMeterEntry &entry);

    // Skin index of zef.ini: the touch skins (1, 2) have a wider menu and a larger button.
    void applySkin(int skin);
    int skin() const { return m_skin; }

    void Panel13Resize();

Q_SIGNALS:
    // "Главное\r\nменю" was pressed.
    void homeRequested();
    // The screen was laid out again; the progress panel centres itself on this area.
    void workAreaChanged(const QRect &area);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_skin = 0;
    QWidget *m_menu = nullptr;
    QWidget *m_workArea = nullptr;
    QLabel *m_label34 = nullptr;
    QLabel *m_label40 = nullptr;
    QLabel *m_label41 = nullptr;
    QToolButton *m_homeButton = nullptr;
};

} // namespace zef
