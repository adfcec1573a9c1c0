pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelloquintar.Common
import Pelloquintar.Settings

// "Settings": where rejected photos go, the Favorite switch while the photo
// library is read and, while it cannot be read, the way to its access step
// (Library),
// the Group By defaults (Browsing), the analysis power (Scanning), the help
// tips (Help), the stored analysis (Storage) and the most removed people.
// Every control acts at once; a destination row opens the setup sheet.
// Everything it shows comes from the controller; "Done" asks the owner to
// close the screen.
FocusScope {
    id: root

    required property SettingsController controller

    signal done

    // The sheet's default button.
    readonly property alias doneButton: doneButton

    implicitWidth: 480
    implicitHeight: 480

    AppScreenBackground {
        anchors.fill: parent
    }

    Rectangle {
        id: toolbar

        width: parent.width
        height: 52
        color: Theme.barMaterial

        Text {
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 2 * (doneButton.width + 24))
            text: "Settings"
            textFormat: Text.PlainText
            font: Theme.headline
            color: Theme.primaryText
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
        }

        Button {
            id: doneButton
            objectName: "doneButton"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: "Done"
            font: Theme.weighted(Theme.body, Font.DemiBold)
            onClicked: root.done()

            FocusRing {
                button: doneButton
            }
        }

        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.separator
        }
    }

    Flickable {
        id: flick
        objectName: "scroll"

        anchors.top: toolbar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        contentWidth: width
        contentHeight: form.height + 2 * 16
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AlwaysOn
            visible: flick.contentHeight > flick.height
        }

        Column {
            id: form

            x: 20
            y: 16
            width: flick.width - 2 * 20
            spacing: 22

            SettingsSection {
                objectName: "librarySection"
                width: parent.width
                header: "Library"
                footer: root.controller.library.footer

                // The way to the library while it cannot be read; the
                // folders shown stay as they are.
                Column {
                    width: parent ? parent.width : 0
                    visible: root.controller.library.showsPhotoAccess

                    SettingsActionRow {
                        objectName: "photoAccessRow"
                        symbol: "photo.on.rectangle.angled"
                        tint: Theme.blue
                        title: "Photo Library Access"
                        subtitle: root.controller.library.photoAccessSubtitle
                        onClicked: root.controller.library.openPhotoAccess()
                    }
                    SettingsRowSeparator {}
                }

                Repeater {
                    model: root.controller.library.destinationRows

                    delegate: Column {
                        id: destination

                        required property var modelData

                        width: parent ? parent.width : 0

                        SettingsActionRow {
                            objectName: "destinationRow_" + destination.modelData.sourceId
                            symbol: destination.modelData.symbol
                            tint: Theme.red
                            title: destination.modelData.title
                            subtitle: destination.modelData.subtitle
                            onClicked: root.controller.openDestinationSetup(destination.modelData.sourceId)
                        }
                        SettingsRowSeparator {}
                    }
                }

                // Only the photo library has the heart to mark.
                SettingsSwitchRow {
                    objectName: "favoriteRow"
                    visible: root.controller.library.libraryInUse
                    symbol: "heart.fill"
                    tint: Theme.pink
                    switchTint: Theme.pink
                    title: "Favorite in Photo Library"
                    subtitle: root.controller.library.favoriteSubtitle
                    checked: root.controller.library.writeFavoriteToLibrary
                    accessibleHint: "When on, Favorite in stack rank also marks the photo as a favorite in Photo Library"
                    onToggled: value => root.controller.library.writeFavoriteToLibrary = value
                }
            }

            SettingsSection {
                objectName: "browsingSection"
                width: parent.width
                header: "Browsing"
                footer: "Group By choices stick per album and per group while the app runs. Remember keeps them across launches on this device. The default applies where nothing is saved."

                SettingsPickerRow {
                    objectName: "defaultGroupByRow"
                    symbol: "rectangle.3.group"
                    tint: Theme.blue
                    title: "Default Group By"
                    options: root.controller.browsing.groupByOptions
                    currentIndex: root.controller.browsing.defaultGroupByIndex
                    accessibleName: "Default group by"
                    accessibleValue: root.controller.browsing.defaultGroupByTitle
                    onChosen: index => root.controller.browsing.chooseDefaultGroupByIndex(index)
                }
                SettingsRowSeparator {}
                SettingsSwitchRow {
                    objectName: "rememberRow"
                    symbol: "pin.fill"
                    tint: Theme.blue
                    title: "Remember Group By Choices"
                    subtitle: root.controller.browsing.rememberSubtitle
                    checked: root.controller.browsing.rememberGroupBy
                    accessibleHint: "When on, per-album and per-group Group By choices persist across launches on this device"
                    onToggled: value => root.controller.browsing.rememberGroupBy = value
                }
                SettingsRowSeparator {}
                SettingsActionRow {
                    objectName: "clearChoicesRow"
                    symbol: "pin.slash"
                    tint: Theme.red
                    title: "Clear All Group By Settings"
                    subtitle: root.controller.browsing.savedChoicesText
                    onClicked: root.controller.browsing.clearGroupByChoices()
                }
            }

            SettingsSection {
                objectName: "scanningSection"
                width: parent.width
                header: "Scanning"
                footer: root.controller.scanning.powerDetail

                SettingsPickerRow {
                    objectName: "powerRow"
                    symbol: root.controller.scanning.powerSymbol
                    tint: Theme.orange
                    title: "Analysis Power"
                    options: root.controller.scanning.powerOptions
                    currentIndex: root.controller.scanning.powerModeIndex
                    accessibleName: "Analysis power mode"
                    accessibleValue: root.controller.scanning.powerTitle
                    onChosen: index => root.controller.scanning.choosePowerModeIndex(index)
                }
            }

            SettingsSection {
                objectName: "helpSection"
                width: parent.width
                header: "Help"
                footer: "The intro cards are next to Pelloquintar. Ranking tips show once on this device — reset them to walk through again."

                SettingsActionRow {
                    objectName: "resetHelpRow"
                    symbol: "arrow.counterclockwise"
                    tint: Theme.orange
                    title: "Reset Help Tips"
                    subtitle: "Show the intro and tips again"
                    onClicked: root.controller.help.resetHelpTips()
                }
            }

            SettingsSection {
                objectName: "storageSection"
                width: parent.width
                header: "Storage"
                footer: "Analysis signals (sharpness, feature prints) stay on this device. Clearing does not remove Keep, Reject, or most-removed-people counts."

                SettingsActionRow {
                    objectName: "clearCacheRow"
                    symbol: "internaldrive"
                    tint: Theme.orange
                    title: "Clear Analysis Cache"
                    subtitle: "Re-analyze photos on the next scan. Ratings stay."
                    onClicked: root.controller.storage.clearAnalysisCache()
                }
            }

            SettingsSection {
                objectName: "peopleSection"
                visible: root.controller.people.hasRemovedPeople
                width: parent.width
                header: "Most removed people"
                footer: "Counted from Photo Library people on photos you commit to Reject. Names stay in Photo Library; Pelloquintar stores only person IDs and counts on this device."

                Repeater {
                    model: root.controller.people.removedPeople

                    delegate: Column {
                        id: person

                        required property var modelData
                        required property int index

                        width: parent ? parent.width : 0

                        SettingsRowSeparator {
                            visible: person.index > 0
                            inset: 12
                        }
                        RowLayout {
                            objectName: "personRow"
                            width: parent.width
                            height: 40
                            spacing: 8
                            Accessible.role: Accessible.StaticText
                            Accessible.name: person.modelData.accessibleName

                            Text {
                                objectName: "personName"
                                Layout.fillWidth: true
                                Layout.leftMargin: 12
                                text: person.modelData.name
                                textFormat: Text.PlainText
                                font: Theme.body
                                color: Theme.primaryText
                                elide: Text.ElideRight
                                Accessible.ignored: true
                            }
                            Text {
                                objectName: "personCount"
                                Layout.rightMargin: 12
                                text: person.modelData.count
                                textFormat: Text.PlainText
                                font: Theme.body
                                color: Theme.secondaryText
                                Accessible.ignored: true
                            }
                        }
                    }
                }
            }
        }
    }

    SettingsDestinationSheet {
        objectName: "destinationSheet"
        controller: root.controller
    }
}
