// Imports the rails and the common views below it: passes.
import QtQuick
import Pelloquintar.Common 1.0
import Pelloquintar.Rails as Rails

Item {}
