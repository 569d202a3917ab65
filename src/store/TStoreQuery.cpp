#include "store/TStoreQuery.h"

#include "base/Cp1251.h"
#include "store/QueryParser.h"
#include "store/RecordWindow.h"
#include "store/ScatteredReader.h"
#include "store/StoreDateTime.h"
#include "store/StoreError.h"
#include "store/TStoreDatabase.h"
#include "store/TableIndex.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <QDir>

#include <cmath>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zef {

namespace {


// A condition ready to test on raw records.
struct Test
{
    enum Kind { Integer, Double, Text, IsNull, NotNull, Never, FieldInteger, FieldDouble, FieldText };
    Kind kind = Integer;
    int field = 0;
    char type = 'i';
    QueryOp op = QueryOp::Equal;
    qint64 integer = 0;
    double number = 0.0;
    QString text;
    int otherField = 0;
    char otherType = 'i';
};

template <typename T>
inline bool Compare(QueryOp op, const T &a, const T &b)
{
    switch (op) {
    case QueryOp::Equal:
        return a == b;
    case QueryOp::Less:
        return a < b;
    case QueryOp::Greater:
        return a > b;
    case QueryOp::GreaterEqual:
        return !(a < b);
    case QueryOp::LessEqual:
        return !(b < a);
    case QueryOp::NotEqual:
        return !(a == b);
    }
    return false;
}

bool IsIntegerType(char type)
{
    return !IsFloatType(type) && !IsTextType(type) && !IsBlobType(type);
}

// A literal converted to a field's type: integers as decimal integers of the field's width,
// floats with "." or ",", date-times as "day.month.year hour:minute:second"; invalid text is 0.
void ConvertLiteral(Test &t, const QString &literal, int currentYear)
{
    if (t.type == 't' || t.type == 'd' || t.type == 'v') {
        t.kind = Test::Double;
        t.number = ParseStoreDateTimeText(literal, currentYear);
        if (t.type == 'd' || t.type == 'v') {
            // Compare in the field's own unit.
            t.kind = Test::Integer;
            t.integer = t.type == 'd' ? qint64(std::floor(t.number / kMsPerDay))
                                      : qint64(t.number - std::floor(t.number / kMsPerDay) * kMsPerDay);
            if (t.number == 0.0)
                t.integer = 0;
        }
    } else if (IsFloatType(t.type)) {
        t.kind = Test::Double;
        bool ok = false;
        t.number = QString(literal).trimmed().replace(u',', u'.').toDouble(&ok);
        if (!ok)
            t.number = 0.0;
    } else if (IsTextType(t.type) || IsBlobType(t.type)) {
        t.kind = Test::Text;
        t.text = literal;
    } else {
        t.kind = Test::Integer;
        bool ok = false;
        t.integer = literal.trimmed().toLongLong(&ok);
        const bool fits32 = t.integer >= -2147483648LL && t.integer <= 2147483647LL;
        if (!ok || (t.type != 'e' && !fits32))
            t.integer = 0;
    }
}

QString SpanText(FieldSpan span)
{
    return Cp1251ToString(reinterpret_cast<const char *>(span.data), span.size);
}

// The common case, a 32-bit integer written in full, read in place.
inline qint64 IntegerOf(char type, const FieldSpan &a)
{
    if (a.size == 4 && type == 'i') {
        qint32 v;
        std::memcpy(&v, a.data, 4);
        return qFromLittleEndian(v);
    }
    return SpanToInteger(type, a);
}

inline bool Passes(const Test &t, const FieldSpan *spans)
{
    const FieldSpan &a = spans[t.field];
    switch (t.kind) {
    case Test::Integer:
        return Compare(t.op, IntegerOf(t.type, a), t.integer);
    case Test::Double:
        return Compare(t.op, SpanToDouble(t.type, a), t.number);
    case Test::Text:
        return Compare(t.op, SpanText(a), t.text);
    case Test::IsNull:
        return a.size == 0 && !IsNumericType(t.type);
    case Test::NotNull:
        return !(a.size == 0 && !IsNumericType(t.type));
    case Test::Never:
        return false;
    case Test::FieldInteger:
        return Compare(t.op, SpanToInteger(t.type, a), SpanToInteger(t.otherType, spans[t.otherField]));
    case Test::FieldDouble:
        return Compare(t.op, SpanToDouble(t.type, a), SpanToDouble(t.otherType, spans[t.otherField]));
    case Test::FieldText:
        return Compare(t.op, SpanToString(t.type, a), SpanToString(t.otherType, spans[t.otherField]));
    }
    return false;
}

} // namespace

struct TStoreQuery::MappedFile
{
    QString path;
    dev_t device = 0;
    ino_t inode = 0;
    qint64 modified = 0;  // ns, when last looked at
    const uchar *data = nullptr;
    size_t size = 0;  // bytes mapped: the file's size when it was last looked at
    TableHeader header;
    RecordLayout layout;

    // The index of the file (by the statement's key and range fields), taken from beside the
    // table or built, as the file was when `indexedSize` bytes long and declared
    // `indexedCount` records.
    TableIndex index;
    qint64 indexedSize = -1;
    quint32 indexedCount = 0;
    qint64 indexedModified = 0;

    int fd = -1;  // the file, open for reading the records the index names

    MappedFile() = default;
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;
    ~MappedFile()
    {
        if (data)
            ::munmap(const_cast<uchar *>(data), size);
        if (fd >= 0)
            ::close(fd);
    }

    void dropIndex()
    {
        index.Reset();
        indexedSize = -1;
        indexedCount = 0;
    }
};

namespace {

// The mapping of the table file at `path`: the one kept from the last statement when the file
// is still the same one (extended when it grew), else a new one. Null when the file cannot be
// mapped (the caller reads it instead); throws when it cannot be opened at all.
std::shared_ptr<TStoreQuery::MappedFile> MapTableFile(const std::shared_ptr<TStoreQuery::MappedFile> &kept,
                                                      const QString &path)
{
    using MappedFile = TStoreQuery::MappedFile;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw StoreError(QStringLiteral("Error opening file %1").arg(path));
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw StoreError(QStringLiteral("Error opening file %1").arg(path));
    }
    const size_t size = size_t(st.st_size);
    // Our writers append in place or replace the file by a rename: the same file that did not
    // shrink is the kept one with records appended (or none).
    const qint64 modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (kept && kept->path == path && kept->device == st.st_dev && kept->inode == st.st_ino && size >= kept->size
        && kept->data && (modified == kept->modified || size > kept->size)) {
        kept->modified = modified;
        if (size > kept->size) {
            void *grown = ::mremap(const_cast<uchar *>(kept->data), kept->size, size, MREMAP_MAYMOVE);
            if (grown != MAP_FAILED) {
                kept->data = static_cast<const uchar *>(grown);
                kept->size = size;
            }
        }
        if (kept->size == size) {
            ::close(fd);
            return kept;
        }
    }
    auto file = std::make_shared<MappedFile>();
    file->path = path;
    file->device = st.st_dev;
    file->inode = st.st_ino;
    file->modified = modified;
    if (size > 0) {
        void *p = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED) {
            ::close(fd);
            return nullptr;
        }
        file->data = static_cast<const uchar *>(p);
        file->size = size;
    }
    file->fd = fd;
    return file;
}

bool SameHeader(const TableHeader &a, const TableHeader &b)
{
    return a.fields == b.fields && a.hasNotes == b.hasNotes && a.notes == b.notes && a.recordsOffset == b.recordsOffset;
}

QString DamageText(const QString &path, quint32 count, qint64 end, quint32 declaredLength)
{
    return QStringLiteral("Файл таблицы %1 поврежден: по его заголовку в нем %2 записей, они кончаются на "
                          "байте %3, а длина указана %4 байт")
        .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()))
        .arg(count)
        .arg(end)
        .arg(declaredLength);
}

} // namespace

TStoreQuery::TStoreQuery(const QString &objectName, TStoreDatabase *database)
    : m_objectName(objectName), m_database(database)
{
}

void TStoreQuery::SetDatabase(TStoreDatabase *database)
{
    Close();
    ReleaseFile();
    m_database = database;
}

void TStoreQuery::ReleaseFile()
{
    m_file.reset();
}

void TStoreQuery::SetSQL(const QStringList &lines)
{
    Close();
    m_sql = lines;
}

void TStoreQuery::Fail(const QString &message) const
{
    throw StoreError(m_objectName + QStringLiteral(": ") + message);
}

void TStoreQuery::Close()
{
    m_active = false;
    m_columns.clear();
    m_layout = RecordLayout();
    KeepForNext();
    m_pos = 0;
}

void TStoreQuery::KeepForNext()
{
    if (m_rowsData.capacity() <= kKeptBytes && m_rowsData.capacity() > m_spareRows.capacity()) {
        m_rowsData.resize(0);
        m_spareRows.swap(m_rowsData);
    }
    m_rowsData = QByteArray();
    if (m_rowStart.capacity() * sizeof(quint32) <= size_t(kKeptBytes) && m_rowStart.capacity() > m_spareStarts.capacity()) {
        m_rowStart.clear();
        m_spareStarts.swap(m_rowStart);
    }
    std::vector<quint32>().swap(m_rowStart);
}

void TStoreQuery::WarmScratch()
{
    // Written once now, so that their pages are in before the first view.
    if (m_spareRows.capacity() < kWarmBytes) {
        m_spareRows.fill('\0', kWarmBytes);
        m_spareRows.resize(0);
    }
    const auto warm = [](auto &v) {
        if (v.capacity() < kWarmRecords) {
            v.resize(kWarmRecords);
            v.clear();
        }
    };
    warm(m_spareStarts);
    warm(m_offsets);
    warm(m_pieces);
    warm(m_firstOf);
}

void TStoreQuery::Prepare()
{
    if (m_active)
        return;
    m_prepareOnly = true;
    try {
        Open();
    } catch (const StoreError &) {
    } catch (...) {
        m_prepareOnly = false;
        m_active = false;
        throw;
    }
    m_prepareOnly = false;
    m_active = false;
}

void TStoreQuery::Open()
{
    if (m_active)
        return;
    SelectStatement st;
    try {
        st = ParseSelect(m_sql.join(u'\n'));
    } catch (const StoreError &e) {
        Fail(e.message());
    }

    QString path = m_database ? m_database->TablePath(st.table) : st.table;
    if (!QFileInfo(path).isFile())
        path += QStringLiteral(".d");
    if (!QFileInfo(path).isFile())
        Fail(QStringLiteral("Error opening file %1").arg(path));

    // The file: mapped (the mapping kept from the last statement when it is still the same
    // file), or read through a window when asked to or when it cannot be mapped.
    std::shared_ptr<MappedFile> mapped;
    QFile file(path);
    qint64 fileSize = 0;
    QByteArray buffer;
    TableHeader header;
    RecordLayout layout;
    try {
        if (m_scanBufferSize == 0)
            mapped = MapTableFile(m_file, path);
        if (mapped) {
            fileSize = qint64(mapped->size);
            header = ParseTableHeader(reinterpret_cast<const char *>(mapped->data), fileSize, fileSize);
            if (mapped->layout.fieldCount() == 0 || !SameHeader(header, mapped->header)
                || header.recordCount < mapped->indexedCount || fileSize < mapped->indexedSize) {
                // Another table in the file, or records that are not the ones indexed.
                mapped->header = header;
                mapped->layout = RecordLayout(header.fields);
                mapped->dropIndex();
            }
            mapped->header.recordCount = header.recordCount;
            mapped->header.declaredLength = header.declaredLength;
            layout = mapped->layout;
        } else {
            if (!file.open(QIODevice::ReadOnly))
                throw StoreError(QStringLiteral("Error opening file %1").arg(path));
            fileSize = file.size();
            buffer.resize(qsizetype(qMin<qint64>(fileSize, kMaxHeaderSize)));
            qsizetype filled = 0;
            while (filled < buffer.size()) {
                const qint64 n = file.read(buffer.data() + filled, buffer.size() - filled);
                if (n <= 0)
                    throw StoreError(QStringLiteral("Error opening file %1").arg(path));
                filled += n;
            }
            header = ParseTableHeader(buffer.constData(), buffer.size(), fileSize);
            layout = RecordLayout(header.fields);
        }
    } catch (const StoreError &e) {
        if (e.message().startsWith(QStringLiteral("Error opening file")))
            Fail(e.message());
        Fail(QStringLiteral("Error opening table: ") + e.message());
    }
    m_file = mapped;

    auto resolve = [&](const QString &name) {
        for (int i = 0; i < header.fields.size(); ++i) {
            if (header.fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        Fail(QStringLiteral("Field %1 is not found in table %2").arg(name, st.table));
    };
    std::vector<int> selected;
    for (const QueryColumn &c : st.columns) {
        if (c.field == u"*") {
            for (int i = 0; i < header.fields.size(); ++i)
                selected.push_back(i);
        } else {
            selected.push_back(resolve(c.field));
        }
    }
    const int currentYear = QDate::currentDate().year();
    std::vector<Test> tests;
    int lastField = 0;  // last field the conditions read
    for (const QueryCondition &c : st.conditions) {
        Test t;
        t.field = resolve(c.field);
        t.type = header.fields[t.field].type;
        t.op = c.op;
        lastField = qMax(lastField, t.field);
        switch (c.value.kind) {
        case QueryOperand::Text:
        case QueryOperand::Number:
            ConvertLiteral(t, c.value.text, currentYear);
            break;
        case QueryOperand::True:
        case QueryOperand::False:
            ConvertLiteral(t, c.value.kind == QueryOperand::True ? QStringLiteral("1") : QStringLiteral("0"),
                           currentYear);
            break;
        case QueryOperand::Null:
            t.kind = c.op == QueryOp::Equal ? Test::IsNull : c.op == QueryOp::NotEqual ? Test::NotNull : Test::Never;
            break;
        case QueryOperand::Field:
            t.otherField = resolve(c.value.text);
            t.otherType = header.fields[t.otherField].type;
            lastField = qMax(lastField, t.otherField);
            if (IsTextType(t.type) || IsTextType(t.otherType) || IsBlobType(t.type) || IsBlobType(t.otherType))
                t.kind = Test::FieldText;
            else if (IsIntegerType(t.type) && IsIntegerType(t.otherType))
                t.kind = Test::FieldInteger;
            else
                t.kind = Test::FieldDouble;
            break;
        }
        tests.push_back(t);
    }
    int lastSelected = lastField;
    for (int f : selected)
        lastSelected = qMax(lastSelected, f);

    QList<TStoreFieldDef> columns;
    for (int f : selected)
        columns.append(header.fields[f]);
    const RecordLayout resultLayout(columns);

    // The key of the index: the first two integer fields the conditions ask for one value each,
    // in field order.
    const Test *keyTests[2] = {nullptr, nullptr};
    for (const Test &t : tests) {
        if (t.kind != Test::Integer || t.op != QueryOp::Equal)
            continue;
        if (!keyTests[0]) {
            keyTests[0] = &t;
        } else if (!keyTests[1] && t.field != keyTests[0]->field) {
            keyTests[1] = &t;
            break;
        }
    }
    if (keyTests[1] && keyTests[1]->field < keyTests[0]->field)
        std::swap(keyTests[0], keyTests[1]);
    // The range field of the index: the first float or date-time field a condition compares
    // with a value.
    int rangeField = -1;
    for (const Test &t : tests) {
        if (t.kind == Test::Double && IsFloatType(t.type)) {
            rangeField = t.field;
            break;
        }
    }

    // Scan the records.
    std::vector<bool> prefixed;
    for (int f : selected)
        prefixed.push_back(IsPrefixedType(header.fields[f].type));
    QByteArray rowsData;
    std::vector<quint32> rowStart;
    std::vector<FieldSpan> spans(size_t(lastSelected) + 1);
    size_t expectedRows = 0;  // records the index names (each may still fail a condition)
    const qsizetype n = header.fields.size();
    // A record that passes is copied into the result: its selected fields' flags, then their
    // values in file encoding.
    auto take = [&](const uchar *p) {
        // The conditions read only their own fields; the rest of a kept record after.
        layout.Spans(p, lastField, spans.data());
        for (const Test &t : tests) {
            if (!Passes(t, spans.data()))
                return;
        }
        if (lastSelected > lastField)
            layout.Spans(p, lastSelected, spans.data());
        qsizetype rowBytes = qsizetype(selected.size());
        for (size_t k = 0; k < selected.size(); ++k) {
            if (p[selected[k]] != 0)
                rowBytes += spans[size_t(selected[k])].size + (prefixed[k] ? 4 : 0);
        }
        if (rowsData.size() > qsizetype(0xFFFFFFFFu) - rowBytes)
            throw StoreError(QStringLiteral("Query result is too large"));
        rowStart.push_back(quint32(rowsData.size()));
        const qsizetype lengths = rowsData.size();
        rowsData.resize(lengths + rowBytes);
        char *out = rowsData.data() + lengths;
        char *values = out + selected.size();
        for (size_t k = 0; k < selected.size(); ++k) {
            const int f = selected[k];
            out[k] = char(p[f]);
            if (p[f] == 0)
                continue;
            const FieldSpan &s = spans[size_t(f)];
            const qsizetype size = s.size + (prefixed[k] ? 4 : 0);
            std::memcpy(values, reinterpret_cast<const char *>(s.data) - (prefixed[k] ? 4 : 0), size_t(size));
            values += size;
        }
        // The result's bytes at once, sized by its first row when the number of rows to come is
        // known: growing it row by row would copy it and bring in fresh pages several times over.
        if (rowStart.size() == 1 && expectedRows > 1)
            rowsData.reserve(qsizetype(qMin<qint64>(qint64(expectedRows) * rowsData.size(), 64 << 20)));
    };
    // The result grows in the space the last statement's left.
    const auto useSpare = [&] {
        rowsData.swap(m_spareRows);
        rowsData.resize(0);
        rowStart.swap(m_spareStarts);
        rowStart.clear();
    };
    // Nothing to take ahead for a statement that walks the file.
    if (m_prepareOnly && !(mapped && keyTests[0]))
        return;
    // Where the records the header declares end, counted from the first record.
    qint64 recordsEnd = 0;
    try {
        if (mapped && keyTests[0]) {
            TableIndexKeyFields keyFields;
            keyFields.first = keyTests[0]->field;
            keyFields.second = keyTests[1] ? keyTests[1]->field : -1;
            keyFields.range = rangeField;
            // Taken again (from beside the table, extended by what was appended) when the file
            // changed since, or when this statement asks other fields.
            if (!(mapped->index.keyFields() == keyFields) || mapped->indexedSize != fileSize
                || mapped->indexedCount != header.recordCount || mapped->indexedModified != mapped->modified) {
                mapped->index.Attach(path, mapped->device, mapped->inode, mapped->modified, mapped->data, fileSize,
                                     header, keyFields, true);
                mapped->indexedSize = fileSize;
                mapped->indexedCount = header.recordCount;
                mapped->indexedModified = mapped->modified;
            }
            // The records of the statement's key whose range value passes its conditions (as the
            // record's own field would; NaNs are left to the full test); each is then tested in
            // full.
            double lo = -std::numeric_limits<double>::infinity();
            double hi = std::numeric_limits<double>::infinity();
            for (const Test &t : tests) {
                if (t.field != rangeField || t.kind != Test::Double || std::isnan(t.number))
                    continue;
                if (t.op == QueryOp::Equal || t.op == QueryOp::Greater || t.op == QueryOp::GreaterEqual)
                    lo = std::max(lo, t.number);
                if (t.op == QueryOp::Equal || t.op == QueryOp::Less || t.op == QueryOp::LessEqual)
                    hi = std::min(hi, t.number);
            }
            if (m_prepareOnly) {
                // The working space and the reader's queue and buffers too: a first view brings
                // in no fresh pages.
                WarmScratch();
                ScatteredReader::ForThisThread().Warm(mapped->fd);
                return;
            }
            useSpare();
            std::vector<quint32> &offsets = m_offsets;
            offsets.clear();
            if (lo <= hi)
                mapped->index.Find(keyTests[0]->integer, keyTests[1] ? keyTests[1]->integer : 0, lo, hi, &offsets);
            // The records are read, not touched through the mapping: only their bytes are brought
            // in, and the mapped pages around them do not count against the process. Records
            // lying close together (a reading appends a meter's new records of a kind one after
            // another) are read as one piece, and the pieces go to the kernel in batches.
            const qint64 end = mapped->index.recordsEnd();
            rowStart.reserve(offsets.size());
            expectedRows = offsets.size();
            QByteArray record(512, Qt::Uninitialized);
            // One record on its own, read in a growing piece until the piece holds it whole.
            const auto readOne = [&](qint64 at) {
                const qint64 avail = end - at;
                qsizetype want = qsizetype(qMin<qint64>(avail, record.size()));
                qsizetype length = -1;
                while (true) {
                    if (record.size() < want)
                        record.resize(want);
                    if (::pread(mapped->fd, record.data(), size_t(want), off_t(at)) != ssize_t(want))
                        throw StoreError(QStringLiteral("Unexpected end of buffer"));
                    length = layout.Scan(reinterpret_cast<const uchar *>(record.constData()), want, 0);
                    if (length >= 0 || want >= avail)
                        break;
                    want = qsizetype(qMin<qint64>(avail, qint64(want) * 4));
                }
                if (length < 0)
                    throw StoreError(QStringLiteral("Unexpected end of buffer"));
                take(reinterpret_cast<const uchar *>(record.constData()));
            };
            constexpr qint64 kNearBytes = 2048;   // a gap read through rather than skipped
            constexpr qint64 kSpanBytes = 16 << 10;
            constexpr qint64 kTailBytes = 512;    // read past the last record's start
            std::vector<ScatteredReader::Piece> &pieces = m_pieces;
            std::vector<size_t> &firstOf = m_firstOf;  // the first record of each piece, and the end
            pieces.clear();
            firstOf.clear();
            for (size_t i = 0; i < offsets.size();) {
                const qint64 from = offsets[i];
                size_t j = i + 1;
                while (j < offsets.size() && qint64(offsets[j]) - qint64(offsets[j - 1]) <= kNearBytes
                       && qint64(offsets[j]) + kTailBytes - from <= kSpanBytes)
                    ++j;
                const qint64 to = qMin<qint64>(end, qint64(offsets[j - 1]) + kTailBytes);
                pieces.push_back({from, qsizetype(qMax<qint64>(to - from, 0))});
                firstOf.push_back(i);
                i = j;
            }
            firstOf.push_back(offsets.size());
            const bool read = ScatteredReader::ForThisThread().Read(
                mapped->fd, pieces, [&](size_t piece, const char *data, qsizetype got) {
                    const qint64 from = pieces[piece].offset;
                    for (size_t i = firstOf[piece]; i < firstOf[piece + 1]; ++i) {
                        const qint64 rel = qint64(offsets[i]) - from;
                        const qsizetype length =
                            rel < got ? layout.Scan(reinterpret_cast<const uchar *>(data) + rel, qsizetype(got - rel), 0)
                                      : -1;
                        if (length >= 0)
                            take(reinterpret_cast<const uchar *>(data) + rel);
                        else
                            readOne(offsets[i]);  // longer than the piece read holds
                    }
                });
            if (!read)
                throw StoreError(QStringLiteral("Unexpected end of buffer"));
            recordsEnd = mapped->index.recordsEnd() - header.recordsOffset;
        } else if (mapped) {
            useSpare();
            const uchar *records = mapped->data + header.recordsOffset;
            const qint64 total = fileSize - header.recordsOffset;
            quint32 read = 0;
            qint64 at = 0;
            while (read < header.recordCount && total - at >= n) {
                const uchar *p = records + at;
                const qsizetype length = layout.Scan(p, qsizetype(total - at), quint64(read) + 1);
                if (length < 0)
                    throw StoreError(QStringLiteral("Unexpected end of buffer"));
                take(p);
                at += length;
                ++read;
            }
            if (read < header.recordCount)
                ThrowRecordCountMismatch(read, header.recordCount);
            recordsEnd = at;
        } else {
            // The records are read through a window of m_scanBufferSize bytes (4 MB when mapping
            // failed) that grows only for a record larger than itself.
            useSpare();
            RecordWindow window(
                [&](char *into, qint64 bytes, qint64 at) {
                    if (!file.seek(at))
                        return false;
                    qint64 got = 0;
                    while (got < bytes) {
                        const qint64 r = file.read(into + got, bytes - got);
                        if (r <= 0)
                            return false;
                        got += r;
                    }
                    return true;
                },
                header.recordsOffset, fileSize, m_scanBufferSize > 0 ? m_scanBufferSize : kDefaultScanWindow);
            quint32 read = 0;
            while (read < header.recordCount && fileSize - window.offset() >= n) {
                qsizetype length = 0;
                take(window.Record(layout, quint64(read) + 1, &length));
                window.Advance(length);
                ++read;
            }
            if (read < header.recordCount)
                ThrowRecordCountMismatch(read, header.recordCount);
            recordsEnd = window.offset() - header.recordsOffset;
        }
    } catch (const StoreError &e) {
        Fail(QStringLiteral("Error opening table: ") + e.message());
    } catch (const std::bad_alloc &) {
        Fail(QStringLiteral("Error opening table: Not enough memory"));
    }

    const qint64 end = header.recordsOffset + recordsEnd;
    m_damage = qint64(header.declaredLength) == end ? QString()
                                                     : DamageText(path, header.recordCount, end, header.declaredLength);
    m_columns = columns;
    m_layout = resultLayout;
    m_rowsData = std::move(rowsData);
    m_rowStart = std::move(rowStart);
    m_pos = 0;
    m_active = true;
}

int TStoreQuery::RecordCount() const
{
    if (!m_active)
        Fail(QStringLiteral("Cannot do this operation on closed dataset"));
    return int(m_rowStart.size());
}

void TStoreQuery::First()
{
    if (!m_active)
        Fail(QStringLiteral("Cannot do this operation on closed dataset"));
    m_pos = 0;
}

void TStoreQuery::Next()
{
    if (!m_active)
        Fail(QStringLiteral("Cannot do this operation on closed dataset"));
    if (m_pos < qsizetype(m_rowStart.size()))
        ++m_pos;
}

bool TStoreQuery::Eof() const
{
    return !m_active || m_pos >= qsizetype(m_rowStart.size());
}

FieldSpan TStoreQuery::Span(int column) const
{
    if (!m_active)
        Fail(QStringLiteral("Cannot do this operation on closed dataset"));
    if (column < 0 || column >= m_columns.size())
        Fail(QStringLiteral("Field index %1 out of range").arg(column));
    if (m_pos >= qsizetype(m_rowStart.size()))
        return {};
    return m_layout.Field(reinterpret_cast<const uchar *>(m_rowsData.constData()) + m_rowStart[size_t(m_pos)],
                          column);
}

bool TStoreQuery::IsNull(int column) const
{
    return Span(column).size == 0 && !IsNumericType(m_columns[column].type);
}

qint64 TStoreQuery::AsInteger(int column) const
{
    const FieldSpan s = Span(column);
    return SpanToInteger(m_columns[column].type, s);
}

double TStoreQuery::AsFloat(int column) const
{
    const FieldSpan s = Span(column);
    return SpanToDouble(m_columns[column].type, s);
}

double TStoreQuery::AsDateTimeMs(int column) const
{
    const FieldSpan s = Span(column);
    return SpanToDateTimeMs(m_columns[column].type, s);
}

QDateTime TStoreQuery::AsDateTime(int column) const
{
    return StoreMsToDateTime(AsDateTimeMs(column));
}

QString TStoreQuery::AsString(int column) const
{
    const FieldSpan s = Span(column);
    return SpanToString(m_columns[column].type, s);
}

QVariant TStoreQuery::Value(int column) const
{
    const FieldSpan s = Span(column);
    return SpanToVariant(m_columns[column].type, s);
}

} // namespace zef
