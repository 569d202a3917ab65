#pragma once
// The one error type of the table store. Every failing operation of a table, a query or the
// database throws it with the complete message text, already prefixed with the name of the
// object that failed ("T_data: Error opening table: Unexpected end of buffer"). Callers that
// show errors catch it and show message(); the operation that threw has left the object in a
// consistent state (a failed Open leaves the object closed, a failed Flush keeps the rows).

#include <QByteArray>
#include <QString>

#include <exception>

namespace zef {

class StoreError : public std::exception
{
public:
    explicit StoreError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

} // namespace zef
