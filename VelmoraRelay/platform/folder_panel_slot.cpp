#include "VelmoraRelay/platform/folder_panel_slot.h"

#include "VelmoraRelay/platform/colour_contrast.h"
#include "VelmoraRelay/platform/main_thread.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace velmora {

namespace {

class FileDialogPanel final : public FolderPanel {
public:
    // The dialog deletes itself once it has finished.
    explicit FileDialogPanel(QFileDialog* dialog) : m_dialog(dialog) { }

    void bringToFront() override
    {
        if (!m_dialog)
            return;
        m_dialog->show();
        m_dialog->raise();
        m_dialog->activateWindow();
    }

private:
    QPointer<QFileDialog> m_dialog;
};

} // namespace

std::shared_ptr<FolderPanel> FileDialogFolderPanelPresenter::present(const FolderPanelOptions& options,
                                                                     std::function<void(const QStringList&)> finished)
{
    auto* dialog = new QFileDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setObjectName(QStringLiteral("velmoraFolderPanel"));
    // Qt's own dialog: the platform dialogs may not honour the hidden-files filter.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setWindowModality(Qt::NonModal);
    dialog->setWindowTitle(options.title);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (options.canChooseDirectories && !options.canChooseFiles) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        dialog->setFileMode(options.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    dialog->setOption(QFileDialog::ReadOnly, !options.canCreateDirectories);
    // Readable whatever the desktop's colours: every text keeps its contrast on its background,
    // the highlighted entry's too. The path completer's list is a window of its own and takes the
    // same colours.
    QPalette palette = dialog->palette();
    ensureTextContrast(palette);
    dialog->setPalette(palette);
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); edit && edit->completer())
        edit->completer()->popup()->setPalette(palette);
    // Qt's dialog picks one folder at a time; its views are opened up to pick several.
    if (options.canChooseDirectories && !options.canChooseFiles && options.allowsMultipleSelection) {
        for (auto* view : dialog->findChildren<QAbstractItemView*>(QStringLiteral("listView")) + dialog->findChildren<QAbstractItemView*>(QStringLiteral("treeView")))
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    QDir::Filters filter = QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives;
    if (options.canChooseFiles)
        filter |= QDir::Files;
    if (options.showsHiddenFiles)
        filter |= QDir::Hidden;
    dialog->setFilter(filter);
    if (options.canChooseFiles && !options.nameFilters.isEmpty())
        dialog->setNameFilters(options.nameFilters);
    if (!options.prompt.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, options.prompt);
    if (!options.directory.isEmpty())
        dialog->setDirectory(options.directory);
    if (!options.selectedName.isEmpty())
        dialog->selectFile(options.selectedName);
    if (!options.message.isEmpty()) {
        // Qt's dialog lays itself out in a grid; the explanation goes in a row of its own below.
        auto* label = new QLabel(options.message, dialog);
        label->setObjectName(QStringLiteral("velmoraFolderPanelMessage"));
        label->setWordWrap(true);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
            grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
    }

    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, finished = std::move(finished)](int result) {
        const QStringList chosen = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
        dialog->deleteLater();
        if (finished)
            finished(chosen);
    });

    auto panel = std::make_shared<FileDialogPanel>(dialog);
    panel->bringToFront();
    return panel;
}

FolderPanelSlot& FolderPanelSlot::shared()
{
    static FolderPanelSlot slot;
    return slot;
}

void FolderPanelSlot::setPresenter(std::shared_ptr<FolderPanelPresenter> presenter)
{
    m_presenter = std::move(presenter);
}

FolderPanelPresenter& FolderPanelSlot::presenter()
{
    if (!m_presenter)
        m_presenter = std::make_shared<FileDialogFolderPanelPresenter>();
    return *m_presenter;
}

void FolderPanelSlot::bringActiveToFront()
{
    Q_ASSERT(isMainThread());
    if (m_active)
        m_active->bringToFront();
}

bool FolderPanelSlot::present(const FolderPanelOptions& options, std::function<void(std::optional<QString>)> completion)
{
    return presentAll(options, [completion = std::move(completion)](const QStringList& chosen) {
        if (completion)
            completion(chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen.first()));
    });
}

bool FolderPanelSlot::presentAll(const FolderPanelOptions& options, std::function<void(const QStringList&)> completion)
{
    Q_ASSERT(isMainThread());
    if (m_active) {
        m_active->bringToFront();
        return false;
    }
    // The slot is taken before the presenter runs, so that a chooser started meanwhile finds it
    // taken; the real panel replaces the stand-in once the presenter returns it.
    struct StandIn final : FolderPanel {
        void bringToFront() override { }
    };
    m_active = std::make_shared<StandIn>();
    auto ended = std::make_shared<bool>(false);
    std::shared_ptr<FolderPanel> panel =
        presenter().present(options, [this, ended, completion = std::move(completion)](const QStringList& chosen) {
            if (*ended)
                return;
            *ended = true;
            // Emptied before the chooser's own handling, which may show the next panel.
            m_active.reset();
            if (completion)
                completion(chosen);
        });
    if (!*ended)
        m_active = std::move(panel);
    return true;
}

} // namespace velmora
