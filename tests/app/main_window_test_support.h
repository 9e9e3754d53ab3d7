#pragma once

#include "VelmoraRelay/app/window/velmora_mac_main_window_view.h"
#include "VelmoraRelay/app/window/velmora_main_window_pages.h"
#include "VelmoraRelay/platform/defaults_store.h"

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

namespace velmora::test_support {

// The user's standard defaults and the application-group suite in a folder of their own; the
// standard store is also the process's standard defaults (the application language is read from
// there) for the life of the object, with English chosen.
struct MainWindowStores {
    MainWindowStores()
        : standard(std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json")))),
          suite(std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("group-defaults.json"))))
    {
        DefaultsStore::overrideStandard(standard);
        DefaultsStore::overrideAppGroup(suite);
        (void)standard->set(QStringLiteral("appLanguage"), QStringLiteral("en"));
    }
    ~MainWindowStores()
    {
        DefaultsStore::overrideStandard(nullptr);
        DefaultsStore::overrideAppGroup(nullptr);
    }
    MainWindowStores(const MainWindowStores&) = delete;
    MainWindowStores& operator=(const MainWindowStores&) = delete;

    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> standard;
    std::shared_ptr<DefaultsStore> suite;
};

// Every page of the window exists.
inline const VelmoraMainWindowPages& allPages()
{
    static const VelmoraMainWindowPages pages([](const QString&) { return true; });
    return pages;
}

// No page exists.
inline const VelmoraMainWindowPages& noPages()
{
    static const VelmoraMainWindowPages pages([](const QString&) { return false; });
    return pages;
}

// Counts a signal's emissions and keeps the arguments of each as text.
struct SignalRecord {
    template <class Object, class Signal>
    SignalRecord(Object* object, Signal signal)
    {
        QObject::connect(object, signal, &context, [this](auto... arguments) {
            QStringList texts;
            (texts << ... << QVariant::fromValue(arguments).toString());
            calls << texts;
        });
    }
    qsizetype count() const { return calls.size(); }

    QObject context;
    QList<QStringList> calls;
};

inline std::unique_ptr<VelmoraMacMainWindowView> makeView(MainWindowStores& stores,
                                                          const VelmoraMainWindowPages& pages = allPages())
{
    return std::make_unique<VelmoraMacMainWindowView>(nullptr, nullptr, nullptr, stores.standard, stores.suite, &pages);
}

} // namespace velmora::test_support
