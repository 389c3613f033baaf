// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/Contrast.h"

#include <QLabel>
#include <QPalette>

#include <gtest/gtest.h>

namespace wharvel {
namespace {

TEST(Contrast, RatioFollowsTheGuidelinesFormula)
{
    const struct
    {
        QColor a;
        QColor b;
        double ratio;
    } cases[] = {
        {Qt::black, Qt::white, 21.0},
        {Qt::white, Qt::black, 21.0}, // the order of the two does not matter
        {QColor(0x77, 0x77, 0x77), QColor(0x77, 0x77, 0x77), 1.0},
        {QColor(0x76, 0x76, 0x76), Qt::white, 4.54}, // the grey usually quoted as just passing
        {QColor(0xff, 0x00, 0x00), Qt::white, 4.0},
        {QColor(0x00, 0x00, 0xff), Qt::black, 2.44},
        // Alpha is ignored: the colour is taken as opaque.
        {QColor(0, 0, 0, 10), Qt::white, 21.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.name().toStdString() + " on " + c.b.name().toStdString());
        EXPECT_NEAR(contrastRatio(c.a, c.b), c.ratio, 0.01);
    }
}

TEST(Contrast, CompositingBlendsByAlphaOverAnOpaqueBackground)
{
    EXPECT_EQ(composited(QColor(0, 0, 0, 255), Qt::white), QColor(Qt::black));
    EXPECT_EQ(composited(QColor(0, 0, 0, 0), Qt::white), QColor(Qt::white));
    const QColor half = composited(QColor(0, 0, 0, 128), Qt::white);
    EXPECT_EQ(half.alpha(), 255);
    EXPECT_NEAR(half.red(), 127, 1);
    EXPECT_EQ(half.red(), half.green());
    // A translucent background counts as opaque: what is drawn below it is not known here.
    EXPECT_EQ(composited(QColor(255, 0, 0), QColor(0, 0, 255, 20)), QColor(255, 0, 0));
}

TEST(Contrast, ReadableColoursReachTheMinimumWithTheSmallestChange)
{
    const struct
    {
        const char* what;
        QColor color;
        QColor background;
        double minimum;
    } cases[] = {
        {"light grey on white", QColor(0xcc, 0xcc, 0xcc), Qt::white, 4.5},
        {"dark blue on black", QColor(0x00, 0x00, 0x80), Qt::black, 4.5},
        {"faded text on a dark window", QColor(255, 255, 255, 40), QColor(0x2a, 0x2a, 0x2a), 4.5},
        {"yellow on white, for graphics", QColor(0xff, 0xee, 0x00), Qt::white, 3.0},
        {"mid grey on mid grey", QColor(0x80, 0x80, 0x80), QColor(0x80, 0x80, 0x80), 4.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QColor readable = readableOn(c.color, c.background, c.minimum);
        EXPECT_EQ(readable.alpha(), 255);
        EXPECT_GE(contrastRatio(readable, c.background), c.minimum);
    }
    // Already readable: unchanged, so a well-chosen colour keeps its exact hue.
    const QColor black(Qt::black);
    EXPECT_EQ(readableOn(black, Qt::white), black);
    const QColor red(0xb0, 0x00, 0x00);
    EXPECT_EQ(readableOn(red, Qt::white), red);
    // Moved towards black on a light background, towards white on a dark one.
    EXPECT_LT(readableOn(QColor(0xcc, 0xcc, 0xcc), Qt::white).red(), 0xcc);
    EXPECT_GT(readableOn(QColor(0x33, 0x33, 0x33), Qt::black).red(), 0x33);
}

TEST(Contrast, PaletteTextColoursStayReadableInLightAndDarkPalettes)
{
    QPalette light;
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    light.setColor(QPalette::Highlight, QColor(0x99, 0xcc, 0xff));
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Highlight, QColor(0x10, 0x30, 0x70));
    for (const QPalette& palette : {light, dark}) {
        const QColor window = palette.color(QPalette::Window);
        EXPECT_GE(contrastRatio(errorTextColor(palette), window), 4.5);
        EXPECT_GE(contrastRatio(accentTextColor(palette, window), window), 4.5);
        for (const double alpha : {0.0, 0.3, 0.6, 1.0}) {
            SCOPED_TRACE(alpha);
            EXPECT_GE(
                contrastRatio(
                    secondaryTextColor(palette.color(QPalette::WindowText), window, alpha), window),
                4.5);
        }

        QLabel label;
        label.setPalette(palette);
        setTextOpacity(&label, 0.2);
        EXPECT_GE(contrastRatio(label.palette().color(QPalette::WindowText), window), 4.5);
        EXPECT_NE(label.palette().color(QPalette::WindowText), palette.color(QPalette::WindowText))
            << "faded towards the background";
    }
}

} // namespace
} // namespace wharvel
