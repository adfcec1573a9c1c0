// The keys of a desktop dialog for a Popup (an alert, a sheet): Return and
// Enter press the button that has the focus, else the dialog's default
// button; when the dialog opens its default button takes the focus with its
// ring, so the user sees which button Return presses. Tab and Shift+Tab move
// the focus among the dialog's buttons (a popup is a tab fence); Escape
// stays with the popup's close policy. Declared inside the popup:
//
//     Dialog {
//         DialogKeys { defaultButton: cancelButton }
//         Button { id: cancelButton; text: qsTr("Cancel") }
//     }
//
// A button that loses something for good is never the default one: the
// owner names the safe way out instead.
//
// Threads: main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace pq::ui {

class DialogKeys : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // The button Return presses when no other button has the focus; none:
    // Return presses only a focused button.
    Q_PROPERTY(QQuickItem* defaultButton READ defaultButton WRITE setDefaultButton NOTIFY defaultButtonChanged FINAL)
    // Whether the default button takes the focus when the popup opens
    // (false: the popup gives it to a list of its own).
    Q_PROPERTY(bool focusesOnOpen MEMBER m_focusesOnOpen NOTIFY focusesOnOpenChanged FINAL)
    // The popup it serves: the nearest one among its parents.
    Q_PROPERTY(QObject* popup READ popup NOTIFY popupChanged FINAL)

public:
    explicit DialogKeys(QObject* parent = nullptr);
    ~DialogKeys() override;

    QQuickItem* defaultButton() const { return m_defaultButton; }
    void setDefaultButton(QQuickItem* button);
    QObject* popup() const { return m_popup; }

    // Gives the default button the focus (with its ring), as an opening does.
    Q_INVOKABLE void focusDefaultButton();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void defaultButtonChanged();
    void focusesOnOpenChanged();
    void popupChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attach(QObject* popup);
    void watchPopupItem();
    bool pressButton();

private Q_SLOTS:
    void opened();

private:

    QPointer<QQuickItem> m_defaultButton;
    QPointer<QObject> m_popup;
    QPointer<QQuickItem> m_popupItem;
    bool m_focusesOnOpen = true;
};

// Whether the item is a button that can be pressed now (shown, enabled).
bool isPressableButton(const QQuickItem* item);
// Presses the button as a click does: toggles a checkable one, then emits
// its clicked signal. False when it is not a pressable button.
bool pressButtonAsAClick(QQuickItem* button);

} // namespace pq::ui
