// The chromes of many cards cost the renderer what the chrome of a few does: on the hardware scene
// graphs their fills (and the hairlines the fills draw below content that keeps clear of them)
// merge into one batch, however many cards lie between them in drawing order, and a fixed card
// box whose content fits adds no clip that would keep its card's nodes apart. Counted from the
// renderer's own log of a frame, on OpenGL.

#include "support/qml_offscreen.h"
#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSGRendererInterface>
#include <QString>

#include <cstdio>

using velmora::testing::ChildRun;
using velmora::testing::QmlOffscreen;
using velmora::testing::runSelf;
using velmora::testing::VirtualDisplay;

namespace {

// The alpha batches of the last frame the renderer logged (QSG_RENDERER_DEBUG=render).
int g_alphaBatches = -1;

void keepBatchCount(QtMsgType, const QMessageLogContext&, const QString& message)
{
    static const QRegularExpression alpha(QStringLiteral("-> Alpha: \\d+ nodes in (\\d+) batches"));
    if (const auto match = alpha.match(message); match.hasMatch())
        g_alphaBatches = match.captured(1).toInt();
}

QByteArray cardsScene(const QByteArray& kind, int cards)
{
    // Cards in rows of six, each with a bar and a dot; `edge` puts the bar half a pixel from the
    // card's side, where it does not need the clip but covers the hairline's inner half.
    const bool fixed = kind == "fixed";
    const bool edge = kind == "edge";
    QByteArray qml = R"(
import QtQuick
import Velmora.ViewKit

Rectangle {
    color: "#1b2340"
    Repeater {
        model: CARDS
        delegate: CARD {
            required property int index
            x: 10 + (index % 6) * 110
            y: 10 + (index - index % 6) / 6 * 90
            width: 100; height: 80
            shape: VelmoraGeometry.roundedRectangle(SHAPE)
            Rectangle { x: BAR_X; y: 16; width: BAR_WIDTH; height: 8; color: "#e05a2a" }
            Rectangle { x: 16; y: 40; width: 10; height: 10; color: "#3ac0a0" }
        }
    }
}
)";
    qml.replace("CARDS", QByteArray::number(cards));
    qml.replace("CARD", fixed ? "VelmoraFixedCardBox" : "VelmoraContainerChrome");
    qml.replace("SHAPE", edge ? "0" : "16");
    qml.replace("BAR_X", edge ? "0.5" : "16");
    qml.replace("BAR_WIDTH", edge ? "99" : "60");
    return qml;
}

// Started by the next test in a child on OpenGL with the renderer's log on.
TEST(ContainerChromeBatches, DISABLED_CountsTheBatchesOfAFrame)
{
    const QByteArray kind = qgetenv("VELMORA_TEST_CARD_KIND");
    const int cards = qEnvironmentVariableIntValue("VELMORA_TEST_CARDS");
    QmlOffscreen view;
    ASSERT_TRUE(view.loadSource(cardsScene(kind, cards), {}, QSize(680, 200))) << view.errors().join(u'\n').toStdString();
    view.grab();
    const QtMessageHandler previous = qInstallMessageHandler(keepBatchCount);
    g_alphaBatches = -1;
    view.grab();
    qInstallMessageHandler(previous);
    const bool opengl = view.window()->rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGLRhi;
    std::printf("velmora-chrome-batches: %s %d %d\n", opengl ? "opengl" : "other", cards, g_alphaBatches);
    std::fflush(stdout);
}

TEST(ContainerChromeBatches, TheChromesOfManyCardsDrawInTheBatchesOfAFew)
{
    VirtualDisplay display;
    if (!display.problem.isEmpty())
        GTEST_SKIP() << "The OpenGL scene graph is not tested: " << display.problem.toStdString();
    const auto batches = [&](const char* kind, int cards) {
        QMap<QString, QString> environment = display.openGlEnvironment();
        environment.insert(QStringLiteral("QSG_RENDERER_DEBUG"), QStringLiteral("render"));
        environment.insert(QStringLiteral("VELMORA_TEST_CARD_KIND"), QString::fromLatin1(kind));
        environment.insert(QStringLiteral("VELMORA_TEST_CARDS"), QString::number(cards));
        const ChildRun run = runSelf(QStringLiteral("ContainerChromeBatches.DISABLED_CountsTheBatchesOfAFrame"), environment);
        EXPECT_EQ(run.exitCode, 0) << run.output.right(4000).toStdString();
        static const QRegularExpression line(QStringLiteral("velmora-chrome-batches: (\\S+) (\\d+) (-?\\d+)"));
        const auto match = line.match(run.output);
        if (!match.hasMatch() || match.captured(1) != u"opengl")
            return -1;
        return match.captured(3).toInt();
    };

    struct Case {
        const char* kind;
        // Batches each card past the first few may add: none, or its hairline over its content.
        int perCard;
    };
    const Case cases[] = {{"chrome", 0}, {"fixed", 0}, {"edge", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const int few = batches(c.kind, 3);
        const int many = batches(c.kind, 18);
        if (few < 0 && many < 0)
            GTEST_SKIP() << "No OpenGL scene graph, or no renderer log, can be had here";
        std::printf("velmora-chrome-batches %s: 3 cards %d, 18 cards %d\n", c.kind, few, many);
        ASSERT_GT(few, 0);
        EXPECT_LE(many, few + 15 * c.perCard);
    }
}

} // namespace
