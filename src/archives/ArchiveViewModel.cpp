/*
 * Builds the column layouts of the five archive views and serves their rows to the grids as a
 * read-only table model. ArchiveViewColumns gives the layout. The constructor derives each
 * column's decimal count from its display format once, and DisplayText and data read rows through
 * that layout. Rows enter only through the Append methods, each wrapped in the model's insert
 * notifications, and leave only through Clear, so attached views stay in step with m_rows.
 */
#include "archives/ArchiveViewModel.h"

#include "archives/ArchiveRecords.h"
#include "archives/ArchiveStore.h"
#include "store/StoreDateTime.h"
#include "store/TStoreQuery.h"

#include <QLocale>

namespace zef {

namespace {

struct ValueColumn
{
    const char *field;
    const char16_t *caption;
    bool wide;  // masses, volumes, heat and time
};

// The entry at index i captions the value that AppendQueryRows takes from result column QueryD1 +
// i, shown at view column i + 2.
constexpr ValueColumn kValueColumns[kValueCount] = {
    {"ta", u"ta,°C", false}, {"p1", u"P1,атм", false}, {"p2", u"P2,атм", false}, {"p3", u"P3,атм", false},
    {"t1", u"t1,°C", false}, {"t2", u"t2,°C", false},  {"t3", u"t3,°C", false},  {"m1", u"M1,т", true},
    {"m2", u"M2,т", true},   {"m3", u"M3,т", true},    {"v1", u"V1,м3", true},   {"v2", u"V2,м3", true},
    {"q", u"Q,Гкал", true},  {"Twork", u"Тр,час", true},
};

// "dd.mm.yy hh:nn:ss" (minutes as "nn") to a QDateTime format.
QString QtDateFormat(const QString &format)
{
    // The order of the two replacements matters: "mm" (months) becomes "MM" first, then "nn"
    // becomes "mm". Done the other way round, the new minutes "mm" would be turned into months.
    // Example: "dd.mm.yy hh:nn" gives "dd.MM.yy hh:mm".
    return QString(format).replace(QStringLiteral("mm"), QStringLiteral("MM")).replace(QStringLiteral("nn"),
                                                                                       QStringLiteral("mm"));
}

} // namespace

// The events view gets four columns and each reading kind gets sixteen: id_r, date and the
// fourteen values.
QList<ArchiveViewColumn> ArchiveViewColumns(int kind)
{
    QList<ArchiveViewColumn> columns;
    if (kind == ArchEvents) {
        columns.append({QStringLiteral("id_r"), QStringLiteral("№"), QString(), 5, true});
        columns.append({QStringLiteral("date"), QStringLiteral("Дата"), QStringLiteral("dd.mm.yy hh:nn:ss"), 17, false});
        columns.append({QStringLiteral("errn"), QStringLiteral("№ош"), QString(), 5, false});
        columns.append({QStringLiteral("errstr"), QStringLiteral("Наименование события"), QString(), kEventTextWidth,
                        false});
        return columns;
    }
    // Any other kind gives an empty list, so the model has no columns.
    if (!IsArchiveKind(kind))
        return columns;
    const bool hourly = kind == ArchHourly;
    columns.append({QStringLiteral("id_r"), QStringLiteral("№"), QString(), 4, true});
    // Hourly records show hours and minutes in 14 characters; the other reading views show only
    // the date in 8.
    columns.append({QStringLiteral("date"), QStringLiteral("Дата"),
                    hourly ? QStringLiteral("dd.mm.yy hh:nn") : QStringLiteral("dd.mm.yy"), hourly ? 14 : 8, false});
    for (const ValueColumn &v : kValueColumns) {
        ArchiveViewColumn c;
        c.field = QString::fromLatin1(v.field);
        c.caption = QString::fromUtf16(v.caption);
        c.displayFormat = v.wide ? QStringLiteral("0.000") : QStringLiteral("0.00");
        // Wide columns are 9 characters in the hourly view and 8 elsewhere; the narrow ones are 6
        // everywhere.
        c.width = v.wide ? (hourly ? 9 : 8) : 6;
        columns.append(c);
    }
    // The daily view writes its operating-time caption with the Latin letters T and p.
    if (kind == ArchDaily)
        columns.last().caption = QStringLiteral("Tp,час");
    return columns;
}

ArchiveViewModel::ArchiveViewModel(int kind, QObject *parent)
    : QAbstractTableModel(parent), m_kind(kind), m_columns(ArchiveViewColumns(kind))
{
    for (const ArchiveViewColumn &c : m_columns) {
        // The decimal count is the number of characters after the point in a numeric format.
        // "0.000" has its point at 1 and size 5, giving 3. Date formats and empty formats do not
        // start with "0" and give −1; DisplayText never uses that value for them.
        const qsizetype point = c.displayFormat.indexOf(u'.');
        const bool numeric = c.displayFormat.startsWith(QStringLiteral("0"));
        m_decimals.push_back(numeric && point >= 0 ? int(c.displayFormat.size() - point - 1) : -1);
    }
}

int ArchiveViewModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ArchiveViewModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QString ArchiveViewModel::DisplayText(const Row &row, int column) const
{
    // The hidden id_r column is never filled, so it always shows empty text.
    if (column == kColumnIdR)
        return {};
    if (column == kColumnDate)
        return StoreMsToDateTime(row.dateMs).toString(QtDateFormat(m_columns[column].displayFormat));
    if (m_kind == ArchEvents) {
        if (column == kColumnErrn)
            return QString::number(row.code);
        // The event text is cut to kEventTextWidth characters, the width of its column.
        return EventText(row.code).left(kEventTextWidth);
    }
    // For a reading view, column 2 is values[0], and the last column is values[13].
    const double value = row.values[size_t(column - kColumnFirstValue)];
    // "0.00" and "0.000" have no thousands separator: only the decimal separator is the locale's.
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', m_decimals[size_t(column)]);
}

QVariant ArchiveViewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()) || index.column() >= int(m_columns.size()))
        return {};
    const Row &row = m_rows[size_t(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return DisplayText(row, column);
    case Qt::EditRole:
        // EditRole gives raw values: a QDateTime for the date, an int for the event code and a
        // double for a reading. The event text uses the same truncation as the displayed text.
        if (column == kColumnIdR)
            return {};
        if (column == kColumnDate)
            return StoreMsToDateTime(row.dateMs);
        if (m_kind == ArchEvents)
            return column == kColumnErrn ? QVariant(int(row.code)) : QVariant(RowEventText(index.row()));
        return row.values[size_t(column - kColumnFirstValue)];
    case Qt::TextAlignmentRole:
        // Reading values and the event code are right-aligned; the date and the event text keep
        // the view's default alignment.
        if (column >= kColumnFirstValue && !(m_kind == ArchEvents && column == kColumnErrstr))
            return QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
        return {};
    default:
        return {};
    }
}

QVariant ArchiveViewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and sections outside the layout go to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_columns[section].caption;
    if (role == kWidthRole)
        return m_columns[section].width;
    return {};
}

void ArchiveViewModel::Clear()
{
    // Clearing an empty view sends no reset, so the attached grid is not reset for nothing.
    if (m_rows.empty())
        return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void ArchiveViewModel::AppendReading(double dateMs, const std::array<double, 14> &values)
{
    const int at = int(m_rows.size());
    beginInsertRows({}, at, at);
    // A reading row keeps code 0, and an event row keeps all fourteen values at zero.
    m_rows.push_back(Row{dateMs, values, 0});
    endInsertRows();
}

void ArchiveViewModel::AppendEvent(double dateMs, quint8 code)
{
    const int at = int(m_rows.size());
    beginInsertRows({}, at, at);
    m_rows.push_back(Row{dateMs, {}, code});
    endInsertRows();
}

void ArchiveViewModel::AppendQueryRows(TStoreQuery &query)
{
    // The whole result is announced as one insert of RecordCount rows, so the loop must append
    // exactly that many. A count of 0 returns before beginInsertRows, which cannot take a last row
    // before its first.
    const int count = query.RecordCount();
    if (count == 0)
        return;
    const int at = int(m_rows.size());
    beginInsertRows({}, at, at + count - 1);
    m_rows.reserve(m_rows.size() + size_t(count));
    for (query.First(); !query.Eof(); query.Next()) {
        Row row;
        row.dateMs = query.AsDateTimeMs(QueryDate);
        if (m_kind == ArchEvents) {
            // The event code is the low byte of the Flags column.
            row.code = quint8(query.AsInteger(QueryFlags) & 0xFF);
        } else {
            for (int i = 0; i < kValueCount; ++i)
                row.values[size_t(i)] = query.AsFloat(QueryD1 + i);
        }
        m_rows.push_back(row);
    }
    endInsertRows();
}

QDateTime ArchiveViewModel::RowDateTime(int row) const
{
    // The Row accessors use at(), so a row index outside the view throws instead of reading past
    // the end.
    return StoreMsToDateTime(m_rows.at(size_t(row)).dateMs);
}

QString ArchiveViewModel::RowEventText(int row) const
{
    return EventText(m_rows.at(size_t(row)).code).left(kEventTextWidth);
}

} // namespace zef
