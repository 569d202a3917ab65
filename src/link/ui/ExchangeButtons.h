#pragma once
// The buttons of a screen that start an exchange with the panel ("Подключить", "Считать
// список", "Считать архивы", ...). They are enabled only while the link is free (no exchange
// under way and no operation over the link running) and their screen allows them, so a second
// exchange is never started inside a running one.

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractButton;

namespace zef {

class LinkActivity;

class ExchangeButtons : public QObject {
    Q_OBJECT
public:
    ExchangeButtons(LinkActivity &activity, QObject *parent);

    // `allowed` is the screen's own condition (none: the link alone decides).
    void add(QAbstractButton *button, std::function<bool()> allowed = {});
    // The screen's own condition changed: every button is enabled or disabled again.
    void update();

private:
    struct Entry {
        QPointer<QAbstractButton> button;
        std::function<bool()> allowed;
    };

    LinkActivity &m_activity;
    QList<Entry> m_entries;
};

} // namespace zef
