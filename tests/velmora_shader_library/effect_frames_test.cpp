// Every built-in effect renders through the real renderer: a frame of each is saved as PNG
// (under $VELMORA_SCREENSHOT_DIR, by default the build's screenshots folder) and must show a
// picture, not one colour, and move with time.

#include "velmora_shader_library/library_catalog/effect_catalog.h"
#include "velmora_shader_library/library_renderer/library_renderer.h"
#include "velmora_shader_library/shader_library.h"

#include "tests/support/test_paths.h"
#include "tests/velmora_shader_library/gpu_test_support.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace library_renderer;

namespace {

// Both sides are even, so the half-size tile on the sheet is exactly 200 by 150 pixels.
constexpr std::uint32_t kWidth = 400;
constexpr std::uint32_t kHeight = 300;

// An unset and an empty variable are treated alike; either way the effects get their own
// subfolder.
QString screenshot_folder() {
    QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (dir.isEmpty()) dir = velmora::test::binaryDirectory() + QStringLiteral("/screenshots");
    return dir + QStringLiteral("/shader_effects");
}

struct Spread {
    std::size_t colours = 0;  // distinct colours, quantised to 5 bits a channel
    double deviation = 0;     // standard deviation of the luma, 0..255
    double mean = 0;
};

// Reads four bytes a pixel and leaves alpha out. Needs at least one pixel, because the sums are
// divided by the count.
Spread spread_of(const Pixels& pixels) {
    std::set<std::uint32_t> colours;
    double sum = 0, squares = 0;
    const std::size_t count = pixels.size() / 4;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = &pixels[4 * i];
        // Dropping the low three bits keeps tiny shading noise from counting as new colours: (255,
        // 128, 7) becomes 31, 16, 0 and is stored as 32256.
        colours.insert((p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3));
        double luma = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
        sum += luma;
        squares += luma * luma;
    }
    double mean = sum / count;
    // The variance is the mean of the squares less the square of the mean. On a flat frame
    // rounding can push it just below zero, and without the clamp the root would be NaN.
    return {colours.size(), std::sqrt(std::max(0.0, squares / count - mean * mean)), mean};
}

// Averages over all bytes, alpha included, so a change of 4 in red, green and blue with equal
// alpha gives 3. Needs b to be at least as long as a, and a not empty.
double mean_difference(const Pixels& a, const Pixels& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return sum / a.size();
}

}  // namespace

TEST(EffectFramesTest, EveryBuiltInEffectRendersAMovingPicture)
{
    REQUIRE_GPU();
    // QImage::save does not create folders, so the path must exist before the first effect is
    // saved.
    ASSERT_TRUE(QDir().mkpath(screenshot_folder()));
    // All frames at half size, six a row in catalog order, for looking at them together.
    QImage sheet(6 * kWidth / 2, 5 * kHeight / 2, QImage::Format_RGBA8888);
    sheet.fill(Qt::black);
    int index = 0;
    for (const std::string& id : library_catalog::catalog_effect_ids()) {
        SCOPED_TRACE(id);
        auto built = LibraryRenderer::from_catalog(id);
        ASSERT_TRUE(built.ok()) << built.error();
        LibraryRenderer renderer = std::move(built).value();

        // The pointer sweeps across the frame so that the pointer-fed kernels and drivers work.
        ASSERT_TRUE(renderer.set_parameters(R"({"pointer":[0.3,0.4],"pointerActive":true})").ok());
        auto early = renderer.render_rgba8(kWidth, kHeight, 1.0);
        ASSERT_TRUE(early.ok()) << early.error();
        Pixels frame;
        // Pointer x goes from 0.36 to 0.66 while time goes from 1.1 to 1.6; only the last frame is
        // kept for the checks below.
        for (int step = 1; step <= 6; ++step) {
            std::string pointer = std::to_string(0.3 + 0.06 * step);
            ASSERT_TRUE(renderer.set_parameters(R"({"pointer":[)" + pointer + ",0.5]}").ok());
            auto next = renderer.render_rgba8(kWidth, kHeight, 1.0 + 0.1 * step);
            ASSERT_TRUE(next.ok()) << next.error();
            frame = std::move(next).value();
        }
        // The pointer is not set again, so 2.4 seconds of time are the only new input since the
        // kept frame.
        auto later = renderer.render_rgba8(kWidth, kHeight, 4.0);
        ASSERT_TRUE(later.ok()) << later.error();

        // QImage wraps the bytes without copying them, so frame must stay alive and unchanged
        // while image is in use.
        QImage image(frame.data(), int(kWidth), int(kHeight), int(kWidth * 4), QImage::Format_RGBA8888);
        EXPECT_TRUE(image.save(QDir(screenshot_folder()).filePath(QString::fromStdString(id) + QStringLiteral(".png"))));
        {
            QPainter painter(&sheet);
            // Evaluated from left to right, the division by 6 gives a whole row first: index 7
            // lands in column 1, row 1, at (200, 150).
            painter.drawImage(QRect(index % 6 * int(kWidth) / 2, index / 6 * int(kHeight) / 2, int(kWidth) / 2, int(kHeight) / 2), image);
        }
        ++index;

        Spread spread = spread_of(frame);
        EXPECT_GT(spread.colours, 30u) << "mean " << spread.mean;
        EXPECT_GT(spread.deviation, 2.0) << "mean " << spread.mean;
        // The two bounds on the mean refuse frames that are almost black or almost white.
        EXPECT_GT(spread.mean, 8.0);
        EXPECT_LT(spread.mean, 250.0);
        EXPECT_GT(mean_difference(frame, later.value()), 0.3) << "the picture does not move";
    }
    // Reached only if no ASSERT failed, as those leave the test at once; a failed EXPECT still
    // gets its sheet.
    EXPECT_TRUE(sheet.save(QDir(screenshot_folder()).filePath(QStringLiteral("all_effects.png"))));
}

// The C interface builds a built-in effect from its identifier alone.
TEST(EffectFramesTest, TheCInterfaceCreatesABuiltInEffect)
{
    REQUIRE_GPU();
    // The filler text shows that a successful create really writes an empty message.
    char error[256] = "untouched";
    vm_shader_library_renderer* renderer = vm_shader_library_create("lava-lamp-6", error, sizeof error);
    ASSERT_NE(renderer, nullptr) << error;
    EXPECT_STREQ(error, "");
    Pixels pixels(64 * 48 * 4);
    EXPECT_EQ(vm_shader_library_render_rgba8(renderer, 64, 48, pixels.data(), pixels.size(), error, sizeof error, 0.5), 0)
        << error;
    EXPECT_GT(spread_of(pixels).colours, 8u);
    vm_shader_library_destroy(renderer);
}

// A user's change of one free uniform field shows in the next frame.
TEST(EffectFramesTest, ChangingAFreeUniformChangesTheFrame)
{
    REQUIRE_GPU();
    struct Row {
        const char* id;
        const char* parameters;
    };
    const Row rows[] = {
        {"gradient-grid-4", R"({"uniforms":{"node_FlowingGradient_0.colorA":[0,0,0],"node_FlowingGradient_0.colorB":[0,0,0]}})"},
        {"lava-lamp-2", R"({"uniforms":{"node_Blob_1.size":0.3}})"},
        {"toxic-bloom", R"({"uniforms":{"node_Toxic_2.exposure":0.4}})"},
        {"watercolor-on-paper-7", R"({"uniforms":{"node_Paper_0.color":[0.2,0.2,0.25]}})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        auto built = LibraryRenderer::from_catalog(row.id);
        ASSERT_TRUE(built.ok()) << built.error();
        LibraryRenderer renderer = std::move(built).value();
        // Both frames use time 2.0, so animation cannot account for the difference.
        auto before = renderer.render_rgba8(160, 120, 2.0);
        ASSERT_TRUE(before.ok()) << before.error();
        Outcome set = renderer.set_parameters(row.parameters);
        ASSERT_TRUE(set.ok()) << set.error();
        auto after = renderer.render_rgba8(160, 120, 2.0);
        ASSERT_TRUE(after.ok()) << after.error();
        EXPECT_GT(mean_difference(before.value(), after.value()), 3.0);
    }
}
