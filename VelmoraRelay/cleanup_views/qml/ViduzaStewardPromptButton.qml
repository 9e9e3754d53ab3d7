import QtQuick
import QtQuick.Controls
import Velmora.Board
import Velmora.Cleanup

// The menu entry that copies the daily steward prompt; its label confirms the copy for 2 s.
MenuItem {
    id: entry

    required property ViduzaStewardPromptMenuItem prompt

    objectName: "ViduzaCopyStewardPrompt"
    text: entry.prompt.title
    icon.source: VelmoraBoardSymbols.url(entry.prompt.symbol, palette.text)
    Accessible.description: entry.prompt.accessibilityHint
    ToolTip.visible: entry.hovered
    ToolTip.text: entry.prompt.help
    onTriggered: entry.prompt.copy()
}
