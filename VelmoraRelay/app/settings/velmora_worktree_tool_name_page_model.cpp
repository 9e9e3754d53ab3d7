/*
 * Presents the worktree tool's two possible names as a picker and passes a choice on to the main
 * window's view. The model keeps no selection of its own: the selected index is worked out from
 * the view on each read, and the view's name and language signals are forwarded as changed.
 */
#include "VelmoraRelay/app/settings/velmora_worktree_tool_name_page_model.h"

#include "VelmoraRelay/app/window/velmora_mac_main_window_view.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/worktrees/velmora_worktree_tool_name.h"

#include <algorithm>
#include <array>

namespace velmora {

namespace {

// The order fixes the indices shared by selectedIndex(), options() and choose(): 0 is tidewarden,
// 1 is viduza. Reordering it moves all three together.
constexpr std::array kNames{VelmoraWorktreeToolName::tidewarden, VelmoraWorktreeToolName::viduza};

// The text handed to the view when a name is chosen; unlike displayName() it is an identifier and
// must not be translated.
QString storedText(VelmoraWorktreeToolName name)
{
    return name == VelmoraWorktreeToolName::tidewarden ? QStringLiteral("tidewarden") : QStringLiteral("viduza");
}

} // namespace

VelmoraWorktreeToolNamePageModel::VelmoraWorktreeToolNamePageModel(QObject* parent) : QObject(parent) { }

QObject* VelmoraWorktreeToolNamePageModel::viewObject() const { return m_view; }

void VelmoraWorktreeToolNamePageModel::setViewObject(QObject* view)
{
    auto* mainView = qobject_cast<VelmoraMacMainWindowView*>(view);
    if (mainView == m_view)
        return;
    // Only the two connections made below are cut, by their handles. On the first call the handles
    // are still empty, and disconnecting an empty one does nothing.
    disconnect(m_name);
    disconnect(m_language);
    m_view = mainView;
    if (mainView) {
        m_name = connect(mainView, &VelmoraMacMainWindowView::worktreeToolNameRawValueChanged, this,
                         &VelmoraWorktreeToolNamePageModel::changed);
        m_language = connect(mainView, &VelmoraMacMainWindowView::languageRawValueChanged, this,
                             &VelmoraWorktreeToolNamePageModel::changed);
    }
    emit changed();
}

QString VelmoraWorktreeToolNamePageModel::heading() const { return localizedText(u"WORKTREES"); }

QString VelmoraWorktreeToolNamePageModel::title() const { return localizedText(u"Worktree tool name"); }

QString VelmoraWorktreeToolNamePageModel::explanation() const
{
    return localizedText(
        u"This changes the name shown in the repository sidebar, page header, scan status, and Velmora menu. It does not rename the underlying scanner executable.");
}

int VelmoraWorktreeToolNamePageModel::selectedIndex() const
{
    // Without a view the picker shows viduza, index 1. A name absent from kNames would give 2, one
    // past the last row, and no option would be marked as selected.
    const VelmoraWorktreeToolName name = m_view ? m_view->worktreeToolName() : VelmoraWorktreeToolName::viduza;
    return int(std::find(kNames.begin(), kNames.end(), name) - kNames.begin());
}

QVariantList VelmoraWorktreeToolNamePageModel::options() const
{
    QVariantList items;
    const int selected = selectedIndex();
    for (int i = 0; i < int(kNames.size()); ++i)
        items.append(QVariantMap{{QStringLiteral("title"), displayName(kNames[i])},
                                 {QStringLiteral("value"), storedText(kNames[i])},
                                 {QStringLiteral("objectName"), QStringLiteral("VelmoraWorktreeToolName") + displayName(kNames[i])},
                                 {QStringLiteral("selected"), i == selected}});
    return items;
}

void VelmoraWorktreeToolNamePageModel::choose(int index)
{
    // The range is checked before the array is read, so an index of -1 or 2 is ignored. The picker
    // follows through worktreeToolNameRawValueChanged, not through a signal sent here.
    if (m_view && index >= 0 && index < int(kNames.size()))
        m_view->setWorktreeToolNameRawValue(storedText(kNames[index]));
}

} // namespace velmora

#include "moc_velmora_worktree_tool_name_page_model.cpp"
