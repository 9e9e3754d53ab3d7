// The program's own weave page, served by its real loopback server and drawn by headless Chromium
// with every name but 127.0.0.1 unresolvable: the renderer runs on WebGL and draws, the
// elements the bridge relies on are there, the page's own controls stay hidden when embedded, and
// a screenshot of the live and of the still weave is saved.
#include "VelmoraRelay/atmosphere/velmora_holographic_weave_server.h"

#include "support/event_loop_wait.h"
#include "support/test_paths.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace velmora {
namespace {

using testing::runEventLoopUntil;

// Headless Chromium on `url`; its standard output. The loopback server runs on its own queue, so
// the test may wait here.
QByteArray chromium(const QString& program, const QUrl& url, const QStringList& extra, QSize window,
                    int virtualMilliseconds = 8000)
{
    QProcess process;
    const QStringList arguments = QStringList{u"--headless"_qs, u"--disable-gpu"_qs, u"--no-sandbox"_qs,
                                              u"--hide-scrollbars"_qs, u"--no-first-run"_qs,
                                              u"--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"_qs,
                                              u"--virtual-time-budget=%1"_qs.arg(virtualMilliseconds),
                                              u"--window-size=%1,%2"_qs.arg(window.width()).arg(window.height())}
        + extra + QStringList{url.toString()};
    process.start(program, arguments);
    // Generous: start-up is slow on a loaded machine.
    EXPECT_TRUE(process.waitForFinished(120000)) << "chromium did not finish";
    return process.readAllStandardOutput();
}

// How much the picture varies: the spread of its pixels' brightness.
int brightnessSpread(const QImage& image)
{
    int low = 255;
    int high = 0;
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            const int grey = qGray(image.pixel(x, y));
            low = qMin(low, grey);
            high = qMax(high, grey);
        }
    }
    return high - low;
}

TEST(HolographicWeavePageInChromium, DrawsWithWebGLFromItsOwnOriginAndSavesScreenshots)
{
    const QString program = QStandardPaths::findExecutable(u"chromium"_qs);
    if (program.isEmpty())
        GTEST_SKIP() << "chromium is not installed (tools/setup.sh installs it)";
    auto resources = VelmoraHolographicWeaveResources::fromResources();
    ASSERT_TRUE(resources) << resources.error().message.toStdString();
    VelmoraHolographicWeaveServer server(*resources);
    std::optional<QUrl> base;
    server.start([&](const VelmoraHolographicWeaveServer::StartResult& r) {
        if (r)
            base = r.value();
    });
    ASSERT_TRUE(runEventLoopUntil([&] { return base.has_value(); }));

    const QSize window(960, 540);
    QUrl live = *base;
    live.setQuery(u"embed=1"_qs);
    // Chromium reads the page once its virtual time is spent, and its software GPU may not have
    // drawn the first frame by then on a loaded machine: a page read before its first frame is
    // read again, with more time, a few times.
    static const QRegularExpression bodyTag(uR"re(<body class="embedded" data-renderer="webgl" data-frames="(\d+)")re"_qs);
    QString dom;
    QRegularExpressionMatch match;
    for (int budget = 8000; budget <= 64000 && !match.hasMatch(); budget *= 2) {
        dom = QString::fromUtf8(chromium(program, live, {u"--dump-dom"_qs}, window, budget));
        match = bodyTag.match(dom);
    }
    // On failure: the body's attributes and the renderer's status say what the page did.
    static const QRegularExpression said(uR"re(<body[^>]*>|<p id="renderer-status">[^<]*)re"_qs);
    QStringList told;
    for (auto it = said.globalMatch(dom); it.hasNext();)
        told << it.next().captured(0);
    ASSERT_TRUE(match.hasMatch()) << told.join(u' ').toStdString() << " (" << dom.size() << " characters)";
    // How many frames the software GPU draws before the page is read depends on the machine's load
    // (one to five seen here), not on the page: at least the first was drawn.
    EXPECT_GE(match.captured(1).toInt(), 1) << "the weave drew no frame";
    for (const QString& element : {u"id=\"show-content\""_qs, u"id=\"source-text\""_qs, u"id=\"renderer-status\""_qs})
        EXPECT_TRUE(dom.contains(element)) << element.toStdString();
    EXPECT_TRUE(dom.contains(u"Weave drawn with WebGL"_qs));

    const QString shots = velmora::test::binaryDirectory() + u"/screenshots"_qs;
    QDir().mkpath(shots);
    const struct {
        const char* name;
        const char* query;
    } pictures[] = {{"holographic_weave_page_live", "embed=1"}, {"holographic_weave_page_still", "embed=1&still=1"}};
    for (const auto& picture : pictures) {
        SCOPED_TRACE(picture.name);
        const QString shot = shots + u'/' + QLatin1String(picture.name) + u".png"_qs;
        QFile::remove(shot);
        QUrl url = *base;
        url.setQuery(QLatin1String(picture.query));
        // As above: a picture taken before the first frame is taken again, with more time.
        QImage image;
        for (int budget = 8000; budget <= 64000 && (image.isNull() || brightnessSpread(image) <= 40); budget *= 2) {
            chromium(program, url, {u"--screenshot="_qs + shot}, window, budget);
            image = QImage(shot);
        }
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), window);
        // A drawn foil, not a flat fill.
        EXPECT_GT(brightnessSpread(image), 40);
    }
}

} // namespace
} // namespace velmora
