/*
 * Russian texts for Qt's command-line parser. They are given only for the QCommandLineParser
 * context and only for source strings that match exactly. Every other request gets an empty
 * string, which leaves the text to other translators or to Qt's own English.
 */
#include "app/ParserTexts.h"

#include <cstring>

namespace zef {

QString ParserTexts::translate(const char *context, const char *sourceText, const char *, int) const
{
    // Null arguments get the same empty answer as any unknown text.
    if (!context || !sourceText || std::strcmp(context, "QCommandLineParser") != 0)
        return {};
    // The same words as Qt's own Russian translation.
    static const struct {
        const char *source;
        const char *russian;
    } texts[] = {
        {"Usage: %1", "Использование: %1"},
        {"[options]", "[параметры]"},
        {"Options:", "Параметры:"},
        {"Arguments:", "Аргументы:"},
        {"Displays help on commandline options.", "Вывод справки по параметрам командной строки."},
        {"Displays help including Qt specific options.", "Вывод справки с особыми параметрами Qt."},
        {"Displays version information.", "Показать сведения о версии."},
        {"Unknown option '%1'.", "Неизвестный параметр «%1»."},
        {"Unknown options: %1.", "Неизвестные параметры: %1."},
        {"Missing value after '%1'.", "Отсутствует значение после «%1»."},
        {"Unexpected value after '%1'.", "Неожиданное значение после «%1»."},
    };
    // A plain linear search by exact comparison; the disambiguation and the plural count are not
    // looked at.
    for (const auto &t : texts)
        if (std::strcmp(sourceText, t.source) == 0)
            return QString::fromUtf8(t.russian);
    return {};
}

} // namespace zef
