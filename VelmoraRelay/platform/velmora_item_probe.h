#pragma once

// Lets a test that runs the program look at its items: started only when the environment variable
// "VELMORA_ITEM_PROBE" names a socket path. A client writes an object name on a line; the probe
// answers with one line of JSON listing every item of that name in the program's windows (a name
// ending in "*": every name starting with the rest): its object name, its rectangle on the screen,
// whether it shows and is enabled, and its text and accessible name when it has them. A pointer
// handler of that name (a drag, a tap) is answered with the rectangle of the item it sits on,
// whether it is enabled there and whether it is active now. The socket is open to this user only.

#include <QObject>

class QLocalServer;

namespace velmora {

class VelmoraItemProbe : public QObject {
    Q_OBJECT
public:
    // Starts listening when the environment asks for it; otherwise returns null.
    static VelmoraItemProbe* startIfAsked(QObject* parent);

    // The answer for one object name, as the client reads it.
    static QByteArray answer(const QString& objectName);

private:
    explicit VelmoraItemProbe(QObject* parent);
    bool listen(const QString& path);

    QLocalServer* m_server = nullptr;
};

} // namespace velmora
