/*
 * Keeps one button per action key, matched by position: button i shows action i. Property changes
 * come in through the setters, which rename the buttons already there or rebuild the list, and
 * both paths end in a new layout. No button is made until QML has completed the item. A click is
 * traced from the button's position back to a key, so a button can serve a new action or task
 * without being connected again.
 */
#include "VelmoraRelay/board_views/velmora_board_card_action_row.h"

#include "VelmoraRelay/board_views/velmora_board_button.h"
#include "VelmoraRelay/board_views/velmora_board_button_look.h"
#include "VelmoraRelay/board_views/velmora_board_cards.h"
#include "VelmoraRelay/board_views/velmora_board_page_model.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QUrl>

#include <algorithm>

namespace velmora {

namespace {

constexpr char kComponentName[] = "VelmoraBoardCardButtonComponent";

// The card button's QML type, compiled once per engine and kept with it.
QQmlComponent* buttonComponent(QQmlEngine* engine)
{
    // The component is a direct child of the engine, found by its object name, so it goes with the
    // engine and another engine gets its own. One that failed to load is found here too, so the
    // warning below comes once per engine.
    if (auto* found = engine->findChild<QQmlComponent*>(QLatin1String(kComponentName), Qt::FindDirectChildrenOnly))
        return found;
    auto* component = new QQmlComponent(engine, QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Board/VelmoraBoardCardButton.qml")),
                                        QQmlComponent::PreferSynchronous, engine);
    component->setObjectName(QLatin1String(kComponentName));
    if (component->isError())
        qWarning("VelmoraBoardCardActionRow: %s", qPrintable(component->errorString()));
    return component;
}

} // namespace

VelmoraBoardCardActionRow::VelmoraBoardCardActionRow(QQuickItem* parent)
    : QQuickItem(parent)
{
}

VelmoraBoardCardActionRow::~VelmoraBoardCardActionRow() = default;

VelmoraBoardPageModel* VelmoraBoardCardActionRow::page() const { return m_page; }

void VelmoraBoardCardActionRow::setPage(VelmoraBoardPageModel* page)
{
    if (page == m_page)
        return;
    m_page = page;
    rename();
    emit pageChanged();
}

VelmoraBoardButtonLook* VelmoraBoardCardActionRow::look() const { return m_look; }

void VelmoraBoardCardActionRow::setLook(VelmoraBoardButtonLook* look)
{
    if (look == m_look)
        return;
    m_look = look;
    // Only buttons already made need this; later ones get the look in makeButton().
    for (VelmoraBoardButton* button : std::as_const(m_buttons))
        button->setLook(look);
    emit lookChanged();
}

void VelmoraBoardCardActionRow::setTaskId(const QString& taskId)
{
    if (taskId == m_taskId)
        return;
    m_taskId = taskId;
    rename();
    emit taskIdChanged();
}

void VelmoraBoardCardActionRow::setActions(const QStringList& actions)
{
    if (actions == m_actions)
        return;
    m_actions = actions;
    rebuild();
    emit actionsChanged();
}

void VelmoraBoardCardActionRow::componentComplete()
{
    QQuickItem::componentComplete();
    rebuild();
}

VelmoraBoardButton* VelmoraBoardCardActionRow::makeButton()
{
    QQmlEngine* engine = qmlEngine(this);
    if (!engine)
        return nullptr;
    QQmlComponent* component = buttonComponent(engine);
    QQmlContext* context = qmlContext(this);
    // Creation is split in two so that the parents and the look are in place before
    // completeCreate() finishes the object.
    QObject* made = component->beginCreate(context ? context : engine->rootContext());
    auto* button = qobject_cast<VelmoraBoardButton*>(made);
    if (!button) {
        delete made;
        return nullptr;
    }
    // The row owns the button through its QObject parent, so the JavaScript engine must not
    // collect it.
    QQmlEngine::setObjectOwnership(button, QQmlEngine::CppOwnership);
    button->setParent(this);
    button->setParentItem(this);
    button->setLook(m_look);
    component->completeCreate();
    connect(button, &VelmoraBoardButton::clicked, this, [this, button] { clickedAt(button); });
    connect(button, &QQuickItem::implicitWidthChanged, this, &VelmoraBoardCardActionRow::relayout);
    connect(button, &QQuickItem::implicitHeightChanged, this, &VelmoraBoardCardActionRow::relayout);
    return button;
}

void VelmoraBoardCardActionRow::rebuild()
{
    if (!isComponentComplete())
        return;
    while (m_buttons.size() > m_actions.size()) {
        // A button may be the one whose click changed the actions: it goes once its click is over.
        VelmoraBoardButton* button = m_buttons.takeLast();
        // Otherwise a button waiting for its deletion could still start a layout or report a
        // click.
        button->disconnect(this);
        button->setVisible(false);
        button->setParentItem(nullptr);
        button->deleteLater();
    }
    while (m_buttons.size() < m_actions.size()) {
        VelmoraBoardButton* button = makeButton();
        // Trying again would loop forever on a component that cannot be created. The row then has
        // fewer buttons than actions, which is why rename() counts the buttons.
        if (!button)
            break;
        m_buttons.append(button);
    }
    rename();
}

void VelmoraBoardCardActionRow::rename()
{
    if (!isComponentComplete())
        return;
    for (int i = 0; i < m_buttons.size(); ++i) {
        const QString& key = m_actions[i];
        VelmoraBoardButton* button = m_buttons[i];
        button->setObjectName(velmora_task_card_action::objectName(key, m_taskId));
        button->setText(m_page ? m_page->cardActionText(key) : QString());
    }
    relayout();
}

void VelmoraBoardCardActionRow::relayout()
{
    double x = 0;
    double height = 0;
    for (VelmoraBoardButton* button : std::as_const(m_buttons)) {
        button->setX(x);
        x += button->implicitWidth() + kSpacing;
        height = std::max(height, button->implicitHeight());
    }
    // The spacing after the last button is taken off: widths of 60 and 80 put the buttons at 0 and
    // 68, leave x at 156 and give an implicit width of 148.
    setImplicitSize(m_buttons.isEmpty() ? 0 : x - kSpacing, height);
}

void VelmoraBoardCardActionRow::clickedAt(VelmoraBoardButton* button)
{
    // Looked up at the click, not captured when connecting, because rename() may have given the
    // button another action since.
    const qsizetype index = m_buttons.indexOf(button);
    if (index < 0 || index >= m_actions.size() || !m_page)
        return;
    // Copies: the page's answer may change this row.
    const QString key = m_actions[index];
    const QString taskId = m_taskId;
    m_page->performCardAction(key, taskId);
}

} // namespace velmora

#include "moc_velmora_board_card_action_row.cpp"
