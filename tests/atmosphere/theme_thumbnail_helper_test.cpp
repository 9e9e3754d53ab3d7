// The theme picker's effect stills drawn by the preview helper process: each is the picture the
// shader library's renderer draws in this process, the helper ends once the last one has come
// back, a helper that is missing, ends at once, never answers or is killed leaves the placeholder
// and writes nothing, and each still only ever takes the answer to its own latest request.
#include "VelmoraRelay/atmosphere/atmosphere_theme_library.h"
#include "VelmoraRelay/atmosphere/velmora_holographic_weave_preview_process.h"
#include "VelmoraRelay/atmosphere/velmora_holographic_weave_preview_protocol.h"
#include "VelmoraRelay/atmosphere/velmora_theme_thumbnail.h"
#include "VelmoraRelay/shader_views/velmora_shader_theme_library.h"

#include "support/event_loop_wait.h"
#include "support/log_capture.h"
#include "preview_helper_support.h"

#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace velmora {
namespace {

using State = VelmoraThemeThumbnailCache::State;
using testing::LogCapture;
using testing::runEventLoopUntil;
using namespace preview_helper_support;

TEST(ThemeThumbnailHelper, DrawsThePictureTheShaderLibraryDrawsInProcess)
{
    installShaderThemeLibrary();
    const auto library = AtmosphereThemeLibrary::installed();
    ASSERT_TRUE(library);
    LogCapture logs;
    QTemporaryDir folder;
    VelmoraHolographicWeavePreviewProcess process;
    VelmoraThemeThumbnailCache cache(folder.path(), VelmoraThemeThumbnailCache::helperRenderer(&process));
    // Two families at once: both go to the one helper.
    const QStringList effects{u"gradient-grid-1"_qs, u"gradient-grid-2"_qs};
    for (const QString& id : effects)
        EXPECT_EQ(cache.state(id), State::placeholder);
    qint64 helper = 0;
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            helper = std::max(helper, process.processId());
            return std::all_of(effects.begin(), effects.end(), [&](const QString& id) { return cache.state(id) == State::image; });
        },
        std::chrono::seconds(180)))
        << logs.text().toStdString();
    EXPECT_GT(helper, 0);
    EXPECT_EQ(cache.renderCount(), 2);
    for (const QString& id : effects) {
        SCOPED_TRACE(id.toStdString());
        const QImage kept(cache.previewPath(id));
        const QImage drawnHere = library->renderPreview(id, VelmoraThemeThumbnailCache::kPixels);
        ASSERT_EQ(kept.size(), VelmoraThemeThumbnailCache::kPixels);
        ASSERT_FALSE(drawnHere.isNull());
        EXPECT_LE(largestDifference(kept, drawnHere), 2);
    }
    // Nothing is left to draw, and the helper leaves.
    EXPECT_TRUE(runEventLoopUntil([&] { return !alive(helper); }, std::chrono::seconds(60)));
    EXPECT_EQ(process.processId(), 0);
}

TEST(ThemeThumbnailHelper, AFailingHelperLeavesThePlaceholder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString silent = writeScript(dir, "exec sleep 600");
    struct Case {
        const char* name;
        QString helper;
        int timeoutMs;
        bool kill;
        const char* logged;
    };
    const Case cases[] = {
        {"missing", dir.filePath(u"absent/velmora-weave-preview"_qs), 60000, false, "the helper is missing"},
        {"ends at once", u"/bin/true"_qs, 60000, false, "the helper"},
        {"never answers", silent, 1500, false, "did not answer in time"},
        {"killed", silent, 600000, true, "the helper"},
    };
    installShaderThemeLibrary();
    const QString id = u"gradient-grid-1"_qs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture logs;
        QTemporaryDir folder;
        VelmoraHolographicWeavePreviewProcess process;
        process.setHelperPath(c.helper);
        process.setTimeoutMs(c.timeoutMs);
        VelmoraThemeThumbnailCache cache(folder.path(), VelmoraThemeThumbnailCache::helperRenderer(&process));
        EXPECT_EQ(cache.state(id), State::placeholder);
        if (c.kill) {
            qint64 pid = 0;
            ASSERT_TRUE(runEventLoopUntil([&] { return (pid = process.processId()) != 0; }));
            ::kill(pid_t(pid), SIGKILL);
        }
        ASSERT_TRUE(runEventLoopUntil([&] { return logs.contains(QString::fromLatin1(c.logged)); }, std::chrono::seconds(60)))
            << logs.text().toStdString();
        EXPECT_TRUE(runEventLoopUntil([&] { return process.processId() == 0; }, std::chrono::seconds(60)));
        // Nothing was kept, and the effect keeps showing its placeholder without asking again.
        EXPECT_FALSE(QFile::exists(cache.previewPath(id)));
        EXPECT_EQ(cache.state(id), State::placeholder);
        EXPECT_EQ(cache.renderCount(), 1);
    }
}

// A stand-in helper that reads two still requests, then answers the first with a generation it was
// never asked for (red), the second (blue), and the first at last (green), each at the size asked.
const QByteArray kOutOfOrderHelper = R"(exec python3 - <<'HELPER'
import os, struct
sock = os.fdopen(3, 'r+b', buffering=0)
def read(n):
    data = b''
    while len(data) < n:
        chunk = sock.read(n - len(data))
        if not chunk:
            raise SystemExit(0)
        data += chunk
    return data
def request():
    length, = struct.unpack('>I', read(4))
    body = read(length)
    tag, preview, generation, width, height = struct.unpack('>IIIii', body[:20])
    assert tag == 0x56545251
    return preview, generation, width, height
def answer(preview, generation, width, height, bgra):
    pixels = bgra * (width * height)
    body = struct.pack('>IIIii', 0x56575250, preview, generation, width, height) + struct.pack('>I', len(pixels)) + pixels
    sock.write(struct.pack('>I', len(body)) + body)
first = request()
second = request()
answer(first[0], first[1] + 5, first[2], first[3], bytes((0, 0, 255, 255)))
answer(*second, bytes((255, 0, 0, 255)))
answer(*first, bytes((0, 255, 0, 255)))
while sock.read(1):
    pass
HELPER)";

TEST(ThemeThumbnailHelper, EachStillKeepsOnlyTheAnswerToItsOwnRequest)
{
    installShaderThemeLibrary();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    LogCapture logs;
    QTemporaryDir folder;
    VelmoraHolographicWeavePreviewProcess process;
    process.setHelperPath(writeScript(dir, kOutOfOrderHelper));
    VelmoraThemeThumbnailCache cache(folder.path(), VelmoraThemeThumbnailCache::helperRenderer(&process));
    QStringList written;
    QObject::connect(&cache, &VelmoraThemeThumbnailCache::previewChanged, [&](const QString& id) {
        written << id + u'=' + QColor(QImage(cache.previewPath(id)).pixel(0, 0)).name();
    });
    EXPECT_EQ(cache.state(u"gradient-grid-1"_qs), State::placeholder);
    EXPECT_EQ(cache.state(u"gradient-grid-2"_qs), State::placeholder);
    ASSERT_TRUE(runEventLoopUntil([&] { return written.size() >= 2; }, std::chrono::seconds(60))) << logs.text().toStdString();
    EXPECT_EQ(written, (QStringList{u"gradient-grid-2=#0000ff"_qs, u"gradient-grid-1=#00ff00"_qs}));
    EXPECT_TRUE(runEventLoopUntil([&] { return process.processId() == 0; }, std::chrono::seconds(60)));
    EXPECT_EQ(written.size(), 2);
}

// What the helper reads of a still request: the effect, size and generation as sent, and nothing
// of a request whose effect id is missing or too long, whose size is out of bounds or that carries
// more than it should.
TEST(ThemeThumbnailHelper, ReadsOnlyWellFormedStillRequests)
{
    using namespace holographic_weave_preview;
    const auto payload = [](const QByteArray& framed) { return framed.mid(4); };
    const Request sent{7, 3, QSize(352, 224), 1, false, u"gradient-grid-4"_qs};
    const auto read = decodeRequest(payload(encode(sent)));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->previewID, 7u);
    EXPECT_EQ(read->generation, 3u);
    EXPECT_EQ(read->pixelSize, QSize(352, 224));
    EXPECT_EQ(read->effectID, u"gradient-grid-4"_qs);
    // A weave request stays one.
    const auto weave = decodeRequest(payload(encode(Request{1, 1, QSize(20, 10), 2, true, {}})));
    ASSERT_TRUE(weave);
    EXPECT_TRUE(weave->effectID.isEmpty());

    // A still request written by hand, so that each field can be wrong.
    const auto still = [](QSize size, const QString& id, bool trailing) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        out << quint32(0x56545251) << quint32(1) << quint32(1) << qint32(size.width()) << qint32(size.height()) << id;
        if (trailing)
            out << quint8(0);
        return bytes;
    };
    struct Case {
        const char* name;
        QByteArray payload;
    };
    const Case refused[] = {
        {"no effect", still(QSize(352, 224), QString(), false)},
        {"an id too long", still(QSize(352, 224), QString(kMaxEffectIDLength + 1, u'a'), false)},
        {"no pixels", still(QSize(0, 224), u"gradient-grid-1"_qs, false)},
        {"too large", still(QSize(kMaxSide + 1, 224), u"gradient-grid-1"_qs, false)},
        {"a byte too many", still(QSize(352, 224), u"gradient-grid-1"_qs, true)},
        {"cut short", still(QSize(352, 224), u"gradient-grid-1"_qs, false).chopped(2)},
    };
    EXPECT_TRUE(decodeRequest(still(QSize(352, 224), QString(kMaxEffectIDLength, u'a'), false)));
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(decodeRequest(c.payload));
    }
}

} // namespace
} // namespace velmora
