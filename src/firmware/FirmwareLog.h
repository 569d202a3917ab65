#pragma once
// The firmware page's log (Memo1): the lines that report what was read, sent and answered.
// Operations add lines and let one progress line change in place; the page shows the lines,
// zefctl prints them. A result is always a line of its own, never written over another.

#include <QObject>
#include <QString>
#include <QStringList>

namespace zef {

class FirmwareLog : public QObject {
    Q_OBJECT
public:
    explicit FirmwareLog(QObject *parent = nullptr);

    const QStringList &lines() const { return m_lines; }
    bool isEmpty() const { return m_lines.isEmpty(); }

    void addLine(const QString &text);
    // An empty line that sets a new report apart from the one before; nothing in an empty log.
    void addSeparator();
    // The last line becomes `text` (a progress line); in an empty log the line is added.
    // Nothing changes, and nothing is announced, when the line already reads so.
    void replaceLastLine(const QString &text);
    void clear();

Q_SIGNALS:
    void lineAdded(const QString &text);
    void lastLineReplaced(const QString &text);
    void cleared();

private:
    QStringList m_lines;
};

} // namespace zef
