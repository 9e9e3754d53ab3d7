#pragma once

// The platform's colour dialog as the widget colour settings open it. It needs the widget
// application the program runs as (QApplication) and does nothing under any other; the program
// installs it for its pages (VelmoraWidgetColorSettingsPage::installColorPresenter).

#include <QColor>
#include <QString>

#include <functional>

namespace velmora {

// Opens a non-modal dialog showing `initial`; `done` receives the colour the user picks.
void presentColorDialog(const QColor& initial, const QString& title, std::function<void(const QColor&)> done);

} // namespace velmora
