#pragma once

// The settings page's own parts beside the window's navigation: the back button's texts, the
// search box's clear button, the list of sections, the note that the settings apply to this
// computer, the header, and for the current section the frame and card its page is shown in, or
// the "No settings found" page while the search lists nothing. Everything is read from the main
// window's view on every change. Main thread only.

#include "VelmoraRelay/app/window/velmora_mac_window_tab.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class VelmoraMacMainWindowView;

namespace velmora_settings_container {

// How a section's page is placed in the page column.
struct PageFrame {
    // The width the page is framed to before its card (456 or 424).
    double width = 456;
    // A card behind the page, with this padding (0: no card).
    double cardPadding = 0;
    bool operator==(const PageFrame&) const = default;
};
PageFrame pageFrame(VelmoraMacSettingsSection section);

// The title of a page in the back button's hint: the page's title, and for the Tidewarden page
// the chosen tool name ("Tidewarden" when "worktreeToolDisplayName" is exactly "tidewarden",
// else "Viduza").
QString returnTabTitle(VelmoraMacWindowTab tab, const QString& worktreeToolNameRawValue);

} // namespace velmora_settings_container

class VelmoraSettingsContainerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* view READ viewObject WRITE setViewObject NOTIFY changed)
    Q_PROPERTY(QString backTitle READ backTitle NOTIFY changed)
    Q_PROPERTY(QString backHint READ backHint NOTIFY changed)
    Q_PROPERTY(QString searchPlaceholder READ searchPlaceholder NOTIFY changed)
    Q_PROPERTY(bool showsClearButton READ showsClearButton NOTIFY changed)
    Q_PROPERTY(QString clearLabel READ clearLabel NOTIFY changed)
    // Each: { rawValue, title, icon, isCurrent }.
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
    Q_PROPERTY(QString listTitle READ listTitle NOTIFY changed)
    Q_PROPERTY(bool showsThisComputerNote READ showsThisComputerNote NOTIFY changed)
    Q_PROPERTY(QString thisComputerNote READ thisComputerNote NOTIFY changed)
    Q_PROPERTY(QString headerTitle READ headerTitle NOTIFY changed)
    Q_PROPERTY(bool showsNoResults READ showsNoResults NOTIFY changed)
    Q_PROPERTY(QString noResultsTitle READ noResultsTitle NOTIFY changed)
    Q_PROPERTY(QString noResultsDetail READ noResultsDetail NOTIFY changed)
    Q_PROPERTY(QUrl pageUrl READ pageUrl NOTIFY changed)
    // The page's content width: the 456-point column less the card's padding on both sides.
    Q_PROPERTY(double pageWidth READ pageWidth NOTIFY changed)
    Q_PROPERTY(double cardPadding READ cardPadding NOTIFY changed)

public:
    explicit VelmoraSettingsContainerModel(QObject* parent = nullptr);

    QObject* viewObject() const;
    void setViewObject(QObject* view);
    void setView(VelmoraMacMainWindowView* view);
    // The computer the window shows; anything but "this-mac" adds the note.
    void setShownComputerID(const QString& id);

    QString backTitle() const;
    QString backHint() const;
    QString searchPlaceholder() const;
    bool showsClearButton() const;
    QString clearLabel() const;
    QVariantList sections() const;
    QString listTitle() const;
    bool showsThisComputerNote() const;
    QString thisComputerNote() const;
    QString headerTitle() const;
    bool showsNoResults() const;
    QString noResultsTitle() const;
    QString noResultsDetail() const;
    QUrl pageUrl() const;
    double pageWidth() const;
    double cardPadding() const;

    // The list's selection: stores the section, nothing else.
    // The detail column's geometry: the 456-point column centred in the detail width, never
    // nearer than 24 to its leading edge; the scrolled height with its 40-point end margin; the
    // "No settings found" card at least 180 high inside its padding of 16; the section page with
    // its card padding on both edges, and whether the card is drawn at all.
    static constexpr double kColumnWidth = 456;
    Q_INVOKABLE double columnX(double detailWidth) const;
    Q_INVOKABLE double scrolledHeight(double columnHeight) const { return columnHeight + 40; }
    Q_INVOKABLE double noResultsHeight(double contentHeight) const;
    Q_INVOKABLE double sectionPageHeight(double pageHeight, double cardPadding) const { return pageHeight + 2 * cardPadding; }
    Q_PROPERTY(bool showsCard READ showsCard NOTIFY changed)
    bool showsCard() const { return cardPadding() > 0; }

    Q_INVOKABLE void selectSection(const QString& sectionRawValue);
    Q_INVOKABLE void setSearchText(const QString& text);
    Q_INVOKABLE void clearSearch();
    Q_INVOKABLE void back();

signals:
    void changed();

private:
    QPointer<VelmoraMacMainWindowView> m_view;
    QString m_shownComputerID = QStringLiteral("this-mac");
};

} // namespace velmora
