/*
 * Describes the two table files of the archive store: "vd5.d", with one bookkeeping row per meter
 * (End and Date per kind), and "data.d", with one row per record. It creates missing files, builds
 * the select text used by the views, and wraps the database, both tables and the query. A reading
 * locates a meter's row with LocateMeter before reading or writing its bookkeeping, so AddMeter
 * must come first. Record keys and spans are read from data.d by its Vd5/Narch/Date index.
 */
#include "archives/ArchiveStore.h"

#include "store/AtomicFile.h"
#include "store/StoreDateTime.h"
#include "store/StoreError.h"

#include <QDir>
#include <QFileInfo>

namespace zef {

namespace {

struct KindNames
{
    const char16_t *chooser;
    const char16_t *tab;
    const char16_t *genitive;
    int recordSize;
};

// Indexed by kind − 1. The record sizes here are the ones ArchiveRecordSize gives to the address
// and page arithmetic.
constexpr KindNames kKinds[kArchiveKindCount] = {
    {u"почасовой", u"Почасовой", u"часового архива", 64},
    {u"посуточный", u"Посуточный", u"суточного архива", 64},
    {u"помесячный", u"Помесячный", u"месячного архива", 64},
    {u"погодовой", u"Погодовой", u"годового архива", 64},
    {u"событий/ошибок", u"Ошибок", u"архива событий", 8},
};

} // namespace

QString ArchiveKindName(int kind)
{
    return IsArchiveKind(kind) ? QString::fromUtf16(kKinds[kind - 1].chooser) : QString();
}

QString ArchiveTabName(int kind)
{
    return IsArchiveKind(kind) ? QString::fromUtf16(kKinds[kind - 1].tab) : QString();
}

QString ArchiveGenitiveName(int kind)
{
    return IsArchiveKind(kind) ? QString::fromUtf16(kKinds[kind - 1].genitive) : QString();
}

int ArchiveRecordSize(int kind)
{
    return IsArchiveKind(kind) ? kKinds[kind - 1].recordSize : 0;
}

QList<TStoreFieldDef> Vd5TableFields()
{
    QList<TStoreFieldDef> fields{TStoreFieldDef::Make(QStringLiteral("Vd5"), 'i')};
    // End and Date fields are numbered from 0 while kinds run from 1.
    for (int i = 0; i < kArchiveKindCount; ++i)
        fields.append(TStoreFieldDef::Make(QStringLiteral("End%1").arg(i), 'i'));
    for (int i = 0; i < kArchiveKindCount; ++i)
        fields.append(TStoreFieldDef::Make(QStringLiteral("Date%1").arg(i), 't'));
    return fields;
}

QList<TStoreFieldDef> DataTableFields()
{
    QList<TStoreFieldDef> fields{
        TStoreFieldDef::Make(QStringLiteral("Vd5"), 'i'),
        TStoreFieldDef::Make(QStringLiteral("Narch"), 'i'),
        TStoreFieldDef::Make(QStringLiteral("Date"), 't'),
        TStoreFieldDef::Make(QStringLiteral("Flags"), 'i'),
    };
    for (int i = 1; i <= kValueCount; ++i)
        fields.append(TStoreFieldDef::Make(QStringLiteral("D%1").arg(i), 'f'));
    return fields;
}

bool EnsureArchiveTables(const QString &dataFolder, QString *error)
{
    const QString folder = QDir::toNativeSeparators(QFileInfo(dataFolder).absoluteFilePath());
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(dataFolder)) {
        if (error)
            *error = QStringLiteral("Не удалось создать папку архивов %1").arg(folder);
        return false;
    }
    const struct
    {
        QString name;
        QList<TStoreFieldDef> fields;
    } tables[] = {{kVd5TableName, Vd5TableFields()}, {kDataTableName, DataTableFields()}};
    for (const auto &table : tables) {
        const QString path = QDir(dataFolder).filePath(table.name);
        // An existing file is never overwritten. A symlink is skipped even when its target is
        // missing, since exists() follows the link.
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            continue;
        QString reason;
        if (!WriteFileAtomically(path, EmptyTableFile(table.fields), &reason, false)) {
            if (QFileInfo::exists(path))
                continue;  // created meanwhile by another program: that file is left as it is
            if (error)
                *error = QStringLiteral("Не удалось создать файл таблицы %1: %2")
                             .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), reason);
            return false;
        }
    }
    return true;
}

QString ArchiveSelectStatement(quint32 serial, int kind, const QDateTime &from, const QDateTime &to)
{
    const QString format = QStringLiteral("dd.MM.yy hh:mm:ss");
    // The serial is written as qint32, as it is stored, so serials above 0x7FFFFFFF appear
    // negative. For example, 0x1A2B3C, kind 2 gives "Vd5=1715004 and Narch=2".
    return QStringLiteral("select date,flags,D1,D2,D3,D4,D5,D6,D7,D8,D9,D10,D11,D12,D13,D14 from data where Vd5=")
        + QString::number(qint32(serial)) + QStringLiteral(" and Narch=") + QString::number(kind)
        + QStringLiteral(" and Date>=\"") + from.toString(format) + QStringLiteral("\" and Date<=\"")
        + to.toString(format) + u'"';
}

QString Vd5SelectorText(quint32 serial)
{
    // The serial is written as at least six upper-case hex digits: 0xABC gives "000ABC", and
    // longer serials keep all their digits.
    return QStringLiteral("%1").arg(serial, 6, 16, QLatin1Char('0')).toUpper();
}

ArchiveStore::ArchiveStore()
    : DB(QStringLiteral("DB")), T_vd5(QStringLiteral("T_vd5"), &DB), T_data(QStringLiteral("T_data"), &DB),
      Query1(QStringLiteral("Query1"), &DB)
{
    DB.DateFormat = QStringLiteral("dd.mm.yyyy");
    T_vd5.TableName = kVd5TableName;
    T_vd5.SetFieldDefs(Vd5TableFields());
    T_data.TableName = kDataTableName;
    T_data.SetFieldDefs(DataTableFields());
    // The views, the export and a reading ask for one meter's records of one kind by date.
    T_data.SetIndexFields(QStringLiteral("Vd5"), QStringLiteral("Narch"), QStringLiteral("Date"));
}

void ArchiveStore::Open(const QString &dataFolder)
{
    Close();
    DB.SetDatabasePath(dataFolder);
    try {
        T_vd5.Open();
        T_data.Open();
    } catch (const StoreError &e) {
        Close();
        m_openError = e.message();
        throw;
    }
}

void ArchiveStore::PrepareQueries()
{
    // The views' statements key on the meter, the kind and the date: the mapping of data.d and
    // that index are taken now, with the store, rather than by the first view.
    const QDateTime any(QDate(2000, 1, 1), QTime(0, 0));
    Query1.SetSQL(ArchiveSelectStatement(0, 1, any, any));
    Query1.Prepare();
}

QString ArchiveStore::NotWritableReason() const
{
    QStringList reasons;
    // Only open tables are asked. Both reasons are joined by newlines; an empty result means both
    // tables can be written.
    for (const TStoreTable *t : {&T_vd5, &T_data})
        if (t->Active() && !t->NotWritableReason().isEmpty())
            reasons << t->NotWritableReason();
    return reasons.join(u'\n');
}

void ArchiveStore::OpenForQueries(const QString &dataFolder)
{
    Close();
    // Only the query is made ready here; the tables stay closed.
    DB.SetDatabasePath(dataFolder);
    PrepareQueries();
}

void ArchiveStore::Close()
{
    m_openError.clear();
    Query1.Close();
    Query1.ReleaseFile();
    T_vd5.Close();
    T_data.Close();
}

QList<quint32> ArchiveStore::StoredSerials()
{
    QList<quint32> serials;
    // This moves the T_vd5 cursor through every row; field 0 is Vd5.
    for (T_vd5.First(); !T_vd5.Eof(); T_vd5.Next())
        serials.append(quint32(T_vd5.AsInteger(0)));
    return serials;
}

bool ArchiveStore::LocateMeter(quint32 serial)
{
    // The serial goes through qint32, as in AddMeter, so the stored value and the searched value
    // have the same sign.
    return T_vd5.Locate(QStringLiteral("vd5"), QVariant(qint64(qint32(serial))));
}

bool ArchiveStore::Bookkeeping(quint32 serial, int kind, qint64 *end, double *dateMs)
{
    *end = 0;
    *dateMs = kZeroDateTimeMs;
    if (!LocateMeter(serial))
        return false;
    *end = T_vd5.AsInteger(Vd5EndField(kind));
    *dateMs = T_vd5.AsDateTimeMs(Vd5DateField(kind));
    return true;
}

void ArchiveStore::SetBookkeeping(quint32 serial, int kind, qint64 end, double dateMs, TStoreTable::FlushMode mode,
                                  bool flush)
{
    // No row, no write. The call does nothing silently unless AddMeter made the row first.
    if (!LocateMeter(serial))
        return;
    T_vd5.Edit();
    T_vd5.SetInteger(Vd5EndField(kind), end);
    T_vd5.SetDateTimeMs(Vd5DateField(kind), dateMs);
    T_vd5.Post();
    if (flush)
        T_vd5.Flush(mode);
}

void ArchiveStore::DeleteRecords(quint32 serial, int kind)
{
    // The bookkeeping is reset before the rows are deleted.
    SetBookkeeping(serial, kind, 0, kZeroDateTimeMs);
    TStoreTable &t = T_data;
    t.First();
    while (!t.Eof()) {
        if (quint32(t.AsInteger(DataVd5)) == serial && t.AsInteger(DataNarch) == kind)
            t.Delete();  // the next row becomes current
        else
            t.Next();
    }
    // The deletions are flushed only once, after the whole scan.
    t.Flush();
}

QSet<ArchiveRowKey> ArchiveStore::StoredRecordKeys(quint32 serial, int kind) const
{
    QSet<ArchiveRowKey> keys;
    // Fields up to D14 are requested, so StoredRowKey can read them all.
    T_data.ScanKey(qint32(serial), kind, DataD1 + kValueCount - 1,
                   [&](const FieldSpan *fields) { keys.insert(StoredRowKey(fields)); });
    return keys;
}

bool ArchiveStore::StoredSpan(quint32 serial, QDateTime *first, QDateTime *last) const
{
    bool any = false;
    double low = 0.0;
    double high = 0.0;
    for (int kind = 1; kind <= kArchiveKindCount; ++kind) {
        double lo = 0.0, hi = 0.0;
        if (!T_data.KeySpan(qint32(serial), kind, &lo, &hi))
            continue;
        // The first kind found seeds low and high; later kinds widen them. When no kind has rows,
        // first and last are left untouched.
        low = any ? qMin(low, lo) : lo;
        high = any ? qMax(high, hi) : hi;
        any = true;
    }
    if (any) {
        *first = StoreMsToDateTime(low);
        *last = StoreMsToDateTime(high);
    }
    return any;
}

void ArchiveStore::AddMeter(quint32 serial, bool flush)
{
    // No check for an existing row is made here; callers add a meter only when LocateMeter fails.
    T_vd5.Append();
    T_vd5.SetInteger(0, qint32(serial));
    for (int k = 1; k <= kArchiveKindCount; ++k) {
        T_vd5.SetInteger(Vd5EndField(k), 0);
        T_vd5.SetDateTimeMs(Vd5DateField(k), kZeroDateTimeMs);
    }
    T_vd5.Post();
    if (flush)
        T_vd5.Flush();
}

} // namespace zef
