/*
 * Presents the wallpaper store and the host's settings to QML as ready-made texts, flags and
 * values, and passes the user's actions on to the store. Nothing is cached: each getter reads the
 * store or the host when asked, and any change in either ends in onChanged, whose one signal makes
 * QML read all the properties again. Choosing a photo runs from chooseImage through the shared
 * folder panel to finishChoice, which starts the import. Without a store the getters fall back to
 * neutral values and the actions do nothing.
 */
#include "VelmoraRelay/atmosphere/velmora_wallpaper_settings_card_model.h"

#include "VelmoraRelay/atmosphere/velmora_wallpaper_store.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/folder_panel_slot.h"

#include <QImageReader>
#include <QLocale>
#include <QMimeDatabase>

namespace velmora {

namespace {

// One filter of every picture the image readers can decode, by the names their files take.
QString imageFilter()
{
    // Gives the form Qt's file dialogs expect, such as "Images (*.png *.jpg)". Several MIME types
    // can list the same pattern, so each is added once.
    const QMimeDatabase types;
    QStringList patterns;
    for (const QByteArray& name : QImageReader::supportedMimeTypes()) {
        for (const QString& pattern : types.mimeTypeForName(QString::fromLatin1(name)).globPatterns()) {
            if (!patterns.contains(pattern))
                patterns << pattern;
        }
    }
    return localizedText(u"Images") + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

} // namespace

VelmoraWallpaperSettingsCardModel::VelmoraWallpaperSettingsCardModel(QObject* parent) : QObject(parent) {}

QObject* VelmoraWallpaperSettingsCardModel::storeObject() const { return m_store; }

void VelmoraWallpaperSettingsCardModel::setStore(QObject* store)
{
    // An object of another type casts to null and is treated as no store at all.
    auto* typed = qobject_cast<VelmoraWallpaperStore*>(store);
    if (m_store == typed)
        return;
    // Without this the former store would go on triggering changed() on a card that no longer
    // shows it.
    for (const auto& connection : std::as_const(m_storeConnections))
        disconnect(connection);
    m_storeConnections.clear();
    m_store = typed;
    if (typed) {
        for (auto signal : {&VelmoraWallpaperStore::wallpaperChanged, &VelmoraWallpaperStore::importingChanged,
                            &VelmoraWallpaperStore::messageChanged, &VelmoraWallpaperStore::overlayPreferencesChanged})
            m_storeConnections << connect(typed, signal, this, &VelmoraWallpaperSettingsCardModel::onChanged);
        // QPointers are already cleared when destroyed() is emitted, so the getters read again
        // here find no store and give their neutral values.
        m_storeConnections << connect(typed, &QObject::destroyed, this, &VelmoraWallpaperSettingsCardModel::onChanged);
    }
    emit storeChanged();
    emit changed();
}

void VelmoraWallpaperSettingsCardModel::setSettings(QObject* settings)
{
    if (m_host.object() == settings)
        return;
    // The slot is handed over by name, so onChanged must stay a slot and keep its spelling; the
    // compiler does not check the string.
    m_host.setObject(settings, this, "onChanged()");
    emit settingsChanged();
    emit changed();
}

void VelmoraWallpaperSettingsCardModel::onChanged() { emit changed(); }

bool VelmoraWallpaperSettingsCardModel::atmosphereEnabled() const
{
    // A host that yields no value counts as having the background on, which keeps the intensity
    // control usable.
    const QVariant value = m_host.read(AppearanceSettingsHost::atmosphereEnabled);
    return value.isValid() ? value.toBool() : true;
}

QString VelmoraWallpaperSettingsCardModel::title() const { return localizedText(u"Wallpaper"); }

QString VelmoraWallpaperSettingsCardModel::chooseTitle() const
{
    return m_store && m_store->hasWallpaper() ? localizedText(u"Replace image…") : localizedText(u"Choose image…");
}

bool VelmoraWallpaperSettingsCardModel::buttonsEnabled() const { return m_store && !m_store->isImporting(); }
bool VelmoraWallpaperSettingsCardModel::showsImage() const { return m_store && m_store->hasImage(); }
QUrl VelmoraWallpaperSettingsCardModel::imageSource() const { return m_store ? m_store->imageSource() : QUrl(); }
QString VelmoraWallpaperSettingsCardModel::imageLabel() const { return localizedText(u"Current wallpaper"); }
QString VelmoraWallpaperSettingsCardModel::overlayLabel() const { return localizedText(u"Show theme over wallpaper"); }
bool VelmoraWallpaperSettingsCardModel::overlayEnabled() const { return m_store && m_store->overlayEnabled(); }
// The background setting is left out on purpose of this test: with the background off the row
// stays visible and intensityEnabled disables it.
bool VelmoraWallpaperSettingsCardModel::showsIntensity() const { return showsImage() && overlayEnabled(); }
bool VelmoraWallpaperSettingsCardModel::intensityEnabled() const { return atmosphereEnabled(); }
QString VelmoraWallpaperSettingsCardModel::intensityLabel() const { return localizedText(u"Overlay intensity"); }

double VelmoraWallpaperSettingsCardModel::intensityValue() const
{
    // Normalised on every read because the store publishes an intensity just as it was passed in.
    // Without a store the result is 0.3.
    return VelmoraWallpaperOverlayPreferences::normalizedIntensity(m_store ? m_store->overlayIntensity() : 0.3);
}

QString VelmoraWallpaperSettingsCardModel::intensityText() const
{
    // The user's own locale, not the application language: the figure reads as their system
    // writes percentages.
    const QLocale locale;
    // Rounded, not truncated: 0.29 * 100 comes out slightly below 29 in binary floating point and
    // would otherwise show as 28. The normalised range makes the figure run from 10 to 100.
    return locale.toString(qRound(intensityValue() * 100)) + locale.percent();
}

QString VelmoraWallpaperSettingsCardModel::removeTitle() const { return localizedText(u"Remove wallpaper"); }
bool VelmoraWallpaperSettingsCardModel::showsProgress() const { return m_store && m_store->isImporting(); }
QString VelmoraWallpaperSettingsCardModel::progressText() const { return localizedText(u"Preparing wallpaper…"); }

bool VelmoraWallpaperSettingsCardModel::showsMessage() const
{
    // A message left in the store stays hidden during an import, when the progress line takes its
    // place.
    return m_store && !m_store->isImporting() && !m_store->userMessage().isEmpty();
}

QString VelmoraWallpaperSettingsCardModel::message() const { return m_store ? m_store->userMessage() : QString(); }

QString VelmoraWallpaperSettingsCardModel::messageKind() const
{
    return m_store && m_store->messageIsError() ? QStringLiteral("error") : QStringLiteral("progress");
}

QString VelmoraWallpaperSettingsCardModel::footnote() const
{
    return localizedText(u"Saved privately on this Mac. Removing it restores your theme.");
}

void VelmoraWallpaperSettingsCardModel::chooseImage()
{
    // Also covers a missing store, so the rest can rely on one being there.
    if (!buttonsEnabled())
        return;
    FolderPanelOptions options;
    options.title = chooseTitle();
    options.canChooseFiles = true;
    options.canChooseDirectories = false;
    options.allowsMultipleSelection = false;
    options.showsHiddenFiles = false;
    options.nameFilters << imageFilter();
    // The chooser does not block the window, so the card may be gone (the user left the page or
    // its half) when it ends: its answer goes to the main window's store and view, which outlive
    // the card.
    QPointer<VelmoraWallpaperStore> store(m_store);
    // Both pointers are guarded and copied into the callback, which does not capture the card.
    // Either one reads as null if its object is destroyed before the chooser ends.
    QPointer<QObject> host(m_host.object());
    const bool shown = FolderPanelSlot::shared().present(options, [store, host](std::optional<QString> chosen) {
        finishChoice(host, store, chosen);
    });
    // The flag is raised just when the panel accepted the request; a refused one gets no callback
    // from here that would lower it again.
    if (shown)
        setPickerShown(m_host.object(), true);
}

void VelmoraWallpaperSettingsCardModel::handleChosenImage(const std::optional<QString>& path)
{
    finishChoice(m_host.object(), m_store, path);
}

void VelmoraWallpaperSettingsCardModel::setPickerShown(QObject* host, bool shown)
{
    // The property must be declared by the host's class: setProperty with an undeclared name would
    // quietly create a dynamic property on the host instead.
    if (host && host->metaObject()->indexOfProperty(showsWallpaperPicker) >= 0)
        host->setProperty(showsWallpaperPicker, shown);
}

// Static, so that it works after the card is gone. The flag is lowered first and on every outcome,
// a cancelled choice included; a null host or store just skips its own step.
void VelmoraWallpaperSettingsCardModel::finishChoice(QObject* host, VelmoraWallpaperStore* store, const std::optional<QString>& path)
{
    setPickerShown(host, false);
    // The chosen file is read directly; the chooser's grant is the user's permission to do so.
    if (path && store)
        store->importWallpaper(*path);
}

void VelmoraWallpaperSettingsCardModel::setOverlayEnabled(bool enabled)
{
    // The store takes both fields as one record, so the switch sends the current intensity along,
    // and the slider below sends the current switch state. Leaving one out would reset it.
    if (m_store)
        m_store->setOverlayIntensity({enabled, VelmoraWallpaperOverlayPreferences::normalizedIntensity(m_store->overlayIntensity())});
}

void VelmoraWallpaperSettingsCardModel::setOverlayIntensity(double intensity)
{
    if (m_store)
        m_store->setOverlayIntensity({m_store->overlayEnabled(), VelmoraWallpaperOverlayPreferences::normalizedIntensity(intensity)});
}

void VelmoraWallpaperSettingsCardModel::removeWallpaper()
{
    // QML can call this whatever the button's state, so the running import is checked here as
    // well.
    if (m_store && buttonsEnabled())
        m_store->remove();
}

} // namespace velmora

#include "moc_velmora_wallpaper_settings_card_model.cpp"
