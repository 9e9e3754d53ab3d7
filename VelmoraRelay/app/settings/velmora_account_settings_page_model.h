#pragma once

// The Account section of the settings: where the account panel sits in the page's width. It is
// centred while nobody is signed in and moves to the leading edge once the session holds a
// signed-in identity; a divider inset 16 on each side closes the page. Main thread only.

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class VelmoraAccountSession;

class VelmoraAccountSettingsPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* session READ sessionObject WRITE setSessionObject NOTIFY changed)
    // The page's width and the panel's own width (inputs).
    Q_PROPERTY(double pageWidth READ pageWidth WRITE setPageWidth NOTIFY changed)
    Q_PROPERTY(double implicitPanelWidth READ implicitPanelWidth WRITE setImplicitPanelWidth NOTIFY changed)
    Q_PROPERTY(bool alignsLeading READ alignsLeading NOTIFY changed)
    // Where the panel sits and how wide it is.
    Q_PROPERTY(double x READ x NOTIFY changed)
    Q_PROPERTY(double width READ width NOTIFY changed)
    Q_PROPERTY(double dividerPadding READ dividerPadding CONSTANT)

public:
    explicit VelmoraAccountSettingsPageModel(QObject* parent = nullptr);

    QObject* sessionObject() const;
    void setSessionObject(QObject* session);

    double pageWidth() const { return m_pageWidth; }
    void setPageWidth(double width);
    double implicitPanelWidth() const { return m_implicitPanelWidth; }
    void setImplicitPanelWidth(double width);
    bool alignsLeading() const;
    double x() const { return panelX(m_pageWidth, width()); }
    double width() const { return panelWidth(m_pageWidth, m_implicitPanelWidth); }
    double dividerPadding() const { return 16; }
    // The panel's x in a page `pageWidth` wide: 0 when leading, else centred (never left of 0).
    double panelX(double pageWidth, double panelWidth) const;
    // The panel's width: its own, at most the page's.
    double panelWidth(double pageWidth, double implicitPanelWidth) const;

signals:
    void changed();

private:
    QPointer<VelmoraAccountSession> m_session;
    QMetaObject::Connection m_identity;
    double m_pageWidth = 0;
    double m_implicitPanelWidth = 0;
};

} // namespace velmora
