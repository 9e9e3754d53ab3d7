/*
 * Supplies one shared opener that passes URLs to Qt's desktop services and returns their success
 * or failure unchanged.
 */
#include "VelmoraRelay/account/velmora_url_opener.h"

#include <QDesktopServices>
#include <QUrl>

namespace velmora {

namespace {

class DesktopURLOpener final : public VelmoraURLOpener {
public:
    bool open(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

} // namespace

VelmoraURLOpener& VelmoraURLOpener::system()
{
    static DesktopURLOpener opener;
    return opener;
}

} // namespace velmora
