#pragma once

// What one planner presentation's web profile may load: its documents and the page's own files,
// served under the application's planner scheme, and nothing else. Every request outside the
// scheme is refused, and a frame may only show a document that was registered for it.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QObject>
#include <QUrl>

namespace velmora {
struct VelmoraWebReply;
struct VelmoraWebRequest;
} // namespace velmora

namespace velmora {

namespace reset_planner_scheme {

inline constexpr char kName[] = "velmora-planner";
inline constexpr char16_t kHost[] = u"reset-planner";

// Declares the scheme to the web engine; the planner library does it while the program starts.
void declareScheme();
QUrl documentUrl(const QString& name);
bool isPlannerUrl(const QUrl& url);

} // namespace reset_planner_scheme

// The presentation's profile serves the scheme's URLs from `reply`.
class VelmoraResetPlannerPages : public QObject {
    Q_OBJECT
public:
    explicit VelmoraResetPlannerPages(QObject* parent = nullptr);

    // Serves `document` at the returned URL; a later call with the same name replaces it.
    QUrl addDocument(const QString& name, const QString& document);

    VelmoraWebReply reply(const QUrl& url, const QByteArray& method) const;

private:
    QHash<QString, QByteArray> m_documents;
};

// Refuses every request outside the planner scheme and every navigation of a frame away from the
// documents of the presentation; keeps what was asked for so that the owner can tell.
class VelmoraResetPlannerRequestGuard : public QObject {
    Q_OBJECT
public:
    struct Request {
        QUrl url;
        bool blocked = false;
    };

    explicit VelmoraResetPlannerRequestGuard(QObject* parent = nullptr);

    void allowDocument(const QUrl& url);
    // Whether the profile blocks `request`; recorded either way.
    bool blocks(const VelmoraWebRequest& request);
    QList<Request> requests() const;

private:
    QList<QUrl> m_documents;
    QList<Request> m_requests;
};

} // namespace velmora
