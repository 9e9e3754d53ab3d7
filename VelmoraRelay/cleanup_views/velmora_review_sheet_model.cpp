/*
 * Switches one sheet between viewing a worktree's review note and editing it. Calling open
 * supplies the worktree, inventory, store and clock, then follows the store so that each published
 * change refills the panel. The panel's edit request leads to beginEditing, which hands the same
 * data to the editor, and the editor's dismissal is passed on as closeRequested.
 */
#include "VelmoraRelay/cleanup_views/velmora_review_sheet_model.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/worktrees/viduza_inventory_annotation_store.h"

namespace velmora {

ViduzaInventoryReviewSheetModel::ViduzaInventoryReviewSheetModel(QObject* parent) : QObject(parent)
{
    connect(&m_panel, &ViduzaInventoryAnnotationPanelModel::editRequested, this, &ViduzaInventoryReviewSheetModel::beginEditing);
    connect(&m_editor, &ViduzaInventoryAnnotationEditorModel::dismissRequested, this, &ViduzaInventoryReviewSheetModel::closeRequested);
}

void ViduzaInventoryReviewSheetModel::open(const VelmoraWorktree& worktree, const std::optional<VelmoraWorktreeInventory>& inventory,
                                           ViduzaInventoryAnnotationStore* store, const Clock* clock)
{
    m_worktree = worktree;
    m_inventory = inventory;
    m_clock = clock;
    m_isEditing = false;
    // The previous store's connection goes first; otherwise a reused sheet would keep refreshing
    // on signals from a store it no longer shows.
    disconnect(m_storeConnection);
    m_store = store;
    if (store)
        m_storeConnection = connect(store, &ViduzaInventoryAnnotationStore::annotationsChanged, this,
                                    &ViduzaInventoryReviewSheetModel::refreshPanel);
    refreshPanel();
    emit changed();
}

void ViduzaInventoryReviewSheetModel::setInventory(const std::optional<VelmoraWorktreeInventory>& inventory)
{
    // The copy serves a later beginEditing, while the editor gets the value at once for a session
    // already running. No changed signal is needed, since no sheet property reads the inventory.
    m_inventory = inventory;
    m_editor.setInventory(inventory);
}

void ViduzaInventoryReviewSheetModel::refreshPanel()
{
    // Without a store, or once it has been destroyed and the QPointer is null, both inputs are
    // empty and the panel shows its no-notes sentence.
    m_panel.setInputs(m_store ? m_store->annotation(m_worktree) : std::nullopt,
                      m_store ? m_store->loadError() : std::nullopt);
}

QString ViduzaInventoryReviewSheetModel::subtitle() const
{
    return localizedFormat(u"%@ · %@", {m_worktree.repository, m_worktree.branch.value_or(QStringLiteral("Detached HEAD"))});
}

QString ViduzaInventoryReviewSheetModel::closeTitle() const { return localizedText(u"Close"); }

void ViduzaInventoryReviewSheetModel::beginEditing()
{
    // A repeated request must not hand the editor its inputs again in the middle of an edit.
    if (m_isEditing)
        return;
    m_editor.setInputs(m_worktree, m_inventory, m_store, m_clock);
    m_isEditing = true;
    emit changed();
}

QColor ViduzaInventoryReviewSheetModel::primaryTextColor() const { return QColor(Qt::white); }

QColor ViduzaInventoryReviewSheetModel::secondaryTextColor() const
{
    QColor color(Qt::white);
    color.setAlphaF(0.62f);
    return color;
}

QColor ViduzaInventoryReviewSheetModel::sheetFill() const { return VelmoraPalette::panel(); }

} // namespace velmora

#include "moc_velmora_review_sheet_model.cpp"
