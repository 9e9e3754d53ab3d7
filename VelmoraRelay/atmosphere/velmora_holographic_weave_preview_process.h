#pragma once

// The helper process that draws the theme picker's still pictures, so that neither the web engine
// (the frozen holographic weave) nor the GPU libraries the shader effects draw with (their cached
// stills) are ever loaded into the program for a still picture: a started engine or a loaded
// driver cannot be unloaded. The helper (velmora-weave-preview, installed beside the program and found next to
// its binary, never through PATH) loads the same weave page with the same private profile,
// navigation lock and page bridge, or the theme library's effect with the same renderer, draws it
// off the screen at the asked size and sends the picture back over a socket pair given at its start; it is the only descriptor it inherits
// besides its standard ones. The process runs while at least one preview is attached and ends
// when the last one goes (the program closes its end of the socket and the helper leaves).
//
// A preview asks with a generation; only the answer to its latest request reaches it. When the
// helper is missing, cannot start, crashes, answers nonsense or takes longer than the time limit,
// every waiting preview hears that it failed (logged once a cause), and the next request starts a
// new helper.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <memory>

class QLocalSocket;
class QProcess;
class QTimer;

namespace velmora {

namespace holographic_weave_preview {
class MessageReader;
struct Request;
}

class VelmoraHolographicWeavePreviewProcess : public QObject {
    Q_OBJECT

public:
    explicit VelmoraHolographicWeavePreviewProcess(QObject* parent = nullptr);
    ~VelmoraHolographicWeavePreviewProcess() override;

    // The one the previews of the program share (owned by the application object).
    static VelmoraHolographicWeavePreviewProcess* shared();

    // The helper beside the program's binary, else the one the build made.
    static QString defaultHelperPath();
    QString helperPath() const { return m_helperPath; }
    void setHelperPath(const QString& path) { m_helperPath = path; }
    // How long a request may wait for its picture.
    int timeoutMs() const { return m_timeoutMs; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

    // A preview comes and goes; the helper ends once none is attached.
    quint32 attach();
    void detach(quint32 previewID);
    // Asks for the frozen weave at `pixelSize`; the answer comes as frameArrived or failed with the
    // same preview and generation.
    void request(quint32 previewID, quint32 generation, QSize pixelSize, qreal devicePixelRatio, bool showsContent);
    // Asks for the still of the theme library's effect `effectID` at `pixelSize`, answered the same way.
    void requestEffectStill(quint32 previewID, quint32 generation, QSize pixelSize, const QString& effectID);

    // The helper's process id while it runs, else 0.
    qint64 processId() const;

signals:
    void frameArrived(quint32 previewID, quint32 generation, const QImage& image);
    void failed(quint32 previewID, quint32 generation);

private:
    struct Pending {
        quint32 generation = 0;
        QByteArray message;
        bool sent = false;
        // The effect whose still is asked for; empty for the weave.
        QString effectID;
    };

    void enqueue(const holographic_weave_preview::Request& request);
    bool start();
    void send();
    void readReplies();
    // Ends the helper (killed when `kill`) and fails every waiting request.
    void fail(const QString& reason, bool kill);
    void stop();
    void closeConnection();
    void restartTimer();

    QString m_helperPath;
    int m_timeoutMs = 60000;
    quint32 m_nextPreviewID = 1;
    QHash<quint32, bool> m_attached;
    QHash<quint32, Pending> m_pending;
    QPointer<QProcess> m_process;
    QPointer<QLocalSocket> m_socket;
    QTimer* m_timer = nullptr;
    std::unique_ptr<holographic_weave_preview::MessageReader> m_reader;
};

} // namespace velmora
