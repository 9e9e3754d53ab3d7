#pragma once

// The General settings section: the application language, stored under "appLanguage" in the
// user's defaults ("system" when absent). Every text is looked up in the chosen language when it
// is built, so the row's own label follows a change at once. Main thread only.

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velmora {

class DefaultsStore;

class VelmoraGeneralSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the settings page over the user's defaults")
    Q_PROPERTY(QString label READ label NOTIFY changed)
    // Each option: { code, title }, in the order system, en, zh-Hans, ja, ko, th, vi.
    Q_PROPERTY(QVariantList options READ options NOTIFY changed)
    // The stored code's option, -1 for a code that is none of them.
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY changed)
    // What the closed picker shows: the selected option's title, empty for none.
    Q_PROPERTY(QString selectedTitle READ selectedTitle NOTIFY changed)

public:
    static constexpr char kLanguageKey[] = "appLanguage";

    explicit VelmoraGeneralSettingsModel(std::shared_ptr<DefaultsStore> defaults, QObject* parent = nullptr);

    QString label() const;
    QVariantList options() const;
    int selectedIndex() const;
    QString selectedTitle() const;
    // The option at `index`'s code (the picker hands back indexes); empty for none.
    Q_INVOKABLE QString codeAt(int index) const;
    QString storedCode() const;

    // Stores the option's code at once; nothing else is done.
    Q_INVOKABLE void choose(const QString& code);

signals:
    void changed();

private:
    std::shared_ptr<DefaultsStore> m_defaults;
};

} // namespace velmora
