#pragma once

// A folder panel presenter that shows nothing: it keeps every request open until the test answers
// the latest one, as a user closing the panel would.

#include "VelmoraRelay/platform/folder_panel_slot.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace velmora::testing {

class HeldFolderPanels final : public FolderPanelPresenter {
public:
    struct Panel final : FolderPanel {
        int raised = 0;
        void bringToFront() override { ++raised; }
    };
    struct Request {
        FolderPanelOptions options;
        std::function<void(const QStringList&)> finished;
        std::shared_ptr<Panel> panel;
    };

    std::shared_ptr<FolderPanel> present(const FolderPanelOptions& options,
                                         std::function<void(const QStringList&)> finished) override
    {
        requests.push_back({options, std::move(finished), std::make_shared<Panel>()});
        return requests.back().panel;
    }

    // Closes the latest panel with these folders chosen (none: cancelled).
    void answer(const QStringList& chosen)
    {
        const Request request = requests.back();
        request.finished(chosen);
    }

    std::vector<Request> requests;
};

// Puts the presenter into the application's folder panel slot for the object's lifetime.
class HeldFolderPanelsScope {
public:
    HeldFolderPanelsScope() { FolderPanelSlot::shared().setPresenter(panels); }
    ~HeldFolderPanelsScope() { FolderPanelSlot::shared().setPresenter(nullptr); }
    HeldFolderPanelsScope(const HeldFolderPanelsScope&) = delete;
    HeldFolderPanelsScope& operator=(const HeldFolderPanelsScope&) = delete;

    HeldFolderPanels* operator->() const { return panels.get(); }

    const std::shared_ptr<HeldFolderPanels> panels = std::make_shared<HeldFolderPanels>();
};

} // namespace velmora::testing
