#pragma once
// "Загрузить \r\nПО в прибор": the firmware image goes block by block into the panel's
// staging area (see UploadPlan). The log says that the upload runs, shows the percentage in
// one line that changes in place, and ends with one result line:
//   "Загрузка ПО была прервана пользователем"  the user left the page and agreed to abort,
//                                              or cancelled (Ctrl-C);
//   "Произошла ошибка загрузки ПО"             a block was not answered as it must be;
//   "Загрузка ПО выполнена"                    every block was taken, after a pause that lets
//                                              the panel finish writing.
// While the blocks go, the upload guard is set: leaving the page asks first, and the abort
// is looked at before every block. An image that does not fit the panel (ImageFit) is
// refused before anything is sent.

#include "link/Operation.h"

namespace zef {

class FirmwareLog;
class TFirmwareImage;
struct PanelState;
struct UploadGuard;

inline constexpr char16_t kUploadRunningText[] = u"Выполняется загрузка ПО во FLASH-память";
inline constexpr char16_t kUploadAbortedText[] = u"Загрузка ПО была прервана пользователем";
inline constexpr char16_t kUploadFailedText[] = u"Произошла ошибка загрузки ПО";
inline constexpr char16_t kUploadDoneText[] = u"Загрузка ПО выполнена";

class FirmwareUpload : public Operation {
    Q_OBJECT
public:
    static constexpr int kDefaultSettleMs = 5000;

    FirmwareUpload(PanelLink &link, const PanelState &panel, UploadGuard &guard, FirmwareLog &log,
                   QObject *parent = nullptr);

    // The image to send; it must stay alive while the upload runs.
    void setImage(const TFirmwareImage *image) { m_image = image; }
    // The pause after the last block before success is reported.
    void setSettleMs(int ms) { m_settleMs = ms; }

    // Blocks sent with an answer in the last run.
    int blocksSent() const { return m_blocksSent; }

protected:
    OperationResult run() override;

private:
    enum class Outcome { Sent, Aborted, Failed };
    Outcome sendBlocks();
    bool abortRequested() const;

    const PanelState &m_panel;
    UploadGuard &m_guard;
    FirmwareLog &m_log;
    const TFirmwareImage *m_image = nullptr;
    int m_settleMs = kDefaultSettleMs;
    int m_blocksSent = 0;
};

} // namespace zef
