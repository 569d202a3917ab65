#pragma once
// "Panel19": the mnemonic diagram of the open meter's heating circuit, with its readings on
// it. The pieces and their places come from the diagram's data (MeterDiagramLayout), laid out
// for the meter's modification each time the page is shown; the pictures are the Look's, so
// a skin can replace them; pipes, wires and frames are painted here. The texts follow the
// session's live readings (MeterLiveValues), which the console's diagram mode polls while the
// page is on screen; while the readings are stale the values are greyed and a mark says that
// the meter does not answer.

#include <QWidget>

class QLabel;

namespace zef {

class Look;
class MeterSession;

class MeterDiagramPage : public QWidget {
    Q_OBJECT
public:
    MeterDiagramPage(MeterSession &session, Look &look, QWidget *parent = nullptr);

    // The screen shows the page: laid out for the open meter, its texts as read so far.
    void showMeter();

    // A piece of the drawing by its object name (Shape1, Image10, Label57, ...).
    QWidget *piece(const char *name) const;
    QLabel *label(const char *name) const;
    // The mark shown while the readings are stale.
    QLabel *staleMark() const { return m_staleMark; }
    int modification() const { return m_modification; }

private:
    void build();
    void takePictures();
    void updateTexts();
    void applyLayout(int modification);

    MeterSession &m_session;
    Look &m_look;
    QWidget *m_canvas = nullptr;
    QLabel *m_staleMark = nullptr;
    int m_modification = 0;
};

} // namespace zef
