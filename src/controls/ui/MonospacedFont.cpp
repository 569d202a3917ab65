/*
 * Picks a font whose glyphs all advance by the same width. IsMonospaced() measures three
 * characters, and MonospacedFont() tries the system's fixed font, then a list of families, then
 * the system font with monospace hints.
 */
#include "controls/ui/MonospacedFont.h"

#include <QFontDatabase>
#include <QFontMetricsF>

namespace zef {

bool IsMonospaced(const QFont &font)
{
    const QFontMetricsF metrics(font);
    // "i" and "0" must both match "W", within the tolerance of qFuzzyCompare.
    return qFuzzyCompare(metrics.horizontalAdvance(QLatin1Char('i')), metrics.horizontalAdvance(QLatin1Char('W')))
        && qFuzzyCompare(metrics.horizontalAdvance(QLatin1Char('0')), metrics.horizontalAdvance(QLatin1Char('W')));
}

QFont MonospacedFont()
{
    const QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (IsMonospaced(system))
        return system;
    // The families are tried in order at the system font's point size. The first that measures
    // monospaced wins.
    for (const char *family : {"DejaVu Sans Mono", "Noto Sans Mono", "Liberation Mono", "Noto Mono",
                               "Courier New", "Courier", "monospace"}) {
        QFont font(QString::fromLatin1(family), system.pointSize());
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
        if (IsMonospaced(font))
            return font;
    }
    // Reached only when nothing measured monospaced.
    QFont font = system;
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

} // namespace zef
