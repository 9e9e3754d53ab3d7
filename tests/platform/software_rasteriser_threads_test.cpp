// The software rasteriser's thread count chosen from the size of the display's largest screen
// (softwareRasteriserThreadsFor, largestXScreenPixels, limitSoftwareRasteriserThreads), and the
// user's LP_NUM_THREADS always kept.
#include "VelmoraRelay/platform/software_rasteriser_threads.h"

#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include <optional>

using namespace velmora;

namespace {

// Sets (or, with none, unsets) an environment variable for the scope and puts it back after.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<QByteArray>& value)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value)
            qputenv(m_name, *value);
        else
            qunsetenv(m_name);
    }
    ~ScopedVariable()
    {
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    bool m_wasSet;
    QByteArray m_old;
};

constexpr long long pixels(long long width, long long height) { return width * height; }

} // namespace

TEST(SoftwareRasteriserThreadCount, FollowsTheLargestScreenUnlessTheUserNamedOne)
{
    struct Case {
        const char* name;
        const char* userValue;
        std::optional<long long> screenPixels;
        std::optional<int> threads;
    };
    const Case cases[] = {
        {"no display known", nullptr, std::nullopt, 1},
        {"a laptop screen", nullptr, pixels(1280, 800), 1},
        {"full HD", nullptr, pixels(1920, 1080), 1},
        {"1920x1200, the largest for one thread", nullptr, pixels(1920, 1200), 1},
        {"one pixel more", nullptr, pixels(1920, 1200) + 1, 2},
        {"2560x1440", nullptr, pixels(2560, 1440), 2},
        {"2560x1600, the largest for two threads", nullptr, pixels(2560, 1600), 2},
        {"one pixel more than two threads keep up with", nullptr, pixels(2560, 1600) + 1, std::nullopt},
        {"4K, Mesa's default", nullptr, pixels(3840, 2160), std::nullopt},
        {"the user's count on a small screen", "3", pixels(1280, 800), std::nullopt},
        {"the user's one thread on 4K", "1", pixels(3840, 2160), std::nullopt},
        {"the user's empty value (Mesa's default) on full HD", "", pixels(1920, 1080), std::nullopt},
        {"the user's count, no display known", "4", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(softwareRasteriserThreadsFor(c.userValue, c.screenPixels), c.threads);
    }
}

TEST(SoftwareRasteriserThreadCount, TheEnvironmentGetsTheChosenCountAndKeepsTheUsers)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> userValue;
        std::optional<long long> screenPixels;
        std::optional<QByteArray> after;
        bool set;
    };
    const Case cases[] = {
        {"no display known", std::nullopt, std::nullopt, QByteArray("1"), true},
        {"2560x1440", std::nullopt, pixels(2560, 1440), QByteArray("2"), true},
        {"4K: left unset for Mesa", std::nullopt, pixels(3840, 2160), std::nullopt, false},
        {"the user's count", QByteArray("3"), pixels(2560, 1440), QByteArray("3"), false},
        {"the user's empty value", QByteArray(""), pixels(1280, 800), QByteArray(""), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedVariable variable("LP_NUM_THREADS", c.userValue);
        EXPECT_EQ(limitSoftwareRasteriserThreads(c.screenPixels), c.set);
        EXPECT_EQ(qEnvironmentVariableIsSet("LP_NUM_THREADS"), c.after.has_value());
        if (c.after)
            EXPECT_EQ(qgetenv("LP_NUM_THREADS"), *c.after);
    }
}

TEST(SoftwareRasteriserThreadCount, ReadsTheLargestScreenOfTheXDisplay)
{
    // The larger screen second, so that neither the first nor the default screen is what is read.
    velmora::testing::VirtualDisplay display({QStringLiteral("1920x1080"), QStringLiteral("2560x1440")});
    if (!display.problem.isEmpty())
        GTEST_SKIP() << display.problem.toStdString();
    struct Case {
        const char* name;
        std::optional<QByteArray> platform;
        std::optional<QByteArray> displayName;
        std::optional<long long> screenPixels;
    };
    const QByteArray name = display.display.toLatin1();
    const Case cases[] = {
        {"Qt's default platform", std::nullopt, name, pixels(2560, 1440)},
        {"X named", QByteArray("xcb"), name, pixels(2560, 1440)},
        {"X named with options", QByteArray("xcb:nomitshm"), name, pixels(2560, 1440)},
        {"another platform", QByteArray("wayland"), name, std::nullopt},
        {"the offscreen platform", QByteArray("offscreen"), name, std::nullopt},
        {"no display", std::nullopt, std::nullopt, std::nullopt},
        {"an empty display", std::nullopt, QByteArray(""), std::nullopt},
        {"a display that no server serves", std::nullopt, QByteArray(":65001"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedVariable platform("QT_QPA_PLATFORM", c.platform);
        ScopedVariable displayVariable("DISPLAY", c.displayName);
        EXPECT_EQ(largestXScreenPixels(), c.screenPixels) << display.describe().toStdString();
    }
}
