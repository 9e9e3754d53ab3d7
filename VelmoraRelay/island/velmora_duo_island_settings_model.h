#pragma once

// The "iPhone Duo" card of the island settings: a local preview of the Dynamic Island on a
// two-screen phone, with its own island record in the user's defaults under
// "duo-island-preview-preferences.<suffix>" ("demo", "local" or the relay scope's storage
// identifier), never sent anywhere. Its switch, two element pickers and expanded widget picker
// edit that record; the folded and unfolded devices and the expanded island are drawn from it.
// Every text, size, position, colour and opacity of the card and of the two device drawings is
// computed here.

#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/model/velmora_island_preferences.h"
#include "VelmoraRelay/model/velmora_variant.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class DefaultsStore;
class VelmoraIslandPreviewModel;

class VelmoraDuoIslandSettingsModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap section READ section NOTIFY changed)
    // The folded device (outer display) and the unfolded one (inner display), in that order.
    Q_PROPERTY(QVariantList devices READ devices NOTIFY changed)
    Q_PROPERTY(bool devicesSideBySide READ devicesSideBySide NOTIFY changed)
    Q_PROPERTY(QObject* previews READ previews CONSTANT)

public:
    // Null defaults mean the user's standard defaults domain.
    explicit VelmoraDuoIslandSettingsModel(std::shared_ptr<DefaultsStore> defaults = {}, QObject* parent = nullptr);
    ~VelmoraDuoIslandSettingsModel() override;

    static QString storageKey(const QString& suffix);
    // The record shown while nothing is stored: usage indicator and agent count.
    static VelmoraIslandPreferences firstUseRecord();

    // Where the records are kept (null: the user's standard defaults domain).
    void setDefaults(std::shared_ptr<DefaultsStore> defaults);
    // A new suffix shows the record stored under it.
    void setStorageSuffix(const QString& suffix);
    const QString& storageSuffix() const { return m_suffix; }
    void setContentState(const VelmoraContentState& state, VelmoraVariant variant);
    // The width the card's content may take (the devices stack when they do not fit side by side).
    void setAvailableWidth(double width);

    // The stored record read afresh: the first-use record while the key is absent, `standard` when
    // the stored text does not read.
    VelmoraIslandPreferences record() const;

    QVariantMap section() const { return m_section; }
    QVariantList devices() const { return m_devices; }
    bool devicesSideBySide() const { return m_sideBySide; }
    QObject* previews() const;
    VelmoraIslandPreviewModel& previewModel() const { return *m_previews; }

    Q_INVOKABLE void setIslandEnabled(bool enabled);
    Q_INVOKABLE void choosePrimary(int index);
    Q_INVOKABLE void chooseSecondary(int index);
    Q_INVOKABLE void chooseExpanded(int index);

    // The device drawing of one screen, at full size (the card shows it at 60 %).
    static QVariantMap deviceMap(const VelmoraIslandPreferences& record, bool isInner, const QVariantMap& compactPieces);

signals:
    void changed();

private:
    void change(const std::function<void(VelmoraIslandPreferences&)>& edit);
    void rebuild();

    std::shared_ptr<DefaultsStore> m_defaults;
    QString m_suffix = QStringLiteral("local");
    double m_availableWidth = 592;
    VelmoraIslandPreviewModel* m_previews = nullptr;
    std::optional<VelmoraIslandPreferences> m_shownPreferences;
    QVariantMap m_section;
    QVariantList m_devices;
    bool m_sideBySide = true;
};

} // namespace velmora
