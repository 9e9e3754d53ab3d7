/*
 * Builds the account menu's rows from the window it is bound to and carries out the one that is
 * picked. setView() binds the window and funnels its signals, with those of its account session
 * and computer monitor, into changed(), which tells readers to call entries() again. An item row
 * holds an action name and a represented value; passing both to trigger() calls into the window,
 * the monitor or the session. Without a window there are no rows and trigger() does nothing.
 */
#include "VelmoraRelay/app/sidebar/velmora_upward_account_menu_model.h"

#include "VelmoraRelay/account/velmora_account_session.h"
#include "VelmoraRelay/account_views/velmora_computer_monitor.h"
#include "VelmoraRelay/app/onboarding/velmora_onboarding_state.h"
#include "VelmoraRelay/app/window/velmora_mac_main_window_view.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"

#include <QVariantMap>

#include <algorithm>

namespace velmora {

namespace {

QVariantMap separator() { return {{QStringLiteral("kind"), QStringLiteral("separator")}}; }

// Fills in every key an item row can have, with the values of a plain enabled row, so callers
// overwrite just the keys that differ. The title doubles as the accessible name; a caller that
// adds a badge has to extend that name itself.
QVariantMap item(const char* action, const QString& title, QStringView symbol, const QString& objectName)
{
    return {
        {QStringLiteral("kind"), QStringLiteral("item")},
        {QStringLiteral("action"), QString::fromLatin1(action)},
        {QStringLiteral("title"), title},
        {QStringLiteral("symbol"), velmora_symbol_image::url(symbol, VelmoraSystemColor::white())},
        {QStringLiteral("objectName"), objectName},
        {QStringLiteral("accessibleName"), title},
        {QStringLiteral("checkable"), false},
        {QStringLiteral("checked"), false},
        {QStringLiteral("badge"), QString()},
        {QStringLiteral("shortcut"), QString()},
        {QStringLiteral("enabled"), true},
        {QStringLiteral("textColor"), VelmoraSystemColor::white()},
        {QStringLiteral("represented"), QVariant()},
    };
}

// The monitor's computer items: each chooses the computer it represents.
void appendComputerItems(QVariantList& rows, const VelmoraComputerMonitor& monitor)
{
    for (const VelmoraComputerMenuItem& computer : monitor.menuItems()) {
        QString objectName = QStringLiteral("VelmoraAccountMenu.Computer.") + computer.representedID;
        // This computer is tested first, so it keeps its own object name even when it is disabled.
        // Unavailable computers all share one name, without their identifier.
        if (computer.representedID == QStringView(kThisComputerSelectionID))
            objectName = QStringLiteral("VelmoraAccountMenu.ThisComputer");
        else if (!computer.isEnabled)
            objectName = QStringLiteral("VelmoraAccountMenu.UnavailableComputer");
        QVariantMap row = item("selectComputer", computer.title, u"checkmark", objectName);
        // The checkmark image from item() is replaced by an empty URL: the checked key carries the
        // state, and styles() supplies the check image separately.
        row[QStringLiteral("symbol")] = QUrl();
        row[QStringLiteral("checkable")] = true;
        row[QStringLiteral("checked")] = computer.isOn;
        row[QStringLiteral("enabled")] = computer.isEnabled;
        if (!computer.isEnabled)
            row[QStringLiteral("textColor")] = srgbColor(1, 1, 1, 0.45);
        // Comes back as the second argument of trigger(), which passes it to the monitor's
        // select().
        row[QStringLiteral("represented")] = computer.representedID;
        rows.append(row);
    }
}

} // namespace

VelmoraUpwardAccountMenuModel::VelmoraUpwardAccountMenuModel(QObject* parent) : QObject(parent) { }

QObject* VelmoraUpwardAccountMenuModel::viewObject() const { return m_view; }

void VelmoraUpwardAccountMenuModel::setViewObject(QObject* view)
{
    // The cast gives null for an object of another type, so such an object unbinds the menu just
    // as null does.
    setView(qobject_cast<VelmoraMacMainWindowView*>(view));
}

void VelmoraUpwardAccountMenuModel::setView(VelmoraMacMainWindowView* view)
{
    // Binding the same window twice must not connect its signals twice, or one change would emit
    // changed() twice.
    if (m_view == view)
        return;
    if (m_view)
        disconnect(m_view, nullptr, this, nullptr);
    // The old session is reached through the old window, so this has to come before m_view is
    // replaced.
    if (m_view && m_view->accountSession())
        disconnect(m_view->accountSession(), nullptr, this, nullptr);
    m_view = view;
    if (view) {
        // The loop needs signals of one common type, as their member pointers share an initializer
        // list. A new input of entries() needs its signal connected here too, or an open menu
        // keeps showing the old value.
        for (auto signal : {&VelmoraMacMainWindowView::derivedChanged, &VelmoraMacMainWindowView::tidewardenBucketLayoutRawValueChanged,
                            &VelmoraMacMainWindowView::worktreeToolNameRawValueChanged,
                            &VelmoraMacMainWindowView::languageRawValueChanged,
                            &VelmoraMacMainWindowView::onboardingStateRawValueChanged})
            connect(view, signal, this, &VelmoraUpwardAccountMenuModel::changed);
        if (view->accountSession())
            connect(view->accountSession(), &VelmoraAccountSession::identityChanged, this,
                    &VelmoraUpwardAccountMenuModel::changed);
        if (view->computerMonitor())
            connect(view->computerMonitor(), &VelmoraComputerMonitor::changed, this, &VelmoraUpwardAccountMenuModel::changed);
    }
    // Emitted for a null window as well, so that readers drop the old rows.
    emit changed();
}

bool VelmoraUpwardAccountMenuModel::isSignedIn() const
{
    // A true result also proves that the window and its session exist; accessibleName() relies on
    // this when it dereferences both.
    return m_view && m_view->accountSession() && m_view->accountSession()->isSignedIn();
}

QVariantList VelmoraUpwardAccountMenuModel::entries() const
{
    QVariantList rows;
    if (!m_view)
        return rows;
    const bool signedIn = isSignedIn();
    // The row and its action are the same whether signed in or out; only the symbol differs.
    rows.append(item("openAccount", localizedText(u"Account"),
                     signedIn ? u"person.crop.circle.fill" : u"person.crop.circle",
                     QStringLiteral("VelmoraAccountMenu.Account")));
    rows.append(separator());
    // The computer picker, on the overview with its sidebar shown, and not while the first-run
    // onboarding is due.
    const bool onboardingDue = velmora_onboarding::needsPresentation(
        velmora_onboarding::stateFromRaw(m_view->onboardingStateRawValue()));
    // Every condition must hold: a window without a monitor, on another tab, with the sidebar at
    // "detailOnly" or with onboarding due goes straight on to the clean-up row.
    if (m_view->computerMonitor() && m_view->currentTab() == VelmoraMacWindowTab::overview
        && m_view->sidebarVisibilityRawValue() != u"detailOnly" && !onboardingDue) {
        appendComputerItems(rows, *m_view->computerMonitor());
        rows.append(item("openDevices", localizedText(u"Show Devices"), u"laptopcomputer.and.iphone",
                         QStringLiteral("VelmoraAccountMenu.ComputerMenuDevices")));
        // Added inside the condition because a separator already stands above the group; outside
        // it, two would meet whenever the picker is left out.
        rows.append(separator());
    }
    // The clean-up page: its tool's name without the " (Beta)" suffix, and a "Beta" badge.
    QString tool = m_view->worktreeToolDisplayName() + QStringLiteral(" (Beta)");
    // Removes every occurrence, so "Name" and "Name (Beta)" both come out as "Name". The badge
    // then shows the word, and the accessible name below gets it as ", Beta".
    tool.remove(QStringLiteral(" (Beta)"));
    QVariantMap tidewarden = item("openTidewarden", tool, u"arrow.triangle.branch", QStringLiteral("VelmoraAccountMenu.Tidewarden"));
    tidewarden[QStringLiteral("badge")] = QStringLiteral("Beta");
    tidewarden[QStringLiteral("accessibleName")] = tool + QStringLiteral(", Beta");
    rows.append(tidewarden);
    rows.append(separator());
    // The layout switch exists only while the clean-up page is the current tab, and brings its own
    // separator for the same reason as the picker.
    if (m_view->currentTab() == VelmoraMacWindowTab::tidewarden) {
        QVariantMap layout = item("toggleTidewardenBucketLayout", QStringLiteral("Arrange buckets in a row"),
                                  u"rectangle.split.3x1", QStringLiteral("VelmoraAccountMenu.BucketLayout"));
        layout[QStringLiteral("checkable")] = true;
        layout[QStringLiteral("checked")] = m_view->tidewardenBucketsInRow();
        rows.append(layout);
        rows.append(separator());
    }
    QVariantMap settings = item("openSettings", localizedText(u"Settings"), u"gearshape", QStringLiteral("VelmoraAccountMenu.Settings"));
    settings[QStringLiteral("shortcut")] = QStringLiteral("Ctrl+,");
    rows.append(settings);
    rows.append(item("openAppearance", localizedText(u"Appearance"), u"paintpalette", QStringLiteral("VelmoraAccountMenu.Appearance")));
    rows.append(item("customizeOverview", localizedText(u"Customize Overview"), u"slider.horizontal.3",
                     QStringLiteral("VelmoraAccountMenu.CustomizeOverview")));
    // The last row depends on the session. Signed out, it reuses "openAccount", so signing in
    // leads to the account page just as the first row does, under a different title and object
    // name.
    if (signedIn)
        rows.append(item("signOut", localizedText(u"Log out"), u"rectangle.portrait.and.arrow.right",
                         QStringLiteral("VelmoraAccountMenu.SignOut")));
    else
        rows.append(item("openAccount", localizedText(u"Sign in"), u"person.crop.circle.badge.plus",
                         QStringLiteral("VelmoraAccountMenu.SignIn")));
    return rows;
}

QString VelmoraUpwardAccountMenuModel::accessibleName() const
{
    return isSignedIn() ? m_view->accountSession()->email() : localizedText(u"Sign in to Velmora");
}

QString VelmoraUpwardAccountMenuModel::accessibleDescription() const
{
    return localizedText(u"Opens the account menu above this button");
}

QVariantMap VelmoraUpwardAccountMenuModel::styles() const
{
    // These values depend on no window state, which fits the property being declared CONSTANT.
    return {
        {QStringLiteral("fill"), srgbColor(0.14, 0.14, 0.15)},
        {QStringLiteral("border"), srgbColor(1, 1, 1, 0.14)},
        {QStringLiteral("text"), VelmoraSystemColor::white()},
        {QStringLiteral("secondaryText"), srgbColor(1, 1, 1, 0.6)},
        {QStringLiteral("separator"), srgbColor(1, 1, 1, 0.12)},
        {QStringLiteral("highlight"), srgbColor(1, 1, 1, 0.1)},
        {QStringLiteral("badgeFill"), srgbColor(1, 1, 1, 0.14)},
        {QStringLiteral("checkSymbol"), velmora_symbol_image::url(u"checkmark", VelmoraSystemColor::white())},
    };
}

// A button 260 wide gives 242; one 200 wide would give 182, so the minimum of 210 applies.
double VelmoraUpwardAccountMenuModel::menuWidth(double buttonWidth) const { return std::max(buttonWidth - 18, 210.0); }

double VelmoraUpwardAccountMenuModel::menuX(double buttonWidth, double width, bool rightToLeft) const
{
    // With a 260 wide button and a 242 wide menu both directions give 9. At 200 and 210, right to
    // left gives 200 - 9 - 210 = -19: the menu extends past the button's left edge.
    return rightToLeft ? buttonWidth - 9 - width : 9;
}

// The names compared here must match those entries() puts in its rows, since an unknown name is
// silently ignored. For the bucket layout, "row" becomes "list" and any other stored text becomes
// "row".
void VelmoraUpwardAccountMenuModel::trigger(const QString& action, const QVariant& represented)
{
    if (!m_view)
        return;
    if (action == u"selectComputer") {
        // The type is checked before toString(), which would also turn a number into text and pass
        // it on as an identifier.
        if (represented.typeId() == QMetaType::QString && m_view->computerMonitor())
            m_view->computerMonitor()->select(represented.toString());
    } else if (action == u"openDevices")
        m_view->openSettingsSection(QStringLiteral("relay"));
    else if (action == u"openAccount")
        m_view->openSettingsSection(QStringLiteral("account"));
    else if (action == u"openTidewarden")
        m_view->openTidewarden();
    else if (action == u"toggleTidewardenBucketLayout")
        m_view->setTidewardenBucketLayoutRawValue(m_view->tidewardenBucketLayoutRawValue() == u"row" ? QStringLiteral("list")
                                                                                                     : QStringLiteral("row"));
    else if (action == u"openSettings")
        m_view->setSelectedTabRawValue(QStringLiteral("settings"));
    else if (action == u"openAppearance")
        m_view->openSettingsSection(QStringLiteral("appearance"));
    else if (action == u"customizeOverview") {
        // The overview is selected before its edit mode begins, as the menu can be used from
        // another tab.
        m_view->setSelectedTabRawValue(QStringLiteral("overview"));
        m_view->beginOverviewEditMode();
    } else if (action == u"signOut" && m_view->accountSession()) {
        // The sign-out reports through the session's state; the menu waits for nothing.
        auto signingOut = [](QPointer<VelmoraAccountSession> session) -> QCoro::Task<void> {
            // The session is a parameter, not a capture: a coroutine keeps its parameters in its
            // own frame, while captures would go with the local lambda once trigger() returns.
            if (session)
                co_await session->signOut();
        };
        m_tasks.track(signingOut(m_view->accountSession()));
    }
}

} // namespace velmora

#include "moc_velmora_upward_account_menu_model.cpp"
