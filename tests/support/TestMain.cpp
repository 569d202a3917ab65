// Test runner: one Qt application object for the whole run, headless by default.
#include <gtest/gtest.h>

#include <QLocale>
#include <QtGlobal>

#ifdef ZEF_TEST_GUI
#include "controls/ui/Look.h"

#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
#ifdef ZEF_TEST_GUI
    // The skin packs are built beside zef-master, not beside the tests.
    zef::Look::setPackFolder(QStringLiteral(ZEF_PACK_DIR));
#endif
    return RUN_ALL_TESTS();
}
