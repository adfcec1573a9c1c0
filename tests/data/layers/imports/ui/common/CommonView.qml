// Imports a module that no layered folder makes (one of the tests', say):
// refused.
import QtQuick
import Pelloquintar.TestRig

Item {}
