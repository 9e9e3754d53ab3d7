#pragma once

// What the window's dashboard pages read while another of the account's computers is shown: the
// content state the window displays for that computer (its snapshot for the chosen provider, or
// the loading and failure texts while there is none). The pages hand it to their surfaces as their
// `relayModel`; the readers the application installs recognise it beside the coordinator. It has
// no reset snapshot and no reader of replies, so neither shows for another computer.

#include "VelmoraRelay/model/velmora_content_state.h"

#include <QObject>

#include <functional>

namespace velmora {

class VelmoraMacWindowDisplaySource : public QObject {
    Q_OBJECT

public:
    using Reader = std::function<VelmoraContentState()>;

    explicit VelmoraMacWindowDisplaySource(Reader reader, QObject* parent = nullptr);

    VelmoraContentState state() const { return m_reader(); }

signals:
    // The state may read differently now; the pages read it again.
    void stateChanged();

private:
    Reader m_reader;
};

} // namespace velmora
