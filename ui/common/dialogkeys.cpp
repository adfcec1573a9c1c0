#include "ui/common/dialogkeys.h"

#include <QKeyEvent>
#include <QQuickWindow>

namespace pq::ui {

namespace {

bool isPopup(const QObject* object)
{
    return object && object->inherits("QQuickPopup");
}

bool isReturn(const QKeyEvent& key)
{
    const auto modifiers = key.modifiers() & ~Qt::KeypadModifier;
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
}

} // namespace

DialogKeys::DialogKeys(QObject* parent)
    : QObject(parent)
{
}

DialogKeys::~DialogKeys()
{
    if (m_popupItem)
        m_popupItem->removeEventFilter(this);
}

void DialogKeys::setDefaultButton(QQuickItem* button)
{
    if (m_defaultButton == button)
        return;
    // An open dialog whose default changes (it shows another alert) moves
    // the focus along, unless the user has put it elsewhere.
    QQuickItem* focus = m_popupItem && m_popupItem->window() ? m_popupItem->window()->activeFocusItem() : nullptr;
    const bool follow = m_popup && m_popup->property("opened").toBool()
        && (!focus || focus == m_defaultButton || !m_popupItem->isAncestorOf(focus));
    m_defaultButton = button;
    Q_EMIT defaultButtonChanged();
    // Once the rest of the change is bound (the new button may be shown by
    // the same change).
    if (follow)
        QMetaObject::invokeMethod(this, &DialogKeys::focusDefaultButton, Qt::QueuedConnection);
}

void DialogKeys::componentComplete()
{
    // Declared in a popup's content, it hangs below the popup's content item.
    QObject* object = parent();
    while (object && !isPopup(object))
        object = object->parent();
    if (!object) {
        qWarning("DialogKeys: not inside a popup; it takes no keys");
        return;
    }
    attach(object);
}

void DialogKeys::attach(QObject* popup)
{
    m_popup = popup;
    Q_EMIT popupChanged();
    watchPopupItem();
    connect(popup, SIGNAL(opened()), this, SLOT(opened()));
    // A popup made open (a dialog that opens itself when it is completed)
    // is open before its keys are attached.
    if (popup->property("opened").toBool())
        opened();
}

void DialogKeys::watchPopupItem()
{
    // Every key the popup's buttons leave (Return among them) climbs to the
    // popup's own item, the parent of its content, header and footer.
    auto* content = m_popup ? m_popup->property("contentItem").value<QQuickItem*>() : nullptr;
    QQuickItem* item = content ? content->parentItem() : nullptr;
    if (item == m_popupItem)
        return;
    if (m_popupItem)
        m_popupItem->removeEventFilter(this);
    m_popupItem = item;
    if (item)
        item->installEventFilter(this);
}

void DialogKeys::opened()
{
    if (m_focusesOnOpen)
        focusDefaultButton();
}

void DialogKeys::focusDefaultButton()
{
    // The tab reason shows the ring, as keyboard focus does. A popup opened
    // again gives its focused button the focus back first, for another
    // reason: the reason is set as well.
    if (!isPressableButton(m_defaultButton))
        return;
    m_defaultButton->forceActiveFocus(Qt::TabFocusReason);
    m_defaultButton->setProperty("focusReason", static_cast<int>(Qt::TabFocusReason));
}

bool DialogKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_popupItem || event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (!isReturn(*key) || key->isAutoRepeat())
        return false;
    if (!pressButton())
        return false;
    key->accept();
    return true;
}

bool DialogKeys::pressButton()
{
    QQuickWindow* window = m_popupItem ? m_popupItem->window() : nullptr;
    QQuickItem* focus = window ? window->activeFocusItem() : nullptr;
    QQuickItem* target = nullptr;
    if (focus && m_popupItem->isAncestorOf(focus) && isPressableButton(focus))
        target = focus;
    else if (isPressableButton(m_defaultButton))
        target = m_defaultButton;
    return pressButtonAsAClick(target);
}

bool isPressableButton(const QQuickItem* item)
{
    return item && item->inherits("QQuickAbstractButton") && item->isVisible() && item->isEnabled();
}

bool pressButtonAsAClick(QQuickItem* button)
{
    if (!isPressableButton(button))
        return false;
    // As a click does (Qt 6.4's buttons have no click() to call).
    if (button->property("checkable").toBool())
        button->setProperty("checked", !button->property("checked").toBool());
    return QMetaObject::invokeMethod(button, "clicked");
}

} // namespace pq::ui
