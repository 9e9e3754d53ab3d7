/*
 * Derives the sidebar's localized titles, colours and category rows from one stored section,
 * computing them afresh on each read. A choice makes a round trip: selectSection only emits
 * sectionSelected, and the highlight moves once the host writes the section back through
 * setSectionRawValue, whose changed signal makes QML read the bound values again.
 */
#include "VelmoraRelay/cleanup_views/velmora_storage_sidebar_model.h"

#include "VelmoraRelay/cleanup_views/velmora_storage_texts.h"
#include "VelmoraRelay/model/localized_text.h"

namespace velmora {

namespace {

QColor sidebarWhite(double opacity)
{
    QColor color(Qt::white);
    // Opacity runs from 0 to 1, so 0.62 gives an alpha of about 158 out of 255.
    color.setAlphaF(float(opacity));
    return color;
}

} // namespace

ViduzaStorageSidebarModel::ViduzaStorageSidebarModel(QObject* parent) : QObject(parent) {}

QString ViduzaStorageSidebarModel::sectionRawValue() const { return viduza_storage_texts::sectionRawValue(m_section); }

void ViduzaStorageSidebarModel::setSectionRawValue(const QString& raw)
{
    const auto section = viduza_storage_texts::sectionFromRawValue(raw);
    // An unknown raw value keeps the current section. An equal one returns before the signal, so a
    // binding that writes the same value back cannot set off another round of updates.
    if (!section || *section == m_section)
        return;
    m_section = *section;
    emit changed();
}

QString ViduzaStorageSidebarModel::backTitle() const { return localizedText(u"Back to Overview"); }
QString ViduzaStorageSidebarModel::hideSidebarLabel() const { return localizedText(u"Hide sidebar"); }
QString ViduzaStorageSidebarModel::overviewTitle() const { return localizedText(u"Storage overview"); }

QColor ViduzaStorageSidebarModel::overviewColor() const
{
    return m_section.kind == ViduzaStorageSection::Kind::overview ? primaryTextColor() : secondaryTextColor();
}

QString ViduzaStorageSidebarModel::worktreesTitle() const { return localizedText(u"Worktree groups"); }
QString ViduzaStorageSidebarModel::otherStorageTitle() const { return localizedText(u"OTHER STORAGE"); }

QVariantList ViduzaStorageSidebarModel::rows() const
{
    QVariantList rows;
    for (const ViduzaStorageCategory category : viduza_storage_category::shownCases()) {
        // Compares whole sections, so no category row is selected while the overview is shown;
        // overviewColor highlights that entry instead.
        const bool selected = m_section == ViduzaStorageSection::ofCategory(category);
        rows << QVariantMap{{QStringLiteral("section"), rawValue(category)},
                            {QStringLiteral("title"), viduza_storage_category::title(category)},
                            {QStringLiteral("symbol"), viduza_storage_category::symbolName(category)},
                            {QStringLiteral("isSelected"), selected},
                            {QStringLiteral("color"), selected ? primaryTextColor() : secondaryTextColor()},
                            {QStringLiteral("objectName"), QStringLiteral("ViduzaStorageSidebar.") + rawValue(category)},
                            {QStringLiteral("titleObjectName"), QStringLiteral("ViduzaStorageSidebar.") + rawValue(category) + QStringLiteral(".title")}};
    }
    return rows;
}

QColor ViduzaStorageSidebarModel::primaryTextColor() const { return QColor(Qt::white); }
QColor ViduzaStorageSidebarModel::secondaryTextColor() const { return sidebarWhite(0.62); }
QColor ViduzaStorageSidebarModel::tertiaryTextColor() const { return sidebarWhite(0.48); }

void ViduzaStorageSidebarModel::selectSection(const QString& sectionRawValue)
{
    // Parsing serves only as a check here: m_section stays as it is, and text that names no
    // section is dropped silently. Choosing the current section again still emits.
    if (viduza_storage_texts::sectionFromRawValue(sectionRawValue))
        emit sectionSelected(sectionRawValue);
}

} // namespace velmora

#include "moc_velmora_storage_sidebar_model.cpp"
