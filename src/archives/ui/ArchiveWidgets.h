#pragma once
// Pieces the archive screens share: their flat buttons, the date pickers of the desktop look,
// the grid of one archive view, and the message for a date field that holds no date.

#include <QString>
#include <QStyle>

class QDateEdit;
class QTableView;
class QWidget;

namespace zef {

class ArchiveViewModel;
class FlatButton;

// A flat button with a glyph above its text.
FlatButton *MakeArchiveButton(const char *name, const QString &text, QStyle::StandardPixmap glyph, QWidget *parent);
// A date picker (dd.MM.yyyy, with a calendar) that takes a date typed over its whole text as
// typed.
QDateEdit *MakeDatePicker(const char *name, QWidget *parent);
// Shows `model` in `grid`: read-only rows, the view's column widths (in characters), captions
// and hidden columns.
void ShowArchiveView(QTableView *grid, ArchiveViewModel *model);
// The message for a date field whose text is not a date.
QString NotADateText(const QString &text);

} // namespace zef
