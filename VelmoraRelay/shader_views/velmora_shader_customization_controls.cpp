/*
 * Holds the state behind a settings panel and turns each edit into a rewritten shader library
 * profile. Edits copy the current effect's settings, change one part and go through store, which
 * updates m_profile, writes the host and refreshes the editors; onSettingsChanged brings outside
 * changes back the same way. Layer descriptions are read on a pool thread once the component is
 * complete, then handed to the main thread, where rebuildCards makes one card per layer. Cards and
 * the speed editor reach the settings through callbacks, so m_profile stays the one copy they read
 * and write.
 */
#include "VelmoraRelay/shader_views/velmora_shader_customization_controls.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/main_thread.h"
#include "VelmoraRelay/shader_views/velmora_shader_resources.h"
#include "VelmoraRelay/shader_views/velmora_shader_theme_effect.h"

#include <QPointer>
#include <QThreadPool>

namespace velmora {
namespace {

using Value = VelmoraShaderJSONValue;

// An empty loader, the initial state, makes loadMetadata read the effect's own resources.
VelmoraShaderCustomizationControlsModel::MetadataLoader& metadataLoader()
{
    static VelmoraShaderCustomizationControlsModel::MetadataLoader loader;
    return loader;
}

// Drops the error's kind and message, so a missing file and a damaged one both end in the same
// failure text on the panel.
std::optional<VelmoraShaderEffectMetadata> loadFromResources(const QString& effectID, const QString& folder)
{
    auto loaded = VelmoraShaderEffectMetadata::load(effectID, folder);
    if (!loaded)
        return std::nullopt;
    return std::move(*loaded);
}

} // namespace

void VelmoraShaderCustomizationControlsModel::setMetadataLoaderForTesting(MetadataLoader loader)
{
    // Loads already started keep the loader they copied; the new one is used from the next
    // loadMetadata on.
    metadataLoader() = std::move(loader);
}

VelmoraShaderCustomizationControlsModel::VelmoraShaderCustomizationControlsModel(QObject* parent) : QObject(parent)
{
    // Both callbacks look up the settings when called, not when made, so the one editor keeps
    // working after the effect ID or the profile changes.
    m_speed = new VelmoraShaderNumberEditorModel(
        localizedText(u"Motion speed"),
        {[this] { return settingsOfEffect().speed; },
         [this](double speed) {
             // The whole settings record is read, changed and stored, which keeps the effect's
             // other motion settings and its layer values.
             auto settings = settingsOfEffect();
             settings.speed = speed;
             storeSettings(settings);
         }},
        0.25, 2.0, 0.05, this);
    m_speed->setObjectName(QStringLiteral("speed"));
}

VelmoraShaderCustomizationControlsModel::~VelmoraShaderCustomizationControlsModel() = default;

void VelmoraShaderCustomizationControlsModel::setSettings(QObject* settings)
{
    if (settings == m_host.object())
        return;
    // The slot is connected by name, so renaming onSettingsChanged means changing this string too.
    m_host.setObject(settings, this, "onSettingsChanged()");
    emit settingsChanged();
    // Called by hand to take over the new host's profile at once, without waiting for its next
    // change signal.
    onSettingsChanged();
}

void VelmoraShaderCustomizationControlsModel::setEffectID(const QString& effectID)
{
    if (effectID == m_effectID)
        return;
    m_effectID = effectID;
    // The metadata goes before rebuildCards runs, so showsCards is false and the old effect's
    // cards are removed without new ones being made. With m_loadFailed cleared as well, the panel
    // shows its loading text.
    m_metadata.reset();
    m_loadFailed = false;
    m_resetEpochs.clear();
    m_status.reset();
    rebuildCards();
    emit effectChanged();
    emit loadChanged();
    refreshEditors();
    emit changed();
    // While QML is still setting the initial properties no load starts; componentComplete starts
    // it once they are all in place.
    if (m_completed)
        loadMetadata();
}

void VelmoraShaderCustomizationControlsModel::setReduceMotion(bool reduce)
{
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    emit changed();
}

void VelmoraShaderCustomizationControlsModel::setPrimaryColor(const QColor& color)
{
    if (color == m_primary)
        return;
    m_primary = color;
    // A card receives its colour when it is constructed, so a new colour means new cards, and
    // loadChanged tells QML that the list has been replaced.
    rebuildCards();
    emit changed();
    emit loadChanged();
}

QString VelmoraShaderCustomizationControlsModel::motionHeading() const { return localizedText(u"Motion"); }
QString VelmoraShaderCustomizationControlsModel::animateLabel() const { return localizedText(u"Animate background"); }
QString VelmoraShaderCustomizationControlsModel::pointerLabel() const { return localizedText(u"Respond to cursor"); }
QString VelmoraShaderCustomizationControlsModel::reduceMotionNote() const
{
    return localizedText(u"Reduced Motion keeps this background still.");
}
QString VelmoraShaderCustomizationControlsModel::resetMotionLabel() const
{
    return localizedText(u"Reset motion settings");
}
QString VelmoraShaderCustomizationControlsModel::resetAllLabel() const { return localizedText(u"Reset all"); }
QString VelmoraShaderCustomizationControlsModel::loadFailureText() const
{
    return localizedText(u"Could not load background controls.");
}
QString VelmoraShaderCustomizationControlsModel::tryAgainLabel() const { return localizedText(u"Try again"); }
QString VelmoraShaderCustomizationControlsModel::loadingText() const
{
    return localizedText(u"Loading background controls…");
}
QColor VelmoraShaderCustomizationControlsModel::secondaryColor() const { return shaderTint(m_primary, 0.62); }
QColor VelmoraShaderCustomizationControlsModel::dividerColor() const { return shaderTint(m_primary, 0.12); }

bool VelmoraShaderCustomizationControlsModel::showsPointerToggle() const
{
    const auto effect = VelmoraShaderThemeEffect::effect(m_effectID);
    // An effect that does not follow the pointer by itself still gets the toggle once its stored
    // settings use a pointer driver. An ID the effect table lacks depends on the settings alone.
    return (effect && effect->pointer) || settingsOfEffect().usesPointerDriver();
}

QString VelmoraShaderCustomizationControlsModel::effectTitle() const
{
    const auto effect = VelmoraShaderThemeEffect::effect(m_effectID);
    return effect ? effect->localizedTitle() : m_effectID;
}

QString VelmoraShaderCustomizationControlsModel::heading() const
{
    return localizedFormat(u"Customize %@", {effectTitle()});
}

QList<QObject*> VelmoraShaderCustomizationControlsModel::cards() const
{
    return QList<QObject*>(m_cards.cbegin(), m_cards.cend());
}

// Numbers count from 1 in layer order and are added only to shared titles: Glow, Wave, Glow become
// "Glow 1", "Wave" and "Glow 2". Layers are told apart by id, and one not found in the list keeps
// its plain title.
QString VelmoraShaderCustomizationControlsModel::cardTitle(const VelmoraShaderLayerMetadata& layer,
                                                          const QList<VelmoraShaderLayerMetadata>& layers)
{
    QList<const VelmoraShaderLayerMetadata*> namesakes;
    for (const auto& other : layers)
        if (other.title == layer.title)
            namesakes.append(&other);
    if (namesakes.size() < 2)
        return layer.title;
    for (int i = 0; i < namesakes.size(); ++i)
        if (namesakes[i]->id == layer.id)
            return layer.title + u' ' + QString::number(i + 1);
    return layer.title;
}

void VelmoraShaderCustomizationControlsModel::setAnimationEnabled(bool enabled)
{
    auto settings = settingsOfEffect();
    // Storing this also enables or disables the speed editor, through refreshEditors.
    settings.animationEnabled = enabled;
    storeSettings(settings);
}

void VelmoraShaderCustomizationControlsModel::setPointerEnabled(bool enabled)
{
    auto settings = settingsOfEffect();
    settings.pointerEnabled = enabled;
    storeSettings(settings);
}

// Puts the motion settings back to their defaults but keeps the layer values, which live in nodes.
// With no nodes to keep, the effect's entry is removed altogether.
void VelmoraShaderCustomizationControlsModel::resetMotionSettings()
{
    auto profile = m_profile;
    const auto nodes = settingsOfEffect().nodes;
    if (nodes.isEmpty()) {
        profile.removeSettings(m_effectID);
    } else {
        VelmoraShaderEffectSettings settings;
        settings.nodes = nodes;
        profile.setSettings(settings, m_effectID);
    }
    store(profile);
    // Set after store, which clears the status. The second changed signal is needed because the
    // one from store went out while the status was still empty.
    m_status = localizedText(u"Motion settings restored.");
    emit changed();
}

// Removes the effect's entry whole, so motion settings and layer values both return to their
// defaults.
void VelmoraShaderCustomizationControlsModel::resetAll()
{
    auto profile = m_profile;
    profile.removeSettings(m_effectID);
    store(profile);
    // Epochs are counted up before they are handed to the cards below. A layer never reset counts
    // as 0, so its first reset gives 1.
    if (m_metadata)
        for (const auto& layer : m_metadata->layers)
            m_resetEpochs[layer.id] += 1;
    for (auto* card : m_cards)
        card->setResetEpoch(resetEpoch(card->layerID()));
    m_status = localizedFormat(u"Original %@ settings restored.", {effectTitle()});
    emit changed();
}

// Removes one layer's values and leaves the motion settings and the other layers alone. A card
// calls this through its own callback, which works because store refreshes the cards and does not
// rebuild them.
void VelmoraShaderCustomizationControlsModel::resetLayer(const QString& layerID)
{
    auto settings = settingsOfEffect();
    settings.nodes.remove(layerID);
    storeSettings(settings);
    m_resetEpochs[layerID] += 1;
    // The ID stands in for the title in the status when no card has this layer.
    QString title = layerID;
    for (auto* card : m_cards) {
        if (card->layerID() == layerID) {
            card->setResetEpoch(resetEpoch(layerID));
            title = card->title();
        }
    }
    m_status = localizedFormat(u"%@ restored.", {title});
    emit changed();
}

void VelmoraShaderCustomizationControlsModel::retryLoad()
{
    // Returns the panel to its loading state before the new load starts; the stored settings are
    // not touched.
    m_resetEpochs.clear();
    m_status.reset();
    m_metadata.reset();
    m_loadFailed = false;
    rebuildCards();
    emit loadChanged();
    emit changed();
    loadMetadata();
}

void VelmoraShaderCustomizationControlsModel::componentComplete()
{
    m_completed = true;
    if (!m_effectID.isEmpty())
        loadMetadata();
}

void VelmoraShaderCustomizationControlsModel::onSettingsChanged()
{
    const auto profile = VelmoraShaderLibraryProfile::fromStorageText(
        m_host.read(AppearanceSettingsHost::shaderLibraryProfile).toString());
    // Also ends the round trip of the panel's own writes: when the host reports a change made by
    // store, the profile read back equals m_profile and nothing more happens.
    if (profile == m_profile)
        return;
    m_profile = profile;
    refreshEditors();
    emit changed();
}

void VelmoraShaderCustomizationControlsModel::store(const VelmoraShaderLibraryProfile& profile)
{
    // Assigned before the write, because a host that signals during the write would otherwise have
    // onSettingsChanged compare against the old profile.
    m_profile = profile;
    m_host.write(AppearanceSettingsHost::shaderLibraryProfile, profile.storageText());
    // Any edit makes the last reset message out of date, so a caller that wants to show a status
    // sets it after this method returns.
    m_status.reset();
    refreshEditors();
    emit changed();
}

void VelmoraShaderCustomizationControlsModel::storeSettings(const VelmoraShaderEffectSettings& settings)
{
    auto profile = m_profile;
    profile.setSettings(settings, m_effectID);
    store(profile);
}

void VelmoraShaderCustomizationControlsModel::loadMetadata()
{
    // If a load for one effect takes number 1 and a switch to another starts number 2, the first
    // result still carries 1 when it arrives and is dropped.
    const quint64 generation = ++m_loadGeneration;
    const QString effectID = m_effectID;
    const QString folder = velmoraApplicationResourceFolder();
    MetadataLoader loader = metadataLoader();
    QPointer<VelmoraShaderCustomizationControlsModel> self(this);
    // The worker uses only captured copies. The model may be destroyed meanwhile, so self is
    // tested and used on the main thread alone, together with m_loadGeneration.
    QThreadPool::globalInstance()->start([self, generation, effectID, folder, loader] {
        auto metadata = loader ? loader(effectID) : loadFromResources(effectID, folder);
        // The lambda is mutable so that the captured metadata can be moved out rather than copied.
        runOnMainThread([self, generation, metadata = std::move(metadata)]() mutable {
            if (self && self->m_loadGeneration == generation)
                self->metadataLoaded(std::move(metadata));
        });
    });
}

void VelmoraShaderCustomizationControlsModel::metadataLoaded(std::optional<VelmoraShaderEffectMetadata> metadata)
{
    m_metadata = std::move(metadata);
    m_loadFailed = !m_metadata;
    rebuildCards();
    emit loadChanged();
}

void VelmoraShaderCustomizationControlsModel::rebuildCards()
{
    for (auto* card : m_cards)
        card->deleteLater();
    m_cards.clear();
    if (!showsCards())
        return;
    const auto& layers = m_metadata->layers;
    for (int i = 0; i < layers.size(); ++i) {
        const auto& layer = layers[i];
        const QString layerID = layer.id;
        // Makes the binding that connects one control to its stored value. The ID, key and default
        // are copied, so the callbacks do not depend on references into m_metadata. Until a value
        // is stored for the key, reading gives the control's default.
        auto value = [this, layerID](const VelmoraShaderControlMetadata& control) {
            const QString key = control.key;
            const Value fallback = control.defaultValue;
            return VelmoraShaderPropertyEditorModel::Binding{
                [this, layerID, key, fallback] { return settingsOfEffect().value(layerID, key, fallback); },
                [this, layerID, key](const Value& v) {
                    auto settings = settingsOfEffect();
                    settings.setValue(v, layerID, key);
                    storeSettings(settings);
                }};
        };
        auto* card = new VelmoraShaderLayerCardModel(cardTitle(layer, layers), layer, i == 0, value,
                                                     [this, layerID] { resetLayer(layerID); }, m_primary, this);
        // Carries the reset count over to the new card when cards are rebuilt for the same effect,
        // as after a colour change.
        card->setResetEpoch(resetEpoch(layerID));
        m_cards.append(card);
    }
}

void VelmoraShaderCustomizationControlsModel::refreshEditors()
{
    // Speed can be edited only while animation is on.
    m_speed->setEnabled(settingsOfEffect().animationEnabled);
    m_speed->refresh();
    for (auto* card : m_cards)
        card->refresh();
}

} // namespace velmora

#include "moc_velmora_shader_customization_controls.cpp"
