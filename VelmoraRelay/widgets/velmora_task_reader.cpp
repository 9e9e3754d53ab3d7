// The meta-object code of the header's classes, compiled with the folder's other sources.
#include "VelmoraRelay/widgets/velmora_task_reader.h"

#include "moc_velmora_task_reader.cpp"
