/*
 * Keeps the diagram as one constant table of pieces and derives each modification's layout from it
 * with two rule tables. UpdateDiagramLayout turns the modification into a single bit. It then
 * copies every piece, in table order, as visible at its base place. Each show rule that names the
 * piece then sets its visibility, and each move rule that names it changes one coordinate. The
 * base table is never written, so layouts for different modifications never affect one another,
 * and a piece named by no rule stays visible where the table puts it.
 */
#include "meter/MeterDiagramLayout.h"

#include <QByteArrayView>

namespace zef {

namespace {

using E = DiagramElement;

// Pipes, wires and frames take these #rrggbb strings as their content, and several pieces share
// each one.
constexpr const char *kSupply = "#ff8c00";
constexpr const char *kReturn = "#ffc080";
constexpr const char *kThird = "#9fa8da";
constexpr const char *kMakeUp = "#5c9ded";
constexpr const char *kColdWater = "#8fd0ff";
constexpr const char *kWiring = "#404040";
constexpr const char *kSource = "#a0522d";

// A QRect here is {x, y, width, height}. Names must match those in kShowRules and kMoveRules
// character for character, since a rule whose name matches no piece changes nothing. Value pieces
// leave content null.
const E kElements[] = {
    // The heat source with its connections to the pipes.
    {"Shape27", E::Frame, {10, 120, 100, 290}, kSource},
    {"Label47", E::Title, {15, 126, 90, 34}, "Источник\nтеплоты"},
    {"Image14", E::Picture, {30, 220, 60, 80}, "diagramHeatSource"},
    {"Shape28", E::Pipe, {110, 158, 12, 14}, kSupply},
    {"Shape29", E::Pipe, {110, 358, 12, 14}, kReturn},
    // Supply, third and return pipelines.
    {"Shape1", E::Pipe, {136, 158, 624, 14}, kSupply},
    {"Label38", E::Title, {150, 134, 100, 18}, "Подающий"},
    {"Shape3", E::Pipe, {136, 262, 624, 10}, kThird},
    {"Label42", E::Title, {150, 226, 100, 34}, "3-й\nтрубопровод"},
    {"Shape2", E::Pipe, {136, 358, 624, 14}, kReturn},
    {"Label39", E::Title, {150, 376, 100, 18}, "Обратный"},
    // The make-up line, its riser into the return pipe, and the cold water feeding it.
    {"Shape24", E::Pipe, {159, 463, 161, 14}, kMakeUp},
    {"Shape26", E::Pipe, {320, 372, 10, 105}, kMakeUp},
    {"Shape25", E::Pipe, {20, 465, 100, 10}, kColdWater},
    {"Image21", E::Picture, {120, 455, 36, 30}, "diagramPump"},
    {"Label48", E::Title, {165, 492, 110, 18}, "Подпиточный"},
    {"Label46", E::Title, {10, 500, 150, 50}, "Холодная вода,\nиспользуемая\nдля подпитки"},
    // Flow direction marks at the pipes' ends.
    {"Image13", E::Picture, {83, 150, 36, 30}, "diagramArrowRight"},
    {"Image15", E::Picture, {83, 350, 36, 30}, "diagramArrowLeft"},
    // Flow meters.
    {"Image6", E::Picture, {250, 145, 48, 40}, "diagramFlowMeter"},
    {"Label43", E::Title, {304, 184, 30, 16}, "G1"},
    {"Image12", E::Picture, {250, 247, 48, 40}, "diagramFlowMeter"},
    {"Label45", E::Title, {304, 284, 30, 16}, "G3"},
    {"Shape19", E::Wire, {272, 300, 2, 45}, kWiring},
    {"Shape20", E::Wire, {272, 300, 70, 2}, kWiring},
    {"Shape21", E::Wire, {340, 190, 2, 112}, kWiring},
    {"Image10", E::Picture, {250, 345, 48, 40}, "diagramFlowMeter"},
    {"Label44", E::Title, {304, 326, 30, 16}, "G2"},
    // Temperature sensors and pressure gauges.
    {"Image16", E::Picture, {520, 126, 20, 34}, "diagramThermometer"},
    {"Image17", E::Picture, {625, 128, 30, 30}, "diagramGauge"},
    {"Shape6", E::Wire, {529, 372, 2, 6}, kWiring},
    {"Shape7", E::Wire, {522, 376, 16, 2}, kWiring},
    {"Image18", E::Picture, {520, 378, 20, 34}, "diagramThermometer"},
    {"Shape22", E::Wire, {446, 372, 2, 6}, kWiring},
    {"Shape23", E::Wire, {439, 376, 16, 2}, kWiring},
    {"Image20", E::Picture, {437, 378, 20, 34}, "diagramThermometer"},
    {"Image19", E::Picture, {625, 374, 30, 30}, "diagramGauge"},
    // The values.
    {"Label54", E::Value, {10, 8, 170, 18}},
    {"Label55", E::Value, {10, 28, 170, 18}},
    {"Label64", E::Value, {190, 8, 170, 18}},
    {"Label65", E::Value, {190, 28, 170, 18}},
    {"Label66", E::Value, {370, 8, 170, 18}},
    {"Label67", E::Value, {370, 28, 170, 18}},
    {"Label56", E::Value, {550, 8, 200, 18}},
    {"Label63", E::Value, {740, 52, 70, 54}},
    {"Label57", E::Value, {240, 72, 70, 54}},
    {"Label59", E::Value, {511, 72, 70, 54}},
    {"Label61", E::Value, {610, 72, 70, 54}},
    {"Label58", E::Value, {240, 395, 70, 54}},
    {"Label60", E::Value, {511, 414, 70, 54}},
    {"Label62", E::Value, {610, 414, 70, 54}},
};

// Modifications as bits: bit m stands for modification m.
constexpr quint8 Mods(std::initializer_list<int> mods)
{
    // Each listed m sets bit 1 << m, so {2, 6} gives 0x04 | 0x40 = 0x44; m must lie in 0..7 to fit
    // the byte.
    quint8 bits = 0;
    for (int m : mods)
        bits = quint8(bits | (1u << m));
    return bits;
}

// The masks come to 0xFE, 0x27, 0x18, 0x44 and 0x04. Modifications 6 and 7 are in neither sensor
// mask, so both sensor groups are hidden for them.
constexpr quint8 kSecondFlow = Mods({1, 2, 3, 4, 5, 6, 7});
constexpr quint8 kSensorFirst = Mods({0, 1, 2, 5});
constexpr quint8 kSensorSecond = Mods({3, 4});
constexpr quint8 kHeatSource = Mods({2, 6});
constexpr quint8 kWideMakeUp = Mods({2});

// A group of pieces shown only for some modifications.
struct ShowRule {
    quint8 mods;
    QList<const char *> names;
};
// A piece's visibility comes from the last rule in this list that names it, because each matching
// rule overwrites it. The two heat-source groups share one mask, so they always show and hide
// together.
const ShowRule kShowRules[] = {
    {kSecondFlow, {"Image10", "Label44", "Shape19", "Shape20", "Shape21", "Label58", "Label66"}},
    {kSensorFirst, {"Shape6", "Shape7", "Image18"}},
    {kSensorSecond, {"Shape22", "Shape23", "Image20"}},
    {kHeatSource, {"Shape27", "Label47", "Shape28", "Shape29", "Image14"}},
    {kHeatSource, {"Shape24", "Shape26", "Label48", "Image21", "Shape25", "Label46"}},
};

// A coordinate that takes one value for some modifications and another for the rest.
struct MoveRule {
    // With X, a move of Shape1 would keep width 624. With Left, setLeft(120) keeps the right edge
    // at 759 (136 + 624 − 1), so the width grows to 640.
    enum Field { X, Y, Width, Left };  // Left moves the left edge and keeps the right one
    const char *name;
    Field field;
    quint8 mods;
    // Used when the modification's bit is in mods; otherwise is used for every other modification.
    int inMods;
    int otherwise;
};
// Each otherwise value equals the piece's base place in kElements. A modification outside a rule's
// mask therefore leaves the piece where the table draws it, while, for example, modification 3
// moves Label60 to x 428.
const MoveRule kMoveRules[] = {
    {"Label60", MoveRule::X, kSensorSecond, 428, 511},
    {"Shape1", MoveRule::Left, kHeatSource, 120, 136},
    {"Shape2", MoveRule::Left, kHeatSource, 120, 136},
    {"Image13", MoveRule::X, kHeatSource, 763, 83},
    {"Image15", MoveRule::X, kHeatSource, 763, 83},
    {"Shape24", MoveRule::Width, kWideMakeUp, 305, 161},
    {"Shape26", MoveRule::X, kWideMakeUp, 464, 320},
    {"Image10", MoveRule::Y, kWideMakeUp, 450, 345},
};

// Compares the names' characters, not their pointers, because equal literals need not share one
// address.
bool Same(const char *a, const char *b)
{
    return QByteArrayView(a) == QByteArrayView(b);
}

} // namespace

// The span views the static table directly, so it stays valid for the whole run and nothing is
// copied.
std::span<const DiagramElement> DiagramElements()
{
    return kElements;
}

QList<DiagramPlacement> UpdateDiagramLayout(int modification)
{
    // A modification outside 0..7, such as −1 or 9, takes bit 0. Modification 6 gives 0x40.
    const quint8 bit = quint8(1u << (modification >= 0 && modification <= 7 ? modification : 0));
    QList<DiagramPlacement> placements;
    for (const DiagramElement &e : kElements) {
        DiagramPlacement p{e.name, true, e.place};
        // Visible exactly when the rule's mask has the bit; e.g. Image10 under kSecondFlow is
        // hidden only for modification 0.
        for (const ShowRule &rule : kShowRules)
            for (const char *name : rule.names)
                if (Same(name, e.name))
                    p.visible = rule.mods & bit;
        // Several rules could name one piece, and they apply in list order; each rule changes only
        // its own coordinate.
        for (const MoveRule &rule : kMoveRules) {
            if (!Same(rule.name, e.name))
                continue;
            const int value = rule.mods & bit ? rule.inMods : rule.otherwise;
            switch (rule.field) {
            case MoveRule::X: p.place.moveLeft(value); break;
            case MoveRule::Y: p.place.moveTop(value); break;
            case MoveRule::Width: p.place.setWidth(value); break;
            case MoveRule::Left: p.place.setLeft(value); break;
            }
        }
        placements.append(p);
    }
    return placements;
}

} // namespace zef
