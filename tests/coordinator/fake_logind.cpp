// The meta-object code of the header's classes, compiled with the folder's other sources.
#include "fake_logind.h"

#include "moc_fake_logind.cpp"
