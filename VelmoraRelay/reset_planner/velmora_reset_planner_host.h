#pragma once

// The frame around the reset planner page: the host that shows the planner as a dimmed dialog over
// the content it wraps (items below it open it with `VelmoraResetPlanner.open(plan)`), and the
// model of one page view.

#include "VelmoraRelay/reset_planner/velmora_reset_planner_session.h"
#include "VelmoraRelay/reset_views/velmora_reset_planner_opener.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QSizeF>
#include <QUrl>
#include <QtQml/qqmlregistration.h>


namespace velmora {

namespace reset_planner_host {

// The card's size in a host of `area`: 16 points of margin on each side, at most 1100 by 800.
QSizeF cardSize(QSizeF area);

} // namespace reset_planner_host

class VelmoraResetPlannerHost : public QQuickItem, public VelmoraResetPlannerOpener {
    Q_OBJECT
    QML_ELEMENT
    // Given by the owner (the main window's session shows the sidebar too); else the host's own.
    Q_PROPERTY(VelmoraResetPlannerSession* session READ session WRITE setSession NOTIFY sessionChanged)
    // False under an active outer host: only the outermost host presents.
    Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)
    // The dialog covers the content: it neither takes input nor is shown to accessibility.
    Q_PROPERTY(bool covering READ isCovering NOTIFY coveringChanged)
    Q_PROPERTY(bool contentInteractive READ isContentInteractive NOTIFY coveringChanged)
    Q_PROPERTY(qreal cardWidth READ cardWidth NOTIFY cardSizeChanged)
    Q_PROPERTY(qreal cardHeight READ cardHeight NOTIFY cardSizeChanged)
    Q_PROPERTY(QColor dimmerColor READ dimmerColor CONSTANT)

public:
    explicit VelmoraResetPlannerHost(QQuickItem* parent = nullptr);

    VelmoraResetPlannerSession* session();
    void setSession(VelmoraResetPlannerSession* session);
    bool isActive() const { return m_active; }
    bool isCovering() const;
    bool isContentInteractive() const { return !isCovering(); }
    qreal cardWidth() const;
    qreal cardHeight() const;
    QColor dimmerColor() const;

    void openResetPlanner(const std::optional<CodexResetGuidance>& plan) override;
    bool presentsResetPlanner() const override { return isCovering(); }
    QMetaObject::Connection observeResetPlannerPresentation(QObject* context, std::function<void()> changed) override;

signals:
    void sessionChanged();
    void activeChanged();
    void coveringChanged();
    void cardSizeChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void updateActive();

    QPointer<VelmoraResetPlannerSession> m_session;
    VelmoraResetPlannerSession* m_ownSession = nullptr;
    bool m_active = true;
};

// One page view: its document, registered with the presentation's profile once, when the view is
// made (a later change of the plan is not loaded into it).
class VelmoraResetPlannerPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(VelmoraResetPlannerSession* session READ session WRITE setSession NOTIFY changed)
    Q_PROPERTY(bool sidebar READ sidebar WRITE setSidebar NOTIFY changed)
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(QUrl url READ url NOTIFY changed)
    Q_PROPERTY(QObject* profile READ profile NOTIFY changed)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor CONSTANT)
    Q_PROPERTY(QString unavailableTitle READ unavailableTitle CONSTANT)
    Q_PROPERTY(QUrl unavailableSymbol READ unavailableSymbol CONSTANT)
    Q_PROPERTY(QColor placeholderColor READ placeholderColor CONSTANT)
    Q_PROPERTY(QString closeLabel READ closeLabel CONSTANT)
    Q_PROPERTY(QUrl closeSymbol READ closeSymbol CONSTANT)

public:
    explicit VelmoraResetPlannerPageModel(QObject* parent = nullptr);
    ~VelmoraResetPlannerPageModel() override;

    VelmoraResetPlannerSession* session() const { return m_session; }
    void setSession(VelmoraResetPlannerSession* session);
    bool sidebar() const { return m_sidebar; }
    void setSidebar(bool sidebar);
    bool available() const { return !m_url.isEmpty(); }
    QUrl url() const { return m_url; }
    QObject* profile() const;
    QColor backgroundColor() const { return Qt::transparent; }
    QString unavailableTitle() const;
    QUrl unavailableSymbol() const;
    QColor placeholderColor() const;
    QString closeLabel() const;
    QUrl closeSymbol() const;

    // A frame of the view may show only the view's document; anything else is refused (and counted).
    Q_INVOKABLE bool allowsNavigation(const QUrl& url);
    int refusedNavigations() const { return m_refusedNavigations; }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();

private:
    QPointer<VelmoraResetPlannerSession> m_session;
    // Without a session the view has a profile of its own.
    VelmoraResetPlannerSession* m_ownProfileHolder = nullptr;
    QPointer<QObject> m_profile;
    bool m_sidebar = false;
    bool m_loaded = false;
    QUrl m_url;
    int m_refusedNavigations = 0;
};

} // namespace velmora
