/*
 * Registers two QML singletons whose properties read through to the static accessors of the C++
 * colours. Neither keeps colours of its own: a getter returns a copy of the shared value, which is
 * made on its first use. The properties are CONSTANT and have no notify signal, so a binding would
 * not follow a colour that changed while the program runs. A new colour needs both a property and
 * a getter here, besides the accessor they read.
 */
#pragma once

// The palette and the platform's named colours in QML: `VelmoraPalette.canvas`,
// `VelmoraSystemColors.blue`. Values only; which colour a view shows is its view model's choice.

#include "VelmoraRelay/view_kit/velmora_palette.h"

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// QML knows this class as VelmoraPalette, which in C++ is already the name of the struct with the
// values, so the class carries a different name. Inside the getters `VelmoraPalette` means that
// struct.
class VelmoraPaletteSingleton : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VelmoraPalette)
    QML_SINGLETON
    Q_PROPERTY(QColor canvas READ canvas CONSTANT)
    Q_PROPERTY(QColor panel READ panel CONSTANT)
    Q_PROPERTY(QColor panelRaised READ panelRaised CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor blue READ blue CONSTANT)
    Q_PROPERTY(QColor green READ green CONSTANT)
    Q_PROPERTY(QColor amber READ amber CONSTANT)
    Q_PROPERTY(QColor violet READ violet CONSTANT)
    Q_PROPERTY(QColor red READ red CONSTANT)
    Q_PROPERTY(QColor muted READ muted CONSTANT)
    Q_PROPERTY(QColor rose READ rose CONSTANT)
    Q_PROPERTY(QColor cyan READ cyan CONSTANT)
    Q_PROPERTY(QColor codexTint READ codexTint CONSTANT)
    Q_PROPERTY(QColor grokTint READ grokTint CONSTANT)
    Q_PROPERTY(QColor claudeTint READ claudeTint CONSTANT)
    Q_PROPERTY(QColor guidanceText READ guidanceText CONSTANT)
    Q_PROPERTY(QColor guidanceSecondaryText READ guidanceSecondaryText CONSTANT)
    Q_PROPERTY(QColor guidanceBlue READ guidanceBlue CONSTANT)
    Q_PROPERTY(QColor guidanceGold READ guidanceGold CONSTANT)
    Q_PROPERTY(QColor guidanceHairline READ guidanceHairline CONSTANT)
    Q_PROPERTY(QColor guidanceSurface READ guidanceSurface CONSTANT)
    Q_PROPERTY(QColor guidanceAqua READ guidanceAqua CONSTANT)
    Q_PROPERTY(QColor guidancePeach READ guidancePeach CONSTANT)
    // The four colours of the rose ring, as a list of colours.
    Q_PROPERTY(QVariantList roseRing READ roseRing CONSTANT)

public:
    using QObject::QObject;

    // The accessor's const reference is copied on return, so the caller holds its own QColor and
    // cannot alter the shared one. The other colour getters work the same way.
    QColor canvas() const { return VelmoraPalette::canvas(); }
    QColor panel() const { return VelmoraPalette::panel(); }
    QColor panelRaised() const { return VelmoraPalette::panelRaised(); }
    QColor accent() const { return VelmoraPalette::accent(); }
    // The palette's own blue, about (47, 140, 255) in bytes, and not the system blue (10, 132,
    // 255) that `VelmoraSystemColors.blue` gives.
    QColor blue() const { return VelmoraPalette::blue(); }
    QColor green() const { return VelmoraPalette::green(); }
    // Close to the system orange but written as its own value, so a change to that orange reaches
    // `grokTint` and not this colour.
    QColor amber() const { return VelmoraPalette::amber(); }
    QColor violet() const { return VelmoraPalette::violet(); }
    QColor red() const { return VelmoraPalette::red(); }
    QColor muted() const { return VelmoraPalette::muted(); }
    QColor rose() const { return VelmoraPalette::rose(); }
    // Made from the system cyan, as `codexTint` is, so a change to that one value reaches all
    // three.
    QColor cyan() const { return VelmoraPalette::cyan(); }
    QColor codexTint() const { return VelmoraPalette::codexTint(); }
    QColor grokTint() const { return VelmoraPalette::grokTint(); }
    QColor claudeTint() const { return VelmoraPalette::claudeTint(); }
    QColor guidanceText() const { return VelmoraPalette::guidanceText(); }
    QColor guidanceSecondaryText() const { return VelmoraPalette::guidanceSecondaryText(); }
    QColor guidanceBlue() const { return VelmoraPalette::guidanceBlue(); }
    QColor guidanceGold() const { return VelmoraPalette::guidanceGold(); }
    // The opacity travels in the alpha of the returned colour, so a view that applies another
    // opacity multiplies the two.
    QColor guidanceHairline() const { return VelmoraPalette::guidanceHairline(); }
    QColor guidanceSurface() const { return VelmoraPalette::guidanceSurface(); }
    QColor guidanceAqua() const { return VelmoraPalette::guidanceAqua(); }
    QColor guidancePeach() const { return VelmoraPalette::guidancePeach(); }
    // Unlike the single colours this one is converted, and a new list is built at each call.
    QVariantList roseRing() const;
};

// Kept apart from the palette's singleton, as names such as blue, green, red and cyan occur in
// both sets. `taskStatusColor` also draws on these values for the phases it knows.
class VelmoraSystemColorsSingleton : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VelmoraSystemColors)
    QML_SINGLETON
    Q_PROPERTY(QColor white READ white CONSTANT)
    Q_PROPERTY(QColor blue READ blue CONSTANT)
    Q_PROPERTY(QColor green READ green CONSTANT)
    Q_PROPERTY(QColor orange READ orange CONSTANT)
    Q_PROPERTY(QColor red READ red CONSTANT)
    Q_PROPERTY(QColor cyan READ cyan CONSTANT)
    Q_PROPERTY(QColor teal READ teal CONSTANT)
    Q_PROPERTY(QColor purple READ purple CONSTANT)
    Q_PROPERTY(QColor indigo READ indigo CONSTANT)
    Q_PROPERTY(QColor pink READ pink CONSTANT)
    Q_PROPERTY(QColor mint READ mint CONSTANT)

public:
    using QObject::QObject;

    QColor white() const { return VelmoraSystemColor::white(); }
    QColor blue() const { return VelmoraSystemColor::blue(); }
    QColor green() const { return VelmoraSystemColor::green(); }
    QColor orange() const { return VelmoraSystemColor::orange(); }
    QColor red() const { return VelmoraSystemColor::red(); }
    QColor cyan() const { return VelmoraSystemColor::cyan(); }
    QColor teal() const { return VelmoraSystemColor::teal(); }
    QColor purple() const { return VelmoraSystemColor::purple(); }
    QColor indigo() const { return VelmoraSystemColor::indigo(); }
    QColor pink() const { return VelmoraSystemColor::pink(); }
    QColor mint() const { return VelmoraSystemColor::mint(); }
};

} // namespace velmora
