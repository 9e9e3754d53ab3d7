#pragma once

// The frozen holographic weave as the theme picker shows it: the still page drawn by the preview
// helper process (VelmoraHolographicWeavePreviewProcess) at this item's size in pixels and shown
// here as a picture. It asks again when its size, its window's device pixel ratio or the content
// choice changes; only the answer to its latest request is shown. Until a picture arrives, and
// for good when the helper fails, it shows the weave's dark cover, as the page does before it has
// drawn or when it cannot load.

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class VelmoraHolographicWeavePreviewProcess;

class VelmoraHolographicWeavePreview : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showsContent READ showsContent WRITE setShowsContent NOTIFY showsContentChanged)
    // Whether the helper's picture is shown (else the cover).
    Q_PROPERTY(bool frameShown READ frameShown NOTIFY frameChanged)
    // Whether the latest request failed.
    Q_PROPERTY(bool failed READ failed NOTIFY frameChanged)
    Q_PROPERTY(QColor coverColor READ coverColor CONSTANT)

public:
    explicit VelmoraHolographicWeavePreview(QQuickItem* parent = nullptr);
    ~VelmoraHolographicWeavePreview() override;

    bool showsContent() const { return m_showsContent; }
    void setShowsContent(bool shows);
    bool frameShown() const { return !m_frame.isNull(); }
    bool failed() const { return m_failed; }
    static QColor coverColor();
    // The picture shown, null while the cover shows.
    QImage frame() const { return m_frame; }
    quint32 generation() const { return m_generation; }

    // The helper the preview asks; the shared one unless set before its first request.
    void setProcess(VelmoraHolographicWeavePreviewProcess* process);

signals:
    void showsContentChanged();
    void frameChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    // The preview joins the helper with its first request and leaves it when it goes.
    void attach();
    void scheduleRequest();
    void sendRequest();
    void receive(quint32 previewID, quint32 generation, const QImage& image);
    void receiveFailure(quint32 previewID, quint32 generation);

    QPointer<VelmoraHolographicWeavePreviewProcess> m_process;
    quint32 m_previewID = 0;
    quint32 m_generation = 0;
    bool m_showsContent = false;
    bool m_failed = false;
    bool m_requestScheduled = false;
    bool m_textureStale = true;
    // What the latest request asked for, so that an unchanged one is not sent again.
    QSize m_askedSize;
    qreal m_askedRatio = 0;
    bool m_askedContent = false;
    QImage m_frame;
};

} // namespace velmora
