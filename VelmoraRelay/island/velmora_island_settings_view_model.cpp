/*
 * Builds the property maps and preview inputs of the island settings page from one settings state,
 * and turns control actions into edits of that state. Setters store their input, pass it to the
 * previews and call rebuild where the maps depend on it. The state's changed signal calls rebuild
 * too, so an edit returns to the page through the state. The constructor's call of configure
 * creates the state and the duo model, which the other methods use without a null check. Showing
 * the page starts both the preview timeline and the state's loading.
 */
#include "VelmoraRelay/island/velmora_island_settings_view_model.h"

#include "VelmoraRelay/published_state/velmora_published_state.h"

#include "VelmoraRelay/island/velmora_activity_timeline_driver.h"
#include "VelmoraRelay/island/velmora_duo_island_settings_model.h"
#include "VelmoraRelay/island/velmora_island_preview_model.h"
#include "VelmoraRelay/island/velmora_island_settings_surfaces.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"

#include <QCoreApplication>

#include <algorithm>

namespace velmora {

namespace {

using Section = VelmoraIslandSettingsState::SaveSection;
using Side = VelmoraIslandPreferences::Side;

// Given out as the card's padding and subtracted twice from the page width, for the left and right
// edges, so the computed preview widths fit the padded card.
constexpr double kCardPadding = 24;
constexpr double kPreviewMaximumWidth = 400;

double dimmed(bool full, double opacity) { return full ? 1.0 : opacity; }

} // namespace

VelmoraIslandSettingsViewModel::VelmoraIslandSettingsViewModel(QObject* parent)
    : QObject(parent)
    , m_islandPreviews(new VelmoraIslandPreviewModel(this))
    , m_lockScreenPreviews(new VelmoraIslandPreviewModel(this))
{
    m_islandPreviews->setPlacement(QStringLiteral("dynamicIsland"));
    m_islandPreviews->setTimelineActive(false);
    m_lockScreenPreviews->setPlacement(QStringLiteral("lockScreen"));
    // One timeline for the page: the island previews' driver redraws the lock screen and the duo
    // card at the same entries, and runs only while the page is shown.
    m_lockScreenPreviews->setTimelineActive(false);
    connect(&m_islandPreviews->timeline(), &VelmoraActivityTimelineDriver::entry, m_lockScreenPreviews,
            &VelmoraIslandPreviewModel::refresh);
    m_islandPreviews->setVariant(m_variant);
    m_islandPreviews->setContentState(m_contentState);
    // Comes after the previews are set up, because its rebuild passes them preferences, and before
    // the observer is added, whose queued call uses m_state.
    configure({});

    // Signing in or out, or another relay binding, changes the scope the page loads for.
    QPointer<VelmoraIslandSettingsViewModel> self(this);
    // The callback just queues a call on the application object's thread, so the state is not
    // touched from inside the authority's notification. The QPointer is tested when the queued
    // call runs, and m_state is read then too, so a state replaced by configure in between is the
    // one that gets told.
    m_authorityObserver = VelmoraRelayAuthority::shared()->addObserver([self](const char*, VelmoraRelayAuthority&) {
        QMetaObject::invokeMethod(
            qApp, [self] {
                if (self)
                    self->m_state->relayScopeMayHaveChanged();
            },
            Qt::QueuedConnection);
    });
}

VelmoraIslandSettingsViewModel::~VelmoraIslandSettingsViewModel()
{
    // Stops further notifications; a call already queued finds its QPointer null and does nothing.
    VelmoraRelayAuthority::shared()->removeObserver(m_authorityObserver);
}

// Replaces the settings state and can be called again at a later time. draftDefaults is handed to
// the duo model first, because options is moved from when the new state is made.
void VelmoraIslandSettingsViewModel::configure(VelmoraIslandSettingsState::Options options)
{
    // The duo model is created once and kept, so its timeline connection is not doubled by later
    // calls; those just give it other defaults.
    if (!m_duo) {
        m_duo = new VelmoraDuoIslandSettingsModel(options.draftDefaults, this);
        m_duo->setContentState(m_contentState, m_variant);
        connect(&m_islandPreviews->timeline(), &VelmoraActivityTimelineDriver::entry, &m_duo->previewModel(),
                &VelmoraIslandPreviewModel::refresh);
    } else {
        m_duo->setDefaults(options.draftDefaults);
    }
    const bool wasShown = m_shown;
    // Ends the old state's load task. Tasks of that state still waiting hold a QPointer, which
    // turns null when the assignment below destroys it.
    if (m_state)
        m_state->setShown(false);
    m_state = std::make_unique<VelmoraIslandSettingsState>(std::move(options));
    connect(m_state.get(), &VelmoraIslandSettingsState::changed, this, &VelmoraIslandSettingsViewModel::rebuild);
    // Publishes the new state in its not yet loaded form. setShown comes after the connection,
    // since the load it may start emits changed at once; for a hidden page it does nothing, as a
    // new state starts hidden.
    rebuild();
    m_state->setShown(wasShown);
}

void VelmoraIslandSettingsViewModel::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    m_islandPreviews->setTimelineActive(shown);
    m_state->setShown(shown);
    emit inputChanged();
}

VelmoraPublishedState* VelmoraIslandSettingsViewModel::publishedState() const { return m_publishedState; }

void VelmoraIslandSettingsViewModel::setPublishedState(VelmoraPublishedState* model)
{
    if (model == m_publishedState)
        return;
    m_publishedState = model;
    // The island, lock-screen and duo previews all need the same model, so another preview added
    // to the page has to be given it here as well.
    m_islandPreviews->setPublishedState(model);
    m_lockScreenPreviews->setPublishedState(model);
    m_duo->previewModel().setPublishedState(model);
    emit inputChanged();
}

void VelmoraIslandSettingsViewModel::setPageWidth(double width)
{
    if (width == m_pageWidth)
        return;
    m_pageWidth = width;
    // The duo card gets the full inner width without the upper limit of previewWidth: a page of
    // 600 gives it 552. The lower limit keeps a page narrower than 48 from giving a negative
    // width.
    m_duo->setAvailableWidth(std::max(0.0, width - 2 * kCardPadding));
    emit inputChanged();
    emit changed();
}

// The lock-screen preview is not given the state here; rebuild compares its inputs and passes the
// state on when they changed.
void VelmoraIslandSettingsViewModel::setContentState(const VelmoraContentState& state)
{
    m_contentState = state;
    m_islandPreviews->setContentState(state);
    m_duo->setContentState(state, m_variant);
    rebuild();
}

void VelmoraIslandSettingsViewModel::setVariant(VelmoraVariant variant)
{
    m_variant = variant;
    m_islandPreviews->setVariant(variant);
    m_duo->setContentState(m_contentState, variant);
    // The variant is also the fallback of the lock-screen preview, which rebuild works out again.
    rebuild();
}

// An absent isRunning means the running state is not known; the switch then follows the stored
// preference, and switching it does not call toggle.
void VelmoraIslandSettingsViewModel::setActivity(std::optional<bool> isRunning, bool controlDisabled, std::function<void()> toggle)
{
    m_isActivityRunning = isRunning;
    m_activityControlDisabled = controlDisabled;
    m_toggleActivity = std::move(toggle);
    rebuild();
}

QVariantMap VelmoraIslandSettingsViewModel::cardStyle()
{
    return {{QStringLiteral("padding"), kCardPadding},
            {QStringLiteral("spacing"), 16},
            {QStringLiteral("radius"), 24},
            {QStringLiteral("fill"), VelmoraPalette::panel()},
            {QStringLiteral("border"), srgbColor(1, 1, 1, 0.10)},
            {QStringLiteral("titleColor"), VelmoraSystemColor::white()},
            {QStringLiteral("titleSize"), 17},
            // Secondary texts (headings, captions, notes) keep 4.5:1 on the card and on the canvas.
            {QStringLiteral("headingColor"), srgbColor(1, 1, 1, 0.62)},
            {QStringLiteral("headingSize"), 15},
            {QStringLiteral("captionSize"), 12},
            {QStringLiteral("textColor"), VelmoraSystemColor::white()},
            {QStringLiteral("textSize"), 13},
            {QStringLiteral("dividerColor"), srgbColor(1, 1, 1, 0.12)},
            {QStringLiteral("pageSpacing"), 16},
            {QStringLiteral("columnSpacing"), 12},
            {QStringLiteral("columnTitleSpacing"), 6},
            {QStringLiteral("compactPreviewPadding"), 12},
            {QStringLiteral("dividerPadding"), 4},
            {QStringLiteral("background"), VelmoraPalette::canvas()}};
}

// A page of 300 gives 252, one of 600 gives 552 cut to 400, and one of 40 gives 0 instead of -8.
double VelmoraIslandSettingsViewModel::previewWidth() const
{
    return std::clamp(m_pageWidth - 2 * kCardPadding, 0.0, kPreviewMaximumWidth);
}

QObject* VelmoraIslandSettingsViewModel::islandPreviews() const { return m_islandPreviews; }
QObject* VelmoraIslandSettingsViewModel::lockScreenPreviews() const { return m_lockScreenPreviews; }
QObject* VelmoraIslandSettingsViewModel::duo() const { return m_duo; }

// A known running state wins over the preference: with the preference on and isRunning false, the
// switch shows off.
bool VelmoraIslandSettingsViewModel::shownLiveActivityState() const
{
    return m_isActivityRunning.value_or(m_state->preferences().liveActivityEnabled);
}

// Makes both control maps, the status and the preview inputs afresh from the current state, and
// emits changed last, so that listeners read a matching set.
void VelmoraIslandSettingsViewModel::rebuild()
{
    const VelmoraIslandSettingsState& s = *m_state;
    const VelmoraIslandPreferences& p = s.preferences();
    // A save locks the controls of its own section and leaves the other section usable; before the
    // first load both are locked.
    const bool islandBusy = s.isSaving(Section::island) || !s.hasLoaded();
    const bool activityBusy = s.isSaving(Section::liveActivity) || !s.hasLoaded();
    const bool islandOn = p.dynamicIslandEnabled;
    const bool visible = p.hasVisibleComplication();
    const auto expandedSurfaces = velmora_island_settings::expandedSurfaces();
    const auto liveSurfaces = velmora_island_settings::liveActivitySurfaces();

    QVariantMap island;
    island[QStringLiteral("title")] = QStringLiteral("Dynamic Island");
    island[QStringLiteral("toggleText")] = localizedText(u"Show Dynamic Island");
    island[QStringLiteral("toggleChecked")] = islandOn;
    island[QStringLiteral("toggleEnabled")] = !islandBusy;
    // Depends on the switch, while toggleEnabled does not; otherwise an island that was switched
    // off could not be switched on again.
    island[QStringLiteral("blockEnabled")] = islandOn;
    island[QStringLiteral("blockOpacity")] = dimmed(islandOn, 0.4);
    island[QStringLiteral("minimizedText")] = localizedText(u"Minimized");
    island[QStringLiteral("expandedText")] = localizedText(u"Expanded");
    island[QStringLiteral("compactPreviewOpacity")] = dimmed(visible, 0.35);
    island[QStringLiteral("leftTitle")] = QStringLiteral("Left side");
    island[QStringLiteral("rightTitle")] = QStringLiteral("Right side");
    island[QStringLiteral("complications")] = velmora_island_settings::complicationTitles();
    island[QStringLiteral("leftIndex")] = velmora_island_settings::complicationIndex(p.left);
    island[QStringLiteral("rightIndex")] = velmora_island_settings::complicationIndex(p.right);
    island[QStringLiteral("sidesEnabled")] = !islandBusy;
    // With no visible complication the expanded picker is locked and dimmed, while the side
    // pickers stay usable so that one can be chosen again.
    island[QStringLiteral("expandedBlockEnabled")] = !islandBusy && visible;
    island[QStringLiteral("expandedBlockOpacity")] = dimmed(visible, 0.4);
    island[QStringLiteral("expandedWidgetText")] = localizedText(u"Expanded widget");
    island[QStringLiteral("expandedOptions")] = velmora_island_settings::surfaceOptionTitles(expandedSurfaces);
    island[QStringLiteral("expandedIndex")] = velmora_island_settings::surfaceOptionIndex(expandedSurfaces, p.expanded);
    m_island = island;

    const bool activityShown = shownLiveActivityState();
    QVariantMap live;
    live[QStringLiteral("title")] = QStringLiteral("Live Activity");
    live[QStringLiteral("toggleText")] = localizedText(u"Show Live Activity");
    live[QStringLiteral("toggleChecked")] = activityShown;
    // Saving or loading locks the switch, and so does the caller's flag from setActivity; the
    // widget picker below ignores that flag but needs the activity to be shown as on.
    live[QStringLiteral("toggleEnabled")] = !activityBusy && !m_activityControlDisabled;
    live[QStringLiteral("groupEnabled")] = !activityBusy && activityShown;
    live[QStringLiteral("groupOpacity")] = dimmed(activityShown, 0.4);
    live[QStringLiteral("widgetText")] = localizedText(u"Lock Screen widget");
    live[QStringLiteral("options")] = velmora_island_settings::surfaceOptionTitles(liveSurfaces);
    // A stored surface that is not offered shows as Automatic; the preference itself stays
    // unchanged until the user picks an option.
    live[QStringLiteral("index")] = velmora_island_settings::surfaceOptionIndex(liveSurfaces, p.liveActivity);
    m_liveActivity = live;

    // The page's status: why it cannot be edited, that an edit is kept only here, or why the last
    // load or save failed.
    const QString& message = s.message();
    // The pending text by itself, or a missing scope, is shown in the quiet colour. A failed save
    // appends its reason to the pending text, so the comparison fails and the message turns red.
    const bool isNotice = message == s.pendingMessage() || !s.currentRelayScope();
    // Without a scope no request is under way, so a page that has not loaded is then not shown as
    // busy.
    m_status = QVariantMap{{QStringLiteral("text"), message},
                           {QStringLiteral("visible"), !message.isEmpty()},
                           {QStringLiteral("color"), isNotice ? srgbColor(1, 1, 1, 0.62) : VelmoraSystemColor::red()},
                           {QStringLiteral("busy"), s.isSaving() || (!s.hasLoaded() && s.currentRelayScope().has_value())}};

    m_islandPreviews->setPreferences(p);
    // The lock-screen preview is given new inputs only when they differ.
    const VelmoraStableLockScreenPreview lockInputs{m_contentState,
                                                    velmora_island_settings::liveActivityVariant(p, m_variant)};
    // Choosing another left complication, for example, changes neither the content state nor the
    // live variant, so the lock-screen preview is left alone.
    if (m_lockScreenInputs != lockInputs) {
        m_lockScreenInputs = lockInputs;
        m_lockScreenPreviews->setContentState(lockInputs.state);
        m_lockScreenPreviews->setVariant(lockInputs.variant);
        m_lockScreenPreviews->setPreferences(p);
    }
    // Passed on at each rebuild, because the suffix follows the relay scope, which can change
    // while the state object stays the same.
    m_duo->setStorageSuffix(s.duoStorageSuffix());
    emit changed();
}

// Changes a copy and sends the whole record through applyEdit, so the state decides whether to
// accept it. The change function runs before this returns, which is why callers may capture locals
// by reference.
void VelmoraIslandSettingsViewModel::edit(const std::function<void(VelmoraIslandPreferences&)>& change, Section section)
{
    VelmoraIslandPreferences edited = m_state->preferences();
    change(edited);
    m_state->applyEdit(edited, section);
}

void VelmoraIslandSettingsViewModel::setDynamicIslandEnabled(bool enabled)
{
    edit([enabled](VelmoraIslandPreferences& p) { p.dynamicIslandEnabled = enabled; }, Section::island);
}

void VelmoraIslandSettingsViewModel::chooseLeft(int index)
{
    const auto& all = VelmoraIslandPreferences::allComplications();
    // An index outside the list, such as -1 for no selection, makes no edit and so starts no save.
    // The index counts in the order of complicationTitles.
    if (index >= 0 && index < all.size())
        edit([&](VelmoraIslandPreferences& p) { p.setSelection(all[index], Side::left); }, Section::island);
}

void VelmoraIslandSettingsViewModel::chooseRight(int index)
{
    const auto& all = VelmoraIslandPreferences::allComplications();
    if (index >= 0 && index < all.size())
        edit([&](VelmoraIslandPreferences& p) { p.setSelection(all[index], Side::right); }, Section::island);
}

void VelmoraIslandSettingsViewModel::chooseExpanded(int index)
{
    // Unlike the side pickers, an index outside the list is not ignored: it gives no surface,
    // which is stored as Automatic. With 3 surfaces, 2 stores the second one and 4 stores none.
    const auto surface = velmora_island_settings::surfaceOption(velmora_island_settings::expandedSurfaces(), index);
    edit([&](VelmoraIslandPreferences& p) { p.expanded = surface; }, Section::island);
}

void VelmoraIslandSettingsViewModel::setLiveActivityEnabled(bool enabled)
{
    // The preference is edited first, then the activity is toggled if its known running state
    // differs from the wish. Running and switched off calls toggle once; not running and switched
    // off leaves it alone, since a toggle would start it.
    edit([enabled](VelmoraIslandPreferences& p) { p.liveActivityEnabled = enabled; }, Section::liveActivity);
    if (m_isActivityRunning && *m_isActivityRunning != enabled && m_toggleActivity)
        m_toggleActivity();
}

void VelmoraIslandSettingsViewModel::chooseLiveActivity(int index)
{
    // The list is built anew with the same filter and order as in rebuild, so the index names the
    // entry whose title the picker showed as long as the catalog is unchanged.
    const auto surface = velmora_island_settings::surfaceOption(velmora_island_settings::liveActivitySurfaces(), index);
    edit([&](VelmoraIslandPreferences& p) { p.liveActivity = surface; }, Section::liveActivity);
}

} // namespace velmora

#include "moc_velmora_island_settings_view_model.cpp"
