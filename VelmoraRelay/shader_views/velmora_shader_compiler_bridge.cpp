// The meta-object code of the header's classes, compiled with the folder's other sources.
#include "VelmoraRelay/shader_views/velmora_shader_compiler_bridge.h"

#include "moc_velmora_shader_compiler_bridge.cpp"
