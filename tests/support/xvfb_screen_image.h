#pragma once

#include <QImage>
#include <QString>

namespace velmora::testing {

// The picture of an Xvfb screen from the XWD file the server keeps of it (-fbdir FOLDER makes
// FOLDER/Xvfb_screen0), for a screen of depth 24 (32 bits a pixel). Null when unreadable.
QImage xvfbScreenImage(const QString& file);

} // namespace velmora::testing
