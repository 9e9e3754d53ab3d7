import QtQuick
import Velmora.App
import Velmora.Overview

// The working pages' background (the board and the clean-up tab): the overview's backdrop with its
// signals taken once a minute rather than at every publication.
VelmoraOverviewBackground {
    id: root
    required property VelmoraMacMainWindowView view

    atmosphereEnabled: root.view.atmosphereEnabled
    atmosphereStyle: root.view.atmosphereStyleRawValue
    veilIntensity: root.view.effectiveVeilIntensity
    customProfileText: root.view.customAuroraProfileRawValue
    framing: root.view.auroraFramingRawValue
    activeAgentCount: pageSignals.activeAgentCount
    paceHeadroomFraction: pageSignals.paceHeadroomFraction
    activityMotionEnabled: root.view.auroraActivityMotionEnabled
    usagePaceColorEnabled: root.view.auroraUsagePaceColorEnabled

    VelmoraMacWindowAtmosphereSignals {
        id: pageSignals
        relayModel: root.view.model
        selectedProviderRawValue: root.view.selectedProviderRawValue
        activityMotionEnabled: root.view.auroraActivityMotionEnabled
        usagePaceColorEnabled: root.view.auroraUsagePaceColorEnabled
        circadianAllowanceEnabled: root.view.circadianAllowanceEnabled
        windowActivity: root.view.windowIsVisible
        followsPublications: false
    }
}
