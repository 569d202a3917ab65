#pragma once
// A command's arguments walked one at a time; an option's value may follow it ("--name value")
// or be joined to it ("--name=value").

#include <QString>
#include <QStringList>

namespace zef::cli {

class OptionArgs {
public:
    explicit OptionArgs(const QStringList &args) : m_args(args) {}

    // Moves to the next argument; false past the last.
    bool next()
    {
        if (++m_index >= m_args.size())
            return false;
        m_name = m_args.at(m_index);
        m_value.clear();
        m_joined = m_name.startsWith(QStringLiteral("--")) && m_name.contains(u'=');
        if (m_joined) {
            const qsizetype eq = m_name.indexOf(u'=');
            m_value = m_name.mid(eq + 1);
            m_name.truncate(eq);
        }
        return true;
    }

    // The argument, or an option's name without its joined value.
    const QString &name() const { return m_name; }

    // The option's value: the joined one, else the next argument (taken); false when none follows.
    bool takeValue()
    {
        if (m_joined)
            return true;
        if (m_index + 1 >= m_args.size())
            return false;
        m_value = m_args.at(++m_index);
        return true;
    }
    const QString &value() const { return m_value; }
    // Whether the value was joined to the option ("--name=value").
    bool joined() const { return m_joined; }

private:
    const QStringList &m_args;
    qsizetype m_index = -1;
    QString m_name;
    QString m_value;
    bool m_joined = false;
};

} // namespace zef::cli
