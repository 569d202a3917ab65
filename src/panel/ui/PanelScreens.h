#pragma once
// The panel's screens in the main window and the moves between them: the home diagram with
// the panel and its meter tiles, "Подключить" (the connect sequence with its progress panel),
// the panel-management screen with its pages, the meter screen, and the menu item N11.

#include "panel/ConnectSequence.h"

#include <QObject>
#include <QPointer>

class QAction;

namespace zef {

class HomeDiagram;
class MeterScreen;
class PanelManagementScreen;
class ProgressPanel;
class TFormMain;

class PanelScreens : public QObject {
    Q_OBJECT
public:
    explicit PanelScreens(TFormMain &form);
    ~PanelScreens() override;

    HomeDiagram *homeDiagram() const { return m_diagram; }
    PanelManagementScreen *panelScreen() const { return m_panelScreen; }
    MeterScreen *meterScreen() const { return m_meterScreen; }
    ProgressPanel *progressPanel() const { return m_progress; }
    QAction *N11() const { return m_n11; }
    // The running connect sequence, null between connects.
    ConnectSequence *connectSequence() const { return m_sequence; }

public Q_SLOTS:
    // "Подключить".
    void RxSpeedButton18Click();
    // A click on the panel picture, and the menu item N11: the panel-management screen.
    void Image3Click();
    // A click on a meter tile: that meter's screen.
    void openMeter(int cell);

Q_SIGNALS:
    // The connect sequence's course, for the pages that show what it read.
    void connectStarted();
    void panelStateRead();
    void meterCellRead(int cell);
    void connectFinished(const zef::OperationResult &result);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void runConnect();
    void placeProgress();

    TFormMain &m_form;
    HomeDiagram *m_diagram = nullptr;
    PanelManagementScreen *m_panelScreen = nullptr;
    MeterScreen *m_meterScreen = nullptr;
    ProgressPanel *m_progress = nullptr;
    QAction *m_n11 = nullptr;
    QPointer<ConnectSequence> m_sequence;
};

} // namespace zef
