/*
 * Decides which sidebar the window shows and what its remote header and account footer say. The
 * window pushes in the tab, planner flag and shown computer; each setter stores its value and
 * emits changed, whether or not the value differs, and the getters derive their answers from the
 * stored state. The account session is read live, and its identity signal is forwarded as changed.
 */
#include "VelmoraRelay/app/sidebar/velmora_main_sidebar_model.h"

#include "VelmoraRelay/account/velmora_account_session.h"
#include "VelmoraRelay/model/codex_usage_time_texts.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/defaults_store.h"

#include <cmath>

namespace velmora {

namespace velmora_main_sidebar {

// The order of the tests is the precedence: the tidewarden tab keeps its own sidebar even while
// the planner is presented, but the planner replaces the settings sidebar. With "settings" and the
// planner presented the result is resetPlanner. Any other tab text gives general.
Content content(const QString& currentTab, bool resetPlannerPresented)
{
    if (currentTab == u"tidewarden")
        return Content::worktrees;
    if (resetPlannerPresented)
        return Content::resetPlanner;
    if (currentTab == u"settings")
        return Content::settings;
    return Content::general;
}

QString contentName(Content content)
{
    switch (content) {
    case Content::worktrees:
        return QStringLiteral("worktrees");
    case Content::resetPlanner:
        return QStringLiteral("resetPlanner");
    case Content::settings:
        return QStringLiteral("settings");
    case Content::general:
        break;
    }
    return QStringLiteral("general");
}

// The first match wins, so a computer that is loading reads "Connecting…" even if it has a
// snapshot. At the last line a snapshot exists but is not fresh, which is why it is described as
// last received.
QString remoteStatusText(const VelmoraShownComputer& computer)
{
    if (computer.isLoading)
        return localizedText(u"Connecting…");
    if (computer.hasFreshSnapshot)
        return localizedText(u"Live · Read-only");
    if (!computer.snapshot)
        return localizedText(u"Not connected");
    return localizedText(u"Offline · Last received");
}

void openSettingsSection(DefaultsStore& defaults, const QString& sectionRawValue)
{
    // The section is stored first, so that code reacting to the tab change already finds the new
    // section.
    defaults.set(QStringLiteral("macSettingsSection"), sectionRawValue);
    defaults.set(QStringLiteral("macWindowTab"), QStringLiteral("settings"));
}

} // namespace velmora_main_sidebar

// A null session is allowed and reads as signed out. The defaults store has to be non-null, as
// setUpAgents() dereferences it without a check.
VelmoraMainSidebarModel::VelmoraMainSidebarModel(std::shared_ptr<DefaultsStore> defaults,
                                                 VelmoraAccountSession* session, QObject* parent)
    : QObject(parent), m_defaults(std::move(defaults)), m_session(session)
{
    if (session)
        connect(session, &VelmoraAccountSession::identityChanged, this, &VelmoraMainSidebarModel::changed);
}

void VelmoraMainSidebarModel::setCurrentTab(const QString& tab)
{
    m_currentTab = tab;
    emit changed();
}

void VelmoraMainSidebarModel::setHasAccountPage(bool hasPage)
{
    m_hasAccountPage = hasPage;
    emit changed();
}

void VelmoraMainSidebarModel::setResetPlannerPresented(bool presented)
{
    m_resetPlannerPresented = presented;
    emit changed();
}

// The time is kept along with the computer, so observedAtText() measures its age against this
// moment and doesn't advance until the next call.
void VelmoraMainSidebarModel::setShownComputer(const VelmoraShownComputer& computer, std::int64_t nowEpochSeconds)
{
    m_computer = computer;
    m_now = nowEpochSeconds;
    emit changed();
}

velmora_main_sidebar::Content VelmoraMainSidebarModel::content() const
{
    return velmora_main_sidebar::content(m_currentTab, m_resetPlannerPresented);
}

bool VelmoraMainSidebarModel::showsRemoteHeader() const
{
    return content() == velmora_main_sidebar::Content::general && !m_computer.isThisComputer();
}

QString VelmoraMainSidebarModel::observedAtText() const
{
    if (!m_computer.snapshot)
        return {};
    // Rounds the observation time down to whole seconds, so 1000.9 is passed on as 1000.
    return relativeAgoText(std::int64_t(std::floor(m_computer.snapshot->observedAt)), m_now);
}

bool VelmoraMainSidebarModel::isSignedIn() const
{
    // The guarded pointer turns null when the session is destroyed, and the footer then reads as
    // signed out.
    return m_session && m_session->isSignedIn();
}

QString VelmoraMainSidebarModel::accountSymbol() const
{
    return isSignedIn() ? QStringLiteral("person.crop.circle.fill") : QStringLiteral("person.crop.circle");
}

// The session is dereferenced only after isSignedIn(), which is also its null check.
QString VelmoraMainSidebarModel::accountTitle() const
{
    // The e-mail address is shown as it is.
    return isSignedIn() ? m_session->email() : localizedText(u"Sign in");
}

QString VelmoraMainSidebarModel::accountSubtitle() const
{
    return isSignedIn() ? QString() : localizedText(u"Velmora account");
}

void VelmoraMainSidebarModel::setUpAgents()
{
    velmora_main_sidebar::openSettingsSection(*m_defaults, QStringLiteral("agents"));
}

} // namespace velmora

#include "moc_velmora_main_sidebar_model.cpp"
