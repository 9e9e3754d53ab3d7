/*
 * Checks the reset signal card, the reset credits card and the catalog preview at two levels. The
 * content functions and models are called directly with a chosen time, locale and UTC, and the QML
 * items are loaded offscreen and looked up by object name. Small builders make announcements and
 * signals, which tables of cases turn into inputs. On-screen tests install the symbol provider
 * before loading, then set clock, time zone and inputs on the model below the card, and read
 * texts, positions or pictures last. Texts follow the application language, so the language scopes
 * must live as long as the checks that compare them.
 */
#include "VelmoraRelay/reset_views/velmora_reset_card_models.h"
#include "VelmoraRelay/reset_views/velmora_reset_cards.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/published_state/velmora_published_state.h"

#include "model/english_language_scope.h"
#include "reset/reset_test_support.h"
#include "support/qml_offscreen.h"

#include <gtest/gtest.h>

#include <QQuickItem>

using namespace velmora;
using namespace velmora::reset_test;
using velmora::test_support::EnglishLanguageScope;
using velmora::test_support::LanguageScope;
using velmora::testing::QmlOffscreen;

namespace {

// Passed explicitly, so dates and numbers do not follow the machine's locale. It does not choose
// the language of the texts; the language scope in a test does that.
const QLocale kEnglish(QLocale::English);

// Each announcement gets the same text, so tests about order have to tell them apart by id. The
// default link is one the card accepts; a test of a bad link passes its own.
CodexResetAnnouncement announcement(QString id, std::int64_t at, std::optional<std::int64_t> scheduled = std::nullopt,
                                    std::optional<CodexResetType> type = std::nullopt,
                                    QString link = QStringLiteral("https://x.com/codex/status/1"))
{
    CodexResetAnnouncement a;
    a.id = std::move(id);
    a.sourceURL = std::move(link);
    a.text = QStringLiteral("Limits reset.");
    a.announcedAtEpochSeconds = at;
    a.scheduledForEpochSeconds = scheduled;
    a.resetType = type;
    return a;
}

// The fetch time is fixed at 1000, so the age a card sees is the test's time less 1000. A test
// that draws at kNow and wants a recent feed has to move fetchedAtEpochSeconds itself.
CodexResetSignalSnapshot signal(CodexResetSignalAvailability availability, QList<CodexResetAnnouncement> announcements = {},
                                std::optional<QString> message = std::nullopt)
{
    CodexResetSignalSnapshot s;
    s.announcements = std::move(announcements);
    s.fetchedAtEpochSeconds = 1000;
    s.availability = availability;
    s.sourceName = QStringLiteral("resets.example");
    s.sourceURL = QStringLiteral("https://resets.example/api/resets");
    s.message = std::move(message);
    return s;
}

TEST(ResetSignalCardTest, BadgeFollowsTheFeedsAge)
{
    using A = CodexResetSignalAvailability;
    struct Case {
        A availability;
        std::int64_t now;
        const char* label;
        QColor color;
    };
    // With the fetch at 1000, drawing at 1600 gives an age of 600 seconds, which is still fresh,
    // and 1601 gives 601, which is stale. Drawing at 900 gives a negative age, as after a clock
    // set back, and counts as fresh. A signal stored as stale or unavailable keeps that badge even
    // at age zero.
    const Case cases[] = {
        {A::fresh, 1600, "FRESH", VelmoraSystemColor::green()},  {A::fresh, 1601, "STALE", VelmoraSystemColor::orange()},
        {A::fresh, 900, "FRESH", VelmoraSystemColor::green()},   {A::stale, 1000, "STALE", VelmoraSystemColor::orange()},
        {A::unavailable, 1000, "UNAVAILABLE", VelmoraPalette::muted()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now);
        const auto badge = resetSignalBadge(signal(c.availability), c.now);
        EXPECT_EQ(badge.label, QString::fromLatin1(c.label));
        EXPECT_EQ(badge.color, c.color);
        // QColor keeps alpha as an integer, so 0.12 need not come back exactly; the tolerance
        // allows for the rounding.
        EXPECT_NEAR(badge.fill.alphaF(), 0.12, 0.005);
    }
}

TEST(ResetSignalCardTest, TitleAndSubtitleByScheduleAndType)
{
    // The titles below are compared with English literals, so this guard has to stay alive to the
    // end of the test.
    EnglishLanguageScope english;
    using T = CodexResetType;
    const std::int64_t now = 5000;
    struct Case {
        std::optional<std::int64_t> scheduled;
        std::optional<T> type;
        QString title;
        QString subtitleStart;
        bool bankedNote;
    };
    // The schedule picks the kind of title: none, still ahead, or passed. The type picks its
    // wording, and a missing type reads like an unknown one. The banked note depends on the type
    // alone, so it shows with any schedule. Subtitles are compared by their start, because
    // "Expected by " is followed by a formatted time.
    const Case cases[] = {
        {std::nullopt, T::banked, "Latest reset announcement", "Global reset announced 1 hour ago", true},
        {now + 3600, T::regular, "Usage reset scheduled", "Expected by ", false},
        {now + 3600, T::banked, "Banked reset scheduled", "Expected by ", true},
        {now + 3600, std::nullopt, "Reset event scheduled", "Expected by ", false},
        {now + 3600, T::unknown, "Reset event scheduled", "Expected by ", false},
        // A scheduled time equal to the drawing time has passed.
        {now, T::regular, "Awaiting usage reset confirmation", "Scheduled time has passed · awaiting confirmation", false},
        {now - 1, T::banked, "Awaiting banked reset confirmation", "Scheduled time has passed", true},
        {now - 1, std::nullopt, "Awaiting announcement confirmation", "Scheduled time has passed", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // Announced at 5000 - 3600 = 1400, which is the "1 hour ago" of the row without a
        // schedule. In the other rows the schedule decides the subtitle and this age does not
        // appear in the part compared.
        const auto s = signal(CodexResetSignalAvailability::fresh, {announcement("a", now - 3600, c.scheduled, c.type)});
        const auto content = resetSignalCardContent(s, now, kEnglish, QTimeZone::utc());
        EXPECT_TRUE(content.hasAnnouncement);
        EXPECT_EQ(content.title, c.title);
        EXPECT_TRUE(content.subtitle.startsWith(c.subtitleStart)) << content.subtitle.toStdString();
        EXPECT_EQ(!content.bankedNote.isEmpty(), c.bankedNote);
        // The label names the feed first and then the host of the announcement's own link, here
        // x.com from the builder's default.
        EXPECT_EQ(content.postLinkLabel, QStringLiteral("resets.example · x.com"));
        EXPECT_EQ(content.historyLinkLabel, QStringLiteral("Latest announcements"));
    }
}

TEST(ResetSignalCardTest, NoAnnouncementLinksAndFooter)
{
    EnglishLanguageScope english;
    const auto none = resetSignalCardContent(signal(CodexResetSignalAvailability::fresh), 1000, kEnglish, QTimeZone::utc());
    EXPECT_FALSE(none.hasAnnouncement);
    EXPECT_EQ(none.title, QStringLiteral("No reset announcement is available"));
    // The signal is fresh but carries neither an announcement nor a message, so the card falls
    // back to a fixed sentence. In the next case the signal's own message takes that place.
    EXPECT_EQ(none.message, QStringLiteral("The unofficial announcement feed could not be read."));
    EXPECT_EQ(none.footerLabel, QStringLiteral("Unofficial feed · account availability may differ"));
    const auto said = resetSignalCardContent(
        signal(CodexResetSignalAvailability::unavailable, {}, QStringLiteral("Reset announcement feed unavailable.")), 1000,
        kEnglish, QTimeZone::utc());
    EXPECT_EQ(said.message, QStringLiteral("Reset announcement feed unavailable."));

    // A link that does not parse: no post link, the history link stays; no footer without a feed URL.
    auto s = signal(CodexResetSignalAvailability::fresh, {announcement("a", 900, std::nullopt, std::nullopt, "not a url")});
    // Replaced after building, because signal() gives each signal a usable feed URL. The footer
    // goes away with it, while the history link does not depend on either URL.
    s.sourceURL = QStringLiteral("::");
    const auto broken = resetSignalCardContent(s, 1000, kEnglish, QTimeZone::utc());
    EXPECT_TRUE(broken.postLinkLabel.isEmpty());
    EXPECT_FALSE(broken.historyLinkLabel.isEmpty());
    EXPECT_TRUE(broken.footerLabel.isEmpty());
}

TEST(ResetSignalCardTest, AStoredMessageIsShownInTheApplicationLanguage)
{
    // The coordinator stores its waiting signal with the message's key; the card shows it in the
    // application language, and a message that no table holds as it stands.
    LanguageScope japanese(QStringLiteral("ja"));
    // The locale is only for formatting. The language of the message comes from the scope above,
    // so the two are set separately.
    const QLocale locale(QLocale::Japanese);
    const auto waiting = resetSignalCardContent(
        signal(CodexResetSignalAvailability::unavailable, {}, QStringLiteral("Awaiting reset update")), 1000, locale,
        QTimeZone::utc());
    EXPECT_EQ(waiting.message, localizedText(u"Awaiting reset update", VelmoraLanguage::japanese));
    // The check above would also pass if both sides merely returned the English key. This one
    // proves that a translation was found.
    EXPECT_NE(waiting.message, QStringLiteral("Awaiting reset update"));
    const auto other = resetSignalCardContent(
        signal(CodexResetSignalAvailability::unavailable, {}, QStringLiteral("The feed answered 503.")), 1000, locale,
        QTimeZone::utc());
    EXPECT_EQ(other.message, QStringLiteral("The feed answered 503."));
}

TEST(ResetSignalCardTest, HistoryKeepsTheFiveNewestInStableOrder)
{
    QList<CodexResetAnnouncement> list;
    for (int i = 0; i < 7; ++i)
        list.append(announcement(QString::number(i), 100 + i));
    // Shares its time with the item "3" and is appended last. The five newest are then 106, 105,
    // 104, 103 and 103, so the tie falls just inside the cut and the item at 102 drops out. A sort
    // that is not stable could put "tie-a" before "3".
    list.append(announcement("tie-a", 103));
    const auto history = resetAnnouncementHistory(signal(CodexResetSignalAvailability::fresh, list));
    QStringList ids;
    for (const auto& a : history)
        ids.append(a.id);
    EXPECT_EQ(ids, (QStringList{"6", "5", "4", "3", "tie-a"}));
    // Of two equally late announcements the first in the list is the latest.
    const auto tied = signal(CodexResetSignalAvailability::fresh, {announcement("first", 200), announcement("second", 200)});
    EXPECT_EQ(resetSignalCardContent(tied, 300, kEnglish, QTimeZone::utc()).text, QStringLiteral("Limits reset."));
    // Both announcements have the same text, so it is the id that shows which of the two was put
    // first.
    EXPECT_EQ(resetAnnouncementHistory(tied).first().id, QStringLiteral("first"));
}

TEST(ResetSignalCardTest, OnlyAcceptedLinksOpen)
{
    const auto s = signal(CodexResetSignalAvailability::fresh, {announcement("a", 900)});
    struct Case {
        const char* url;
        bool opens;
    };
    // Accepted are https links to the two known hosts, with www allowed, and the signal's own feed
    // address. The same post over plain http is refused, as are other schemes. The host
    // x.com.evil.example begins with x.com but belongs to another domain, so the host must be
    // compared as a whole and not by its beginning.
    const Case cases[] = {
        {"https://x.com/codex/status/1", true},
        {"https://www.twitter.com/codex/status/1", true},
        {"https://resets.example/api/resets", true},
        {"http://x.com/codex/status/1", false},
        {"https://x.com.evil.example/codex", false},
        {"https://evil.example/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
    };
    VelmoraResetSignalCardModel model;
    // The model holds the same signal that isOpenableResetLink is given below. Both need it,
    // because the feed address is accepted only as that signal's own URL.
    model.setInputs({std::nullopt, std::nullopt, s, AgentProvider::codex});
    QList<QUrl> opened;
    // Records the link instead of starting a browser and reports success, so a refusal seen in the
    // result of openLink comes from the model and not from the opener.
    model.setLinkOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    (void)model.card();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const QUrl url(QString::fromLatin1(c.url));
        EXPECT_EQ(isOpenableResetLink(url, s), c.opens);
        // Emptied for each case, so the count below belongs to this link alone.
        opened.clear();
        EXPECT_EQ(model.openLink(url), c.opens);
        // The return value is not enough: a refused link must never reach the opener, and an
        // accepted one must reach it exactly once.
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0);
    }
}

// A card on a page reads the published state of the relay model its host hands it: the stored
// reset signal and the Codex usage, the sample while no provider is switched on, and again when
// the reset data changes.
TEST(ResetSignalCardTest, ACardDrawsThePublishedStateOfItsRelayModel)
{
    EnglishLanguageScope english;
    // The clock is set in milliseconds, while kNow and the snapshot times count seconds.
    ManualClock clock(kNow * 1000);
    VelmoraPublishedState published;
    published.setEnabledProviders({AgentProvider::codex});
    const CodexUsageSnapshot usage = CodexUsageSnapshot::unavailable(QStringLiteral("Weekly limit"), kNow);
    published.setUsageByProvider({{AgentProvider::codex, usage}});
    const CodexResetSignalSnapshot first =
        signal(CodexResetSignalAvailability::fresh, {announcement("a", kNow - 7200, kNow + 40, CodexResetType::banked)});
    // Published before the card exists, so the first comparison covers the state a card finds when
    // it is loaded. The later changes cover updates to a card already on screen.
    published.setReset(VelmoraPublishedReset{first, {}});

    // Declared after the published state, so it is destroyed first. The QML items point at that
    // object and must not outlive it.
    QmlOffscreen view;
    velmora_symbol_image::install(view.engine());
    // A bare QtObject with a publishedState property plays the relay model, which shows that the
    // card needs nothing else from its host here. The published object travels from the root's
    // property through the relay to the card.
    ASSERT_TRUE(view.loadSource("import QtQuick\nimport Velmora.ResetViews\n"
                                "Item { id: root; property QtObject published\n"
                                "QtObject { id: relay; property QtObject publishedState: root.published }\n"
                                "ResetSignalCard { anchors.fill: parent; relayModel: relay } }",
                                {{QStringLiteral("published"), QVariant::fromValue<QObject*>(&published)}}, QSize(392, 340)))
        << view.errors().join(u'\n').toStdString();
    auto* shown = view.find("ResetSignalCard")->findChild<VelmoraResetSignalCardModel*>();
    ASSERT_TRUE(shown);
    // Confirms that the bindings have resolved to this very object. Without it a later mismatch
    // could come from a card that never got its source.
    ASSERT_EQ(shown->publishedState(), &published);
    shown->setClock(clock);
    shown->setTimeZone(QTimeZone::utc());

    // The same card with the same data given directly.
    const auto expected = [&](const std::optional<ResetSurfaceInputs>& inputs) {
        VelmoraResetSignalCardModel model;
        model.setClock(clock);
        model.setTimeZone(QTimeZone::utc());
        model.setWidth(shown->width());
        model.setHeight(shown->height());
        model.setFamily(shown->family());
        if (inputs)
            model.setInputs(*inputs);
        else
            model.setSample(true);
        return model.card();
    };
    // The usage and the signal are published by separate setters, and the card has to bring both
    // together with the enabled provider.
    EXPECT_EQ(shown->card(), expected(ResetSurfaceInputs{usage, CodexResetCreditsSnapshot{}, first, AgentProvider::codex}));

    const CodexResetSignalSnapshot second = signal(CodexResetSignalAvailability::stale, {}, QStringLiteral("Awaiting reset update"));
    // Nothing is set on the card or loaded again; it has to notice the change of the published
    // state by itself.
    published.setReset(VelmoraPublishedReset{second, {}});
    EXPECT_EQ(shown->card(), expected(ResetSurfaceInputs{usage, CodexResetCreditsSnapshot{}, second, AgentProvider::codex}));
    // Shows that the old and new signals really draw different cards. If they looked alike, the
    // equality above could not reveal a card that had kept its first signal.
    EXPECT_NE(shown->card(), expected(ResetSurfaceInputs{usage, CodexResetCreditsSnapshot{}, first, AgentProvider::codex}));

    // No provider switched on: the page previews the sample.
    published.setEnabledProviders({});
    // The usage and the second signal are still published at this point. The empty provider list
    // alone is what switches the card to the sample.
    EXPECT_EQ(shown->card(), expected(std::nullopt));
}

TEST(ResetCreditsCardTest, CountsExpiriesAndStates)
{
    EnglishLanguageScope english;
    using A = CodexResetCreditsAvailability;
    struct Case {
        const char* name;
        CodexResetCreditsSnapshot snapshot;
        std::int64_t now;
        QString count;
        QString caption;
        bool earliest;
        QString unavailable;
        const char* badge;
    };
    const auto with = [](A availability, std::optional<std::int64_t> count,
                         std::optional<QList<CodexResetCredit>> rows) { return credits(availability, count, rows); };
    // All rows are drawn at 1800. With expiries 2000 and 1500, the one at 1500 has passed but is
    // still named as the earliest, and the badge stays current because 2000 lies ahead. With 1000
    // and 1500 all listed credits have expired, so the badge turns stale while the count of 2
    // remains. The last row shows that badge and count are judged separately: a current snapshot
    // without a count keeps its badge but shows the unavailable title.
    const Case cases[] = {
        {"one credit", with(A::current, 1, std::nullopt), 1800, "1", "personal reset credit available", false, {}, "CURRENT"},
        {"none", with(A::current, 0, std::nullopt), 1800, "0", "personal reset credits available", false, {}, "CURRENT"},
        {"two", with(A::current, 2, QList<CodexResetCredit>{}), 1800, "2", "personal reset credits available", false, {},
         "CURRENT"},
        {"credits without expiry", with(A::current, 3, QList{credit(std::nullopt)}), 1800, "3",
         "personal reset credits available", false, {}, "CURRENT"},
        {"a passed expiry is still the earliest", with(A::current, 3, QList{credit(2000, 1), credit(1500, 1)}), 1800, "3",
         "personal reset credits available", true, {}, "CURRENT"},
        {"all listed expired", with(A::current, 2, QList{credit(1000, 1), credit(1500, 1)}), 1800, "2",
         "personal reset credits available", true, {}, "STALE"},
        {"unsupported", with(A::unsupported, std::nullopt, std::nullopt), 1800, {}, {}, false,
         "Reset credits are unsupported", "UNSUPPORTED"},
        {"error", with(A::error, std::nullopt, std::nullopt), 1800, {}, {}, false, "Reset credits could not be read",
         "ERROR"},
        {"current without a count", with(A::current, std::nullopt, std::nullopt), 1800, {}, {}, false,
         "Reset credits are unavailable", "CURRENT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto content = resetCreditsCardContent(c.snapshot, c.now, kEnglish, QTimeZone::utc());
        // An empty expected count means that the card has none. Zero is written as "0", so it is a
        // real count and must be shown, unlike a missing one.
        EXPECT_EQ(content.hasCount, !c.count.isEmpty());
        EXPECT_EQ(content.count, c.count);
        EXPECT_EQ(content.countCaption, c.caption);
        EXPECT_EQ(!content.earliestExpiry.isEmpty(), c.earliest);
        EXPECT_EQ(content.unavailableTitle, c.unavailable);
        EXPECT_EQ(content.badge.label, QString::fromLatin1(c.badge));
        EXPECT_EQ(content.sourceLine, QStringLiteral("Codex · read only"));
    }
    const auto earliest = resetCreditsCardContent(with(A::current, 3, QList{credit(2000, 1), credit(1500, 1)}), 1800,
                                                  kEnglish, QTimeZone::utc());
    // Goes through the same formatter as the card, so the test does not fix a date format. The
    // time must be 1500, although that credit is second in the list and has already passed at
    // 1800.
    EXPECT_EQ(earliest.earliestExpiry, resetTimestampText(1500, kEnglish, QTimeZone::utc()));
}

TEST(ResetCatalogPreviewTest, SampleDataAndFrames)
{
    const auto preview = expiryPreviewCredits(kNow);
    ASSERT_TRUE(preview.credits);
    EXPECT_EQ(preview.availableCount, 10);
    // Stops the test on a wrong size, since the lines below reach up to index 9 and QList does not
    // allow access past its end.
    ASSERT_EQ(preview.credits->size(), 10);
    EXPECT_EQ(preview.credits->at(0).expiresAtEpochSeconds, kNow + 86400);
    // Expiries are counted in whole days from the given time: index 0 lies one day ahead and index
    // 8 nine days, or 777600 seconds. The last credit has no expiry, so the preview also covers
    // that form.
    EXPECT_EQ(preview.credits->at(8).expiresAtEpochSeconds, kNow + 9 * 86400);
    EXPECT_FALSE(preview.credits->at(9).expiresAtEpochSeconds);
    // The samples are made once and kept.
    EXPECT_EQ(&reset_catalog_preview::sampleSignal(), &reset_catalog_preview::sampleSignal());
    EXPECT_EQ(reset_catalog_preview::sampleSignal().announcements.size(), 2);
    for (const auto& a : reset_catalog_preview::sampleSignal().announcements) {
        EXPECT_EQ(a.id.size(), 19);
        // The sample's links go through the same filter as those of a real feed, judged against
        // the sample's own signal.
        EXPECT_TRUE(isOpenableResetLink(QUrl(a.sourceURL), reset_catalog_preview::sampleSignal()));
    }
    EXPECT_EQ(reset_catalog_preview::sampleCredits().credits->first().expiresAtEpochSeconds, 1788592000);

    struct Case {
        VelmoraSurfaceID id;
        const char* identifier;
        bool content;
    };
    // The identifier is a fixed prefix followed by the surface's raw value. The last two surfaces
    // get an identifier as well but have no view to show, so their URL is empty.
    const Case cases[] = {
        {VelmoraSurfaceID::resetSignal, "ResetCatalogPreview.reset-signal", true},
        {VelmoraSurfaceID::resetCredits, "ResetCatalogPreview.reset-credits", true},
        {VelmoraSurfaceID::resetCreditExpiry, "ResetCatalogPreview.reset-credit-expiry", true},
        {VelmoraSurfaceID::raceToReset, "ResetCatalogPreview.race-to-reset", true},
        {VelmoraSurfaceID::weeklyUsage, "ResetCatalogPreview.weekly-usage", false},
        {VelmoraSurfaceID::resetGuidance, "ResetCatalogPreview.reset-guidance", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        VelmoraResetCatalogPreviewModel model;
        // The surface is passed as a plain integer, the same form in which the QML below sets it.
        model.setSurfaceID(static_cast<int>(c.id));
        EXPECT_EQ(model.identifier(), QString::fromLatin1(c.identifier));
        EXPECT_EQ(!model.viewURL().isEmpty(), c.content);
    }
}

// Every card and the catalog preview on screen: the badge and content by object name, and a
// screenshot of each state.
TEST(ResetCardsViewTest, CardsAndPreviewsOnScreen)
{
    EnglishLanguageScope english;
    ManualClock clock(kNow * 1000);
    // The names become part of the screenshot file names. A state without a value stands for
    // default inputs, not for the sample.
    const QList<std::pair<const char*, std::optional<ResetSurfaceInputs>>> signalStates{
        {"empty", std::nullopt},
        {"typical",
         ResetSurfaceInputs{std::nullopt, std::nullopt,
                            [] {
                                auto s = signal(CodexResetSignalAvailability::fresh,
                                                {announcement("a", kNow - 7200, kNow + 40, CodexResetType::banked)});
                                // The builder's fetch time of 1000 is replaced by one 30 seconds
                                // before the drawing time, well within the 600 seconds for which a
                                // feed counts as fresh.
                                s.fetchedAtEpochSeconds = kNow - 30;
                                return s;
                            }(),
                            AgentProvider::codex}},
        {"extreme",
         ResetSurfaceInputs{std::nullopt, std::nullopt,
                            signal(CodexResetSignalAvailability::stale,
                                   {announcement("a", kNow - 86400, kNow - 10, CodexResetType::regular)}),
                            AgentProvider::codex}},
    };
    for (const auto& [name, state] : signalStates) {
        SCOPED_TRACE(name);
        QmlOffscreen view;
        velmora_symbol_image::install(view.engine());
        ASSERT_TRUE(view.loadSource("import QtQuick\nimport Velmora.ViewKit\nimport Velmora.ResetViews\n"
                                    "Rectangle { color: VelmoraPalette.canvas\n"
                                    "ResetSignalCard { anchors.fill: parent; anchors.margins: 16 } }",
                                    {}, QSize(392, 340)))
            << view.errors().join(u'\n').toStdString();
        auto* model = view.find("ResetSignalCard")->findChild<VelmoraResetSignalCardModel*>();
        ASSERT_TRUE(model);
        model->setClock(clock);
        model->setTimeZone(QTimeZone::utc());
        model->setInputs(state.value_or(ResetSurfaceInputs{}));
        // The badge must have a text in the empty state too, where the card has no signal to
        // judge.
        EXPECT_FALSE(view.find("resetCardBadgeText")->property("text").toString().isEmpty());
        EXPECT_FALSE(view.saveScreenshot(QStringLiteral("reset_views_signal_card_%1").arg(QLatin1String(name))).isEmpty());
    }
    const QList<std::pair<const char*, std::optional<ResetSurfaceInputs>>> creditStates{
        {"empty", std::nullopt},
        {"typical", ResetSurfaceInputs{std::nullopt, currentCredits(2, {credit(kNow + 3 * kDay)}), std::nullopt,
                                       AgentProvider::codex}},
        {"extreme", ResetSurfaceInputs{std::nullopt, currentCredits(100, {credit(kNow - 60)}), std::nullopt,
                                       AgentProvider::codex}},
    };
    for (const auto& [name, state] : creditStates) {
        SCOPED_TRACE(name);
        QmlOffscreen view;
        velmora_symbol_image::install(view.engine());
        ASSERT_TRUE(view.loadSource("import QtQuick\nimport Velmora.ViewKit\nimport Velmora.ResetViews\n"
                                    "Rectangle { color: VelmoraPalette.canvas\n"
                                    "ResetCreditsCard { anchors.fill: parent; anchors.margins: 16 } }",
                                    {}, QSize(392, 340)))
            << view.errors().join(u'\n').toStdString();
        auto* model = view.find("ResetCreditsCard")->findChild<VelmoraResetCreditsCardModel*>();
        ASSERT_TRUE(model);
        model->setClock(clock);
        model->setTimeZone(QTimeZone::utc());
        model->setInputs(state.value_or(ResetSurfaceInputs{}));
        // The count item exists in each state, and only its visibility follows the data. The
        // lookup therefore has to find it even when the card is empty.
        EXPECT_EQ(view.find("resetCreditsCount")->isVisible(), state.has_value());
        EXPECT_FALSE(view.saveScreenshot(QStringLiteral("reset_views_credits_card_%1").arg(QLatin1String(name))).isEmpty());
    }
    // The weekly usage surface has no view of its own and is included on purpose: its preview must
    // still load, carry its identifier and report no errors.
    for (const auto id : {VelmoraSurfaceID::resetSignal, VelmoraSurfaceID::resetCredits, VelmoraSurfaceID::resetCreditExpiry,
                          VelmoraSurfaceID::raceToReset, VelmoraSurfaceID::weeklyUsage}) {
        SCOPED_TRACE(rawValue(id).toStdString());
        QmlOffscreen view;
        velmora_symbol_image::install(view.engine());
        ASSERT_TRUE(view.loadSource("import QtQuick\nimport Velmora.ResetViews\n"
                                    "Item { ResetCatalogPreview { anchors.fill: parent; surfaceID: "
                                        + QByteArray::number(static_cast<int>(id)) + " } }",
                                    {}, QSize(396, 380)))
            << view.errors().join(u'\n').toStdString();
        EXPECT_TRUE(view.find(QStringLiteral("ResetCatalogPreview.") + rawValue(id)));
        // A load that succeeded is not enough here; the list of errors must be empty as well.
        EXPECT_TRUE(view.errors().isEmpty()) << view.errors().join(u'\n').toStdString();
        EXPECT_FALSE(view.saveScreenshot(QStringLiteral("reset_views_preview_%1").arg(rawValue(id))).isEmpty());
    }
}

} // namespace

namespace {

// One card with one state. The name labels failures and goes into the screenshot's file name. The
// card string is used both as the QML type to create and as the object name to look up, so the two
// must stay equal.
struct CardCase {
    const char* name;
    const char* card;  // the root item
    ResetSurfaceInputs inputs;
};

// Later tests pick entries by position: 1 is the banked signal, 3 the two credits and 4 the
// hundred. Add new cases at the end, or adjust those indexes. The list is built anew on each call,
// so a test may change its copy.
QList<CardCase> cardCases()
{
    auto banked = signal(CodexResetSignalAvailability::fresh,
                         {announcement("a", kNow - 7200, kNow + kHour, CodexResetType::banked)});
    // Replaces the builder's short sentence with one long enough to make the card wrap or shorten
    // it, which is what the layout checks are about.
    banked.announcements.first().text = QStringLiteral(
        "Usage limits were reset for paid users of ChatGPT Work and Codex; banked credits stay available.");
    banked.fetchedAtEpochSeconds = kNow - 30;
    // Three digits make the count wide, and the nearer of the two expiries is only 40 seconds
    // ahead.
    auto hundred = currentCredits(100, {credit(kNow + 40), credit(kNow + kDay)});
    return {
        {"signal, none", "ResetSignalCard", {std::nullopt, std::nullopt, signal(CodexResetSignalAvailability::unavailable)}},
        {"signal, banked", "ResetSignalCard", {std::nullopt, std::nullopt, banked}},
        {"signal, passed", "ResetSignalCard",
         {std::nullopt, std::nullopt,
          signal(CodexResetSignalAvailability::stale,
                 {announcement("a", kNow - 86400, kNow - 10, CodexResetType::regular)})}},
        {"credits, two", "ResetCreditsCard", {std::nullopt, currentCredits(2, {credit(kNow + 3 * kDay)}), std::nullopt}},
        {"credits, a hundred", "ResetCreditsCard", {std::nullopt, hundred, std::nullopt}},
        {"credits, unsupported", "ResetCreditsCard",
         {std::nullopt, credits(CodexResetCreditsAvailability::unsupported, std::nullopt, std::nullopt), std::nullopt}},
    };
}

// Loads a card filling a window of `size` with the state's inputs at kNow.
VelmoraResetSurfaceModel* loadCard(QmlOffscreen& view, const CardCase& c, QSize size, const Clock& clock)
{
    // Has to come before the load, since the card's images ask the engine for this provider as
    // soon as they are created.
    velmora_symbol_image::install(view.engine());
    const QByteArray qml = QByteArray("import QtQuick\nimport Velmora.ViewKit\nimport Velmora.ResetViews\n"
                                      "Rectangle { color: VelmoraPalette.canvas\n")
                           + c.card + " { anchors.fill: parent } }";
    if (!view.loadSource(qml, {}, size)) {
        // The fatal gtest assertions work only in functions returning void, so the failure is
        // recorded here and the null result lets the caller's ASSERT_TRUE end the test.
        ADD_FAILURE() << view.errors().join(u'\n').toStdString();
        return nullptr;
    }
    // Searches for the base class of both card models, so one loader serves both cards. The model
    // belongs to the loaded item, so the returned pointer is valid only while the view lives.
    auto* model = view.find(QString::fromLatin1(c.card))->findChild<VelmoraResetSurfaceModel*>();
    if (!model)
        return nullptr;
    model->setClock(clock);
    model->setTimeZone(QTimeZone::utc());
    model->setInputs(c.inputs);
    return model;
}

} // namespace

namespace {

// Every text of a card on screen lies inside the content: the 18 inset, below the 28 high header
// and its 12 of spacing. Returns how many texts are shown.
int expectTextsInsideCard(QmlOffscreen& view, QSize size)
{
    // Holds the names of both cards. Those that the loaded card lacks or hides are skipped, so the
    // caller must check that the returned number is above zero; otherwise a blank card would pass.
    static const QStringList texts{"resetSignalTitle",     "resetSignalSubtitle",     "resetSignalAnnouncedAt",
                                   "resetSignalText",      "resetSignalBankedNote",   "resetSignalMessage",
                                   "resetSignalPostLink",  "resetSignalHistoryLink",  "resetSignalFooter",
                                   "resetCreditsCount",    "resetCreditsCountCaption", "resetCreditsEarliest",
                                   "resetCreditsEarliestTime", "resetCreditsUnavailable", "resetCreditsMessage",
                                   "resetCreditsSource"};
    // The top is 18 + 28 + 12 = 58. The width loses two insets, 36, and the height loses 58 above
    // and 18 below, 76 in all. A card of 170 x 170 thus leaves 134 x 94 for its texts.
    const QRectF content(18, 58, size.width() - 36, size.height() - 76);
    int shown = 0;
    for (const auto& name : texts) {
        QQuickItem* item = view.find(name);
        if (!item || !item->isVisible())
            continue;
        ++shown;
        // An item's own position is relative to its parent, so the rectangle is mapped to the
        // scene. The card fills the window, which makes scene and card coordinates the same.
        const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        // Half a pixel of slack on each side allows for fractional positions from centring and
        // text measuring.
        EXPECT_TRUE(content.adjusted(-0.5, -0.5, 0.5, 0.5).contains(rect))
            << name.toStdString() << " at " << rect.x() << ", " << rect.y() << " " << rect.width() << " x "
            << rect.height();
    }
    // The header: the badge keeps clear of the icon and shows its whole label; a shown title has room for more than an ellipsis and stops before the badge.
    const auto sceneRect = [](QQuickItem* item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    };
    QQuickItem* icon = view.find(u"resetCardIcon"_qs);
    QQuickItem* badge = view.find(u"resetCardBadge"_qs);
    QQuickItem* badgeText = view.find(u"resetCardBadgeText"_qs);
    QQuickItem* title = view.find(u"resetCardTitle"_qs);
    // A hidden badge skips the header checks altogether. The title is checked separately below,
    // because a narrow card may hide it and keep the badge.
    if (icon && badge && badgeText && title && badge->isVisible()) {
        EXPECT_GE(sceneRect(badge).left(), sceneRect(icon).right() + 4);
        // The badge must end at the right inset of 18, with the same half pixel of slack as the
        // texts.
        EXPECT_LE(sceneRect(badge).right(), size.width() - 18 + 0.5);
        // Every widget size has room for the whole label at some size of its type.
        EXPECT_FALSE(badgeText->property("truncated").toBool()) << badgeText->property("text").toString().toStdString();
        if (title->isVisible()) {
            EXPECT_GE(title->width(), 48);
            EXPECT_LE(sceneRect(title).right(), sceneRect(badge).left());
        }
    }
    return shown;
}

// The comma with its space is replaced before single spaces, otherwise the comma would stay in the
// file name. "credits, a hundred" at 364 x 382 gives reset_views_card_credits_a_hundred_364x382. A
// language must bring its own trailing underscore, so that an empty one leaves no gap.
QString shotName(const char* language, const char* name, QSize size)
{
    return QStringLiteral("reset_views_card_%1%2_%3x%4")
        .arg(QLatin1String(language), QString::fromLatin1(name).replace(u", "_qs, u"_"_qs).replace(u' ', u'_'))
        .arg(size.width())
        .arg(size.height());
}

} // namespace

TEST(ResetCardsViewTest, EveryTextStaysInsideTheCardAtEveryWidgetSize)
{
    EnglishLanguageScope english;
    ManualClock clock(kNow * 1000);
    const QSize sizes[] = {{170, 170}, {364, 170}, {364, 382}, {762, 382}};
    for (const auto& size : sizes) {
        for (const auto& c : cardCases()) {
            SCOPED_TRACE(::testing::Message() << size.width() << " x " << size.height() << ", " << c.name);
            QmlOffscreen view;
            ASSERT_TRUE(loadCard(view, c, size, clock));
            // Taken before the positions are checked, so a case whose texts do not fit still
            // leaves a picture to look at.
            EXPECT_FALSE(view.saveScreenshot(shotName("", c.name, size)).isEmpty());
            EXPECT_GT(expectTextsInsideCard(view, size), 0);
        }
    }
}

TEST(ResetCardsViewTest, LongJapaneseAndThaiTextsFitToo)
{
    ManualClock clock(kNow * 1000);
    // Both scripts are written without spaces between words, so wrapping cannot rely on spaces as
    // it does in English. Thai also stacks marks above and below its letters, which makes its
    // lines taller.
    const struct {
        const char* code;
        const char* text;
    } languages[] = {
        {"ja", "有料ユーザーの利用上限がリセットされました。次の週の枠は今から始まり、保存されたクレジットは引き続き利用できます。"},
        {"th", "ขีดจำกัดการใช้งานของผู้ใช้แบบชำระเงินถูกรีเซ็ตแล้ว และเครดิตที่เก็บไว้ยังคงใช้ได้ตามปกติในสัปดาห์นี้"},
    };
    for (const auto& language : languages) {
        // Lives for one pass of the loop, so each language is undone before the next is set.
        LanguageScope scope(QString::fromLatin1(language.code));
        auto cases = cardCases();
        // Entry 1 is the signal with an announcement and entry 4 the credits with a count. Both
        // optionals are filled in those entries, which makes the direct access valid; at another
        // index it might not be.
        cases[1].inputs.signal->announcements.first().text = QString::fromUtf8(language.text);
        cases[4].inputs.credits->message = QString::fromUtf8(language.text);
        for (const QSize size : {QSize(170, 170), QSize(364, 382)}) {
            // Only the two entries that received the long text are drawn.
            for (const int i : {1, 4}) {
                SCOPED_TRACE(::testing::Message() << language.code << " " << size.width() << " x " << size.height()
                                                  << ", " << cases[i].name);
                QmlOffscreen view;
                ASSERT_TRUE(loadCard(view, cases[i], size, clock));
                // The temporary byte array lives until the end of the whole expression, and
                // shotName copies the characters into its own string, so the raw pointer stays
                // valid long enough.
                EXPECT_FALSE(view.saveScreenshot(shotName((QByteArray(language.code) + "_").constData(), cases[i].name, size))
                                 .isEmpty());
                EXPECT_GT(expectTextsInsideCard(view, size), 0);
            }
        }
    }
}

TEST(ResetCardsViewTest, CardsDrawTheirSymbols)
{
    EnglishLanguageScope english;
    ManualClock clock(kNow * 1000);
    // The table below keeps references into this list, so it must stay alive and unchanged while
    // the loop runs. Being const, it also hands out elements without detaching.
    const auto cases = cardCases();
    struct Symbol {
        const CardCase& card;
        const char* item;
        double side;
    };
    // The banked signal has an announcement and so shows both link symbols; the credits card shows
    // one beside its source line. Each item has a fixed side, which is checked apart from the
    // image inside it.
    const Symbol symbols[] = {
        {cases[1], "resetCardIcon", 20},
        {cases[1], "resetSignalPostLinkSymbol", 12},
        {cases[1], "resetSignalHistoryLinkSymbol", 12},
        {cases[3], "resetCardIcon", 20},
        {cases[3], "resetCreditsSourceSymbol", 11},
    };
    for (const auto& s : symbols) {
        SCOPED_TRACE(::testing::Message() << s.card.name << ", " << s.item);
        QmlOffscreen view;
        ASSERT_TRUE(loadCard(view, s.card, QSize(364, 382), clock));
        QQuickItem* icon = view.find(QString::fromLatin1(s.item));
        // Ends the test here, since the checks that follow use the pointer.
        ASSERT_NE(icon, nullptr);
        EXPECT_TRUE(icon->isVisible());
        EXPECT_DOUBLE_EQ(icon->width(), s.side);
        EXPECT_DOUBLE_EQ(icon->height(), s.side);
        EXPECT_FALSE(icon->property("source").toUrl().isEmpty());
        // 1: Image.Ready, the provider drew the icon.
        EXPECT_EQ(icon->property("status").toInt(), 1);
    }
}
