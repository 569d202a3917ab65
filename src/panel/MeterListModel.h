#pragma once
// The meter list as a table: cell, meter number, model, heating system and the number of
// records in each of the five archives. Texts are computed from FMeters on demand; rows of
// meters are coloured by their status flag.

#include <QAbstractTableModel>
#include <QStringList>

#include <optional>

namespace zef {

class MeterTable;

class MeterListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColCell, ColSerial, ColModel, ColSystem, ColHourly, ColDaily, ColMonthly, ColYearly, ColEvents,
                  ColumnCount };
    // Row colours as 0xRRGGBB: light green for status 1, light red for status 0.
    static constexpr quint32 kStatusOnColor = 0xB8FFB8;
    static constexpr quint32 kStatusOffColor = 0xFFAAAA;
    // The role under which data() gives a row's colour as 0xRRGGBB (none for empty cells).
    static constexpr int RowColorRole = Qt::UserRole + 1;

    explicit MeterListModel(const MeterTable &table, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    QString cellText(int row, int column) const;
    std::optional<quint32> rowColor(int row) const;
    static QStringList Headers();
    // Heading over the five archive columns.
    static QString ArchivesHeading() { return QStringLiteral("Кол-во записей в архивах"); }

    // The number of rows shown (grows while a list is read) and a full repaint.
    void setRowsShown(int rows);
    void refresh();

private:
    const MeterTable &m_table;
    int m_rows;
};

} // namespace zef
