#pragma once

// The reset planner page as the application loads it: the page text with the plan written into its
// head as JSON, and the styles and scripts that fit it to the dialog card, to the card beside the
// window's sidebar or to the sidebar column. Pure apart from reading the page resource.

#include <QString>
#include <QStringList>

#include <optional>

namespace velmora {

struct CodexResetGuidance;
class VelmoraResetPlannerSession;

namespace reset_planner_document {

// A page without this exact text is not ours and is never shown.
inline constexpr char16_t kMarker[] = u"<meta name=\"velmora-native-planner\" content=\"background-omitted-v1\">";
// The "id" of the initial state when no session carries one.
inline constexpr char16_t kDefaultIdentifier[] = u"native-reset-guidance";
// The page and its scripts among the application's resources.
inline constexpr char16_t kResourceFolder[] = u":/velmora/reset_planner/";
inline constexpr char16_t kPageName[] = u"ResetPlanner.html";

enum class Mode { dialog, chartOnly, sidebar };

struct Inputs {
    // The session's identifier; none without a session.
    std::optional<QString> identifier;
    // The session shows the sidebar view beside the dialog card.
    bool windowSidebar = false;
    // The document is for the sidebar column.
    bool sidebar = false;
};

Mode mode(const Inputs& inputs);
// The English texts the page shows, each a key of the application's text tables; "%@" in a text
// is filled by the page.
const QStringList& pageTextKeys();
// The initial-state JSON text (with the page's texts in the chosen language under "strings" and
// that language's locale under "locale"), with every "</" written "<\/" so that it cannot close its element.
QString initialStateJson(const CodexResetGuidance& plan, const Inputs& inputs);
// What replaces "</head>": the mode's styles, the scrollbar styles and the scripts.
QString headTail(const Inputs& inputs);
// The adapted page, or none without a plan or when `pageText` lacks the marker.
std::optional<QString> build(const QString& pageText, const std::optional<CodexResetGuidance>& plan,
                             const Inputs& inputs);
// The page text from the resources; none when it cannot be read.
std::optional<QString> pageText();

} // namespace reset_planner_document

// The adapted page for a plan and an optional session; none when the planner is unavailable (no
// plan, no readable page, or a page without the marker).
std::optional<QString> resetPlannerDocument(const std::optional<CodexResetGuidance>& plan,
                                            const VelmoraResetPlannerSession* session, bool sidebar);

} // namespace velmora
