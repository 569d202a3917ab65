#pragma once
// " Пульт  прибора": the panel's own display and keypad on the panel-management screen. The
// picture and the key set follow the panel kind and firmware generation; the two display
// lines and the cursor show what the panel console (polled by its timer while this page is
// chosen) last read; a key press waits in the console for its next poll.

#include <QWidget>

#include <array>

class QLabel;
class QToolButton;

namespace zef {

class Look;
class PanelConsole;
class PictureLabel;
struct PanelState;

class PanelConsolePage : public QWidget {
    Q_OBJECT
public:
    // Background picture index: Image1 (ЗЕФ-1 before 02.00), Image25 (ЮК-ДУ), Image26 (ЗЕФ-1 02.00 on).
    enum Background { Image1, Image25, Image26 };

    // The picture and keys follow `panel` at each PreparePanelConsole() (the shell calls it
    // once a connect has read the panel's state) and the look at each change.
    PanelConsolePage(PanelConsole &console, const PanelState &panel, Look &look, QWidget *parent = nullptr);

    // Which picture and key set a panel gets: SpeedButton1..8 only on the first-generation ЗЕФ-1.
    static Background BackgroundFor(const PanelState &panel);

    Background background() const { return m_background; }

    QWidget *consolePanel() const { return m_panel2; }
    QLabel *line1Label() const { return m_label15; }
    QLabel *line2Label() const { return m_label19; }
    QLabel *cursorLabel() const { return m_label18; }
    // Key buttons by tag 1..8 of the first (SpeedButton1..8) or second (SpeedButton13..20) set.
    QToolButton *key(int set, int tag) const;

public Q_SLOTS:
    // Shows the picture and key set of the connected panel, sizes the console picture and
    // places the display labels on it. Called after the panel's state was read.
    void PreparePanelConsole();
    // All sixteen key buttons: the key of the button's tag waits for the next poll.
    void SpeedButton1Click();
    // Copies the console's lines and cursor into the display labels.
    void showDisplay();

    // The PC keyboard stands in for the panel's keys, as on the meter console: Enter, Esc
    // (Cancel), Space (System) and the arrows Left, Right and Down. The tag of a key, 0 for
    // none.
    static int TagOfKey(int qtKey);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placePanel2();

    PanelConsole &m_console;
    const PanelState &m_panel;
    Background m_background = Image1;
    Look &m_look;
    QWidget *m_panel2 = nullptr;
    std::array<PictureLabel *, 3> m_images{};
    std::array<std::array<QToolButton *, 8>, 2> m_keys{};
    QLabel *m_label15 = nullptr;
    QLabel *m_label19 = nullptr;
    QLabel *m_label18 = nullptr;
};

} // namespace zef
