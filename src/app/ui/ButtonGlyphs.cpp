#include "app/ui/ButtonGlyphs.h"

#include "controls/ui/Look.h"

#include <QAbstractButton>
#include <QIcon>
#include <QVariant>
#include <QPointer>
#include <QWidget>

namespace zef {

namespace {

struct ButtonGlyph {
    const char *button;
    const char *picture;
};

constexpr ButtonGlyph kButtonGlyphs[] = {
    // the meter list
    {"RxSpeedButton10", "note_view2"},       // "Считать список"
    {"RxSpeedButton5", "note_edit2"},        // "Изменить данные"
    // the archives
    {"RxSpeedButton6", "data_down222"},      // "Считать архивы"
    {"RxSpeedButton11", "data_new22"},       // "Отменить чтение"
    {"RxSpeedButton2", "data_delete22"},     // "Очистить архивы"
    {"RxSpeedButton35", "data_view2"},       // "Показать архивы"
    {"RxSpeedButton37", "data_disk22"},      // "Выгрузка в файл *.vd5"
    {"RxSpeedButton7", "refresh22"},         // "Обновить"
    {"RxSpeedButton26", "refresh22"},        // "Обновить" of a meter's archives
    {"RxSpeedButton36", "arrow_left_blue_gray"},  // "Назад"
    // the panel's settings
    {"RxSpeedButton12", "export2"},          // "Считать данные"
    {"RxSpeedButton13", "import2"},          // "Записать данные"
    {"RxSpeedButton38", "refresh22"},        // "Перезагрузка"
    // the firmware update
    {"RxSpeedButton27", "cpu_view2"},        // "Считать версию ПО"
    {"RxSpeedButton25", "cpu_folder2"},      // "Открыть \r\nфайл с ПО"
    {"RxSpeedButton28", "cpu_run2"},         // "Загрузить \r\nПО в прибор"
    {"RxSpeedButton40", "cpu_update2"},      // "Обновить \r\nПО"
    // the meter's settings window
    {"LoadFromFile", "folder_out2"},         // "Открыть данные"
    {"SaveToFileBtn", "disk_blue2"},         // "Сохранить данные"
    {"ReadFromVD5YBtn", "export2"},          // "Считать данные"
    {"SaveToVD5YBtn", "import2"},            // "Записать данные"
};

// The glyph a button was built with, kept for a pack that lacks the skin's.
constexpr char kOwnGlyph[] = "zefOwnGlyph";

void TakeGlyphs(QWidget *root, const Look &look)
{
    for (const ButtonGlyph &entry : kButtonGlyphs) {
        const auto buttons = root->findChildren<QAbstractButton *>(QString::fromLatin1(entry.button));
        for (QAbstractButton *button : buttons) {
            if (!button->property(kOwnGlyph).isValid())
                button->setProperty(kOwnGlyph, QVariant::fromValue(button->icon()));
            button->setIcon(look.glyph(QString::fromLatin1(entry.picture), button->property(kOwnGlyph).value<QIcon>()));
        }
    }
}

} // namespace

void FollowButtonGlyphs(QWidget *root, Look &look)
{
    TakeGlyphs(root, look);
    QObject::connect(&look, &Look::changed, root, [root, &look] { TakeGlyphs(root, look); });
}

} // namespace zef
