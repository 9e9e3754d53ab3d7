#include "VelmoraRelay/view_kit/velmora_text_line.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QGuiApplication>

#include <cmath>

using namespace velmora;

namespace {

// Restores the application's font when a test changed it.
struct ApplicationFontScope {
    QFont saved = QGuiApplication::font();
    ~ApplicationFontScope() { QGuiApplication::setFont(saved); }
};

} // namespace

// The views measure their texts again on every minute's tick. A font built afresh for each
// measurement lets its face go unused in between, so the font cache drops it on its next sweep
// and loads it again at the next tick, which keeps the cache sweeping every ten seconds. The
// measuring fonts are kept: asking twice gives the same font, not a copy modified anew.
TEST(VelmoraViewFont, TheSameSizeAndWeightIsTheFontAlreadyMeasuredWith)
{
    struct Case {
        double pixelSize;
        QFont::Weight weight;
    };
    const Case cases[] = {{11, QFont::Normal}, {13, QFont::Bold}, {12.6, QFont::DemiBold}, {0.2, QFont::Normal}, {std::nan(""), QFont::Normal}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixelSize);
        const QFont first = viewFont(c.pixelSize, c.weight);
        const QFont again = viewFont(c.pixelSize, c.weight);
        EXPECT_TRUE(again.isCopyOf(first));
        EXPECT_EQ(first.pixelSize(), std::isfinite(c.pixelSize) ? std::max(1, int(std::lround(c.pixelSize))) : 1);
        EXPECT_EQ(first.weight(), c.weight);
    }
    // Sizes that round to the same pixel are one font; other sizes and weights are others.
    EXPECT_TRUE(viewFont(12.6, QFont::Bold).isCopyOf(viewFont(13, QFont::Bold)));
    EXPECT_FALSE(viewFont(12, QFont::Bold).isCopyOf(viewFont(13, QFont::Bold)));
    EXPECT_FALSE(viewFont(13, QFont::Normal).isCopyOf(viewFont(13, QFont::Bold)));
}

TEST(VelmoraViewFont, FollowsAChangeOfTheApplicationFont)
{
    ApplicationFontScope scope;
    const QFont before = viewFont(14, QFont::Bold);
    QFont changed = QGuiApplication::font();
    changed.setFamily(changed.family() == QStringLiteral("Noto Sans") ? QStringLiteral("DejaVu Sans") : QStringLiteral("Noto Sans"));
    changed.setItalic(true);
    QGuiApplication::setFont(changed);

    const QFont after = viewFont(14, QFont::Bold);
    EXPECT_FALSE(after.isCopyOf(before));
    EXPECT_TRUE(after.italic());
    EXPECT_EQ(after.family(), changed.family());
    EXPECT_EQ(after.pixelSize(), 14);
    EXPECT_EQ(after.weight(), QFont::Bold);
}
