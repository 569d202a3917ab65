/*
 * Keeps an INI file as its list of lines. Each line holds its original text and, for section
 * headers and key=value lines, the parsed name and value, so unchanged lines keep their text when
 * written back. fromBytes picks the encoding and the line end. The encoding is UTF-16 when the
 * file has its byte order mark, otherwise UTF-8 with or without a mark, and Windows-1251 when
 * UTF-8 decoding fails. toBytes then joins every line with that line end. Names compare without
 * case, lookups use the first section of a name and the first matching key in it, and the keys
 * before the first header form the section with the empty name.
 */
#include "base/IniDocument.h"

#include "base/Cp1251.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <limits>

namespace zef {

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

// A carriage return left inside a line (a file with mixed line ends) is blank too: it is never
// part of a name or a value, so what a file says does not change when it is written anew.
bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r';
}

// Only spaces, tabs and carriage returns are trimmed; any other white space stays part of a name
// or value.
QString TrimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin).toString();
}

QString Unquoted(const QString &value)
{
    // One matching pair of quotes is removed: 'a b' gives a b, while a value opening with " and
    // closing with ' keeps both marks.
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

QString SingleLine(QString text)
{
    // CRLF is replaced first, so a Windows line break becomes one space rather than two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

IniDocument::Line IniDocument::ParseLine(const QString &text)
{
    Line line;
    line.text = text;
    const QString trimmed = TrimBlanks(text);
    // Blank lines and lines starting with ';' keep the default kind and are carried only as text.
    if (trimmed.isEmpty() || trimmed.startsWith(u';'))
        return line;
    if (trimmed.startsWith(u'[')) {
        qsizetype close = trimmed.indexOf(u']');
        if (close < 0)
            close = trimmed.size();
        line.kind = Kind::Section;
        line.name = TrimBlanks(QStringView(trimmed).mid(1, close - 1));
        return line;
    }
    const qsizetype eq = trimmed.indexOf(u'=');
    // With no '=', or with '=' as the first character, the line is not a key and stays text only.
    if (eq <= 0)
        return line;
    line.kind = Kind::Key;
    line.name = TrimBlanks(QStringView(trimmed).left(eq));
    line.value = TrimBlanks(QStringView(trimmed).mid(eq + 1));
    return line;
}

IniDocument IniDocument::fromBytes(const QByteArray &bytes)
{
    IniDocument doc;
    QByteArray body = bytes;
    QString text;
    if (body.startsWith("\xFF\xFE") || body.startsWith("\xFE\xFF")) {
        // UTF-16 with its byte order mark; the mark is written back.
        const bool little = body.startsWith("\xFF\xFE");
        doc.m_encoding = little ? Encoding::Utf16LE : Encoding::Utf16BE;
        doc.m_bom = true;
        body.remove(0, 2);
        QStringDecoder utf16(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                             QStringConverter::Flag::Stateless);
        text = utf16.decode(body);
    } else {
        if (body.startsWith(kUtf8Bom)) {
            doc.m_bom = true;
            body.remove(0, kUtf8Bom.size());
        }
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text = utf8.decode(body);
        // Any invalid UTF-8 sequence sends the whole body, already without its UTF-8 mark, to
        // Windows-1251.
        if (utf8.hasError()) {
            text = Cp1251ToString(body);
            doc.m_encoding = Encoding::Windows1251;
        }
    }
    // A single CRLF anywhere makes CRLF the line end of the whole file. With no line break at all,
    // the document's default line end is kept.
    if (text.contains(QStringLiteral("\r\n")))
        doc.m_eol = QStringLiteral("\r\n");
    else if (text.contains(u'\n'))
        doc.m_eol = QStringLiteral("\n");

    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // Splitting at LF leaves a CR at the end of each CRLF line, and it is dropped here.
        if (line.endsWith(u'\r'))
            line.chop(1);
        // The text after the last line break is a line only when it holds something.
        if (i == lines.size() - 1 && line.isEmpty())
            break;
        doc.m_lines.append(ParseLine(line));
    }
    return doc;
}

bool IniDocument::load(const QString &path, QString *error)
{
    *this = IniDocument();
    // The document was emptied just before, so a file that cannot be opened or read leaves no old
    // lines behind.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    *this = fromBytes(bytes);
    return true;
}

QByteArray IniDocument::toBytes() const
{
    QString text;
    for (const Line &line : m_lines) {
        text += line.text;
        // Every line is followed by the line end, the last one included.
        text += m_eol;
    }
    if (m_encoding == Encoding::Utf16LE || m_encoding == Encoding::Utf16BE) {
        const bool little = m_encoding == Encoding::Utf16LE;
        QStringEncoder utf16(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                             QStringConverter::Flag::Stateless);
        return QByteArray(little ? "\xFF\xFE" : "\xFE\xFF", 2) + QByteArray(utf16.encode(text));
    }
    QByteArray bytes = m_bom ? kUtf8Bom : QByteArray();
    bytes += text.toUtf8();
    return bytes;
}

bool IniDocument::save(const QString &path, QString *error) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves the old file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray bytes = toBytes();
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

int IniDocument::findSection(const QString &section) const
{
    // Only the first header of a name is found, so keys under a later header of the same name are
    // never looked up.
    for (int i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].kind == Kind::Section && SameName(m_lines[i].name, section))
            return i;
    return -1;
}

int IniDocument::sectionEnd(int header) const
{
    int i = header + 1;
    // A section runs to the next header or to the end. With header −1, this is the lines before
    // the first header.
    while (i < m_lines.size() && m_lines[i].kind != Kind::Section)
        ++i;
    return i;
}

int IniDocument::findKey(const QString &section, const QString &key) const
{
    int begin = 0;
    if (!section.isEmpty()) {
        const int header = findSection(section);
        if (header < 0)
            return -1;
        begin = header + 1;
    }
    // An empty section name searches the lines before the first header.
    const int end = section.isEmpty() ? sectionEnd(-1) : sectionEnd(begin - 1);
    for (int i = begin; i < end; ++i)
        if (m_lines[i].kind == Kind::Key && SameName(m_lines[i].name, key))
            return i;
    return -1;
}

bool IniDocument::hasSection(const QString &section) const
{
    return findSection(section) >= 0;
}

bool IniDocument::contains(const QString &section, const QString &key) const
{
    return findKey(section, key) >= 0;
}

QStringList IniDocument::sections() const
{
    QStringList names;
    for (const Line &line : m_lines) {
        if (line.kind != Kind::Section)
            continue;
        bool seen = false;
        for (const QString &name : std::as_const(names))
            seen = seen || SameName(name, line.name);
        if (!seen)
            names.append(line.name);
    }
    return names;
}

QStringList IniDocument::keys(const QString &section) const
{
    QStringList names;
    int begin = 0;
    if (!section.isEmpty()) {
        const int header = findSection(section);
        if (header < 0)
            return names;
        begin = header + 1;
    }
    const int end = sectionEnd(begin - 1);
    for (int i = begin; i < end; ++i) {
        if (m_lines[i].kind != Kind::Key)
            continue;
        bool seen = false;
        for (const QString &name : std::as_const(names))
            seen = seen || SameName(name, m_lines[i].name);
        if (!seen)
            names.append(m_lines[i].name);
    }
    return names;
}

QString IniDocument::value(const QString &section, const QString &key, const QString &defaultValue) const
{
    const int i = findKey(section, key);
    return i < 0 ? defaultValue : Unquoted(m_lines[i].value);
}

bool IniDocument::ParseInt(const QString &text, int *value)
{
    QStringView digits = QStringView(text).trimmed();
    bool negative = false;
    // The sign comes before any '$' or 0x, so "-$10" reads as −16.
    if (!digits.isEmpty() && (digits.front() == u'-' || digits.front() == u'+')) {
        negative = digits.front() == u'-';
        digits = digits.mid(1);
    }
    int base = 10;
    if (digits.startsWith(u'$')) {
        base = 16;
        digits = digits.mid(1);
    } else if (digits.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
        base = 16;
        digits = digits.mid(2);
    }
    if (digits.isEmpty())
        return false;
    qint64 result = 0;
    for (const QChar ch : digits) {
        // Only ASCII digits count, and the letters a–f are digits only in hexadecimal.
        const int digit = ch.isDigit() && ch.unicode() < 0x80 ? ch.unicode() - u'0'
                          : base == 16 && ch.toLower() >= u'a' && ch.toLower() <= u'f'
                              ? ch.toLower().unicode() - u'a' + 10
                              : -1;
        if (digit < 0)
            return false;
        result = result * base + digit;
        // Checked after each digit, so the running value never leaves qint64; "4294967296" fails
        // here.
        if (result > qint64(0xFFFFFFFF))
            return false;
    }
    // A hexadecimal number fills the 32 bits ($FFFFFFFF is -1); a decimal one must fit.
    if (base == 16 && !negative) {
        *value = int(quint32(result));
        return true;
    }
    if (negative)
        result = -result;
    // Example: "3000000000" passes the 32-bit check above but is larger than an int, so it is
    // refused, while "-2147483648" is accepted.
    if (result < std::numeric_limits<int>::min() || result > std::numeric_limits<int>::max())
        return false;
    *value = int(result);
    return true;
}

int IniDocument::intValue(const QString &section, const QString &key, int defaultValue) const
{
    const int i = findKey(section, key);
    int result = defaultValue;
    // ParseInt writes only on success, so a value that is not a number or is out of range gives
    // defaultValue.
    if (i >= 0 && ParseInt(Unquoted(m_lines[i].value), &result))
        return result;
    return defaultValue;
}

bool IniDocument::boolValue(const QString &section, const QString &key, bool defaultValue) const
{
    // Any non-zero number is true, and a text that is not a number gives the default.
    return intValue(section, key, defaultValue ? 1 : 0) != 0;
}

void IniDocument::setValue(const QString &section, const QString &key, const QString &value)
{
    // Line breaks become spaces, so a key or value cannot add lines to the file. The key is
    // trimmed, and the value goes into the line's text as given.
    const QString cleanKey = TrimBlanks(SingleLine(key));
    const QString cleanValue = SingleLine(value);
    const int existing = findKey(section, cleanKey);
    if (existing >= 0) {
        Line &line = m_lines[existing];
        // An existing key keeps its stored spelling but loses its own spacing and quotes; its line
        // becomes name=value.
        line.text = line.name + u'=' + cleanValue;
        // The stored value is trimmed as ParseLine would trim it, so value() reads the same before
        // and after a reload.
        line.value = TrimBlanks(cleanValue);
        return;
    }

    Line added = ParseLine(cleanKey + u'=' + cleanValue);
    int header = section.isEmpty() ? -1 : findSection(section);
    // A new section goes at the end, after a blank line when the last line holds text.
    if (!section.isEmpty() && header < 0) {
        if (!m_lines.isEmpty() && !TrimBlanks(m_lines.back().text).isEmpty())
            m_lines.append(Line());
        m_lines.append(ParseLine(u'[' + TrimBlanks(SingleLine(section)) + u']'));
        m_lines.append(added);
        return;
    }
    // After the section's last line that is not blank (blank lines stay between sections).
    int at = sectionEnd(header);
    // Example: with a header at 4, keys at 5 and 6, a blank line at 7 and the next header at 8,
    // sectionEnd gives 8. The walk back stops at 7, and the key is inserted at 7, ahead of the
    // blank line.
    while (at > header + 1 && TrimBlanks(m_lines[at - 1].text).isEmpty())
        --at;
    m_lines.insert(at, added);
}

void IniDocument::setInt(const QString &section, const QString &key, int value)
{
    setValue(section, key, QString::number(value));
}

void IniDocument::setBool(const QString &section, const QString &key, bool value)
{
    setValue(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniDocument::remove(const QString &section, const QString &key)
{
    const int i = findKey(section, key);
    if (i < 0)
        return false;
    // Only the first matching key goes; a duplicate further down then becomes the one found.
    m_lines.removeAt(i);
    return true;
}

} // namespace zef
