#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

// How a folder panel is set up by the chooser that shows it.
struct FolderPanelOptions {
    QString title;
    // Explanation shown in the panel.
    QString message;
    // Label of the confirm button; empty keeps the panel's own.
    QString prompt;
    // The folder the panel starts in; empty for the panel's default.
    QString directory;
    // The name preset in the panel's file name field; empty for none.
    QString selectedName;
    bool canChooseFiles = false;
    bool canChooseDirectories = true;
    bool allowsMultipleSelection = false;
    bool canCreateDirectories = false;
    // Agent folders such as ".codex" and ".claude" are hidden, so panels show hidden entries.
    bool showsHiddenFiles = true;
    // When files can be chosen: the filters offered, first one selected ("Images (*.png *.jpg)");
    // empty for any file.
    QStringList nameFilters;
};

// One panel on screen.
class FolderPanel {
public:
    virtual ~FolderPanel() = default;
    virtual void bringToFront() = 0;
};

// Puts panels on screen. The application's presenter shows a QFileDialog; tests inject their own.
class FolderPanelPresenter {
public:
    virtual ~FolderPanelPresenter() = default;
    // Shows the panel without blocking (not application-modal), activates the application, makes
    // the panel the active window and returns it. `finished` is called once, on the main thread,
    // with the chosen paths; an empty list when the user cancelled.
    virtual std::shared_ptr<FolderPanel> present(const FolderPanelOptions& options,
                                                 std::function<void(const QStringList& chosen)> finished) = 0;
};

// The presenter that shows QFileDialog (Qt's own dialog, so that hidden folders are listed on every
// desktop).
class FileDialogFolderPanelPresenter final : public FolderPanelPresenter {
public:
    std::shared_ptr<FolderPanel> present(const FolderPanelOptions& options,
                                         std::function<void(const QStringList& chosen)> finished) override;
};

// The one application-wide slot for folder panels: every folder chooser of the application goes
// through it, so at most one folder panel is shown at a time. Main thread only.
class FolderPanelSlot {
public:
    static FolderPanelSlot& shared();

    // Replaces the presenter (for tests); null puts the QFileDialog presenter back.
    void setPresenter(std::shared_ptr<FolderPanelPresenter> presenter);

    // Whether a panel is shown.
    bool isOccupied() const { return m_active != nullptr; }
    // Brings the shown panel, if any, to the front.
    void bringActiveToFront();

    // When a panel is shown already: brings that one to the front, shows nothing and returns false;
    // `completion` is not called. Otherwise fills the slot with a new panel and returns true; when
    // the panel ends, the slot is emptied first, then `completion` gets the first chosen path, or
    // none when the user cancelled or chose nothing.
    bool present(const FolderPanelOptions& options, std::function<void(std::optional<QString> chosen)> completion);
    // The same with every chosen path, in the panel's order; an empty list when the user cancelled.
    bool presentAll(const FolderPanelOptions& options, std::function<void(const QStringList& chosen)> completion);

private:
    FolderPanelSlot() = default;
    FolderPanelPresenter& presenter();

    std::shared_ptr<FolderPanelPresenter> m_presenter;
    std::shared_ptr<FolderPanel> m_active;
};

} // namespace velmora
