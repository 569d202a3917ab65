#pragma once
// The select dialect of the store, as far as the archive views and the export use it:
//   SELECT col [AS name] {, col [AS name]} FROM table [alias]
//   [WHERE [alias.]field op value {AND [alias.]field op value}]
// with op one of = < > >= <= <>, and value a quoted text, a number (a "-" before it makes it
// negative), NULL, TRUE, FALSE or another field. Keywords and field names are matched without
// regard to case. Errors throw StoreError with the dialect's bare messages.

#include <QList>
#include <QString>
#include <QStringView>

namespace zef {

struct QueryToken
{
    enum Kind { String, Number, Identifier, Keyword, Comparison, Punctuation };
    Kind kind;
    QString text;  // keywords in upper case; strings without their quotes
};

// Splits a statement into tokens ("Unmatched quote", "Token %s is invalid number",
// "Invalid symbol in parameter/identificator/reserved word", "Unmatched parentheses").
QList<QueryToken> TokenizeQuery(QStringView text);

enum class QueryOp { Equal, Less, Greater, GreaterEqual, LessEqual, NotEqual };

struct QueryOperand
{
    enum Kind { Text, Number, Null, True, False, Field };
    Kind kind = Text;
    QString text;  // the literal, or the field name
};

struct QueryCondition
{
    QString field;
    QueryOp op = QueryOp::Equal;
    QueryOperand value;
};

struct QueryColumn
{
    QString field;  // "*" for every field
    QString as;
};

struct SelectStatement
{
    QList<QueryColumn> columns;
    QString table;
    QList<QueryCondition> conditions;  // all must hold
};

SelectStatement ParseSelect(QStringView text);

} // namespace zef
