#pragma once
// The pictures the program draws itself: the home background and the computer, the panels of
// both generations, the meters, the connecting lines, the answered / not answered marks, the
// panel console backgrounds and the console keys' glyphs. The Look shows them where a skin
// pack lacks a picture; screens ask the Look, not this file.

#include <QIcon>
#include <QPixmap>
#include <QRect>
#include <QSize>

namespace zef::pictures {

enum class PanelPicture {
    Zef1,      // Image3: first-generation ЗЕФ-1
    Zef1Gen2,  // Image23: second-generation ЗЕФ-1
    YkDu,      // Image22: ЮК-ДУ
};

enum class ConsolePicture {
    Zef1,      // Image1: ЗЕФ-1 before firmware 02.00
    YkDu,      // Image25
    Zef1Gen2,  // Image26
};

// The home screen's background (a schematic's grid) with `computer` (Image7, the computer the
// panel is linked to) standing at HomeComputerRect() of the diagram scaled by diagramScale.
QPixmap HomeBackground(const QSize &size, const QPixmap &computer, qreal diagramScale = 1.0);
// Image7 as the program draws it, at the size of HomeComputerRect().
QPixmap Computer();
// Where the computer stands on the home background (the panel's line leads to its left edge).
QRect HomeComputerRect();

QPixmap Panel(PanelPicture which);
// Image4 (heat and flow meters), Image24 (the ЮК family).
QPixmap Meter(bool ykFamily);
// The line picture; screens stretch it into vertical and horizontal lines.
QPixmap Line();
// Image2 (the link indicator and a meter that answered) and Image5 (not answered yet).
QPixmap Answered();
QPixmap NotAnswered();

// The panel console's pictures: their sizes are those of the console panel (Panel2).
QPixmap ConsoleBackground(ConsolePicture which);
QSize ConsoleSize(ConsolePicture which);
// The display window of a console picture (the display labels lie on it).
QRect ConsoleDisplayRect(ConsolePicture which);
// Glyph of a console key by its tag 1..8: Menu, Vibor, Left, Down, Right, Cancel, System, Enter.
QIcon ConsoleKey(int tag);

// The pieces of a meter's circuit diagram, each at the size the diagram gives it.
enum class DiagramPicture { FlowMeter, Thermometer, Gauge, ArrowRight, ArrowLeft, HeatSource, Pump };
QPixmap Diagram(DiagramPicture which);

// Colours of the home screen's texts on the background.
QColor HomeTextColor();

// Glyphs of the five home buttons, light on the dark background and all of one size.
enum class HomeGlyph { Connect, Settings, Help, About, Exit };
QIcon HomeButtonGlyph(HomeGlyph which);

} // namespace zef::pictures
