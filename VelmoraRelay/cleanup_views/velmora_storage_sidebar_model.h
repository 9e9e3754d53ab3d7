#pragma once

// The view model of the storage sidebar: the way back to the agent overview, the button that hides
// the sidebar, the overview and worktree-groups entries and one row per storage category, the
// selected one drawn in the primary style. It holds no selection of its own: the host passes the
// section in and takes every choice from its signals.

#include "VelmoraRelay/cleanup_views/velmora_storage_text_styles.h"
#include "VelmoraRelay/worktrees/viduza_storage_snapshot.h"

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class ViduzaStorageSidebarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString sectionRawValue READ sectionRawValue WRITE setSectionRawValue NOTIFY changed)
    // Shown beside the storage page, not beside the clean-up page of the worktrees section.
    Q_PROPERTY(bool showsSidebar READ showsSidebar NOTIFY changed)
    Q_PROPERTY(QString backTitle READ backTitle NOTIFY changed)
    Q_PROPERTY(QString hideSidebarLabel READ hideSidebarLabel NOTIFY changed)
    Q_PROPERTY(QString overviewTitle READ overviewTitle NOTIFY changed)
    Q_PROPERTY(QColor overviewColor READ overviewColor NOTIFY changed)
    Q_PROPERTY(QString worktreesTitle READ worktreesTitle NOTIFY changed)
    Q_PROPERTY(QString otherStorageTitle READ otherStorageTitle NOTIFY changed)
    // One map per category: "section" (raw value), "title", "symbol", "color", "isSelected", "objectName".
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(double captionSize READ captionSize CONSTANT)
    Q_PROPERTY(double caption2Size READ caption2Size CONSTANT)
    Q_PROPERTY(double rowSize READ rowSize CONSTANT)
    Q_PROPERTY(QColor primaryTextColor READ primaryTextColor CONSTANT)
    Q_PROPERTY(QColor secondaryTextColor READ secondaryTextColor CONSTANT)
    Q_PROPERTY(QColor tertiaryTextColor READ tertiaryTextColor CONSTANT)

public:
    explicit ViduzaStorageSidebarModel(QObject* parent = nullptr);

    QString sectionRawValue() const;
    void setSectionRawValue(const QString& raw);
    bool showsSidebar() const { return m_section.kind != ViduzaStorageSection::Kind::worktrees; }
    QString backTitle() const;
    QString hideSidebarLabel() const;
    QString overviewTitle() const;
    QColor overviewColor() const;
    QString worktreesTitle() const;
    QString otherStorageTitle() const;
    QVariantList rows() const;
    double captionSize() const { return viduza_text_style::caption; }
    double caption2Size() const { return viduza_text_style::caption2; }
    double rowSize() const { return viduza_text_style::headline; }
    QColor primaryTextColor() const;
    QColor secondaryTextColor() const;
    QColor tertiaryTextColor() const;

    Q_INVOKABLE void selectSection(const QString& sectionRawValue);
    Q_INVOKABLE void hideSidebar() { emit hideSidebarRequested(); }
    Q_INVOKABLE void showAgentOverview() { emit agentOverviewRequested(); }

signals:
    void changed();
    void sectionSelected(const QString& sectionRawValue);
    void hideSidebarRequested();
    void agentOverviewRequested();

private:
    ViduzaStorageSection m_section;
};

} // namespace velmora
