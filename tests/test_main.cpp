// Shared main() of every test executable: a private HOME and XDG folders, so that no test
// reads or writes the real user's configuration or desktop, and an offscreen QApplication
// for the widget tests.
#include "support/private_home.h"

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv)
{
    testsupport::UsePrivateHome(QStringLiteral("reelmorph-test-home"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
