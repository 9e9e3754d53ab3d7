#pragma once

#include "VelmoraRelay/atmosphere/appearance_settings_host.h"
#include "VelmoraRelay/shader_views/velmora_shader_effect_metadata.h"
#include "VelmoraRelay/shader_views/velmora_shader_layer_card.h"
#include "VelmoraRelay/shader_views/velmora_shader_library_profile.h"
#include "VelmoraRelay/shader_views/velmora_shader_number_editor.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace velmora {

// The customise-background panel of one built-in shader effect: the motion settings (animation,
// speed, response to the pointer), a "Reset all" header and one card per layer of the effect's
// controls description, with a status line under them. It owns no settings: the shader library
// profile is read from and written to the host's stored settings (`settings`, the main window's
// view) at once. The controls description is read off the main thread when the panel is made;
// the owner makes a new panel for another effect. Main thread only.
class VelmoraShaderCustomizationControlsModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QObject* settings READ settings WRITE setSettings NOTIFY settingsChanged)
    Q_PROPERTY(QString effectID READ effectID WRITE setEffectID NOTIFY effectChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY changed)
    // The colour the panel's text is drawn in; the cards' fills and borders are made from it.
    Q_PROPERTY(QColor primaryColor READ primaryColor WRITE setPrimaryColor NOTIFY changed)

    Q_PROPERTY(QString profileText READ profileText NOTIFY changed)
    Q_PROPERTY(QString motionHeading READ motionHeading CONSTANT)
    Q_PROPERTY(QString animateLabel READ animateLabel CONSTANT)
    Q_PROPERTY(bool animationEnabled READ animationEnabled NOTIFY changed)
    Q_PROPERTY(QObject* speedEditor READ speedEditor CONSTANT)
    Q_PROPERTY(bool showsPointerToggle READ showsPointerToggle NOTIFY changed)
    Q_PROPERTY(QString pointerLabel READ pointerLabel CONSTANT)
    Q_PROPERTY(bool pointerEnabled READ pointerEnabled NOTIFY changed)
    Q_PROPERTY(bool showsReduceMotionNote READ reduceMotion NOTIFY changed)
    Q_PROPERTY(QString reduceMotionNote READ reduceMotionNote CONSTANT)
    Q_PROPERTY(QString resetMotionLabel READ resetMotionLabel CONSTANT)
    Q_PROPERTY(QString heading READ heading NOTIFY effectChanged)
    Q_PROPERTY(QString resetAllLabel READ resetAllLabel CONSTANT)
    Q_PROPERTY(bool showsCards READ showsCards NOTIFY loadChanged)
    Q_PROPERTY(QList<QObject*> cards READ cards NOTIFY loadChanged)
    Q_PROPERTY(bool showsLoadFailure READ showsLoadFailure NOTIFY loadChanged)
    Q_PROPERTY(QString loadFailureText READ loadFailureText CONSTANT)
    Q_PROPERTY(QString tryAgainLabel READ tryAgainLabel CONSTANT)
    Q_PROPERTY(bool showsLoading READ showsLoading NOTIFY loadChanged)
    Q_PROPERTY(QString loadingText READ loadingText CONSTANT)
    Q_PROPERTY(bool showsStatus READ showsStatus NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(double previewHeight READ previewHeight CONSTANT)
    Q_PROPERTY(double previewRadius READ previewRadius CONSTANT)
    Q_PROPERTY(double spacing READ spacing CONSTANT)
    Q_PROPERTY(QColor secondaryColor READ secondaryColor NOTIFY changed)
    Q_PROPERTY(QColor dividerColor READ dividerColor NOTIFY changed)

public:
    // Reads an effect's controls description; called off the main thread. Tests swap it.
    using MetadataLoader = std::function<std::optional<VelmoraShaderEffectMetadata>(const QString& effectID)>;
    static void setMetadataLoaderForTesting(MetadataLoader loader);

    explicit VelmoraShaderCustomizationControlsModel(QObject* parent = nullptr);
    ~VelmoraShaderCustomizationControlsModel() override;

    QObject* settings() const { return m_host.object(); }
    void setSettings(QObject* settings);
    QString effectID() const { return m_effectID; }
    void setEffectID(const QString& effectID);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);
    QColor primaryColor() const { return m_primary; }
    void setPrimaryColor(const QColor& color);

    VelmoraShaderLibraryProfile profile() const { return m_profile; }
    QString profileText() const { return m_profile.storageText(); }
    QString motionHeading() const;
    QString animateLabel() const;
    bool animationEnabled() const { return settingsOfEffect().animationEnabled; }
    QObject* speedEditor() const { return m_speed; }
    VelmoraShaderNumberEditorModel* speed() const { return m_speed; }
    bool showsPointerToggle() const;
    QString pointerLabel() const;
    bool pointerEnabled() const { return settingsOfEffect().pointerEnabled; }
    QString reduceMotionNote() const;
    QString resetMotionLabel() const;
    QString heading() const;
    QString resetAllLabel() const;
    bool showsCards() const { return m_metadata && m_metadata->effectId == m_effectID; }
    QList<QObject*> cards() const;
    QList<VelmoraShaderLayerCardModel*> cardModels() const { return m_cards; }
    bool showsLoadFailure() const { return !showsCards() && m_loadFailed; }
    QString loadFailureText() const;
    QString tryAgainLabel() const;
    bool showsLoading() const { return !showsCards() && !m_loadFailed; }
    QString loadingText() const;
    bool showsStatus() const { return m_status.has_value(); }
    QString status() const { return m_status.value_or(QString()); }
    static double previewHeight() { return 124; }
    static double previewRadius() { return 12; }
    static double spacing() { return 16; }
    QColor secondaryColor() const;
    QColor dividerColor() const;
    int resetEpoch(const QString& layerID) const { return m_resetEpochs.value(layerID, 0); }

    // A layer's card title: its title, numbered among the layers that share it.
    static QString cardTitle(const VelmoraShaderLayerMetadata& layer, const QList<VelmoraShaderLayerMetadata>& layers);
    // The effect's title in the in-app language, or the id for an effect the table lacks.
    QString effectTitle() const;

    Q_INVOKABLE void setAnimationEnabled(bool enabled);
    Q_INVOKABLE void setPointerEnabled(bool enabled);
    Q_INVOKABLE void resetMotionSettings();
    Q_INVOKABLE void resetAll();
    Q_INVOKABLE void resetLayer(const QString& layerID);
    Q_INVOKABLE void retryLoad();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void settingsChanged();
    void effectChanged();
    void changed();
    void loadChanged();

private:
    Q_SLOT void onSettingsChanged();
    VelmoraShaderEffectSettings settingsOfEffect() const { return m_profile.settings(m_effectID); }
    void store(const VelmoraShaderLibraryProfile& profile);
    void storeSettings(const VelmoraShaderEffectSettings& settings);
    void loadMetadata();
    void metadataLoaded(std::optional<VelmoraShaderEffectMetadata> metadata);
    void rebuildCards();
    void refreshEditors();

    AppearanceSettingsHost m_host;
    QString m_effectID;
    bool m_reduceMotion = false;
    QColor m_primary = QColor(Qt::white);
    VelmoraShaderLibraryProfile m_profile;
    VelmoraShaderNumberEditorModel* m_speed = nullptr;
    std::optional<VelmoraShaderEffectMetadata> m_metadata;
    bool m_loadFailed = false;
    QHash<QString, int> m_resetEpochs;
    std::optional<QString> m_status;
    QList<VelmoraShaderLayerCardModel*> m_cards;
    bool m_completed = false;
    // Advanced by every load; a description read for an earlier load is dropped.
    quint64 m_loadGeneration = 0;
};

} // namespace velmora
