#pragma once

// What fills the main window's sidebar column: which sidebar the current page gets, the header
// that describes a remote computer while one is shown, and the account footer. Main thread only.

#include "VelmoraRelay/app/destinations/velmora_provider_pages.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velmora {

class DefaultsStore;
class VelmoraAccountSession;

namespace velmora_main_sidebar {

enum class Content { worktrees, resetPlanner, settings, general };

// The sidebar of a page: `currentTab` is the page shown ("overview", "surfaces", "tidewarden" or
// "settings", already resolved from the stored text).
Content content(const QString& currentTab, bool resetPlannerPresented);
QString contentName(Content content);

// The remote computer header's status line.
QString remoteStatusText(const VelmoraShownComputer& computer);

// Opens a settings section: stores the section under "macSettingsSection", then "settings" under
// "macWindowTab", in this order.
void openSettingsSection(DefaultsStore& defaults, const QString& sectionRawValue);

} // namespace velmora_main_sidebar

class VelmoraMainSidebarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the main window")
    Q_PROPERTY(QString content READ contentName NOTIFY changed)
    Q_PROPERTY(bool showsAccountFooter READ showsAccountFooter NOTIFY changed)
    Q_PROPERTY(bool showsRemoteHeader READ showsRemoteHeader NOTIFY changed)
    Q_PROPERTY(QString remoteStatusText READ remoteStatusText NOTIFY changed)
    Q_PROPERTY(bool remoteIsFresh READ remoteIsFresh NOTIFY changed)
    Q_PROPERTY(bool showsObservedAt READ showsObservedAt NOTIFY changed)
    Q_PROPERTY(QString observedAtText READ observedAtText NOTIFY changed)
    Q_PROPERTY(bool showsRemoteMessage READ showsRemoteMessage NOTIFY changed)
    Q_PROPERTY(QString remoteMessage READ remoteMessage NOTIFY changed)
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY changed)
    Q_PROPERTY(QString accountSymbol READ accountSymbol NOTIFY changed)
    Q_PROPERTY(QString accountTitle READ accountTitle NOTIFY changed)
    Q_PROPERTY(QString accountSubtitle READ accountSubtitle NOTIFY changed)

public:
    // `defaults` is the user's standard defaults domain; the session may be null (no account).
    VelmoraMainSidebarModel(std::shared_ptr<DefaultsStore> defaults, VelmoraAccountSession* session,
                            QObject* parent = nullptr);

    // Set by the window on every change of its page, planner or shown computer.
    void setCurrentTab(const QString& tab);
    void setResetPlannerPresented(bool presented);
    void setShownComputer(const VelmoraShownComputer& computer, std::int64_t nowEpochSeconds);

    velmora_main_sidebar::Content content() const;
    QString contentName() const { return velmora_main_sidebar::contentName(content()); }
    // The footer leads to the account page: shown only where that page exists.
    bool showsAccountFooter() const
    {
        return m_hasAccountPage && content() != velmora_main_sidebar::Content::settings;
    }
    void setHasAccountPage(bool hasPage);
    bool showsRemoteHeader() const;
    QString remoteStatusText() const { return velmora_main_sidebar::remoteStatusText(m_computer); }
    bool remoteIsFresh() const { return m_computer.hasFreshSnapshot; }
    bool showsObservedAt() const { return m_computer.snapshot.has_value(); }
    QString observedAtText() const;
    bool showsRemoteMessage() const { return !m_computer.message.isEmpty(); }
    QString remoteMessage() const { return m_computer.message; }
    bool isSignedIn() const;
    QString accountSymbol() const;
    QString accountTitle() const;
    // Empty while signed in: the footer then has one line.
    QString accountSubtitle() const;

    // The provider sidebar's "Set Up Agents": opens the agents section.
    Q_INVOKABLE void setUpAgents();

signals:
    void changed();

private:
    std::shared_ptr<DefaultsStore> m_defaults;
    QPointer<VelmoraAccountSession> m_session;
    QString m_currentTab = QStringLiteral("overview");
    bool m_resetPlannerPresented = false;
    bool m_hasAccountPage = false;
    VelmoraShownComputer m_computer;
    std::int64_t m_now = 0;
};

} // namespace velmora
