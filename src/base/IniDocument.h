#pragma once
// An INI file in the Windows dialect, edited key by key.
//
// Plain "key=value" lines grouped in "[section]"s. Values are taken as they stand: no escapes,
// commas and backslashes are ordinary characters (decimal commas such as 9,5 and Windows paths
// survive), spaces around keys and values are dropped, and a value enclosed in a pair of
// double or single quotes is read without them. Sections and keys are found regardless of
// case; the first occurrence wins. Lines starting with ';' are comments.
//
// Updating a key rewrites only its own line; a new key goes after the last entry of its
// section, a new section to the end of the file. Comments, blank lines and every section and
// key the program does not know are kept as they were. Files are written as UTF-8; a file that
// is not valid UTF-8 is read as Windows-1251 (files of older installations). A file that starts
// with a UTF-16 byte order mark (as Windows editors save "Unicode" text) is read as UTF-16 and
// written back the same way, so the program that saved it can still read it.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace zef {

class IniDocument {
public:
    enum class Encoding { Utf8, Windows1251, Utf16LE, Utf16BE };

    IniDocument() = default;
    static IniDocument fromBytes(const QByteArray &bytes);

    // Replaces the document by the file's contents. A missing or unreadable file leaves an
    // empty document and returns false (with the reason in *error).
    bool load(const QString &path, QString *error = nullptr);
    // Writes the whole document atomically: the old file stays intact if writing fails.
    bool save(const QString &path, QString *error = nullptr) const;
    QByteArray toBytes() const;

    // The encoding the document was read in (written back as UTF-8, UTF-16 as UTF-16).
    Encoding sourceEncoding() const { return m_encoding; }
    bool isEmpty() const { return m_lines.isEmpty(); }

    bool hasSection(const QString &section) const;
    bool contains(const QString &section, const QString &key) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;

    QString value(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    // A decimal integer (optional sign) or a hexadecimal one ("$1F", "0x1F"); anything else,
    // including a number out of the 32-bit range, gives the default.
    int intValue(const QString &section, const QString &key, int defaultValue) const;
    // Stored as an integer: 0 is false, any other number true.
    bool boolValue(const QString &section, const QString &key, bool defaultValue) const;

    // Line breaks in a value cannot be stored and become spaces.
    void setValue(const QString &section, const QString &key, const QString &value);
    void setInt(const QString &section, const QString &key, int value);
    void setBool(const QString &section, const QString &key, bool value);
    // Removes a key's line; false when the key was not there.
    bool remove(const QString &section, const QString &key);

    // Parses a number as intValue does.
    static bool ParseInt(const QString &text, int *value);

private:
    enum class Kind { Other, Section, Key };
    struct Line {
        QString text;  // the line as read or last written
        Kind kind = Kind::Other;
        QString name;  // section name or key, trimmed
        QString value; // a key's value, trimmed (quotes still in place)
    };
    static Line ParseLine(const QString &text);
    // Index of the first header line of a section (-1 when absent); the section's lines run
    // up to the next header. Lines before the first header form the section "".
    int findSection(const QString &section) const;
    int sectionEnd(int header) const;
    int findKey(const QString &section, const QString &key) const;

    QList<Line> m_lines;
    QString m_eol = QStringLiteral("\r\n");
    bool m_bom = false;
    Encoding m_encoding = Encoding::Utf8;
};

} // namespace zef
