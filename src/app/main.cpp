// zef-master: the desktop program.
#include "app/ParserTexts.h"
#include "app/ProgramFolder.h"
#include "app/QtTranslations.h"
#include "app/QuitOnSignal.h"
#include "app/Version.h"
#include "app/ui/FormAbout.h"
#include "app/ui/FormMain.h"
#include "link/ui/ProtocolForm.h"
#include "store/TStoreDatabase.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QIcon>
#include <QLocale>
#include <QMessageBox>

#include <cstdio>

namespace {

// The reason the program cannot start, to the user and to the terminal. On a platform
// without a screen nobody could close the box, so it is not shown there.
void ReportStartFailure(const QString &text)
{
    std::fprintf(stderr, "zef-master: %s\n", qUtf8Printable(text));
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    QMessageBox::critical(nullptr, QStringLiteral("ЗЕФ-Мастер"), text);
}

} // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    // Options are read before the window system is touched, so --help and --version work
    // without a display.
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Показать эту справку."));
    const QCommandLineOption versionOption({QStringLiteral("v"), QStringLiteral("version")},
                                           QStringLiteral("Показать версию программы."));
    const QCommandLineOption homeOption(
        QStringLiteral("home"),
        QStringLiteral("Папка программы: zef.ini и data/ (по умолчанию папка исполняемого файла, у установленной "
                       "программы ~/.local/share/zef-master)."),
        QStringLiteral("ПАПКА"));
    auto describe = [&](QCommandLineParser &p) {
        p.setApplicationDescription(QStringLiteral("ЗЕФ-Мастер: обслуживание панелей ЗЕФ-1 и ЮК-ДУ и их приборов учёта"));
        p.addOption(helpOption);
        p.addOption(versionOption);
        p.addOption(homeOption);
    };
    QCommandLineParser parser;
    describe(parser);
    const bool parsed = parser.parse(arguments);
    if (!parsed || parser.isSet(helpOption)) {
        // Qt's own parser texts ("Usage:", its errors) in Russian: they are translated through an
        // application object, which is made for this alone (no window system is needed).
        QCoreApplication texts(argc, argv);
        if (!zef::InstallQtTranslations(texts))
            texts.installTranslator(new zef::ParserTexts(&texts));
        QCommandLineParser translated;
        describe(translated);
        translated.parse(arguments);
        if (!parsed) {
            std::fprintf(stderr, "zef-master: %s\n", qUtf8Printable(translated.errorText()));
            return 2;
        }
        // The usage line names the program, not the path it was started by.
        QString help = translated.helpText();
        help.replace(QCoreApplication::arguments().constFirst(), QStringLiteral("zef-master"));
        std::printf("%s", qUtf8Printable(help));
        return 0;
    }
    if (parser.isSet(versionOption)) {
        std::printf("zef-master %s\n", qUtf8Printable(zef::ProgramVersion()));
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zef-master"));
    // No application display name: Qt would append it to every window's caption on the
    // desktop ("ЗЕФ-Мастер. Версия: 1.14 — ЗЕФ-Мастер"); each window names itself.
    QApplication::setApplicationVersion(zef::ProgramVersion());
    // The desktop entry and the icon of the installed program; the windows show the same icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.zefmaster.ZefMaster"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/zef-master.svg")));
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // Qt's own buttons and choosers in Russian; without the translations they stay English.
    if (!zef::InstallQtTranslations(app))
        std::fprintf(stderr, "zef-master: Qt translations (qtbase_ru) not found; Qt's own texts stay English\n");

    const QString folder = zef::ProgramFolder(parser.value(homeOption));

    // The windows of the run, in the order they are created; the main window owns the rest.
    zef::TFormMain formMain(folder);
    if (!formMain.startUpError().isEmpty()) {
        ReportStartFailure(formMain.startUpError());
        return 1;
    }
    // A second copy on the same program folder would find the archives locked by the first and
    // work only half: it does not start, and says which process holds the folder.
    if (const QString holder = zef::TStoreDatabase::WriterHolder(formMain.core().dataFolder()); !holder.isEmpty()) {
        ReportStartFailure(QStringLiteral("ЗЕФ-Мастер уже работает с этой папкой программы:\n%1\n(%2).\n"
                                          "Закройте ту программу и запустите эту снова.")
                               .arg(QDir::toNativeSeparators(folder), holder));
        return 1;
    }
    formMain.setProtocolForm(new zef::TProtocolForm(&formMain));
    formMain.setFormAbout(new zef::TFormAbout(&formMain));

    // Ctrl+C or a stop request closes the window as its close box would: the tables are
    // closed and zef.ini is written before the program ends.
    zef::QuitOnSignal([&formMain] {
        formMain.close();
        QCoreApplication::quit();
    });

    formMain.show();
    const int code = app.exec();
    // A skin pack that could not be registered ended the run.
    return formMain.skinError().isEmpty() ? code : 1;
}
