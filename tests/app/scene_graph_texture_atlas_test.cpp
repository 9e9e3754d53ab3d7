// The scene graph's texture atlas: the program sizes it for the icons its windows put into it,
// unless the user named any of its variables. The session test runs the real program drawing
// with Mesa's software OpenGL on an X server of its own, with a private session bus, as the ctest
// entry "app_texture_atlas_session" (VELMORA_TEXTURE_ATLAS_SESSION set); elsewhere it is skipped.
#include "program_session.h"

#include "VelmoraRelay/app/window/scene_graph_texture_atlas.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QRegularExpression>

#include <array>
#include <optional>
#include <string>

using velmora::testing::ProgramSession;
using velmora::testing::probeItems;
using velmora::testing::waitForCondition;

namespace {

constexpr std::array<const char*, 3> kAtlasVariables{"QSG_ATLAS_WIDTH", "QSG_ATLAS_HEIGHT", "QSG_ATLAS_SIZE_LIMIT"};

// Puts the atlas's variables back as they were when it was made.
class AtlasEnvironment {
public:
    AtlasEnvironment()
    {
        for (size_t i = 0; i < kAtlasVariables.size(); ++i) {
            if (qEnvironmentVariableIsSet(kAtlasVariables[i]))
                saved_[i] = qgetenv(kAtlasVariables[i]);
            qunsetenv(kAtlasVariables[i]);
        }
    }
    ~AtlasEnvironment()
    {
        for (size_t i = 0; i < kAtlasVariables.size(); ++i) {
            if (saved_[i])
                qputenv(kAtlasVariables[i], *saved_[i]);
            else
                qunsetenv(kAtlasVariables[i]);
        }
    }

private:
    std::array<std::optional<QByteArray>, 3> saved_;
};

std::string environmentText()
{
    std::string text;
    for (const char* name : kAtlasVariables)
        text += std::string(name) + "=" + (qEnvironmentVariableIsSet(name) ? qgetenv(name).toStdString() : "(unset)") + " ";
    return text;
}

} // namespace

TEST(SceneGraphTextureAtlas, TheProgramSizesTheAtlasUnlessTheUserNamedAnyOfItsVariables)
{
    struct Case {
        const char* name;
        // What the user set: a variable and its value.
        std::optional<std::pair<const char*, QByteArray>> user;
        bool set;
        const char* expected;
    };
    const Case cases[] = {
        {"nothing named", std::nullopt, true, "QSG_ATLAS_WIDTH=256 QSG_ATLAS_HEIGHT=256 QSG_ATLAS_SIZE_LIMIT=(unset) "},
        {"the user's width", std::pair{"QSG_ATLAS_WIDTH", QByteArray("2048")}, false,
         "QSG_ATLAS_WIDTH=2048 QSG_ATLAS_HEIGHT=(unset) QSG_ATLAS_SIZE_LIMIT=(unset) "},
        {"the user's height", std::pair{"QSG_ATLAS_HEIGHT", QByteArray("512")}, false,
         "QSG_ATLAS_WIDTH=(unset) QSG_ATLAS_HEIGHT=512 QSG_ATLAS_SIZE_LIMIT=(unset) "},
        {"the user's size limit", std::pair{"QSG_ATLAS_SIZE_LIMIT", QByteArray("1")}, false,
         "QSG_ATLAS_WIDTH=(unset) QSG_ATLAS_HEIGHT=(unset) QSG_ATLAS_SIZE_LIMIT=1 "},
        {"an empty value the user set", std::pair{"QSG_ATLAS_WIDTH", QByteArray()}, false,
         "QSG_ATLAS_WIDTH= QSG_ATLAS_HEIGHT=(unset) QSG_ATLAS_SIZE_LIMIT=(unset) "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AtlasEnvironment environment;
        if (c.user)
            qputenv(c.user->first, c.user->second);
        EXPECT_EQ(velmora::keepTextureAtlasSmall(), c.set);
        EXPECT_EQ(environmentText(), c.expected);
        // A second call, as by a program that starts another, changes nothing.
        EXPECT_FALSE(velmora::keepTextureAtlasSmall());
        EXPECT_EQ(environmentText(), c.expected);
    }
}

TEST(TextureAtlasSession, TheWindowsAtlasIsTheProgramsOrTheUsers)
{
    if (!qEnvironmentVariableIsSet("VELMORA_TEXTURE_ATLAS_SESSION"))
        GTEST_SKIP() << "runs as the ctest entry app_texture_atlas_session";
    struct Case {
        const char* name;
        QList<QPair<QString, QString>> user;
        // The atlas Qt makes for the window, as it reports it.
        QString expected;
    };
    const QString programs = QStringLiteral("%1x%1").arg(velmora::kTextureAtlasSide);
    const Case cases[] = {
        {"the program's", {}, programs},
        {"the user's size", {{QStringLiteral("QSG_ATLAS_WIDTH"), QStringLiteral("512")}, {QStringLiteral("QSG_ATLAS_HEIGHT"), QStringLiteral("1024")}},
         QStringLiteral("512x1024")},
        // Qt's own for a 960x640 window: the next powers of two.
        {"Qt's, with the user's size limit", {{QStringLiteral("QSG_ATLAS_SIZE_LIMIT"), QStringLiteral("64")}}, QStringLiteral("1024x1024")},
    };
    const QRegularExpression reported(QStringLiteral("rhi texture atlas dimensions: (\\d+x\\d+)"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramSession::Options options;
        options.tab = QStringLiteral("overview");
        // Qt reports the atlas it makes among its scene graph's details.
        options.environment = {{QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("rhi")},
                               {QStringLiteral("QSG_RHI_BACKEND"), QStringLiteral("opengl")},
                               {QStringLiteral("QSG_INFO"), QStringLiteral("1")}};
        options.environment.append(c.user);
        ProgramSession session(options);
        if (!session.problem.isEmpty())
            GTEST_SKIP() << session.problem.toStdString();
        ASSERT_TRUE(session.placeWindow(960, 640)) << "no main window: " << session.programLog().toStdString();
        ASSERT_TRUE(waitForCondition([&] { return !probeItems(session.probePath, QStringLiteral("usageSurface")).isEmpty(); }))
            << "the overview does not show: " << session.programLog().toStdString();
        // The window has drawn its icons, with the atlas or beside it.
        ASSERT_TRUE(waitForCondition([&] { return !session.screenshot(QStringLiteral("texture_atlas_session")).isNull(); }))
            << "the screen cannot be read";
        ASSERT_TRUE(waitForCondition([&] { return reported.match(session.programLog()).hasMatch(); }))
            << "no atlas reported: " << session.programLog().toStdString();
        // Every window of the program has the same.
        auto matches = reported.globalMatch(session.programLog());
        while (matches.hasNext())
            EXPECT_EQ(matches.next().captured(1).toStdString(), c.expected.toStdString());
    }
}
