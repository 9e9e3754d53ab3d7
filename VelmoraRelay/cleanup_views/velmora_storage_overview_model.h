#pragma once

// The view model of the storage page: the header with its refresh button, the start-up disk row
// with its change since the previous scan, the home-access card, the store's message, the overview's
// worktree and category cards, a category's detail (caution, state, source cards and build groups)
// and the footnote. It reads the shared storage store and, through the relay model, the live
// worktree inventory; it registers the page as a visible observer while the page is shown in a
// visible window and asks the store for a rescan when shown, when the window becomes visible and
// once a minute.

#include "VelmoraRelay/board/velmora_worktree_inventory.h"
#include "VelmoraRelay/cleanup_views/velmora_storage_text_styles.h"
#include "VelmoraRelay/platform/minute_timeline.h"
#include "VelmoraRelay/worktrees/velmora_tidewarden_disk_usage.h"
#include "VelmoraRelay/worktrees/viduza_storage_snapshot.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimeZone>
#include <QUuid>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace velmora {

class ViduzaStorageOverviewStore;
class VelmoraPublishedState;

class ViduzaStorageOverviewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("VelmoraRelay/published_state/velmora_published_state.h")

    // The section shown: "overview", "worktrees" or a category's raw value.
    Q_PROPERTY(QString sectionRawValue READ sectionRawValue WRITE setSectionRawValue NOTIFY changed)
    // The published state (the board's live worktree inventory); may be null.
    Q_PROPERTY(VelmoraPublishedState* publishedState READ publishedState WRITE setPublishedState NOTIFY changed)
    // The window's presented state: false only when the window is known to be hidden.
    Q_PROPERTY(QVariant windowIsPresented READ windowIsPresented WRITE setWindowIsPresented NOTIFY changed)
    // Whether the page is on screen (set by the view when it is shown and hidden).
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY changed)

    // The storage page is shown for the overview and the categories (the clean-up page for worktrees).
    Q_PROPERTY(bool showsStoragePage READ showsStoragePage NOTIFY changed)
    Q_PROPERTY(QString brandTitle READ brandTitle NOTIFY changed)
    Q_PROPERTY(QString sectionTitle READ sectionTitle NOTIFY changed)
    Q_PROPERTY(QString refreshTitle READ refreshTitle NOTIFY changed)
    Q_PROPERTY(bool refreshEnabled READ refreshEnabled NOTIFY changed)
    Q_PROPERTY(bool showsDiskRow READ showsDiskRow NOTIFY changed)
    Q_PROPERTY(QString diskText READ diskText NOTIFY changed)
    Q_PROPERTY(QString diskDeltaText READ diskDeltaText NOTIFY changed)
    Q_PROPERTY(bool showsDiskDelta READ showsDiskDelta NOTIFY changed)
    Q_PROPERTY(bool showsAccessCard READ showsAccessCard NOTIFY changed)
    Q_PROPERTY(QString accessTitle READ accessTitle NOTIFY changed)
    Q_PROPERTY(QString accessBody READ accessBody NOTIFY changed)
    Q_PROPERTY(QString accessButtonTitle READ accessButtonTitle NOTIFY changed)
    Q_PROPERTY(bool showsMessage READ showsMessage NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool isOverview READ isOverview NOTIFY changed)
    Q_PROPERTY(bool isCategory READ isCategory NOTIFY changed)
    Q_PROPERTY(QString usualSuspectsTitle READ usualSuspectsTitle NOTIFY changed)
    Q_PROPERTY(QString overlapNote READ overlapNote NOTIFY changed)
    // The worktree card: "symbol", "title", "detail", "value", "objectName".
    Q_PROPERTY(QVariantMap worktreeCard READ worktreeCard NOTIFY changed)
    // One map per category like the worktree card, with "category" (raw value).
    Q_PROPERTY(QVariantList categoryCards READ categoryCards NOTIFY changed)

    // The detail of a category section.
    Q_PROPERTY(QString guidance READ guidance NOTIFY changed)
    // The one sentence of a category without measurement or sources; empty otherwise.
    Q_PROPERTY(QString detailNotice READ detailNotice NOTIFY changed)
    Q_PROPERTY(bool showsDetailNotice READ showsDetailNotice NOTIFY changed)
    Q_PROPERTY(bool showsCheckoutsExamined READ showsCheckoutsExamined NOTIFY changed)
    Q_PROPERTY(bool showsBuildGroups READ showsBuildGroups NOTIFY changed)
    Q_PROPERTY(QString checkoutsExaminedText READ checkoutsExaminedText NOTIFY changed)
    // Source cards: "headline", "sizeText", "path", "protections", "showsPartial", "objectName".
    Q_PROPERTY(QVariantList sourceCards READ sourceCards NOTIFY changed)
    // Build groups: "isGroup", "title", "summary", "sizeText", "objectName", "sources" (source
    // cards) and, for a group of one, that source's card fields.
    Q_PROPERTY(QVariantList buildGroups READ buildGroups NOTIFY changed)
    Q_PROPERTY(QString partialText READ partialText NOTIFY changed)

    Q_PROPERTY(bool showsFootnote READ showsFootnote NOTIFY changed)
    Q_PROPERTY(QString footnote READ footnote NOTIFY changed)

    Q_PROPERTY(QColor symbolColor READ symbolColor CONSTANT)
    Q_PROPERTY(QColor cardFill READ cardFill CONSTANT)
    Q_PROPERTY(QColor sourceFill READ sourceFill CONSTANT)
    Q_PROPERTY(QColor primaryTextColor READ primaryTextColor CONSTANT)
    Q_PROPERTY(QColor secondaryTextColor READ secondaryTextColor CONSTANT)
    Q_PROPERTY(QColor tertiaryTextColor READ tertiaryTextColor CONSTANT)
    Q_PROPERTY(QColor warningColor READ warningColor CONSTANT)
    Q_PROPERTY(double brandSize READ brandSize CONSTANT)
    Q_PROPERTY(double title2Size READ title2Size CONSTANT)
    Q_PROPERTY(double title3Size READ title3Size CONSTANT)
    Q_PROPERTY(double headlineSize READ headlineSize CONSTANT)
    Q_PROPERTY(double subheadlineSize READ subheadlineSize CONSTANT)
    Q_PROPERTY(double captionSize READ captionSize CONSTANT)
    Q_PROPERTY(double cardSymbolSize READ cardSymbolSize CONSTANT)
    Q_PROPERTY(double contentWidth READ contentWidth WRITE setContentWidth NOTIFY changed)
    // The stack's width: the available width less the side paddings, at most 960.
    Q_PROPERTY(double stackWidth READ stackWidth NOTIFY changed)
    Q_PROPERTY(double stackX READ stackX NOTIFY changed)

public:
    using DiskReader = std::function<std::optional<VelmoraTidewardenDiskUsage>()>;

    explicit ViduzaStorageOverviewModel(QObject* parent = nullptr);
    ~ViduzaStorageOverviewModel() override;

    // The shared store unless another is given (tests); the disk of "/" unless another reader is.
    void setStore(ViduzaStorageOverviewStore* store);
    void setDiskReader(DiskReader reader);
    void setTimeZone(const QTimeZone& timeZone);
    void setInventory(const std::optional<VelmoraWorktreeInventory>& inventory);
    const QUuid& observerID() const { return m_observerID; }

    QString sectionRawValue() const;
    void setSectionRawValue(const QString& raw);
    ViduzaStorageSection section() const { return m_section; }
    VelmoraPublishedState* publishedState() const;
    void setPublishedState(VelmoraPublishedState* state);
    QVariant windowIsPresented() const { return m_windowIsPresented; }
    void setWindowIsPresented(const QVariant& presented);
    bool isWindowVisible() const;
    bool shown() const { return m_shown; }
    void setShown(bool shown);

    bool showsStoragePage() const { return m_section.kind != ViduzaStorageSection::Kind::worktrees; }
    QString brandTitle() const;
    QString sectionTitle() const;
    QString refreshTitle() const;
    bool refreshEnabled() const;
    bool showsDiskRow() const { return m_diskUsage.has_value(); }
    QString diskText() const;
    QString diskDeltaText() const;
    bool showsDiskDelta() const { return !diskDeltaText().isEmpty(); }
    bool showsAccessCard() const;
    QString accessTitle() const;
    QString accessBody() const;
    QString accessButtonTitle() const;
    bool showsMessage() const { return !message().isEmpty(); }
    QString message() const;
    bool isOverview() const { return m_section.kind == ViduzaStorageSection::Kind::overview; }
    bool isCategory() const { return m_section.kind == ViduzaStorageSection::Kind::category; }
    QString usualSuspectsTitle() const;
    QString overlapNote() const;
    QVariantMap worktreeCard() const;
    QVariantList categoryCards() const;
    QString guidance() const;
    QString detailNotice() const;
    QString checkoutsExaminedText() const;
    bool showsDetailNotice() const { return !detailNotice().isEmpty(); }
    bool showsCheckoutsExamined() const { return !checkoutsExaminedText().isEmpty(); }
    bool showsBuildGroups() const { return !buildGroups().isEmpty(); }
    QVariantList sourceCards() const;
    QVariantList buildGroups() const;
    QString partialText() const;
    bool showsFootnote() const;
    QString footnote() const;

    QColor symbolColor() const;
    QColor cardFill() const;
    QColor sourceFill() const;
    QColor primaryTextColor() const;
    QColor secondaryTextColor() const;
    QColor tertiaryTextColor() const;
    QColor warningColor() const;
    double brandSize() const { return viduza_text_style::brand; }
    double title2Size() const { return viduza_text_style::title2; }
    double title3Size() const { return viduza_text_style::title3; }
    double headlineSize() const { return viduza_text_style::headline; }
    double subheadlineSize() const { return viduza_text_style::subheadline; }
    double captionSize() const { return viduza_text_style::caption; }
    double cardSymbolSize() const { return viduza_text_style::cardSymbol; }
    double contentWidth() const { return m_contentWidth; }
    void setContentWidth(double width);
    double stackWidth() const;
    double stackX() const;

    // The refresh button: reads the disk again and starts a scan.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void requestHomeAccess();
    // Opens or closes the disclosure of a build group of two or more sources (by its title).
    Q_INVOKABLE void toggleGroup(const QString& title);
    Q_INVOKABLE void openWorktrees();
    Q_INVOKABLE void openCategory(const QString& categoryRawValue);
    // The minute tick (public for tests).
    void tick();

signals:
    void changed();
    // The page asks its host to show another section ("worktrees" or a category's raw value).
    void sectionRequested(const QString& sectionRawValue);

private:
    ViduzaStorageOverviewStore& store() const;
    void connectStore();
    void readInventory();
    void readDisk();
    void becameVisible();
    void leave();
    std::optional<ViduzaStorageReading> reading() const;

    QPointer<ViduzaStorageOverviewStore> m_store;
    QList<QMetaObject::Connection> m_storeConnections;
    QPointer<VelmoraPublishedState> m_publishedState;
    QMetaObject::Connection m_stateConnection;
    DiskReader m_diskReader;
    QTimeZone m_timeZone;
    QUuid m_observerID;
    ViduzaStorageSection m_section;
    std::optional<VelmoraWorktreeInventory> m_inventory;
    std::optional<VelmoraTidewardenDiskUsage> m_diskUsage;
    QVariant m_windowIsPresented;
    bool m_shown = false;
    double m_contentWidth = 0;
    MinuteTimeline m_minute;
    QSet<QString> m_expandedGroups;
};

} // namespace velmora
