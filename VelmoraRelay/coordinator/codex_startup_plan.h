#pragma once

#include "VelmoraRelay/codex/codex_home_access.h"

#include <QUrl>

namespace velmora {

// How the Codex connection begins at a start of the providers.
struct CodexStartupPlan {
    struct Action {
        enum class Kind { connect, requestAuthorization, reportMissingHome };
        Kind kind = Kind::requestAuthorization;
        // The Codex home, for `connect`.
        QUrl url;
        bool operator==(const Action&) const = default;
    };

    // A saved grant or a usable standard folder connects with it; a missing standard folder is
    // reported; a required grant is asked for.
    static Action action(const CodexHomeResolution& resolution)
    {
        switch (resolution.kind) {
        case CodexHomeResolution::Kind::saved:
        case CodexHomeResolution::Kind::standard:
            return {Action::Kind::connect, resolution.url};
        case CodexHomeResolution::Kind::standardMissing:
            return {Action::Kind::reportMissingHome, {}};
        case CodexHomeResolution::Kind::permissionRequired:
            break;
        }
        return {Action::Kind::requestAuthorization, {}};
    }
};

} // namespace velmora
