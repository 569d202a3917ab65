#pragma once
// "tsState": the meter's state words and hot-water modes, shown only (its panel is disabled).
// The two check lists hold a bit per item, the two mode boxes the computed and the set mode.
// Until the state was read from this meter the page says so instead of showing empty lists.

#include <QWidget>

class QComboBox;
class QLabel;

namespace zef {

class TMyCheckList;
class TVD5Y;

class StatePage : public QWidget {
    Q_OBJECT
public:
    static inline const QString kNotReadText = QStringLiteral("Состояние не считано");

    StatePage(TVD5Y &model, QWidget *parent = nullptr);

    QComboBox *calcModeBox() const { return m_calcMode; }
    QComboBox *setModeBox() const { return m_setMode; }
    TMyCheckList *stateWord1() const { return m_word1; }
    TMyCheckList *stateWord2() const { return m_word2; }
    QLabel *notReadLabel() const { return m_notRead; }

    // Refills the lists from their texts and shows what the model holds.
    void refresh();

private:
    TVD5Y &m_model;
    QWidget *m_panel = nullptr;
    QLabel *m_notRead = nullptr;
    QComboBox *m_calcMode = nullptr;
    QComboBox *m_setMode = nullptr;
    TMyCheckList *m_word1 = nullptr;
    TMyCheckList *m_word2 = nullptr;
};

} // namespace zef
