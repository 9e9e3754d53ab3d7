// The planner page as each mode's document, drawn by headless Chromium: the ready script moved the
// metrics and chart actions where the mode's rules expect them, the credits show their expiry, and
// a screenshot of each mode is saved.
#include "VelmoraRelay/reset/codex_reset_guidance.h"
#include "VelmoraRelay/reset_planner/velmora_reset_planner_document.h"

#include "support/language_scope.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmora {
namespace {

namespace doc = reset_planner_document;

struct Chromium {
    QString program = QStandardPaths::findExecutable(QStringLiteral("chromium"));

    // Runs headless Chromium on `page` with `arguments`; its standard output.
    QByteArray run(const QString& page, QStringList arguments, QSize window) const
    {
        QProcess process;
        arguments = QStringList{u"--headless"_qs, u"--disable-gpu"_qs, u"--no-sandbox"_qs,
                                u"--hide-scrollbars"_qs, u"--no-first-run"_qs, u"--lang=en-US"_qs,
                                u"--window-size=%1,%2"_qs.arg(window.width()).arg(window.height())}
            + arguments + QStringList{QUrl::fromLocalFile(page).toString()};
        process.start(program, arguments);
        // Generous: start-up is slow on a loaded machine.
        EXPECT_TRUE(process.waitForFinished(120000)) << "chromium did not finish";
        return process.readAllStandardOutput();
    }
};

// The page's folder with the adapted document beside the page's scripts.
QString writeDocument(const QTemporaryDir& folder, const QString& name, const QString& document)
{
    for (const char* script : {"planning.js", "planner.js"}) {
        const QString target = folder.filePath(QLatin1String(script));
        if (!QFile::exists(target))
            QFile::copy(QString::fromUtf16(doc::kResourceFolder) + QLatin1String(script), target);
    }
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(document.toUtf8());
    return path;
}

TEST(ResetPlannerPageInChromium, EachModeKeepsWhatItShowsAndSavesAScreenshot)
{
    const Chromium chromium;
    if (chromium.program.isEmpty())
        GTEST_SKIP() << "chromium is not installed (tools/setup.sh installs it)";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const double now = double(QDateTime::currentSecsSinceEpoch());
    // 38 % left, the weekly reset in two days, two credits banked.
    const auto plan = CodexResetGuidance::make(38, 28, now, now + 2 * 86400, {now + 9 * 86400, now + 16 * 86400});
    ASSERT_TRUE(plan);
    const auto page = doc::pageText();
    ASSERT_TRUE(page);
    // The elements the ready script makes or marks (the injected rules name them too, so the
    // markers are the attributes).
    const QString kMetrics = u"class=\"native-planner-metrics\""_qs;
    const QString kActions = u"class=\"native-chart-actions\""_qs;
    const QString kScroll = u"class=\"native-chart-scroll\""_qs;

    const struct {
        const char* name;
        doc::Inputs inputs;
        QSize window;
        // Markers of the drawn page: present, absent.
        QStringList present;
        QStringList absent;
    } modes[] = {
        {"dialog", {u"native-test"_qs, false, false}, {1068, 736},
         {kMetrics, kActions, u"Expires "_qs}, {kScroll}},
        {"chart_only", {u"native-test"_qs, true, false}, {1068, 736},
         {kMetrics, kActions, kScroll}, {}},
        {"sidebar", {u"native-test"_qs, true, true}, {320, 900},
         {u"Expires "_qs}, {kMetrics, kActions, kScroll}},
    };
    const QString shots = velmora::test::binaryDirectory() + u"/screenshots"_qs;
    QDir().mkpath(shots);
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.name);
        const auto document = doc::build(*page, plan, mode.inputs);
        ASSERT_TRUE(document);
        const QString path = writeDocument(folder, QLatin1String(mode.name) + u".html"_qs, *document);
        const QString dom = QString::fromUtf8(chromium.run(path, {u"--dump-dom"_qs}, mode.window));
        ASSERT_TRUE(dom.contains(u"<svg"_qs)) << "the page's script did not run";
        for (const QString& marker : mode.present)
            EXPECT_TRUE(dom.contains(marker)) << marker.toStdString();
        for (const QString& marker : mode.absent)
            EXPECT_FALSE(dom.contains(marker)) << marker.toStdString();
        // Two credit entries, each with its expiry line once.
        EXPECT_EQ(dom.count(u"class=\"credit-disclosure\""_qs), 2);
        EXPECT_EQ(dom.count(u"class=\"native-reset-expiry\""_qs), 2);

        const QString shot = shots + u"/reset_planner_page_"_qs + QLatin1String(mode.name) + u".png"_qs;
        QFile::remove(shot);
        chromium.run(path, {u"--screenshot="_qs + shot}, mode.window);
        const QImage image(shot);
        ASSERT_FALSE(image.isNull()) << shot.toStdString();
        EXPECT_EQ(image.size(), mode.window);
    }
}

TEST(ResetPlannerPageInChromium, ThePageSpeaksTheApplicationsLanguageNotTheEngines)
{
    const Chromium chromium;
    if (chromium.program.isEmpty())
        GTEST_SKIP() << "chromium is not installed (tools/setup.sh installs it)";
    // The engine runs in English; the application in Japanese.
    test_support::LanguageScope language(u"ja"_qs);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const double now = double(QDateTime::currentSecsSinceEpoch());
    const auto plan = CodexResetGuidance::make(38, 28, now, now + 2 * 86400, {now + 9 * 86400});
    const auto document = doc::build(*doc::pageText(), plan, {u"native-test"_qs, false, false});
    ASSERT_TRUE(document);
    const QString path = writeDocument(folder, u"japanese.html"_qs, *document);
    const QString dom = QString::fromUtf8(chromium.run(path, {u"--dump-dom"_qs}, {1068, 736}));
    ASSERT_TRUE(dom.contains(u"<svg"_qs)) << "the page's script did not run";
    EXPECT_TRUE(dom.contains(u"<html lang=\"ja\""_qs));
    // The head carries the English texts as the keys of their translations: only the body counts.
    const QString body = dom.mid(dom.indexOf(u"<body"_qs));
    // Written in the page, made by its script, and filled in by it.
    for (const QString& text : {u"<h2 data-l10n=\"\">残りの枠</h2>"_qs, u"<span>次の補充</span>"_qs,
                                u"週間枠の残り 38%"_qs, u"グラフを指すと値を読めます。"_qs, u"aria-label=\"範囲\""_qs})
        EXPECT_TRUE(body.contains(text)) << text.toStdString();
    for (const QString& english : {u"Allowance left"_qs, u"Next refill"_qs, u"of the weekly allowance left"_qs,
                                   u"Point at the chart"_qs, u"Trial pace"_qs})
        EXPECT_FALSE(body.contains(english)) << english.toStdString();
    const QString shot = velmora::test::binaryDirectory() + u"/screenshots/reset_planner_page_japanese.png"_qs;
    QFile::remove(shot);
    chromium.run(path, {u"--screenshot="_qs + shot}, {1068, 736});
    EXPECT_FALSE(QImage(shot).isNull());
}

} // namespace
} // namespace velmora
