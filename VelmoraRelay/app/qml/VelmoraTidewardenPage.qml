import QtQuick
import Velmora.App
import Velmora.Cleanup
import Velmora.Overview

// The Tidewarden tab's detail column: the storage page for the storage overview and every storage
// category, the worktree clean-up page for the worktrees section.
Item {
    id: root
    objectName: "VelmoraTidewardenTab"

    required property VelmoraMacMainWindowView view

    ViduzaStorageOverviewModel {
        id: storage
        sectionRawValue: root.view.viduzaSectionRawValue
        relayModel: root.view.model
        windowIsPresented: root.view.windowIsPresented
        onSectionRequested: (section) => root.view.viduzaSectionRawValue = section
    }

    // The window view's one clean-up face, shared with the other column.
    readonly property VelmoraMacTidewardenDestination destination: root.view.tidewardenDestination

    // The working pages' background: the overview's backdrop, its signals taken once a minute.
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

    VelmoraOverviewBackground {
        objectName: "VelmoraTidewardenOverviewBackground"
        anchors.fill: parent
        atmosphereEnabled: root.view.atmosphereEnabled
        atmosphereStyle: root.view.atmosphereStyleRawValue
        veilIntensity: root.view.effectiveVeilIntensity
        customProfileText: root.view.customAuroraProfileRawValue
        framing: root.view.auroraFramingRawValue
        activeAgentCount: pageSignals.activeAgentCount
        paceHeadroomFraction: pageSignals.paceHeadroomFraction
        activityMotionEnabled: root.view.auroraActivityMotionEnabled
        usagePaceColorEnabled: root.view.auroraUsagePaceColorEnabled
    }

    ViduzaStorageOverviewPage {
        anchors.fill: parent
        visible: storage.showsStoragePage
        storage: storage
    }

    TidewardenPage {
        anchors.fill: parent
        visible: !storage.showsStoragePage
        page: root.destination.page
        drawsCanvas: false
    }
}
