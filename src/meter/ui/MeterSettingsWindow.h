#pragma once
// "TStatVD5Form": the frame of the meter's internal settings window: the caption, the mode it
// was opened in (monitoring the current values, or the internal settings) and its two places.
// The meter screen puts it into its work area without a frame, filling it; the settings key
// on the console's picture opens it as a window of its own, 500 × 600. Its pages (state
// words, parameters, calibration, files, monitoring) are the service tools' (TStatVD5Form),
// which fill body(); the meter screen gets the window from the program that assembles it.
//
// It is created once and only moved between its places, shown and closed.

#include <QWidget>

class QCloseEvent;
class QLabel;

namespace zef {

class MeterSettingsWindow : public QWidget {
    Q_OBJECT
public:
    enum Mode { SettingsMode, MonitoringMode };
    static constexpr QSize kOwnWindowSize{500, 600};

    explicit MeterSettingsWindow(QWidget *parent = nullptr);

    QString caption() const { return windowTitle(); }
    // The window's title; shown on the window itself too, where it has no frame of its own.
    void setCaption(const QString &caption);
    QLabel *captionLabel() const { return m_caption; }

    Mode mode() const { return m_mode; }
    // Settings or monitoring; the pages follow it.
    virtual void setMode(Mode mode) { m_mode = mode; }

    // Into `area` without a frame, filling it (left and top 1); shown.
    void showIn(QWidget *area);
    // A window of its own over `owner`'s window, 500 × 600; shown.
    void showAsWindow(QWidget *owner);
    bool isOwnWindow() const { return isWindow(); }
    // Hidden, wherever it is; closed() tells it (also when the user closes its own window).
    void closeWindow();

Q_SIGNALS:
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    // Where the window's pages go, below the caption.
    QWidget *body() const { return m_body; }

private:
    QLabel *m_caption = nullptr;
    QWidget *m_body = nullptr;
    Mode m_mode = SettingsMode;
};

} // namespace zef
