#pragma once
// The mnemonic diagram of a meter's heating circuit as data: every piece of the drawing (pipes,
// wires, frames, pictures, titles and the value labels) with its object name and its place on
// a kDiagramSize area, and the rules that show, hide and move pieces by the meter's
// modification (the return flow meter, the return temperature sensor's two positions, the heat
// source with the make-up line). The page draws what this says; pictures are named for the
// Look, so a skin can replace each of them.

#include <QList>
#include <QRect>
#include <QSize>

#include <span>

namespace zef {

inline constexpr QSize kDiagramSize{820, 560};

struct DiagramElement {
    enum Kind {
        Pipe,     // a filled bar in `content`'s colour (#rrggbb)
        Wire,     // a thin line in `content`'s colour
        Frame,    // an outlined box in `content`'s colour
        Picture,  // the Look's picture named `content`
        Title,    // the fixed text `content`
        Value,    // a value label (MeterDiagramTexts)
    };
    const char *name;  // object name
    Kind kind;
    QRect place;       // as drawn before the modification's rules
    const char *content = nullptr;
};

// Every piece, in drawing order (later ones lie on top).
std::span<const DiagramElement> DiagramElements();

struct DiagramPlacement {
    const char *name;
    bool visible = true;
    QRect place;
};

// UpdateDiagramLayout: every piece's visibility and place for `modification` (0..7; others
// are taken as 0):
//  - 1..7 show the return flow meter with its wiring, G2 and M2; 0 hides them;
//  - 0, 1, 2 and 5 show the return temperature sensor in its first position (t2 at x 511),
//    3 and 4 in its second (t2 at x 428); 6 and 7 show neither (t2 stays);
//  - 2 and 6 draw the heat source and the make-up line, start both pipes at x 120 (else 136)
//    and put the direction marks at the pipes' right end (x 763, else x 83);
//  - 2 has the wide make-up line (305, riser at x 464; else 161 and x 320) and the return
//    flow meter on it (y 450, else 345).
QList<DiagramPlacement> UpdateDiagramLayout(int modification);

} // namespace zef
