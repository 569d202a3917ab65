#pragma once
// The texts of Qt's command-line parser in Russian ("Использование:", "Параметры:", the help
// and version options, its errors) for a system without Qt's own translations (qtbase_ru):
// the programs' help and usage errors stay Russian either way.

#include <QTranslator>

namespace zef {

class ParserTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
};

} // namespace zef
