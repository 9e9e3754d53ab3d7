/*
 * Derives a preview's scale and height from two inputs, the canvas size and the available width;
 * nothing derived is stored, so each getter works from the current inputs and one signal,
 * changed(), announces them all.
 */
#include "VelmoraRelay/overview/velmora_scaled_background_preview_model.h"

#include <cmath>

namespace velmora {
namespace {

bool positive(double value) { return std::isfinite(value) && value > 0; }

} // namespace

VelmoraScaledBackgroundPreviewModel::VelmoraScaledBackgroundPreviewModel(QObject* parent)
    : QObject(parent)
{
}

void VelmoraScaledBackgroundPreviewModel::setCanvasSize(const QSizeF& size)
{
    if (m_canvasSize == size)
        return;
    m_canvasSize = size;
    emit changed();
}

void VelmoraScaledBackgroundPreviewModel::setAvailableWidth(double width)
{
    if (m_availableWidth == width)
        return;
    m_availableWidth = width;
    emit changed();
}

bool VelmoraScaledBackgroundPreviewModel::showsContent() const
{
    return positive(m_canvasSize.width()) && positive(m_canvasSize.height()) && positive(m_availableWidth);
}

double VelmoraScaledBackgroundPreviewModel::contentWidth() const { return showsContent() ? m_canvasSize.width() : 0; }
double VelmoraScaledBackgroundPreviewModel::contentHeight() const { return showsContent() ? m_canvasSize.height() : 0; }

// Without content the factor is a neutral 1, and asking showsContent() first keeps a zero width
// out of the division. A 1200 × 800 canvas in 300 points gives 0.25, hence a height of 200.
double VelmoraScaledBackgroundPreviewModel::scale() const
{
    return showsContent() ? m_availableWidth / m_canvasSize.width() : 1;
}

double VelmoraScaledBackgroundPreviewModel::previewHeight() const
{
    return showsContent() ? m_canvasSize.height() * scale() : 0;
}

} // namespace velmora

#include "moc_velmora_scaled_background_preview_model.cpp"
