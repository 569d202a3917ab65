#pragma once
// "Обновить \r\nПО" and "Programm": the panel's boot loader checks the staged image and
// programs it into FLASH.
//
//  1. The status block is checked (10 bytes); the staged byte count must equal the image
//     length (layout A: 337,920), or nothing is sent to the boot loader.
//  2. The program command of the layout goes once (layout B carries status bytes 2..9 back
//     and the image checksum), never again in the run, answered or not.
//  3. The link is closed while the panel restarts; "Выполняется обновление ПО " shows in the
//     log for the restart wait (22 s), and the progress text counts it down each second
//     ("Перезапуск прибора: осталось 22 с"). A command left unanswered may still have been
//     applied: the wait and the checks follow all the same.
//  4. Up to five checks of the status block, a pause apart, look for the state 0x88; the
//     progress text names each ("Проверка версии ПО: 1 из 5").
//  5. One result line: "Обновление ПО выполнено"; "Обновление ПО не выполнено" when the
//     panel answered the checks without the state; "Итог обновления не подтвержден…" when it
//     answered none of them (the update may have taken: the version read tells); or the
//     format message. Once the command went, the panel is identified again: its generation is
//     taken from the version it reports, and the version is shown.
//
// An image that does not fit the panel (ImageFit) is refused before anything is sent. The
// waits are parameters (tests run them in milliseconds); a cancel ends them, never sending
// anything more. A cancel after the command went says in the log that the panel finishes the
// update by itself and its result is not checked.

#include "link/Operation.h"

#include <QString>

namespace zef {

class FirmwareLog;
class TFirmwareImage;
struct PanelState;

inline constexpr char16_t kProgrammingWaitText[] = u"Выполняется обновление ПО ";
inline constexpr char16_t kProgrammingDoneText[] = u"Обновление ПО выполнено";
inline constexpr char16_t kProgrammingNotDoneText[] = u"Обновление ПО не выполнено";
inline constexpr char16_t kProgrammingUnconfirmedText[] =
    u"Итог обновления не подтвержден: панель не ответила на проверки после команды обновления. "
    u"Прочитайте версию ПО панели, чтобы узнать, выполнено ли обновление.";
inline constexpr char16_t kProgrammingLeftToPanelText[] =
    u"Ожидание обновления ПО прервано. Прибор завершит обновление сам, итог не проверен.";
inline constexpr char16_t kProgrammingCancelledText[] = u"Обновление ПО прервано, команда обновления не отправлена";
inline constexpr char16_t kStagedFormatText[] =
    u"ПО во FLASH имеет неверный формат. Попробуйте повторить процедуру загрузки ПО заново.";

struct ProgrammingTimes {
    int restartSteps = 22;     // the restart wait, in steps of restartStepMs
    int restartStepMs = 1000;
    int polls = 5;             // checks for the completed update
    int pollGapMs = 5000;      // pause after a check that did not find it
};

// Whole seconds left of the restart wait before its step `step` (from 0), rounded up: the
// countdown shown, exact whatever the step's length.
int RestartSecondsLeft(const ProgrammingTimes &times, int step);
// "Перезапуск прибора: осталось 22 с".
QString RestartWaitText(int secondsLeft);
// "Проверка версии ПО: 1 из 5".
QString UpdateCheckText(int check, int checks);

class FirmwareProgramming : public Operation {
    Q_OBJECT
public:
    // StartFirmwareUpdate's outcome.
    enum class Update { NotDone = 0, Done = 1, WrongLength = 2, Unconfirmed = 3 };

    FirmwareProgramming(PanelLink &link, PanelState &panel, FirmwareLog &log, QObject *parent = nullptr);

    void setImage(const TFirmwareImage *image) { m_image = image; }
    void setTimes(const ProgrammingTimes &times) { m_times = times; }
    const ProgrammingTimes &times() const { return m_times; }

    // The last run sent the program command (the panel restarted, or may have).
    bool commandSent() const { return m_commandSent; }
    // The last run sent the program command and may have programmed the panel: every check
    // was not made (cancelled), or one found the update completed. False when the checks all
    // ran and none found it.
    bool mayHaveProgrammed() const { return m_commandSent && !m_checkedNotApplied; }

protected:
    OperationResult run() override;

private:
    Update StartFirmwareUpdate(bool layoutB);
    // Identifies the panel again after its restart and shows the version it runs.
    void identifyAgain();

    PanelState &m_panel;
    FirmwareLog &m_log;
    const TFirmwareImage *m_image = nullptr;
    ProgrammingTimes m_times;
    bool m_commandSent = false;
    bool m_checkedNotApplied = false;   // the checks ran after the command, answered ones never found 0x88
};

} // namespace zef
