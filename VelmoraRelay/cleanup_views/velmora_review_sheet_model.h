#pragma once

// The view model of the inventory review sheet: the reviewed worktree's folder name, its repository
// and branch, the review note panel over the shared store's current note (redrawn whenever the store
// publishes) and, once the user asks to add or edit notes, the review note editor in its place. The
// clean-up page opens the sheet with `open(worktree, inventory, store)`; every way out of the sheet
// (Close, Escape, Cancel, a successful save) ends in `closeRequested`.

#include "VelmoraRelay/board/velmora_worktree.h"
#include "VelmoraRelay/board/velmora_worktree_inventory.h"
#include "VelmoraRelay/cleanup_views/velmora_review_note_editor_model.h"
#include "VelmoraRelay/cleanup_views/velmora_review_note_panel_model.h"
#include "VelmoraRelay/cleanup_views/velmora_storage_text_styles.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmora {

class Clock;
class ViduzaInventoryAnnotationStore;

class ViduzaInventoryReviewSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool isEditing READ isEditing NOTIFY changed)
    Q_PROPERTY(bool isViewing READ isViewing NOTIFY changed)
    // 620 points while viewing, the editor's 680 while editing.
    Q_PROPERTY(double sheetHeight READ sheetHeight NOTIFY changed)
    Q_PROPERTY(QString folderName READ folderName NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString closeTitle READ closeTitle NOTIFY changed)
    Q_PROPERTY(ViduzaInventoryAnnotationPanelModel* panel READ panel CONSTANT)
    Q_PROPERTY(ViduzaInventoryAnnotationEditorModel* editor READ editor CONSTANT)
    Q_PROPERTY(double title2Size READ title2Size CONSTANT)
    Q_PROPERTY(double captionSize READ captionSize CONSTANT)
    Q_PROPERTY(QColor primaryTextColor READ primaryTextColor CONSTANT)
    Q_PROPERTY(QColor secondaryTextColor READ secondaryTextColor CONSTANT)
    Q_PROPERTY(QColor sheetFill READ sheetFill CONSTANT)

public:
    explicit ViduzaInventoryReviewSheetModel(QObject* parent = nullptr);

    // Presents the sheet for a worktree, in its viewing layout. The store is the shared review-note
    // store (ViduzaInventoryAnnotationStore::shared() in the application); the clock the system's
    // unless another is given.
    void open(const VelmoraWorktree& worktree, const std::optional<VelmoraWorktreeInventory>& inventory,
              ViduzaInventoryAnnotationStore* store, const Clock* clock = nullptr);
    // The presenter's scan changed while the sheet is open (read by the editor when saving).
    void setInventory(const std::optional<VelmoraWorktreeInventory>& inventory);

    bool isEditing() const { return m_isEditing; }
    bool isViewing() const { return !m_isEditing; }
    double sheetHeight() const { return m_isEditing ? 680 : 620; }
    QString folderName() const { return m_worktree.folderName(); }
    QString subtitle() const;
    QString closeTitle() const;
    ViduzaInventoryAnnotationPanelModel* panel() { return &m_panel; }
    ViduzaInventoryAnnotationEditorModel* editor() { return &m_editor; }
    double title2Size() const { return viduza_text_style::title2; }
    double captionSize() const { return viduza_text_style::caption; }
    QColor primaryTextColor() const;
    QColor secondaryTextColor() const;
    QColor sheetFill() const;

    // The panel's "Add notes" / "Edit notes": the editor, with the stored note's draft, takes the
    // sheet's place.
    Q_INVOKABLE void beginEditing();
    // "Close" and Escape.
    Q_INVOKABLE void close() { emit closeRequested(); }

signals:
    void changed();
    void closeRequested();

private:
    void refreshPanel();

    VelmoraWorktree m_worktree;
    std::optional<VelmoraWorktreeInventory> m_inventory;
    QPointer<ViduzaInventoryAnnotationStore> m_store;
    QMetaObject::Connection m_storeConnection;
    const Clock* m_clock = nullptr;
    bool m_isEditing = false;
    ViduzaInventoryAnnotationPanelModel m_panel;
    ViduzaInventoryAnnotationEditorModel m_editor;
};

} // namespace velmora
