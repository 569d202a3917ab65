#pragma once
// "TStatVD5Form": the meter's internal settings window. Its top bar ("Panel16") holds four
// buttons: "Открыть данные", "Сохранить данные" (the calibration *.DAT or parameter *.EEP file
// of the active page), "Считать данные" (the active page's read) and "Записать данные" (the
// active page's write, after "Записать данные в прибор?"). Its pages ("PageControl1") are the
// state words, the calibration points, the calculation parameters, and the live values'
// pages; the settings mode shows the first three, the monitoring mode the others.
//
// A button is enabled exactly when a click would do what it says (SettingsButtonsFor): a
// write only while the lock guarding it is clear and the page holds what the meter can take.
// A read or write runs on the meter console's next tick; meanwhile the buttons and the page
// tabs wait, and the progress panel ("Panel8", "Прервать операцию") follows the operation.
// Its end is told in the status bar ("Обмен данными завершен", "Операция прервана" or the
// failure, which is also shown as a message); a cancelled calibration write warns that the
// meter may hold part of the new table. Closing the window cancels what runs.

#include "meter/ui/MeterSettingsWindow.h"
#include "link/Operation.h"

#include <array>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace zef {

class CalibrationPage;
class LiveListPage;
class Look;
class MeterSession;
class MonitorChartPage;
class ParameterPage;
class Shell;
class StatePage;
class ValueTablePage;

class TStatVD5Form : public MeterSettingsWindow {
    Q_OBJECT
public:
    static inline const QString kWriteQuestion = QStringLiteral("Записать данные в прибор?");
    static inline const QString kLoadQuestion = QStringLiteral("Заполнить таблицу из файла?");
    static inline const QString kPartialCalibrationText =
        QStringLiteral("Запись градуировочной таблицы прервана: прибор может хранить неполную таблицу. "
                       "Запишите таблицу заново.");
    static constexpr int kMinimumWidth = 558;

    TStatVD5Form(MeterSession &session, Shell &shell, QWidget *parent = nullptr);

    void setMode(Mode mode) override;
    // The skin's tab height and parameter rows, now and whenever `look` changes.
    void followLook(const Look &look);

    QPushButton *openButton() const { return m_open; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *readButton() const { return m_read; }
    QPushButton *writeButton() const { return m_write; }
    QTabWidget *pages() const { return m_pages; }
    StatePage *statePage() const { return m_statePage; }
    CalibrationPage *calibrationPage() const { return m_calibrationPage; }
    ParameterPage *parameterPage() const { return m_parameterPage; }
    ValueTablePage *valueTablePage() const { return m_valueTablePage; }
    MonitorChartPage *chartPage() const { return m_chartPage; }
    LiveListPage *adcPage() const { return m_adcPage; }
    LiveListPage *monitorPage() const { return m_monitorPage; }
    // Where the live lists write their files (the program's folder).
    void setMonitorFolder(const QString &folder);
    QFrame *progressPanel() const { return m_progress; }
    QPushButton *cancelButton() const { return m_cancel; }
    // A read or write was asked for and has not ended yet.
    bool busy() const { return m_busy; }

    // The buttons' handlers.
    void ReadFromVD5YBtnClick();
    void SaveToVD5YBtnClick();
    void LoadFromFileClick();
    void SaveToFileBtnClick();
    void CancelBtnClick();

    // Loads or saves the active page's file (1 calibration, 2 parameters) without dialogs.
    void LoadParameterFile(int page, const QString &path);
    void SaveParameterFile(int page, const QString &path);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void pageChanged();
    void applyButtons();
    void startRequest(int readCode, int writeCode, int parameterIndex = -1);
    void requestFinished(const OperationResult &result);
    void followOperation(Operation *operation);
    void placeProgress();
    QString defaultFileName() const;

    MeterSession &m_session;
    Shell &m_shell;
    QPushButton *m_open = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_read = nullptr;
    QPushButton *m_write = nullptr;
    QTabWidget *m_pages = nullptr;
    std::array<QWidget *, 7> m_page{};
    StatePage *m_statePage = nullptr;
    CalibrationPage *m_calibrationPage = nullptr;
    ParameterPage *m_parameterPage = nullptr;
    ValueTablePage *m_valueTablePage = nullptr;
    MonitorChartPage *m_chartPage = nullptr;
    quint32 m_chartMeter = 0;  // the meter the chart's curves were drawn for
    LiveListPage *m_adcPage = nullptr;
    LiveListPage *m_monitorPage = nullptr;
    QFrame *m_progress = nullptr;
    QLabel *m_progressText = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QPushButton *m_cancel = nullptr;
    bool m_busy = false;
    bool m_valuesNotRead = true;
    int m_requestCode = 0;
    // What the request under way does: its read code, or its write code (and parameter).
    int m_pendingRead = 0;
    int m_pendingWrite = 0;
    int m_pendingParameter = -1;
};

} // namespace zef
