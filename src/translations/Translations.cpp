// SPDX-License-Identifier: GPL-3.0-or-later
#include "translations/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace wharvel {

namespace {

struct Installed
{
    QPointer<QTranslator> ours;
    QPointer<QTranslator> qt;
    QLocale language{QLocale::English};
};

Installed& installed()
{
    static Installed state;
    return state;
}

} // namespace

void installTranslations(QCoreApplication& app, const QLocale& locale)
{
    Installed& state = installed();
    delete state.ours;
    delete state.qt;
    state.language = QLocale(QLocale::English);

    auto* ours = new QTranslator(&app);
    // load() walks the locale's UI languages in order (LANGUAGE=de:es finds Spanish).
    if (!ours->load(locale, QStringLiteral("wharvel"), QStringLiteral("_"),
                    QStringLiteral(":/i18n"))) {
        // English has its own file only for the plural forms the sources spell "%n port(s)".
        if (!ours->load(QStringLiteral("wharvel_en"), QStringLiteral(":/i18n"))) {
            delete ours;
            return;
        }
    }
    QCoreApplication::installTranslator(ours);
    state.ours = ours;
    state.language = QLocale(ours->language());
    if (state.language.language() == QLocale::English)
        return;

    auto* qt = new QTranslator(&app);
    if (qt->load(state.language, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt);
        state.qt = qt;
    } else {
        delete qt;
    }
}

QLocale translationLanguage()
{
    return installed().language;
}

} // namespace wharvel
