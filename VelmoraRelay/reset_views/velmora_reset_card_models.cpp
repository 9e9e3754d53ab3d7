#include "VelmoraRelay/reset_views/velmora_reset_card_models.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_palette.h"
#include "VelmoraRelay/reset/reset_time.h"
#include "VelmoraRelay/reset_views/velmora_reset_cards.h"

#include <QDesktopServices>

namespace velmora {

namespace {

QVariantMap badgeMap(const ResetCardBadge& badge)
{
    return {{"label", badge.label}, {"color", badge.color}, {"fill", badge.fill}};
}

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

// The colours every card shares.
QVariantMap cardColors()
{
    return {{"secondary", withOpacity(VelmoraSystemColor::white(), 0.6)},
            {"tertiary", withOpacity(VelmoraSystemColor::white(), 0.4)},
            {"cyan", VelmoraSystemColor::cyan()},
            {"purple", VelmoraSystemColor::purple()},
            {"cardFill", withOpacity(VelmoraPalette::panelRaised(), 0.72)},
            {"cardStroke", withOpacity(VelmoraSystemColor::white(), 0.08)}};
}

} // namespace

void VelmoraResetSignalCardModel::setLinkOpener(LinkOpener opener) { m_opener = std::move(opener); }

bool VelmoraResetSignalCardModel::openLink(const QUrl& url)
{
    if (!isOpenableResetLink(url, m_shown))
        return false;
    return m_opener ? m_opener(url) : QDesktopServices::openUrl(url);
}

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
        const auto link = parsedResetLink(a.sourceURL);
        history.append(QVariantMap{
            {"id", a.id},
            {"text", a.text},
            {"time", resetTimestampText(a.announcedAtEpochSeconds, context.locale, context.timeZone)},
            {"linkLabel", link ? resetLinkLabel(snapshot.sourceName, *link) : QString()},
            {"link", link.value_or(QUrl())},
        });
    }
    auto map = cardColors();
    map.insert({
        {"badge", badgeMap(c.badge)},
        {"cardTitle", c.cardTitle},
        {"icon", QStringLiteral("antenna.radiowaves.left.and.right")},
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
        {"historyTitle", localizedText(u"Latest Announcements")},
        {"historyRowTitle", localizedText(u"Global reset announcement")},
        {"historyEmptyTitle", localizedText(u"No announcements")},
        {"historyEmptyDetail", localizedText(u"The unofficial feed is unavailable.")},
        {"backLabel", localizedText(u"Back")},
    });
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
        return file("RaceToResetSurface");
    case VelmoraSurfaceID::resetGuidance:
        return file("ResetGuidanceSurface");
    default:
        return {};
    }
}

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
    if (id == VelmoraSurfaceID::resetGuidance || m_surfaceID < 0
        || m_surfaceID >= velmora_surface_id::allCases().size())
        return {};
    return resetSurfaceViewURL(id);
}

QString VelmoraResetCatalogPreviewModel::identifier() const
{
    const auto& all = velmora_surface_id::allCases();
    if (m_surfaceID < 0 || m_surfaceID >= all.size())
        return QStringLiteral("ResetCatalogPreview.");
    return QStringLiteral("ResetCatalogPreview.") + rawValue(all[m_surfaceID]);
}

QColor VelmoraResetCatalogPreviewModel::background() const { return srgbColor(0.03, 0.08, 0.13); }

} // namespace velmora
