/*
 * Tests for IniDocument, run against byte strings and temporary files. They cover case-insensitive
 * lookup where the first section of a name wins, and byte-for-byte write-back of an unchanged
 * document. They also cover edits made key by key that keep unknown lines and comments, encodings
 * detected on load (UTF-8 with BOM, Windows-1251, UTF-16 in either byte order), and integer and
 * bool parsing. Most tests compare toBytes() output exactly, so the line-break style, the encoding
 * and where new keys land are all checked here.
 */
#include "base/IniDocument.h"
#include "base/Cp1251.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

using zef::IniDocument;

namespace {

// Every LF becomes CR LF, so one source text can be tested in both line-break styles; text that
// already holds CR LF would come out as CR CR LF.
QByteArray Crlf(const char *text)
{
    return QByteArray(text).replace("\n", "\r\n");
}

// The text packs the parser's edge cases. A padded key and value are trimmed, double and single
// quotes are stripped, and an empty value stays empty. A value may contain '=', a line without '='
// is no key, and a Cyrillic key is matched case-insensitively. A second [connected] section's keys
// are never seen by lookups.
const char *const kWindowsFile =
    "; written by hand\n"
    "[Connected]\n"
    "TypeConnected=1\n"
    "  Port = COM3  \n"
    "IP=192.168.1.10\n"
    "Path_vd5db=C:\\Program Files\\ZEF\\out, old\n"
    "Quoted=\"  spaced  \"\n"
    "Single='x'\n"
    "Empty=\n"
    "Eq=a=b\n"
    "no equals sign here\n"
    "\n"
    "[Params]\n"
    "K1=9,5\n"
    "ключ=значение\n"
    "[connected]\n"
    "IP=10.0.0.1\n"
    "Late=1\n";

struct LookupCase {
    const char *section;
    const char *key;
    // A nullptr here means contains() must be false and value() must return the default it was
    // given.
    const char *expected;  // nullptr: missing
};

TEST(IniDocument, ReadsTheWindowsDialect)
{
    const IniDocument ini = IniDocument::fromBytes(Crlf(kWindowsFile));
    const LookupCase cases[] = {
        {"Connected", "TypeConnected", "1"},
        {"CONNECTED", "typeconnected", "1"},
        {"Connected", "Port", "COM3"},
        {"Connected", "IP", "192.168.1.10"},  // the first section of that name wins
        {"Connected", "Path_vd5db", "C:\\Program Files\\ZEF\\out, old"},
        {"Connected", "Quoted", "  spaced  "},
        {"Connected", "Single", "x"},
        {"Connected", "Empty", ""},
        {"Connected", "Eq", "a=b"},
        {"Params", "K1", "9,5"},
        {"PARAMS", "КЛЮЧ", "значение"},
        {"Connected", "K1", nullptr},
        {"Connected", "Late", nullptr},  // only in the second [connected]
        {"Missing", "IP", nullptr},
        {"Connected", "no equals sign here", nullptr},
    };
    for (const LookupCase &c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        const QString section = QString::fromUtf8(c.section);
        const QString key = QString::fromUtf8(c.key);
        // contains() and value() must agree: the "<default>" text comes back exactly when the key
        // is reported missing.
        EXPECT_EQ(ini.contains(section, key), c.expected != nullptr);
        EXPECT_EQ(ini.value(section, key, QStringLiteral("<default>")),
                  c.expected ? QString::fromUtf8(c.expected) : QStringLiteral("<default>"));
    }
    // Each section name is listed once, spelled as at its first occurrence, so the later
    // [connected] adds no entry.
    EXPECT_EQ(ini.sections(), (QStringList{"Connected", "Params"}));
    // The section is looked up in lower case, yet keys come back in file order with their own
    // spelling.
    EXPECT_EQ(ini.keys(QStringLiteral("params")), (QStringList{"K1", "ключ"}));
}

TEST(IniDocument, UnchangedDocumentWritesBackByteForByte)
{
    // CR LF text, LF text and a UTF-8 file with a BOM must each round-trip unchanged, so the BOM
    // and the line-break style are kept.
    for (const QByteArray &bytes : {Crlf(kWindowsFile), QByteArray(kWindowsFile),
                                    QByteArray("\xEF\xBB\xBF[A]\r\nx=1\r\n")}) {
        EXPECT_EQ(IniDocument::fromBytes(bytes).toBytes(), bytes);
    }
    // A last line without a line break gets one.
    EXPECT_EQ(IniDocument::fromBytes("[A]\nx=1").toBytes(), QByteArray("[A]\nx=1\n"));
}

TEST(IniDocument, UpdatesKeyByKeyAndKeepsWhatItDoesNotKnow)
{
    IniDocument ini = IniDocument::fromBytes(
        "; settings\n"
        "[connected]\n"
        "ip = 10.0.0.1\n"
        "Unknown=keep me\n"
        "\n"
        "[Other]\n"
        "Path=C:\\x\\y\n");
    // The existing "ip" line is matched case-insensitively and rewritten as ip=192.168.0.7. It
    // keeps the file's spelling of the key but loses the spaces around '='.
    ini.setValue(QStringLiteral("Connected"), QStringLiteral("IP"), QStringLiteral("192.168.0.7"));
    // A new key in an existing section goes after that section's last line, before the blank line
    // that separates it from [Other].
    ini.setInt(QStringLiteral("Connected"), QStringLiteral("PackTimer"), 5000);
    // A missing section is appended at the end, after a blank line, with the LF breaks the file
    // already uses.
    ini.setValue(QStringLiteral("Archive"), QStringLiteral("StartDate"), QStringLiteral("01.02.2024"));
    // setBool writes true as 1.
    ini.setBool(QStringLiteral("Other"), QStringLiteral("EnabledPort"), true);
    EXPECT_EQ(ini.toBytes(), QByteArray("; settings\n"
                                        "[connected]\n"
                                        "ip=192.168.0.7\n"
                                        "Unknown=keep me\n"
                                        "PackTimer=5000\n"
                                        "\n"
                                        "[Other]\n"
                                        "Path=C:\\x\\y\n"
                                        "EnabledPort=1\n"
                                        "\n"
                                        "[Archive]\n"
                                        "StartDate=01.02.2024\n"));
    // remove() matches case-insensitively and reports true only when a line went; a second remove
    // of the same key gives false.
    EXPECT_TRUE(ini.remove(QStringLiteral("other"), QStringLiteral("path")));
    EXPECT_FALSE(ini.contains(QStringLiteral("Other"), QStringLiteral("Path")));
    EXPECT_FALSE(ini.remove(QStringLiteral("Other"), QStringLiteral("Path")));
}

TEST(IniDocument, NewDocumentUsesWindowsLineBreaks)
{
    // A document not read from bytes writes CR LF and puts a blank line between sections.
    IniDocument ini;
    ini.setValue(QStringLiteral("Skin"), QStringLiteral("Skin"), QStringLiteral("0"));
    ini.setValue(QStringLiteral("Connected"), QStringLiteral("Port"), QStringLiteral("COM1"));
    EXPECT_EQ(ini.toBytes(), QByteArray("[Skin]\r\nSkin=0\r\n\r\n[Connected]\r\nPort=COM1\r\n"));
}

TEST(IniDocument, LineBreaksInAValueCannotAddKeys)
{
    IniDocument ini;
    // Line breaks in a value are written as a single space each (CR LF counting as one), so the
    // value cannot start a [B] section when read back.
    ini.setValue(QStringLiteral("A"), QStringLiteral("Path"), QStringLiteral("x\r\n[B]\nEvil=1"));
    const IniDocument reread = IniDocument::fromBytes(ini.toBytes());
    EXPECT_EQ(reread.value(QStringLiteral("A"), QStringLiteral("Path")), QStringLiteral("x [B] Evil=1"));
    EXPECT_FALSE(reread.hasSection(QStringLiteral("B")));
}

TEST(IniDocument, ReadsALegacyWindows1251FileAndWritesUtf8)
{
    // The file is written as Windows-1251 bytes without a BOM; load() has to recognise that
    // encoding from the bytes alone.
    const QByteArray legacy = zef::StringToCp1251(
        u"[Connected]\r\nPath_vd5db=C:\\Архивы\\Котельная №2\r\n; комментарий\r\n");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zef.ini"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(legacy);
    }
    IniDocument ini;
    ASSERT_TRUE(ini.load(path));
    EXPECT_EQ(ini.sourceEncoding(), IniDocument::Encoding::Windows1251);
    EXPECT_EQ(ini.value(QStringLiteral("Connected"), QStringLiteral("Path_vd5db")),
              QStringLiteral("C:\\Архивы\\Котельная №2"));

    // The new key goes after the comment line, which is the section's last line.
    ini.setInt(QStringLiteral("Connected"), QStringLiteral("Port_IP"), 10001);
    ASSERT_TRUE(ini.save(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // Saving writes UTF-8 without a BOM rather than the Windows-1251 the file was read in.
    EXPECT_EQ(written, QString::fromUtf8("[Connected]\r\nPath_vd5db=C:\\Архивы\\Котельная №2\r\n"
                                         "; комментарий\r\nPort_IP=10001\r\n")
                           .toUtf8());

    IniDocument again;
    ASSERT_TRUE(again.load(path));
    // Read again, the saved file reports Utf8, and the Cyrillic path is unchanged.
    EXPECT_EQ(again.sourceEncoding(), IniDocument::Encoding::Utf8);
    EXPECT_EQ(again.value(QStringLiteral("Connected"), QStringLiteral("Path_vd5db")),
              QStringLiteral("C:\\Архивы\\Котельная №2"));
}

TEST(IniDocument, ReadsIntegers)
{
    // Signs are accepted, and both $ and 0x mark hex. $FFFFFFFF wraps to -1 as a 32-bit value,
    // while decimal text beyond int range gives the default. Trailing text, a fraction, or a bare
    // $ also give -99, and double quotes are stripped before "12" is parsed.
    const struct {
        const char *text;
        int expected;
    } cases[] = {
        {"10", 10}, {"-5", -5}, {"+7", 7}, {"$1F", 31}, {"0x10", 16}, {"$FFFFFFFF", -1},
        {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
        // Not numbers: the default (-99)
        {"", -99}, {"12abc", -99}, {"1.5", -99}, {"99999999999", -99}, {"2147483648", -99}, {"$", -99},
        {"true", -99}, {"\"12\"", 12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        IniDocument ini;
        ini.setValue(QStringLiteral("S"), QStringLiteral("K"), QString::fromUtf8(c.text));
        EXPECT_EQ(ini.intValue(QStringLiteral("S"), QStringLiteral("K"), -99), c.expected);
    }
    IniDocument ini;
    ini.setValue(QStringLiteral("S"), QStringLiteral("On"), QStringLiteral("1"));
    ini.setValue(QStringLiteral("S"), QStringLiteral("Off"), QStringLiteral("0"));
    ini.setValue(QStringLiteral("S"), QStringLiteral("Junk"), QStringLiteral("yes"));
    // "1" is true and "0" is false regardless of the default.
    EXPECT_TRUE(ini.boolValue(QStringLiteral("S"), QStringLiteral("On"), false));
    EXPECT_FALSE(ini.boolValue(QStringLiteral("S"), QStringLiteral("Off"), true));
    // "yes" is read with a default of true and must give true.
    EXPECT_TRUE(ini.boolValue(QStringLiteral("S"), QStringLiteral("Junk"), true));
    // A missing key gives the default.
    EXPECT_FALSE(ini.boolValue(QStringLiteral("S"), QStringLiteral("Missing"), false));
}

TEST(IniDocument, LoadAndSaveReportFailures)
{
    QTemporaryDir dir;
    IniDocument ini = IniDocument::fromBytes("[A]\nx=1\n");
    QString error;
    // A failed load fills the error and empties the document, dropping what fromBytes had put
    // there.
    EXPECT_FALSE(ini.load(dir.filePath(QStringLiteral("missing.ini")), &error));
    EXPECT_FALSE(error.isEmpty());
    // From here the document is fresh, so the [A] written below uses the default CR LF breaks.
    EXPECT_TRUE(ini.isEmpty());

    ini.setValue(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("1"));
    error.clear();
    // Saving into a folder that does not exist fails and fills the error text.
    EXPECT_FALSE(ini.save(dir.filePath(QStringLiteral("no/such/folder/zef.ini")), &error));
    EXPECT_FALSE(error.isEmpty());

    // Saving over an existing file replaces it whole.
    const QString path = dir.filePath(QStringLiteral("zef.ini"));
    // The longer old file is written first so that the next save must truncate it, not just
    // overwrite its start.
    ASSERT_TRUE(IniDocument::fromBytes("[Old]\nlong=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n").save(path));
    ASSERT_TRUE(ini.save(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("[A]\r\nx=1\r\n"));
}

} // namespace

TEST(IniDocument, ReadsUtf16FilesAndWritesThemBackAsUtf16)
{
    const QString text = QStringLiteral("[Connected]\r\nIP=192.168.0.5\r\nPath_vd5db=C:\\Архивы\r\n");
    // Each pass prefixes the matching BOM (FF FE little-endian, FE FF big-endian) to the UTF-16
    // encoded text.
    for (bool little : {true, false}) {
        SCOPED_TRACE(little);
        QStringEncoder encoder(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        const QByteArray bytes = QByteArray(little ? "\xFF\xFE" : "\xFE\xFF", 2) + QByteArray(encoder.encode(text));
        IniDocument ini = IniDocument::fromBytes(bytes);
        // The encoding is taken from the BOM, and lookups ignore the case of section and key
        // names.
        EXPECT_EQ(ini.sourceEncoding(), little ? IniDocument::Encoding::Utf16LE : IniDocument::Encoding::Utf16BE);
        EXPECT_EQ(ini.value(QStringLiteral("Connected"), QStringLiteral("IP")), QStringLiteral("192.168.0.5"));
        EXPECT_EQ(ini.value(QStringLiteral("connected"), QStringLiteral("path_vd5db")), QStringLiteral("C:\\Архивы"));
        EXPECT_EQ(ini.toBytes(), bytes) << "unchanged, it is written back byte for byte";
        // After an edit, the written bytes keep UTF-16 in the same byte order, as the re-read's
        // sourceEncoding shows.
        ini.setInt(QStringLiteral("Connected"), QStringLiteral("Port_IP"), 10001);
        const IniDocument again = IniDocument::fromBytes(ini.toBytes());
        EXPECT_EQ(again.sourceEncoding(), ini.sourceEncoding());
        EXPECT_EQ(again.intValue(QStringLiteral("Connected"), QStringLiteral("Port_IP"), 0), 10001);
        EXPECT_EQ(again.value(QStringLiteral("Connected"), QStringLiteral("Path_vd5db")), QStringLiteral("C:\\Архивы"));
    }
}

TEST(IniDocument, AStrayCarriageReturnIsNotPartOfANameOrValue)
{
    // Mixed line ends: a value line ending in CR CR LF, a header ending in CR in a file of LF.
    const IniDocument doc = IniDocument::fromBytes("[Connected]\r\r\nIP=10.0.0.1\r\r\n[Archive\r\nStartDate=01.03.2024\n");
    EXPECT_EQ(doc.value(QStringLiteral("Connected"), QStringLiteral("IP")), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(doc.value(QStringLiteral("Archive"), QStringLiteral("StartDate")), QStringLiteral("01.03.2024"));
    // Writing and re-reading keeps the same sections and values, so the stray CRs do not come back
    // as part of a name.
    const IniDocument again = IniDocument::fromBytes(doc.toBytes());
    EXPECT_EQ(again.sections(), doc.sections());
    EXPECT_EQ(again.value(QStringLiteral("Connected"), QStringLiteral("IP")), QStringLiteral("10.0.0.1"));
}
