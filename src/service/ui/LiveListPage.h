#pragma once
// "tsADC" and "tsMonTable": the live lists of the monitoring mode, one line per measurement
// under a header bar. The ADC list shows the converter codes (in microvolts, or the raw codes
// with "В микровольтах" unticked); the monitoring list the main readings with the date and
// time. Each keeps at most 1025 lines, follows the newest while "Со скроллингом" is ticked,
// and with "Записывать в файл" appends its lines to ADC_<number>.mon or Monitor_<number>.mon
// in the program's folder. A file that cannot be written is said with its path and reason,
// and the box is unticked.

#include <QWidget>

#include <memory>

class QCheckBox;
class QLabel;
class QPlainTextEdit;

namespace zef {

class MeterSession;
class MonitorFile;
class Shell;
struct AdcReading;
struct MonitorLine;

class LiveListPage : public QWidget {
    Q_OBJECT
public:
    enum Kind { AdcList, MonitorList };
    static constexpr int kLineLimit = 1024;
    static inline const QString kAdcHeader = QStringLiteral(
        " №         АЦП2        АЦП    Ток,мА      ДПТа      ДПТ   ПТ      tоп       t1        t2        t3        P1        P2");

    LiveListPage(Kind kind, MeterSession &session, Shell &shell, QWidget *parent = nullptr);
    ~LiveListPage() override;

    void setFolder(const QString &folder) { m_folder = folder; }

    QPlainTextEdit *memo() const { return m_memo; }
    QLabel *header() const { return m_header; }
    QCheckBox *scrollBox() const { return m_scroll; }
    QCheckBox *fileBox() const { return m_file; }
    QCheckBox *microvoltsBox() const { return m_microvolts; }  // the ADC list only

    // Empties the list (the window is shown again).
    void clear();
    // Appends a line: to the list, and to the file while "Записывать в файл" is ticked.
    void addLine(const QString &line);
    // The header of the list and of its file for the open meter.
    QString headerText() const;

private:
    void adcReadingAdded(const AdcReading &reading);
    void monitorLineAdded(const MonitorLine &line);

    Kind m_kind;
    MeterSession &m_session;
    Shell &m_shell;
    QString m_folder;
    QLabel *m_header = nullptr;
    QPlainTextEdit *m_memo = nullptr;
    QCheckBox *m_scroll = nullptr;
    QCheckBox *m_microvolts = nullptr;
    QCheckBox *m_file = nullptr;
    std::unique_ptr<MonitorFile> m_output;
};

} // namespace zef
