#pragma once

// What the window's dashboard pages read while another of the account's computers is shown: the
// content state the window displays for that computer (its snapshot for the chosen provider, or
// the loading and failure texts while there is none). The pages hand it to their surfaces as their
// `relayModel`, whose published state holds that state as its displayed state. It has no reset
// snapshot and no reader of replies, so neither shows for another computer.
//
// While this computer is shown the pages read a source over the published state the window writes
// for them (`OverPageState`): this computer's parts with the window's displayed state, which
// follows the chosen provider.

#include "VelmoraRelay/model/velmora_content_state.h"

#include <QObject>

#include <functional>

namespace velmora {

class VelmoraPublishedState;

class VelmoraMacWindowDisplaySource : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("VelmoraRelay/published_state/velmora_published_state.h")
    // The shown computer's displayed state, for the surfaces.
    Q_PROPERTY(VelmoraPublishedState* publishedState READ publishedState CONSTANT)

public:
    using Reader = std::function<VelmoraContentState()>;
    // Hands out the published state its owner writes (written on first use).
    using PageState = std::function<VelmoraPublishedState*()>;
    struct OverPageState {};

    explicit VelmoraMacWindowDisplaySource(Reader reader, QObject* parent = nullptr);
    VelmoraMacWindowDisplaySource(OverPageState, PageState pageState, QObject* parent = nullptr);

    // Read for the first time on first use (the reader's owner is built by then).
    VelmoraPublishedState* publishedState();

signals:
    // The state may read differently now; the pages read it again.
    void stateChanged();

private:
    Reader m_reader;
    PageState m_pageState;
    VelmoraPublishedState* m_published = nullptr;
    bool m_hasRead = false;
};

} // namespace velmora
