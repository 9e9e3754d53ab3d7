#pragma once

// The view models of the reset utility's cards and of the reset catalog preview.

#include "VelmoraRelay/model/velmora_surface_id.h"
#include "VelmoraRelay/reset_views/velmora_reset_surface_model.h"

#include <QList>

#include <QUrl>

#include <functional>

namespace velmora {

struct ResetCardTextBlock;
struct ResetSignalCardContent;
struct ResetCreditsCardContent;

// The texts of each card's content in the order they are stacked, with what may shrink or go
// when the card is small.
QList<ResetCardTextBlock> resetSignalCardBlocks(const ResetSignalCardContent& content);
QList<ResetCardTextBlock> resetCreditsCardBlocks(const ResetCreditsCardContent& content);

// The reset signal card: the badge, the latest announcement (or why there is none), its links and
// the page of the latest announcements.
class VelmoraResetSignalCardModel : public VelmoraResetSurfaceModel {
    Q_OBJECT
    QML_ELEMENT

public:
    using VelmoraResetSurfaceModel::VelmoraResetSurfaceModel;

    using LinkOpener = std::function<bool(const QUrl&)>;
    // Opens links in the system browser; tests give their own.
    void setLinkOpener(LinkOpener opener);

    // Opens `url` when it is a post on a host the feed accepts or the feed's own page; false when
    // refused or when the browser could not be asked.
    Q_INVOKABLE bool openLink(const QUrl& url);

protected:
    QVariantMap compute(const Context& context) const override;
    ResetSurfaceInputs sampleInputs(std::int64_t now) const override;

private:
    LinkOpener m_opener;
    CodexResetSignalSnapshot m_shown;
};

// The reset credits card: how many personal credits there are and when the first expires.
class VelmoraResetCreditsCardModel : public VelmoraResetSurfaceModel {
    Q_OBJECT
    QML_ELEMENT

public:
    using VelmoraResetSurfaceModel::VelmoraResetSurfaceModel;

protected:
    QVariantMap compute(const Context& context) const override;
    ResetSurfaceInputs sampleInputs(std::int64_t now) const override;
};

// The QML file of each reset surface's view; an empty URL for any other surface.
QUrl resetSurfaceViewURL(VelmoraSurfaceID surfaceID);
// The view a home widget or an overview card shows: the surfaces that draw edge to edge inside
// the widget margins (RaceToResetWidget, ResetCreditScheduleWidget), the cards that pad
// themselves as they are; empty for any other surface.
QUrl resetWidgetViewURL(VelmoraSurfaceID surfaceID);

// The reset catalog preview: one reset surface with built-in sample data, in a fixed frame.
class VelmoraResetCatalogPreviewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int surfaceID READ surfaceID WRITE setSurfaceID NOTIFY changed)
    Q_PROPERTY(QUrl viewURL READ viewURL NOTIFY changed)
    Q_PROPERTY(QString identifier READ identifier NOTIFY changed)
    Q_PROPERTY(QColor background READ background CONSTANT)

public:
    using QObject::QObject;
    int surfaceID() const { return m_surfaceID; }
    void setSurfaceID(int id);
    QUrl viewURL() const;
    // "ResetCatalogPreview." followed by the surface's raw value.
    QString identifier() const;
    QColor background() const;

signals:
    void changed();

private:
    int m_surfaceID = 0;
};

} // namespace velmora
