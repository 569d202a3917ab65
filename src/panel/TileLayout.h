#pragma once
// Where the parts of the k-th meter tile go on the home screen's diagram: seven tiles on the
// first row, 176 pixels apart, the rest on a second row 80 pixels lower and half a step
// (88 pixels) further right, each hanging from the panel's bus line.

#include <QPoint>
#include <QRect>

namespace zef {

struct TilePlacement {
    QPoint image;        // the meter picture's top left (its size is the picture's)
    QRect line1;         // the vertical line from the bus to the meter
    QRect line2;         // the stretch of bus line leading to it
    bool line2Visible = true;
    QPoint text1;        // heating system
    QPoint text2;        // model and modification
    QPoint text3;        // "№" + serial
    QPoint state;        // the answered / not answered picture
};

constexpr int kTileStep = 176;
constexpr int kTileRowDrop = 80;
constexpr int kTilesPerRow = 7;
constexpr int kTileTextWidth = 100;

TilePlacement PlaceTile(int k);

} // namespace zef
