/*
 * Turns the text of a select statement into a SelectStatement in two passes. TokenizeQuery scans
 * the characters once into typed tokens, checking quotes, numbers and parentheses; the local
 * Parser then walks that list with one cursor, accepting only a column list, one table with an
 * optional alias and comparisons joined by AND. Every problem throws StoreError through Error, so
 * a statement is returned only when every token was consumed.
 */
#include "store/QueryParser.h"

#include "store/StoreError.h"

#include <array>

namespace zef {

namespace {

// A word matching one of these in any case becomes a Keyword token, which the parser never accepts
// as a column or field name.
constexpr std::array kKeywords = {
    u"SELECT", u"FROM", u"WHERE", u"AS", u"AND", u"OR", u"NOT", u"NULL", u"JOIN", u"LEFT", u"ON",
    u"LIKE", u"GROUP", u"BY", u"SUM", u"MAX", u"MIN", u"AVG", u"TRUE", u"FALSE", u"DISTINCT", u"COUNT",
};

bool IsLatinLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool IsIdentStart(QChar c)
{
    return IsLatinLetter(c) || c == u'_' || c == u'$';
}

bool IsIdentPart(QChar c)
{
    return IsIdentStart(c) || IsDigit(c);
}

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// A number token: digits with at most one decimal point, and "-" only in an exponent.
bool IsValidNumber(const QString &text)
{
    bool ok = false;
    text.toDouble(&ok);
    return ok && !text.endsWith(u'.');
}

[[noreturn]] void Error(const QString &message)
{
    throw StoreError(message);
}

// Parse and its helpers share one cursor, m_i; look-ahead goes through Is, which answers false
// past the end, so checks at m_i + 1 stay inside the list.
class Parser
{
public:
    explicit Parser(QList<QueryToken> tokens) : m_t(std::move(tokens)) {}

    SelectStatement Parse()
    {
        // The shortest statement, "SELECT * FROM t", is four tokens.
        if (m_t.size() < 4)
            Error(QStringLiteral("Fewer than 4 tokens in Select statement"));
        if (!IsKeyword(0, u"SELECT"))
            Error(QStringLiteral("SELECT reserved word is not found"));
        m_i = 1;
        SelectStatement st;
        for (;;) {
            QueryColumn column;
            if (IsPunct(m_i, u"*")) {
                column.field = QStringLiteral("*");
                ++m_i;
            } else if (Is(m_i, QueryToken::Identifier)) {
                column.field = m_t[m_i++].text;
                // A qualified column such as "t.Value" keeps only "Value", and "t.*" becomes "*".
                if (IsPunct(m_i, u".") && (Is(m_i + 1, QueryToken::Identifier) || IsPunct(m_i + 1, u"*"))) {
                    column.field = m_t[m_i + 1].text;  // the alias names the one table
                    m_i += 2;
                }
            } else {
                InvalidAfter();
            }
            if (IsKeyword(m_i, u"AS")) {
                if (!Is(m_i + 1, QueryToken::Identifier)) {
                    // Steps past AS first, so the message names AS as the token before and the bad
                    // one as the token found.
                    ++m_i;
                    InvalidAfter();
                }
                column.as = m_t[m_i + 1].text;
                m_i += 2;
            }
            st.columns.append(column);
            if (!IsPunct(m_i, u","))
                break;
            ++m_i;
        }
        // For "SELECT a b FROM t" the message reads "After a , invalid token b is found".
        if (!IsKeyword(m_i, u"FROM"))
            InvalidAfter();
        ++m_i;
        if (Is(m_i, QueryToken::Identifier)) {
            st.table = m_t[m_i++].text;
            // A two-part table name such as "db.meters" is kept whole, unlike columns and fields,
            // whose first part is dropped.
            if (IsPunct(m_i, u".") && Is(m_i + 1, QueryToken::Identifier)) {
                st.table += u'.' + m_t[m_i + 1].text;
                m_i += 2;
            }
        } else if (Is(m_i, QueryToken::String)) {
            st.table = m_t[m_i++].text;
        } else {
            InvalidAfter();
        }
        // An identifier right after the table is its alias, skipped and never compared with the
        // prefixes used elsewhere.
        if (Is(m_i, QueryToken::Identifier))
            ++m_i;  // table alias
        if (m_i == m_t.size())
            return st;
        if (!IsKeyword(m_i, u"WHERE"))
            InvalidAfter();
        ++m_i;
        for (;;) {
            QueryCondition c;
            c.field = FieldName();
            // A lone "*" is punctuation and fails here; "*=" is a Comparison token and fails in
            // the mapping below.
            if (!Is(m_i, QueryToken::Comparison))
                ComparisonError();
            const QString &op = m_t[m_i++].text;
            if (op == u"=")
                c.op = QueryOp::Equal;
            else if (op == u"<")
                c.op = QueryOp::Less;
            else if (op == u">")
                c.op = QueryOp::Greater;
            else if (op == u">=")
                c.op = QueryOp::GreaterEqual;
            else if (op == u"<=")
                c.op = QueryOp::LessEqual;
            else if (op == u"<>")
                c.op = QueryOp::NotEqual;
            else
                ComparisonError();  // "*=" and the like
            c.value = Operand();
            st.conditions.append(c);
            if (m_i == m_t.size())
                break;
            // Only AND may follow a condition; OR or any other token throws the comparison error.
            if (!IsKeyword(m_i, u"AND"))
                ComparisonError();
            ++m_i;
        }
        return st;
    }

private:
    bool Is(qsizetype i, QueryToken::Kind kind) const { return i < m_t.size() && m_t[i].kind == kind; }
    bool IsKeyword(qsizetype i, QStringView word) const { return Is(i, QueryToken::Keyword) && m_t[i].text == word; }
    bool IsPunct(qsizetype i, QStringView p) const { return Is(i, QueryToken::Punctuation) && m_t[i].text == p; }

    [[noreturn]] void InvalidAfter() const
    {
        const QString before = m_i > 0 && m_i - 1 < m_t.size() ? m_t[m_i - 1].text : QString();
        const QString at = m_i < m_t.size() ? m_t[m_i].text : QString();
        Error(QStringLiteral("After %1 , invalid token %2 is found").arg(before, at));
    }

    [[noreturn]] static void ComparisonError() { Error(QStringLiteral("Error in comparison expression")); }

    QString FieldName()
    {
        if (!Is(m_i, QueryToken::Identifier))
            ComparisonError();
        QString name = m_t[m_i++].text;
        if (IsPunct(m_i, u".")) {
            if (!Is(m_i + 1, QueryToken::Identifier))
                ComparisonError();
            name = m_t[m_i + 1].text;
            m_i += 2;
        }
        return name;
    }

    QueryOperand Operand()
    {
        QueryOperand v;
        if (Is(m_i, QueryToken::String)) {
            v.kind = QueryOperand::Text;
            v.text = m_t[m_i++].text;
        } else if (Is(m_i, QueryToken::Number)) {
            v.kind = QueryOperand::Number;
            v.text = m_t[m_i++].text;
        } else if (IsPunct(m_i, u"-") && Is(m_i + 1, QueryToken::Number)) {
            v.kind = QueryOperand::Number;
            v.text = u'-' + m_t[m_i + 1].text;
            m_i += 2;
        } else if (IsKeyword(m_i, u"NULL")) {
            v.kind = QueryOperand::Null;
            ++m_i;
        } else if (IsKeyword(m_i, u"TRUE")) {
            v.kind = QueryOperand::True;
            ++m_i;
        } else if (IsKeyword(m_i, u"FALSE")) {
            v.kind = QueryOperand::False;
            ++m_i;
        } else if (Is(m_i, QueryToken::Identifier)) {
            // An identifier on the right compares two fields: "a.x = b.y" gives field "x" and
            // Field operand "y".
            v.kind = QueryOperand::Field;
            v.text = FieldName();
        } else {
            ComparisonError();
        }
        return v;
    }

    QList<QueryToken> m_t;
    qsizetype m_i = 0;
};

} // namespace

QList<QueryToken> TokenizeQuery(QStringView text)
{
    QList<QueryToken> tokens;
    // Open parentheses so far: a ")" with none open fails at once, and any left open fail after
    // the scan.
    int depth = 0;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text[i];
        if (IsBlank(c)) {
            ++i;
        } else if (c == u'"' || c == u'\'') {
            QString value;
            qsizetype j = i + 1;
            bool closed = false;
            while (j < n) {
                if (text[j] == c) {
                    // A doubled quote stands for one ('it''s' gives it's); the other kind of quote
                    // is plain text inside.
                    if (j + 1 < n && text[j + 1] == c) {
                        value += c;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                value += text[j++];
            }
            if (!closed)
                Error(QStringLiteral("Unmatched quote"));
            tokens.append({QueryToken::String, value});
            i = j + 1;
        } else if (IsDigit(c)) {
            qsizetype j = i;
            // The run also takes "-" and ".", so "10-5" is one token that fails validation instead
            // of a subtraction.
            while (j < n && (IsDigit(text[j]) || text[j] == u'-' || text[j] == u'.'))
                ++j;
            const QString number = text.sliced(i, j - i).toString();
            if (!IsValidNumber(number))
                Error(QStringLiteral("Token %1 is invalid number").arg(number));
            tokens.append({QueryToken::Number, number});
            i = j;
        } else if (IsIdentStart(c)) {
            qsizetype j = i;
            while (j < n && IsIdentPart(text[j]))
                ++j;
            const QString word = text.sliced(i, j - i).toString();
            const QString upper = word.toUpper();
            bool keyword = false;
            for (const char16_t *k : kKeywords)
                keyword = keyword || upper == QStringView(k);
            // The aggregate names are reserved only as functions, with "(" right after them;
            // otherwise they are ordinary names (a field may be called "Count").
            const bool aggregate = upper == u"SUM" || upper == u"MAX" || upper == u"MIN" || upper == u"AVG"
                || upper == u"COUNT";
            if (aggregate && (j >= n || text[j] != u'('))
                keyword = false;
            // Keywords keep the upper-cased spelling the parser compares against; identifiers keep
            // the case as written.
            tokens.append({keyword ? QueryToken::Keyword : QueryToken::Identifier, keyword ? upper : word});
            i = j;
        } else if (c == u'<' || c == u'>' || c == u'=' || (c == u'*' && i + 1 < n && text[i + 1] == u'=')) {
            QString op(c);
            // Two-character operators are <=, <>, >= and *=; "=<" becomes "=" followed by "<".
            if (i + 1 < n && ((c == u'<' && (text[i + 1] == u'=' || text[i + 1] == u'>'))
                              || (c == u'>' && text[i + 1] == u'=') || c == u'*'))
                op += text[i + 1];
            tokens.append({QueryToken::Comparison, op});
            i += op.size();
        } else if (c == u'(' || c == u')' || c == u',' || c == u'.' || c == u'*' || c == u'+' || c == u'-'
                   || c == u'/') {
            if (c == u'(')
                ++depth;
            if (c == u')' && --depth < 0)
                Error(QStringLiteral("Unmatched parentheses"));
            tokens.append({QueryToken::Punctuation, QString(c)});
            ++i;
        } else {
            // Letters outside a-z and A-Z fail here too, unless they are inside quotes.
            Error(QStringLiteral("Invalid symbol in parameter/identificator/reserved word"));
        }
    }
    if (depth != 0)
        Error(QStringLiteral("Unmatched parentheses"));
    return tokens;
}

SelectStatement ParseSelect(QStringView text)
{
    return Parser(TokenizeQuery(text)).Parse();
}

} // namespace zef
