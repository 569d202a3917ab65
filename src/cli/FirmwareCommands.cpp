// firmware-info: what a firmware file holds, read as the firmware page reads it before an upload.
#include "cli/CliSession.h"
#include "cli/Commands.h"
#include "firmware/FirmwareImage.h"

namespace zef::cli {

int RunFirmwareInfo(CliSession &session, const QStringList &args)
{
    // [--layout A|B] FILE. Without --layout the file decides: the layout that accepts it,
    // the newer one first.
    QString file;
    QList<bool> layouts{true, false};
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == QLatin1String("--layout")) {
            if (i + 1 >= args.size())
                return UsageError(session, QStringLiteral("firmware-info"));
            const QString value = args.at(++i).toUpper();
            if (value == QLatin1String("A"))
                layouts = {false};
            else if (value == QLatin1String("B"))
                layouts = {true};
            else
                return UsageError(session, QStringLiteral("firmware-info"));
        } else if (file.isEmpty() && !arg.isEmpty()) {
            file = arg;
        } else {
            return UsageError(session, QStringLiteral("firmware-info"));
        }
    }
    if (file.isEmpty())
        return UsageError(session, QStringLiteral("firmware-info"));

    TFirmwareImage image;
    image.FirmwareFileName = file;
    for (bool layoutB : layouts) {
        if (!image.LoadFirmwareFile(layoutB))
            continue;
        session.out(layoutB ? QStringLiteral("Поколение ПО: 02.00 и новее") : QStringLiteral("Поколение ПО: до 02.00"));
        QStringList lines = image.acceptedLines();
        // The older panels take an image of fixed length and no checksum.
        if (!layoutB)
            lines << QStringLiteral("Длина ПО: ") + QString::number(image.FirmwareLength);
        for (const QString &line : lines)
            session.out(line);
        return kExitOk;
    }
    session.err(QString::fromUtf16(kFirmwareFileBadText));
    return kExitFailed;
}

} // namespace zef::cli
