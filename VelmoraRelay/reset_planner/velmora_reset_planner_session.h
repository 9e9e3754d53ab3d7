#pragma once

// One reset planner presentation: whether the planner shows, the plan it shows, and the web
// profile its page views share. Each presentation gets a new identifier and a new off-the-record
// profile, so nothing a page stored in an earlier one is seen again.

#include "VelmoraRelay/reset/codex_reset_guidance.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmora {

class VelmoraResetPlannerPages;
class VelmoraResetPlannerRequestGuard;

class VelmoraResetPlannerSession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isPresented READ isPresented WRITE setPresented NOTIFY presentedChanged)
    Q_PROPERTY(bool hasPlan READ hasPlan NOTIFY planChanged)
    // Set once, when the owner makes the session: the owner shows the sidebar view beside the card.
    Q_PROPERTY(bool usesWindowSidebar READ usesWindowSidebar WRITE setUsesWindowSidebar NOTIFY usesWindowSidebarChanged)
    Q_PROPERTY(QString identifier READ identifier NOTIFY presentationChanged)

public:
    explicit VelmoraResetPlannerSession(QObject* parent = nullptr);
    explicit VelmoraResetPlannerSession(bool usesWindowSidebar, QObject* parent = nullptr);
    ~VelmoraResetPlannerSession() override;

    bool isPresented() const { return m_presented; }
    void setPresented(bool presented);
    bool hasPlan() const { return m_plan.has_value(); }
    const std::optional<CodexResetGuidance>& plan() const { return m_plan; }
    bool usesWindowSidebar() const { return m_usesWindowSidebar; }
    void setUsesWindowSidebar(bool uses);
    // "native-" and a new upper-case UUID.
    QString identifier() const { return m_identifier; }

    // New identifier, new profile, the plan, then presented.
    void present(const std::optional<CodexResetGuidance>& plan);
    // `plan` holds a CodexResetGuidance, or nothing for "no plan".
    Q_INVOKABLE void present(const QVariant& plan);
    Q_INVOKABLE void dismiss();

    // The presentation's off-the-record web profile (a QQuickWebEngineProfile) with the planner
    // scheme and the request guard, made on first use; none without a web engine (then neither
    // are the pages and the guard).
    QObject* profile();
    VelmoraResetPlannerPages* pages();
    VelmoraResetPlannerRequestGuard* requestGuard();

signals:
    void presentedChanged();
    void planChanged();
    void usesWindowSidebarChanged();
    void presentationChanged();

private:
    void makeProfile();

    bool m_presented = false;
    std::optional<CodexResetGuidance> m_plan;
    bool m_usesWindowSidebar = false;
    QString m_identifier;
    QPointer<QObject> m_profile;
    QPointer<VelmoraResetPlannerPages> m_pages;
    QPointer<VelmoraResetPlannerRequestGuard> m_guard;
};

namespace reset_planner_session {

QString newIdentifier();

} // namespace reset_planner_session

} // namespace velmora
