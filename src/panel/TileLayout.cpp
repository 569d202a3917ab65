/*
 * Builds each tile's placement from the fixed coordinates of tile 0 and shifts them by the tile's
 * index.
 */
#include "panel/TileLayout.h"

namespace zef {

TilePlacement PlaceTile(int k)
{
    TilePlacement p;
    p.image = {25, 400};
    p.line1 = QRect(53, 344, 4, 56);
    p.line2 = QRect(53, 344, 180, 4);
    p.text1 = {7, 528};
    p.text2 = {7, 552};
    p.text3 = {7, 576};
    p.state = {65, 375};

    if (k == 0) {
        // The first meter hangs straight from the panel: a line twice as long, no bus stretch.
        p.line1.moveTop(p.line1.top() - p.line1.height());
        p.line1.setHeight(p.line1.height() * 2);
        p.line2Visible = false;
    } else if (k < kTilesPerRow) {
        // For k = 3, dx = 528, so the picture moves from x 25 to 553. The bus stretch moves only
        // 352 (k − 1 steps), so it runs from the previous tile's drop line to this one.
        const int dx = kTileStep * k;
        p.image += QPoint(dx, 0);
        p.line1.translate(dx, 0);
        p.text1 += QPoint(dx, 0);
        p.text2 += QPoint(dx, 0);
        p.text3 += QPoint(dx, 0);
        p.state += QPoint(dx, 0);
        p.line2.translate(kTileStep * (k - 1), 0);
    } else {
        // For k = 7 the shift is (88, 80). The vertical line keeps its top on the bus and grows by
        // 80 to reach the lowered tile, while line2 stays where it was first placed.
        const QPoint shift(kTileStep * (k - kTilesPerRow) + kTileStep / 2, kTileRowDrop);
        p.image += shift;
        p.text1 += shift;
        p.text2 += shift;
        p.text3 += shift;
        p.state += shift;
        p.line1.setHeight(p.line1.height() + kTileRowDrop);
        p.line1.translate(shift.x(), 0);
    }
    return p;
}

} // namespace zef
