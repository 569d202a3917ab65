#pragma once
// One meter tile on the home screen's diagram: the meter picture (a click opens the meter's
// console), its drop line from the bus, the stretch of bus leading to it, three texts
// (heating system, model, serial number) and the answered / not answered mark. The parts lie
// on the home screen itself; destroying the tile destroys them.

#include "controls/ui/PictureLabel.h"

#include <QLabel>
#include <QObject>
#include <QPointer>

namespace zef {

class DiagramScale;
class Look;
struct TMeterEntry;

class TSensor : public QObject {
    Q_OBJECT
public:
    // The k-th tile (0 on) for the meter of a cell, its parts placed on home at the diagram's
    // scale. The tile's owner keeps it (it has no parent) and the scale; its parts are
    // children of home.
    TSensor(QWidget *home, const TMeterEntry &entry, int k, DiagramScale &scale, const Look &look);
    ~TSensor() override;

    int cell() const { return m_cell; }
    int index() const { return m_k; }

    PictureLabel *Image() const { return m_image; }
    PictureLabel *ImageLine1() const { return m_line1; }
    PictureLabel *ImageLine2() const { return m_line2; }
    QLabel *Text1() const { return m_text1; }
    QLabel *Text2() const { return m_text2; }
    QLabel *Text3() const { return m_text3; }
    PictureLabel *ImageState() const { return m_state; }

    // The meter's check has started: the mark says "not answered yet" (still hidden).
    void probeStarted();
    // The check is over: the model label when the meter answered, and the mark is shown.
    void probed(bool answered, const TMeterEntry &entry);
    // The link to the panel was lost: the mark says "not answered" whatever the check said;
    // back, it shows the check's outcome again.
    void setLinkLost(bool lost);
    bool showsAnswered() const { return m_answered && !m_linkLost; }

Q_SIGNALS:
    // The meter picture was clicked.
    void clicked(int cell);

private:
    int m_cell;
    int m_k;
    DiagramScale &m_scale;
    const Look &m_look;
    QPointer<PictureLabel> m_image;
    QPointer<PictureLabel> m_line1;
    QPointer<PictureLabel> m_line2;
    QPointer<QLabel> m_text1;
    QPointer<QLabel> m_text2;
    QPointer<QLabel> m_text3;
    QPointer<PictureLabel> m_state;
    bool m_answered = false;
    bool m_linkLost = false;
};

} // namespace zef
