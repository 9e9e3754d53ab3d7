#include "VelmoraRelay/reset_planner/velmora_reset_planner_session.h"

#include "VelmoraRelay/reset_planner/velmora_reset_planner_pages.h"
#include "VelmoraRelay/reset_views/velmora_reset_planner_opener.h"

#include <QCoreApplication>
#include <QQuickWebEngineProfile>
#include <QUuid>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

namespace velmora {

namespace {

// The planner's scheme must be known to the web engine, and the engine set up for Qt Quick, before
// the application object exists: the library does both when it is loaded.
void prepareWebEngine()
{
    reset_planner_scheme::registerScheme();
    QtWebEngineQuick::initialize();
}
Q_CONSTRUCTOR_FUNCTION(prepareWebEngine)

} // namespace

namespace reset_planner_session {

QString newIdentifier()
{
    return QStringLiteral("native-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace reset_planner_session

VelmoraResetPlannerSession::VelmoraResetPlannerSession(QObject* parent) : VelmoraResetPlannerSession(false, parent) {}

VelmoraResetPlannerSession::VelmoraResetPlannerSession(bool usesWindowSidebar, QObject* parent)
    : QObject(parent), m_usesWindowSidebar(usesWindowSidebar), m_identifier(reset_planner_session::newIdentifier())
{
}

VelmoraResetPlannerSession::~VelmoraResetPlannerSession() = default;

void VelmoraResetPlannerSession::setPresented(bool presented)
{
    if (presented == m_presented)
        return;
    m_presented = presented;
    emit presentedChanged();
}

void VelmoraResetPlannerSession::setUsesWindowSidebar(bool uses)
{
    if (uses == m_usesWindowSidebar)
        return;
    m_usesWindowSidebar = uses;
    emit usesWindowSidebarChanged();
}

void VelmoraResetPlannerSession::present(const std::optional<CodexResetGuidance>& plan)
{
    m_identifier = reset_planner_session::newIdentifier();
    // The page views of the last presentation are gone once it was dismissed; a view that is
    // still up keeps its own reference until it goes.
    if (m_profile)
        m_profile->deleteLater();
    m_profile = nullptr;
    m_pages = nullptr;
    m_guard = nullptr;
    makeProfile();
    emit presentationChanged();
    m_plan = plan;
    emit planChanged();
    setPresented(true);
}

void VelmoraResetPlannerSession::present(const QVariant& plan)
{
    present(VelmoraResetPlannerOpener::planFromVariant(plan));
}

void VelmoraResetPlannerSession::dismiss() { setPresented(false); }

void VelmoraResetPlannerSession::makeProfile()
{
    // No storage name: off the record, everything the page stores stays in memory with it.
    m_profile = new QQuickWebEngineProfile(this);
    m_profile->setOffTheRecord(true);
    m_profile->setHttpCacheType(QQuickWebEngineProfile::MemoryHttpCache);
    m_pages = new VelmoraResetPlannerPages(m_profile);
    m_guard = new VelmoraResetPlannerRequestGuard(m_profile);
    m_profile->installUrlSchemeHandler(reset_planner_scheme::kName, m_pages);
    m_profile->setUrlRequestInterceptor(m_guard);
}

QQuickWebEngineProfile* VelmoraResetPlannerSession::profile()
{
    if (!m_profile)
        makeProfile();
    return m_profile;
}

VelmoraResetPlannerPages* VelmoraResetPlannerSession::pages()
{
    profile();
    return m_pages;
}

VelmoraResetPlannerRequestGuard* VelmoraResetPlannerSession::requestGuard()
{
    profile();
    return m_guard;
}

} // namespace velmora
