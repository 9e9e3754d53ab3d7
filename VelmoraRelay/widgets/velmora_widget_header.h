#pragma once

// The header row every widget draws above its content: an optional symbol, 4 points of space and
// a one-line bold title, at the family size the surface sets for all its headers or else at the
// header's own size (never below 11 points), framed to 1.2 times that size rounded up, or to the
// title's line where its script's font sets taller lines (Chinese, Japanese, Korean, Thai). When the row
// with its symbol does not fit the offered width, the symbol is dropped and the title stays; a
// title still wider than the width gives way a little in size (in the desktop's wider font) before
// it is cut.
//
// `layoutWidgetHeader` is the rule; `VelmoraWidgetHeaderLayout` is its view model for
// VelmoraWidgetHeader.qml.

#include "VelmoraRelay/widgets/velmora_widget_font_size.h"

#include <QColor>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace velmora {

// The width of a text drawn in the header's font at a point size. The real one measures the
// desktop's UI font in bold (QFontMetricsF); tests give their own.
using VelmoraHeaderTextWidth = std::function<double(const QString& text, double pointSize)>;
VelmoraHeaderTextWidth systemHeaderTextWidth();
// The height of the line a text is set on in the header's font at a point size; the real one
// measures it as the view's Text sets it (velmora_text_line).
using VelmoraHeaderLineHeight = std::function<double(const QString& text, double pointSize)>;
VelmoraHeaderLineHeight systemHeaderLineHeight();

struct VelmoraWidgetHeaderInput {
    QString title;
    bool hasSymbol = false;
    // The header's own size, the fallback.
    double size = 11;
    // The size the surface sets for its whole family of headers.
    std::optional<double> familyPointSize;
    // The width offered; not a positive number means unconstrained.
    double availableWidth = -1;
};

struct VelmoraWidgetHeaderGeometry {
    double pointSize = 11;
    double frameHeight = 14;
    bool showsSymbol = false;
    double symbolSide = 0;
    double symbolY = 0;
    double spacing = 4;
    double titleX = 0;
    // The title's natural width, and the width it is given (the natural one when unconstrained).
    double titleNaturalWidth = 0;
    double titleWidth = 0;
    // The row's natural width: what the header asks for.
    double naturalWidth = 0;
    // The size the title is drawn at: the point size, or less where the title does not fit.
    double titlePointSize = 11;

    bool operator==(const VelmoraWidgetHeaderGeometry&) const = default;
};

inline constexpr double kMinimumWidgetHeaderPointSize = 11;
inline constexpr double kWidgetHeaderSpacing = 4;

// Without `lineHeight` the frame is 1.2 times the point size rounded up.
VelmoraWidgetHeaderGeometry layoutWidgetHeader(const VelmoraWidgetHeaderInput& input,
                                               const VelmoraHeaderTextWidth& textWidth,
                                               const VelmoraHeaderLineHeight& lineHeight = {});

class VelmoraWidgetHeaderLayout : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY inputChanged)
    // A symbol name of the symbol table ("clock.fill"); empty for none. A name the table does not
    // map draws no symbol.
    Q_PROPERTY(QString symbol READ symbol WRITE setSymbol NOTIFY inputChanged)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY inputChanged)
    // A number, or undefined/null for none (VelmoraEnvironment.widgetHeaderPointSize).
    Q_PROPERTY(QVariant familyPointSize READ familyPointSize WRITE setFamilyPointSize NOTIFY inputChanged)
    Q_PROPERTY(qreal availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY inputChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY inputChanged)

    Q_PROPERTY(qreal pointSize READ pointSize NOTIFY layoutChanged)
    Q_PROPERTY(qreal frameHeight READ frameHeight NOTIFY layoutChanged)
    Q_PROPERTY(bool showsSymbol READ showsSymbol NOTIFY layoutChanged)
    Q_PROPERTY(QUrl symbolSource READ symbolSource NOTIFY layoutChanged)
    Q_PROPERTY(qreal symbolSide READ symbolSide NOTIFY layoutChanged)
    Q_PROPERTY(qreal symbolY READ symbolY NOTIFY layoutChanged)
    Q_PROPERTY(qreal titleX READ titleX NOTIFY layoutChanged)
    Q_PROPERTY(qreal titleWidth READ titleWidth NOTIFY layoutChanged)
    Q_PROPERTY(qreal titlePointSize READ titlePointSize NOTIFY layoutChanged)
    Q_PROPERTY(qreal naturalWidth READ naturalWidth NOTIFY layoutChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

public:
    explicit VelmoraWidgetHeaderLayout(QObject* parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    QString symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);
    qreal size() const { return m_size; }
    void setSize(qreal size);
    QVariant familyPointSize() const;
    void setFamilyPointSize(const QVariant& size);
    qreal availableWidth() const { return m_availableWidth; }
    void setAvailableWidth(qreal width);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    qreal pointSize() const { return m_geometry.pointSize; }
    qreal frameHeight() const { return m_geometry.frameHeight; }
    bool showsSymbol() const { return m_geometry.showsSymbol; }
    QUrl symbolSource() const;
    qreal symbolSide() const { return m_geometry.symbolSide; }
    qreal symbolY() const { return m_geometry.symbolY; }
    qreal titleX() const { return m_geometry.titleX; }
    qreal titleWidth() const { return m_geometry.titleWidth; }
    qreal titlePointSize() const { return m_geometry.titlePointSize; }
    qreal naturalWidth() const { return m_geometry.naturalWidth; }
    QString fontFamily() const;

    const VelmoraWidgetHeaderGeometry& geometry() const { return m_geometry; }
    // Replaces the text measurer (tests); the line height is then 1.2 times the point size.
    void setTextWidth(VelmoraHeaderTextWidth textWidth);

    // The font size the header was made from; kept, never read by the drawing.
    const std::optional<VelmoraWidgetFontSize>& previousSize() const { return m_previousSize; }
    void setPreviousSize(std::optional<VelmoraWidgetFontSize> size) { m_previousSize = size; }

    // While the QML engine sets the inputs one by one, the header is laid out once, at the end.
    void classBegin() override;
    void componentComplete() override;

signals:
    void inputChanged();
    void layoutChanged();

private:
    // Lays the header out again; tells the views only when the geometry changed (a header sized by
    // its own natural width feeds that width back as the width offered). True when it told them.
    bool relayout();
    // The views are told of a new image (another symbol or colour) whose geometry is the same.
    void imageChanged();
    bool hasMappedSymbol() const;

    QString m_title;
    QString m_symbol;
    qreal m_size = 11;
    std::optional<double> m_familyPointSize;
    qreal m_availableWidth = -1;
    QColor m_color = Qt::white;
    std::optional<VelmoraWidgetFontSize> m_previousSize;
    VelmoraHeaderTextWidth m_textWidth;
    VelmoraHeaderLineHeight m_lineHeight;
    VelmoraWidgetHeaderGeometry m_geometry;
    // Between classBegin and componentComplete; an input changed meanwhile.
    bool m_building = false;
    bool m_changedWhileBuilding = false;
};

} // namespace velmora
