import QtQuick

// The backdrop behind the overview: the canvas colour, filling whatever it is given. It takes no
// input and is hidden from assistive technologies.
Rectangle {
    objectName: "VelmoraOverviewBackground"
    enabled: false
    Accessible.ignored: true
}
