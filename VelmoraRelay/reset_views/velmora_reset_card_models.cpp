/*
 * Builds the maps that QML reads for the reset signal and reset credits cards, and picks the QML
 * page for a reset surface. For each card, compute turns the snapshot into content texts and the
 * texts into blocks with sizes and drop orders, and has the shared layout place them. An empty
 * text is what hides a block, so the block lists keep their length. The signal card's compute also
 * stores the snapshot it drew, and openLink checks against that one, so a link is judged by the
 * latest computed card.
 */
#include "VelmoraRelay/reset_views/velmora_reset_card_models.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/reset_time.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/reset_views/velmora_reset_card_layout.h"
#include "VelmoraRelay/reset_views/velmora_reset_cards.h"

#include <QDesktopServices>

namespace velmora {

namespace {

QVariantMap badgeMap(const ResetCardBadge& badge)
{
    return {{"label", badge.label}, {"color", badge.color}, {"fill", badge.fill}};
}

// Replaces the alpha instead of multiplying it, so a colour that was already translucent loses its
// own value.
QColor cardModelOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

// The colours every card shares.
QVariantMap cardColors()
{
    return {{"secondary", cardModelOpacity(VelmoraSystemColor::white(), 0.6)},
            {"tertiary", cardModelOpacity(VelmoraSystemColor::white(), 0.4)},
            {"cyan", VelmoraSystemColor::cyan()},
            {"purple", VelmoraSystemColor::purple()},
            {"cardFill", cardModelOpacity(VelmoraPalette::panelRaised(), 0.72)},
            {"cardStroke", cardModelOpacity(VelmoraSystemColor::white(), 0.08)}};
}

// Leaves the struct's defaults in place: as many lines as needed, no shrinking, and a drop order
// of 0, which keeps the block until the layout has no ordered block left to drop. Callers set the
// rest afterwards.
ResetCardTextBlock block(const char* key, const QString& text, double pointSize, int weight)
{
    ResetCardTextBlock b;
    b.key = QString::fromLatin1(key);
    b.text = text;
    b.pointSize = pointSize;
    b.weight = weight;
    return b;
}

// A one-line text that shrinks to fit the width down to `minimumScale`.
ResetCardTextBlock line(const char* key, const QString& text, double pointSize, int weight, double minimumScale)
{
    auto b = block(key, text, pointSize, weight);
    b.maximumLines = 1;
    b.minimumScale = minimumScale;
    return b;
}

// What both cards' QML reads of the frame: the header's icon frame and the content rectangle.
void insertFrame(QVariantMap& map, const ResetCardLayout& layout, const ResetCardHeaderLayout& header)
{
    // Inserting a whole map overwrites equal keys, so a card must not use names such as layout,
    // header or inset for its own values.
    map.insert({{"layout", layout.toVariantMap()},
                {"header", header.toVariantMap()},
                {"iconFrame", layout.iconFrame.width()},
                {"iconSide", layout.iconSide},
                {"inset", kResetCardInset},
                {"headerHeight", kResetCardHeaderHeight},
                {"headerSpacing", kResetCardHeaderSpacing},
                {"contentRect", layout.content}});
}

} // namespace

// Every card lists all its blocks; a block whose text is empty is not shown. When a card is too
// small, the blocks with the highest drop order go first.
QList<ResetCardTextBlock> resetSignalCardBlocks(const ResetSignalCardContent& c)
{
    // The flag splits the card: with an announcement its texts are passed on and the message is
    // emptied, without one it is the other way round. The title and the footer ignore it.
    const bool a = c.hasAnnouncement;
    const auto only = [](bool shown, const QString& text) { return shown ? text : QString(); };
    auto subtitle = block("subtitle", only(a, c.subtitle), 15, kResetSemibold);
    auto announced = line("announcedAt", only(a, c.announcedAt), 12, kResetRegular, 0.8);
    announced.dropOrder = 4;
    auto text = block("text", only(a, c.text), 13, kResetRegular);
    text.maximumLines = 4;
    // An order above 0 means the text goes whole before the layout starts to take lines away, so
    // it is not trimmed below its limit of 4 first. The banked note goes first (5), then the time
    // (4), the footer (3), the post link (2) and this text (1).
    text.dropOrder = 1;
    auto banked = block("bankedNote", only(a, c.bankedNote), 12, kResetRegular);
    banked.dropOrder = 5;
    auto message = block("message", only(!a, c.message), 13, kResetRegular);
    auto post = line("postLink", only(a, c.postLinkLabel), 12, kResetSemibold, 0.8);
    post.symbolSide = 12;
    post.bottom = true;
    post.dropOrder = 2;
    auto history = line("historyLink", only(a, c.historyLinkLabel), 12, kResetSemibold, 0.8);
    history.symbolSide = 12;
    history.bottom = true;
    // When the post link is hidden or dropped there is no line to continue, and the history link
    // starts a row itself.
    history.joinsPrevious = true;
    auto footer = line("footer", c.footerLabel, 11, kResetRegular, 0.8);
    footer.bottom = true;
    footer.spacingBefore = 8;
    footer.dropOrder = 3;
    auto title = block("title", c.title, 20, kResetBold);
    // The title wraps, so the scale serves its widest word: when a word is wider than the line,
    // the whole title shrinks, to 14 at the least. A title without spaces keeps 20 and breaks
    // between characters.
    title.minimumScale = 0.7;
    // The order here is the order from top to bottom. The history link must come right after the
    // post link to share its line, and the title comes first because the layout gives up the first
    // top block last.
    QList<ResetCardTextBlock> blocks{title, subtitle, announced, text, banked, message, post, history, footer};
    for (auto& b : blocks)
        b.objectName = QStringLiteral("resetSignal") + b.key.left(1).toUpper() + b.key.mid(1);
    return blocks;
}

QList<ResetCardTextBlock> resetCreditsCardBlocks(const ResetCreditsCardContent& c)
{
    const bool n = c.hasCount;
    const auto only = [](bool shown, const QString& text) { return shown ? text : QString(); };
    auto count = line("count", only(n, c.count), 48, kResetBold, 0.5);
    // The number gives way before any text is dropped: from 48 it shrinks by 4.8 a step, to 24 at
    // the least.
    count.shrinksForHeight = true;
    auto caption = line("earliestCaption", only(n, c.earliestExpiryCaption), 12, kResetBold, 0.8);
    caption.dropOrder = 1;
    // The time is shown only with its caption, and as both have a drop order of 1 they also go in
    // the same pass. It must directly follow the caption in the list, which joinsPrevious relies
    // on.
    auto time = line("earliestTime", only(n && !c.earliestExpiryCaption.isEmpty(), c.earliestExpiry), 12,
                     kResetRegular, 0.8);
    time.joinsPrevious = true;
    time.dropOrder = 1;
    auto unavailable = block("unavailableTitle", only(!n, c.unavailableTitle), 20, kResetBold);
    unavailable.minimumScale = 0.7;
    // Unlike on the signal card, the message does not depend on the flag. It is the first to go
    // when room is short, before the source line.
    auto message = block("message", c.message, 13, kResetRegular);
    message.dropOrder = 3;
    auto source = line("source", c.sourceLine, 11, kResetRegular, 0.8);
    source.symbolSide = 11;
    source.bottom = true;
    source.dropOrder = 2;
    QList<ResetCardTextBlock> blocks{
        count, block("countCaption", only(n, c.countCaption), 15, kResetSemibold), caption, time, unavailable, message,
        source};
    // Object names are looked up by key here, not built from it as on the signal card. A block
    // whose key has no entry keeps an empty object name, so a new block needs an entry too.
    const QList<std::pair<const char*, const char*>> names{
        {"count", "resetCreditsCount"},         {"countCaption", "resetCreditsCountCaption"},
        {"earliestCaption", "resetCreditsEarliest"}, {"earliestTime", "resetCreditsEarliestTime"},
        {"unavailableTitle", "resetCreditsUnavailable"}, {"message", "resetCreditsMessage"},
        {"source", "resetCreditsSource"}};
    for (auto& b : blocks)
        for (const auto& [key, name] : names)
            if (b.key == QLatin1String(key))
                b.objectName = QString::fromLatin1(name);
    return blocks;
}

void VelmoraResetSignalCardModel::setLinkOpener(LinkOpener opener) { m_opener = std::move(opener); }

// A refused URL returns false without reaching the opener; otherwise the result is what the opener
// reports. With no opener set, the desktop's handler is used.
bool VelmoraResetSignalCardModel::openLink(const QUrl& url)
{
    if (!isOpenableResetLink(url, m_shown))
        return false;
    return m_opener ? m_opener(url) : QDesktopServices::openUrl(url);
}

// The time argument is not used. The values are given by position and so depend on the order of
// the struct's members.
ResetSurfaceInputs VelmoraResetSignalCardModel::sampleInputs(std::int64_t) const
{
    return {std::nullopt, std::nullopt, reset_catalog_preview::sampleSignal(), AgentProvider::codex};
}

QVariantMap VelmoraResetSignalCardModel::compute(const Context& context) const
{
    const auto snapshot = context.inputs.signal.value_or(CodexResetSignalSnapshot{});
    // Links are checked against the snapshot on show.
    const_cast<VelmoraResetSignalCardModel*>(this)->m_shown = snapshot;
    const auto now = reset_time::wholeSeconds(context.now);
    const auto c = resetSignalCardContent(snapshot, now, context.locale, context.timeZone);
    QVariantList history;
    for (const auto& a : resetAnnouncementHistory(snapshot)) {
        // An announcement whose link does not parse stays in the history: its label and URL are
        // empty and hasLink is false.
        const auto link = parsedResetLink(a.sourceURL);
        history.append(QVariantMap{
            {"id", a.id},
            {"text", a.text},
            {"time", resetTimestampText(a.announcedAtEpochSeconds, context.locale, context.timeZone)},
            {"linkLabel", link ? resetLinkLabel(snapshot.sourceName, *link) : QString()},
            {"hasLink", link.has_value()},
            {"link", link.value_or(QUrl())},
        });
    }
    auto map = cardColors();
    map.insert({
        {"badge", badgeMap(c.badge)},
        {"cardTitle", c.cardTitle},
        {"icon", QStringLiteral("antenna.radiowaves.left.and.right")},
        {"iconSource", velmora_symbol_image::url(u"antenna.radiowaves.left.and.right", VelmoraSystemColor::cyan())},
        {"postLinkSymbol", velmora_symbol_image::url(u"arrow.up.right", VelmoraSystemColor::cyan())},
        {"historyLinkSymbol", velmora_symbol_image::url(u"clock.arrow.circlepath", VelmoraSystemColor::cyan())},
        {"historyEmptySymbol", velmora_symbol_image::url(u"antenna.radiowaves.left.and.right.slash",
                                                         cardModelOpacity(VelmoraSystemColor::white(), 0.6))},
        {"accent", VelmoraSystemColor::cyan()},
        {"hasAnnouncement", c.hasAnnouncement},
        {"title", c.title},
        {"subtitle", c.subtitle},
        {"announcedAt", c.announcedAt},
        {"text", c.text},
        {"bankedNote", c.bankedNote},
        {"message", c.message},
        {"postLinkLabel", c.postLinkLabel},
        {"postLink", c.postLink},
        {"historyLinkLabel", c.historyLinkLabel},
        {"footerLabel", c.footerLabel},
        {"footerLink", c.footerLink},
        {"history", history},
        {"historyEmpty", history.isEmpty()},
        {"historyTitle", localizedText(u"Latest Announcements")},
        {"historyRowTitle", localizedText(u"Global reset announcement")},
        {"historyEmptyTitle", localizedText(u"No announcements")},
        {"historyEmptyDetail", localizedText(u"The unofficial feed is unavailable.")},
        {"backLabel", localizedText(u"Back")},
    });
    // The blocks come from the same c that filled the map, so sizes and line counts belong to the
    // texts drawn. A text changed in only one of the two would no longer match its rectangle.
    insertFrame(map, layoutResetCard(context.area, resetSignalCardBlocks(c), context.measure),
                layoutResetCardHeader(context.area, c.cardTitle, c.badge.label, context.measure));
    return map;
}

ResetSurfaceInputs VelmoraResetCreditsCardModel::sampleInputs(std::int64_t) const
{
    return {std::nullopt, reset_catalog_preview::sampleCredits(), std::nullopt, AgentProvider::codex};
}

QVariantMap VelmoraResetCreditsCardModel::compute(const Context& context) const
{
    const auto snapshot = context.inputs.credits.value_or(CodexResetCreditsSnapshot{});
    const auto now = reset_time::wholeSeconds(context.now);
    const auto c = resetCreditsCardContent(snapshot, now, context.locale, context.timeZone);
    auto map = cardColors();
    map.insert({
        {"badge", badgeMap(c.badge)},
        {"cardTitle", c.cardTitle},
        {"icon", QStringLiteral("arrow.counterclockwise.circle.fill")},
        {"iconSource", velmora_symbol_image::url(u"arrow.counterclockwise.circle.fill", VelmoraSystemColor::purple())},
        {"sourceSymbol", velmora_symbol_image::url(u"lock.shield", cardModelOpacity(VelmoraSystemColor::white(), 0.4))},
        {"accent", VelmoraSystemColor::purple()},
        {"hasCount", c.hasCount},
        {"count", c.count},
        {"countCaption", c.countCaption},
        {"earliestExpiryCaption", c.earliestExpiryCaption},
        {"earliestExpiry", c.earliestExpiry},
        {"unavailableTitle", c.unavailableTitle},
        {"message", c.message},
        {"sourceLine", c.sourceLine},
    });
    // Both calls take the whole card's area, since each subtracts the inset itself; passing an
    // inner area would take it off twice.
    insertFrame(map, layoutResetCard(context.area, resetCreditsCardBlocks(c), context.measure),
                layoutResetCardHeader(context.area, c.cardTitle, c.badge.label, context.measure));
    return map;
}

QUrl resetSurfaceViewURL(VelmoraSurfaceID surfaceID)
{
    const auto file = [](const char* name) {
        return QUrl(QStringLiteral("qrc:/qt/qml/Velmora/ResetViews/qml/%1.qml").arg(QLatin1String(name)));
    };
    switch (surfaceID) {
    case VelmoraSurfaceID::resetSignal:
        return file("ResetSignalCard");
    case VelmoraSurfaceID::resetCredits:
        return file("ResetCreditsCard");
    case VelmoraSurfaceID::resetCreditExpiry:
        return file("ResetCreditScheduleSurface");
    case VelmoraSurfaceID::raceToReset:
        return file("VelmoraRaceToResetView");
    case VelmoraSurfaceID::resetGuidance:
        return file("ResetGuidanceSurface");
    default:
        return {};
    }
}

// The race and the schedule have widget pages of their own. Other surfaces fall back to their card
// page, and one without a page gets an empty URL.
QUrl resetWidgetViewURL(VelmoraSurfaceID surfaceID)
{
    switch (surfaceID) {
    case VelmoraSurfaceID::raceToReset:
        return QUrl(QStringLiteral("qrc:/qt/qml/Velmora/ResetViews/qml/RaceToResetWidget.qml"));
    case VelmoraSurfaceID::resetCreditExpiry:
        return QUrl(QStringLiteral("qrc:/qt/qml/Velmora/ResetViews/qml/ResetCreditScheduleWidget.qml"));
    default:
        return resetSurfaceViewURL(surfaceID);
    }
}

// Any id is stored, in range or not; viewURL and identifier check it when they are read. Setting
// the same id again emits nothing.
void VelmoraResetCatalogPreviewModel::setSurfaceID(int id)
{
    if (id == m_surfaceID)
        return;
    m_surfaceID = id;
    emit changed();
}

QUrl VelmoraResetCatalogPreviewModel::viewURL() const
{
    // The preview shows the four reset surfaces of the catalog; the guidance is not among them.
    const auto id = velmora_surface_id::allCases().value(m_surfaceID);
    // value() gives a default for an index out of range, and that default could be a real surface,
    // so the index itself is tested before id picks a page.
    if (id == VelmoraSurfaceID::resetGuidance || m_surfaceID < 0
        || m_surfaceID >= velmora_surface_id::allCases().size())
        return {};
    return resetSurfaceViewURL(id);
}

QString VelmoraResetCatalogPreviewModel::identifier() const
{
    const auto& all = velmora_surface_id::allCases();
    // The test must come before the indexing below, which needs a valid index; an id out of range
    // gives the bare prefix.
    if (m_surfaceID < 0 || m_surfaceID >= all.size())
        return QStringLiteral("ResetCatalogPreview.");
    return QStringLiteral("ResetCatalogPreview.") + rawValue(all[m_surfaceID]);
}

QColor VelmoraResetCatalogPreviewModel::background() const { return srgbColor(0.03, 0.08, 0.13); }

} // namespace velmora

#include "moc_velmora_reset_card_models.cpp"
