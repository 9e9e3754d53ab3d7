#pragma once

// A stand-in for the objects the pages hand their surfaces as `relayModel` (the coordinator, the
// window's display source): it holds a published state, which the test writes as they write theirs.

#include "VelmoraRelay/published_state/velmora_published_state.h"

#include <QObject>

namespace velmora::testing {

class PublishedStateHolder : public QObject {
    Q_OBJECT
    Q_PROPERTY(velmora::VelmoraPublishedState* publishedState READ publishedState CONSTANT)

public:
    VelmoraPublishedState* publishedState() { return &published; }
    VelmoraPublishedState published;
};

} // namespace velmora::testing
