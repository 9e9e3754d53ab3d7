#pragma once

class QApplication;

namespace velmora {

// The program: one instance per user (a later start forwards its arguments and ends at once), the
// application's service graph, SIGTERM and SIGINT as quit requests, then the event loop. Returns
// the exit status.
int runVelmoraRelay(QApplication& application);

} // namespace velmora
