// The meta-object code of the header's classes, compiled with the folder's other sources.
#include "support/published_state_holder.h"

#include "moc_published_state_holder.cpp"
