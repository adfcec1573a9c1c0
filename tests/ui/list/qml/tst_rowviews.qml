import QtQuick
import QtTest
import Pelloquintar.List

Item {
    id: root
    width: 600
    height: 400

    Component {
        id: rowComponent
        BrowserRowView {
            width: 500
            title: "March"
            subtitle: "12 photos · analyzing 5 of 20"
            trailingControl: RowTrailingControl.Spinner
        }
    }

    TestCase {
        name: "RowViews"
        when: windowShown

        function test_spinner() {
            const row = createTemporaryObject(rowComponent, root)
            verify(row)
        }
    }
}
