#pragma once
// The diagram of the home screen ("Panel7"): the background with the computer (Image7), the
// panel's picture of its kind and generation (Image3, Image22, Image23) with its caption
// (Label35) and serial number (Label36), the line from the panel to the computer (Image9)
// with the link indicator (Image2), the bus stub under the panel (Image8), and one tile per
// meter (SensorTiles) hanging from the bus in one or two rows. A diagram larger than the home
// screen shrinks as a whole to fit it (DiagramScale).

#include "panel/ui/DiagramScale.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QLabel;
class QWidget;

namespace zef {

class Look;
class MeterTable;
class PictureLabel;
class TSensor;
struct PanelState;

class HomeDiagram : public QObject {
    Q_OBJECT
public:
    // The pictures are the look's, taken again when it changes.
    HomeDiagram(QWidget *home, const Look &look);
    ~HomeDiagram() override;

    QWidget *home() const { return m_home; }
    PictureLabel *Image7() const { return m_background; }
    PictureLabel *Image3() const { return m_image3; }
    PictureLabel *Image22() const { return m_image22; }
    PictureLabel *Image23() const { return m_image23; }
    PictureLabel *Image8() const { return m_image8; }
    PictureLabel *Image9() const { return m_image9; }
    PictureLabel *Image2() const { return m_image2; }
    QLabel *Label35() const { return m_label35; }
    QLabel *Label36() const { return m_label36; }

    // A connect starts: caption and serial cleared, pictures, lines and the indicator hidden,
    // every tile destroyed.
    void clear();
    // The panel's state was read: the picture of its kind and generation, the lines placed for
    // it, the caption and the serial number.
    void showPanel(const PanelState &panel);
    // One tile per non-empty cell, in cell order.
    void buildTiles(const MeterTable &meters);
    // The tile of the k-th meter (null when there is none).
    TSensor *tile(int k) const;
    int tileCount() const { return static_cast<int>(m_tiles.size()); }

    // The link to the panel was lost or could not be opened: the link's mark and every meter's
    // mark say "not answered" until the link answers again (false restores them).
    void setLinkLost(bool lost);
    bool linkLost() const { return m_linkLost; }

    // The diagram's scale: 1 when it fits the home screen at its own size.
    const DiagramScale &scale() const { return m_scale; }

Q_SIGNALS:
    // A panel picture was clicked: open the panel-management screen.
    void panelClicked();
    // A meter tile was clicked.
    void meterClicked(int cell);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void takePictures();
    void layoutBackground();
    // Fits the diagram into the home screen and redraws the background for it.
    void fit();

    QWidget *m_home;
    const Look &m_look;
    PictureLabel *m_background = nullptr;
    PictureLabel *m_image3 = nullptr;
    PictureLabel *m_image22 = nullptr;
    PictureLabel *m_image23 = nullptr;
    PictureLabel *m_image8 = nullptr;
    PictureLabel *m_image9 = nullptr;
    PictureLabel *m_image2 = nullptr;
    QLabel *m_label35 = nullptr;
    QLabel *m_label36 = nullptr;
    std::vector<std::unique_ptr<TSensor>> m_tiles;  // SensorTiles
    DiagramScale m_scale;
    QSize m_backgroundFor;
    double m_backgroundScale = 0;
    bool m_linkLost = false;
};

} // namespace zef
