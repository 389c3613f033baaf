// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QLocale>
#include <cstdlib>

#include <gmock/gmock.h>

#include "translations/Translations.h"

// The whole application's tests: a QApplication offscreen, with the English texts the window
// shows whatever the machine's language ("1 port", not "1 port(s)").
int main(int argc, char** argv)
{
    // Test discovery runs the binary without the test environment: default to offscreen.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    wharvel::installTranslations(app, QLocale(QLocale::English, QLocale::UnitedStates));
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
