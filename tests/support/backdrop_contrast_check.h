#pragma once

// Whether a page's messages read over whatever shows behind the window's pages: the black canvas,
// the aurora at its teal, or a light wallpaper, straight or through a card's translucent fill.
// Header only: the test binaries that use it link the model library; the support library does not.

#include "VelmoraRelay/view_kit/velmora_container_chrome.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"

#include "support/text_fit_check.h"

#include <QQuickItem>
#include <QStringList>

namespace velmora::testing {

// Where the measured items lie on the page: inside a card's chrome, or straight on the atmosphere.
enum class Placement { inCard, onAtmosphere };

// The faults of the visible texts below `root` whose object name (or whose nearest named
// ancestor's) is one of `names`, over each backdrop: each must keep `minimum` against what lies
// behind it. A fault too when none of them is shown. `root` is the outermost item of the page's own drawing (the fills above the backdrop).
inline QStringList unreadableOverBackdrops(QQuickItem* root, Placement placement, const QStringList& names,
                                           double minimum = 4.5)
{
    if (!root)
        return {QStringLiteral("nothing to measure")};
    const struct {
        const char* name;
        QColor colour;
    } backdrops[] = {
        {"the canvas", VelmoraPalette::canvas()},
        {"a teal aurora", VelmoraSystemColor::teal()},
        {"a light wallpaper", VelmoraSystemColor::white()},
    };
    QStringList faults;
    for (const auto& backdrop : backdrops) {
        const QColor behind = placement == Placement::inCard ? velmora_container_chrome::backgroundOver(backdrop.colour)
                                                             : backdrop.colour;
        for (const QString& fault : textsBelowContrast(root, behind, minimum, behind)) {
            for (const QString& name : names) {
                if (fault.contains(QStringLiteral("(") + name + QStringLiteral(")")) ||
                    fault.contains(QStringLiteral("(in ") + name + QStringLiteral(")"))) {
                    faults << QString::fromLatin1(backdrop.name) + QStringLiteral(": ") + fault;
                    break;
                }
            }
        }
    }
    // With none of the names shown, nothing would have been measured.
    bool shown = false;
    for (QQuickItem* text : visibleTexts(root)) {
        QQuickItem* named = text;
        while (named && named != root && named->objectName().isEmpty())
            named = named->parentItem();
        shown = shown || (named && names.contains(named->objectName()));
    }
    if (!shown)
        faults << QStringLiteral("none of these texts is shown: ") + names.join(QStringLiteral(", "));
    return faults;
}

} // namespace velmora::testing
