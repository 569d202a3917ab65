#pragma once
// "tsGrade": the meter's calibration points, one row per point (Gi, the signal the meter
// measures; Ge, the reference flow; Shs while the meter checks shunting, bit 7 of FLAGS_P).
// The page keeps the table being edited as whole points (CalibrationRows): a read from the
// meter or a file fills it, the user edits cells in place, adds a point from a typed flow
// (Ctrl+Shift+Ins), deletes the selected one (Ctrl+Shift+Del) or sets the number of rows.
// Cells show the exact 32-bit values; only a cell the user typed into is parsed, and a text
// that is no number is refused, the cell keeping its value. The window writes the table to the
// meter only as a whole and only when it can be written (3..15 points, no empty cell).

#include "service/CalibrationEdits.h"

#include <QWidget>

class QAction;
class QSpinBox;
class QTableWidgetItem;

namespace zef {

class Shell;
class TMyTable;
class TVD5Y;

class CalibrationPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInitialRows = 8;

    CalibrationPage(TVD5Y &model, Shell &shell, QWidget *parent = nullptr);

    TMyTable *grid() const { return m_grid; }
    QSpinBox *countEdit() const { return m_count; }
    QAction *addAction() const { return m_add; }
    QAction *deleteAction() const { return m_delete; }

    const CalibrationRows &rows() const { return m_rows; }
    // Replaces the table (a file was loaded, a test).
    void setRows(const CalibrationRows &rows);
    // The table the model holds for the meter (after a read).
    void takeFromModel();
    // Another meter: kInitialRows empty rows.
    void reset();

    // Why the table cannot be written now; empty when it can.
    QString writeProblem() const;
    // The points a write sends, when writeProblem() is empty.
    std::optional<QList<TVD5Y::Point>> writablePoints() const;
    // The checks of the page when it becomes active or the table changed: with `warn`, the
    // warning about more than 15 points.
    void check(bool warn);

    // The context menu's items, for the selected row (1-based grid row).
    void addPoint();
    void deletePoint(int row);

    void setBusy(bool busy);

Q_SIGNALS:
    // The table changed (the window's write button follows it).
    void rowsChanged();

private:
    void render();
    void cellEdited(QTableWidgetItem *item);
    void countEdited(int count);
    bool withShs() const;

    TVD5Y &m_model;
    Shell &m_shell;
    TMyTable *m_grid = nullptr;
    QSpinBox *m_count = nullptr;
    QAction *m_add = nullptr;
    QAction *m_delete = nullptr;
    CalibrationRows m_rows;
    bool m_rendering = false;
    bool m_busy = false;
};

} // namespace zef
