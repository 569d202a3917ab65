#pragma once
// "TVD5_Form": the meter's console, an on-screen copy of the meter's front. It shows what the
// meter's display shows (the console cycle of the meter session polls it), the model, number
// and version plates, and sends a key to the meter when one of its keys is clicked or the
// matching key of the keyboard is released: Enter, Esc, Space (the meter's menu key), Left,
// Right and Down. One key waits at a time; a second one before the next tick replaces it.
//
// The window has no frame and the shape of the meter; it is dragged by its picture and holds
// at the edges of the work area until the mouse has moved more than 10 pixels away. A right
// click opens its menu: "Синхронизация времени" (after a question) and "Запуск счета"
// (also Ctrl+S while the console has the focus). Both act on the console's meter only.
//
// It works as a top-level window or inside the meter screen's work area alike.

#include <QWidget>

#include <array>

class QAbstractButton;
class QAction;
class QFrame;
class QLabel;
class QMenu;

namespace zef {

class Look;
class MeterSession;
class Shell;

class TVD5_Form : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 702;
    static constexpr int kClientHeight = 655;
    static constexpr int kSnapDistance = 10;
    static inline const QString kTimeSyncQuestion =
        QStringLiteral("Вы действительно хотите синхронизировать время на приборе?");
    static inline const QString kStartCountingQuestion =
        QStringLiteral("Запустить счет на приборе? Запуск счета нельзя отменить.");

    // `keySet` is the skin's: 0 the desktop layout, 1 and 2 the touch layouts.
    TVD5_Form(MeterSession &session, Shell &shell, int keySet = 0, QWidget *parent = nullptr);

    int keySet() const { return m_keySet; }
    // Shows the key set 0..2 and the front of that size.
    void setKeySet(int set);
    // The pictures of the front and keys come from `look` (the skin's "imgVD5", "imgYKT" and
    // "VDcancel".."VDsh"); without one, or when its pack lacks them, the front is drawn here.
    void setLook(const Look *look);
    // The picture of the session's meter family: imgVD5, or imgYKT for the ЮК meters.
    void showMeterFamily();

    QAbstractButton *keyButton(int key, int set) const;
    QLabel *displayText() const { return m_text; }   // StaticText1
    QLabel *cursorText() const { return m_cursor; }  // StaticText4
    QMenu *popupMenu() const { return m_menu; }      // PopupMenu1
    QAction *timeSyncAction() const { return m_timeSync; }       // N1
    QAction *startCountingAction() const { return m_startCounting; }  // NStartCounters

    // PopupMenu1 with its Ctrl+S is taken away while the settings window opened from the
    // console's settings key is open, and given back when it closes.
    void setPopupMenuEnabled(bool enabled);
    bool isPopupMenuEnabled() const { return m_popupEnabled; }

    // A key of the meter: it waits for the next tick of the console cycle.
    void LeftBtnClick(int code);
    void N1Click();
    void NStartCountersClick();

Q_SIGNALS:
    // The settings-window key on the picture was clicked (the meter screen opens or closes
    // the settings window).
    void settingsKeyClicked();

protected:
    void showEvent(QShowEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildKeys();
    void applyLayout();
    void showDisplay();
    void showIdentity();
    void clickKey(int key);
    void pictureMouseDown(const QPointF &at, Qt::MouseButton button);
    void pictureMouseMove(const QPointF &at);
    void pictureMouseUp();
    QRect workArea() const;

    MeterSession &m_session;
    Shell &m_shell;
    int m_keySet = 0;
    const Look *m_look = nullptr;
    bool m_ykFamily = false;

    QLabel *m_imgVD5 = nullptr;
    QLabel *m_imgYKT = nullptr;
    QLabel *m_modelST = nullptr;
    QLabel *m_numST = nullptr;
    QLabel *m_verST = nullptr;
    QFrame *m_displayPnl = nullptr;
    QLabel *m_text = nullptr;
    QLabel *m_cursor = nullptr;
    std::array<std::array<QAbstractButton *, 7>, 3> m_keys{};
    QMenu *m_menu = nullptr;
    QAction *m_timeSync = nullptr;
    QAction *m_startCounting = nullptr;
    bool m_popupEnabled = true;

    // Dragging by the picture.
    bool m_dragging = false;
    bool m_moveX = false;
    bool m_moveY = false;
    QPointF m_drag;
    QRect m_workArea;
};

} // namespace zef
