/*
 * Holds a table file's records as a list of rows, each pointing to one record and carrying its
 * state. A row's bytes live in one of three places: a buffer read whole from disk, a read-only
 * mapping of the file (used when index fields are set, with rows built only when first needed), or
 * chunks where edited and appended records are stored. Edit or Append fills one pending value per
 * field, and Post encodes them into a record. Flush then drops, appends, patches in place or
 * rewrites the whole file through AtomicFileWriter. The m_disk* counters describe what the file's
 * header declares; the m_ahead* counters describe bytes that WriteAhead wrote past it but the
 * header does not declare yet.
 */
#include "store/TStoreTable.h"

#include "base/Cp1251.h"
#include "store/AtomicFile.h"
#include "store/DiskSync.h"
#include "store/StoreDateTime.h"
#include "store/StoreError.h"
#include "store/TStoreDatabase.h"
#include "store/TableIndex.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zef {

namespace {

// A full rewrite goes to a new copy beside the table that is then renamed over it; a stop in
// between leaves that copy behind, as large as the table. Only the writer of the folder makes
// such copies, so once it holds the lock any copy there is left over from a stopped writer.
void RemoveLeftoverCopies(const QString &tablePath)
{
    // '?' matches exactly one character in a QDir name filter, so only names with six characters
    // after the copy suffix are taken.
    const QFileInfo table(tablePath);
    QDir folder = table.absoluteDir();
    const QString pattern = table.fileName() + QLatin1String(AtomicFileWriter::kCopySuffix) + QStringLiteral("??????");
    // And so is a copy of the table's index being written anew when its writer was stopped.
    const QString indexCopies = QFileInfo(TableIndex::SidecarPath(tablePath)).fileName() + QStringLiteral(".new-*");
    // Hidden is included so that copies of a table whose file name starts with a dot are listed as
    // well.
    const QStringList names =
        folder.entryList({pattern, indexCopies}, QDir::Files | QDir::Hidden | QDir::CaseSensitive);
    // A failed removal is not reported. A copy that stays is looked for again at the next writable
    // Open.
    for (const QString &name : names)
        folder.remove(name);
}

// Size of each block Store fills with edited and new records. A record larger than this gets a
// block of exactly its own size.
constexpr qsizetype kChunkSize = 1 << 20;
// Open reads the file in calls of at most this many bytes each.
constexpr qint64 kReadPiece = 16 << 20;
// WriteAll gathers records into a buffer of about this size before each write. A record larger
// than the buffer is written by itself.
constexpr qsizetype kWriteBuffer = 1 << 20;

// Copies the bit pattern without converting it. SetFloat stores these bits as the field's raw
// value.
quint64 DoubleBits(double d)
{
    quint64 bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

// A file without any write permission is kept as it is even from a user who could write it
// anyway (the administrator); one this user may not write is kept too.
bool IsWritableFile(const QString &path)
{
    // Both tests must pass. For example, a file with mode 0444 counts as not writable even for a
    // user whom access() would let write it. A file that stat cannot reach counts as not writable
    // too.
    struct stat st;
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) != 0)
        return false;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && ::access(native.constData(), W_OK) == 0;
}

// The table file opened for writing in place, by its descriptor, so that a failure is reported
// with the system's own reason ("No space left on device").
class InPlaceFile
{
public:
    // A failed open keeps errno, so errorText can give the system's reason. Callers check isOpen
    // before writing.
    explicit InPlaceFile(const QString &path) : m_path(path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        if (m_fd < 0)
            m_error = errno;
    }
    ~InPlaceFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    InPlaceFile(const InPlaceFile &) = delete;
    InPlaceFile &operator=(const InPlaceFile &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    bool writeAt(qint64 offset, const char *data, qint64 size)
    {
        while (size > 0) {
            // pwrite writes at an absolute offset and leaves the descriptor's position alone. The
            // loop carries on after a partial write, advancing data and offset by the bytes taken.
            const ssize_t n = ::pwrite(m_fd, data, size_t(size), off_t(offset));
            // A write interrupted by a signal is simply tried again.
            if (n < 0 && errno == EINTR)
                continue;
            // A write that takes zero bytes without an error is reported as ENOSPC, so that
            // errorText still has a reason to show.
            if (n <= 0) {
                m_error = n < 0 ? errno : ENOSPC;
                return false;
            }
            data += n;
            size -= n;
            offset += n;
        }
        return true;
    }
    // Only shrinks the file. A file of 1200 bytes asked to be 1000 is cut to 1000; one of 900
    // bytes is left as it is.
    bool truncateTo(qint64 size)
    {
        struct stat st;
        if (::fstat(m_fd, &st) != 0 || (st.st_size > size && ::ftruncate(m_fd, off_t(size)) != 0)) {
            m_error = errno;
            return false;
        }
        return true;
    }
    bool sync()
    {
        // A failed sync keeps errno for errorText, like the writes do.
        if (!SyncFileData(m_fd)) {
            m_error = errno;
            return false;
        }
        return true;
    }
    QString errorText() const
    {
        // The message names the path and the system's text for the last kept errno.
        return QStringLiteral("Не удалось записать файл %1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(m_error)));
    }

private:
    QString m_path;
    int m_fd = -1;
    int m_error = 0;
};

// Rows in either deleted state are skipped by the cursor, by the scans and by every write.
bool IsRowVisible(TRowState s)
{
    return s != TRowState::Deleted && s != TRowState::DeletedNew;
}

// Writes the low `size` bytes of value, least significant first. For example, 0x01020304 with size
// 4 becomes 04 03 02 01.
void PutLe(uchar *out, quint64 value, int size)
{
    for (int i = 0; i < size; ++i)
        out[i] = uchar((value >> (8 * i)) & 0xFF);
}

} // namespace

TStoreTable::TStoreTable(const QString &objectName, TStoreDatabase *database)
    : m_objectName(objectName), m_database(database)
{
}

// Owns one mapped region and unmaps it when destroyed. An empty file is never mapped, so data
// stays null and nothing is unmapped. m_maps keeps every mapping made since Open, so rows that
// still point into an earlier mapping stay readable after AttachIndex maps the rewritten file.
struct TStoreTable::Mapping
{
    const uchar *data = nullptr;
    size_t size = 0;
    ~Mapping()
    {
        if (data)
            ::munmap(const_cast<uchar *>(data), size);
    }
};

TStoreTable::~TStoreTable()
{
    // Close saves the index and releases the writer lock. It writes no rows.
    Close();
}

// A non-empty list makes Open map the file and attach a TableIndex instead of reading the file
// whole. Even three empty names make the list non-empty.
void TStoreTable::SetIndexFields(const QString &first, const QString &second, const QString &range)
{
    if (Active())
        Fail(QStringLiteral("Cannot perform this operation on an open dataset"));
    m_indexNames = QStringList{first, second, range};
}

void TStoreTable::SetDatabase(TStoreDatabase *database)
{
    if (Active())
        Fail(QStringLiteral("Cannot perform this operation on an open dataset"));
    m_database = database;
}

QString TStoreTable::Version()
{
    return TStoreDatabase::EngineVersion();
}

QString TStoreTable::FilePath() const
{
    // Without a database, TableName itself is used as the path.
    return m_database ? m_database->TablePath(TableName) : TableName;
}

void TStoreTable::SetFieldDefs(const QList<TStoreFieldDef> &fields)
{
    if (Active())
        Fail(QStringLiteral("Cannot perform this operation on an open dataset"));
    m_fieldDefs = fields;
}

int TStoreTable::FindField(const QString &name) const
{
    // Before Open the field definitions given by SetFieldDefs are searched; while open, the file's
    // own fields are. Names compare without case, and the first match wins.
    const QList<TStoreFieldDef> &fields = Active() ? m_fields : m_fieldDefs;
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int TStoreTable::FieldIndex(const QString &name) const
{
    const int index = FindField(name);
    if (index < 0)
        Fail(QStringLiteral("Field '%1' not found").arg(name));
    return index;
}

void TStoreTable::Fail(const QString &message) const
{
    // Every error of the table goes out through here, prefixed with the object name and ": ".
    throw StoreError(m_objectName + QStringLiteral(": ") + message);
}

void TStoreTable::CheckActive() const
{
    if (!Active())
        Fail(QStringLiteral("Cannot do this operation on closed dataset"));
}

void TStoreTable::CheckField(int field) const
{
    CheckActive();
    if (field < 0 || field >= m_fields.size())
        Fail(QStringLiteral("Field index %1 out of range").arg(field));
}

void TStoreTable::CheckEditing() const
{
    // Setters need a pending record, which only Edit and Append create.
    if (m_state != TDatasetState::Edit && m_state != TDatasetState::Insert)
        Fail(QStringLiteral("Table is not in edit or insert mode"));
}

// Returns the table to closed with nothing loaded. m_holdsLock, the index field names, the field
// definitions and ReadOnly survive; the caller releases the lock.
void TStoreTable::Reset()
{
    m_state = TDatasetState::Inactive;
    m_file.reset();
    m_chunks.clear();
    // shrink_to_fit lets go of the vector's storage. Each chunk itself is freed by its unique_ptr.
    m_chunks.shrink_to_fit();
    m_chunkUsed = m_chunkSize = 0;
    // Swapping with an empty vector frees the rows' storage, which clear would keep.
    std::vector<Row>().swap(m_rows);
    m_pending.clear();
    m_visible = 0;
    m_pos = 0;
    m_fields.clear();
    m_layout = RecordLayout();
    m_hasNotes = false;
    m_notes.clear();
    m_diskRows = 0;
    m_diskEnd = 0;
    m_diskCount = 0;
    m_headerCanonical = true;
    m_rewriteNeeded = false;
    m_patchNeeded = false;
    m_fileUnsynced = false;
    m_folderUnsynced = false;
    m_aheadRows = 0;
    m_aheadEnd = 0;
    m_notWritable.clear();
    m_index.reset();
    m_maps.clear();
    m_unloaded = 0;
    m_unloadedEnd = 0;
    m_recordsOffset = 0;
    m_cursorAtStart = true;
}

void TStoreTable::Open()
{
    // Opening an open table does nothing, not even a reread.
    if (Active())
        return;
    const QString path = FilePath();
    // Only a writable table with a database takes the writer lock. Leftover copies are removed
    // only after the lock is held.
    if (!ReadOnly && m_database) {
        m_database->AcquireWriter(m_objectName);
        m_holdsLock = true;
        RemoveLeftoverCopies(path);
    }
    try {
        // With index fields the file is mapped and its records are walked through the index, so
        // the whole read below is skipped.
        if (!m_indexNames.isEmpty()) {
            OpenMapped(path);
            return;
        }
        QFile file(path);
        // The isFile test also turns a directory of that name into an open error.
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
            throw StoreError(QStringLiteral("Error opening file %1").arg(path));
        const qint64 size = file.size();
        // Rows keep offsets and lengths in 32 bits and the header's length word has 32 bits, so a
        // file over 4 GiB is refused.
        if (size > qint64(0xFFFFFFFFu))
            throw StoreError(QStringLiteral("Buffer structure corruption!"));
        try {
            // qMax(size, 1) gives an empty file a real buffer, so data below is never null. The
            // buffer is left uninitialised because the reads fill it.
            m_file = std::make_unique_for_overwrite<uchar[]>(size_t(qMax<qint64>(size, 1)));
        } catch (const std::bad_alloc &) {
            throw StoreError(QStringLiteral("Not enough memory to read the file"));
        }
        qint64 got = 0;
        while (got < size) {
            const qint64 n = file.read(reinterpret_cast<char *>(m_file.get()) + got, qMin(kReadPiece, size - got));
            // A read that returns nothing before the expected size is reached, whether from an
            // error or from the file shrinking, fails the open.
            if (n <= 0)
                throw StoreError(QStringLiteral("Error opening file %1").arg(path));
            got += n;
        }
        file.close();

        const char *data = reinterpret_cast<const char *>(m_file.get());
        const TableHeader header = ParseTableHeader(data, size, size);
        TakeHeader(header);

        // Each record starts with one length byte per field (EncodePending writes them), so fewer
        // than n remaining bytes cannot hold another record.
        const qsizetype n = m_fields.size();
        qsizetype offset = header.recordsOffset;
        // Reserves no more rows than the bytes could hold. For example, with 5 fields and 1000
        // bytes after the header, at most 201 rows are reserved even if the header declares a
        // million.
        m_rows.reserve(size_t(qMin<qint64>(header.recordCount, (size - offset) / n + 1)));
        const uchar *base = m_file.get();
        quint32 read = 0;
        while (size - offset >= n && read < header.recordCount) {
            // Scan returns the record's length, or a negative value when the record does not fit
            // in the bytes left. Records are numbered from 1.
            const qsizetype length = m_layout.Scan(base + offset, size - offset, quint64(read) + 1);
            if (length < 0)
                throw StoreError(QStringLiteral("Unexpected end of buffer"));
            // Each row points into the buffer and keeps its length and its offset from the file's
            // start; the offset is where PatchInPlace writes it back.
            m_rows.push_back(Row{base + offset, quint32(length), quint32(offset), TRowState::Unchanged});
            offset += length;
            ++read;
        }
        // A file holding fewer whole records than its header declares fails the open. Bytes after
        // the declared count are never read.
        if (read < header.recordCount)
            ThrowRecordCountMismatch(read, header.recordCount);

        // The header is rebuilt as BuildHeader would write it and compared from byte 4 on, so the
        // length word is left out (it is checked below). A header that differs leaves
        // m_headerCanonical false, and every later write then rewrites the file whole instead of
        // appending or patching.
        const QByteArray canonical = BuildHeader(m_fields, read, quint32(offset), m_hasNotes, m_notes);
        m_headerCanonical = canonical.size() == header.recordsOffset
            && std::memcmp(canonical.constData() + 4, data + 4, size_t(canonical.size() - 4)) == 0;
        // Everything read is on disk, nothing is written ahead, every row is visible, and the
        // cursor starts at the first row.
        m_diskRows = qsizetype(m_rows.size());
        m_diskEnd = offset;
        m_diskCount = read;
        m_aheadRows = m_diskRows;
        m_aheadEnd = m_diskEnd;
        m_visible = m_diskRows;
        m_pos = 0;
        m_state = TDatasetState::Browse;

        // Our writers patch the length word and the record count together, in one write, so
        // they always agree; a file where they do not was damaged (or edited) outside. Which of
        // the two is right cannot be told: the rows the count declares are read, and nothing
        // is ever written to the file, so it cannot be shortened to the count.
        const QString shown = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
        // The header's length word must equal the end of the last declared record. If it does not,
        // the table stays open but refuses every write through m_notWritable.
        if (header.declaredLength != quint32(offset)) {
            m_notWritable = QStringLiteral("Файл таблицы %1 поврежден: по его заголовку в нем %2 записей, они "
                                           "кончаются на байте %3, а длина указана %4 байт. Он открыт только для "
                                           "чтения, в него ничего не записывается")
                                .arg(shown)
                                .arg(read)
                                .arg(offset)
                                .arg(header.declaredLength);
        } else if (!ReadOnly && !IsWritableFile(path)) {
            // A read-only table is never tested for write permission.
            m_notWritable = QStringLiteral("Файл таблицы %1 защищен от записи. Он открыт только для чтения, в него "
                                           "ничего не записывается")
                                .arg(shown);
        }
    } catch (const StoreError &e) {
        // A failed open leaves the table closed and releases the writer lock it took. The error is
        // thrown again with "Error opening table: " in front.
        Reset();
        if (m_holdsLock) {
            m_database->ReleaseWriter();
            m_holdsLock = false;
        }
        Fail(QStringLiteral("Error opening table: ") + e.message());
    }
}

namespace {

// The modification time in nanoseconds. Along with device and inode, it is handed to the index to
// identify this state of the file.
qint64 ModifiedNs(const struct stat &st)
{
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

} // namespace

// Maps the file read-only and lets TableIndex supply the record count and the end of the records.
// No row is built here; EnsureLoaded builds them when a row is first needed.
void TStoreTable::OpenMapped(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    // Only a regular file is mapped. Every failing path closes the descriptor before throwing.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        throw StoreError(QStringLiteral("Error opening file %1").arg(path));
    }
    const qint64 size = st.st_size;
    if (size > qint64(0xFFFFFFFFu)) {
        ::close(fd);
        throw StoreError(QStringLiteral("Buffer structure corruption!"));
    }
    auto map = std::make_unique<Mapping>();
    // An empty file is not mapped, since a mapping of zero bytes fails.
    if (size > 0) {
        // MAP_SHARED keeps the mapping on the file's own pages, so later in-place writes to the
        // file through other descriptors are seen through it.
        void *p = ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED) {
            ::close(fd);
            throw StoreError(QStringLiteral("Error opening file %1").arg(path));
        }
        map->data = static_cast<const uchar *>(p);
        map->size = size_t(size);
    }
    ::close(fd);
    // Gives the header parser a non-null pointer for an empty file.
    static const uchar kNothing = 0;
    const uchar *data = map->data ? map->data : &kNothing;
    // The first mapping in m_maps is the one EnsureLoaded and ScanRows read the unloaded records
    // from.
    m_maps.push_back(std::move(map));

    const TableHeader header = ParseTableHeader(reinterpret_cast<const char *>(data), size, size);
    TakeHeader(header);
    m_recordsOffset = header.recordsOffset;

    // The index vouches for the records (or walks them, when it has to be built).
    TableIndexKeyFields keyFields;
    // The pointers let one loop fill the three key fields. A field whose name is empty keeps the
    // value TableIndexKeyFields starts with.
    int *const fieldOf[3] = {&keyFields.first, &keyFields.second, &keyFields.range};
    for (int i = 0; i < 3; ++i) {
        if (m_indexNames.value(i).isEmpty())
            continue;
        *fieldOf[i] = FindField(m_indexNames[i]);
        if (*fieldOf[i] < 0)
            throw StoreError(QStringLiteral("Field '%1' not found").arg(m_indexNames[i]));
    }
    m_index = std::make_unique<TableIndex>();
    const bool writable = !ReadOnly && IsWritableFile(path);
    // The index is told whether it may write its file beside the table; it walks the records
    // itself when it has to be built.
    m_index->Attach(path, st.st_dev, st.st_ino, ModifiedNs(st), data, size, header, keyFields, writable);
    // Count and end come from the index, not from a walk here.
    const quint32 read = m_index->recordCount();
    const qint64 offset = m_index->recordsEnd();

    const QByteArray canonical = BuildHeader(m_fields, read, quint32(offset), m_hasNotes, m_notes);
    m_headerCanonical = canonical.size() == header.recordsOffset
        && std::memcmp(canonical.constData() + 4, data + 4, size_t(canonical.size() - 4)) == 0;
    // All records start unloaded and m_rows is empty. RecordCount adds m_unloaded, and
    // EnsureLoaded turns the records into rows.
    m_unloaded = qsizetype(read);
    m_unloadedEnd = offset;
    m_diskRows = 0;
    m_diskEnd = offset;
    m_diskCount = read;
    m_aheadRows = 0;
    m_aheadEnd = m_diskEnd;
    m_visible = 0;
    m_pos = 0;
    m_cursorAtStart = true;
    m_state = TDatasetState::Browse;

    const QString shown = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    // Same damage and permission checks as the whole-read path, against the end the index reports.
    if (header.declaredLength != quint32(offset)) {
        m_notWritable = QStringLiteral("Файл таблицы %1 поврежден: по его заголовку в нем %2 записей, они "
                                       "кончаются на байте %3, а длина указана %4 байт. Он открыт только для "
                                       "чтения, в него ничего не записывается")
                            .arg(shown)
                            .arg(read)
                            .arg(offset)
                            .arg(header.declaredLength);
    } else if (!ReadOnly && !writable) {
        m_notWritable = QStringLiteral("Файл таблицы %1 защищен от записи. Он открыт только для чтения, в него "
                                       "ничего не записывается")
                            .arg(shown);
    }
}

// Const so that const readers such as Eof can call it. It builds a row for each unloaded record
// and puts those rows in front of the rows already there, which can only be ones added since Open.
void TStoreTable::EnsureLoaded() const
{
    if (m_unloaded == 0)
        return;
    auto *self = const_cast<TStoreTable *>(this);
    const uchar *base = m_maps.front()->data;
    std::vector<Row> rows;
    rows.reserve(size_t(m_unloaded) + m_rows.size());
    qint64 at = m_recordsOffset;
    for (qsizetype i = 0; i < m_unloaded; ++i) {
        // Walked already when the index was built or extended: every record is whole.
        const qsizetype length = m_layout.Scan(base + at, qsizetype(m_unloadedEnd - at), quint64(i) + 1);
        rows.push_back(Row{base + at, quint32(length), quint32(at), TRowState::Unchanged});
        at += length;
    }
    // Rows added since Open come after the file's records, as they would in the file.
    rows.insert(rows.end(), m_rows.begin(), m_rows.end());
    self->m_rows.swap(rows);
    self->m_diskRows += m_unloaded;
    self->m_aheadRows += m_unloaded;
    self->m_visible += m_unloaded;
    // Once the cursor has moved onto an added row, its index shifts by the number of rows put in
    // front. For example, with 100 unloaded records and m_pos 2, the cursor becomes 102.
    self->m_pos = m_cursorAtStart ? 0 : m_pos + m_unloaded;
    self->m_unloaded = 0;
}

// Maps the file WriteAll has just written and attaches the index to it with the same key fields.
// The earlier mappings stay in m_maps.
void TStoreTable::AttachIndex(const QString &path, bool persist)
{
    // The file was written anew: map it and index it again.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0)
            ::close(fd);
        Fail(QStringLiteral("Error opening file %1").arg(path));
    }
    auto map = std::make_unique<Mapping>();
    void *p = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    // The descriptor is already closed here; a failed mapping is checked only after.
    if (p == MAP_FAILED)
        Fail(QStringLiteral("Error opening file %1").arg(path));
    map->data = static_cast<const uchar *>(p);
    map->size = size_t(st.st_size);
    const TableHeader header = ParseTableHeader(reinterpret_cast<const char *>(map->data), st.st_size, st.st_size);
    const TableIndexKeyFields keyFields = m_index->keyFields();
    // If Attach throws, the local mapping is unmapped as it goes out of scope; it is kept only on
    // success.
    try {
        m_index->Attach(path, st.st_dev, st.st_ino, ModifiedNs(st), map->data, st.st_size, header, keyFields, persist);
    } catch (const StoreError &e) {
        Fail(QStringLiteral("Error opening table: ") + e.message());
    }
    m_maps.push_back(std::move(map));
}

// Passes the header, the first bytes of the records and the last bytes of the records, as they are
// on disk now, to the index's Save with the file's modification time. Without `always`, a file
// already saved is written again only once kIndexSaveRecords records are waiting.
void TStoreTable::SaveIndex(bool always)
{
    // Nothing is saved for a closed, read-only, damaged or protected table, or for one whose
    // header is not canonical.
    if (!Active() || !m_index || ReadOnly || !m_notWritable.isEmpty() || !m_headerCanonical)
        return;
    // A few records are walked again by the next open (a millisecond or so) rather than written
    // into the index file at every small reading: once there is a file, it is written again
    // when they add up.
    if (!always && m_index->hasFile() && m_index->unsavedCount() < kIndexSaveRecords)
        return;
    const QByteArray head = BuildHeader(m_fields, m_diskCount, quint32(m_diskEnd), m_hasNotes, m_notes);
    // The tail is at most the last 32 bytes of the records and never starts inside the header. For
    // example, with a 200-byte header and an end of 1000, bytes 968 to 999 are taken; with an end
    // of 210, bytes 200 to 209 are.
    const qint64 from = qMax<qint64>(head.size(), m_diskEnd - 32);
    QByteArray tail(m_diskEnd - from, Qt::Uninitialized);
    QByteArray first(qMin<qint64>(m_diskEnd - head.size(), TableIndex::HeadBytes()), Qt::Uninitialized);
    QFile file(FilePath());
    struct stat st;
    // Any failure to open, seek, read or stat skips the save without an error.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(from) || file.read(tail.data(), tail.size()) != tail.size()
        || !file.seek(head.size()) || file.read(first.data(), first.size()) != first.size()
        || ::fstat(file.handle(), &st) != 0)
        return;
    m_index->Save(head, first, tail, ModifiedNs(st));
}

// Calls visit once for each record whose first key field equals a and whose second key field, when
// there is one, equals b. Each call gets the spans of fields 0 to lastField. Unloaded records come
// through the index; rows are compared one by one.
void TStoreTable::ScanKey(qint64 a, qint64 b, int lastField,
                          const std::function<void(const FieldSpan *fields)> &visit) const
{
    CheckActive();
    if (lastField < 0 || lastField >= m_fields.size())
        Fail(QStringLiteral("Field index %1 out of range").arg(lastField));
    if (!m_index)
        Fail(QStringLiteral("The table has no index"));
    std::vector<FieldSpan> spans(size_t(lastField) + 1);
    const TableIndexKeyFields keyFields = m_index->keyFields();
    if (m_unloaded > 0) {
        // The records of the file no row stands for, through the index; then the rows.
        std::vector<quint32> offsets;
        // Infinite bounds let the range field exclude nothing.
        m_index->Find(a, b, -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                      &offsets);
        const uchar *base = m_maps.front()->data;
        for (const quint32 at : offsets) {
            if (qint64(at) >= m_unloadedEnd)
                break;  // appended since Open: one of the rows
            m_layout.Spans(base + at, lastField, spans.data());
            visit(spans.data());
        }
    }
    const int first = keyFields.first;
    const int second = keyFields.second;
    // Only as many spans as the key fields need are decoded for the test; the full spans are
    // decoded only for rows that match.
    std::vector<FieldSpan> keys(size_t(qMax(first, second)) + 1);
    for (const Row &row : m_rows) {
        if (!IsRowVisible(row.state))
            continue;
        m_layout.Spans(row.data, int(keys.size()) - 1, keys.data());
        // A second key field below zero means the index has one key, and b is then not compared.
        if (SpanToInteger(m_fields[first].type, keys[size_t(first)]) != a
            || (second >= 0 && SpanToInteger(m_fields[second].type, keys[size_t(second)]) != b))
            continue;
        m_layout.Spans(row.data, lastField, spans.data());
        visit(spans.data());
    }
}

// Sets lo and hi to the least and greatest range value among the records with keys a and b, and
// returns whether any were found. Range values that are NaN are skipped; for example, values 5,
// NaN and 3 give lo 3 and hi 5.
bool TStoreTable::KeySpan(qint64 a, qint64 b, double *lo, double *hi) const
{
    CheckActive();
    if (!m_index || m_index->keyFields().range < 0)
        Fail(QStringLiteral("The table has no index with a range field"));
    const TableIndexKeyFields keyFields = m_index->keyFields();
    // The records of the file no row stands for: the index knows their span; then the rows.
    bool any = m_unloaded > 0 && m_index->Span(a, b, lo, hi);
    // `any` already tells whether the index found a span among the unloaded records; the rows
    // below widen that span, or start it when it is empty.
    std::vector<FieldSpan> spans(size_t(qMax(qMax(keyFields.first, keyFields.second), keyFields.range)) + 1);
    for (const Row &row : m_rows) {
        if (!IsRowVisible(row.state))
            continue;
        m_layout.Spans(row.data, int(spans.size()) - 1, spans.data());
        if (SpanToInteger(m_fields[keyFields.first].type, spans[size_t(keyFields.first)]) != a
            || (keyFields.second >= 0 && SpanToInteger(m_fields[keyFields.second].type, spans[size_t(keyFields.second)]) != b))
            continue;
        const double v = SpanToDouble(m_fields[keyFields.range].type, spans[size_t(keyFields.range)]);
        if (std::isnan(v))
            continue;
        *lo = any ? qMin(*lo, v) : v;
        *hi = any ? qMax(*hi, v) : v;
        any = true;
    }
    return any;
}

void TStoreTable::Close()
{
    // Closing a closed table does nothing.
    if (!Active())
        return;
    // Close writes no rows: edits and added rows that were never flushed are dropped by Reset.
    SaveIndex();
    Reset();
    if (m_holdsLock && m_database)
        m_database->ReleaseWriter();
    m_holdsLock = false;
}

// Returns the first visible row at or after from, or the row count when there is none (end of
// file).
qsizetype TStoreTable::NextVisible(qsizetype from) const
{
    const qsizetype n = qsizetype(m_rows.size());
    while (from < n && !IsRowVisible(m_rows[size_t(from)].state))
        ++from;
    return from;
}

void TStoreTable::First()
{
    CheckActive();
    // Every cursor move first turns unloaded records into rows and posts a pending edit or insert.
    EnsureLoaded();
    if (m_state != TDatasetState::Browse)
        Post();
    m_pos = NextVisible(0);
}

void TStoreTable::Next()
{
    CheckActive();
    EnsureLoaded();
    if (m_state != TDatasetState::Browse)
        Post();
    // At the end of file, Next stays at the end.
    if (m_pos < qsizetype(m_rows.size()))
        m_pos = NextVisible(m_pos + 1);
}

void TStoreTable::Last()
{
    CheckActive();
    EnsureLoaded();
    if (m_state != TDatasetState::Browse)
        Post();
    qsizetype i = qsizetype(m_rows.size()) - 1;
    while (i >= 0 && !IsRowVisible(m_rows[size_t(i)].state))
        --i;
    // With no visible row, the cursor is put at the end of file.
    m_pos = i < 0 ? qsizetype(m_rows.size()) : i;
}

bool TStoreTable::Eof() const
{
    // A closed table reads as end of file instead of failing.
    if (!Active())
        return true;
    EnsureLoaded();
    return m_pos >= qsizetype(m_rows.size());
}

int TStoreTable::RecordCount() const
{
    CheckActive();
    // Unloaded records are counted here without being loaded. Until they are loaded, m_visible
    // counts only the rows added since Open.
    return int(m_unloaded + m_visible);
}

TRowState TStoreTable::CurrentRowState() const
{
    CheckActive();
    EnsureLoaded();
    if (m_pos >= qsizetype(m_rows.size()))
        Fail(QStringLiteral("Record is not found"));
    return m_rows[size_t(m_pos)].state;
}

void TStoreTable::Append()
{
    CheckActive();
    if (m_state != TDatasetState::Browse)
        Post();
    // The new record starts with every field empty. The cursor moves to it only when Post stores
    // it.
    m_pending.assign(size_t(m_fields.size()), PendingValue{});
    m_state = TDatasetState::Insert;
}

// Copies the row's fields into pending values. Text and length-prefixed fields keep their bytes;
// every other field is folded little-endian into raw, so the bytes 0x10 0x27 become 10000.
void TStoreTable::LoadPending(const Row &row)
{
    m_pending.assign(size_t(m_fields.size()), PendingValue{});
    for (int j = 0; j < m_fields.size(); ++j) {
        const FieldSpan span = m_layout.Field(row.data, j);
        PendingValue &v = m_pending[size_t(j)];
        // The record's first bytes are the per-field length bytes, and each is kept as the value's
        // len.
        v.len = quint8(row.data[j]);
        if (span.size == 0)
            continue;
        if (IsPrefixedType(m_fields[j].type) || IsShortTextType(m_fields[j].type)) {
            v.bytes = QByteArray(reinterpret_cast<const char *>(span.data), span.size);
        } else {
            for (qsizetype i = 0; i < span.size; ++i)
                v.raw |= quint64(span.data[i]) << (8 * i);
        }
    }
}

void TStoreTable::Edit()
{
    CheckActive();
    EnsureLoaded();
    if (m_state != TDatasetState::Browse)
        return;
    // Editing needs a current row; at the end of file, Edit fails.
    if (m_pos >= qsizetype(m_rows.size()))
        Fail(QStringLiteral("Record is not found"));
    LoadPending(m_rows[size_t(m_pos)]);
    m_state = TDatasetState::Edit;
}

// Builds a record: one length byte per field, then the values in field order. A length-prefixed
// field gets a 4-byte length and then its bytes; any other field gets len bytes. For example, a
// fixed field with len 4 holding 7 and a prefixed field holding "ab" give 2 + 4 + (4 + 2) = 12
// bytes.
QByteArray TStoreTable::EncodePending() const
{
    const int n = int(m_fields.size());
    qsizetype total = n;
    for (int j = 0; j < n; ++j) {
        const PendingValue &v = m_pending[size_t(j)];
        // An empty field has length byte 0 and no value bytes.
        if (v.len == 0)
            continue;
        total += IsPrefixedType(m_fields[j].type) ? 4 + v.bytes.size() : v.len;
    }
    QByteArray out(total, Qt::Uninitialized);
    uchar *p = reinterpret_cast<uchar *>(out.data());
    qsizetype offset = n;
    for (int j = 0; j < n; ++j) {
        const PendingValue &v = m_pending[size_t(j)];
        p[j] = v.len;
        if (v.len == 0)
            continue;
        const char type = m_fields[j].type;
        if (IsPrefixedType(type)) {
            PutLe(p + offset, quint32(v.bytes.size()), 4);
            std::memcpy(p + offset + 4, v.bytes.constData(), size_t(v.bytes.size()));
            offset += 4 + v.bytes.size();
        } else if (IsShortTextType(type)) {
            std::memcpy(p + offset, v.bytes.constData(), v.len);
            offset += v.len;
        } else {
            PutLe(p + offset, v.raw, v.len);
            offset += v.len;
        }
    }
    return out;
}

// Copies the record into the current chunk, or into a new one when it does not fit, and returns
// where it now lives. Chunks are freed only by Reset, so every row pointer stays valid; a replaced
// record's old copy stays in its chunk. For example, with 100 bytes left, a 300-byte record starts
// a fresh chunk and those 100 bytes go unused.
const uchar *TStoreTable::Store(const QByteArray &record)
{
    const qsizetype size = record.size();
    if (m_chunks.empty() || m_chunkSize - m_chunkUsed < size) {
        const qsizetype chunk = qMax(kChunkSize, size);
        m_chunks.push_back(std::make_unique_for_overwrite<uchar[]>(size_t(chunk)));
        m_chunkSize = chunk;
        m_chunkUsed = 0;
    }
    uchar *out = m_chunks.back().get() + m_chunkUsed;
    std::memcpy(out, record.constData(), size_t(size));
    m_chunkUsed += size;
    return out;
}

void TStoreTable::Post()
{
    CheckActive();
    CheckEditing();
    // Any posting from Browse fails in CheckEditing, so callers post only when they are not in
    // Browse.
    const bool inserting = m_state == TDatasetState::Insert;
    try {
        const QByteArray record = EncodePending();
        if (inserting) {
            // Offset 0 is a placeholder; the record's real offset is set when AppendTail or
            // WriteAll writes it.
            m_rows.push_back(Row{Store(record), quint32(record.size()), 0, TRowState::New});
            ++m_visible;
            // The cursor moves to the new row. The flag tells EnsureLoaded to shift the cursor
            // when records are put in front.
            m_cursorAtStart = false;
            m_pos = qsizetype(m_rows.size()) - 1;
        } else {
            Row &row = m_rows[size_t(m_pos)];
            // A record posted with identical bytes changes nothing and marks nothing to write.
            const bool same = row.size == quint32(record.size())
                && std::memcmp(row.data, record.constData(), size_t(record.size())) == 0;
            if (!same) {
                const bool sameLength = row.size == quint32(record.size());
                row.data = Store(record);
                row.size = quint32(record.size());
                if (row.state == TRowState::Unchanged)
                    row.state = TRowState::Changed;
                // A changed row of the file that keeps its length can be patched in place; a
                // change of length forces a full rewrite. A change to a row written ahead makes
                // those bytes stale.
                if (m_pos < m_diskRows) {
                    if (sameLength)
                        m_patchNeeded = true;
                    else
                        m_rewriteNeeded = true;
                } else if (m_pos < m_aheadRows) {
                    ForgetWrittenAhead();
                }
            }
        }
    } catch (const std::bad_alloc &) {
        // Running out of memory becomes a store error; the pending values and the editing state
        // are kept.
        Fail((inserting ? QStringLiteral("Error saving new record: ") : QStringLiteral("Error saving record: "))
             + QStringLiteral("Not enough memory"));
    }
    m_pending.clear();
    m_state = TDatasetState::Browse;
}

void TStoreTable::Cancel()
{
    CheckActive();
    m_pending.clear();
    m_state = TDatasetState::Browse;
}

void TStoreTable::Delete()
{
    CheckActive();
    EnsureLoaded();
    // Deleting during an insert only discards the record not yet posted.
    if (m_state == TDatasetState::Insert) {
        Cancel();
        return;
    }
    // A pending edit is discarded, not posted, before the current row is deleted.
    Cancel();
    if (m_pos >= qsizetype(m_rows.size()))
        Fail(QStringLiteral("Error deleting record: Record is not found"));
    Row &row = m_rows[size_t(m_pos)];
    // A row never written becomes DeletedNew, so TailRecords and Flush skip it; removing a row of
    // the file needs a rewrite.
    row.state = row.state == TRowState::New ? TRowState::DeletedNew : TRowState::Deleted;
    if (m_pos < m_diskRows)
        m_rewriteNeeded = true;
    else if (m_pos < m_aheadRows)
        ForgetWrittenAhead();
    --m_visible;
    m_pos = NextVisible(m_pos + 1);
}

// Compares the current row's field with value, converting value as storing it into the field
// would. A null value matches only an empty field, and a date and time compares through store
// milliseconds.
bool TStoreTable::ValueMatches(int field, const QVariant &value) const
{
    const char type = m_fields[field].type;
    const FieldSpan span = m_layout.Field(m_rows[size_t(m_pos)].data, field);
    if (value.isNull())
        return span.size == 0;
    if (IsTextType(type))
        return Cp1251ToString(reinterpret_cast<const char *>(span.data), span.size) == value.toString();
    if (IsBlobType(type))
        return QByteArrayView(span.data, span.size) == value.toByteArray();
    if (type == 't') {
        const double wanted = value.metaType().id() == QMetaType::QDateTime ? DateTimeToStoreMs(value.toDateTime())
                                                                            : value.toDouble();
        return SpanToDouble(type, span) == wanted;
    }
    if (IsFloatType(type))
        return SpanToDouble(type, span) == value.toDouble();
    bool ok = false;
    // A value that is not an integer is truncated from its double form; for example, 3.7 becomes
    // 3.
    qint64 wanted = value.toLongLong(&ok);
    if (!ok)
        wanted = qint64(value.toDouble());
    // Converted to the field's own width, as a value set into the field would be.
    switch (type) {
    case 'i': case 'a': case 'd': case 'v':
        // Narrowed the way SetInteger narrows, so 4294967295 wraps to -1 as qint32.
        wanted = qint32(quint32(wanted));
        break;
    case 'l':
        wanted = qint16(quint16(wanted));
        break;
    case 'b':
        wanted = wanted != 0;
        break;
    default:
        break;
    }
    return SpanToInteger(type, span) == wanted;
}

// Moves the cursor to the first visible row whose listed fields all match, and returns true.
// Without a match, the cursor is put back where it was.
bool TStoreTable::Locate(const QStringList &fields, const QVariantList &values)
{
    CheckActive();
    if (m_state != TDatasetState::Browse)
        Post();
    // Fields and values pair by position and there must be at least one pair.
    if (fields.size() != values.size() || fields.isEmpty())
        Fail(QStringLiteral("Locate needs one value per field"));
    EnsureLoaded();
    QList<int> indexes;
    for (const QString &name : fields)
        indexes.append(FieldIndex(name));
    const qsizetype saved = m_pos;
    for (m_pos = NextVisible(0); m_pos < qsizetype(m_rows.size()); m_pos = NextVisible(m_pos + 1)) {
        bool all = true;
        for (qsizetype i = 0; i < indexes.size() && all; ++i)
            all = ValueMatches(indexes[i], values[i]);
        if (all)
            return true;
    }
    m_pos = saved;
    return false;
}

// While editing or inserting, fields read their pending values, so a value read back shows what
// was just set. Otherwise they read the current row, or give an empty span at the end of file.
FieldSpan TStoreTable::CurrentSpan(int field) const
{
    CheckField(field);
    if (m_state == TDatasetState::Edit || m_state == TDatasetState::Insert) {
        const PendingValue &v = m_pending[size_t(field)];
        if (v.len == 0)
            return {};
        const char type = m_fields[field].type;
        if (IsPrefixedType(type) || IsShortTextType(type))
            return {reinterpret_cast<const uchar *>(v.bytes.constData()), v.bytes.size()};
        // raw is handed out as bytes in place, which gives its low bytes first only on a
        // little-endian machine.
        static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "pending values are read in place");
        return {reinterpret_cast<const uchar *>(&v.raw), v.len};
    }
    EnsureLoaded();
    if (m_pos >= qsizetype(m_rows.size()))
        return {};
    return m_layout.Field(m_rows[size_t(m_pos)].data, field);
}

bool TStoreTable::IsNull(int field) const
{
    // An empty numeric field is not reported as null.
    return CurrentSpan(field).size == 0 && !IsNumericType(m_fields[field].type);
}

qint64 TStoreTable::AsInteger(int field) const
{
    return SpanToInteger(m_fields.value(field).type, CurrentSpan(field));
}

double TStoreTable::AsFloat(int field) const
{
    return SpanToDouble(m_fields.value(field).type, CurrentSpan(field));
}

double TStoreTable::AsDateTimeMs(int field) const
{
    return SpanToDateTimeMs(m_fields.value(field).type, CurrentSpan(field));
}

QDateTime TStoreTable::AsDateTime(int field) const
{
    return StoreMsToDateTime(AsDateTimeMs(field));
}

QString TStoreTable::AsString(int field) const
{
    return SpanToString(m_fields.value(field).type, CurrentSpan(field));
}

QByteArray TStoreTable::AsBytes(int field) const
{
    const FieldSpan span = CurrentSpan(field);
    // An empty field gives an empty array.
    return QByteArray(reinterpret_cast<const char *>(span.data), span.size);
}

QVariant TStoreTable::Value(int field) const
{
    return SpanToVariant(m_fields.value(field).type, CurrentSpan(field));
}

// An empty value gets length 0. Otherwise its length is the field's maximum length byte and raw
// keeps only that many low bytes; for example, len 2 turns 0x12345 into 0x2345.
void TStoreTable::SetFixed(int field, quint64 raw, bool empty)
{
    PendingValue &v = m_pending[size_t(field)];
    v.bytes.clear();
    if (empty) {
        v.len = 0;
        v.raw = 0;
        return;
    }
    v.len = quint8(MaxLengthByte(m_fields[field]));
    v.raw = v.len >= 8 ? raw : raw & ((quint64(1) << (8 * v.len)) - 1);
}

void TStoreTable::SetInteger(int field, qint64 value)
{
    CheckField(field);
    CheckEditing();
    const char type = m_fields[field].type;
    switch (type) {
    case 'i': case 'a': case 'd': case 'v':
        // Zero is stored as an empty field. The value is cut to 32 bits first, so 4294967296 is
        // stored empty as well.
        SetFixed(field, quint32(value), quint32(value) == 0);
        return;
    case 'l':
        SetFixed(field, quint16(value), quint16(value) == 0);
        return;
    case 'b':
        // Any non-zero value stores 1.
        SetFixed(field, value != 0 ? 1 : 0, value == 0);
        return;
    case 'e':
        SetFixed(field, quint64(value), value == 0);
        return;
    case 'f': case 't': case 'c':
        // Types handled through doubles go through SetFloat.
        SetFloat(field, double(value));
        return;
    default:
        // Every other type stores the number as text.
        SetString(field, QString::number(value));
    }
}

void TStoreTable::SetFloat(int field, double value)
{
    CheckField(field);
    CheckEditing();
    const char type = m_fields[field].type;
    if (IsFloatType(type)) {
        // 0.0, including -0.0, is stored as an empty field.
        SetFixed(field, DoubleBits(value), value == 0.0);
        return;
    }
    if (IsTextType(type)) {
        SetString(field, QString::number(value, 'g', 15));
        return;
    }
    if (IsBlobType(type))
        Fail(QStringLiteral("Field '%1' cannot hold a number").arg(m_fields[field].name));
    // Integer fields get the value rounded to the nearest integer, so 2.5 becomes 3. A value that
    // is not finite or lies beyond about 9.2e18 becomes 0.
    SetInteger(field, std::isfinite(value) && std::fabs(value) < 9.2e18 ? qint64(std::llround(value)) : 0);
}

void TStoreTable::SetDateTimeMs(int field, double ms)
{
    CheckField(field);
    CheckEditing();
    const char type = m_fields[field].type;
    // Field type 'd' keeps whole days, floored; 'v' keeps the milliseconds within the day. For
    // example, 3*kMsPerDay + 500 gives 3 and 500, and -500 gives -1 and kMsPerDay - 500.
    if (type == 'd') {
        SetInteger(field, qint64(std::floor(ms / kMsPerDay)));
    } else if (type == 'v') {
        const double rest = ms - std::floor(ms / kMsPerDay) * kMsPerDay;
        SetInteger(field, qint64(std::llround(rest)));
    } else {
        SetFloat(field, ms);
    }
}

void TStoreTable::SetDateTime(int field, const QDateTime &value)
{
    CheckField(field);
    CheckEditing();
    // An invalid date and time empties the field.
    if (!value.isValid()) {
        Clear(field);
        return;
    }
    SetDateTimeMs(field, DateTimeToStoreMs(value));
}

void TStoreTable::SetString(int field, const QString &value)
{
    CheckField(field);
    CheckEditing();
    const TStoreFieldDef &def = m_fields[field];
    if (IsTextType(def.type) || IsBlobType(def.type)) {
        // Text and blob fields take the string as CP1251 bytes, cut to the field's size or, for
        // 's', to kMaxStringLength.
        QByteArray bytes = StringToCp1251(value);
        if (IsShortTextType(def.type))
            bytes.truncate(def.size);
        else if (def.type == 's')
            bytes.truncate(kMaxStringLength);
        SetBytes(field, bytes);
        return;
    }
    // Other fields parse the trimmed text, and blank text empties them.
    const QString text = value.trimmed();
    if (text.isEmpty()) {
        Clear(field);
        return;
    }
    bool ok = false;
    if (def.type == 't' || def.type == 'd' || def.type == 'v') {
        const double ms = ParseStoreDateTimeText(text, QDate::currentDate().year());
        // The parse reports failure as 0. Dates without a year take the current one.
        ok = ms != 0.0;
        if (ok)
            SetDateTimeMs(field, ms);
    } else if (IsFloatType(def.type)) {
        // A comma is accepted as the decimal point, so "3,5" sets 3.5.
        const double d = QString(text).replace(u',', u'.').toDouble(&ok);
        if (ok)
            SetFloat(field, d);
    } else {
        const qint64 i = text.toLongLong(&ok);
        if (ok)
            SetInteger(field, i);
    }
    // Text that fails to parse throws and leaves the field as it was.
    if (!ok)
        Fail(QStringLiteral("'%1' is not a valid value for field '%2'").arg(value, def.name));
}

void TStoreTable::SetBytes(int field, const QByteArray &value)
{
    CheckField(field);
    CheckEditing();
    const TStoreFieldDef &def = m_fields[field];
    PendingValue &v = m_pending[size_t(field)];
    v.raw = 0;
    if (IsShortTextType(def.type)) {
        // Short text keeps at most the field's size in bytes, and the byte count is the length
        // byte.
        v.bytes = value.left(def.size);
        v.len = quint8(v.bytes.size());
    } else if (IsPrefixedType(def.type)) {
        const qsizetype limit = def.type == 's' ? kMaxStringLength : qsizetype(kMaxBlobLength);
        // Over-long data throws rather than being cut.
        if (value.size() > limit)
            Fail(QStringLiteral("Field '%1' cannot hold %2 bytes").arg(def.name).arg(value.size()));
        v.bytes = value;
        // Length byte 4 marks a present prefixed value, and empty bytes make the field empty.
        v.len = value.isEmpty() ? 0 : 4;
    } else {
        Fail(QStringLiteral("Field '%1' cannot hold bytes").arg(def.name));
    }
}

void TStoreTable::SetValue(int field, const QVariant &value)
{
    // Dispatches on the variant's type, so the same value can store differently: a double goes
    // through SetFloat, text through parsing.
    if (value.isNull()) {
        Clear(field);
        return;
    }
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        SetDateTime(field, value.toDateTime());
        break;
    case QMetaType::QDate:
        // A date alone means midnight UTC of that day.
        SetDateTime(field, QDateTime(value.toDate(), QTime(0, 0), Qt::UTC));
        break;
    case QMetaType::QTime:
        if (value.toTime().isValid())
            SetDateTimeMs(field, kZeroDateTimeMs + value.toTime().msecsSinceStartOfDay());
        else
            Clear(field);
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        SetFloat(field, value.toDouble());
        break;
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::Char:
        SetInteger(field, value.toLongLong());
        break;
    case QMetaType::QByteArray:
        SetBytes(field, value.toByteArray());
        break;
    default:
        SetString(field, value.toString());
    }
}

void TStoreTable::Clear(int field)
{
    CheckField(field);
    CheckEditing();
    // An empty pending value: length 0, no bytes.
    m_pending[size_t(field)] = PendingValue{};
}

void TStoreTable::ForgetWrittenAhead()
{
    // The bytes written ahead no longer match the rows: they are written again (and stay
    // undeclared meanwhile, so no reader sees them).
    m_aheadRows = m_diskRows;
    // Later writes then start again at the header's declared end.
    m_aheadEnd = m_diskEnd;
}

// Calls visit for every visible record in file order, and then for the added rows, without loading
// unloaded records into rows. Each call gets spans for fields 0 to lastField.
void TStoreTable::ScanRows(int lastField, const std::function<void(const FieldSpan *fields)> &visit) const
{
    CheckActive();
    if (lastField < 0 || lastField >= m_fields.size())
        Fail(QStringLiteral("Field index %1 out of range").arg(lastField));
    std::vector<FieldSpan> spans(size_t(lastField) + 1);
    // The records of the file no row stands for yet, where they are.
    qint64 at = m_recordsOffset;
    for (qsizetype i = 0; i < m_unloaded; ++i) {
        const uchar *p = m_maps.front()->data + at;
        // Each record's length comes from Scan, which steps to the next record.
        at += m_layout.Scan(p, qsizetype(m_unloadedEnd - at), quint64(i) + 1);
        m_layout.Spans(p, lastField, spans.data());
        visit(spans.data());
    }
    for (const Row &row : m_rows) {
        if (!IsRowVisible(row.state))
            continue;
        m_layout.Spans(row.data, lastField, spans.data());
        visit(spans.data());
    }
}

// Concatenates the records of the New rows from index from onward, and sets count to how many
// there were. Rows deleted after being added are left out.
QByteArray TStoreTable::TailRecords(size_t from, quint32 *count) const
{
    QByteArray tail;
    *count = 0;
    for (size_t i = from; i < m_rows.size(); ++i) {
        if (m_rows[i].state != TRowState::New)
            continue;
        tail.append(reinterpret_cast<const char *>(m_rows[i].data), m_rows[i].size);
        ++*count;
    }
    return tail;
}

// Reads the first 9 bytes: a little-endian length word, the byte 'S', then a little-endian record
// count. The length and count must equal what this table last read or wrote, and the file must be
// at least that long. Bytes written ahead past the declared end are allowed.
void TStoreTable::CheckFileUnchanged() const
{
    const QString path = FilePath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("Не удалось записать файл %1: %2").arg(path, file.errorString()));
    const QByteArray head = file.read(9);
    quint32 length = 0, count = 0;
    if (head.size() == 9) {
        // memcpy avoids unaligned reads, and the little-endian conversion comes after.
        std::memcpy(&length, head.constData(), 4);
        std::memcpy(&count, head.constData() + 5, 4);
    }
    if (head.size() != 9 || head[4] != 'S' || qFromLittleEndian(length) != quint32(m_diskEnd)
        || qFromLittleEndian(count) != m_diskCount || file.size() < m_diskEnd)
        Fail(QStringLiteral("Файл таблицы %1 изменен другой программой после чтения; он не перезаписывается")
                 .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())));
}

void TStoreTable::WriteAhead()
{
    CheckActive();
    // WriteAhead and Flush fail on a read-only or damaged table before anything else.
    if (ReadOnly)
        Fail(QStringLiteral("Cannot write a table opened read-only"));
    if (!m_notWritable.isEmpty())
        Fail(m_notWritable);
    if (m_state != TDatasetState::Browse)
        Post();
    // A file that is going to be rewritten whole gets its new rows with the rewrite.
    if (m_rewriteNeeded || !m_headerCanonical || !QFileInfo::exists(FilePath()))
        return;
    // New rows' records are written after the bytes already written ahead, and the header is not
    // touched; a reader keeps stopping at the declared end until AppendTail declares them.
    quint32 added = 0;
    const QByteArray tail = TailRecords(size_t(m_aheadRows), &added);
    // With nothing new to write, the rows are still counted as written ahead.
    if (tail.isEmpty()) {
        m_aheadRows = qsizetype(m_rows.size());
        return;
    }
    // The file is checked only by the first write past its declared end; later ones continue after
    // the bytes that write left.
    if (m_aheadRows == m_diskRows)
        CheckFileUnchanged();
    const QString path = FilePath();
    // The header's 32-bit length word could not declare a larger file.
    if (m_aheadEnd + tail.size() > qint64(0xFFFFFFFFu))
        Fail(QStringLiteral("Table file %1 cannot grow past 4 GB").arg(path));
    InPlaceFile file(path);
    // No sync is made here; the bytes are forced to disk when AppendTail declares them.
    if (!file.isOpen() || !file.writeAt(m_aheadEnd, tail.constData(), tail.size()))
        Fail(file.errorText());
    m_bytesWritten += tail.size();
    m_aheadEnd += tail.size();
    m_aheadRows = qsizetype(m_rows.size());
}

void TStoreTable::Flush(FlushMode mode)
{
    CheckActive();
    if (ReadOnly)
        Fail(QStringLiteral("Cannot write a table opened read-only"));
    if (!m_notWritable.isEmpty())
        Fail(m_notWritable);
    if (m_state != TDatasetState::Browse)
        Post();
    // Durable flushes force every write and the folder to disk before returning.
    const bool durable = mode == FlushMode::Durable;
    bool appended = false;
    // True when any row past the file's rows is New.
    for (size_t i = size_t(m_diskRows); i < m_rows.size() && !appended; ++i)
        appended = m_rows[i].state == TRowState::New;
    m_lastFlushFull = false;
    // With nothing changed on disk and nothing new, every row past the file's rows must be
    // DeletedNew.
    if (!m_rewriteNeeded && !appended && !m_patchNeeded) {
        // Only rows appended and deleted again since the last write: drop them, write nothing.
        if (m_rows.size() > size_t(m_diskRows)) {
            // Those rows are dropped, and the cursor is clamped to the end when it was on one of
            // them.
            m_rows.resize(size_t(m_diskRows));
            m_pos = qMin(m_pos, qsizetype(m_rows.size()));
        }
        // Bytes written ahead for rows since deleted are left undeclared, and the next write
        // starts over them.
        ForgetWrittenAhead();
        if (durable)
            SyncOutstanding();
        return;
    }
    // A table file that is gone is written anew from the rows; one that is there must still be
    // the one this table knows.
    const bool exists = QFileInfo::exists(FilePath());
    // A missing file is not an error here; it is written anew.
    if (exists)
        CheckFileUnchanged();
    // Deferred, new rows come with a replacement of the file: one forced write, not two.
    if (m_rewriteNeeded || !m_headerCanonical || !exists || (appended && !durable)) {
        // A durable flush that only appends goes on to AppendTail below instead of rewriting.
        WriteAll(durable);
        m_lastFlushFull = true;
        if (durable)
            SyncOutstanding();
        return;
    }
    if (appended)
        AppendTail();
    if (m_patchNeeded)
        PatchInPlace(durable);
    if (durable)
        SyncOutstanding();
}

// Writes each Changed row of the file at its own offset and marks it Unchanged. Only same-length
// edits reach here, since any other change makes Flush rewrite the file.
void TStoreTable::PatchInPlace(bool sync)
{
    const QString path = FilePath();
    InPlaceFile file(path);
    if (!file.isOpen())
        Fail(file.errorText());
    // Rows of the file changed to the same length: each written over its own record, one write
    // per row, so that a row is never half old and half new.
    for (size_t i = 0; i < size_t(m_diskRows); ++i) {
        Row &row = m_rows[i];
        if (row.state != TRowState::Changed)
            continue;
        if (!file.writeAt(row.offset, reinterpret_cast<const char *>(row.data), row.size))
            Fail(file.errorText());
        m_bytesWritten += row.size;
        row.state = TRowState::Unchanged;
    }
    m_patchNeeded = false;
    if (sync) {
        if (!file.sync())
            Fail(file.errorText());
        m_fileUnsynced = false;
    } else {
        // The unforced writes are left for SyncOutstanding to force.
        m_fileUnsynced = true;
    }
}

// Forces to disk the writes a non-durable flush left unforced: the file's data, then the folder
// after a rewrite.
void TStoreTable::SyncOutstanding()
{
    if (m_fileUnsynced) {
        InPlaceFile file(FilePath());
        if (!file.isOpen() || !file.sync())
            Fail(file.errorText());
        m_fileUnsynced = false;
    }
    if (m_folderUnsynced) {
        SyncFolder(QFileInfo(FilePath()).absolutePath());
        m_folderUnsynced = false;
    }
}

// Declares the new rows in the file: it writes the records not yet written ahead, cuts off stale
// bytes past the new end, and forces them to disk. Only then does it write and force the 9-byte
// header with the new length and count. A stop between the two steps leaves a header that declares
// only the old records.
void TStoreTable::AppendTail()
{
    const QString path = FilePath();
    InPlaceFile file(path);
    if (!file.isOpen())
        Fail(file.errorText());
    // Counts New rows written ahead as well, since the header declares them all.
    quint32 newRows = 0;  // every new row, also those written ahead
    for (size_t i = size_t(m_diskRows); i < m_rows.size(); ++i)
        newRows += m_rows[i].state == TRowState::New ? 1 : 0;
    quint32 restCount = 0;
    const QByteArray tail = TailRecords(size_t(m_aheadRows), &restCount);
    // The new count adds every New row to the count on disk, because records written ahead are
    // already in the file before the tail.
    const quint32 newCount = m_diskCount + newRows;
    const qint64 newEnd = m_aheadEnd + tail.size();
    if (newEnd > qint64(0xFFFFFFFFu))
        Fail(QStringLiteral("Table file %1 cannot grow past 4 GB").arg(path));
    // Records first (those written ahead are already in the file), forced to disk; only then
    // the header that declares them.
    if (!file.writeAt(m_aheadEnd, tail.constData(), tail.size()) || !file.truncateTo(newEnd) || !file.sync())
        Fail(file.errorText());
    // The same 9-byte layout CheckFileUnchanged reads: length, 'S', count.
    QByteArray header(9, Qt::Uninitialized);
    PutLe(reinterpret_cast<uchar *>(header.data()), quint64(newEnd), 4);
    header[4] = 'S';
    PutLe(reinterpret_cast<uchar *>(header.data()) + 5, newCount, 4);
    if (!file.writeAt(0, header.constData(), header.size()) || !file.sync())
        Fail(file.errorText());
    m_bytesWritten += tail.size() + header.size();

    // Rows appended and deleted again were not written; the rest are now the file's.
    qsizetype newPos = -1;
    // Compacts the added rows, keeping only the written ones, and gives them their offsets in the
    // file. For example, with New, DeletedNew, New past the file's rows and the cursor on the
    // second New, two rows stay and the cursor moves to the second.
    size_t w = size_t(m_diskRows);
    quint32 offset = quint32(m_diskEnd);
    for (size_t i = size_t(m_diskRows); i < m_rows.size(); ++i) {
        if (m_rows[i].state != TRowState::New)
            continue;
        if (newPos < 0 && qsizetype(i) >= m_pos)
            newPos = qsizetype(w);
        m_rows[w] = m_rows[i];
        m_rows[w].state = TRowState::Unchanged;
        m_rows[w].offset = offset;
        offset += m_rows[w].size;
        // Each written record is added to the index with its keys, its offset and the offset where
        // it ends.
        if (m_index) {
            qint64 a, b;
            double range;
            m_index->KeyOf(m_rows[w].data, &a, &b, &range);
            m_index->Add(a, b, range, m_rows[w].offset, offset);
        }
        ++w;
    }
    m_rows.resize(w);
    // A cursor on an added row moves to that row's new place, or to the end when no written row
    // remains at or after it.
    if (m_pos >= m_diskRows)
        m_pos = newPos < 0 ? qsizetype(w) : newPos;
    m_diskRows = qsizetype(m_rows.size());
    m_diskEnd = newEnd;
    m_diskCount = newCount;
    m_aheadRows = m_diskRows;
    m_aheadEnd = m_diskEnd;
}

// Writes every visible row, in order, after a freshly built header into a new copy that replaces
// the file. It then drops deleted rows, gives each row its offset in the new file, and maps and
// indexes the file again when there is an index.
void TStoreTable::WriteAll(bool syncFolder)
{
    // Every record must be a row here, since unloaded records would otherwise be missing from the
    // copy.
    EnsureLoaded();
    const QString path = FilePath();
    quint32 count = 0;
    qint64 recordsSize = 0;
    for (const Row &row : m_rows) {
        if (!IsRowVisible(row.state))
            continue;
        ++count;
        recordsSize += row.size;
    }
    // The header's size is taken from a header with zero counts, and the real header written below
    // is taken to have the same size, since the rows' offsets start from it.
    const qint64 headerSize = BuildHeader(m_fields, 0, 0, m_hasNotes, m_notes).size();
    const qint64 total = headerSize + recordsSize;
    if (total > qint64(0xFFFFFFFFu))
        Fail(QStringLiteral("Table file %1 cannot grow past 4 GB").arg(path));
    const QByteArray header = BuildHeader(m_fields, count, quint32(total), m_hasNotes, m_notes);

    QString error;
    AtomicFileWriter writer(path);
    if (!writer.Open(&error))
        Fail(error);
    QByteArray buffer;
    buffer.reserve(kWriteBuffer + 4096);
    buffer += header;
    for (const Row &row : m_rows) {
        if (!IsRowVisible(row.state))
            continue;
        // The buffer is written out before a record would overflow it. For example, with 900 KiB
        // gathered and a 200 KiB record next, the 900 KiB go first.
        if (buffer.size() + qsizetype(row.size) > kWriteBuffer && !buffer.isEmpty()) {
            if (!writer.Write(buffer.constData(), buffer.size(), &error))
                Fail(error);
            buffer.clear();
        }
        if (qsizetype(row.size) > kWriteBuffer) {
            if (!writer.Write(reinterpret_cast<const char *>(row.data), row.size, &error))
                Fail(error);
        } else {
            buffer.append(reinterpret_cast<const char *>(row.data), row.size);
        }
    }
    if (!buffer.isEmpty() && !writer.Write(buffer.constData(), buffer.size(), &error))
        Fail(error);
    // A non-durable rewrite leaves the folder unsynced, and SyncOutstanding forces it later.
    if (!writer.Commit(&error, true, syncFolder))
        Fail(error);
    m_bytesWritten += total;
    m_fileUnsynced = false;
    m_folderUnsynced = !syncFolder;

    // Deleted rows are gone from the file and from the list; the current row stays current.
    qsizetype newPos = -1;
    // The cursor moves to the first visible row at or after it, counted in the compacted list, or
    // to the end.
    size_t w = 0;
    quint32 offset = quint32(headerSize);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (qsizetype(i) >= m_pos && newPos < 0 && IsRowVisible(m_rows[i].state))
            newPos = qsizetype(w);
        if (IsRowVisible(m_rows[i].state)) {
            m_rows[w] = m_rows[i];
            m_rows[w].state = TRowState::Unchanged;
            m_rows[w].offset = offset;
            offset += m_rows[w].size;
            ++w;
        }
    }
    m_rows.resize(w);
    m_pos = newPos < 0 ? qsizetype(w) : newPos;
    m_visible = qsizetype(w);
    m_diskRows = qsizetype(w);
    m_diskEnd = total;
    m_diskCount = count;
    m_aheadRows = m_diskRows;
    m_aheadEnd = m_diskEnd;
    m_rewriteNeeded = false;
    m_patchNeeded = false;
    m_headerCanonical = true;
    // The rows still point into the old mapping or the chunks, and both stay held.
    if (m_index)
        AttachIndex(path, true);
}

// The file's fields, checked against the ones the table was given (when it was given any).
void TStoreTable::TakeHeader(const TableHeader &header)
{
    // When field definitions were given, the file must have exactly those fields in order, with
    // the same names (case ignored) and types. For example, three definitions against a file with
    // four fields fail on the file's fourth field. It throws StoreError rather than Fail, so
    // Open's catch adds "Error opening table: " once.
    if (!m_fieldDefs.isEmpty()) {
        for (qsizetype i = 0; i < qMax(m_fieldDefs.size(), header.fields.size()); ++i) {
            const bool same = i < m_fieldDefs.size() && i < header.fields.size()
                && m_fieldDefs[i].name.compare(header.fields[i].name, Qt::CaseInsensitive) == 0
                && m_fieldDefs[i].type == header.fields[i].type;
            if (!same) {
                const QString name = i < m_fieldDefs.size() ? m_fieldDefs[i].name : header.fields[i].name;
                throw StoreError(QStringLiteral("Field '%1' of the table does not match the file").arg(name));
            }
        }
    }
    m_fields = header.fields;
    m_hasNotes = header.hasNotes;
    m_notes = header.notes;
    // The layout decodes records by the file's own field types.
    m_layout = RecordLayout(m_fields);
}

} // namespace zef
