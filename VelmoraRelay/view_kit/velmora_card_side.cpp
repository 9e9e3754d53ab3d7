// The meta-object code of the header's classes, compiled with the folder's other sources.
#include "VelmoraRelay/view_kit/velmora_card_side.h"

#include "moc_velmora_card_side.cpp"
