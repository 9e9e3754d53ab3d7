#pragma once

// The board page's small enumerations, its three stored settings and the width rule shared by the
// lane and bucket columns.

#include "VelmoraRelay/board/velmora_worktree_card_layout.h"
#include "VelmoraRelay/model/agent_provider.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <type_traits>

namespace velmora {

enum class VelmoraBoardPresentation { buckets, workflow };
enum class VelmoraBucketAlignment { left, center };
enum class VelmoraKanbanBackground { off, overviewShader };
// The provider chips of the workflow presentation; `all` has no provider.
enum class VelmoraBoardProviderFilter { all, codex, grok, claude, kimi, qwen, minimax, trae, codebuddy, qoder };

QString rawValue(VelmoraBoardPresentation value);
QString rawValue(VelmoraBucketAlignment value);
QString rawValue(VelmoraKanbanBackground value);
QString rawValue(VelmoraBoardProviderFilter value);
// Exact, case-sensitive.
std::optional<VelmoraBoardPresentation> fromRawValue(std::type_identity<VelmoraBoardPresentation>, QStringView text);
std::optional<VelmoraBucketAlignment> fromRawValue(std::type_identity<VelmoraBucketAlignment>, QStringView text);
std::optional<VelmoraKanbanBackground> fromRawValue(std::type_identity<VelmoraKanbanBackground>, QStringView text);
std::optional<VelmoraBoardProviderFilter> fromRawValue(std::type_identity<VelmoraBoardProviderFilter>, QStringView text);

namespace velmora_board_options {

// Where the page and the options sidebar keep their settings, and what an absent key reads as.
inline constexpr char16_t kCardLayoutKey[] = u"velmora.kanban.cardLayout.v1";
inline constexpr char16_t kBucketAlignmentKey[] = u"velmora.kanban.bucketAlignment.v1";
inline constexpr char16_t kBackgroundKey[] = u"velmora.kanban.background.v1";
inline constexpr char16_t kBucketAlignmentDefault[] = u"center";
inline constexpr char16_t kBackgroundDefault[] = u"off";

const QList<VelmoraBoardPresentation>& presentations();
const QList<VelmoraBucketAlignment>& alignments();
const QList<VelmoraKanbanBackground>& backgrounds();
const QList<VelmoraBoardProviderFilter>& providerFilters();

// Localized "Buckets", "Workflow", "Left", "Center", "Off", "Overview shader", "All agents"; the
// provider filters are titled with the provider's display name as it stands.
QString title(VelmoraBoardPresentation value);
QString title(VelmoraBucketAlignment value);
QString title(VelmoraKanbanBackground value);
QString title(VelmoraBoardProviderFilter value);
std::optional<AgentProvider> provider(VelmoraBoardProviderFilter filter);

// Tolerant reads of the stored texts: left only for exactly "left", the shader only for exactly
// "overviewShader"; anything else is the default.
VelmoraBucketAlignment bucketAlignment(QStringView stored);
VelmoraKanbanBackground background(QStringView stored);

// The width of one board column for a board `boardWidth` wide. The widget card sizes fix the
// bucket columns at 170 and 255; lanes (and column-sized cards) follow the board's width.
double columnWidth(VelmoraBoardPresentation presentation, VelmoraWorktreeCardSize cardSize, double boardWidth);

} // namespace velmora_board_options

} // namespace velmora
