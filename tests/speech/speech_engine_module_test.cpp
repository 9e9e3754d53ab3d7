// The speech engine's module as the program opens it: found at the first of its candidate paths
// that is a file, opened with the first utterance, and refused, without a crash, when it is
// missing, is no library or is a library without the engine; a reply read then ends at once and
// reading aloud is offered no more.

#include "VelmoraRelay/model/codex_task_snapshot.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/speech/codex_speech_models.h"
#include "VelmoraRelay/speech/mac_speech_playback_manager.h"
#include "VelmoraRelay/speech/velmora_speech_engine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtGlobal>

#include <dlfcn.h>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// The file of a real shared library that holds no speech engine (Qt's core library).
QString libraryWithoutTheEngine()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&qVersion), &info) || !info.dli_fname)
        return {};
    return QString::fromLocal8Bit(info.dli_fname);
}

} // namespace

TEST(SpeechEngineModule, AModuleThatDoesNotOpenLeavesReadingUnavailableAndEndsTheReply)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString notALibrary = dir.filePath(u"libvelmora_speech_engine.so"_qs);
    {
        QFile file(notALibrary);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a library\n");
    }
    const QString other = libraryWithoutTheEngine();
    ASSERT_FALSE(other.isEmpty());
    struct Case {
        const char* name;
        QStringList candidates;
        bool found;
    };
    ASSERT_TRUE(speech_engine::dataInstalled()) << "the engine's data is not installed (tools/setup.sh installs it)";
    const QByteArray server = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/velmora-sound-server");
    const auto restore = qScopeGuard([&] {
        if (server.isNull())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", server);
    });
    const std::vector<Case> cases{
        {"no module anywhere", {dir.filePath(u"missing/libvelmora_speech_engine.so"_qs)}, false},
        {"a folder where the module should be", {dir.path()}, false},
        {"a file that is no library", {dir.filePath(u"missing.so"_qs), notALibrary}, true},
        {"a library without the engine", {other}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VelmoraSpeechEngineModule module(c.candidates);
        EXPECT_EQ(module.found(), c.found);
        auto synth = std::make_shared<LoadedSpeechSynthesizer>(module);
        // With the engine's data installed and a sound server named, a module file is all that is
        // looked at before it opens.
        EXPECT_EQ(synth->isAvailable(), c.found);
        EXPECT_FALSE(module.isLoaded()) << "asking for the availability opened the module";

        MacSpeechPlaybackManager manager(
            synth, [&](const QString& id) { return ResolvedSpeechVoice::resolve(id, LoadedSpeechVoices(module)); },
            SystemClock::shared());
        auto document = std::make_shared<CodexSpeechDocument>();
        document->speechText = u"The build is green again."_qs;
        document->speechTextWithoutCodeDescriptions = document->speechText;
        CodexTaskSnapshot task;
        task.id = u"t1"_qs;
        task.title = u"Ship the release"_qs;
        auto read = manager.readAloud(task, QString(), true,
                                      [document]() -> QCoro::Task<std::shared_ptr<const CodexSpeechDocument>> {
                                          co_return document;
                                      },
                                      0.5);
        // The reply ends rather than hang as if it were being read.
        QDeadlineTimer deadline(60'000);
        while ((manager.hasPlayback() || manager.loadingTaskID()) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        EXPECT_FALSE(manager.hasPlayback());
        EXPECT_FALSE(manager.loadingTaskID());
        EXPECT_TRUE(module.isLoaded());
        EXPECT_EQ(module.entry(), nullptr);
        EXPECT_TRUE(module.voices().isEmpty());
        EXPECT_FALSE(synth->isAvailable()) << "reading is still offered with an engine that did not open";
        EXPECT_FALSE(synth->isSpeaking());
    }
}

// The module the build made opens and makes an engine; the candidate paths are tried in order.
TEST(SpeechEngineModule, TheBuiltModuleOpensAfterAMissingCandidate)
{
    QTemporaryDir dir;
    const QStringList installed = VelmoraSpeechEngineModule::installed().candidates();
    ASSERT_FALSE(installed.isEmpty());
    VelmoraSpeechEngineModule module({dir.filePath(u"libvelmora_speech_engine.so"_qs), installed.last()});
    ASSERT_TRUE(module.found());
    const VelmoraSpeechEngineModule::Entry* entry = module.entry();
    ASSERT_NE(entry, nullptr);
    std::unique_ptr<VelmoraSpeechSynthesizer> engine(entry->create());
    ASSERT_TRUE(engine);
    EXPECT_FALSE(engine->isSpeaking());
}
