// Imports the list, a higher folder: refused. Qt's modules and the common
// views below pass.
import QtQuick
import Pelloquintar.Common
import Pelloquintar.List

Item {}
