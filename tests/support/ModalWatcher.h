#pragma once
// Works a modal window of the code under test: every 10 ms it looks for the active modal
// window and hands it to `act`, until `act` says it has done its work. A fixed delay would
// miss a window that comes up late on a loaded machine and leave the test waiting in its
// modal loop for ever; after `giveUpMs` the watcher closes whatever is modal and stops.

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace zef::test {

class ModalWatcher {
public:
    explicit ModalWatcher(std::function<bool(QWidget *)> act, int giveUpMs = 20000)
        : m_act(std::move(act))
        , m_giveUpMs(giveUpMs)
    {
        m_clock.start();
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal && m_act(modal)) {
                m_timer.stop();
                return;
            }
            if (m_clock.elapsed() > m_giveUpMs) {
                m_timer.stop();
                while (QWidget *left = QApplication::activeModalWidget())
                    left->close();
            }
        });
        m_timer.start();
    }

private:
    std::function<bool(QWidget *)> m_act;
    int m_giveUpMs;
    QElapsedTimer m_clock;
    QTimer m_timer;
};

} // namespace zef::test
