#pragma once

// The main window's own window buttons, drawn the way a Linux desktop draws them: minimize,
// maximize and close at the right of the title band, or where the desktop's button layout
// (`org.gnome.desktop.wm.preferences button-layout`, read through the desktop's settings portal)
// puts them.

#include <QColor>
#include <QLineF>
#include <QList>
#include <QObject>
#include <QQuickPaintedItem>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velmora {

enum class VelmoraWindowButtonKind { minimize, maximize, close };

QString rawValue(VelmoraWindowButtonKind kind);

struct VelmoraWindowButtonLayout {
    QList<VelmoraWindowButtonKind> leading;
    QList<VelmoraWindowButtonKind> trailing;

    // The desktop's form: the buttons before the colon go at the left, the ones after it at the
    // right, each list separated by commas ("appmenu:minimize,maximize,close"). Names this window
    // has no button for (appmenu, icon, menu, spacer, ...) are skipped, and a button named twice
    // is placed where it is named first. Text without a colon puts everything at the left.
    static VelmoraWindowButtonLayout parse(QStringView text);
    // What GNOME and most Linux desktops show when nothing else is configured.
    static QString defaultText() { return QStringLiteral("appmenu:minimize,maximize,close"); }

    friend bool operator==(const VelmoraWindowButtonLayout&, const VelmoraWindowButtonLayout&) = default;
};

// The strokes of a button's symbol in a square of `side` points, as the desktop's symbolic icons
// draw them: a bar at the bottom for minimize, a square for maximize (two for restore when the
// window is maximized), a cross for close.
QList<QLineF> windowButtonGlyph(VelmoraWindowButtonKind kind, bool maximized, double side);

// What the window buttons show and where: the lists of buttons at each side, their size, their
// colours in each state and their names in the application language.
class VelmoraWindowButtonsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Each entry: {objectName, kind ("minimize", "maximize", "close"), title}.
    Q_PROPERTY(QVariantList leadingButtons READ leadingButtons NOTIFY buttonsChanged)
    Q_PROPERTY(QVariantList trailingButtons READ trailingButtons NOTIFY buttonsChanged)
    Q_PROPERTY(bool zoomed READ zoomed WRITE setZoomed NOTIFY buttonsChanged)
    Q_PROPERTY(QString layoutText READ layoutText WRITE setLayoutText NOTIFY buttonsChanged)
    Q_PROPERTY(double buttonSize READ buttonSize CONSTANT)
    Q_PROPERTY(double buttonRadius READ buttonRadius CONSTANT)
    Q_PROPERTY(double glyphSize READ glyphSize CONSTANT)
    Q_PROPERTY(double spacing READ spacing CONSTANT)
    Q_PROPERTY(double edgeMargin READ edgeMargin CONSTANT)
    Q_PROPERTY(double buttonY READ buttonY CONSTANT)

public:
    static constexpr double kButtonSize = 24;
    static constexpr double kTitleBandHeight = 28;

    explicit VelmoraWindowButtonsModel(QObject* parent = nullptr);

    QVariantList leadingButtons() const { return entries(m_layout.leading); }
    QVariantList trailingButtons() const { return entries(m_layout.trailing); }
    bool zoomed() const { return m_zoomed; }
    void setZoomed(bool zoomed);
    QString layoutText() const { return m_layoutText; }
    void setLayoutText(const QString& text);

    double buttonSize() const { return kButtonSize; }
    double buttonRadius() const { return kButtonSize / 2; }
    double glyphSize() const { return 16; }
    double spacing() const { return 6; }
    double edgeMargin() const { return 6; }
    double buttonY() const { return (kTitleBandHeight - kButtonSize) / 2; }

    // The button's fill: none at rest, a light veil under the pointer, a stronger one pressed.
    Q_INVOKABLE QColor fillFor(bool hovered, bool pressed) const;
    // The symbol's colour: bright in the active window or under the pointer, dimmer otherwise.
    Q_INVOKABLE QColor glyphColorFor(bool windowActive, bool hovered) const;

    // Asks the desktop's settings portal for its button layout; an answer replaces the default.
    void readDesktopLayout();

signals:
    void buttonsChanged();

private:
    QVariantList entries(const QList<VelmoraWindowButtonKind>& kinds) const;

    QString m_layoutText = VelmoraWindowButtonLayout::defaultText();
    VelmoraWindowButtonLayout m_layout = VelmoraWindowButtonLayout::parse(VelmoraWindowButtonLayout::defaultText());
    bool m_zoomed = false;
};

// Draws a window button's symbol (windowButtonGlyph) in `color`.
class VelmoraWindowButtonGlyph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY glyphChanged)
    Q_PROPERTY(bool maximized READ maximized WRITE setMaximized NOTIFY glyphChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY glyphChanged)

public:
    explicit VelmoraWindowButtonGlyph(QQuickItem* parent = nullptr);

    QString kind() const { return m_kind; }
    void setKind(const QString& kind);
    bool maximized() const { return m_maximized; }
    void setMaximized(bool maximized);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;

signals:
    void glyphChanged();

private:
    QString m_kind;
    bool m_maximized = false;
    QColor m_color = Qt::white;
};

} // namespace velmora
