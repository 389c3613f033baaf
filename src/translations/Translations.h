// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocale>

class QCoreApplication;

namespace wharvel {

// Installs the translation of the user's language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) on the
// application: ours, and Qt's own for the standard buttons and dialogs. A language we have no
// translation for reads English, with English plural forms ("1 port"), and keeps Qt's English
// too, so one window never mixes two languages. Installing again replaces what was installed.
void installTranslations(QCoreApplication& app, const QLocale& locale = QLocale::system());

// The language the window's texts are in: English until a translation is installed.
QLocale translationLanguage();

} // namespace wharvel
