// SPDX-License-Identifier: GPL-3.0-or-later
// The view models' texts as an English desktop shows them ("1 open port found", not
// "1 open port(s) found"), whatever the language of the machine running the tests.
#include <QCoreApplication>
#include <QLocale>

#include <gtest/gtest.h>

#include "translations/Translations.h"

namespace {

class EnglishTexts final : public testing::Environment
{
public:
    void SetUp() override
    {
        wharvel::installTranslations(*QCoreApplication::instance(),
                                     QLocale(QLocale::English, QLocale::UnitedStates));
    }
};

[[maybe_unused]] testing::Environment* const englishTexts =
    testing::AddGlobalTestEnvironment(new EnglishTexts);

} // namespace
