#include "VelmoraRelay/reset_planner/velmora_reset_planner_session.h"

#include "VelmoraRelay/reset_planner/velmora_reset_planner_pages.h"
#include "VelmoraRelay/platform/logger.h"
#include "VelmoraRelay/reset_views/velmora_reset_planner_opener.h"
#include "VelmoraRelay/web_engine/velmora_web_engine.h"

#include <QLoggingCategory>
#include <QSharedPointer>
#include <QUuid>

namespace velmora {

namespace {

// The planner's scheme must be known to the web engine before the engine is loaded: the library
// declares it while the program starts (the loader prepares the application for the engine).
void declarePlannerScheme()
{
    reset_planner_scheme::declareScheme();
}
Q_CONSTRUCTOR_FUNCTION(declarePlannerScheme)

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
    VelmoraWebEngine* engine = web_engine::webEngine();
    if (!engine) {
        qCWarning(logCategory("velmora.reset_planner")).noquote() << "The reset planner has no web engine to show its page";
        return;
    }
    // Off the record, everything the page stores stays in memory with it. The pages and the guard
    // go with the profile.
    auto guard = QSharedPointer<QPointer<VelmoraResetPlannerRequestGuard>>::create();
    m_profile = engine->makeProfile(this, [guard](const VelmoraWebRequest& request) {
        return !*guard || (*guard)->blocks(request);
    });
    m_pages = new VelmoraResetPlannerPages(m_profile);
    m_guard = new VelmoraResetPlannerRequestGuard(m_profile);
    *guard = m_guard;
    QPointer<VelmoraResetPlannerPages> pages(m_pages);
    engine->installSchemeHandler(m_profile, reset_planner_scheme::kName, [pages](const QUrl& url, const QByteArray& method) {
        return pages ? pages->reply(url, method) : VelmoraWebReply::failed(VelmoraWebReply::Failure::NotFound);
    });
}

QObject* VelmoraResetPlannerSession::profile()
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

#include "moc_velmora_reset_planner_session.cpp"
