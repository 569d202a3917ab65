// The mnemonic diagram's data: which pieces each modification shows and where, and the value
// texts with their first captions until the meter answers.
#include "meter/MeterDiagramLayout.h"
#include "meter/MeterDiagramTexts.h"

#include <QByteArrayView>
#include <QLocale>
#include <QSet>

#include <gtest/gtest.h>

using namespace zef;

namespace {

// Returns the first placement whose name equals `name`. If none matches, it records a non-fatal
// failure and returns a default placement, so the test goes on to its other checks.
DiagramPlacement Find(const QList<DiagramPlacement> &layout, const char *name)
{
    for (const DiagramPlacement &p : layout)
        if (QByteArrayView(p.name) == QByteArrayView(name))
            return p;
    ADD_FAILURE() << "no piece " << name;
    return {};
}

// Returns the text of the first entry with the given label. A missing label is a recorded failure
// with an empty string.
QString TextOf(const QList<DiagramText> &texts, const char *label)
{
    for (const DiagramText &t : texts)
        if (QByteArrayView(t.label) == QByteArrayView(label))
            return t.text;
    ADD_FAILURE() << "no label " << label;
    return {};
}

} // namespace

TEST(DiagramLayout, PiecesByModification)
{
    // One row per modification 0..7. The flags give which groups of pieces are shown, and the
    // numbers give expected positions: t2's label x, the pipes' left x, the marks' x, the make-up
    // pipe's width, the riser's x and the return meter's y.
    struct Case {
        int m;
        bool secondFlow, sensorFirst, sensorSecond, source;
        int t2x, pipeLeft, marksX, makeUpWidth, riserX, returnMeterY;
    } cases[] = {
        {0, false, true, false, false, 511, 136, 83, 161, 320, 345},
        {1, true, true, false, false, 511, 136, 83, 161, 320, 345},
        {2, true, true, false, true, 511, 120, 763, 305, 464, 450},
        {3, true, false, true, false, 428, 136, 83, 161, 320, 345},
        {4, true, false, true, false, 428, 136, 83, 161, 320, 345},
        {5, true, true, false, false, 511, 136, 83, 161, 320, 345},
        {6, true, false, false, true, 511, 120, 763, 161, 320, 345},
        {7, true, false, false, false, 511, 136, 83, 161, 320, 345},
    };
    // Modifications 2 and 6 show the source pieces and move the marks to x 763. Only modification
    // 2 also widens the make-up pipe to 305, moves the riser to 464 and lowers the return meter to
    // 450.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m);
        const QList<DiagramPlacement> layout = UpdateDiagramLayout(c.m);
        for (const char *name : {"Image10", "Label44", "Shape19", "Shape20", "Shape21", "Label58", "Label66"})
            EXPECT_EQ(Find(layout, name).visible, c.secondFlow) << name;
        for (const char *name : {"Shape6", "Shape7", "Image18"})
            EXPECT_EQ(Find(layout, name).visible, c.sensorFirst) << name;
        for (const char *name : {"Shape22", "Shape23", "Image20"})
            EXPECT_EQ(Find(layout, name).visible, c.sensorSecond) << name;
        for (const char *name : {"Shape27", "Label47", "Shape28", "Shape29", "Image14", "Shape24", "Shape26", "Label48",
                                 "Image21", "Shape25", "Label46"})
            EXPECT_EQ(Find(layout, name).visible, c.source) << name;
        EXPECT_TRUE(Find(layout, "Label60").visible);
        EXPECT_EQ(Find(layout, "Label60").place.x(), c.t2x);
        // The pipes' left edge moves for some modifications, while their right edge stays where
        // modification 0 puts it. For 2 and 6 the pipes start at x 120 instead of 136, so they
        // grow to the left.
        for (const char *pipe : {"Shape1", "Shape2"}) {
            EXPECT_EQ(Find(layout, pipe).place.x(), c.pipeLeft) << pipe;
            EXPECT_EQ(Find(layout, pipe).place.right(), Find(UpdateDiagramLayout(0), pipe).place.right()) << pipe;
        }
        EXPECT_EQ(Find(layout, "Image13").place.x(), c.marksX);
        EXPECT_EQ(Find(layout, "Image15").place.x(), c.marksX);
        EXPECT_EQ(Find(layout, "Shape24").place.width(), c.makeUpWidth);
        EXPECT_EQ(Find(layout, "Shape26").place.x(), c.riserX);
        EXPECT_EQ(Find(layout, "Image10").place.y(), c.returnMeterY);
    }
    // A modification the meter cannot have is drawn as 0.
    EXPECT_FALSE(Find(UpdateDiagramLayout(9), "Image10").visible);
}

// Every placement for modifications 0..7 must lie inside the diagram's area.
TEST(DiagramLayout, EveryPieceNamedOnceAndInsideTheArea)
{
    QSet<QByteArray> names;
    const QRect area(QPoint(0, 0), kDiagramSize);
    for (int m = 0; m <= 7; ++m) {
        for (const DiagramPlacement &p : UpdateDiagramLayout(m)) {
            EXPECT_TRUE(area.contains(p.place)) << p.name << " for " << m;
        }
    }
    // Element names must be unique. Every element that is not a value text must have content.
    for (const DiagramElement &e : DiagramElements()) {
        EXPECT_FALSE(names.contains(e.name)) << e.name;
        names.insert(e.name);
        if (e.kind != DiagramElement::Value) {
            EXPECT_NE(e.content, nullptr) << e.name;
        }
    }
    // Every value text has its label.
    for (const DiagramText &t : MeterDiagramTexts({}, {}, {}))
        EXPECT_TRUE(names.contains(t.label)) << t.label;
}

TEST(DiagramTexts, FirstCaptionsThenTheReadings)
{
    // The Russian locale gives a comma as the decimal mark. The default locale is restored to C at
    // the end.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const QList<DiagramText> first = MeterDiagramTexts({}, {}, {});
    EXPECT_EQ(TextOf(first, "Label54"), QStringLiteral("........"));
    EXPECT_EQ(TextOf(first, "Label55"), QStringLiteral("01.01.01 12:12:12"));
    EXPECT_EQ(TextOf(first, "Label64"), QStringLiteral("Q1=0,000 Гкал"));
    EXPECT_EQ(TextOf(first, "Label67"), QStringLiteral("Vи=0,000 м3"));
    EXPECT_EQ(TextOf(first, "Label57"), QStringLiteral("G1\n0,000\nт/ч"));
    EXPECT_EQ(TextOf(first, "Label61"), QStringLiteral("P1\n0,00\nатм"));
    // None of the first captions is marked live.
    for (const DiagramText &t : first)
        EXPECT_FALSE(t.live) << t.label;

    // Sample channel k holds k + 0.1234. W takes channel 11 with three decimals, giving 11,123. G1
    // and G2 take channels 1 and 2, t1, t2 and ta take channels 4, 5 and 7 with two decimals, and
    // P1 and P2 take channels 8 and 9.
    LiveTotals totals;
    totals.clockText = QStringLiteral("15.03.24 13:05:00");
    // 1234.5678 is rounded to three decimals as 1234,568.
    totals.q1 = 1234.5678f;
    totals.m1 = 20001.25f;
    totals.m2 = 19400.5f;
    totals.vi = 600.125f;
    LiveSample sample;
    for (int k = 1; k <= 16; ++k)
        sample.values[size_t(k - 1)] = float(k) + 0.1234f;
    const QList<DiagramText> read = MeterDiagramTexts(QStringLiteral("RO-5-3"), totals, sample);
    const std::pair<const char *, QString> expected[] = {
        {"Label54", QStringLiteral("RO-5-3")},
        {"Label55", QStringLiteral("15.03.24 13:05:00")},
        {"Label64", QStringLiteral("Q1=1234,568 Гкал")},
        {"Label65", QStringLiteral("M1=20001,250 т")},
        {"Label66", QStringLiteral("M2=19400,500 т")},
        {"Label67", QStringLiteral("Vи=600,125 м3")},
        {"Label56", QStringLiteral("W=11,123 Гкал/ч")},
        {"Label57", QStringLiteral("G1\n1,123\nт/ч")},
        {"Label58", QStringLiteral("G2\n2,123\nт/ч")},
        {"Label59", QStringLiteral("t1\n4,12\n°C")},
        {"Label60", QStringLiteral("t2\n5,12\n°C")},
        {"Label63", QStringLiteral("ta\n7,12\n°C")},
        {"Label61", QStringLiteral("P1\n8,12\nатм.")},
        {"Label62", QStringLiteral("P2\n9,12\nатм.")},
    };
    for (const auto &[label, text] : expected)
        EXPECT_EQ(TextOf(read, label), text) << label;
    QLocale::setDefault(QLocale::c());
}
