/*
 * Replaces the Claude status message through assign, without checking whether Claude is enabled.
 */
#include "VelmoraRelay/coordinator/relay_view_model.h"

namespace velmora {

void RelayViewModel::setClaudeMessage(const QString& message)
{
    assign(m_claudeMessage, message);
}

} // namespace velmora
