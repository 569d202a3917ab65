#pragma once
// The panel's firmware as read from an Intel HEX file: a flat image of bytes in memory, its
// version and, for the newer panels, its length and checksum. The image waits here for the
// upload to the panel.
//
// Two image layouts exist, one per generation of the panel's firmware: layout A for panels
// before firmware 02.00, layout B for 02.00 and later. The caller says which applies.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace zef {

// Why a firmware file was refused, as far as reading it tells.
enum class FirmwareFileFault {
    None,
    Unreadable,    // not a file, or it cannot be opened
    Empty,         // no line at all
    NotARecord,    // a line that does not start with ':' or holds other characters than hex digits
    LineTooLong,   // a line longer than any record can be
    WrongLength,   // a record cut short, or holding more than its byte count says
    BadChecksum,   // a record whose checksum does not match
    BadAddress,    // an address record that does not hold exactly one 16-bit number
    NoEndRecord,   // the file ends before its end-of-file record
    NoMark,        // layout A: no validity mark 0x2561 at 0xFFEC
    NoData,        // layout B: no data inside the image's range
};

struct FirmwareFileRefusal {
    FirmwareFileFault fault = FirmwareFileFault::None;
    int line = 0;   // the line at fault (from 1), for the faults of one line

    // The refusal in the user's words, naming the line where there is one.
    QString text() const;
    // A fault that depends on the layout the file was read in: the other generation's
    // layout may accept the file.
    bool dependsOnLayout() const
    {
        return fault == FirmwareFileFault::NoMark || fault == FirmwareFileFault::NoData;
    }
};

// Layout A: panel firmware before 02.00.
inline constexpr quint32 kFirmwareBaseA = 0x00002800;       // address of image byte 0
inline constexpr quint32 kFirmwareRangeEndA = 0x00055000;   // data records start below this
inline constexpr qsizetype kFirmwareImageSizeA = 0x52802;   // 337,922 bytes
inline constexpr quint32 kFirmwareLengthA = 0x52800;        // 337,920 bytes are uploaded
inline constexpr quint32 kFirmwareVersionAddressA = 0x0000FFF4;
inline constexpr quint32 kFirmwareMarkAddressA = 0x0000FFEC;
inline constexpr quint32 kFirmwareMarkA = 0x00002561;

// Layout B: panel firmware 02.00 and later.
inline constexpr quint32 kFirmwareBaseB = 0x1D003000;
inline constexpr quint32 kFirmwareRangeEndB = 0x1D040000;
inline constexpr qsizetype kFirmwareImageSizeB = 0x3D001;   // 249,857 bytes
inline constexpr quint32 kFirmwareVersionAddressB = 0x1D00FFFE;   // low byte; the high byte follows

// The image checksum the panel's boot loader expects: table-driven CRC-32 of the reflected
// polynomial 0xEDB88320, initial value 0xFFFFFFFF and no final inversion (the bitwise
// complement of the usual CRC-32).
quint32 FirmwareChecksum(QByteArrayView bytes);

class TFirmwareImage {
public:
    // Full path of the file last chosen.
    QString FirmwareFileName;
    // Byte k holds the file's byte at the layout's base address + k; bytes the file does not
    // mention are 0x00. Empty until a file has been accepted.
    QByteArray FirmwareImage;
    // Number of image bytes the upload sends: fixed in layout A, the highest record end in B.
    quint32 FirmwareLength = 0;
    // Checksum of image bytes 0 .. FirmwareLength - 1; layout B only.
    quint32 FirmwareCrc = 0;
    // Four hex digits, high byte first, as written in the file (letters keep their case);
    // empty when the accepted file holds no version.
    QString FirmwareVersionText;

    // Reads the file named by FirmwareFileName; true when it is accepted. A rejected file
    // leaves the image and the values beside it as the last accepted file left them, so a
    // damaged file can never half-replace an image waiting to be uploaded.
    bool LoadFirmwareFile(bool layoutB);
    // Why the last LoadFirmwareFile() refused its file; fault None after an accepted one.
    const FirmwareFileRefusal &refusal() const { return m_refusal; }

    // Whether an accepted file is held, and in which layout it was read.
    bool loaded() const { return m_loaded; }
    bool layoutB() const { return m_layoutB; }

    // The lines that report the accepted file: "Файл ПО: ", "Файл успешно считан", the
    // version (when the file holds one) and, in layout B, the length and the checksum.
    QStringList acceptedLines() const;

    // The version as shown: high byte, a point, low byte ("02.05"); empty without one.
    QString versionShown() const;

private:
    bool m_loaded = false;
    bool m_layoutB = false;
    QString m_loadedFileName;
    FirmwareFileRefusal m_refusal;
};

} // namespace zef
