#pragma once
// "Список приборов": the page of the panel-management screen with the panel's meter list.
// Its buttons read the whole list from the panel ("Считать список") and change one cell
// through the edit dialog ("Изменить данные", also a double click or Enter in the grid); both
// are the panel session's, whose status texts the window shows. The grid shows the session's
// meter table; rows of meters are coloured by their status flag. The buttons are enabled only
// while the link is free.

#include <QWidget>

class QTableView;
class QToolButton;

namespace zef {

class ExchangeButtons;
class LinkActivity;
class Look;
class MeterListModel;
class MeterListOps;
class PanelSession;
class TFormAddVD;

class MeterListPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 20;
    static constexpr int kHeaderRowHeight = 23;  // each of the header's two rows
    static constexpr int kTouchRowHeight = 34;   // the touch skins' rows
    static constexpr int kTouchHeaderRowHeight = 36;

    // The list is the session's; its buttons wait for `activity` to be idle.
    MeterListPage(PanelSession &session, LinkActivity &activity, Look &look, QWidget *parent = nullptr);
    ~MeterListPage() override;

    QTableView *grid() const { return m_grid; }
    MeterListModel *model() const { return m_model; }
    QToolButton *readButton() const { return m_readButton; }
    QToolButton *editButton() const { return m_editButton; }

    // The edit dialog, created with the page and kept for the whole run.
    TFormAddVD *formAddVD() const { return m_formAddVD; }

public Q_SLOTS:
    // "Считать список": reads all 14 cells; the grid grows while cells arrive.
    void RxSpeedButton10Click();
    // "Изменить данные": edits the cell of the focused row.
    void RxSpeedButton5Click();
    // Repaints the grid from FMeters (after a connect filled it).
    void refreshGrid();
    // The grid gets all 14 rows (the connect sequence reads the list).
    void showAllRows();

protected:
    // The texts are those of FMeters as they are now (a connect may have filled them meanwhile).
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyLook();
    void Panel3Resize();
    void setBusy(bool busy);

    PanelSession &m_session;
    LinkActivity &m_activity;
    Look &m_look;
    MeterListModel *m_model = nullptr;
    MeterListOps &m_ops;
    ExchangeButtons *m_exchangeButtons = nullptr;
    QWidget *m_buttonBar = nullptr;
    QWidget *m_panel3 = nullptr;
    QTableView *m_grid = nullptr;
    QToolButton *m_readButton = nullptr;
    QToolButton *m_editButton = nullptr;
    TFormAddVD *m_formAddVD = nullptr;
    bool m_busy = false;
};

} // namespace zef
