// The faces' shared lines: one set line for each text and font, the same object for every face
// that shows it, and a line a face holds stays whole however many other lines are set meanwhile.

#include "VelmoraRelay/board_views/velmora_face_painting.h"
#include "VelmoraRelay/view_kit/velmora_text_line.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

using namespace velmora;
using velmora_face_painting::SetLine;
using velmora_face_painting::sharedLine;

namespace {

QImage drawn(const SetLine& line)
{
    QImage image(120, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    line.draw(&painter, QPointF(2.25, 3.5), Qt::black);
    return image;
}

TEST(FacePaintingSharedLine, OneLineForEachTextAndFont)
{
    const QFont line = viewFont(12);
    const struct {
        const char* name;
        QString text;
        QFont font;
        bool same;
    } cases[] = {
        {"the same text and font", u"Done"_qs, viewFont(12), true},
        {"another text", u"Mark done"_qs, line, false},
        {"a text differing in case", u"done"_qs, line, false},
        {"another size", u"Done"_qs, viewFont(13), false},
        {"another weight", u"Done"_qs, viewFont(12, QFont::Bold), false},
    };
    const std::shared_ptr<const SetLine> done = sharedLine(u"Done"_qs, line);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<const SetLine> other = sharedLine(c.text, c.font);
        EXPECT_EQ(other == done, c.same);
        // Whichever object it is, it is the line of its own text and font.
        const SetLine fresh(c.text, c.font);
        EXPECT_EQ(other->layout.text(), c.text);
        EXPECT_EQ(other->layout.font(), c.font);
        EXPECT_DOUBLE_EQ(other->width(), fresh.width());
        EXPECT_DOUBLE_EQ(other->height(), fresh.height());
        EXPECT_EQ(drawn(*other), drawn(fresh));
    }
}

TEST(FacePaintingSharedLine, AHeldLineStaysWholeWhileManyOthersAreSet)
{
    const QFont font = viewFont(12);
    const std::shared_ptr<const SetLine> held = sharedLine(u"Working, 5m"_qs, font);
    const QImage before = drawn(*held);
    // Far more lines than the set keeps: it lets go of lines and sets them anew.
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(sharedLine(u"%1m"_qs.arg(i), font)->layout.text(), u"%1m"_qs.arg(i));
    EXPECT_EQ(held->layout.text(), u"Working, 5m"_qs);
    EXPECT_EQ(drawn(*held), before);
    // Asked for again, the line is one with the same text and look.
    const std::shared_ptr<const SetLine> again = sharedLine(u"Working, 5m"_qs, font);
    EXPECT_EQ(again->layout.text(), u"Working, 5m"_qs);
    EXPECT_EQ(drawn(*again), before);
}

} // namespace
