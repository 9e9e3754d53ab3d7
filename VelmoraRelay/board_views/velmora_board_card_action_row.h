#pragma once

// The row of buttons a task card offers (none, one or two), built and laid out by one item in
// place of a row positioner with a repeater: each button is a VelmoraBoardCardButton named after
// its action and the card's task, with the page's text for the action; a click hands the action
// and the card's task at that moment to the page. A card taken again for another task, or whose
// actions change, keeps the buttons it can and renames them.

#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class VelmoraBoardButton;
class VelmoraBoardButtonLook;
class VelmoraBoardPageModel;

class VelmoraBoardCardActionRow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("VelmoraRelay/board_views/velmora_board_button_look.h")
    Q_MOC_INCLUDE("VelmoraRelay/board_views/velmora_board_page_model.h")
    Q_PROPERTY(velmora::VelmoraBoardPageModel* page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(velmora::VelmoraBoardButtonLook* look READ look WRITE setLook NOTIFY lookChanged)
    Q_PROPERTY(QString taskId READ taskId WRITE setTaskId NOTIFY taskIdChanged)
    // The actions' keys, in order (the task list model's "actionButtons" role).
    Q_PROPERTY(QStringList actions READ actions WRITE setActions NOTIFY actionsChanged)

public:
    explicit VelmoraBoardCardActionRow(QQuickItem* parent = nullptr);
    ~VelmoraBoardCardActionRow() override;

    VelmoraBoardPageModel* page() const;
    void setPage(VelmoraBoardPageModel* page);
    VelmoraBoardButtonLook* look() const;
    void setLook(VelmoraBoardButtonLook* look);
    QString taskId() const { return m_taskId; }
    void setTaskId(const QString& taskId);
    QStringList actions() const { return m_actions; }
    void setActions(const QStringList& actions);

    // The room between two buttons.
    static constexpr double kSpacing = 8;

signals:
    void pageChanged();
    void lookChanged();
    void taskIdChanged();
    void actionsChanged();

protected:
    void componentComplete() override;

private:
    // Makes the buttons match the actions, then names and places them.
    void rebuild();
    void rename();
    void relayout();
    VelmoraBoardButton* makeButton();
    void clickedAt(VelmoraBoardButton* button);

    QPointer<VelmoraBoardPageModel> m_page;
    QPointer<VelmoraBoardButtonLook> m_look;
    QString m_taskId;
    QStringList m_actions;
    QList<VelmoraBoardButton*> m_buttons;
};

} // namespace velmora
