// The meta-object code of the header's classes, compiled with the folder's other sources.
#include "VelmoraRelay/view_kit/velmora_geometry.h"

#include "moc_velmora_geometry.cpp"
