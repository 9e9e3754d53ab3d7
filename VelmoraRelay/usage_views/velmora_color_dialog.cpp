/*
 * Opens a parentless colour dialog that frees itself on closing and hands the accepted colour to a
 * callback.
 */
#include "VelmoraRelay/usage_views/velmora_color_dialog.h"

#include <QApplication>
#include <QColorDialog>

namespace velmora {

void presentColorDialog(const QColor& initial, const QString& title, std::function<void(const QColor&)> done)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* dialog = new QColorDialog(initial);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setOption(QColorDialog::ShowAlphaChannel, false);
    // colorSelected is emitted only on acceptance, so cancelling never calls `done`. The
    // connection ends with the dialog.
    QObject::connect(dialog, &QColorDialog::colorSelected, dialog, [done = std::move(done)](const QColor& color) {
        done(color);
    });
    dialog->open();
}

} // namespace velmora
