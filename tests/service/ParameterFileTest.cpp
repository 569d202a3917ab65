// The parameter file and the parameter texts it holds: values come back as the same 32-bit
// floats, stale keys go, values a parameter cannot take are refused, another model is told.
#include "service/ParameterFile.h"

#include "base/IniDocument.h"
#include "meter/MeterNumberText.h"
#include "meter/TVD5Y.h"

#include <QFile>
#include <QLocale>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zef;

namespace {

// Parses INI text held in memory, so reading can be checked without a file.
IniDocument Ini(const QByteArray &text)
{
    return IniDocument::fromBytes(text);
}

} // namespace

TEST(ParameterFile, TextsGiveBackTheSameFloat)
{
    const struct {
        double value;
        const char *ru;  // with the decimal comma of the Russian locale the tests run in
        const char *c;   // with the decimal point
    } cases[] = {
        {0.000019, "0,000019", "0.000019"},  // five decimals would say 0.00002
        {1e-7, "0,0000001", "0.0000001"},    // five decimals would say 0.0
        {-4.07886, "-4,07886", "-4.07886"},
        {50.9858, "50,9858", "50.9858"},
        {735.57, "735,57", "735.57"},
        {9.0, "9,0", "9.0"},
        {0.0, "0,0", "0.0"},
        {3.0e9, "3000000000,0", "3000000000.0"},
        {-1.5e-6, "-0,0000015", "-0.0000015"},
    };
    // The default locale is saved here and the guard restores it on every exit, including a failed
    // ASSERT inside the loop.
    const QLocale before;
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    for (const auto &c : cases) {
        // The 32-bit float the meter keeps. Each text must parse back to exactly this float, not
        // merely to a near double.
        const float held = float(c.value);
        for (const auto &[locale, text] : {std::pair{QLocale(QLocale::Russian, QLocale::Russia), c.ru},
                                           std::pair{QLocale::c(), c.c}}) {
            QLocale::setDefault(locale);
            // The text uses the default locale's decimal separator. It has enough decimals for the
            // float to come back, and at least one decimal. It never uses an exponent, so 3e9
            // reads 3000000000,0.
            const QString shown = ParameterValueText(c.value);
            EXPECT_EQ(shown, QString::fromLatin1(text)) << c.value;
            const std::optional<double> back = ParseMeterNumber(shown);
            ASSERT_TRUE(back) << qPrintable(shown);
            // The comparison is made at float precision, because the double parsed from the text
            // may differ from c.value beyond the float's digits.
            EXPECT_EQ(float(*back), held) << qPrintable(shown);
        }
    }

    // The model shows a float parameter in the same form.
    QLocale::setDefault(before);
    TVD5Y model;
    // The value is stored already rounded to a float, as a meter would report it.
    // parameterText(115) must then give the same text as ParameterValueText.
    model.setParameter(115, double(float(0.000019)));
    EXPECT_EQ(model.parameterText(115), QStringLiteral("0,000019"));
}

TEST(ParameterFile, NumbersTypedEitherWay)
{
    const struct {
        const char *text;
        std::optional<double> value;
    } cases[] = {
        {"9,5", 9.5}, {"9.5", 9.5}, {" -4,07886 ", -4.07886}, {"1,5e-3", 0.0015}, {"1E+002", 100.0},
        {"", std::nullopt}, {"abc", std::nullopt}, {"1,5,0", std::nullopt}, {"1 000", std::nullopt},
    };
    // Both separators and exponents are accepted and surrounding spaces are trimmed. An empty
    // string, letters, two separators or an inner space give no number.
    for (const auto &c : cases)
        EXPECT_EQ(ParseMeterNumber(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(ParameterFile, SavedAndLoadedValuesAreTheSameFloats)
{
    // The values mix whole numbers, a flag byte (28 = 0x85) and floats with many digits. Each key
    // should be written once.
    const QList<std::pair<int, double>> values = {
        {0, 1}, {1, 3}, {2, 0}, {3, 255}, {26, 2}, {28, 0x85}, {31, 6}, {38, 50.9858}, {39, -4.07886},
        {91, 735.57}, {115, 0.000019}, {116, 1e-7}, {97, -250}, {96, 3125.123456789},
    };
    TVD5Y meter;
    for (const auto &[n, v] : values)
        meter.setParameter(n, v);
    // Parameter 117 is held in the meter, yet the file gets no key for it, so the key count still
    // equals values.size().
    meter.setParameter(117, 12.5);  // Shs is on (FLAGS_P bit 7), but 117 is never stored

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.EEP"));
    QString error;
    ASSERT_TRUE(SaveParameterFile(path, meter, &error)) << qPrintable(error);

    IniDocument saved;
    ASSERT_TRUE(saved.load(path));
    EXPECT_EQ(saved.keys(kParameterFileSection).size(), values.size()) << qPrintable(saved.keys(kParameterFileSection).join(u' '));
    // A flag byte is written as a plain decimal whole number: 0x85 becomes "133".
    EXPECT_EQ(saved.value(kParameterFileSection, QStringLiteral("PAR_28")), QStringLiteral("133"));
    EXPECT_EQ(saved.value(kParameterFileSection, QStringLiteral("PAR_31")), QStringLiteral("6"));
    // Floats are written with ParameterValueText's form, including the decimal comma of the locale
    // the tests run in.
    EXPECT_EQ(saved.value(kParameterFileSection, QStringLiteral("PAR_39")), QStringLiteral("-4,07886"));
    EXPECT_EQ(saved.value(kParameterFileSection, QStringLiteral("PAR_116")), QStringLiteral("0,0000001"));
    EXPECT_FALSE(saved.contains(kParameterFileSection, QStringLiteral("PAR_117")));

    const ParameterFileContent content = ReadParameterFile(path);
    ASSERT_TRUE(content.ok()) << qPrintable(content.problem);
    EXPECT_EQ(content.skipped, 0);
    EXPECT_TRUE(content.refused.isEmpty());
    TVD5Y other;
    // HoldParameterFile returns the parameters it took into the model: one for each saved value.
    EXPECT_EQ(HoldParameterFile(other, content).size(), values.size());
    for (const auto &[n, v] : values) {
        ASSERT_TRUE(other.parameter(n)) << n;
        // Each value is compared as a float and as its shown text, so a file round trip cannot
        // shift the last digit.
        EXPECT_EQ(float(*other.parameter(n)), float(*meter.parameter(n))) << n;
        EXPECT_EQ(other.parameterText(n), meter.parameterText(n)) << n;
    }
    EXPECT_FALSE(other.parameter(117));
}

TEST(ParameterFile, SavingUpdatesKeyByKeyAndDropsStaleKeys)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.EEP"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file already holds a comment, keys the meter does not hold (PAR_40, PAR_7, PAR_117),
        // a key that is not a parameter (Note) and a second section with a PAR_ key.
        file.write("; kept by hand\r\n[EEPROM]\r\nPAR_0=1\r\nPAR_33=9,0\r\nPAR_40=1,5\r\nPAR_7=4\r\nPAR_117=10,0\r\n"
                   "Note=keep\r\n[Other]\r\nPAR_33=x\r\n");
    }
    TVD5Y meter;
    meter.setParameter(0, 2);
    meter.setParameter(33, 9.5);
    QString error;
    // Only parameters 0 and 33 are held. Saving replaces their values where they stand and removes
    // the other PAR_ keys of the section.
    ASSERT_TRUE(SaveParameterFile(path, meter, &error)) << qPrintable(error);

    IniDocument saved;
    ASSERT_TRUE(saved.load(path));
    // Key order is kept: the updated keys stay in place and Note remains after them.
    EXPECT_EQ(saved.keys(kParameterFileSection),
              (QStringList{QStringLiteral("PAR_0"), QStringLiteral("PAR_33"), QStringLiteral("Note")}));
    EXPECT_EQ(saved.value(kParameterFileSection, QStringLiteral("PAR_0")), QStringLiteral("2"));
    EXPECT_EQ(saved.value(kParameterFileSection, QStringLiteral("PAR_33")), QStringLiteral("9,5"));
    // Only the parameter section is touched, so the same key in another section keeps its text.
    EXPECT_EQ(saved.value(QStringLiteral("Other"), QStringLiteral("PAR_33")), QStringLiteral("x"));
    EXPECT_TRUE(saved.toBytes().startsWith("; kept by hand")) << "what the program does not know stays";
}

TEST(ParameterFile, ReadingChecksEveryValue)
{
    // ReadParameters works on a parsed document, so each value in it is checked without a file on
    // disk.
    const ParameterFileContent content = ReadParameters(Ini("[EEPROM]\n"
                                                             "PAR_28=300\n"      // a flag byte cannot hold it
                                                             "PAR_29=12\n"
                                                             "PAR_26=2,5\n"      // a whole number is wanted
                                                             "PAR_33=9,5\n"      // either separator
                                                             "PAR_34=9.25\n"
                                                             "PAR_35=abc\n"      // no number: skipped
                                                             "PAR_36=1e39\n"     // beyond a 32-bit float
                                                             "PAR_37=\n"
                                                             "PAR_12=7\n"        // no such parameter
                                                             "PAR_117=3,0\n"     // written only on its own
                                                             "[Other]\nPAR_32=1\n"));
    EXPECT_TRUE(content.ok());
    // Only the values that pass every check reach content.values, and 33 and 34 show that both
    // decimal separators are read.
    EXPECT_EQ(content.values, (QMap<int, double>{{29, 12}, {33, 9.5}, {34, 9.25}}));
    // A value that is not a number counts as skipped, not as refused.
    EXPECT_EQ(content.skipped, 1);
    // Refusals keep none of their values, yet content.ok() stays true: a refused value does not
    // make the whole file a problem.
    ASSERT_EQ(content.refused.size(), 3) << qPrintable(content.refused.join(u'\n'));
    // Refusals come in index order, 26 before 28. Each names its parameter, and the one for 28
    // also quotes the value it would not take.
    EXPECT_TRUE(content.refused[0].contains(QStringLiteral("Параметр 26"))) << qPrintable(content.refused[0]);
    EXPECT_TRUE(content.refused[1].contains(QStringLiteral("Параметр 28"))) << qPrintable(content.refused[1]);
    EXPECT_TRUE(content.refused[1].contains(QStringLiteral("300"))) << qPrintable(content.refused[1]);

    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("none.EEP"));
    // A missing file sets problem to "Файл <path>", CR LF, "не найден". The same text appears in
    // the window test.
    EXPECT_EQ(ReadParameterFile(missing).problem, QStringLiteral("Файл ") + missing + QStringLiteral("\r\nне найден"));
}

TEST(ParameterFile, AnotherModelIsToldWithBothValues)
{
    // The file holds parameters 0 and 31, which get compared with the meter, and 32, which the
    // meter never holds here.
    const ParameterFileContent content = ReadParameters(Ini("[EEPROM]\nPAR_0=2\nPAR_31=6\nPAR_32=3,0\n"));
    TVD5Y meter;
    // A clash needs the model to hold the parameter. While nothing is held, the file's values are
    // not compared.
    EXPECT_TRUE(ParameterModelClashes(meter, content).isEmpty()) << "nothing held, nothing to compare";

    meter.setParameter(0, 2);
    meter.setParameter(31, 6);
    EXPECT_TRUE(ParameterModelClashes(meter, content).isEmpty());

    meter.setParameter(0, 1);
    meter.setParameter(31, 5);
    // Both held values differ from the file, so there are two clashes in index order, each
    // carrying the model's value and the file's value.
    const QList<ParameterModelClash> clashes = ParameterModelClashes(meter, content);
    ASSERT_EQ(clashes.size(), 2);
    EXPECT_EQ(clashes[0].index, 0);
    EXPECT_EQ(clashes[0].held, 1);
    EXPECT_EQ(clashes[0].inFile, 2);
    EXPECT_EQ(clashes[1].index, 31);
    // The text names the parameter, its title, the value in the meter and the value in the file.
    EXPECT_EQ(ParameterModelClashText(clashes.mid(0, 1)),
              QStringLiteral("Параметр 0 «Номер модели устройства»: в приборе 1, в файле 2"));
}
