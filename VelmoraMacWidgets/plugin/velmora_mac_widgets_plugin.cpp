// The plug-in's entry point: the extension object with the metadata the host looks for.

#include "VelmoraMacWidgets/velmora_mac_widget_extension_object.h"

namespace velmora {

class VelmoraMacWidgetsPlugin : public VelmoraMacWidgetExtensionObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VelmoraMacWidgetExtension_iid)
    Q_INTERFACES(velmora::VelmoraMacWidgetExtension)
public:
    VelmoraMacWidgetsPlugin() = default;
};

} // namespace velmora

#include "velmora_mac_widgets_plugin.moc"
