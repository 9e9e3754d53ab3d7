// When the preview helper takes its picture of the frozen weave page: only from readings after the
// page reported a drawn frame that show more than a plain fill, however long the drawing takes to
// come through within the page limit; never a plain fill, and a failure (the cover) where nothing
// comes through.
#include "VelmoraRelay/weave_preview/velmora_weave_still_judge.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace velmora {

void PrintTo(VelmoraWeaveStillJudge::Verdict verdict, std::ostream* out)
{
    static const char* const names[] = {"Wait", "Take", "Fail"};
    *out << names[int(verdict)];
}

namespace {

using Verdict = VelmoraWeaveStillJudge::Verdict;

QImage plain()
{
    QImage image(48, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x0b, 0x0d, 0x12));
    return image;
}

// A drawn page; `shift` moves its bands, as a page still changing would.
QImage drawn(int shift = 0)
{
    QImage image = plain();
    QPainter painter(&image);
    for (int x = shift % 8; x < image.width(); x += 8)
        painter.fillRect(x, 0, 3, image.height(), QColor(0x40 + 4 * x, 0x90, 0xe0 - 2 * x));
    return image;
}

struct Step {
    bool revealed;
    bool pageFailed;
    QImage image;
    qint64 atMs;
};

TEST(WeaveStillJudge, TakesOnlyADrawnPictureAfterThePageReported)
{
    const VelmoraWeaveStillJudge::Limits limits{45000, 3000};
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Verdict verdict;
        // At which step the verdict comes (every earlier one waits).
        size_t at;
        QImage picture;
        const char* failure;
    };
    std::vector<Case> cases = {
        {"two equal drawn readings",
         {{false, false, plain(), 0}, {true, false, drawn(), 100}, {true, false, drawn(), 150}},
         Verdict::Take, 2, drawn(), ""},
        {"the drawing comes through long after the report",
         {{true, false, plain(), 100}, {true, false, plain(), 150}, {true, false, plain(), 3500},
          {true, false, plain(), 9000}, {true, false, drawn(), 9050}, {true, false, drawn(), 9100}},
         Verdict::Take, 5, drawn(), ""},
        {"a plain fill before the report is no drawing",
         {{false, false, plain(), 100}, {false, false, drawn(), 150}, {true, false, drawn(1), 200},
          {true, false, drawn(1), 250}},
         Verdict::Take, 3, drawn(1), ""},
        {"a drawing that keeps changing is taken at the settle limit",
         {{true, false, drawn(0), 100}, {true, false, drawn(1), 1000}, {true, false, drawn(2), 2000},
          {true, false, drawn(3), 3200}},
         Verdict::Take, 3, drawn(3), ""},
        {"a plain fill between drawings starts the settling again",
         {{true, false, drawn(0), 100}, {true, false, plain(), 150}, {true, false, drawn(0), 4000},
          {true, false, drawn(0), 4050}},
         Verdict::Take, 3, drawn(0), ""},
        {"only a plain fill comes through",
         {{true, false, plain(), 100}, {true, false, plain(), 3200}, {true, false, plain(), 45100}},
         Verdict::Fail, 2, {}, "plain fill"},
        {"the page never reports",
         {{false, false, plain(), 100}, {false, false, drawn(), 3200}, {false, false, drawn(), 45100}},
         Verdict::Fail, 2, {}, "did not report"},
        {"the page cannot draw",
         {{false, false, plain(), 100}, {false, true, plain(), 150}},
         Verdict::Fail, 1, {}, "cannot draw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VelmoraWeaveStillJudge judge(limits);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            const Verdict verdict = judge.judge({step.revealed, step.pageFailed, step.image, step.atMs});
            SCOPED_TRACE(i);
            if (i < c.at) {
                ASSERT_EQ(verdict, Verdict::Wait);
                continue;
            }
            ASSERT_EQ(verdict, c.verdict);
            if (c.verdict == Verdict::Take) {
                EXPECT_EQ(judge.picture(), c.picture);
                EXPECT_FALSE(VelmoraWeaveStillJudge::plainFill(judge.picture()));
            } else {
                EXPECT_TRUE(judge.failure().contains(QString::fromLatin1(c.failure))) << judge.failure().toStdString();
            }
            break;
        }
    }
}

TEST(WeaveStillJudge, ANewPageStartsAfresh)
{
    VelmoraWeaveStillJudge judge({45000, 3000});
    EXPECT_EQ(judge.judge({true, false, drawn(), 100}), Verdict::Wait);
    judge.reset();
    // The earlier page's reading is not the second of a pair for this one.
    EXPECT_EQ(judge.judge({true, false, drawn(), 50}), Verdict::Wait);
    EXPECT_EQ(judge.judge({true, false, drawn(), 100}), Verdict::Take);
}

} // namespace
} // namespace velmora
