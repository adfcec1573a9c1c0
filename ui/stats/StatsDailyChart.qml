import QtQuick
import QtCharts
import Pelloquintar.Common
import Pelloquintar.Stats

// The bars of storage removed per day, oldest day on the left, today on
// the right, in MB or GB. The x axis marks every day, or every third day of
// a longer series, each with a grid line and the day's month and day.
ChartView {
    id: root

    required property StatsScreenModel model

    // Primary text: the labels are small, and the chart draws them fainter.
    readonly property color labelColor: Theme.primaryText

    implicitHeight: 180
    legend.visible: false
    antialiasing: true
    backgroundColor: "transparent"
    plotAreaColor: "transparent"
    backgroundRoundness: 0
    dropShadowEnabled: false
    animationOptions: ChartView.NoAnimation
    margins.left: 0
    margins.right: 0
    margins.top: 4
    margins.bottom: 0
    Accessible.name: "Storage removed by day"

    // The marks are categories ending on their day; they are made anew for
    // every new series.
    function rebuildMarks() {
        while (dayAxis.count > 0)
            dayAxis.remove(dayAxis.categoriesLabels[0])
        const names = root.model.chartLabels
        for (const index of root.model.chartMarks)
            dayAxis.append(names[index], index)
    }

    Component.onCompleted: rebuildMarks()

    Connections {
        target: root.model
        function onContentChanged() {
            root.rebuildMarks()
        }
    }

    BarSeries {
        id: series

        barWidth: 0.7
        axisX: CategoryAxis {
            id: dayAxis

            min: -0.5
            max: root.model.chartLabels.length - 0.5
            startValue: -0.5
            labelsPosition: CategoryAxis.AxisLabelsPositionOnValue
            labelsColor: root.labelColor
            labelsFont: Theme.caption
            gridLineColor: Theme.separator
            color: Theme.separator
            lineVisible: true
            gridVisible: true
        }
        // Qt 6.4 describes ValueAxis to qmllint twice under one name (with
        // the old ValuesAxis), so qmllint cannot find it.
        // qmllint disable
        axisY: ValueAxis {
            min: 0
            max: root.model.chartAxisMaximum
            tickCount: root.model.chartAxisTickCount
            labelFormat: root.model.chartAxisFormat
            titleText: root.model.chartUnit
            titleFont: Theme.caption
            labelsColor: root.labelColor
            labelsFont: Theme.caption
            gridLineColor: Theme.separator
            color: Theme.separator
            lineVisible: false
            minorGridVisible: false
        }
        // qmllint enable

        BarSet {
            id: bytesSet
            label: "Day"
            values: root.model.chartValues
            borderWidth: 0
            borderColor: "transparent"
        }
    }

    ChartBrush {
        target: bytesSet
        propertyName: "brush"
        color: Theme.accent
        gradientEnd: Theme.withAlpha(Theme.accent, 0.45)
    }

    ChartBrush {
        target: series.axisY
        propertyName: "titleBrush"
        color: root.labelColor
    }
}
