/*
 * Maps leading and trailing insets to left and right margins.
 */
#include "VelmoraRelay/view_kit/edge_insets.h"

namespace velmora {

QMarginsF EdgeInsets::margins(Qt::LayoutDirection direction) const
{
    if (direction == Qt::RightToLeft)
        return QMarginsF(m_trailing, m_top, m_leading, m_bottom);
    // Qt::LayoutDirectionAuto also ends here, treated as left-to-right.
    return QMarginsF(m_leading, m_top, m_trailing, m_bottom);
}

} // namespace velmora

#include "moc_edge_insets.cpp"
